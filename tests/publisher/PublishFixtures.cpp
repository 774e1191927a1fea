/*
 * Test helpers for a publisher. They start a local-file publishing task and record its signals.
 * They check what reaches clients either with the ffprobe and ffmpeg command-line tools or by
 * reading an RTSP stream in-process through libavformat and libavcodec. Each decoded picture
 * carries a frame number, read back by mediakit::ReadFrameCode; the lists of numbers are checked
 * for skipped values and the 90 kHz stamps for uneven steps. ReadRtspPictures installs one
 * process-wide log callback and registers each decoder context in a shared map under a mutex, so
 * readers running in parallel each collect only their own decoder's complaints.
 */
#include "PublishFixtures.h"

#include "ServerConfig.h"
#include "TestPattern.h"
#include "TestSupport.h"

#include <QProcess>
#include <QTcpSocket>

#include <QElapsedTimer>
#include <QUrl>
#include <QtTest>
#include <QtDebug>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

// Queued connections run the lambdas on the probe's thread. updates and codes therefore fill only
// once that thread processes events, not at the moment the task emits.
void TaskProbe::Watch(CThread* pThread)
{
    connect(
        pThread, &CThread::SigUpdateTask, this, [this](STTASKINFO info) { updates.append(info); },
        Qt::QueuedConnection);
    connect(
        pThread, &CThread::SigDetRet, this, [this](int nCode) { codes.append(nCode); }, Qt::QueuedConnection);
}

// Scans every recorded update, so it is true if any update ever reported nState, whatever came
// after it.
bool TaskProbe::Has(int nState) const
{
    for (const STTASKINFO& i : updates) {
        if (i.nState == nState)
            return true;
    }
    return false;
}

std::unique_ptr<CThreadLocalFile> StartFileTask(const QString& strPath, int nProtocol, const QString& strStream,
                                                TaskProbe* pProbe)
{
    // The probe is connected before SetTaskAndStart, so signals emitted while starting are not
    // lost. pProbe may be null. On a failed start the thread object is destroyed here and null is
    // returned.
    auto pThread = std::make_unique<CThreadLocalFile>();
    if (pProbe)
        pProbe->Watch(pThread.get());
    if (!pThread->SetTaskAndStart("task", strPath, strStream, nProtocol, NewTaskId()))
        return nullptr;
    return pThread;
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
    // RTSP inputs are read over interleaved TCP rather than with ffprobe's default transport.
    if (strUrl.startsWith("rtsp:"))
        args << "-rtsp_transport"
             << "tcp";
    // The URL goes last, after any extra options, so those options apply to this input.
    p.start(QStringLiteral("/usr/bin/ffprobe"), args << strUrl);
    // A timeout and a nonzero exit both give an empty answer. The process is killed and waited for
    // before QProcess is destroyed.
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
    // With csv=p=0 the answer looks like "h264,1280,720"; ReadFrameCodes takes width and height
    // from fields 1 and 2.
    return Ffprobe(strUrl, "v:0", "stream=codec_name,width,height", nTimeoutMs);
}

QString ProbeAudio(const QString& strUrl, int nTimeoutMs)
{
    return Ffprobe(strUrl, "a:0", "stream=codec_name", nTimeoutMs);
}

int CountAudioPackets(const QString& strPath)
{
    // -count_packets makes ffprobe read the whole file to fill nb_read_packets. An empty or
    // non-numeric answer, such as one from a file without audio, yields -1.
    const QString s = Ffprobe(strPath, "a:0", "stream=nb_read_packets", 30000, {"-count_packets"});
    bool bOk = false;
    const int n = s.toInt(&bOk);
    return bOk ? n : -1;
}

namespace {

// Records a URL without re-encoding until the output options' limit.
bool Record(const QString& strUrl, const QStringList& limit, const QString& strOut, const QStringList& inputOptions,
            bool bSound)
{
    // Input options precede -i so they apply to the input. The limit follows it, so it bounds the
    // output; -c copy writes the packets unchanged.
    QStringList args = inputOptions;
    if (strUrl.startsWith("rtsp:"))
        args << "-rtsp_transport"
             << "tcp";
    args << "-i" << strUrl << limit;
    if (!bSound)
        args << "-an";
    args << "-c"
         << "copy" << strOut;
    return RunFfmpeg(args);
}

} // namespace

bool RecordUrl(const QString& strUrl, double dSeconds, const QString& strOut, const QStringList& inputOptions,
               bool bSound)
{
    // dSeconds becomes the output duration, e.g. 2.5 gives "-t 2.5".
    return Record(strUrl, {"-t", QString::number(dSeconds)}, strOut, inputOptions, bSound);
}

bool RecordPictures(const QString& strUrl, int nPictures, const QString& strOut)
{
    // Stops after nPictures video frames; audio is always dropped.
    return Record(strUrl, {"-frames:v", QString::number(nPictures)}, strOut, {}, false);
}

DecodeResult DecodeFile(const QString& strPath, double dFrameInterval)
{
    DecodeResult r;
    QByteArray out;
    // Every decoded frame: the default frame-rate handling would drop one that repeats a time stamp.
    if (!RunFfmpeg({"-xerror", "-i", strPath, "-map", "0:v:0", "-fps_mode", "passthrough", "-f", "framemd5", "-"},
                   &out))
        return r;
    // If ffmpeg fails (-xerror turns a decoding error into a failure) r is returned before this
    // point; otherwise counting starts from zero.
    r.nFrames = 0;
    double dTimeBase = 0;
    // -1 marks "no previous frame", so the first frame can never count as a gap.
    qint64 nLastPts = -1;
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith("#tb 0:")) {
            const QList<QByteArray> tb = line.mid(6).trimmed().split('/');
            // "#tb 0: 1/90000" gives 1.1e-5 s per tick. The denominator is held at 1 or more so a
            // malformed header can't divide by zero.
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
        // Example: time base 1/90000 and interval 0.04 s give a limit of 0.16 s. A step of 3600
        // ticks (0.04 s) passes; 18000 ticks (0.2 s) adds one gap.
        nLastPts = nPts;
        ++r.nFrames;
    }
    return r;
}

std::vector<int> ReadFrameCodes(const QString& strPath)
{
    std::vector<int> codes;
    const QStringList size = ProbeVideo(strPath).split(',');
    // A failed probe leaves width and height at 0, which returns an empty list without running
    // ffmpeg.
    const int w = size.value(1).toInt(), h = size.value(2).toInt();
    QByteArray out;
    if (w <= 0 || h <= 0
        || !RunFfmpeg(
            {"-i", strPath, "-map", "0:v:0", "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", "-"},
            &out))
        return codes;
    // Packed gray output is one byte per pixel, so a frame is w*h bytes and the stride equals w. A
    // trailing partial frame is ignored; an unreadable code is stored as -1.
    const int nFrame = w * h;
    for (int pos = 0; pos + nFrame <= out.size(); pos += nFrame) {
        uint32_t n = 0;
        const bool bRead =
            mediakit::ReadFrameCode(reinterpret_cast<const uint8_t*>(out.constData()) + pos, w, w, h, &n);
        codes.push_back(bRead ? int(n) : -1);
    }
    return codes;
}

// Counts unreadable pictures plus numbers skipped between consecutive readable ones, with
// numbering wrapping at nLoop (which must be positive). Example with nLoop 100: 98 then 1 gives
// step ((1-98)%100+100)%100 = 3, so two are missing. A repeated number (step 0) counts as one. A
// picture after an unreadable one is not compared.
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

namespace {

// The decoders whose complaints a reader collects, and the lines so far; the log callback is
// process-wide, so every reader registers its own context here.
std::mutex g_logMutex;
// Keyed by the context pointer libav passes to the log callback. Each entry points into a reader's
// result and must be erased before that result goes out of scope.
std::map<const void*, QStringList*> g_logSinks;

// Only messages at info level or more severe (lower values) are captured. vl is copied because it
// is passed on to the default callback afterwards, which sees every message. Captured lines are
// cut at 1023 bytes.
void CaptureLog(void* avcl, int level, const char* fmt, va_list vl)
{
    // The decoder tells of concealed damage at the information level.
    if (level <= AV_LOG_INFO) {
        std::lock_guard<std::mutex> lk(g_logMutex);
        auto it = g_logSinks.find(avcl);
        if (it != g_logSinks.end()) {
            char line[1024];
            va_list copy;
            va_copy(copy, vl);
            vsnprintf(line, sizeof(line), fmt, copy);
            va_end(copy);
            it->second->append(QString::fromUtf8(line).trimmed());
        }
    }
    av_log_default_callback(avcl, level, fmt, vl);
}

// Interrupt callback state: once nMs have elapsed, Expired returns 1, which makes blocking
// libavformat calls on the context give up. It must outlive every use of the format context.
struct Deadline {
    QElapsedTimer timer;
    int nMs = 0;
    static int Expired(void* p)
    {
        const auto* d = static_cast<const Deadline*>(p);
        return d->timer.elapsed() > d->nMs ? 1 : 0;
    }
};

} // namespace

RtspPictures ReadRtspPictures(const QString& strUrl, const QString& strTransport, int nPictures, int nTimeoutMs,
                              const std::function<void(int)>& onPicture)
{
    static std::once_flag once;
    // Installed once per process, replacing whatever callback libav had.
    std::call_once(once, [] { av_log_set_callback(CaptureLog); });
    RtspPictures r;
    Deadline deadline;
    deadline.nMs = nTimeoutMs;
    deadline.timer.start();
    AVFormatContext* fmt = avformat_alloc_context();
    // One deadline spans opening, reading and decoding, so nTimeoutMs bounds the whole call.
    fmt->interrupt_callback = {&Deadline::Expired, &deadline};
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "rtsp_transport", strTransport.toUtf8().constData(), 0);
    // The socket timeout is in microseconds: 10000000 is 10 s.
    av_dict_set(&opts, "timeout", "10000000", 0);
    av_dict_set(&opts, "buffer_size", "4194304", 0); // no loss on a busy loopback
    // On failure avformat_open_input frees the context itself, so only the error is reported.
    int e = avformat_open_input(&fmt, strUrl.toUtf8().constData(), nullptr, &opts);
    av_dict_free(&opts);
    if (e < 0) {
        r.strError = QStringLiteral("open: %1").arg(e);
        return r;
    }
    r.bOpened = true;
    const int nVideo = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = nVideo >= 0 ? avcodec_find_decoder(fmt->streams[nVideo]->codecpar->codec_id) : nullptr;
    AVCodecContext* dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!dec || avcodec_parameters_to_context(dec, fmt->streams[nVideo]->codecpar) < 0) {
        r.strError = QStringLiteral("no video decoder");
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
        return r;
    }
    dec->thread_count = 1; // the decoder logs through this context only
    // Setting the packet time base keeps best_effort_timestamp in stream units, which drain
    // rescales with tb.
    dec->pkt_timebase = fmt->streams[nVideo]->time_base;
    const AVRational tb = dec->pkt_timebase;
    {
        std::lock_guard<std::mutex> lk(g_logMutex);
        // Registered before avcodec_open2, so messages logged while opening are captured too.
        g_logSinks[dec] = &r.decoderLog;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // A failed open sets strError, which skips the read loop while still running the cleanup
    // below.
    if (avcodec_open2(dec, codec, nullptr) < 0)
        r.strError = QStringLiteral("decoder open");
    // Takes every frame the decoder has ready. The frame number is read from the luma plane using
    // its own linesize. Stamps are rescaled to 90 kHz, e.g. time base 1/1000 and t=40 give 3600; a
    // missing stamp is stored as -1. onPicture gets the running picture count.
    auto drain = [&] {
        while (avcodec_receive_frame(dec, frame) >= 0) {
            uint32_t n = 0;
            const bool bRead =
                mediakit::ReadFrameCode(frame->data[0], frame->linesize[0], frame->width, frame->height, &n);
            r.codes.push_back(bRead ? int(n) : -1);
            const int64_t t = frame->best_effort_timestamp;
            r.pts.push_back(t == AV_NOPTS_VALUE ? -1 : av_rescale_q(t, tb, AVRational{1, 90000}));
            av_frame_unref(frame);
            if (onPicture)
                onPicture(int(r.codes.size()));
        }
    };
    // One packet can yield several frames, so codes may pass nPictures here; the excess is trimmed
    // below.
    while (r.strError.isEmpty() && int(r.codes.size()) < nPictures) {
        e = av_read_frame(fmt, pkt);
        if (e < 0) {
            r.strError = QStringLiteral("read: %1").arg(e);
            break;
        }
        if (pkt->stream_index == nVideo) {
            // nPackets counts only video packets; bFirstKey records whether the very first one was
            // a key frame.
            if (r.nPackets++ == 0)
                r.bFirstKey = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
            // A refused packet is written into decoderLog, so callers that expect an empty log see
            // it.
            if (avcodec_send_packet(dec, pkt) < 0)
                r.decoderLog.append(QStringLiteral("packet %1 refused").arg(r.nPackets));
            drain();
        }
        av_packet_unref(pkt);
    }
    {
        std::lock_guard<std::mutex> lk(g_logMutex);
        // Erased before r is returned, since the map points at r.decoderLog.
        g_logSinks.erase(dec);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    if (int(r.codes.size()) > nPictures) {
        r.codes.resize(size_t(nPictures));
        r.pts.resize(size_t(nPictures));
    }
    return r;
}

// Sends one DESCRIBE and returns the status code, or 0 on failed connect, timeout or a reply not
// starting with "RTSP/1.0 ". The port defaults to 554, and nTimeoutMs is one budget shared by
// connecting and every read.
int RtspDescribe(const QString& strUrl, int nTimeoutMs, QByteArray* pDescription)
{
    const QUrl url(strUrl);
    QElapsedTimer timer;
    timer.start();
    QTcpSocket sock;
    sock.connectToHost(url.host(), quint16(url.port(554)));
    if (!sock.waitForConnected(nTimeoutMs))
        return 0;
    sock.write("DESCRIBE " + strUrl.toUtf8() + " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n\r\n");
    QByteArray answer;
    const auto readMore = [&] {
        const int nLeft = nTimeoutMs - int(timer.elapsed());
        if (nLeft <= 0 || !sock.waitForReadyRead(nLeft))
            return false;
        answer += sock.readAll();
        return true;
    };
    // Reads until the blank line that ends the headers.
    while (!answer.contains("\r\n\r\n")) {
        if (!readMore())
            return 0;
    }
    const int nBody = answer.indexOf("\r\n\r\n") + 4;
    int nLength = 0;
    // Header names are matched case-insensitively; 15 is the length of "content-length:". Without
    // the header the body length is 0.
    for (const QByteArray& line : answer.left(nBody).split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            nLength = line.mid(15).trimmed().toInt();
    }
    // The body is awaited only when the caller asks for it.
    while (pDescription && answer.size() < nBody + nLength) {
        if (!readMore())
            return 0;
    }
    if (pDescription)
        *pDescription = answer.mid(nBody, nLength);
    // "RTSP/1.0 200 OK"
    return answer.startsWith("RTSP/1.0 ") ? answer.mid(9, 3).toInt() : 0;
}

namespace {

// Calls fn(i, nLast, step) for each picture i whose time is not one interval after the previous known
// one (that of picture nLast).
template <typename Fn> void ForEachUnevenStep(const std::vector<int64_t>& pts, int64_t nStep, Fn fn)
{
    // Pictures without a stamp (-1) are skipped, and each step is measured from the last stamped
    // picture. Up to 2 ticks off is tolerated: with nStep 3600, a step of 3602 passes and 7200 is
    // reported.
    int nLast = -1;
    for (size_t i = 0; i < pts.size(); ++i) {
        if (pts[i] < 0)
            continue;
        if (nLast >= 0 && std::abs(pts[i] - pts[size_t(nLast)] - nStep) > 2)
            fn(int(i), nLast, pts[i] - pts[size_t(nLast)]);
        nLast = int(i);
    }
}

} // namespace

int UnevenSteps(const std::vector<int64_t>& pts, int64_t nStep)
{
    int nUneven = 0;
    ForEachUnevenStep(pts, nStep, [&](int, int, int64_t) { ++nUneven; });
    return nUneven;
}

QString UnevenStepsText(const std::vector<int64_t>& pts, const std::vector<int>& codes, int64_t nStep)
{
    QStringList steps;
    // codes must be at least as long as pts, or at() throws.
    ForEachUnevenStep(pts, nStep, [&](int i, int nLast, int64_t nLength) {
        steps << QStringLiteral("picture %1 (frame %2 after %3): %4")
                     .arg(i)
                     .arg(codes.at(size_t(i)))
                     .arg(codes.at(size_t(nLast)))
                     .arg(nLength);
    });
    return steps.join(QStringLiteral("; "));
}

void VerifyWholePicturesOverTcpAndUdp(const QString& strUrl, int nPictures, int nLoop,
                                      const std::function<void(int)>& onPicture)
{
    // Both transports read the same stream in parallel. Only the TCP read gets onPicture and an
    // explicit 30 s timeout. If a check below returns early, the remaining future's destructor
    // still waits for its thread, so the captured references stay valid.
    auto tcp =
        std::async(std::launch::async, [&] { return ReadRtspPictures(strUrl, "tcp", nPictures, 30000, onPicture); });
    auto udp = std::async(std::launch::async, [&] { return ReadRtspPictures(strUrl, "udp", nPictures); });
    // TCP results are checked first; the first failing check ends the function.
    for (auto* f : {&tcp, &udp}) {
        const RtspPictures r = f->get();
        const char* sTransport = f == &tcp ? "tcp" : "udp";
        QVERIFY2(r.strError.isEmpty(), qPrintable(sTransport + (": " + r.strError)));
        QVERIFY2(r.bFirstKey, sTransport);
        QVERIFY2(r.decoderLog.isEmpty(), qPrintable(sTransport + (": " + r.decoderLog.join(" | "))));
        QCOMPARE(int(r.codes.size()), nPictures);
        // The stamps tell a picture moved to its arrival (a step of another length, the frame numbers
        // in order) from one lost (a step of whole intervals, a frame number left out).
        QVERIFY2(UnevenSteps(r.pts) == 0,
                 qPrintable(QStringLiteral("%1: uneven steps %2").arg(sTransport, UnevenStepsText(r.pts, r.codes))));
        QVERIFY2(MissingFrames(r.codes, nLoop) == 0, sTransport);
    }
}

void AddSliceRows()
{
    // Four data rows, each pairing a slice count with a number of B-frames.
    QTest::addColumn<int>("slices");
    QTest::addColumn<int>("bframes");
    QTest::newRow("1 slice") << 1 << 0;
    QTest::newRow("4 slices") << 4 << 0;
    QTest::newRow("B-frames") << 1 << 2;
    QTest::newRow("4 slices, B-frames") << 4 << 2;
}

LiveViewer::LiveViewer(const QString& strUrl, int nWidth, int nHeight, const QString& strTransport)
    : m_nWidth(nWidth), m_nHeight(nHeight)
{
    // Connected before start, so no output is missed. Read runs whenever the owning thread
    // processes events.
    QObject::connect(&m_proc, &QProcess::readyReadStandardOutput, [this] { Read(); });
    m_proc.start(QStringLiteral("/usr/bin/ffmpeg"),
                 {"-v", "error", "-nostdin", "-rtsp_transport", strTransport, "-i", strUrl, "-an", "-map", "0:v:0",
                  "-threads", "1", "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
}

LiveViewer::~LiveViewer()
{
    // Kills ffmpeg and waits up to 5 s for it to exit before m_proc is destroyed.
    m_proc.kill();
    m_proc.waitForFinished(5000);
}

std::vector<int> LiveViewer::Codes() const
{
    // Drops the unreadable pictures before the first readable one; later -1 entries stay.
    auto it = std::find_if(codes.begin(), codes.end(), [](int n) { return n >= 0; });
    return std::vector<int>(it, codes.end());
}

void LiveViewer::Read()
{
    // Output arrives in arbitrary chunks. Only whole frames are consumed and the rest waits for
    // the next call: at 320x240 (76800 bytes), 200000 bytes give two frames and leave 46400.
    m_buf += m_proc.readAllStandardOutput();
    const int nFrame = m_nWidth * m_nHeight;
    int pos = 0;
    for (; pos + nFrame <= m_buf.size(); pos += nFrame) {
        uint32_t n = 0;
        const auto* y = reinterpret_cast<const uint8_t*>(m_buf.constData()) + pos;
        codes.push_back(mediakit::ReadFrameCode(y, m_nWidth, m_nWidth, m_nHeight, &n) ? int(n) : -1);
    }
    m_buf.remove(0, pos);
}
