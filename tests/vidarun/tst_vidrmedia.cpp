// The engine on the system's own recordings (and every container mkrecording writes), encrypted
// recordings and keys, absolute time, stream input (media header or SDP + RTP from libavformat's
// own RTP muxer), watermarks and overlays, and the synchronous group. Every picture mkrecording
// draws carries its frame number, which the tests read back from the decoded luma plane.
#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "LibavPtr.h"
#include "MediaKit.h"
#include "ProgramStreamInput.h"
#include "TestPort.h"
#include "TestSupport.h"
#include "Vidarun.h"
#include "VidrTestKit.h"

namespace {

using namespace vidrtest;

const char* const kStart = "2024-03-01 10:00:00";
const int kFrames = 30;

struct Seen {
    std::mutex mutex;
    std::vector<int> codes; // frame codes of decoded pictures, in callback order
    QStringList md5;        // their YV12 checksums
    std::atomic<int> lastShown{-1};
    std::atomic<int> shown{0};
    std::atomic<int> fileEnd{0};
    std::atomic<int> encCalls{0};
    std::atomic<int> encState{0};
    std::atomic<int> encChange{0};
    // The frame the port reported shown (a held-back one included) as the first picture was decoded.
    std::atomic<int> shownAtFirst{-1};
    std::vector<QByteArray> watermarks;
};

int codeOf(const char* yv12, int w, int h)
{
    uint32_t n = 0;
    return mediakit::ReadFrameCode(reinterpret_cast<const uint8_t*>(yv12), w, w, h, &n) ? static_cast<int>(n) : -1;
}

void CB_decode(int port, char* buf, int size, VIDR_FRAME_INFO* fi, void* user, int)
{
    auto* s = static_cast<Seen*>(user);
    const int code = codeOf(buf, fi->nWidth, fi->nHeight);
    const QString md5 =
        QString::fromLatin1(QCryptographicHash::hash(QByteArray(buf, size), QCryptographicHash::Md5).toHex());
    // Asked outside the lock, which the test's thread holds while it calls the port.
    if (s->shownAtFirst.load() < 0)
        s->shownAtFirst = static_cast<int>(Vidr_GetCurrentFrameNum(port));
    std::lock_guard<std::mutex> g(s->mutex);
    s->codes.push_back(code);
    s->md5 << md5;
}

void CB_display(VIDR_DISPLAY_INFO* info)
{
    auto* s = static_cast<Seen*>(info->pUser);
    s->lastShown = codeOf(info->pBuf, info->nWidth, info->nHeight);
    ++s->shown;
}

void CB_fileEnd(int, void* user)
{
    ++static_cast<Seen*>(user)->fileEnd;
}

void CB_encrypt(int, VIDR_ENCRYPT_INFO* info, void* user, int)
{
    auto* s = static_cast<Seen*>(user);
    if (info->nEncrypted)
        s->encState = static_cast<int>(info->nKeyState);
    ++s->encCalls;
}

void CB_encChange(int, void* user)
{
    ++static_cast<Seen*>(user)->encChange;
}

void CB_watermark(int, VIDR_WATERMARK_REC* rec, void* user)
{
    auto* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> g(s->mutex);
    s->watermarks.push_back(QByteArray(reinterpret_cast<const char*>(rec->pData), 17));
}

int64_t startMs()
{
    int64_t ms = 0;
    mediakit::ParseIsoTime(kStart, &ms);
    return ms;
}

int64_t msOf(const VIDR_SYSTEM_TIME& t)
{
    return mediakit::CalendarToUnixMs(t);
}

std::vector<int> iota(int n)
{
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back(i);
    return v;
}

// Plays at the highest speed level: the tests wait for pictures, not for the clock.
bool playFast(int port)
{
    if (!Vidr_Play(port, nullptr))
        return false;
    for (int i = 0; i < 4; ++i)
        Vidr_Fast(port);
    return true;
}

// Registers the callbacks a test looks at and opens the file.
int openPort(const QString& path, Seen* s, const char* key = nullptr)
{
    int port = -1;
    if (!Vidr_GetPort(&port))
        return -1;
    Vidr_SetDecCallBackExMend(port, CB_decode, nullptr, 0, s);
    Vidr_SetDisplayCallBackEx(port, CB_display, s);
    Vidr_SetFileEndCallback(port, CB_fileEnd, s);
    Vidr_SetEncryptTypeCallBack(port, 1, CB_encrypt, s);
    Vidr_SetEncTypeChangeCallBack(port, CB_encChange, s);
    if (key) {
        char buf[16] = {};
        std::memcpy(buf, key, std::min<size_t>(16, std::strlen(key)));
        Vidr_SetSecretKey(port, 1, buf, 128);
    }
    if (!Vidr_OpenFile(port, QFile::encodeName(path).constData())) {
        Vidr_FreePort(port);
        return -1;
    }
    return port;
}

// Packets of libavformat's RTP muxer, one per write.
struct RtpCapture {
    std::vector<QByteArray> packets;
    static int write(void* opaque, uint8_t* buf, int size)
    {
        static_cast<RtpCapture*>(opaque)->packets.push_back(QByteArray(reinterpret_cast<const char*>(buf), size));
        return size;
    }
};

// The decoders libav speaks from (any level, whatever the log level is set to), by codec name.
struct DecoderLog {
    static std::mutex s_mutex;
    static QSet<QString> s_names;
    static QStringList s_mpegLines;

    static void callback(void* avcl, int level, const char* fmt, va_list vl)
    {
        const AVClass* c = avcl ? *static_cast<const AVClass* const*>(avcl) : nullptr;
        if (!c || std::strcmp(c->class_name, "AVCodecContext") != 0)
            return;
        const QString name = QString::fromLatin1(c->item_name(avcl));
        std::lock_guard<std::mutex> g(s_mutex);
        s_names.insert(name);
        if (name.startsWith("mp") && level <= AV_LOG_WARNING && s_mpegLines.size() < 5) {
            char line[256];
            int prefix = 1;
            av_log_format_line(avcl, level, fmt, vl, line, sizeof(line), &prefix);
            s_mpegLines << QString::fromLatin1(line).trimmed();
        }
    }
};
std::mutex DecoderLog::s_mutex;
QSet<QString> DecoderLog::s_names;
QStringList DecoderLog::s_mpegLines;

} // namespace

class TestVidrMedia : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_strWatermarked; // made by the first row that needs it
    int m_nRec = 0;
    QMap<QString, QString> m_encrypted;

    QString mkrecording(const QStringList& args, const QString& suffix = QString())
    {
        const QString path = m_dir.filePath(QStringLiteral("rec%1%2").arg(++m_nRec).arg(suffix));
        return MakeWithTool(path, args) ? path : QString();
    }

    // 250 pictures of the own container, one key picture a second, each with its watermark record.
    const QString& watermarked()
    {
        if (m_strWatermarked.isEmpty())
            m_strWatermarked = mkrecording({"--container", "own", "--codec", "h264", "--size", "96x64", "--frames",
                                            "250", "--gop", "25", "--start", kStart, "--watermark"});
        return m_strWatermarked;
    }

    // Frame checksums of a recording played as a file, in order.
    QStringList fileChecksums(const QString& path)
    {
        Seen s;
        TestPort port(openPort(path, &s));
        if (port < 0)
            return {};
        playFast(port);
        waitFor([&] { return s.fileEnd.load() > 0; });
        Vidr_Stop(port);
        port.Free();
        return s.md5;
    }

    // Feeds data in chunks of random sizes; a refused chunk is offered again.
    static bool feed(int port, const QByteArray& data, quint32 seed)
    {
        QRandomGenerator rng(seed);
        int pos = 0;
        QElapsedTimer t;
        t.start();
        while (pos < data.size()) {
            const int n = std::min(data.size() - pos, static_cast<int>(rng.bounded(1, 6000)));
            if (Vidr_InputData(port, reinterpret_cast<BYTE*>(const_cast<char*>(data.constData() + pos)),
                               static_cast<DWORD>(n)))
                pos += n;
            else if (t.elapsed() > 20000)
                return false;
            else
                QThread::msleep(2);
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(!qgetenv("OSTRANA_BIN_DIR").isEmpty());
    }

    // Each container and codec plays with the frames and duration it was written with, and the
    // absolute time of frame 0 and of a sought frame is the written one.
    void recordingsPlay_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("audio");
        QTest::addColumn<int>("bframes");
        QTest::newRow("own h264") << "own"
                                  << "h264"
                                  << "none" << 0;
        QTest::newRow("own h264 b-frames g711a") << "own"
                                                 << "h264"
                                                 << "pcma" << 2;
        QTest::newRow("own h265") << "own"
                                  << "h265"
                                  << "none" << 0;
        QTest::newRow("header+own mpeg4 aac") << "header+own"
                                              << "mpeg4"
                                              << "aac" << 0;
        QTest::newRow("own mjpeg") << "own"
                                   << "mjpeg"
                                   << "none" << 0;
        QTest::newRow("header+ps h264 g711u") << "header+ps"
                                              << "h264"
                                              << "pcmu" << 0;
        QTest::newRow("ps mjpeg g711a") << "ps"
                                        << "mjpeg"
                                        << "pcma" << 0;
        QTest::newRow("ps h265") << "ps"
                                 << "h265"
                                 << "none" << 0;
        QTest::newRow("header+ts h264 aac") << "header+ts"
                                            << "h264"
                                            << "aac" << 0;
        QTest::newRow("ts mpeg4") << "ts"
                                  << "mpeg4"
                                  << "none" << 0;
        QTest::newRow("mp4 h264 b-frames") << "mp4"
                                           << "h264"
                                           << "aac" << 2;
        QTest::newRow("mkv h265") << "mkv"
                                  << "h265"
                                  << "none" << 0;
        QTest::newRow("avi mjpeg") << "avi"
                                   << "mjpeg"
                                   << "pcmu" << 0;
    }

    void recordingsPlay()
    {
        QFETCH(QString, container);
        QFETCH(QString, codec);
        QFETCH(QString, audio);
        QFETCH(int, bframes);
        const QString path = mkrecording({"--container", container, "--codec", codec, "--audio", audio, "--size",
                                          "160x120", "--frames", QString::number(kFrames), "--gop", "10", "--bframes",
                                          QString::number(bframes), "--start", kStart});
        QVERIFY(!path.isEmpty());
        Seen s;
        TestPort port(openPort(path, &s));
        QVERIFY(port >= 0);
        VIDR_ENCRYPT_INFO info = {9, 9, 9, 9};
        QVERIFY(Vidr_GetEncryptInfo(port, &info));
        QCOMPARE(int(info.nEncrypted), 0);
        QCOMPARE(int(info.nKeyState), 0);
        VIDR_SYSTEM_TIME t{};
        QVERIFY(Vidr_GetSystemTime(port, &t));
        QCOMPARE(msOf(t), startMs());
        QVERIFY(playFast(port));
        QVERIFY(waitFor([&] { return s.fileEnd.load() > 0; }));
        QCOMPARE(Vidr_GetFileTotalFrames(port), DWORD(kFrames));
        QCOMPARE(Vidr_GetFileTime(port), DWORD(kFrames * 40 / 1000));
        QCOMPARE(Vidr_GetPlayedTimeEx(port), DWORD(kFrames * 40));
        {
            std::lock_guard<std::mutex> g(s.mutex);
            QCOMPARE(s.codes, iota(kFrames));
        }
        QVERIFY(Vidr_GetSystemTime(port, &t));
        QCOMPARE(msOf(t), startMs() + (kFrames - 1) * 40);
        QVERIFY(Vidr_Pause(port, 1));
        for (int target : {17, 3, 10, 29}) {
            QVERIFY2(Vidr_SetCurrentFrameNum(port, DWORD(target)),
                     qPrintable(QString::number(Vidr_GetLastError(port))));
            QCOMPARE(int(Vidr_GetCurrentFrameNum(port)), target);
            QCOMPARE(s.lastShown.load(), target);
            QVERIFY(Vidr_GetSystemTime(port, &t));
            QCOMPARE(msOf(t), startMs() + target * 40);
        }
        QVERIFY(Vidr_Stop(port));
        Vidr_CloseFile(port);
        QVERIFY2(!Vidr_GetEncryptInfo(port, &info), "nothing open, nothing to tell");
        QVERIFY(port.Free());
    }

    // A seek while paused lands on the target whatever number of B-frames is being thrown away
    // (a paused Fast sets a drop count of 2).
    void seekExactWhileThrowingBFrames_data()
    {
        QTest::addColumn<int>("throwB");
        QTest::addColumn<bool>("fast");
        QTest::newRow("throw 2 after Fast") << 2 << true;
        QTest::newRow("throw 1") << 1 << false;
        QTest::newRow("throw 0") << 0 << false;
    }

    void seekExactWhileThrowingBFrames()
    {
        QFETCH(int, throwB);
        QFETCH(bool, fast);
        static QString path;
        if (path.isEmpty())
            path = mkrecording({"--container", "mp4", "--codec", "h264", "--size", "160x120", "--frames", "60", "--gop",
                                "25", "--bframes", "3"});
        QVERIFY(!path.isEmpty());
        Seen s;
        TestPort port(openPort(path, &s));
        QVERIFY(port >= 0);
        QVERIFY(Vidr_Play(port, nullptr));
        QVERIFY(Vidr_Pause(port, 1));
        if (fast)
            QVERIFY(Vidr_Fast(port));
        QVERIFY(Vidr_ThrowBFrameNum(port, DWORD(throwB)));
        for (int target : {30, 31, 32, 33, 26, 58, 1}) {
            QVERIFY(Vidr_SetCurrentFrameNum(port, DWORD(target)));
            QCOMPARE(s.lastShown.load(), target);
            QCOMPARE(int(Vidr_GetCurrentFrameNum(port)), target);
        }
        QVERIFY(Vidr_OneByOne(port));
        QCOMPARE(s.lastShown.load(), 2);
        QVERIFY(port.Free());
    }

    // Encrypted own recordings and MP4 with common encryption: the right key plays every frame
    // whenever it is given; no key or a wrong one shows nothing, and the callbacks say which.
    void encrypted_data()
    {
        QTest::addColumn<QString>("container");
        // before, after-open, after-play (as soon as the player lacks it), after-play-later (once the
        // first group has passed without it), none, wrong
        QTest::addColumn<QString>("when");
        for (const char* c : {"own", "mp4", "header+own"}) {
            for (const char* w : {"before", "after-open", "after-play", "after-play-later", "none", "wrong"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(c, w)))
                    << QString::fromLatin1(c) << QString::fromLatin1(w);
        }
    }

    void encrypted()
    {
        QFETCH(QString, container);
        QFETCH(QString, when);
        const char* kKey = "Secret-Key-0042";
        const int kGop = 10;
        // The rows of a container only read its recording: it is written once.
        if (!m_encrypted.contains(container))
            m_encrypted[container] = mkrecording({"--container", container, "--codec", "h264", "--size", "160x120",
                                                  "--frames", QString::number(kFrames), "--gop", QString::number(kGop),
                                                  "--key", kKey, "--start", kStart});
        const QString path = m_encrypted[container];
        QVERIFY(!path.isEmpty());
        Seen s;
        TestPort port(openPort(path, &s, when == "before" ? kKey : when == "wrong" ? "not-the-key" : nullptr));
        QVERIFY2(port >= 0, "an encrypted recording opens without its key");
        // The key state is known as soon as the open returns, before any play.
        VIDR_ENCRYPT_INFO info = {};
        QVERIFY(Vidr_GetEncryptInfo(port, &info));
        QCOMPARE(int(info.nEncrypted), 1);
        QCOMPARE(int(info.nKeyState),
                 when == "before"      ? VIDR_KEY_OK
                     : when == "wrong" ? VIDR_KEY_WRONG
                                       : VIDR_KEY_MISSING);
        QVERIFY(!Vidr_GetEncryptInfo(port, nullptr));
        if (when == "after-open")
            setKey(port, kKey);
        const bool bAfterPlay = when.startsWith("after-play");
        // The frames shown (held back for lack of the key) just before the key was given and just after.
        int nGivenFrom = 0, nGivenBy = 0;
        if (bAfterPlay) {
            // At the highest speed the last frame is read some 75 ms after the first, less than a busy
            // machine may keep this thread from giving the key; at half speed it is 2.4 s.
            QVERIFY(Vidr_Play(port, nullptr));
            QVERIFY(Vidr_Slow(port));
            QVERIFY(waitFor([&] { return s.encState.load() == VIDR_KEY_MISSING; }));
            if (when == "after-play-later")
                QVERIFY(waitFor([&] { return int(Vidr_GetCurrentFrameNum(port)) > kGop; }));
            nGivenFrom = int(Vidr_GetCurrentFrameNum(port));
            setKey(port, kKey);
            nGivenBy = int(Vidr_GetCurrentFrameNum(port));
        } else {
            QVERIFY(playFast(port));
        }
        if (when == "none" || when == "wrong") {
            QVERIFY(waitFor([&] { return s.encCalls.load() > 0; }));
            QCOMPARE(s.encState.load(), when == "none" ? VIDR_KEY_MISSING : VIDR_KEY_WRONG);
            QVERIFY(s.encChange.load() > 0);
            QVERIFY(waitFor([&] { return s.fileEnd.load() > 0; }));
            std::lock_guard<std::mutex> g(s.mutex);
            QVERIFY(s.codes.empty());
            QCOMPARE(s.shown.load(), 0);
        } else {
            QVERIFY(waitFor([&] {
                std::lock_guard<std::mutex> g(s.mutex);
                return !s.codes.empty() && s.codes.back() == kFrames - 1;
            }));
            QCOMPARE(s.encState.load(), VIDR_KEY_OK);
            std::lock_guard<std::mutex> g(s.mutex);
            if (bAfterPlay) {
                // Decoded again from where the key came: every frame from there to the end, each once,
                // from the group of that place or its next key frame at the latest. The key came no
                // earlier than the frame shown before it was given, and no later than the frame shown
                // after (a seek to where it came has shown that frame by then) nor the one shown as
                // the first picture was decoded (held-back frames go on being shown until then). Each
                // of the two alone would let one way of coming late pass: a seek past that place moves
                // the first, held-back frames shown up to a later key frame the second.
                const int nFirst = s.codes.front();
                const int nCameBy = std::min(nGivenBy, s.shownAtFirst.load());
                QVERIFY2(nFirst >= nGivenFrom / kGop * kGop
                             && nFirst <= std::min(kFrames - 1, (nCameBy / kGop + 1) * kGop),
                         qPrintable(QString("the key came between frames %1 and %2; pictures came from %3")
                                        .arg(nGivenFrom)
                                        .arg(nCameBy)
                                        .arg(nFirst)));
                std::vector<int> want;
                for (int i = nFirst; i < kFrames; ++i)
                    want.push_back(i);
                QCOMPARE(s.codes, want);
            } else {
                QCOMPARE(s.codes, iota(kFrames));
            }
        }
        QVERIFY(Vidr_Stop(port));
        QVERIFY(port.Free());
    }

    // A recording fed in chunks of random sizes after its media header gives the pictures the file gives.
    void streamInChunks_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("audio");
        QTest::addColumn<int>("exact"); // frames that must come out before more data pushes them
        QTest::newRow("header+own") << "header+own"
                                    << "pcmu" << kFrames;
        QTest::newRow("header+ps") << "header+ps"
                                   << "none" << kFrames - 1;
        QTest::newRow("header+ps g711") << "header+ps"
                                        << "pcma" << kFrames - 1;
        QTest::newRow("header+ts") << "header+ts"
                                   << "none" << kFrames - 2;
    }

    void streamInChunks()
    {
        QFETCH(QString, container);
        QFETCH(QString, audio);
        QFETCH(int, exact);
        const QString path =
            mkrecording({"--container", container, "--codec", "h264", "--audio", audio, "--size", "160x120", "--frames",
                         QString::number(kFrames), "--gop", "10", "--start", kStart});
        QVERIFY(!path.isEmpty());
        const QStringList fromFile = fileChecksums(path);
        QCOMPARE(fromFile.size(), kFrames);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        for (int round = 0; round < 2; ++round) {
            Seen s;
            TestPort port;
            QVERIFY(port.Get());
            QVERIFY(Vidr_SetDecCallBackExMend(port, CB_decode, nullptr, 0, &s));
            QVERIFY(Vidr_SetStreamOpenMode(port, STREAME_REALTIME));
            QVERIFY(playFast(port)); // may come before the header
            VIDR_STREAM_DESC desc{1, 40, reinterpret_cast<BYTE*>(const_cast<char*>(all.constData()))};
            QCOMPARE(Vidr_OpenStreamAdvanced(port, 1, &desc, 6144000), 1);
            QVERIFY(feed(port, all.mid(40), 1234u + round));
            QVERIFY2(waitFor([&] {
                         std::lock_guard<std::mutex> g(s.mutex);
                         return s.md5.size() >= exact;
                     }),
                     qPrintable(QString::number(s.md5.size())));
            {
                std::lock_guard<std::mutex> g(s.mutex);
                QCOMPARE(s.md5.mid(0, exact), fromFile.mid(0, exact));
            }
            if (round == 1) {
                // A reconnect sends the header again: the stream starts afresh.
                Seen again;
                QVERIFY(Vidr_SetDecCallBackExMend(port, CB_decode, nullptr, 0, &again));
                QCOMPARE(Vidr_OpenStreamAdvanced(port, 1, &desc, 6144000), 1);
                QVERIFY(feed(port, all.mid(40), 99u));
                QVERIFY(waitFor([&] {
                    std::lock_guard<std::mutex> g(again.mutex);
                    return again.md5.size() >= exact;
                }));
                QVERIFY(Vidr_CloseStream(port));
                std::lock_guard<std::mutex> g(again.mutex);
                QCOMPARE(again.md5.mid(0, exact), fromFile.mid(0, exact));
            }
            QVERIFY(Vidr_CloseStream(port));
            QVERIFY(port.Free());
        }
    }

    // SDP and RTP packets made by libavformat's RTP muxer (a real peer) decode to the file's frames.
    void rtpFromLibavformat()
    {
        const QString path = mkrecording({"--container", "mp4", "--codec", "h264", "--size", "160x120", "--frames",
                                          QString::number(kFrames), "--gop", "10"});
        QVERIFY(!path.isEmpty());
        const QStringList fromFile = fileChecksums(path);
        QCOMPARE(fromFile.size(), kFrames);

        AVFormatContext* in = nullptr;
        QVERIFY(avformat_open_input(&in, QFile::encodeName(path).constData(), nullptr, nullptr) >= 0);
        QVERIFY(avformat_find_stream_info(in, nullptr) >= 0);
        const int vi = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        QVERIFY(vi >= 0);
        AVFormatContext* out = nullptr;
        QVERIFY(avformat_alloc_output_context2(&out, nullptr, "rtp", nullptr) >= 0);
        AVStream* os = avformat_new_stream(out, nullptr);
        avcodec_parameters_copy(os->codecpar, in->streams[vi]->codecpar);
        os->codecpar->codec_tag = 0;
        RtpCapture cap;
        const int kPkt = 1200;
        auto* iobuf = static_cast<uint8_t*>(av_malloc(kPkt));
        out->pb = avio_alloc_context(iobuf, kPkt, 1, &cap, nullptr, &RtpCapture::write, nullptr);
        out->pb->max_packet_size = kPkt;
        QVERIFY(avformat_write_header(out, nullptr) >= 0);
        char sdp[4096] = {};
        QVERIFY(av_sdp_create(&out, 1, sdp, sizeof(sdp)) >= 0);
        AVPacket* pkt = av_packet_alloc();
        while (av_read_frame(in, pkt) >= 0) {
            if (pkt->stream_index == vi) {
                av_packet_rescale_ts(pkt, in->streams[vi]->time_base, os->time_base);
                pkt->stream_index = 0;
                av_write_frame(out, pkt);
            }
            av_packet_unref(pkt);
        }
        av_write_trailer(out);
        av_packet_free(&pkt);
        av_freep(&out->pb->buffer);
        avio_context_free(&out->pb);
        avformat_free_context(out);
        avformat_close_input(&in);
        QVERIFY(cap.packets.size() > kFrames);

        Seen s;
        TestPort port;
        QVERIFY(port.Get());
        Vidr_SetDecCallBackExMend(port, CB_decode, nullptr, 0, &s);
        QVERIFY(Vidr_SetStreamOpenMode(port, STREAME_REALTIME));
        QByteArray text(sdp);
        VIDR_STREAM_DESC desc{1, text.size(), reinterpret_cast<BYTE*>(text.data())};
        QVERIFY2(Vidr_OpenStreamAdvanced(port, 1, &desc, 6144000) == 1, sdp);
        QVERIFY(playFast(port));
        for (const QByteArray& p : cap.packets) {
            while (!Vidr_InputData(port, reinterpret_cast<BYTE*>(const_cast<char*>(p.constData())), DWORD(p.size())))
                QThread::msleep(2);
        }
        QVERIFY(waitFor([&] {
            std::lock_guard<std::mutex> g(s.mutex);
            return s.md5.size() >= kFrames;
        }));
        {
            std::lock_guard<std::mutex> g(s.mutex);
            QCOMPARE(s.md5, fromFile);
        }
        VIDR_SYSTEM_TIME t{};
        QVERIFY(Vidr_GetSystemTime(port, &t)); // a stream without its own time: the receive time
        QVERIFY(std::llabs(msOf(t) - QDateTime::currentMSecsSinceEpoch()) < 60000);
        QVERIFY(Vidr_CloseStream(port));
        QVERIFY(port.Free());
    }

    // The stream buffer is bounded: a full buffer refuses instead of waiting for room, with a last error.
    void streamInputBounded()
    {
        TestPort port;
        QVERIFY(port.Get());
        BYTE chunk[4096] = {};
        QCOMPARE(Vidr_InputData(port, chunk, sizeof(chunk)), 0); // before any header
        QVERIFY(Vidr_SetStreamOpenMode(port, STREAME_REALTIME));
        QByteArray junk("neither a header nor SDP, but long enough to be taken for something..");
        VIDR_STREAM_DESC bad{1, junk.size(), reinterpret_cast<BYTE*>(junk.data())};
        QCOMPARE(Vidr_OpenStreamAdvanced(port, 1, &bad, 6144000), 0);
        uint8_t header[40];
        mediakit::WriteMediaHeader(mediakit::MakeMediaHeader(SYSFMT_OWN, MK_VCODEC_H264, 0), header);
        VIDR_STREAM_DESC desc{1, 40, header};
        QCOMPARE(Vidr_OpenStreamAdvanced(port, 1, &desc, 65536), 1);
        // Nothing plays, so nothing ever makes room: a call that waited for room would never return.
        std::atomic<int> taken{0};
        std::atomic<bool> bRefused{false};
        std::thread feeder([&] {
            while (Vidr_InputData(port, chunk, sizeof(chunk)))
                ++taken;
            bRefused = true;
        });
        const bool bReturned = waitFor([&] { return bRefused.load(); });
        if (!bReturned)
            Vidr_CloseStream(port); // lets a blocked call out, so the thread can be joined
        feeder.join();
        QVERIFY(bReturned);
        QCOMPARE(taken.load(), 65536 / 4096);
        QCOMPARE(Vidr_GetLastError(port), DWORD(VIDR_ERR_BUF_OVER));
        QVERIFY(Vidr_CloseStream(port));
        QCOMPARE(Vidr_InputData(port, chunk, sizeof(chunk)), 0);
        QVERIFY(Vidr_CloseStream(port)); // harmless twice
        QVERIFY(port.Free());
    }

    // The watermark record of the own container reaches the callback; the overlays show in the
    // window while their kind is switched on.
    void watermarkAndOverlays()
    {
        const QString path =
            mkrecording({"--container", "own", "--codec", "h264", "--size", "160x120", "--frames",
                         QString::number(kFrames), "--gop", "10", "--start", kStart, "--watermark", "--private"});
        QVERIFY(!path.isEmpty());
        QWidget w;
        w.resize(160, 120);
        w.show();
        Seen s;
        TestPort port(openPort(path, &s));
        QVERIFY(port >= 0);
        QVERIFY(Vidr_SetCheckWatermarkCallBack(port, CB_watermark, &s));
        QVERIFY(Vidr_Play(port, reinterpret_cast<HWND>(&w)));
        QVERIFY(waitFor([&] { return s.fileEnd.load() > 0; }));
        {
            std::lock_guard<std::mutex> g(s.mutex);
            QCOMPARE(int(s.watermarks.size()), kFrames / 10); // one with every key frame
            const QByteArray& wm = s.watermarks.front();
            const uint32_t gTime = qFromLittleEndian<quint32>(wm.constData());
            QCOMPARE(gTime, mediakit::PackWatermarkTime(2024, 3, 1, 10, 0, 0));
            QCOMPARE(qFromLittleEndian<quint32>(wm.constData() + 4), quint32(20240501));
            QCOMPARE(int(uint8_t(wm[16])), 1);
        }
        // The motion mark: a red outline whose bottom edge runs along y = 116..117.
        auto markShows = [&] {
            const QColor c = w.grab().toImage().pixelColor(110, 116);
            return c.red() > 180 && c.green() < 90 && c.blue() < 90;
        };
        QVERIFY(Vidr_Pause(port, 1));
        QVERIFY(Vidr_SetCurrentFrameNum(port, 12));
        QVERIFY(waitFor(markShows));
        QVERIFY(Vidr_RenderPrivateData(port, VIDR_RENDER_MD, 0));
        QVERIFY(Vidr_SetCurrentFrameNum(port, 12));
        QVERIFY(waitFor([&] { return !markShows(); }));
        QCOMPARE(Vidr_RenderPrivateData(port, 3, 1), 0);
        QVERIFY(Vidr_Stop(port));
        QVERIFY(port.Free());
    }

    // The watermark handed out is the one of the key picture of the picture shown (the demuxer reads
    // seconds ahead of it), paused or playing, forwards and back.
    void watermarkOfThePictureShown_data()
    {
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("second"); // of the key picture at or before it (one key a second)
        QTest::newRow("first picture") << 0 << 0;
        QTest::newRow("middle of the sixth second") << 137 << 5;
        QTest::newRow("back to the second") << 30 << 1;
        QTest::newRow("last picture") << 249 << 9;
        QTest::newRow("a key picture") << 200 << 8;
    }

    void watermarkOfThePictureShown()
    {
        QFETCH(int, frame);
        QFETCH(int, second);
        QVERIFY(!watermarked().isEmpty());
        Seen s;
        TestPort port(openPort(m_strWatermarked, &s));
        QVERIFY(port >= 0);
        QVERIFY(Vidr_SetCheckWatermarkCallBack(port, CB_watermark, &s));
        QVERIFY(Vidr_Play(port, nullptr));
        QVERIFY(Vidr_Pause(port, 1));
        // Far from the picture sought first, so the record must change on the way there.
        QVERIFY(Vidr_SetCurrentFrameNum(port, DWORD(frame < 125 ? 240 : 10)));
        QVERIFY(Vidr_SetCurrentFrameNum(port, DWORD(frame)));
        const quint32 nExpected = mediakit::PackWatermarkTime(2024, 3, 1, 10, 0, uint32_t(second));
        auto lastGTime = [&] {
            std::lock_guard<std::mutex> g(s.mutex);
            return s.watermarks.empty() ? 0u : qFromLittleEndian<quint32>(s.watermarks.back().constData());
        };
        QVERIFY2(waitFor([&] { return lastGTime() == nExpected; }),
                 qPrintable(QStringLiteral("last %1, wanted %2").arg(lastGTime()).arg(nExpected)));
        QVERIFY(Vidr_Stop(port));
        QVERIFY(port.Free());
    }

    // A recording with more key pictures than the records kept (every picture a key picture): played
    // to its end and sought back to its start, the record handed out is the start's again.
    void watermarkBackAfterManyKeys()
    {
        const QString path = mkrecording({"--container", "own", "--codec", "h264", "--size", "96x64", "--frames", "750",
                                          "--gop", "1", "--start", kStart, "--watermark"});
        QVERIFY(!path.isEmpty());
        Seen s;
        TestPort port(openPort(path, &s));
        QVERIFY(port >= 0);
        QVERIFY(Vidr_SetCheckWatermarkCallBack(port, CB_watermark, &s));
        QVERIFY(playFast(port));
        QVERIFY(waitFor([&] { return s.fileEnd.load() > 0; }));
        auto lastGTime = [&] {
            std::lock_guard<std::mutex> g(s.mutex);
            return s.watermarks.empty() ? 0u : qFromLittleEndian<quint32>(s.watermarks.back().constData());
        };
        QCOMPARE(lastGTime(), mediakit::PackWatermarkTime(2024, 3, 1, 10, 0, 29));
        QVERIFY(Vidr_Pause(port, 1));
        QVERIFY(Vidr_SetCurrentFrameNum(port, 10));
        const quint32 nExpected = mediakit::PackWatermarkTime(2024, 3, 1, 10, 0, 0);
        QVERIFY2(waitFor([&] { return lastGTime() == nExpected; }),
                 qPrintable(QStringLiteral("last %1, wanted %2").arg(lastGTime()).arg(nExpected)));
        QVERIFY(Vidr_Stop(port));
        QVERIFY(port.Free());
    }

    // While playing, every shown picture finds the record of its own key picture already delivered:
    // the record goes out before the picture's display callback (and before its position and its
    // display), so a reader of the picture never sees the previous key's record beside it.
    void watermarkBeforeItsPicture_data()
    {
        QTest::addColumn<int>("from");       // picture shown (paused) before play starts
        QTest::addColumn<bool>("backwards"); // reverse play
        QTest::addColumn<int>("faster");     // speed steps up
        QTest::newRow("forwards at normal speed") << 170 << false << 0;
        QTest::newRow("forwards at the highest speed") << 0 << false << 4;
        QTest::newRow("backwards at the highest speed") << 249 << true << 4;
    }

    void watermarkBeforeItsPicture()
    {
        QFETCH(int, from);
        QFETCH(bool, backwards);
        QFETCH(int, faster);
        QVERIFY(!watermarked().isEmpty());
        struct Pictures {
            std::mutex mutex;
            quint32 gTime = 0; // of the last record delivered
            QSet<int> shown;
            QStringList wrong;
            std::atomic<int> fileEnd{0};
        } p;
        int port = -1;
        QVERIFY(Vidr_GetPort(&port));
        TestPort owner(port);
        QVERIFY(Vidr_SetCheckWatermarkCallBack(
            port,
            [](int, VIDR_WATERMARK_REC* rec, void* user) {
                auto* pp = static_cast<Pictures*>(user);
                std::lock_guard<std::mutex> g(pp->mutex);
                pp->gTime = qFromLittleEndian<quint32>(rec->pData);
            },
            &p));
        QVERIFY(Vidr_SetDisplayCallBackEx(
            port,
            [](VIDR_DISPLAY_INFO* info) {
                auto* pp = static_cast<Pictures*>(info->pUser);
                const int code = codeOf(info->pBuf, info->nWidth, info->nHeight);
                std::lock_guard<std::mutex> g(pp->mutex);
                pp->shown.insert(code);
                // One key picture a second.
                if (code < 0 || pp->gTime != mediakit::PackWatermarkTime(2024, 3, 1, 10, 0, uint32_t(code / 25)))
                    pp->wrong << (pp->gTime ? QStringLiteral("picture %1 beside the record of second %2")
                                                  .arg(code)
                                                  .arg(pp->gTime & 0x3F)
                                            : QStringLiteral("picture %1 before any record").arg(code));
            },
            &p));
        QVERIFY(Vidr_SetFileEndCallback(
            port, [](int, void* user) { ++static_cast<Pictures*>(user)->fileEnd; }, &p));
        QVERIFY(Vidr_OpenFile(port, QFile::encodeName(m_strWatermarked).constData()));
        QVERIFY(Vidr_Play(port, nullptr));
        QVERIFY(Vidr_Pause(port, 1));
        QVERIFY(Vidr_SetCurrentFrameNum(port, DWORD(from)));
        const int endsBefore = p.fileEnd.load();
        if (backwards) {
            QVERIFY(Vidr_ReversePlay(port));
        } else {
            QVERIFY(Vidr_Pause(port, 0));
        }
        for (int i = 0; i < faster; ++i)
            QVERIFY(Vidr_Fast(port));
        QVERIFY(waitFor([&] { return p.fileEnd.load() > endsBefore; }));
        QVERIFY(Vidr_Stop(port));
        std::lock_guard<std::mutex> g(p.mutex);
        QVERIFY2(p.wrong.isEmpty(), qPrintable(p.wrong.mid(0, 5).join(QStringLiteral("; "))));
        // The record changed while playing.
        QSet<int> seconds;
        for (int code : qAsConst(p.shown))
            seconds.insert(code / 25);
        QVERIFY2(seconds.size() >= 3, qPrintable(QStringLiteral("%1 pictures shown").arg(p.shown.size())));
    }

    // Two recordings 10 s apart in absolute time play in step in group 0, and leave it cleanly.
    // Our program streams name G.711 by a stream type libavformat does not know (it goes by the
    // stream id and takes MPEG audio): the engine and its probe never try an MPEG audio decoder on
    // it, and the G.711 decoder is the one that reads it.
    void g711InProgramStream_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("audio");
        QTest::addColumn<QString>("decoder");
        QTest::newRow("header+ps a-law") << "header+ps"
                                         << "pcma"
                                         << "pcm_alaw";
        QTest::newRow("ps u-law") << "ps"
                                  << "pcmu"
                                  << "pcm_mulaw";
    }

    void g711InProgramStream()
    {
        QFETCH(QString, container);
        QFETCH(QString, audio);
        QFETCH(QString, decoder);
        const QString path = mkrecording({"--container", container, "--audio", audio, "--size", "160x120", "--frames",
                                          QString::number(kFrames), "--start", kStart});
        QVERIFY(!path.isEmpty());
        {
            std::lock_guard<std::mutex> g(DecoderLog::s_mutex);
            DecoderLog::s_names.clear();
            DecoderLog::s_mpegLines.clear();
        }
        av_log_set_callback(DecoderLog::callback);
        Seen s;
        TestPort port(openPort(path, &s));
        const bool bOpened = port >= 0;
        const bool bPlayed = bOpened && playFast(port) && waitFor([&] { return s.fileEnd.load() > 0; });
        if (bOpened) {
            Vidr_Stop(port);
            port.Free();
        }
        av_log_set_callback(av_log_default_callback);
        QVERIFY(bOpened);
        QVERIFY(bPlayed);
        {
            std::lock_guard<std::mutex> g(DecoderLog::s_mutex);
            for (const char* wrong : {"mp1", "mp2", "mp3", "mp1float", "mp2float", "mp3float"})
                QVERIFY2(!DecoderLog::s_names.contains(wrong), qPrintable(DecoderLog::s_mpegLines.join('\n')));
        }

        // The reader every other place opens recordings with (file information, time ranges, the clip
        // library) names the stream G.711, and its packets decode as such: 8000 samples a second.
        const std::string bytes = QFile::encodeName(path).toStdString();
        AVFormatContext* pOpened = nullptr;
        QCOMPARE(
            mediakit::OpenRecordingInput(&pOpened, bytes, container.startsWith("header+") ? MK_MEDIAHEADER_SIZE : 0),
            0);
        mediakit::AvInputPtr in(pOpened);
        const int a = av_find_best_stream(in.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        QVERIFY(a >= 0);
        QCOMPARE(QString::fromLatin1(avcodec_get_name(in->streams[a]->codecpar->codec_id)), decoder);
        mediakit::AvCodecContextPtr dec(
            avcodec_alloc_context3(avcodec_find_decoder(in->streams[a]->codecpar->codec_id)));
        QVERIFY(dec && avcodec_parameters_to_context(dec.get(), in->streams[a]->codecpar) >= 0);
        QCOMPARE(avcodec_open2(dec.get(), dec->codec, nullptr), 0);
        mediakit::AvPacketPtr pkt = mediakit::makePacket();
        mediakit::AvFramePtr frame = mediakit::makeFrame();
        int64_t nSamples = 0;
        while (av_read_frame(in.get(), pkt.get()) >= 0) {
            if (pkt->stream_index == a && avcodec_send_packet(dec.get(), pkt.get()) >= 0)
                while (avcodec_receive_frame(dec.get(), frame.get()) >= 0)
                    nSamples += frame->nb_samples;
            av_packet_unref(pkt.get());
        }
        QCOMPARE(nSamples, int64_t(kFrames) * 8000 / 25);
    }

    void syncGroup()
    {
        const QString a = mkrecording({"--container", "mp4", "--codec", "h264", "--size", "96x64", "--frames", "325",
                                       "--gop", "25", "--start", "2024-03-01 10:00:00"});
        const QString b = mkrecording({"--container", "own", "--codec", "h264", "--size", "96x64", "--frames", "75",
                                       "--gop", "25", "--start", "2024-03-01 10:00:10"});
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        Seen sa, sb;
        TestPort pa(openPort(a, &sa)), pb(openPort(b, &sb));
        QVERIFY(pa >= 0 && pb >= 0);
        QCOMPARE(Vidr_SetSycGroup(pa, 5), 0);
        QVERIFY(Vidr_SetSycGroup(pa, 0));
        QVERIFY(Vidr_SetSycGroup(pb, 0));
        QVERIFY(Vidr_Play(pa, nullptr));
        QVERIFY(Vidr_Play(pb, nullptr));
        // Both to the same absolute time, as the synchronous seek does: 10:00:10.
        QVERIFY(Vidr_SetCurrentFrameNum(pa, 250));
        QVERIFY(Vidr_SetCurrentFrameNum(pb, 0));
        auto absOf = [](int port) {
            VIDR_SYSTEM_TIME t{};
            Vidr_GetSystemTime(port, &t);
            return msOf(t);
        };
        QVERIFY(waitFor([&] { return absOf(pb) > startMs() + 10200; }));
        // The two reads are not atomic: a busy machine can preempt the test between them, which only ever
        // widens a sample. A group that drifts apart widens every sample, so the median tells them apart.
        std::vector<int64_t> diffs;
        for (int i = 0; i < 21; ++i) {
            diffs.push_back(std::llabs(absOf(pa) - absOf(pb)));
            QThread::msleep(37);
        }
        std::nth_element(diffs.begin(), diffs.begin() + 10, diffs.end());
        QVERIFY2(diffs[10] <= 40, qPrintable(QString::number(diffs[10])));
        QVERIFY(absOf(pa) > startMs() + 10500);
        // B leaves and goes on alone; A is not held by it any more.
        QVERIFY(Vidr_SetSycGroup(pb, -1));
        const DWORD fb = Vidr_GetCurrentFrameNum(pb), fa = Vidr_GetCurrentFrameNum(pa);
        QVERIFY(waitFor([&] { return Vidr_GetCurrentFrameNum(pb) > fb + 3 && Vidr_GetCurrentFrameNum(pa) > fa + 3; }));
        QVERIFY(Vidr_SetSycGroup(pa, -1));
        QVERIFY(Vidr_Stop(pa));
        QVERIFY(Vidr_Stop(pb));
        QVERIFY(pa.Free());
        QVERIFY(pb.Free());
    }
};

QTEST_MAIN(TestVidrMedia)
#include "tst_vidrmedia.moc"
