// The publishers against recording stand-ins of their libraries: call order, the publication made
// at the first frame packet, the key-frame gate, pacing, the failure paths and the limits.
#include "CProtocol.h"
#include "CThread.h"
#include "FakeLibraries.h"
#include "ServerConfig.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <thread>

namespace {

// RTSP builds a CRtspPulisher; every other protocol value, HLS included, builds a CHtrlPublisher,
// so an unknown value quietly tests the HLS publisher.
std::unique_ptr<CProtocol> MakePublisher(int nProtocol)
{
    if (nProtocol == PROTOCOL_RTSP)
        return std::make_unique<CRtspPulisher>();
    return std::make_unique<CHtrlPublisher>();
}

// Builds a PACKET_HEADER packet over a 40-byte media header for a PS system with H.264 video. The
// bytes sit in a static array, so the returned pointer stays valid after return, and every call
// rewrites the same buffer. nLen may claim fewer bytes than the buffer holds: shortHeaderRefused
// passes 39.
STPACKETINFO Header(int nLen = 40)
{
    static uint8_t bytes[40];
    mediakit::WriteMediaHeader(mediakit::MakeMediaHeader(SYSFMT_PS, MK_VCODEC_H264, 0), bytes);
    STPACKETINFO p;
    // Zeroing first leaves every field not set below at zero.
    memset(&p, 0, sizeof(p));
    p.nPacketType = PACKET_HEADER;
    p.nDataLen = nLen;
    p.pData = bytes;
    return p;
}

// Position of a call in the record; -1 when it was not made.
int IndexOf(const std::string& call)
{
    // The first match wins, so a call made twice reports where it was first made.
    const auto& calls = Fake().calls;
    auto it = std::find(calls.begin(), calls.end(), call);
    return it == calls.end() ? -1 : int(it - calls.begin());
}

// Expected record names: Lib(PROTOCOL_RTSP, "StartPublish") gives "TRS_StartPublish", and
// Lib(PROTOCOL_HLS, "StartPublish") gives "HLS_TRS_StartPublish".
std::string Lib(int nProtocol, const char* suffix)
{
    return std::string(nProtocol == PROTOCOL_RTSP ? "TRS_" : "HLS_TRS_") + suffix;
}

// Its 24 bytes keep the size rule the transform tests check on a real parameter block: 12, plus
// the 4 configuration bytes, plus 8.
std::vector<uint8_t> ParamBlock()
{
    // A 96, B 0, n 4, the four configuration bytes, C 90000, D 320 x 240.
    return {96, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 1, 0x90, 0x5F, 0x01, 0x00, 0x40, 0x01, 0xF0, 0x00};
}

// A publisher whose transform has delivered its header and parameters.
std::unique_ptr<CProtocol> ReadyPublisher(int nProtocol)
{
    // SetTask and a first header packet start the transform. The two Deliver calls then play its
    // header and parameter records, so the next frame record makes the publication. Returns null
    // when either step fails, and callers QVERIFY the pointer.
    auto p = MakePublisher(nProtocol);
    if (!p->SetTask(TASK_LOCAL_FILE, "n", "s", "stream", 0, 0) || p->InputData(Header(), false) != 0)
        return nullptr;
    // Header() is called twice, but both calls point into the same static buffer, so the range
    // spans exactly its 40 bytes.
    Fake().Deliver(REMUXA_DATA_HEADER, 0, 0, std::vector<uint8_t>(Header().pData, Header().pData + 40));
    Fake().Deliver(REMUXA_DATA_PARAM, 0, 0, ParamBlock());
    return p;
}

} // namespace

// Qt Test runs each private slot as a case and init before each one. Resetting the shared
// FakeState there starts every case with an empty record and default results.
class TestPublisherCalls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { Fake().Reset(); }
    void transformHookOrder_data();
    void transformHookOrder();
    void publicationAtFirstFramePacket_data();
    void publicationAtFirstFramePacket();
    void packetKinds_data();
    void packetKinds();
    void stopOrder_data();
    void stopOrder();
    void transformReleasedWithoutPublication_data();
    void transformReleasedWithoutPublication();
    void frameBeforeHeader_data();
    void frameBeforeHeader();
    void shortHeaderRefused();
    void nameLimits_data();
    void nameLimits();
    void pacingDelay_data();
    void pacingDelay();
    void pacerKeepsToClock();
    void serverCreatedOnce();
    void wholePicturesFromTheScreenOnly_data();
    void wholePicturesFromTheScreenOnly();
    void failedCaptureEndsPublication_data();
    void failedCaptureEndsPublication();
};

void TestPublisherCalls::transformHookOrder_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<bool>("registerFirst");
    QTest::newRow("RTSP: register, then start") << int(PROTOCOL_RTSP) << true;
    QTest::newRow("HLS: start, then register") << int(PROTOCOL_HLS) << false;
}

// RTSP registers the detail callback before starting the transform, and HLS starts first.
// registerFirst says which of the two must come earlier, and REMUXA_Create must precede both.
void TestPublisherCalls::transformHookOrder()
{
    QFETCH(int, protocol);
    QFETCH(bool, registerFirst);
    auto p = MakePublisher(protocol);
    QVERIFY(p->SetTask(TASK_LOCAL_FILE, "n", "s", "stream", 0, 0));
    QCOMPARE(p->InputData(Header(), false), 0);
    const int nRegister = IndexOf("REMUXA_RegisterDetailDataCallBack");
    const int nStart = IndexOf("REMUXA_Start");
    QVERIFY(nRegister >= 0 && nStart >= 0);
    QCOMPARE(nRegister < nStart, registerFirst);
    QVERIFY(IndexOf("REMUXA_Create") < std::min(nRegister, nStart));
    // The header that started the transform is fed too.
    QCOMPARE(Fake().Count("REMUXA_InputData"), 1);
}

void TestPublisherCalls::publicationAtFirstFramePacket_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("paramType");
    QTest::addColumn<int>("paramLen");
    QTest::newRow("RTSP") << int(PROTOCOL_RTSP) << 2 << int(sizeof(STRTSPPUBPARAM));
    QTest::newRow("HLS") << int(PROTOCOL_HLS) << 0 << 8;
}

// The publication is made lazily, at the first frame record and not at the header or parameters.
// Its four calls must come in the order Create, SetMsgCallBack, SetPublishParam, StartPublish.
// Later frames pass the key-frame gate only once a key frame has opened it.
void TestPublisherCalls::publicationAtFirstFramePacket()
{
    QFETCH(int, protocol);
    QFETCH(int, paramType);
    QFETCH(int, paramLen);
    auto p = ReadyPublisher(protocol);
    QVERIFY(p);
    QCOMPARE(Fake().Count(Lib(protocol, "CreatePublish")), 0);

    // A frame before any key frame makes the publication but is not sent.
    Fake().Deliver(REMUXA_DATA_VIDEO, REMUXA_FRAME_OTHER, 1000);
    QVERIFY(p->IsPublished());
    const int nCreate = IndexOf(Lib(protocol, "CreatePublish"));
    const int nMsg = IndexOf(Lib(protocol, "SetMsgCallBack"));
    const int nParam = IndexOf(Lib(protocol, "SetPublishParam"));
    const int nStart = IndexOf(Lib(protocol, "StartPublish"));
    QVERIFY(nCreate >= 0 && nCreate < nMsg && nMsg < nParam && nParam < nStart);
    QCOMPARE(Fake().lastParamType, paramType);
    QCOMPARE(Fake().lastParamLen, paramLen);
    if (protocol == PROTOCOL_HLS) {
        QCOMPARE(Fake().lastHlsParam[0], 1u);
        QCOMPARE(Fake().lastHlsParam[1], 2u);
    }
    QVERIFY(Fake().sent.empty());

    // The key frame opens the gate and is itself sent. The non-key frame after it then passes,
    // giving 2 packets.
    Fake().Deliver(REMUXA_DATA_VIDEO, REMUXA_FRAME_KEY, 1000);
    QCOMPARE(Fake().sent.size(), size_t(1));
    Fake().Deliver(REMUXA_DATA_VIDEO, REMUXA_FRAME_OTHER, 1000);
    QCOMPARE(Fake().sent.size(), size_t(2));

    // A closed gate waits for the next key frame.
    p->ResetKeyFrame();
    Fake().Deliver(REMUXA_DATA_VIDEO, REMUXA_FRAME_OTHER, 1000);
    QCOMPARE(Fake().sent.size(), size_t(2));
    Fake().Deliver(REMUXA_DATA_VIDEO, REMUXA_FRAME_KEY, 1000);
    QCOMPARE(Fake().sent.size(), size_t(3));
    // Across the whole sequence, gate resets included, the publication was created once.
    QCOMPARE(Fake().Count(Lib(protocol, "CreatePublish")), 1);
}

// Rows 0 and 6 sit on either side of the kinds the transform defines, so both edges of the
// accepted range are covered.
void TestPublisherCalls::packetKinds_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("sent");
    QTest::newRow("video") << int(REMUXA_DATA_VIDEO) << true;
    QTest::newRow("sound") << int(REMUXA_DATA_AUDIO) << true;
    QTest::newRow("other packet for the server") << int(REMUXA_DATA_OTHER) << true;
    QTest::newRow("unknown below") << 0 << false;
    QTest::newRow("unknown above") << 6 << false;
}

// Every kind of packet for the server reaches it once the gate is open; kinds the transform does not
// define are dropped.
void TestPublisherCalls::packetKinds()
{
    QFETCH(int, type);
    QFETCH(bool, sent);
    auto p = ReadyPublisher(PROTOCOL_RTSP);
    QVERIFY(p);
    // The key frame opens the gate first, so only the type decides whether the second record
    // reaches the server.
    Fake().Deliver(REMUXA_DATA_VIDEO, REMUXA_FRAME_KEY, 1000);
    QCOMPARE(Fake().sent.size(), size_t(1));
    Fake().Deliver(uint16_t(type), REMUXA_FRAME_OTHER, 1000);
    QCOMPARE(Fake().sent.size(), size_t(sent ? 2 : 1));
}

void TestPublisherCalls::stopOrder_data()
{
    QTest::addColumn<int>("protocol");
    QTest::newRow("RTSP") << int(PROTOCOL_RTSP);
    QTest::newRow("HLS") << int(PROTOCOL_HLS);
}

void TestPublisherCalls::stopOrder()
{
    QFETCH(int, protocol);
    auto p = ReadyPublisher(protocol);
    QVERIFY(p);
    Fake().Deliver(REMUXA_DATA_VIDEO, REMUXA_FRAME_KEY, 1000);
    // Clearing the record after publishing leaves exactly the calls Stop makes. The transform must
    // be stopped and released before the publication is stopped and destroyed.
    Fake().calls.clear();
    QVERIFY(p->Stop());
    const std::vector<std::string> expected = {"REMUXA_Stop", "REMUXA_Release", Lib(protocol, "StopPublish"),
                                               Lib(protocol, "DestoryPublish")};
    QCOMPARE(Fake().calls, expected);
    QVERIFY(!p->IsPublished());
}

void TestPublisherCalls::transformReleasedWithoutPublication_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<bool>("stopFirst");
    QTest::newRow("RTSP, stopped") << int(PROTOCOL_RTSP) << true;
    QTest::newRow("RTSP, deleted") << int(PROTOCOL_RTSP) << false;
    QTest::newRow("HLS, deleted") << int(PROTOCOL_HLS) << false;
}

// A transform that produced nothing yet still points at its publisher: it is released with it.
void TestPublisherCalls::transformReleasedWithoutPublication()
{
    // With stopFirst set, Stop runs before the destructor. REMUXA_Stop and REMUXA_Release must
    // still be counted once each, so destruction does not repeat them. A null pfnDetail shows no
    // callback into the destroyed publisher is left registered.
    QFETCH(int, protocol);
    QFETCH(bool, stopFirst);
    auto p = MakePublisher(protocol);
    QVERIFY(p->SetTask(TASK_NET_STREAM, "n", "s", "stream", 0, 0));
    QCOMPARE(p->InputData(Header(), false), 0);
    if (stopFirst)
        QVERIFY(p->Stop());
    p.reset();
    QCOMPARE(Fake().Count("REMUXA_Stop"), 1);
    QCOMPARE(Fake().Count("REMUXA_Release"), 1);
    QVERIFY(!Fake().pfnDetail);
    QCOMPARE(Fake().Count(Lib(protocol, "StopPublish")), 0);
}

void TestPublisherCalls::frameBeforeHeader_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<bool>("reports");
    QTest::newRow("RTSP") << int(PROTOCOL_RTSP) << true;
    QTest::newRow("HLS") << int(PROTOCOL_HLS) << false;
}

void TestPublisherCalls::frameBeforeHeader()
{
    // Without ReadyPublisher, no header or parameter record comes before the key frame. The
    // publisher turns unhealthy, publishes nothing, and refuses later input with
    // PUB_ERR_UNHEALTHY.
    QFETCH(int, protocol);
    QFETCH(bool, reports);
    auto p = MakePublisher(protocol);
    // The spy is attached before SetTask, so a signal emitted at any step is counted. RTSP must
    // emit exactly one DET_PUBLISH_ERROR, and HLS none.
    QSignalSpy spy(p.get(), &CProtocol::SigDetRet);
    QVERIFY(p->SetTask(TASK_LOCAL_FILE, "n", "s", "stream", 0, 0));
    QCOMPARE(p->InputData(Header(), false), 0);
    Fake().Deliver(REMUXA_DATA_VIDEO, REMUXA_FRAME_KEY, 1000);
    QVERIFY(!p->IsHealthy());
    QCOMPARE(Fake().Count(Lib(protocol, "CreatePublish")), 0);
    QCOMPARE(p->InputData(Header(), false), PUB_ERR_UNHEALTHY);
    QCOMPARE(spy.count(), reports ? 1 : 0);
    if (reports)
        QCOMPARE(spy.at(0).at(0).toInt(), DET_PUBLISH_ERROR);
}

void TestPublisherCalls::shortHeaderRefused()
{
    // A header packet one byte short of the 40-byte media header is refused before any transform
    // is created.
    CRtspPulisher p;
    QVERIFY(p.SetTask(TASK_LOCAL_FILE, "n", "s", "stream", 0, 0));
    QCOMPARE(p.InputData(Header(39), false), PUB_ERR_NOT_ACCEPTED);
    QCOMPARE(Fake().Count("REMUXA_Create"), 0);
}

void TestPublisherCalls::nameLimits_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("length"); // RTSP: of the whole URL; HLS: of the stream name
    QTest::addColumn<bool>("accepted");
    // Both limits meet at 128 bytes. A 123-byte HLS name plus ".m3u8" (5 bytes) is 128; at 124 it
    // would be 129.
    QTest::newRow("RTSP URL of 128 bytes") << int(PROTOCOL_RTSP) << 128 << true;
    QTest::newRow("RTSP URL of 129 bytes") << int(PROTOCOL_RTSP) << 129 << false;
    QTest::newRow("HLS name of 123 bytes") << int(PROTOCOL_HLS) << 123 << true;
    QTest::newRow("HLS name of 124 bytes") << int(PROTOCOL_HLS) << 124 << false;
}

void TestPublisherCalls::nameLimits()
{
    QFETCH(int, protocol);
    QFETCH(int, length);
    QFETCH(bool, accepted);
    if (protocol == PROTOCOL_RTSP) {
        const QString strPrefix = "rtsp://10.0.0.1:8000/vod/";
        // The prefix is 25 characters, so the 128-byte row uses a 103-byte name. BuildUrl returns
        // an empty array when it refuses.
        const QString strName(length - strPrefix.size(), 'a');
        const QByteArray url = CRtspPulisher::BuildUrl(TASK_LOCAL_FILE, "10.0.0.1", 8000, strName);
        QCOMPARE(!url.isEmpty(), accepted);
        if (accepted)
            QCOMPARE(url, (strPrefix + strName).toLatin1());
    } else {
        CHtrlPublisher p;
        const QString strName(length, 'a');
        QCOMPARE(p.SetTask(TASK_LOCAL_FILE, "n", "s", strName, 0, 0), accepted);
        if (accepted)
            QCOMPARE(p.PublishName(), strName + ".m3u8");
    }
}

void TestPublisherCalls::pacingDelay_data()
{
    // A forward gap of 999 ms is kept as the delay, but a 2000 ms jump, an equal stamp and a step
    // back all give 0. The wrap row works by unsigned subtraction: 0x18 - 0xFFFFFFF0 is 0x28, or
    // 40.
    QTest::addColumn<uint>("ref");
    QTest::addColumn<uint>("ts");
    QTest::addColumn<uint>("delay");
    QTest::newRow("40 ms on") << 5000u << 5040u << 40u;
    QTest::newRow("a jump of 2 s") << 5000u << 7000u << 0u;
    QTest::newRow("999 ms on") << 5000u << 5999u << 999u;
    QTest::newRow("equal") << 5000u << 5000u << 0u;
    QTest::newRow("back") << 5000u << 4960u << 0u;
    QTest::newRow("across the wrap") << 0xFFFFFFF0u << 0x18u << 40u;
}

void TestPublisherCalls::pacingDelay()
{
    QFETCH(uint, ref);
    QFETCH(uint, ts);
    QFETCH(uint, delay);
    QCOMPARE(PacingDelayMs(ref, ts), delay);
}

// The pause is measured from the clock, not added to the time already spent.
void TestPublisherCalls::pacerKeepsToClock()
{
    CPacer pacer;
    QCOMPARE(pacer.Next(5000, 100), 0u);  // anchors
    QCOMPARE(pacer.Next(5040, 100), 40u); // on time
    // Anchored at stamp 5000 with clock 100, stamp 5080 is due at clock 180. At clock 150 the
    // pause is therefore 30, not 40.
    QCOMPARE(pacer.Next(5080, 150), 30u); // 10 ms were spent elsewhere
    QCOMPARE(pacer.Next(5120, 300), 0u);  // late: no pause
    QCOMPARE(pacer.Next(5120, 300), 0u);  // a second packet of the same frame
    QCOMPARE(pacer.Next(9000, 300), 0u);  // a jump anchors again
    QCOMPARE(pacer.Next(9040, 300), 40u);
    // Stamp 9080 is due at clock 380, but the clock reads 5000. The pacer re-anchors at (9080,
    // 5000), so 9120 waits the normal 40 instead of every later packet running unpaced.
    QCOMPARE(pacer.Next(9080, 5000), 0u); // far behind: anchors again, no burst of pauses
    QCOMPARE(pacer.Next(9120, 5000), 40u);
    pacer.Reset();
    QCOMPARE(pacer.Next(9160, 5000), 0u);
}

void TestPublisherCalls::serverCreatedOnce()
{
    // Stopping first means a server left by an earlier case cannot hide creations. With two
    // creations set to fail, both racing threads together must make three TRS_Create calls (two
    // failed, one succeeded) and start the server once. A later publisher reuses that server.
    QVERIFY(StopRtspServer());
    Fake().Reset();
    Fake().nCreateFailures = 2; // the port is busy for a moment
    auto race = [] {
        CRtspPulisher p;
        p.InitServer();
    };
    std::thread a(race), b(race);
    a.join();
    b.join();
    QCOMPARE(Fake().Count("TRS_Create"), 3);
    QCOMPARE(Fake().Count("TRS_Start"), 1);
    CRtspPulisher later;
    QVERIFY(later.InitServer());
    QCOMPARE(Fake().Count("TRS_Start"), 1);
    QVERIFY(StopRtspServer());
    QCOMPARE(Fake().Count("TRS_Stop"), 1);
    QCOMPARE(Fake().Count("TRS_Destory"), 1);
}

void TestPublisherCalls::wholePicturesFromTheScreenOnly_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("dataType"); // what the transform is told of the data after the header
    QTest::newRow("local file") << int(TASK_LOCAL_FILE) << REMUXA_INPUT_ANY;
    QTest::newRow("network stream") << int(TASK_NET_STREAM) << REMUXA_INPUT_ANY;
    QTest::newRow("desktop") << int(TASK_DESKTOP) << REMUXA_INPUT_WHOLE;
}

// Only the screen encoder's chunks are whole pictures (a file is read in chunks of any size; a
// camera's pictures are closed by their RTP marker): the transform is told so for them alone.
void TestPublisherCalls::wholePicturesFromTheScreenOnly()
{
    // The first InputData carries the header and is always recorded as REMUXA_INPUT_ANY. Only the
    // second, a 188-byte chunk whose packet type follows the task kind as set here, may be marked
    // REMUXA_INPUT_WHOLE, and only for the desktop row.
    QFETCH(int, kind);
    QFETCH(int, dataType);
    auto p = MakePublisher(PROTOCOL_RTSP);
    QVERIFY(p->SetTask(kind, "n", "s", "stream", 0, 0));
    QCOMPARE(p->InputData(Header(), false), 0);
    uint8_t bytes[188] = {0x47};
    STPACKETINFO data = Header();
    data.nPacketType = kind == TASK_LOCAL_FILE ? PACKET_HEADER : 0;
    data.nDataLen = int(sizeof(bytes));
    data.pData = bytes;
    QCOMPARE(p->InputData(data, false), 0);
    QCOMPARE(Fake().inputTypes, (std::vector<int>{REMUXA_INPUT_ANY, dataType}));
}

void TestPublisherCalls::failedCaptureEndsPublication_data()
{
    QTest::addColumn<int>("protocol");
    QTest::newRow("RTSP") << int(PROTOCOL_RTSP);
    QTest::newRow("HLS") << int(PROTOCOL_HLS);
}

// A desktop task whose captured pictures are refused fails and stops for good, and its publication
// ends with it (its viewers are not left waiting), before the task is removed.
void TestPublisherCalls::failedCaptureEndsPublication()
{
    QFETCH(int, protocol);
    Fake().bScreenWorks = true;
    auto pThread = std::make_unique<CThreadDesktop>();
    QList<int> states;
    // The queued connection runs the lambda in the test object's thread, so states is only touched
    // there and never from the task thread.
    connect(
        pThread.get(), &CThread::SigUpdateTask, this, [&states](STTASKINFO i) { states.append(i.nState); },
        Qt::QueuedConnection);
    QVERIFY(pThread->SetTaskAndStart("desktop", QString(), "stream", protocol, NewTaskId()));
    QVERIFY(waitFor([&] { return states.contains(PUBLISH_SUCCEEDED); }));
    Fake().Deliver(REMUXA_DATA_HEADER, 0, 0, std::vector<uint8_t>(Header().pData, Header().pData + 40));
    Fake().Deliver(REMUXA_DATA_PARAM, 0, 0, ParamBlock());
    Fake().Deliver(REMUXA_DATA_VIDEO, REMUXA_FRAME_KEY, 1000);
    QVERIFY(pThread->Publisher()->IsPublished());

    // From here on every REMUXA_InputData returns -5, so the next captured picture fed to the
    // transform fails.
    Fake().nInputResult = -5;
    uint8_t picture[64] = {};
    STGRABIXDATA data{picture, sizeof(picture)};
    GRABIX_StreamCallBack pfn;
    void* pUser;
    {
        std::lock_guard<std::mutex> lk(Fake().mutex);
        pfn = Fake().pfnScreen;
        pUser = Fake().pScreenUser;
    }
    QVERIFY(pfn);
    pfn(&data, pUser);
    // PUBLISH_FAILED must be reported, and PUBLISH_STOPPED must be the last state, with the
    // publication stopped and destroyed once each.
    QVERIFY(waitFor([&] { return states.contains(PUBLISH_FAILED) && states.last() == PUBLISH_STOPPED; }));
    QVERIFY(waitFor([&] { return Fake().Count(Lib(protocol, "StopPublish")) == 1; }));
    QCOMPARE(Fake().Count(Lib(protocol, "DestoryPublish")), 1);
    QVERIFY(!pThread->Publisher()->IsPublished());
    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(pThread->wait(10000));
    // After StopTask and the thread's end, StopPublish is still counted once: the publication
    // ended at the failure is not stopped again.
    QCOMPARE(Fake().Count(Lib(protocol, "StopPublish")), 1);
}

// The GUI-less main still runs an event loop, which the queued connection and QSignalSpy need.
QTEST_GUILESS_MAIN(TestPublisherCalls)
#include "tst_publisher_calls.moc"
