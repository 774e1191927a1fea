/*
 * Makes test recordings by running ffmpeg with a lavfi test-pattern source, and loads the string
 * table whose texts the play-window tests compare against.
 */
#include "TestMedia.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "CLanguageParser.h"
#include "TestSupport.h"

namespace TestMedia {

QString MakeRecording(const QString& strFolder, const QString& strName, int nWidth, int nHeight, int nFps, int nSeconds,
                      const QString& strPattern)
{
    const QString strPath = QDir(strFolder).filePath(strName);
    // An existing file is returned as it is, even if it was made with another size, length or
    // pattern.
    if (QFileInfo::exists(strPath))
        return strPath;
    const QString strSource =
        QStringLiteral("%1=size=%2x%3:rate=%4").arg(strPattern).arg(nWidth).arg(nHeight).arg(nFps);
    // Setting -g to the frame rate gives one key frame per second; -bf 2 allows B-frames and
    // yuv420p fixes the pixel format.
    const QStringList args{"-f",   "lavfi",   "-i",       strSource,   "-t",   QString::number(nSeconds),
                           "-c:v", "libx264", "-preset",  "ultrafast", "-g",   QString::number(nFps),
                           "-bf",  "2",       "-pix_fmt", "yuv420p",   strPath};
    return RunFfmpeg(args) ? strPath : QString();
}

bool LoadEnglish()
{
    return CLanguageParser::GetInstance()->LoadStringFile(2);
}

} // namespace TestMedia
