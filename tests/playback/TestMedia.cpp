#include "TestMedia.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QDebug>

#include "CLanguageParser.h"

namespace TestMedia {

QString MakeRecording(const QString& strFolder, const QString& strName, int nWidth, int nHeight, int nFps,
                      int nSeconds, const QString& strPattern)
{
    const QString strPath = QDir(strFolder).filePath(strName);
    if (QFileInfo::exists(strPath))
        return strPath;
    const QString strSource = QStringLiteral("%1=size=%2x%3:rate=%4").arg(strPattern).arg(nWidth).arg(nHeight).arg(nFps);
    QStringList args{"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", strSource, "-t", QString::number(nSeconds),
                     "-c:v", "libx264", "-preset", "ultrafast", "-g", QString::number(nFps), "-bf", "2",
                     "-pix_fmt", "yuv420p", strPath};
    QProcess p;
    p.start(QStringLiteral("/usr/bin/ffmpeg"), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << "ffmpeg failed" << args << p.readAllStandardError();
        return QString();
    }
    return strPath;
}

bool MakeWithTool(const QString& strPath, const QStringList& options, QString* pstrError)
{
    const QString strTool = QDir(qEnvironmentVariable("OSTRANA_BIN_DIR")).filePath("mkrecording");
    QProcess p;
    p.start(strTool, QStringList{"--quiet"} + options + QStringList{strPath});
    if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    if (pstrError)
        *pstrError = strTool + ": " + QString::fromLocal8Bit(p.readAllStandardError());
    return false;
}

bool LoadEnglish()
{
    return CLanguageParser::GetInstance()->LoadStringFile(2);
}

}  // namespace TestMedia
