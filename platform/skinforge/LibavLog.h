// FFmpeg's own lines in a program: debug lines of the logging category "ostrana.ffmpeg", off by
// default, so that the terminal shows only what asks for attention (a failed FFmpeg call is logged
// by our own code, once, with FFmpeg's reason). QT_LOGGING_RULES="ostrana.ffmpeg.debug=true" shows
// what FFmpeg's own tools print by default.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcLibav)

// Hands FFmpeg's lines to lcLibav and sets FFmpeg's level: AV_LOG_QUIET while the category's debug
// lines are off (lines nobody reads are not even made), else AV_LOG_INFO. The callback and the level
// are the process's own: each program calls this first thing in main(), before any thread uses
// FFmpeg, and nothing changes them afterwards (libraries never lower and restore the level: two
// threads doing that at once leave it wrong).
void InstallLibavLog();
