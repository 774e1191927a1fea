// The container transform on generated recordings: what it hands out (header, parameters, RTP for
// every frame), a restart of its input, RTP in, garbage, back-pressure and stopping from inside its
// own callback.
#include "InputQueue.h"
#include "MediaHeader.h"
#include "ParamSets.h"
#include "ProgramStream.h"
#include "Remuxa.h"
#include "Rtp.h"
#include "TestMedia.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

struct Packet {
    uint16_t type = 0;
    uint16_t frameType = 0;
    uint32_t ms = 0;
    std::vector<uint8_t> data;
};

// Collects what a transform hands out; optionally acts from inside the callback.
struct Collector {
    std::mutex mutex;
    std::vector<Packet> packets;
    std::function<void(const STDETAILDATA&)> onPacket;

    static void CallBack(STDETAILDATA* d, void* user)
    {
        auto* c = static_cast<Collector*>(user);
        {
            std::lock_guard<std::mutex> lk(c->mutex);
            c->packets.push_back(Packet{d->wDataType, d->wFrameType, d->dwTimeStamp,
                                        std::vector<uint8_t>(d->pData, d->pData + d->nDataLen)});
        }
        if (c->onPacket)
            c->onPacket(*d);
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> lk(mutex);
        return packets.size();
    }
    // Video frames: packets with the marker bit.
    int Frames()
    {
        std::lock_guard<std::mutex> lk(mutex);
        int n = 0;
        for (const Packet& p : packets)
            n += p.type == REMUXA_DATA_VIDEO && (p.data[1] & 0x80);
        return n;
    }
};

QByteArray HeaderBytes(uint16_t systemFormat)
{
    uint8_t header[40];
    mediakit::WriteMediaHeader(mediakit::MakeMediaHeader(systemFormat, MK_VCODEC_H264, 0), header);
    return QByteArray(reinterpret_cast<const char*>(header), 40);
}

// A transform made from 40 bytes (a media header, or a file's own first bytes); null when refused.
REMUXA_HANDLE Create(const QByteArray& header, uint32_t nBufferSize = 0x80000)
{
    QByteArray copy = header.left(40);
    STTRANSPARAM param{reinterpret_cast<uint8_t*>(copy.data()), uint32_t(copy.size()), REMUXA_TARGET_RTP, nBufferSize};
    REMUXA_HANDLE h = nullptr;
    return REMUXA_Create(&h, &param) == REMUXA_OK ? h : nullptr;
}

REMUXA_HANDLE Create(uint16_t systemFormat, uint32_t nBufferSize = 0x80000)
{
    return Create(HeaderBytes(systemFormat), nBufferSize);
}

// A running transform made from the 40 bytes, handing its output to c; null when a call failed.
REMUXA_HANDLE StartOn(const QByteArray& header, Collector& c, uint32_t nBufferSize = 0x80000)
{
    REMUXA_HANDLE h = Create(header, nBufferSize);
    if (h
        && (REMUXA_RegisterDetailDataCallBack(h, &Collector::CallBack, &c) != REMUXA_OK
            || REMUXA_Start(h, 0, 0) != REMUXA_OK)) {
        REMUXA_Release(h);
        return nullptr;
    }
    return h;
}

// Feeds data in chunks of 16 KB (the local-file thread's size).
void Feed(REMUXA_HANDLE h, const QByteArray& data)
{
    for (int pos = 0; pos < data.size(); pos += 16384) {
        const int n = std::min(16384, int(data.size()) - pos);
        QCOMPARE(REMUXA_InputData(h, 0, reinterpret_cast<const uint8_t*>(data.constData()) + pos, n), REMUXA_OK);
    }
}

// Waits until nFrames frames came out.
bool WaitFrames(Collector& c, int nFrames)
{
    return waitFor([&] { return c.Frames() >= nFrames; }, 30000);
}

// A recording through a transform started on its first 40 bytes (whatever they are), fed as the
// local-file task feeds it: those bytes, the rest in 16 KB chunks, then its start again (the next
// pass begins). c gets the output; the transform is released. Empty, or what went wrong.
QString TransformFile(const QByteArray& file, Collector& c, int nFrames)
{
    const QByteArray header = file.left(40);
    REMUXA_HANDLE h = StartOn(header, c);
    if (!h)
        return QStringLiteral("not started");
    Feed(h, header);
    Feed(h, file.mid(40));
    Feed(h, header);
    const bool bFrames = WaitFrames(c, nFrames);
    if (REMUXA_Release(h) != REMUXA_OK)
        return QStringLiteral("not released");
    return bFrames ? QString() : QStringLiteral("%1 of %2 frames").arg(c.Frames()).arg(nFrames);
}

} // namespace

class TestRemuxa : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void everyFrameOut_data();
    void everyFrameOut();
    void carriesCodecAndSound_data();
    void carriesCodecAndSound();
    void restartContinuesTimeline();
    void rtpInput();
    void garbageGivesNothing();
    void backPressureAndStop();
    void stopAndReleaseFromCallback();
    void badCalls();
    void inputQueueKeepsChunksCounted();
    void picturesLeaveWhole_data();
    void picturesLeaveWhole();
    void livePicturesLeaveAtOnce_data();
    void livePicturesLeaveAtOnce();

private:
    QByteArray File(const QString& name);
    QTemporaryDir m_dir;
};

void TestRemuxa::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(MakeWithTool(m_dir.filePath("a.ps"), {"--container", "header+ps", "--frames", "50"}));
    QVERIFY(MakeWithTool(m_dir.filePath("a.ts"), {"--container", "header+ts", "--frames", "50"}));
    QVERIFY(MakeWithTool(m_dir.filePath("a.avi"), {"--container", "avi", "--frames", "50"}));
}

QByteArray TestRemuxa::File(const QString& name)
{
    QFile f(m_dir.filePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestRemuxa::everyFrameOut_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("systemFormat");
    QTest::addColumn<bool>("headed"); // the file carries the media header itself
    QTest::newRow("program stream") << "a.ps" << int(SYSFMT_PS) << true;
    QTest::newRow("transport stream") << "a.ts" << int(SYSFMT_TS) << true;
    QTest::newRow("AVI") << "a.avi" << int(SYSFMT_AVI) << false;
}

void TestRemuxa::everyFrameOut()
{
    QFETCH(QString, file);
    QFETCH(int, systemFormat);
    QFETCH(bool, headed);
    Collector c;
    REMUXA_HANDLE h = StartOn(HeaderBytes(uint16_t(systemFormat)), c);
    QVERIFY(h);
    const QByteArray data = headed ? File(file) : HeaderBytes(uint16_t(systemFormat)) + File(file);
    Feed(h, data);
    // The end of the input shows as the next start: the same header again.
    Feed(h, HeaderBytes(uint16_t(systemFormat)));
    QVERIFY(WaitFrames(c, 50));
    QCOMPARE(REMUXA_Stop(h), REMUXA_OK);
    QCOMPARE(REMUXA_Release(h), REMUXA_OK);

    QCOMPARE(c.Frames(), 50);
    QVERIFY(c.packets.size() > 52);
    QCOMPARE(c.packets[0].type, uint16_t(REMUXA_DATA_HEADER));
    STMEDIAHEADER out;
    QVERIFY(mediakit::ReadMediaHeader(c.packets[0].data.data(), c.packets[0].data.size(), &out));
    QCOMPARE(out.wSystemFormat, uint16_t(SYSFMT_RTP));
    QCOMPARE(out.wVideoCodec, uint16_t(MK_VCODEC_H264));
    QCOMPARE(c.packets[1].type, uint16_t(REMUXA_DATA_PARAM));
    QCOMPARE(c.packets[2].frameType, uint16_t(REMUXA_FRAME_KEY));
    // Time stamps never go back; sequence numbers run on by one.
    uint32_t lastMs = 0;
    int lastSeq = -1;
    for (size_t i = 2; i < c.packets.size(); ++i) {
        const Packet& p = c.packets[i];
        QCOMPARE(p.type, uint16_t(REMUXA_DATA_VIDEO));
        QVERIFY(p.ms >= lastMs);
        lastMs = p.ms;
        const int seq = (p.data[2] << 8) | p.data[3];
        if (lastSeq >= 0)
            QCOMPARE(seq, (lastSeq + 1) & 0xFFFF);
        lastSeq = seq;
        QVERIFY(p.data.size() <= 1400);
    }
    QCOMPARE(lastMs - c.packets[2].ms, 49u * 40u);
}

void TestRemuxa::carriesCodecAndSound_data()
{
    QTest::addColumn<QStringList>("recording"); // mkrecording's options
    QTest::addColumn<int>("videoCodec");        // the transform's header
    QTest::addColumn<int>("audioCodec");
    const int h264 = MK_VCODEC_H264, mpeg4 = MK_VCODEC_MPEG4, alaw = MK_ACODEC_G711A, ulaw = MK_ACODEC_G711U;
    auto rec = [](const char* container, const char* codec, const char* audio) {
        return QStringList{"--container", container, "--codec", codec, "--audio", audio};
    };
    QTest::newRow("headed PS, H.264, A-law") << rec("header+ps", "h264", "pcma") << h264 << alaw;
    QTest::newRow("PS, H.264, u-law") << rec("ps", "h264", "pcmu") << h264 << ulaw;
    QTest::newRow("headed PS, MPEG-4, A-law") << rec("header+ps", "mpeg4", "pcma") << mpeg4 << alaw;
    QTest::newRow("PS, MPEG-4, AAC") << rec("ps", "mpeg4", "aac") << mpeg4 << 0;
    QTest::newRow("headed TS, H.264, A-law") << rec("header+ts", "h264", "pcma") << h264 << alaw;
    QTest::newRow("headed TS, MPEG-4, u-law") << rec("header+ts", "mpeg4", "pcmu") << mpeg4 << ulaw;
    // libavformat writes G.711 in a TS as private data that names no codec: only a header tells.
    QTest::newRow("TS, MPEG-4, u-law") << rec("ts", "mpeg4", "pcmu") << mpeg4 << 0;
    QTest::newRow("TS, H.264, AAC") << rec("ts", "h264", "aac") << h264 << 0;
    QTest::newRow("AVI, H.264, A-law") << rec("avi", "h264", "pcma") << h264 << alaw;
    QTest::newRow("AVI, MPEG-4, u-law") << rec("avi", "mpeg4", "pcmu") << mpeg4 << ulaw;
    QTest::newRow("AVI, MPEG-4, no sound") << rec("avi", "mpeg4", "none") << mpeg4 << 0;
}

// A recording fed as the local-file task feeds it (its first 40 bytes, whatever they are, as the
// header, then the rest in 16 KB chunks, then its start again): every picture decodes from the RTP
// that comes out, in order, and G.711 sound comes along whole while other sound stays behind.
void TestRemuxa::carriesCodecAndSound()
{
    QFETCH(QStringList, recording);
    QFETCH(int, videoCodec);
    QFETCH(int, audioCodec);
    const QString name = QStringLiteral("carry-%1.bin").arg(QTest::currentDataTag());
    QVERIFY(MakeWithTool(m_dir.filePath(name), recording + QStringList{"--frames", "50"}));
    const QByteArray file = File(name);
    QVERIFY(file.size() > 16384);
    Collector c;
    QCOMPARE(TransformFile(file, c, 50), QString());

    QVERIFY(c.packets.size() > 2);
    STMEDIAHEADER out;
    QVERIFY(mediakit::ReadMediaHeader(c.packets[0].data.data(), c.packets[0].data.size(), &out));
    QCOMPARE(int(out.wVideoCodec), videoCodec);
    QCOMPARE(int(out.wAudioCodec), audioCodec);
    QCOMPARE(c.packets[1].type, uint16_t(REMUXA_DATA_PARAM));
    const std::vector<uint8_t>& block = c.packets[1].data;
    QVERIFY(block.size() >= 12);
    const uint32_t nConfig = block[8] | block[9] << 8 | block[10] << 16 | uint32_t(block[11]) << 24;
    QVERIFY(nConfig > 4 && 12 + nConfig + 8 == block.size());

    mediakit::CRtpDepacketizer video(videoCodec == MK_VCODEC_MPEG4 ? mediakit::RtpCodec::MPEG4
                                                                   : mediakit::RtpCodec::H264);
    std::vector<mediakit::RtpFrame> frames;
    size_t nAudioBytes = 0;
    const int audioPt = audioCodec == MK_ACODEC_G711A ? 8 : 0;
    for (const Packet& p : c.packets) {
        if (p.type == REMUXA_DATA_VIDEO) {
            QVERIFY(video.Push(p.data.data(), p.data.size(), &frames));
        } else if (p.type == REMUXA_DATA_AUDIO) {
            QVERIFY(audioCodec != 0);
            QCOMPARE(p.data[1] & 0x7F, audioPt);
            nAudioBytes += p.data.size() - 12;
        }
    }
    QCOMPARE(frames.size(), size_t(50));
    QVERIFY(frames[0].keyFrame);
    std::vector<std::vector<uint8_t>> units;
    for (const mediakit::RtpFrame& f : frames)
        units.push_back(f.data);
    const DecodedVideo dec = DecodePackets(videoCodec == MK_VCODEC_MPEG4 ? AV_CODEC_ID_MPEG4 : AV_CODEC_ID_H264, units);
    QCOMPARE(dec.width, 320);
    QCOMPARE(int(dec.frameCodes.size()), 50);
    for (int i = 0; i < 50; ++i)
        QCOMPARE(dec.frameCodes[size_t(i)], i);
    // Two seconds of 8 kHz G.711, one byte a sample.
    if (audioCodec)
        QVERIFY2(nAudioBytes >= 15000 && nAudioBytes <= 16000, qPrintable(QString::number(nAudioBytes)));
}

void TestRemuxa::restartContinuesTimeline()
{
    Collector c;
    REMUXA_HANDLE h = StartOn(HeaderBytes(SYSFMT_PS), c);
    QVERIFY(h);
    const QByteArray file = File("a.ps");
    Feed(h, file);
    Feed(h, file);
    Feed(h, HeaderBytes(SYSFMT_PS));
    QVERIFY(WaitFrames(c, 100));
    REMUXA_Release(h);
    std::vector<uint32_t> frameMs;
    for (const Packet& p : c.packets) {
        if (p.type == REMUXA_DATA_VIDEO && (p.data[1] & 0x80))
            frameMs.push_back(p.ms);
    }
    QCOMPARE(frameMs.size(), size_t(100));
    // The second pass follows the first one frame later, as if the recording went on.
    for (size_t i = 1; i < frameMs.size(); ++i)
        QCOMPARE(frameMs[i] - frameMs[i - 1], 40u);
    // Only one header and one parameter block for the whole run.
    int nHeaders = 0;
    for (const Packet& p : c.packets)
        nHeaders += p.type == REMUXA_DATA_HEADER || p.type == REMUXA_DATA_PARAM;
    QCOMPARE(nHeaders, 2);
}

// RTP in (as from the stream client): a camera whose time line jumps back comes out continuous.
void TestRemuxa::rtpInput()
{
    Collector first;
    QCOMPARE(TransformFile(File("a.ps"), first, 50), QString());

    Collector c;
    REMUXA_HANDLE h = StartOn(HeaderBytes(SYSFMT_RTP), c);
    QVERIFY(h);
    const QByteArray header = HeaderBytes(SYSFMT_RTP);
    QCOMPARE(REMUXA_InputData(h, 0, reinterpret_cast<const uint8_t*>(header.constData()), 40), REMUXA_OK);
    uint16_t seq = 1000;
    for (int pass = 0; pass < 2; ++pass) {
        for (const Packet& p : first.packets) {
            if (p.type != REMUXA_DATA_VIDEO)
                continue;
            std::vector<uint8_t> rtp = p.data;
            rtp[2] = uint8_t(seq >> 8), rtp[3] = uint8_t(seq);
            ++seq;
            if (pass == 1) { // 20 s back, as after an encoder restart
                const uint32_t ts = (uint32_t(rtp[4]) << 24 | rtp[5] << 16 | rtp[6] << 8 | rtp[7]) - 20 * 90000;
                rtp[4] = uint8_t(ts >> 24), rtp[5] = uint8_t(ts >> 16), rtp[6] = uint8_t(ts >> 8), rtp[7] = uint8_t(ts);
            }
            QCOMPARE(REMUXA_InputData(h, 0, rtp.data(), int(rtp.size())), REMUXA_OK);
        }
    }
    QVERIFY2(WaitFrames(c, 100), qPrintable(QString::number(c.Frames())));
    REMUXA_Release(h);
    std::vector<uint32_t> frameMs;
    for (const Packet& p : c.packets) {
        if (p.type == REMUXA_DATA_VIDEO && (p.data[1] & 0x80))
            frameMs.push_back(p.ms);
    }
    for (size_t i = 1; i < frameMs.size(); ++i)
        QCOMPARE(frameMs[i] - frameMs[i - 1], 40u);
}

void TestRemuxa::garbageGivesNothing()
{
    Collector c;
    REMUXA_HANDLE h = StartOn(HeaderBytes(SYSFMT_PS), c);
    QVERIFY(h);
    std::mt19937 rng(7);
    QByteArray junk(1 << 20, 0);
    for (char& b : junk)
        b = char(rng());
    Feed(h, HeaderBytes(SYSFMT_PS) + junk);
    Feed(h, HeaderBytes(SYSFMT_PS) + File("a.ps").mid(40));
    Feed(h, HeaderBytes(SYSFMT_PS));
    // Garbage gives nothing; the good pass after it comes out whole.
    QVERIFY(WaitFrames(c, 50));
    QCOMPARE(REMUXA_Release(h), REMUXA_OK);
    QCOMPARE(c.Frames(), 50);
}

// A blocked receiver holds the feeder back; a stop lets the feeder go with "dropped".
void TestRemuxa::backPressureAndStop()
{
    Collector c;
    std::mutex gate;
    std::condition_variable cv;
    bool bOpen = false;
    c.onPacket = [&](const STDETAILDATA&) {
        std::unique_lock<std::mutex> lk(gate);
        cv.wait(lk, [&] { return bOpen; });
    };
    REMUXA_HANDLE h = StartOn(HeaderBytes(SYSFMT_PS), c, 64 * 1024);
    QVERIFY(h);
    const QByteArray file = File("a.ps");
    std::atomic<int> nLast{1};
    std::atomic<int> nFed{0};
    std::thread feeder([&] {
        for (int i = 0; i < 200; ++i) {
            nLast = REMUXA_InputData(h, 0, reinterpret_cast<const uint8_t*>(file.constData()), int(file.size()));
            ++nFed;
            if (nLast != REMUXA_OK)
                break;
        }
    });
    QVERIFY(waitFor([&] { return c.Size() >= 1; }));
    QVERIFY(nFed < 200); // held back
    std::thread stopper([&] { REMUXA_Stop(h); });
    QVERIFY(waitFor([&] { return nLast == REMUXA_ERR_DROPPED; }));
    {
        std::lock_guard<std::mutex> lk(gate);
        bOpen = true;
    }
    cv.notify_all();
    stopper.join();
    feeder.join();
    const size_t nAfterStop = c.Size();
    QCOMPARE(REMUXA_InputData(h, 0, reinterpret_cast<const uint8_t*>(file.constData()), 100), REMUXA_ERR_DROPPED);
    QCOMPARE(REMUXA_Release(h), REMUXA_OK);
    QCOMPARE(c.Size(), nAfterStop);
}

// The RTSP publisher stops and releases the transform from inside its callback: no deadlock, and
// nothing is called back afterwards.
void TestRemuxa::stopAndReleaseFromCallback()
{
    Collector c;
    REMUXA_HANDLE h = Create(SYSFMT_PS);
    std::atomic<bool> bReleased{false};
    c.onPacket = [&](const STDETAILDATA& d) {
        if (d.wDataType == REMUXA_DATA_VIDEO && !bReleased) {
            QCOMPARE(REMUXA_Stop(h), REMUXA_OK);
            QCOMPARE(REMUXA_Release(h), REMUXA_OK);
            bReleased = true;
        }
    };
    REMUXA_RegisterDetailDataCallBack(h, &Collector::CallBack, &c);
    REMUXA_Start(h, 0, 0);
    const QByteArray file = File("a.ps");
    std::thread feeder([&] {
        for (int pos = 0; pos < file.size(); pos += 16384) {
            if (REMUXA_InputData(h, 0, reinterpret_cast<const uint8_t*>(file.constData()) + pos,
                                 std::min(16384, int(file.size()) - pos))
                != REMUXA_OK)
                break;
        }
    });
    QVERIFY(waitFor([&] { return bReleased.load(); }));
    feeder.join();
    QCOMPARE(c.Size(), size_t(3)); // header, parameters, the one video packet
    QCOMPARE(REMUXA_InputData(h, 0, reinterpret_cast<const uint8_t*>(file.constData()), 100), REMUXA_ERR_PARAM);
}

void TestRemuxa::badCalls()
{
    uint8_t header[40] = {};
    STTRANSPARAM param{header, 40, REMUXA_TARGET_RTP, 0};
    REMUXA_HANDLE h = nullptr;
    QCOMPARE(REMUXA_Create(&h, &param), REMUXA_ERR_PARAM); // no "IMQZ"
    mediakit::WriteMediaHeader(mediakit::MakeMediaHeader(SYSFMT_MP4, MK_VCODEC_H264, 0), header);
    QCOMPARE(REMUXA_Create(&h, &param), REMUXA_ERR_SYSTEM);
    param.nHeaderLen = 39;
    QCOMPARE(REMUXA_Create(&h, &param), REMUXA_ERR_PARAM);
    QCOMPARE(REMUXA_Start(nullptr, 0, 0), REMUXA_ERR_PARAM);
    QCOMPARE(REMUXA_Release(reinterpret_cast<REMUXA_HANDLE>(&param)), REMUXA_ERR_PARAM);
    h = Create(SYSFMT_PS);
    QCOMPARE(REMUXA_InputData(h, 0, header, 40), REMUXA_ERR_DROPPED); // not started
    QCOMPARE(REMUXA_Start(h, 0, 0), REMUXA_OK);
    QCOMPARE(REMUXA_Start(h, 0, 0), REMUXA_ERR_ORDER);
    QCOMPARE(REMUXA_Release(h), REMUXA_OK);
    QCOMPARE(REMUXA_Release(h), REMUXA_ERR_PARAM);
}

// The input queue's one pop: a chunk stays counted until all of it is taken, so a feeder waiting for
// room goes on only then; a restart mark is not counted and stays in front of a read that must not
// pass it; a stop ends every wait and refuses input.
void TestRemuxa::inputQueueKeepsChunksCounted()
{
    using remuxa::InputMark;
    remuxa::CInputQueue q(100);
    const std::vector<uint8_t> bytes(200, 7);
    QVERIFY(!q.Push(bytes.data(), 10, false, false, true)); // not open yet
    q.Open();
    QVERIFY(q.Push(bytes.data(), 100, true, true, true)); // a restart mark, then a full queue
    QCOMPARE(q.Peek(1000).nQueued, size_t(100));
    std::atomic<bool> bPushed{false};
    std::thread feeder([&] { bPushed = q.Push(bytes.data(), 10, false, false, true); });
    // A failed check returns early: the feeder may be waiting still.
    struct StopAndJoin {
        remuxa::CInputQueue& q;
        std::thread& t;
        ~StopAndJoin()
        {
            q.Stop();
            if (t.joinable())
                t.join();
        }
    } guard{q, feeder};

    std::vector<uint8_t> got;
    remuxa::InputPiece p = q.Pop(64, false, &got);
    QCOMPARE(int(p.mark), int(InputMark::Restart)); // left in front
    p = q.Pop(64, true, &got);
    QCOMPARE(int(p.mark), int(InputMark::Restart)); // taken
    QVERIFY(got.empty());
    p = q.Pop(64, true, &got);
    QCOMPARE(int(p.mark), int(InputMark::Data));
    QCOMPARE(got.size(), size_t(64));
    QVERIFY(p.bWhole && !p.bChunkEnd);
    // Part of the chunk is still queued: all of it counts, and the feeder still waits.
    QCOMPARE(q.Peek(1000).nQueued, size_t(100));
    QVERIFY(!bPushed);
    p = q.Pop(64, true, &got);
    QCOMPARE(got.size(), size_t(100));
    QVERIFY(p.bWhole && p.bChunkEnd);
    QVERIFY(waitFor([&] { return bPushed.load(); }));
    feeder.join();
    QCOMPARE(q.Peek(1000).nQueued, size_t(10));

    // The consumer's own thread never waits for room, however full the queue is.
    QVERIFY(q.Push(bytes.data(), 200, false, false, false));
    const remuxa::CInputQueue::Head head = q.Peek(50);
    QCOMPARE(head.nQueued, size_t(210));
    QVERIFY(head.bytes.size() >= 50 && !head.bComplete);

    // A stop ends a wait for input and one for room.
    remuxa::CInputQueue empty(100);
    empty.Open();
    std::atomic<int> nEnded{0};
    std::thread reader([&] { nEnded += empty.Pop(10, true, nullptr).mark == InputMark::Stopped; });
    std::thread full([&] { nEnded += !q.Push(bytes.data(), 10, false, false, true); });
    empty.Stop();
    q.Stop();
    reader.join();
    full.join();
    QCOMPARE(nEnded.load(), 2);
    QCOMPARE(int(q.Pop(10, true, &got).mark), int(InputMark::Stopped));
    QVERIFY(!q.Push(bytes.data(), 10, false, false, false));
}

namespace {

// One picture as a receiver reassembles it from RTP: the packets up to and including a marker.
struct RtpPicture {
    uint32_t ts = 0;
    bool bOneTimeStamp = true;
    std::vector<int> nalTypes; // of the NAL units it carries, in order (a fragmented one once)
    std::vector<std::vector<uint8_t>> packets;
};

uint32_t RtpTimeStamp(const std::vector<uint8_t>& p)
{
    return uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7];
}

// The video packets grouped by marker; a group that no marker closes is returned as well.
std::vector<RtpPicture> GroupPictures(const std::vector<Packet>& packets)
{
    std::vector<RtpPicture> pictures;
    bool bOpen = false;
    for (const Packet& p : packets) {
        if (p.type != REMUXA_DATA_VIDEO || p.data.size() < 14)
            continue;
        if (!bOpen) {
            pictures.emplace_back();
            pictures.back().ts = RtpTimeStamp(p.data);
            bOpen = true;
        }
        RtpPicture& pic = pictures.back();
        pic.bOneTimeStamp = pic.bOneTimeStamp && RtpTimeStamp(p.data) == pic.ts;
        pic.packets.push_back(p.data);
        const uint8_t nal = p.data[12];
        if ((nal & 0x1F) == 28) { // FU-A: the start fragment names the NAL unit
            if (p.data[13] & 0x80)
                pic.nalTypes.push_back(p.data[13] & 0x1F);
        } else {
            pic.nalTypes.push_back(nal & 0x1F);
        }
        bOpen = !(p.data[1] & 0x80);
    }
    return pictures;
}

} // namespace

void TestRemuxa::picturesLeaveWhole_data()
{
    QTest::addColumn<QString>("container");
    QTest::addColumn<int>("slices");
    QTest::addColumn<int>("bframes");
    QTest::addColumn<QString>("audio");
    QTest::addColumn<bool>("rtpIn"); // the same pictures once more, as a camera's RTP
    QTest::newRow("PS, 1 slice") << "header+ps" << 1 << 0 << "none" << false;
    QTest::newRow("PS, 4 slices") << "header+ps" << 4 << 0 << "none" << false;
    QTest::newRow("PS, B-frames") << "header+ps" << 1 << 2 << "none" << false;
    QTest::newRow("PS, 4 slices, B-frames") << "header+ps" << 4 << 2 << "none" << false;
    QTest::newRow("PS, 4 slices, A-law") << "header+ps" << 4 << 0 << "pcma" << false;
    QTest::newRow("PS, 4 slices, B-frames, u-law") << "header+ps" << 4 << 2 << "pcmu" << false;
    QTest::newRow("TS, 4 slices, B-frames, A-law") << "header+ts" << 4 << 2 << "pcma" << false;
    QTest::newRow("AVI, 4 slices, B-frames") << "avi" << 4 << 2 << "none" << false;
    QTest::newRow("camera RTP, 4 slices") << "header+ps" << 4 << 0 << "none" << true;
    QTest::newRow("camera RTP, 4 slices, B-frames") << "header+ps" << 4 << 2 << "none" << true;
}

// Every slice of a picture leaves in one group of packets with one time stamp and the marker on
// its last packet; the parameter sets come once, first, in front of each key picture only. Every
// picture decodes from what comes out, in order.
void TestRemuxa::picturesLeaveWhole()
{
    QFETCH(QString, container);
    QFETCH(int, slices);
    QFETCH(int, bframes);
    QFETCH(QString, audio);
    QFETCH(bool, rtpIn);
    const QString name = QStringLiteral("sliced-%1-%2-%3-%4.bin").arg(container).arg(slices).arg(bframes).arg(audio);
    if (!QFile::exists(m_dir.filePath(name)))
        QVERIFY(MakeWithTool(m_dir.filePath(name),
                             {"--container", container, "--frames", "50", "--slices", QString::number(slices),
                              "--bframes", QString::number(bframes), "--audio", audio}));
    Collector c;
    QCOMPARE(TransformFile(File(name), c, 50), QString());

    std::vector<Packet> out = c.packets;
    if (rtpIn) {
        // A camera sends each slice in packets of its own, all with the picture's time stamp.
        Collector relayed;
        REMUXA_HANDLE h = StartOn(HeaderBytes(SYSFMT_RTP), relayed);
        QVERIFY(h);
        const QByteArray rtpHeader = HeaderBytes(SYSFMT_RTP);
        QCOMPARE(REMUXA_InputData(h, 0, reinterpret_cast<const uint8_t*>(rtpHeader.constData()), 40), REMUXA_OK);
        for (const Packet& p : c.packets) {
            if (p.type == REMUXA_DATA_VIDEO)
                QCOMPARE(REMUXA_InputData(h, 0, p.data.data(), int(p.data.size())), REMUXA_OK);
        }
        // The last picture leaves when the next one begins: the first again, a second later.
        for (const Packet& p : c.packets) {
            if (p.type != REMUXA_DATA_VIDEO)
                continue;
            std::vector<uint8_t> next = p.data;
            const uint32_t ts = RtpTimeStamp(next) + 2 * 90000;
            next[4] = uint8_t(ts >> 24), next[5] = uint8_t(ts >> 16), next[6] = uint8_t(ts >> 8), next[7] = uint8_t(ts);
            QCOMPARE(REMUXA_InputData(h, 0, next.data(), int(next.size())), REMUXA_OK);
            if (next[1] & 0x80)
                break;
        }
        QVERIFY2(WaitFrames(relayed, 50), qPrintable(QString::number(relayed.Frames())));
        QCOMPARE(REMUXA_Release(h), REMUXA_OK);
        out = relayed.packets;
    }

    const std::vector<RtpPicture> pictures = GroupPictures(out);
    QVERIFY(pictures.size() >= 50);
    std::vector<std::vector<uint8_t>> units;
    int nKeys = 0;
    for (size_t i = 0; i < 50; ++i) {
        const RtpPicture& pic = pictures[i];
        const QByteArray where = QByteArray::number(int(i));
        QVERIFY2(pic.bOneTimeStamp, where.constData());
        if (i > 0)
            QVERIFY2(pic.ts != pictures[i - 1].ts, where.constData());
        int nSlices = 0, nSets = 0;
        bool bIdr = false;
        for (size_t k = 0; k < pic.nalTypes.size(); ++k) {
            const int t = pic.nalTypes[k];
            if (t == 1 || t == 5) {
                ++nSlices;
                bIdr = bIdr || t == 5;
            }
            if (t == 7 || t == 8) {
                ++nSets;
                QVERIFY2(nSlices == 0, where.constData()); // never between the slices
            }
        }
        QCOMPARE(nSlices, slices);
        QCOMPARE(nSets, bIdr ? 2 : 0);
        nKeys += bIdr;
        mediakit::CRtpDepacketizer depay(mediakit::RtpCodec::H264);
        std::vector<mediakit::RtpFrame> frames;
        for (const std::vector<uint8_t>& p : pic.packets)
            depay.Push(p.data(), p.size(), &frames);
        depay.Flush(&frames);
        QCOMPARE(frames.size(), size_t(1));
        units.push_back(frames[0].data);
    }
    QCOMPARE(nKeys, 2);
    const DecodedVideo dec = DecodePackets(AV_CODEC_ID_H264, units);
    QCOMPARE(int(dec.frameCodes.size()), 50);
    for (int i = 0; i < 50; ++i)
        QCOMPARE(dec.frameCodes[size_t(i)], i);
}

void TestRemuxa::livePicturesLeaveAtOnce_data()
{
    QTest::addColumn<int>("slices");
    QTest::addColumn<int>("keyFiller"); // filler bytes added to each key picture
    QTest::addColumn<bool>("rtpIn");
    QTest::newRow("desktop PS, 1 slice") << 1 << 0 << false;
    QTest::newRow("desktop PS, 4 slices") << 4 << 0 << false;
    QTest::newRow("desktop PS, key pictures over several PES") << 1 << 150000 << false;
    QTest::newRow("camera RTP, 4 slices") << 4 << 0 << true;
}

// A live source hands over whole pictures: the desktop encoder one picture per chunk, a camera one
// access unit up to its RTP marker. Each picture leaves before the next one is fed (waiting for the
// next start code would hold every picture back by a frame), still whole: one time stamp, every
// slice, a frame after the one before.
void TestRemuxa::livePicturesLeaveAtOnce()
{
    QFETCH(int, slices);
    QFETCH(int, keyFiller);
    QFETCH(bool, rtpIn);
    const QString name = QStringLiteral("live-%1.ps").arg(slices);
    if (!QFile::exists(m_dir.filePath(name)))
        QVERIFY(MakeWithTool(m_dir.filePath(name),
                             {"--container", "header+ps", "--frames", "50", "--slices", QString::number(slices)}));
    // The recording's pictures as a camera sends them, from a transform reading it as a file.
    Collector source;
    QCOMPARE(TransformFile(File(name), source, 50), QString());
    const std::vector<RtpPicture> sent = GroupPictures(source.packets);
    QVERIFY(sent.size() >= 50);

    Collector c;
    const QByteArray header = HeaderBytes(rtpIn ? SYSFMT_RTP : SYSFMT_PS);
    REMUXA_HANDLE h = StartOn(header, c);
    QVERIFY(h);
    QCOMPARE(REMUXA_InputData(h, REMUXA_INPUT_ANY, reinterpret_cast<const uint8_t*>(header.constData()), 40),
             REMUXA_OK);
    mediakit::CPsMuxer ps(mediakit::CPsMuxer::Options(), [h](const uint8_t* p, size_t len) {
        return REMUXA_InputData(h, REMUXA_INPUT_WHOLE, p, int(len)) == REMUXA_OK;
    });
    for (int i = 0; i < 50; ++i) {
        const RtpPicture& pic = sent[size_t(i)];
        if (rtpIn) {
            for (const std::vector<uint8_t>& p : pic.packets)
                QCOMPARE(REMUXA_InputData(h, REMUXA_INPUT_ANY, p.data(), int(p.size())), REMUXA_OK);
        } else {
            mediakit::CRtpDepacketizer depay(mediakit::RtpCodec::H264);
            std::vector<mediakit::RtpFrame> frames;
            for (const std::vector<uint8_t>& p : pic.packets)
                depay.Push(p.data(), p.size(), &frames);
            QCOMPARE(frames.size(), size_t(1));
            std::vector<uint8_t> au = frames[0].data;
            const bool bKey = mediakit::IsKeyAccessUnit(false, au.data(), au.size());
            if (bKey && keyFiller > 0) { // filler data (NAL type 12) after the slices
                const uint8_t start[5] = {0, 0, 0, 1, 12};
                au.insert(au.end(), start, start + 5);
                au.insert(au.end(), size_t(keyFiller), 0xFF);
                au.push_back(0x80);
            }
            QVERIFY(ps.WriteVideo(au.data(), au.size(), 3600 * i, 3600 * i, bKey));
        }
        QVERIFY2(waitFor([&] { return c.Frames() > i; }, 10000),
                 qPrintable(QStringLiteral("picture %1 did not leave before the next came").arg(i)));
    }
    QCOMPARE(REMUXA_Release(h), REMUXA_OK);

    const std::vector<RtpPicture> pictures = GroupPictures(c.packets);
    QCOMPARE(int(pictures.size()), 50);
    std::vector<std::vector<uint8_t>> units;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const RtpPicture& pic = pictures[i];
        const QByteArray where = QByteArray::number(int(i));
        QVERIFY2(pic.bOneTimeStamp, where.constData());
        if (i > 0)
            QVERIFY2(pic.ts - pictures[i - 1].ts == 3600, where.constData());
        QVERIFY2(std::count_if(pic.nalTypes.begin(), pic.nalTypes.end(), [](int t) { return t == 1 || t == 5; })
                     == slices,
                 where.constData());
        mediakit::CRtpDepacketizer depay(mediakit::RtpCodec::H264);
        std::vector<mediakit::RtpFrame> frames;
        for (const std::vector<uint8_t>& p : pic.packets)
            depay.Push(p.data(), p.size(), &frames);
        QCOMPARE(frames.size(), size_t(1));
        units.push_back(frames[0].data);
    }
    const DecodedVideo dec = DecodePackets(AV_CODEC_ID_H264, units);
    QCOMPARE(int(dec.frameCodes.size()), 50);
    for (int i = 0; i < 50; ++i)
        QCOMPARE(dec.frameCodes[size_t(i)], i);
}

QTEST_GUILESS_MAIN(TestRemuxa)
#include "tst_remuxa.moc"
