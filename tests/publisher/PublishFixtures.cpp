#include "PublishFixtures.h"

#include "TestPattern.h"
#include "TestSupport.h"

#include <QProcess>

#include <algorithm>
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

namespace {

// ffprobe's csv answer for the entries of one stream kind; empty on failure.
QString Ffprobe(const QString& strUrl, const QString& strStreams, const QString& strEntries, int nTimeoutMs,
                const QStringList& extra = {})
{
    QProcess p;
    QStringList args{"-v", "error", "-select_streams", strStreams, "-show_entries", strEntries, "-of", "csv=p=0"};
    args << extra;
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
    // An HLS input lists its stream once more under its program: the first line is the stream.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().section('\n', 0, 0).trimmed();
}

} // namespace

QString ProbeVideo(const QString& strUrl, int nTimeoutMs)
{
    return Ffprobe(strUrl, "v:0", "stream=codec_name,width,height", nTimeoutMs);
}

QString ProbeAudio(const QString& strUrl, int nTimeoutMs)
{
    return Ffprobe(strUrl, "a:0", "stream=codec_name", nTimeoutMs);
}

int CountAudioPackets(const QString& strPath)
{
    const QString s = Ffprobe(strPath, "a:0", "stream=nb_read_packets", 30000, {"-count_packets"});
    bool bOk = false;
    const int n = s.toInt(&bOk);
    return bOk ? n : -1;
}

bool RecordUrl(const QString& strUrl, double dSeconds, const QString& strOut, const QStringList& inputOptions,
               bool bSound)
{
    QStringList args = inputOptions;
    if (strUrl.startsWith("rtsp:"))
        args << "-rtsp_transport"
             << "tcp";
    args << "-i" << strUrl << "-t" << QString::number(dSeconds);
    if (!bSound)
        args << "-an";
    args << "-c"
         << "copy" << strOut;
    return RunFfmpeg(args);
}

DecodeResult DecodeFile(const QString& strPath, double dFrameInterval)
{
    DecodeResult r;
    QByteArray out;
    // Every decoded frame: the default frame-rate handling would drop one that repeats a time stamp.
    if (!RunFfmpeg({"-xerror", "-i", strPath, "-map", "0:v:0", "-fps_mode", "passthrough", "-f", "framemd5", "-"},
                   &out))
        return r;
    r.nFrames = 0;
    double dTimeBase = 0;
    qint64 nLastPts = -1;
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith("#tb 0:")) {
            const QList<QByteArray> tb = line.mid(6).trimmed().split('/');
            dTimeBase = tb.value(0).toDouble() / std::max(1.0, tb.value(1).toDouble());
        }
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // stream, dts, pts, duration, size, hash
        const qint64 nPts = line.split(',').value(2).trimmed().toLongLong();
        // Sources that stamp frames as they arrive (a camera, the screen grabber on a busy machine)
        // may move single frames by an interval or more: only a step of more than four intervals
        // counts as frames lost.
        if (nLastPts >= 0 && dTimeBase > 0 && double(nPts - nLastPts) * dTimeBase > 4 * dFrameInterval)
            ++r.nGaps;
        nLastPts = nPts;
        ++r.nFrames;
    }
    return r;
}

std::vector<int> ReadFrameCodes(const QString& strPath)
{
    std::vector<int> codes;
    const QStringList size = ProbeVideo(strPath).split(',');
    const int w = size.value(1).toInt(), h = size.value(2).toInt();
    QByteArray out;
    if (w <= 0 || h <= 0
        || !RunFfmpeg(
            {"-i", strPath, "-map", "0:v:0", "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", "-"},
            &out))
        return codes;
    const int nFrame = w * h;
    for (int pos = 0; pos + nFrame <= out.size(); pos += nFrame) {
        uint32_t n = 0;
        const bool bRead =
            mediakit::ReadFrameCode(reinterpret_cast<const uint8_t*>(out.constData()) + pos, w, w, h, &n);
        codes.push_back(bRead ? int(n) : -1);
    }
    return codes;
}

int MissingFrames(const std::vector<int>& codes, int nLoop)
{
    int nMissing = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] < 0) {
            ++nMissing;
            continue;
        }
        if (i == 0 || codes[i - 1] < 0)
            continue;
        const int nStep = ((codes[i] - codes[i - 1]) % nLoop + nLoop) % nLoop;
        nMissing += nStep == 0 ? 1 : nStep - 1;
    }
    return nMissing;
}
