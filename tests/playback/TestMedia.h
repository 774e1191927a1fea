// Recordings for the play-window tests, made with the ffmpeg command at test time.
#pragma once

#include <QString>

namespace TestMedia {

// A test-pattern MP4 (H.264, key frame every second) of the given size, frame rate and length;
// the pattern picks the lavfi source ("testsrc", "smptebars", "mandelbrot", ...). Empty on failure.
QString MakeRecording(const QString& strFolder, const QString& strName, int nWidth, int nHeight, int nFps, int nSeconds,
                      const QString& strPattern = QStringLiteral("testsrc"));

// Loads the English language table, as users see it.
bool LoadEnglish();

} // namespace TestMedia
