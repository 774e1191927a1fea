// Recordings for the play-window tests, made with the ffmpeg command at test time.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace TestMedia {

// A test-pattern MP4 (H.264, key frame every second) of the given size, frame rate and length;
// the pattern picks the lavfi source ("testsrc", "smptebars", "mandelbrot", ...). Empty on failure.
QString MakeRecording(const QString& strFolder, const QString& strName, int nWidth, int nHeight, int nFps,
                      int nSeconds, const QString& strPattern = QStringLiteral("testsrc"));

// Writes strPath with the recording tool (tools/mkrecording) and the given options; false, with the
// tool's complaint in pstrError, when it fails.
bool MakeWithTool(const QString& strPath, const QStringList& options, QString* pstrError);

// Loads the English language table, as users see it.
bool LoadEnglish();

}  // namespace TestMedia
