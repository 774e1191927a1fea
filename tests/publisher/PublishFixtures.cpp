#include "PublishFixtures.h"

#include "TestSupport.h"

#include <QProcess>
#include <QUrl>
#include <QtDebug>

TaskProbe::TaskProbe(CThread* pThread)
{
    connect(
        pThread, &CThread::SigUpdateTask, this, [this](STTASKINFO info) { updates.append(info); },
        Qt::QueuedConnection);
    connect(
        pThread, &CThread::SigDetRet, this, [this](int nCode) { codes.append(nCode); }, Qt::QueuedConnection);
}

bool TaskProbe::Has(int nState) const
{
    for (const STTASKINFO& i : updates) {
        if (i.nState == nState)
            return true;
    }
    return false;
}

QString LoopbackUrl(const QString& strUrl)
{
    QUrl url(strUrl);
    url.setHost(QStringLiteral("127.0.0.1"));
    return url.toString();
}

QString ProbeVideo(const QString& strUrl, int nTimeoutMs)
{
    QProcess p;
    QStringList args{"-v",  "error",  "-select_streams", "v:0", "-show_entries", "stream=codec_name,width,height",
                     "-of", "csv=p=0"};
    if (strUrl.startsWith("rtsp:"))
        args << "-rtsp_transport"
             << "tcp";
    p.start(QStringLiteral("/usr/bin/ffprobe"), args << strUrl);
    if (!p.waitForFinished(nTimeoutMs) || p.exitCode() != 0) {
        qWarning() << "ffprobe failed" << strUrl << p.readAllStandardError();
        p.kill();
        p.waitForFinished();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool RecordUrl(const QString& strUrl, double dSeconds, const QString& strOut, const QStringList& inputOptions)
{
    QStringList args = inputOptions;
    if (strUrl.startsWith("rtsp:"))
        args << "-rtsp_transport"
             << "tcp";
    args << "-i" << strUrl << "-t" << QString::number(dSeconds) << "-an"
         << "-c"
         << "copy" << strOut;
    return RunFfmpeg(args);
}

int DecodedFrames(const QString& strPath)
{
    QByteArray out;
    if (!RunFfmpeg({"-xerror", "-i", strPath, "-f", "framemd5", "-"}, &out))
        return -1;
    int n = 0;
    for (const QByteArray& line : out.split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#'))
            ++n;
    }
    return n;
}
