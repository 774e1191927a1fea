// The stream client against real peers on 127.0.0.1: the gst-rtsp-server fixture, a small HTTP
// server thread, a server that accepts and never answers, and a closed port.
#include "RtspFixtureProcess.h"
#include "TestSupport.h"
#include "TorreClient.h"
#include "TrcUrl.h"
#include "Vidarun.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kWaitMs = 8000;
// Only against a hang: what is awaited comes by itself or by a time-out of the client's own.
constexpr int kHangMs = 60000;
// A time-out no run of the suite outlives (its ctest limit is far shorter): a call that waits for it never
// returns, and the suite fails instead of passing late.
constexpr int kNeverMs = 600000;

// ---- peers ---------------------------------------------------------------------------------------

class RtspServer : public RtspFixtureProcess {
public:
    QByteArray url(const QByteArray& path = "/test", const QByteArray& credentials = {}) const
    {
        return "rtsp://" + (credentials.isEmpty() ? QByteArray() : credentials + "@")
            + "127.0.0.1:" + QByteArray::number(port()) + path;
    }
};

// Answers every request the same way from its own thread: the file, 401 or 404.
class HttpServer {
public:
    enum class Reply { File, Unauthorized, NotFound };

    ~HttpServer() { stop(); }

    int start(Reply reply, const QString& file = {})
    {
        std::promise<int> port;
        auto futurePort = port.get_future();
        m_thread = std::thread([this, reply, file, &port] {
            QTcpServer server;
            port.set_value(server.listen(QHostAddress::LocalHost) ? server.serverPort() : -1);
            while (!m_bStop) {
                if (!server.waitForNewConnection(100))
                    continue;
                std::unique_ptr<QTcpSocket> s(server.nextPendingConnection());
                QByteArray request;
                while (!request.contains("\r\n\r\n") && s->waitForReadyRead(2000))
                    request += s->readAll();
                if (reply == Reply::Unauthorized) {
                    s->write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n"
                             "Content-Length: 0\r\nConnection: close\r\n\r\n");
                } else if (reply == Reply::NotFound) {
                    s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                } else {
                    QFile f(file);
                    f.open(QIODevice::ReadOnly);
                    const QByteArray body = f.readAll();
                    const QByteArray type = file.endsWith(".mp4") ? "video/mp4"
                        : file.endsWith(".ts")                    ? "video/mp2t"
                                                                  : "text/html";
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: "
                             + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n");
                    s->write(body);
                }
                while (s->bytesToWrite() > 0 && s->waitForBytesWritten(2000)) {}
                s->disconnectFromHost();
                if (s->state() != QAbstractSocket::UnconnectedState)
                    s->waitForDisconnected(1000);
            }
        });
        return futurePort.get();
    }

    void stop()
    {
        m_bStop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
};

int closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort(); // nobody listens there once s is gone
}

// ---- what the callbacks received -----------------------------------------------------------------

struct Capture {
    std::mutex m;
    std::condition_variable cv;
    QVector<QPair<int, QByteArray>> data; // type, bytes, in arrival order
    QVector<QPair<int, QByteArray>> msgs;
    std::atomic<bool> bClosed{false}; // set by the test right after TRC_Close returned
    std::atomic<int> nAfterClose{0};
    int nDataAfterMsg = 0; // data delivered after a message; guarded by m
    std::atomic<int> nCalls{0};
    std::atomic<bool> bSlow{false};
    std::function<void(int handle)> onFirstRtp;

    bool wait(const std::function<bool()>& done, int ms = kWaitMs)
    {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), done);
    }
    int count(int type)
    {
        int n = 0;
        for (const auto& d : data)
            n += d.first == type;
        return n;
    }
};

void dataCallBack(int handle, int type, BYTE* p, int len, void* user)
{
    auto* c = static_cast<Capture*>(user);
    if (c->bClosed)
        ++c->nAfterClose;
    const int nCall = ++c->nCalls;
    if (c->bSlow && nCall % 7 == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // widen the window Close must wait out
    bool bFirstRtp = false;
    {
        std::lock_guard<std::mutex> lock(c->m);
        c->data.push_back({type, QByteArray(reinterpret_cast<const char*>(p), len)});
        if (!c->msgs.isEmpty())
            ++c->nDataAfterMsg;
        bFirstRtp = type != TRC_DATA_SDP && c->data.size() == 2;
    }
    c->cv.notify_all();
    if (bFirstRtp && c->onFirstRtp)
        c->onFirstRtp(handle);
}

void msgCallBack(int, int type, char* text, int len, void* user)
{
    auto* c = static_cast<Capture*>(user);
    if (c->bClosed)
        ++c->nAfterClose;
    {
        std::lock_guard<std::mutex> lock(c->m);
        c->msgs.push_back({type, QByteArray(text, len)});
    }
    c->cv.notify_all();
}

// What the stream client delivers, fed into a port of the playback library in its real-time stream
// mode (the way a play window feeds it), with the pictures the library shows counted.
struct LibraryFeed {
    int nPort = -1;
    std::atomic<int> nShown{0};
    std::atomic<int> nRefused{0};
    std::mutex m;
    QVector<quint32> videoStamps; // RTP time stamps of the video packets, in arrival order
};

void feedDataCallBack(int, int type, BYTE* p, int len, void* user)
{
    auto* f = static_cast<LibraryFeed*>(user);
    if (type == TRC_DATA_SDP) {
        VIDR_STREAM_DESC desc{1, len, p};
        f->nRefused += Vidr_OpenStreamAdvanced(f->nPort, 1, &desc, 6144000) != 1;
        return;
    }
    if (type == TRC_DATA_VIDEO && len >= 8) {
        std::lock_guard<std::mutex> lock(f->m);
        f->videoStamps.push_back(quint32(p[4]) << 24 | quint32(p[5]) << 16 | quint32(p[6]) << 8 | p[7]);
    }
    f->nRefused += Vidr_InputData(f->nPort, p, DWORD(len)) != 1;
}

void countShown(VIDR_DISPLAY_INFO* info)
{
    ++static_cast<LibraryFeed*>(info->pUser)->nShown;
}

// ---- RTP and codec checks ------------------------------------------------------------------------

struct Rtp {
    bool bValid = false;
    bool bMarker = false;
    int nPt = -1;
    quint16 nSeq = 0;
    quint32 nTs = 0;
    quint32 nSsrc = 0;
    QByteArray payload;
};

Rtp parseRtp(const QByteArray& b)
{
    Rtp r;
    const auto* p = reinterpret_cast<const uchar*>(b.constData());
    if (b.size() < 12 || (p[0] >> 6) != 2)
        return r;
    int off = 12 + 4 * (p[0] & 0x0f);
    if (p[0] & 0x10) {
        if (b.size() < off + 4)
            return r;
        off += 4 + 4 * ((p[off + 2] << 8) | p[off + 3]);
    }
    int end = b.size();
    if (p[0] & 0x20)
        end -= p[b.size() - 1];
    if (off > end)
        return r;
    r.bMarker = p[1] & 0x80;
    r.nPt = p[1] & 0x7f;
    r.nSeq = quint16((p[2] << 8) | p[3]);
    r.nTs = quint32(p[4]) << 24 | quint32(p[5]) << 16 | quint32(p[6]) << 8 | p[7];
    r.nSsrc = quint32(p[8]) << 24 | quint32(p[9]) << 16 | quint32(p[10]) << 8 | p[11];
    r.payload = b.mid(off, end - off);
    r.bValid = true;
    return r;
}

// Rebuilds Annex B access units from H.264 (single, STAP-A, FU-A) or H.265 (single, AP, FU) payloads.
struct Depacketiser {
    bool bHevc = false;
    QByteArray au;
    QVector<QByteArray> aus;
    QSet<int> nalTypes;
    bool bBroken = false;

    int typeOf(const QByteArray& nal) const
    {
        const uchar h = uchar(nal[0]);
        return bHevc ? (h >> 1) & 0x3f : h & 0x1f;
    }
    void addNal(const QByteArray& nal)
    {
        if (nal.isEmpty())
            return;
        nalTypes.insert(typeOf(nal));
        au += QByteArray("\0\0\0\1", 4) + nal;
    }
    void push(const Rtp& r)
    {
        const QByteArray& p = r.payload;
        const int hdr = bHevc ? 2 : 1;
        if (p.size() < hdr + 1) {
            bBroken = true;
            return;
        }
        const int t = typeOf(p);
        if ((!bHevc && t == 24) || (bHevc && t == 48)) {
            for (int off = hdr; off + 2 <= p.size();) {
                const int n = (uchar(p[off]) << 8) | uchar(p[off + 1]);
                addNal(p.mid(off + 2, n));
                off += 2 + n;
            }
        } else if ((!bHevc && t == 28) || (bHevc && t == 49)) {
            const uchar fu = uchar(p[hdr]);
            if (fu & 0x80) {
                QByteArray h;
                if (bHevc)
                    h = QByteArray(1, char((uchar(p[0]) & 0x81) | ((fu & 0x3f) << 1))) + p.mid(1, 1);
                else
                    h = QByteArray(1, char((uchar(p[0]) & 0xe0) | (fu & 0x1f)));
                nalTypes.insert(bHevc ? fu & 0x3f : fu & 0x1f);
                au += QByteArray("\0\0\0\1", 4) + h;
            }
            au += p.mid(hdr + 1);
        } else {
            addNal(p);
        }
        if (r.bMarker) {
            aus.push_back(au);
            au.clear();
        }
    }
};

// Parameter sets carried in the SDP's fmtp line, as Annex B.
QByteArray paramSetsFromSdp(const QByteArray& sdp, bool bHevc, QSet<int>* types)
{
    QByteArray out;
    const QList<QByteArray> keys = bHevc ? QList<QByteArray>{"sprop-vps=", "sprop-sps=", "sprop-pps="}
                                         : QList<QByteArray>{"sprop-parameter-sets="};
    for (const QByteArray& key : keys) {
        const int at = sdp.indexOf(key);
        if (at < 0)
            continue;
        int end = at + key.size();
        while (end < sdp.size() && !QByteArray(";\r\n ").contains(sdp[end]))
            ++end;
        for (const QByteArray& item : sdp.mid(at + key.size(), end - at - key.size()).split(',')) {
            const QByteArray nal = QByteArray::fromBase64(item);
            if (nal.isEmpty())
                continue;
            types->insert(bHevc ? (uchar(nal[0]) >> 1) & 0x3f : uchar(nal[0]) & 0x1f);
            out += QByteArray("\0\0\0\1", 4) + nal;
        }
    }
    return out;
}

struct DecodeResult {
    int nFrames = 0;
    int nWidth = 0;
    int nHeight = 0;
};

DecodeResult decode(AVCodecID id, const QByteArray& paramSets, const QVector<QByteArray>& aus)
{
    DecodeResult res;
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!ctx || avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return res;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            ++res.nFrames;
            res.nWidth = frame->width;
            res.nHeight = frame->height;
            av_frame_unref(frame);
        }
    };
    for (int i = 0; i < aus.size(); ++i) {
        const QByteArray au = i == 0 ? paramSets + aus[i] : aus[i];
        if (av_new_packet(pkt, au.size()) < 0)
            break;
        memcpy(pkt->data, au.constData(), size_t(au.size()));
        avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        drain();
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return res;
}

// libavformat's own SDP reader as the judge of the description: the codecs it finds in it.
QVector<AVCodecID> codecsOfSdp(const QByteArray& sdp, const QString& dir)
{
    QVector<AVCodecID> ids;
    const QString path = dir + "/session.sdp";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return ids;
    QByteArray local = sdp;
    local.replace("c=IN IP4 0.0.0.0", "c=IN IP4 127.0.0.1"); // the reader binds its RTP ports there
    f.write(local);
    f.close();
    AVFormatContext* ctx = nullptr;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file,udp,rtp", 0);
    if (avformat_open_input(&ctx, QFile::encodeName(path).constData(), av_find_input_format("sdp"), &opts) == 0) {
        for (unsigned i = 0; i < ctx->nb_streams; ++i)
            ids.push_back(ctx->streams[i]->codecpar->codec_id);
        avformat_close_input(&ctx);
    }
    av_dict_free(&opts);
    return ids;
}

int videoPayloadType(const QByteArray& sdp)
{
    const int at = sdp.indexOf("m=video ");
    if (at < 0)
        return -1;
    const QList<QByteArray> words = sdp.mid(at, sdp.indexOf('\n', at) - at).trimmed().split(' ');
    return words.size() >= 4 ? words[3].toInt() : -1;
}

// ---- log capture ---------------------------------------------------------------------------------

std::mutex g_logMutex;
QStringList g_log;

void qtLog(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log << msg;
}

void avLog(void* avcl, int level, const char* fmt, va_list vl)
{
    char line[1024];
    int prefix = 1;
    av_log_format_line(avcl, level, fmt, vl, line, sizeof(line), &prefix);
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log << QString::fromUtf8(line);
}

} // namespace

class TestTorreClient : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_h264Mp4;
    QString m_h265Mkv;
    QString m_ts;
    QString m_h264BFramesMp4;
    QString m_fastStartMp4;
    QString m_page;

    QString h264Launch() const
    {
        return "( filesrc location=" + m_h264Mp4 + " ! qtdemux ! h264parse ! rtph264pay name=pay0 pt=96 )";
    }

    static bool ffmpeg(const QStringList& args) { return RunFfmpeg(args); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_h264Mp4 = m_dir.filePath("h264.mp4");
        m_h265Mkv = m_dir.filePath("h265.mkv");
        m_ts = m_dir.filePath("stream.ts");
        m_h264BFramesMp4 = m_dir.filePath("h264-bframes.mp4");
        const QStringList video{"-f", "lavfi", "-i",       "testsrc=size=320x240:rate=25",
                                "-f", "lavfi", "-i",       "sine=frequency=440:sample_rate=48000",
                                "-t", "4",     "-pix_fmt", "yuv420p"};
        QVERIFY(ffmpeg(video
                       + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-bf", "0", "-c:a", "aac",
                                     "-b:a", "64k", m_h264Mp4}));
        QVERIFY(ffmpeg(video
                       + QStringList{"-an", "-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                     "log-level=error:keyint=25:bframes=0", m_h265Mkv}));
        QVERIFY(ffmpeg(video
                       + QStringList{"-t", "2", "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-bf", "0",
                                     "-c:a", "aac", "-b:a", "64k", "-f", "mpegts", m_ts}));
        QVERIFY(ffmpeg(video
                       + QStringList{"-an", "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-bf", "2",
                                     "-x264-params", "b-adapt=0", m_h264BFramesMp4}));
        m_fastStartMp4 = m_dir.filePath("faststart.mp4");
        QVERIFY(ffmpeg(video
                       + QStringList{"-t", "2", "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-bf", "0",
                                     "-c:a", "aac", "-b:a", "64k", "-movflags", "+faststart", m_fastStartMp4}));
        // A web page where a stream was expected, as a camera's address without the stream's path gives.
        m_page = m_dir.filePath("index.html");
        QFile page(m_page);
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<!DOCTYPE html>\n<html><head><title>Camera</title></head><body>\n");
        for (int i = 0; i < 200; ++i)
            page.write("<p>Live view needs a plug-in.</p>\n");
        page.write("</body></html>\n");
    }

    void opensAndDeliversSdpThenRtp_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("tunnelPort"); // URL names a wrong port, the transmit mode's port the right one
        QTest::addColumn<bool>("hevc");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<int>("minPictures"); // with B-frames every picture must get through, not only references
        QTest::newRow("H.264 over TCP") << "h264" << TRC_TRANSMIT_TCP << false << false << false << 25;
        QTest::newRow("H.264 over UDP") << "h264" << TRC_TRANSMIT_UDP << false << false << false << 25;
        QTest::newRow("H.264 through an HTTP tunnel") << "h264" << TRC_TRANSMIT_HTTP << true << false << false << 25;
        QTest::newRow("H.265 over TCP") << "h265" << TRC_TRANSMIT_TCP << false << true << false << 25;
        QTest::newRow("H.264 and AAC over TCP") << "h264+aac" << TRC_TRANSMIT_TCP << false << false << true << 25;
        QTest::newRow("H.264 with B-frames over TCP")
            << "h264-bframes" << TRC_TRANSMIT_TCP << false << false << false << 95;
    }

    // SDP first, then RTP of our own muxer: continuous sequence numbers, one SSRC, the SDP's payload
    // type, packets within 1400 bytes, and a payload that depacketises into decodable pictures.
    void opensAndDeliversSdpThenRtp()
    {
        QFETCH(QString, source);
        QFETCH(int, mode);
        QFETCH(bool, tunnelPort);
        QFETCH(bool, hevc);
        QFETCH(bool, audio);
        QFETCH(int, minPictures);

        QString launch = h264Launch();
        if (source == "h264-bframes")
            launch = "( filesrc location=" + m_h264BFramesMp4 + " ! qtdemux ! h264parse ! rtph264pay name=pay0 pt=96 )";
        else if (source == "h265")
            launch = "( filesrc location=" + m_h265Mkv + " ! matroskademux ! h265parse ! rtph265pay name=pay0 pt=96 )";
        else if (source == "h264+aac")
            launch = "( filesrc location=" + m_h264Mp4
                + " ! qtdemux name=d d. ! queue ! h264parse ! rtph264pay name=pay0 pt=96"
                  " d. ! queue ! aacparse ! rtpmp4gpay name=pay1 pt=97 )";
        RtspServer server;
        QVERIFY(server.start(launch));

        const QByteArray url = tunnelPort ? "rtsp://127.0.0.1:1/test" : server.url();
        const int h = TRC_Create(url.constData(), 0);
        QVERIFY(h != -1);
        Capture cap;
        QCOMPARE(TRC_SetTimeout(h, 5000), 0);
        QCOMPARE(TRC_SetTransmitMode(h, mode, tunnelPort ? server.port() : 0), 0);
        QCOMPARE(TRC_SetMsgCallBack(h, msgCallBack, &cap), 0);
        QCOMPARE(TRC_Open(h, dataCallBack, &cap), 0);

        // A second of the 25 fps stream, with a key frame in it.
        auto pictures = [&cap] {
            int n = 0;
            for (const auto& d : cap.data)
                n += d.first == TRC_DATA_VIDEO && parseRtp(d.second).bMarker;
            return n;
        };
        int nPictures = 0; // counted under the capture's lock: the callbacks still run when the wait gives up
        QVERIFY2(cap.wait([&] {
            nPictures = pictures();
            return nPictures >= minPictures && (!audio || cap.count(TRC_DATA_AUDIO) >= 10);
        }),
                 qPrintable(QString::number(nPictures)));
        QCOMPARE(TRC_Close(h), 0);
        QCOMPARE(TRC_Destroy(h), 0);
        QVERIFY(cap.msgs.isEmpty());

        QVERIFY(!cap.data.isEmpty());
        QCOMPARE(cap.data.first().first, TRC_DATA_SDP);
        QCOMPARE(cap.count(TRC_DATA_SDP), 1);
        const QByteArray sdp = cap.data.first().second;
        QVERIFY2(sdp.startsWith("v=0"), sdp.constData());
        QVERIFY2(sdp.contains(hevc ? "H265/90000" : "H264/90000"), sdp.constData());
        const QVector<AVCodecID> codecs = codecsOfSdp(sdp, m_dir.path());
        QVERIFY2(codecs.contains(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264), sdp.constData());
        QCOMPARE(codecs.contains(AV_CODEC_ID_AAC), audio);
        const int pt = videoPayloadType(sdp);

        Depacketiser dep;
        dep.bHevc = hevc;
        bool bFirst = true;
        quint16 nSeq = 0;
        quint32 nTs = 0;
        quint32 nSsrc = 0;
        for (int i = 1; i < cap.data.size(); ++i) {
            const auto& d = cap.data[i];
            QVERIFY(d.first == TRC_DATA_VIDEO || d.first == TRC_DATA_AUDIO);
            QVERIFY(d.second.size() <= 1400);
            if (d.first != TRC_DATA_VIDEO)
                continue;
            const Rtp r = parseRtp(d.second);
            QVERIFY(r.bValid);
            QCOMPARE(r.nPt, pt);
            if (!bFirst) {
                QCOMPARE(r.nSeq, quint16(nSeq + 1));
                QCOMPARE(r.nSsrc, nSsrc);
                if (source != "h264-bframes") // B-frames are sent before the pictures they precede
                    QVERIFY(qint32(r.nTs - nTs) >= 0);
            }
            bFirst = false;
            nSeq = r.nSeq;
            nTs = r.nTs;
            nSsrc = r.nSsrc;
            dep.push(r);
        }
        QVERIFY(!dep.bBroken);

        QSet<int> types = dep.nalTypes;
        const QByteArray paramSets = paramSetsFromSdp(sdp, hevc, &types);
        if (hevc) {
            QVERIFY(types.contains(32) && types.contains(33) && types.contains(34));
            QVERIFY(types.contains(19) || types.contains(20) || types.contains(21));
        } else {
            QVERIFY(types.contains(7) && types.contains(8) && types.contains(5));
        }
        const DecodeResult dec = decode(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264, paramSets, dep.aus);
        QVERIFY2(dec.nFrames >= 20, qPrintable(QString::number(dec.nFrames)));
        QCOMPARE(dec.nWidth, 320);
        QCOMPARE(dec.nHeight, 240);
    }

    void httpStreamEndsWithMessage_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("MPEG-TS") << m_ts;
        QTest::newRow("fast-start MP4") << m_fastStartMp4;
    }

    // A finite source over HTTP is re-packetised the same way, sent on as its time stamps say (not
    // as fast as it downloads), and its end is reported as such once the last picture went out.
    void httpStreamEndsWithMessage()
    {
        QFETCH(QString, file);
        HttpServer http;
        const int port = http.start(HttpServer::Reply::File, file);
        QVERIFY(port > 0);
        const QByteArray url =
            "http://127.0.0.1:" + QByteArray::number(port) + "/" + QFileInfo(file).fileName().toUtf8();
        const int h = TRC_Create(url.constData(), 0);
        Capture cap;
        TRC_SetMsgCallBack(h, msgCallBack, &cap);
        QElapsedTimer sinceOpen;
        sinceOpen.start();
        QCOMPARE(TRC_Open(h, dataCallBack, &cap), 0);
        QVERIFY(cap.wait([&] { return !cap.msgs.isEmpty(); }));
        // Two seconds of pictures: the last one goes out no sooner than 1.96 s after the first.
        QVERIFY2(sinceOpen.elapsed() >= 1900, qPrintable(QString::number(sinceOpen.elapsed())));
        const int nData = cap.data.size();
        QTest::qWait(200);
        QCOMPARE(cap.data.size(), nData); // nothing follows the end message
        QCOMPARE(TRC_Destroy(h), 0);

        QCOMPARE(cap.msgs.size(), 1);
        QCOMPARE(cap.msgs.first().first, TRC_MSG_STREAM_END);
        QCOMPARE(cap.data.first().first, TRC_DATA_SDP);
        QVERIFY(cap.data.first().second.contains("m=video"));
        QVERIFY(cap.data.first().second.contains("m=audio"));
        // Two seconds of video at 25 fps; every picture ends with a marked packet.
        int nPictures = 0;
        for (const auto& d : cap.data)
            nPictures += d.first == TRC_DATA_VIDEO && parseRtp(d.second).bMarker;
        QCOMPARE(nPictures, 50);
        QVERIFY(cap.count(TRC_DATA_AUDIO) > 0);
    }

    void openFailureCodes_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QByteArray>("url"); // "%1" stands for the peer's port
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("expected");
        const int tcp = TRC_TRANSMIT_TCP;
        QTest::newRow("unknown scheme") << "none" << QByteArray("foo://127.0.0.1/x") << tcp << TRC_ERR_PROTOCOL;
        QTest::newRow("local file") << "none" << QByteArray("file:///etc/hostname") << tcp << TRC_ERR_PROTOCOL;
        QTest::newRow("no scheme") << "none" << QByteArray("127.0.0.1:554/test") << tcp << TRC_ERR_PROTOCOL;
        QTest::newRow("no host") << "none" << QByteArray("rtsp:///test") << tcp << TRC_ERR_PROTOCOL;
        QTest::newRow("blanks") << "none" << QByteArray("   ") << tcp << TRC_ERR_PROTOCOL;
        QTest::newRow("refused") << "closed" << QByteArray("rtsp://127.0.0.1:%1/test") << tcp << TRC_ERR_FAIL;
        QTest::newRow("refused over HTTP") << "closed" << QByteArray("http://127.0.0.1:%1/a.ts") << tcp << TRC_ERR_FAIL;
        QTest::newRow("wrong path") << "rtsp" << QByteArray("rtsp://127.0.0.1:%1/nothing") << tcp << TRC_ERR_PROTOCOL;
        QTest::newRow("wrong path over UDP")
            << "rtsp" << QByteArray("rtsp://127.0.0.1:%1/nothing") << int(TRC_TRANSMIT_UDP) << TRC_ERR_PROTOCOL;
        QTest::newRow("no credentials") << "auth" << QByteArray("rtsp://127.0.0.1:%1/test") << tcp << TRC_ERR_AUTH;
        QTest::newRow("wrong credentials")
            << "auth" << QByteArray("rtsp://viewer:wrong@127.0.0.1:%1/test") << tcp << TRC_ERR_AUTH;
        QTest::newRow("right credentials")
            << "auth" << QByteArray("rtsp://viewer:S3cret@127.0.0.1:%1/test") << tcp << 0;
        QTest::newRow("HTTP 401") << "http401" << QByteArray("http://127.0.0.1:%1/a.ts") << tcp << TRC_ERR_AUTH;
        QTest::newRow("HTTP 404") << "http404" << QByteArray("http://127.0.0.1:%1/a.ts") << tcp << TRC_ERR_PROTOCOL;
        QTest::newRow("silent RTSP server")
            << "silent" << QByteArray("rtsp://127.0.0.1:%1/test") << tcp << TRC_ERR_TIMEOUT;
        QTest::newRow("silent server over UDP")
            << "silent" << QByteArray("rtsp://127.0.0.1:%1/test") << int(TRC_TRANSMIT_UDP) << TRC_ERR_TIMEOUT;
        QTest::newRow("silent HTTP server")
            << "silent" << QByteArray("http://127.0.0.1:%1/a.ts") << tcp << TRC_ERR_TIMEOUT;
        QTest::newRow("port out of range")
            << "none" << QByteArray("rtsp://127.0.0.1:99999/test") << tcp << TRC_ERR_PROTOCOL;
        QTest::newRow("port not a number")
            << "none" << QByteArray("rtsp://127.0.0.1:55x/test") << tcp << TRC_ERR_PROTOCOL;
        QTest::newRow("port 0") << "none" << QByteArray("http://127.0.0.1:0/a.ts") << tcp << TRC_ERR_PROTOCOL;
        QTest::newRow("UDP refused by the server (461)")
            << "tcp only" << QByteArray("rtsp://127.0.0.1:%1/test") << int(TRC_TRANSMIT_UDP) << TRC_ERR_PROTOCOL;
        QTest::newRow("TCP refused by the server (461)")
            << "udp only" << QByteArray("rtsp://127.0.0.1:%1/test") << tcp << TRC_ERR_PROTOCOL;
        QTest::newRow("transport the server offers")
            << "tcp only" << QByteArray("rtsp://127.0.0.1:%1/test") << tcp << 0;
        QTest::newRow("HTTP resource no demuxer knows")
            << "http page" << QByteArray("http://127.0.0.1:%1/index.html") << tcp << TRC_ERR_PLUGIN;
    }

    // TRC_Open returns exactly 0 or the code the callers tell apart, after the time-out set on the handle
    // when nobody answers, and leaves nothing behind on failure.
    void openFailureCodes()
    {
        QFETCH(QString, peer);
        QFETCH(QByteArray, url);
        QFETCH(int, mode);
        QFETCH(int, expected);

        RtspServer rtsp;
        HttpServer http;
        QTcpServer silent;
        int port = 0;
        if (peer == "rtsp")
            QVERIFY(rtsp.start(h264Launch()));
        else if (peer == "auth")
            QVERIFY(rtsp.start(h264Launch(), {"--user", "viewer", "--pass", "S3cret"}));
        else if (peer == "tcp only" || peer == "udp only")
            QVERIFY(rtsp.start(h264Launch(), {"--protocols", peer.left(3)}));
        port = rtsp.port();
        if (peer == "closed")
            port = closedPort();
        else if (peer == "http401")
            port = http.start(HttpServer::Reply::Unauthorized);
        else if (peer == "http404")
            port = http.start(HttpServer::Reply::NotFound);
        else if (peer == "http page")
            port = http.start(HttpServer::Reply::File, m_page);
        else if (peer == "silent") {
            QVERIFY(silent.listen(QHostAddress::LocalHost)); // the kernel accepts; nobody ever answers
            port = silent.serverPort();
        }
        url.replace("%1", QByteArray::number(port));

        // Longer than the default: a silent peer then shows which of the two the open waited for.
        const int nTimeoutMs = TRC_DEFAULT_TIMEOUT_MS + 1000;
        const int h = TRC_Create(url.constData(), 0);
        QVERIFY(h != -1);
        TRC_SetTimeout(h, nTimeoutMs);
        QCOMPARE(TRC_SetTransmitMode(h, mode, 0), 0);
        Capture cap;
        QElapsedTimer t;
        t.start();
        const int r = TRC_Open(h, dataCallBack, &cap);
        const qint64 elapsed = t.elapsed();
        QCOMPARE(TRC_Close(h), 0);
        cap.bClosed = true;
        QCOMPARE(TRC_Destroy(h), 0);
        QCOMPARE(r, expected);
        // The time-out set here, not the default one, which would have given up a second earlier. The
        // other failures are told by their own code, not by running out of time.
        if (expected == TRC_ERR_TIMEOUT)
            QVERIFY2(elapsed >= nTimeoutMs - 100, qPrintable(QString::number(elapsed)));
        if (expected != 0)
            QVERIFY(cap.data.isEmpty());
        QCOMPARE(cap.nAfterClose.load(), 0);
    }

    void serverGoneGivesMessage_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("ending"); // "kill", "drop" (the server drops the client) or "end" (of the file)
        QTest::addColumn<int>("expected");
        const int lost = TRC_MSG_CONNECTION_LOST;
        QTest::newRow("connection dropped, TCP") << TRC_TRANSMIT_TCP << "drop" << lost;
        QTest::newRow("connection dropped, UDP") << int(TRC_TRANSMIT_UDP) << "drop" << lost;
        QTest::newRow("server killed, TCP") << TRC_TRANSMIT_TCP << "kill" << lost;
        QTest::newRow("server killed, UDP") << TRC_TRANSMIT_UDP << "kill" << lost;
        QTest::newRow("server killed, HTTP tunnel") << int(TRC_TRANSMIT_HTTP) << "kill" << lost;
        QTest::newRow("stream ended by the server, TCP") << TRC_TRANSMIT_TCP << "end" << int(TRC_MSG_STREAM_END);
        QTest::newRow("stream ended by the server, UDP") << int(TRC_TRANSMIT_UDP) << "end" << int(TRC_MSG_STREAM_END);
    }

    // A stream that goes away, once pictures flow, ends with one closing message and no data after it:
    // an end only when the server said the stream ended, else a loss. The server goes when the test
    // has seen the pictures, not at a time: on a busy machine a set-up can take longer than any fixed
    // delay. The wait for the message only guards against a hang; the client's own time-out is its
    // clock.
    void serverGoneGivesMessage()
    {
        QFETCH(int, mode);
        QFETCH(QString, ending);
        QFETCH(int, expected);
        RtspServer server;
        QVERIFY(server.start(h264Launch()));
        const int h = TRC_Create(server.url().constData(), 0);
        Capture cap;
        TRC_SetTimeout(h, 1500);
        TRC_SetTransmitMode(h, mode, 0);
        TRC_SetMsgCallBack(h, msgCallBack, &cap);
        QCOMPARE(TRC_Open(h, dataCallBack, &cap), 0);
        QVERIFY(cap.wait([&] { return cap.count(TRC_DATA_VIDEO) > 0; }, kHangMs));
        if (ending == "kill")
            server.kill();
        else if (ending == "drop")
            QVERIFY(server.dropClients());
        QVERIFY(cap.wait([&] { return !cap.msgs.isEmpty(); }, kHangMs));
        // No callback runs once the handle is gone: whatever came after the message came before this.
        QCOMPARE(TRC_Destroy(h), 0);
        std::lock_guard<std::mutex> lock(cap.m);
        QCOMPARE(cap.nDataAfterMsg, 0);
        QCOMPARE(cap.msgs.size(), 1);
        const int type = cap.msgs.first().first;
        QVERIFY(type == TRC_MSG_STREAM_END || type == TRC_MSG_CONNECTION_LOST);
        QCOMPARE(type, expected);
        QVERIFY(!cap.msgs.first().second.isEmpty());
    }

    void timeLineGoingBackKeepsPicturesComing_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("TCP") << TRC_TRANSMIT_TCP;
        QTest::newRow("UDP") << int(TRC_TRANSMIT_UDP);
    }

    // A second into the stream the server's time line goes back 50 s, as after an encoder restart, a
    // looped file or another viewer seeking a shared mount. The pictures keep coming through the
    // playback library instead of freezing for the length of the jump, and what goes out runs on.
    // (Only a freeze makes the wait run out: ten times the stream's length, well short of the jump.
    // The reader takes a step back of more than a minute for a wrap of the 32-bit RTP time.)
    void timeLineGoingBackKeepsPicturesComing()
    {
        QFETCH(int, mode);
        RtspServer server;
        QVERIFY(server.start(h264Launch(), {"--jump-back-after-ms", "1000"}));
        LibraryFeed feed;
        QVERIFY(Vidr_GetPort(&feed.nPort));
        QVERIFY(Vidr_SetDisplayCallBackEx(feed.nPort, countShown, &feed));
        QCOMPARE(int(Vidr_SetStreamOpenMode(feed.nPort, STREAME_REALTIME)), 1);
        Vidr_Play(feed.nPort, nullptr); // may fail: the library stream opens with the header

        const int h = TRC_Create(server.url().constData(), 0);
        TRC_SetTransmitMode(h, mode, 0);
        QCOMPARE(TRC_Open(h, feedDataCallBack, &feed), 0);
        // Four seconds at 25 fps; a frozen picture after the jump leaves about 25 shown. (A busy
        // machine may leave out a picture here and there: half of them are enough to tell.)
        const bool bShown = QTest::qWaitFor([&] { return feed.nShown.load() >= 50; }, 40000);
        QCOMPARE(TRC_Destroy(h), 0);
        Vidr_Stop(feed.nPort);
        Vidr_CloseStream(feed.nPort);
        Vidr_FreePort(feed.nPort);
        QVERIFY2(bShown, qPrintable(QString::number(feed.nShown.load())));
        QCOMPARE(feed.nRefused.load(), 0);
        std::lock_guard<std::mutex> lock(feed.m);
        for (int i = 1; i < feed.videoStamps.size(); ++i)
            QVERIFY2(qint32(feed.videoStamps[i] - feed.videoStamps[i - 1]) >= 0, qPrintable(QString::number(i)));
    }

    // The server answers the set-up and then sends nothing (one packet at most): the open succeeds with
    // the SDP, and the silence is reported as a lost connection once the time-out has passed.
    void silenceAfterHeaderIsReported()
    {
        RtspServer server;
        QVERIFY(server.start(h264Launch(), {"--silent"}));
        const int h = TRC_Create(server.url().constData(), 0);
        Capture cap;
        TRC_SetTimeout(h, 1500);
        TRC_SetMsgCallBack(h, msgCallBack, &cap);
        QElapsedTimer t;
        t.start();
        QCOMPARE(TRC_Open(h, dataCallBack, &cap), 0);
        QVERIFY(cap.wait([&] { return !cap.msgs.isEmpty(); }, kHangMs));
        QVERIFY(t.elapsed() >= 1400);
        QCOMPARE(cap.msgs.first().first, TRC_MSG_CONNECTION_LOST);
        QCOMPARE(cap.data.first().first, TRC_DATA_SDP);
        QVERIFY(cap.count(TRC_DATA_VIDEO) <= 1);
        QCOMPARE(TRC_Destroy(h), 0);
    }

    void closeWhileDataFlows_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("TCP") << TRC_TRANSMIT_TCP;
        QTest::newRow("UDP") << TRC_TRANSMIT_UDP;
    }

    // Open/close in a loop, closing at varying points of the flow (also before the first packet, and
    // by TRC_Destroy alone): Close returns promptly and no callback runs after it returned.
    void closeWhileDataFlows()
    {
        QFETCH(int, mode);
        RtspServer server;
        QVERIFY(server.start(h264Launch()));
        int h = -1;
        for (int i = 0; i < 12; ++i) {
            if (h == -1) {
                h = TRC_Create(server.url().constData(), 0);
                QVERIFY(h != -1);
                TRC_SetTransmitMode(h, mode, 0);
                // Beyond the test's own limit: a close that waited for the receiver to time out would
                // never come back.
                TRC_SetTimeout(h, kNeverMs);
            }
            Capture cap;
            cap.bSlow = true;
            TRC_SetMsgCallBack(h, msgCallBack, &cap);
            QCOMPARE(TRC_Open(h, dataCallBack, &cap), 0);
            const int nWanted = (i * 5) % 16; // 0: close right after the open
            if (nWanted > 0)
                QVERIFY(cap.wait([&] { return cap.count(TRC_DATA_VIDEO) >= nWanted; }));
            if (i % 3 == 2) {
                QCOMPARE(TRC_Destroy(h), 0); // implies the close
                cap.bClosed = true;
                h = -1;
            } else {
                QCOMPARE(TRC_Close(h), 0); // the handle is opened again next round
                cap.bClosed = true;
            }
            QTest::qWait(30);
            QCOMPARE(cap.nAfterClose.load(), 0);
            QVERIFY(cap.msgs.isEmpty());
        }
        if (h != -1)
            QCOMPARE(TRC_Destroy(h), 0);
    }

    // Another thread's Close cuts a pending Open short instead of waiting for the time-out.
    void closeInterruptsPendingOpen()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QByteArray url = "rtsp://127.0.0.1:" + QByteArray::number(silent.serverPort()) + "/test";
        const int h = TRC_Create(url.constData(), 0);
        TRC_SetTimeout(h, kNeverMs);
        std::atomic<int> r{1};
        std::thread opener([h, &r] {
            Capture cap;
            r = TRC_Open(h, dataCallBack, &cap);
        });
        // The open is pending once the silent peer holds its connection.
        const bool bConnected = silent.waitForNewConnection(20000);
        TRC_Close(h);
        opener.join(); // comes back only if the close ended the open
        QVERIFY(bConnected);
        QCOMPARE(r.load(), TRC_ERR_FAIL);
        QCOMPARE(TRC_Destroy(h), 0);
    }

    // A callback may end its own connection: nothing follows that callback, and nothing deadlocks.
    void closeFromInsideCallback()
    {
        RtspServer server;
        QVERIFY(server.start(h264Launch()));
        const int h = TRC_Create(server.url().constData(), 0);
        Capture cap;
        std::atomic<int> nCloseResult{1};
        cap.onFirstRtp = [&](int handle) { nCloseResult = TRC_Close(handle); };
        QCOMPARE(TRC_Open(h, dataCallBack, &cap), 0);
        QVERIFY(cap.wait([&] { return nCloseResult.load() == 0; }));
        QTest::qWait(300);
        QCOMPARE(cap.data.size(), 2);                 // the SDP and the packet whose callback closed
        QCOMPARE(TRC_Open(h, dataCallBack, &cap), 0); // and the handle opens again
        QVERIFY(cap.wait([&] { return cap.data.size() > 3; }));
        QCOMPARE(TRC_Destroy(h), 0);
    }

    void handleArguments()
    {
        QCOMPARE(TRC_Create(nullptr, 0), -1);
        QCOMPARE(TRC_Create("", 0), -1);
        const int a = TRC_Create("rtsp://127.0.0.1/a", 0);
        const int b = TRC_Create("rtsp://127.0.0.1/b", 0);
        QVERIFY(a > 0 && b > 0 && a != b);

        QCOMPARE(TRC_SetTransmitMode(a, -1, 0), -1);
        QCOMPARE(TRC_SetTransmitMode(a, 3, 0), -1);
        QCOMPARE(TRC_SetTransmitMode(a, TRC_TRANSMIT_HTTP, -1), -1);
        QCOMPARE(TRC_SetTransmitMode(a, TRC_TRANSMIT_HTTP, 65536), -1);
        QCOMPARE(TRC_SetTransmitMode(a, TRC_TRANSMIT_HTTP, 65535), 0);
        QCOMPARE(TRC_SetTimeout(a, 0), -1);
        QCOMPARE(TRC_SetTimeout(a, 1000), 0);
        QCOMPARE(TRC_Close(a), 0); // never opened
        QCOMPARE(TRC_Destroy(a), 0);

        // A destroyed handle is gone for every call and is not handed out again.
        QCOMPARE(TRC_SetTimeout(a, 1000), -1);
        QCOMPARE(TRC_SetTransmitMode(a, 0, 0), -1);
        QCOMPARE(TRC_SetMsgCallBack(a, msgCallBack, nullptr), -1);
        QCOMPARE(TRC_Open(a, dataCallBack, nullptr), TRC_ERR_FAIL);
        QCOMPARE(TRC_Close(a), -1);
        QCOMPARE(TRC_Destroy(a), -1);
        const int c = TRC_Create("rtsp://127.0.0.1/c", 0);
        QVERIFY(c != a && c != b);
        QCOMPARE(TRC_Destroy(b), 0);
        QCOMPARE(TRC_Destroy(c), 0);
        QCOMPARE(TRC_Close(-1), -1);
    }

    void maskUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("masked");
        QTest::newRow("user and password") << "rtsp://admin:pw@10.0.0.2:554/live"
                                           << "rtsp://***@10.0.0.2:554/live";
        QTest::newRow("password with @") << "rtsp://admin:p@ss@cam/live?x=1"
                                         << "rtsp://***@cam/live?x=1";
        QTest::newRow("user only") << "http://admin@cam/a.ts"
                                   << "http://***@cam/a.ts";
        QTest::newRow("no credentials") << "rtsp://cam:554/live"
                                        << "rtsp://cam:554/live";
        QTest::newRow("@ in the path only") << "rtsp://cam/live@2"
                                            << "rtsp://cam/live@2";
        QTest::newRow("not an address") << "admin:pw@cam"
                                        << "***@cam";
    }

    void maskUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, masked);
        QCOMPARE(QString::fromStdString(trc::MaskUrl(url.toStdString())), masked);
    }

    // Whatever goes wrong, the password does not reach a log line (ours or libavformat's).
    void credentialsNeverLogged()
    {
        RtspServer server;
        QVERIFY(server.start(h264Launch(), {"--user", "viewer", "--pass", "S3cret"}));
        {
            std::lock_guard<std::mutex> lock(g_logMutex);
            g_log.clear();
        }
        const QtMessageHandler oldQt = qInstallMessageHandler(qtLog);
        av_log_set_callback(avLog);
        const int oldLevel = av_log_get_level();
        av_log_set_level(AV_LOG_VERBOSE);
        const QList<QByteArray> urls{server.url("/test", "viewer:Wr0ngPw"), server.url("/none", "viewer:S3cret"),
                                     "rtsp://viewer:Wr0ngPw@127.0.0.1:" + QByteArray::number(closedPort()) + "/test",
                                     "ftp://viewer:Wr0ngPw@127.0.0.1/test"};
        Capture cap;
        for (const QByteArray& url : urls) {
            const int h = TRC_Create(url.constData(), 0);
            TRC_SetTimeout(h, 1500);
            QVERIFY(TRC_Open(h, dataCallBack, &cap) != 0);
            TRC_Destroy(h);
        }
        av_log_set_level(oldLevel);
        av_log_set_callback(av_log_default_callback);
        qInstallMessageHandler(oldQt);

        std::lock_guard<std::mutex> lock(g_logMutex);
        QVERIFY(!g_log.isEmpty());
        for (const QString& line : qAsConst(g_log)) {
            QVERIFY2(!line.contains("Wr0ngPw") && !line.contains("S3cret"), qPrintable(line));
        }
    }
};

QTEST_GUILESS_MAIN(TestTorreClient)
#include "tst_torreclient.moc"
