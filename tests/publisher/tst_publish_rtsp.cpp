// The RTSP sessions of a local-file task as real clients meet them: a viewer ends when its task
// does, a new client is described at once and starts at the next key picture, one that comes
// during a pause starts on the resume, and idle, slow or too many connections are closed while the
// viewers play on.
#include "PublishFixtures.h"
#include "ParamSets.h"
#include "Rtp.h"
#include "ServerConfig.h"
#include "TestSupport.h"
#include "TorreServer.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

namespace {

constexpr int kLongGroup = 250; // pictures of the recording with one key picture

int ThreadCount()
{
    return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The server's connection limits for one test, the defaults again after it.
struct ConnectionLimits {
    ConnectionLimits(int nIdleMs, int nPerAddress) { ok = TRS_SetConnectionLimits(nIdleMs, nPerAddress, 1) == TRS_OK; }
    ~ConnectionLimits() { TRS_SetConnectionLimits(10000, 64, 0); }
    bool ok = false;
};

// Sockets to the server that the test holds open; counts those the server closed.
struct Sockets {
    std::vector<std::unique_ptr<QTcpSocket>> all;
    bool Open(int nPort, int n)
    {
        for (int i = 0; i < n; ++i) {
            auto s = std::make_unique<QTcpSocket>();
            s->connectToHost("127.0.0.1", quint16(nPort));
            if (!s->waitForConnected(5000))
                return false;
            all.push_back(std::move(s));
        }
        return true;
    }
    int Closed() const
    {
        return int(std::count_if(all.begin(), all.end(), [](const std::unique_ptr<QTcpSocket>& s) {
            return s->state() != QAbstractSocket::ConnectedState;
        }));
    }
};

// The times the numbers of a run of pictures start again from a lower one (the recording looped).
int Restarts(const std::vector<int>& codes, size_t nFrom)
{
    int n = 0;
    for (size_t i = std::max<size_t>(nFrom, 1); i < codes.size(); ++i)
        n += codes[i] >= 0 && codes[i - 1] >= 0 && codes[i] < codes[i - 1];
    return n;
}

// A started H.264 publication on the running server with no parameter sets, at a path of its own:
// its id (negative when it could not start) and its address.
int StartBarePublication(QString* pUrl)
{
    QByteArray name = "/live/" + CreateRandomStreamName().toUtf8();
    STPUBLISHINFO info{0, 40, nullptr, uint32_t(name.size()), name.data()};
    const int nId = TRS_CreatePublish(&info);
    if (nId < 0)
        return nId;
    STRTSPPUBPARAM param{};
    param.nVideoCodec = MK_VCODEC_H264;
    param.nVideoPayloadType = 96;
    param.nVideoClockRate = 90000;
    if (TRS_SetPublishParam(nId, TRS_PARAM_RTP, &param, int(sizeof(param))) != TRS_OK
        || TRS_StartPublish(nId) != TRS_OK)
        return -1;
    *pUrl = QStringLiteral("rtsp://127.0.0.1:%1%2").arg(TRS_GetPort()).arg(QString::fromUtf8(name));
    return nId;
}

// One RTSP client over TCP spoken by hand, to see the packets as they come: their numbers, times
// and source against what the answers to SETUP and PLAY announced.
class RawTcpClient {
public:
    struct Packet {
        uint16_t seq;
        uint32_t ts, ssrc;
        bool marker;
    };
    explicit RawTcpClient(const QString& strUrl) : m_url(strUrl)
    {
        m_sock.connectToHost("127.0.0.1", quint16(QUrl(strUrl).port()));
        m_sock.waitForConnected(5000);
    }
    // Sends a request and reads up to its answer, keeping the packets that come before it. The
    // status, 0 when none came.
    int Request(const QByteArray& method, const QString& strUrl, const QByteArray& extra = {})
    {
        m_sock.write(method + " " + strUrl.toUtf8() + " RTSP/1.0\r\nCSeq: " + QByteArray::number(++m_nSeq) + "\r\n"
                     + extra + (m_session.isEmpty() ? QByteArray() : "Session: " + m_session + "\r\n") + "\r\n");
        m_answer.clear();
        if (!waitFor([&] { return Read(); }, 10000))
            return 0;
        const int nSession = m_answer.indexOf("\r\nSession: ");
        if (m_session.isEmpty() && nSession >= 0)
            m_session = m_answer.mid(nSession + 11).split('\r').first().split(';').first().trimmed();
        return m_answer.mid(9, 3).toInt();
    }
    // The value of a key in the answer's headers ("seq", "rtptime", "ssrc"), or -1.
    qint64 Field(const QByteArray& key, int nBase = 10) const
    {
        const int n = m_answer.indexOf(";" + key + "=");
        if (n < 0)
            return -1;
        QByteArray v = m_answer.mid(n + key.size() + 2);
        const int end = std::min(v.indexOf(';') < 0 ? v.size() : v.indexOf(';'), v.indexOf('\r'));
        bool ok = false;
        const qint64 x = v.left(end).toLongLong(&ok, nBase);
        return ok ? x : -1;
    }
    // Reads what has come; true once an answer is whole.
    bool Read()
    {
        m_sock.waitForReadyRead(20);
        m_buf += m_sock.readAll();
        for (;;) {
            if (m_buf.size() >= 4 && m_buf.at(0) == '$') {
                const int n = (uchar(m_buf[2]) << 8) | uchar(m_buf[3]);
                if (m_buf.size() < 4 + n)
                    return false;
                mediakit::RtpHeader h;
                if (m_buf.at(1) == char(0)
                    && mediakit::ParseRtpPacket(reinterpret_cast<const uint8_t*>(m_buf.constData()) + 4, size_t(n), &h))
                    packets.push_back({h.sequence, h.timestamp, h.ssrc, h.marker});
                m_buf.remove(0, 4 + n);
                continue;
            }
            const int end = m_buf.indexOf("\r\n\r\n");
            if (m_buf.isEmpty() || end < 0)
                return false;
            const int nLen = m_buf.indexOf("Content-Length: ");
            const int nBody = nLen >= 0 && nLen < end ? m_buf.mid(nLen + 16).split('\r').first().toInt() : 0;
            if (m_buf.size() < end + 4 + nBody)
                return false;
            m_answer = m_buf.left(end + 4);
            m_buf.remove(0, end + 4 + nBody);
            return true;
        }
    }
    std::vector<Packet> packets;

private:
    QString m_url;
    QTcpSocket m_sock;
    QByteArray m_buf, m_answer, m_session;
    int m_nSeq = 0;
};

// Where the sequence numbers of packets [nFrom, end) do not follow one another, or their source is
// not nSsrc: the index of the first such packet, -1 when there is none.
int BrokenRun(const std::vector<RawTcpClient::Packet>& p, size_t nFrom, uint32_t nSsrc)
{
    for (size_t i = nFrom; i < p.size(); ++i) {
        if (p[i].ssrc != nSsrc || (i > nFrom && uint16_t(p[i - 1].seq + 1) != p[i].seq))
            return int(i);
    }
    return -1;
}

} // namespace

class TestRtspSessions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void viewerEndsWithItsTask_data();
    void viewerEndsWithItsTask();
    void describedAtOnceStartsAtNextKey();
    void silentPublicationHoldsNoOneUp();
    void describedFromLastKeyPicture();
    void clientDuringPauseStartsOnResume();
    void tcpClientNumberedAsAnnounced();
    void idleAndSlowConnectionsClosed();
    void connectionsCappedPerAddress();

private:
    QTemporaryDir m_dir;
    QString m_strCamera;    // 8 s, a key picture every second
    QString m_strLongGroup; // 10 s, a key picture at its start only
};

void TestRtspSessions::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(PickServerPorts());
    m_strCamera = m_dir.filePath("camera.ps");
    QVERIFY(MakeWithTool(m_strCamera, {"--container", "header+ps", "--size", "320x240", "--duration", "8"}));
    m_strLongGroup = m_dir.filePath("long-group.ps");
    QVERIFY(MakeWithTool(m_strLongGroup,
                         {"--container", "header+ps", "--size", "320x240", "--frames", QString::number(kLongGroup),
                          "--gop", QString::number(kLongGroup)}));
}

void TestRtspSessions::cleanupTestCase()
{
    QVERIFY(StopRtspServer());
    QVERIFY(StopHlsServer());
}

void TestRtspSessions::viewerEndsWithItsTask_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<bool>("paused"); // the task is paused before it is removed
    QTest::newRow("removed, TCP") << "tcp" << false;
    QTest::newRow("removed, UDP") << "udp" << false;
    QTest::newRow("paused, then removed, TCP") << "tcp" << true;
    QTest::newRow("paused, then removed, UDP") << "udp" << true;
}

// An ffmpeg that watches a publication ends by itself when the task is removed: its stream ends and
// its connection is closed, where it used to wait on an open connection for pictures that never came.
void TestRtspSessions::viewerEndsWithItsTask()
{
    QFETCH(QString, transport);
    QFETCH(bool, paused);
    TaskProbe probe;
    auto pThread = StartFileTask(m_strCamera, PROTOCOL_RTSP, CreateRandomStreamName(), &probe);
    QVERIFY(pThread);
    QVERIFY(waitFor([&] { return pThread->Publisher()->IsPublished(); }));
    const QString strUrl = LoopbackUrl(pThread->Publisher()->PublishName());
    LiveViewer viewer(strUrl, 320, 240, transport);
    QVERIFY(waitFor([&] { return viewer.Codes().size() >= 10; }, 60000));
    if (paused) {
        QVERIFY(pThread->StopTask(pThread->TaskId(), false));
        QVERIFY(waitFor([&] { return probe.Last() == PUBLISH_STOPPED; }));
    }
    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(pThread->wait(10000));
    QVERIFY2(waitFor([&] { return viewer.Finished(); }, 15000), "the viewer still waits");
    QCOMPARE(RtspDescribe(strUrl), 404);
}

// A client of a running publication is described at once, not when the next key picture comes,
// and its pictures start at the first key picture after it came.
void TestRtspSessions::describedAtOnceStartsAtNextKey()
{
    auto pThread = StartFileTask(m_strLongGroup, PROTOCOL_RTSP, CreateRandomStreamName());
    QVERIFY(pThread);
    QVERIFY(waitFor([&] { return pThread->Publisher()->IsPublished(); }));
    const QString strUrl = LoopbackUrl(pThread->Publisher()->PublishName());
    // A viewer that shows where the stream is: the DESCRIBE is sent early in a pass of the recording,
    // 200 pictures (8 s) before its key picture comes round again.
    LiveViewer watcher(strUrl, 320, 240);
    QVERIFY(waitFor(
        [&] {
            const std::vector<int> c = watcher.Codes();
            return !c.empty() && c.back() >= 5 && c.back() < kLongGroup - 200;
        },
        60000));
    const size_t nAtDescribe = watcher.codes.size() - 1;
    QCOMPARE(RtspDescribe(strUrl), 200);
    // The watcher's next picture after the answer: the stream did not pass its key picture meanwhile.
    const size_t nAnswered = watcher.codes.size();
    QVERIFY(waitFor([&] { return watcher.codes.size() > nAnswered; }));
    QCOMPARE(Restarts(watcher.codes, nAtDescribe), 0);

    const size_t nAtConnect = watcher.codes.size();
    auto reading = std::async(std::launch::async, [&] { return ReadRtspPictures(strUrl, "tcp", 10, 60000); });
    QVERIFY(waitFor([&] { return reading.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
    const RtspPictures r = reading.get();
    QVERIFY2(r.strError.isEmpty(), qPrintable(r.strError));
    QVERIFY(r.bFirstKey);
    QVERIFY2(r.decoderLog.isEmpty(), qPrintable(r.decoderLog.join(" | ")));
    QCOMPARE(int(r.codes.size()), 10);
    QCOMPARE(r.codes.front(), 0);
    QCOMPARE(MissingFrames(r.codes, kLongGroup), 0);
    QCOMPARE(UnevenSteps(r.pts), 0);
    // The first key picture after it came, not a later one: by the time the watcher, which may lag
    // the reader a little, has shown as many pictures of the new pass, it has looped once, not twice.
    QVERIFY(waitFor([&] { return Restarts(watcher.codes, nAtConnect) >= 1 && watcher.codes.back() >= 10; }, 30000));
    QCOMPARE(Restarts(watcher.codes, nAtConnect), 1);

    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(pThread->wait(10000));
}

// A publication that has not had a picture yet (a source that stalled) is described at once; a client
// that plays it waits for its first picture without holding up the clients of another publication,
// and ends by itself when the publication ends; the path is unknown from then on.
void TestRtspSessions::silentPublicationHoldsNoOneUp()
{
    CRtspPulisher publisher; // starts the server
    QVERIFY(publisher.InitServer());
    QString strSilent;
    const int nSilent = StartBarePublication(&strSilent);
    QVERIFY(nSilent >= 0);
    QCOMPARE(RtspDescribe(strSilent), 200);
    QVERIFY(waitFor([&] { return TRS_GetClientCount(nSilent) == 0; }));
    auto waiting = std::async(std::launch::async, [&] { return ReadRtspPictures(strSilent, "tcp", 1, 120000); });
    QVERIFY(waitFor([&] { return TRS_GetClientCount(nSilent) == 1; }));

    auto pLive = StartFileTask(m_strCamera, PROTOCOL_RTSP, CreateRandomStreamName());
    QVERIFY(pLive);
    QVERIFY(waitFor([&] { return pLive->Publisher()->IsPublished(); }));
    const QString strLive = LoopbackUrl(pLive->Publisher()->PublishName());
    for (int i = 0; i < 3; ++i)
        QCOMPARE(RtspDescribe(strLive), 200);
    QCOMPARE(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    QCOMPARE(TRS_StopPublish(nSilent), TRS_OK);
    QCOMPARE(TRS_DestoryPublish(nSilent), TRS_OK);
    QVERIFY2(waitFor([&] { return waiting.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000),
             "the client still waits");
    const RtspPictures r = waiting.get();
    QVERIFY(r.bOpened);
    QVERIFY(r.codes.empty());
    QVERIFY(!r.strError.isEmpty());
    QCOMPARE(RtspDescribe(strSilent), 404);
    QCOMPARE(RtspDescribe(strLive), 200);
    QVERIFY(pLive->StopTask(pLive->TaskId(), true));
    QVERIFY(pLive->wait(10000));
}

// A publication whose parameters carry no parameter sets is described with those of its last key
// picture; before its first, without any.
void TestRtspSessions::describedFromLastKeyPicture()
{
    CRtspPulisher publisher;
    QVERIFY(publisher.InitServer());
    const QString strStream = m_dir.filePath("key.h264");
    QVERIFY(MakeWithTool(strStream, {"--container", "h264", "--size", "320x240", "--frames", "5"}));
    QFile f(strStream);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The stream's first access unit, up to its key picture's slice.
    std::vector<uint8_t> unit;
    QByteArray sps;
    for (const auto& nal : mediakit::SplitAnnexB(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size())) {
        static const uint8_t kStart[4] = {0, 0, 0, 1};
        unit.insert(unit.end(), kStart, kStart + 4);
        unit.insert(unit.end(), nal.first, nal.first + nal.second);
        if (mediakit::H264NalType(nal.first) == 7)
            sps = QByteArray(reinterpret_cast<const char*>(nal.first), int(nal.second));
        if (mediakit::H264NalType(nal.first) == 5)
            break;
    }
    QVERIFY(!sps.isEmpty());

    QString strUrl;
    const int nId = StartBarePublication(&strUrl);
    QVERIFY(nId >= 0);
    QByteArray sdp;
    QCOMPARE(RtspDescribe(strUrl, 20000, &sdp), 200);
    QVERIFY2(sdp.contains("m=video") && !sdp.contains("sprop-parameter-sets"), sdp.constData());

    mediakit::CRtpPacketizer packetizer(mediakit::RtpCodec::H264, 96, 1234, 1);
    QVERIFY(packetizer.Packetize(unit.data(), unit.size(), 90000, [&](const uint8_t* p, size_t n) {
        return TRS_InputData(nId, 0, p, int(n)) == TRS_OK;
    }));
    QCOMPARE(RtspDescribe(strUrl, 20000, &sdp), 200);
    QVERIFY2(sdp.contains("sprop-parameter-sets=" + sps.toBase64() + ","), sdp.constData());
    QCOMPARE(TRS_DestoryPublish(nId), TRS_OK);
}

// A paused task's publication is described as any other, and a client that comes meanwhile gets
// its pictures when the task resumes.
void TestRtspSessions::clientDuringPauseStartsOnResume()
{
    TaskProbe probe;
    auto pThread = StartFileTask(m_strCamera, PROTOCOL_RTSP, CreateRandomStreamName(), &probe);
    QVERIFY(pThread);
    QVERIFY(waitFor([&] { return pThread->Publisher()->IsPublished(); }));
    const QString strUrl = LoopbackUrl(pThread->Publisher()->PublishName());
    const int nId = pThread->Publisher()->PublishId();
    QVERIFY(pThread->StopTask(pThread->TaskId(), false));
    QVERIFY(waitFor([&] { return probe.Last() == PUBLISH_STOPPED; }));

    QCOMPARE(RtspDescribe(strUrl), 200);
    QVERIFY(waitFor([&] { return TRS_GetClientCount(nId) == 0; }));
    QProcess client;
    client.start("/usr/bin/ffmpeg",
                 {"-v", "error", "-nostdin", "-rtsp_transport", "tcp", "-i", strUrl, "-an", "-map", "0:v:0",
                  "-frames:v", "25", "-f", "framemd5", "-"});
    QVERIFY(waitFor([&] { return TRS_GetClientCount(nId) == 1; }));
    QCOMPARE(client.state(), QProcess::Running);

    QVERIFY(pThread->SetTaskAndStart(QString(), QString(), QString(), 0, pThread->TaskId()));
    QVERIFY(waitFor([&] { return client.state() == QProcess::NotRunning; }, 60000));
    QCOMPARE(client.exitCode(), 0);
    const QByteArray err = client.readAllStandardError();
    QVERIFY2(err.isEmpty(), err.constData());
    QCOMPARE(client.readAllStandardOutput().count("\n0,"), 25);

    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(pThread->wait(10000));
}

// A TCP client's packets start at the number and time the answer to PLAY names (the delimiter,
// whose time the key picture after it shares) and follow one another under the source its SETUP
// answer names, one time a picture, 25 pictures a second; one
// that pauses gets nothing until it plays again, and then packets that follow one another again.
void TestRtspSessions::tcpClientNumberedAsAnnounced()
{
    auto pThread = StartFileTask(m_strCamera, PROTOCOL_RTSP, CreateRandomStreamName());
    QVERIFY(pThread);
    QVERIFY(waitFor([&] { return pThread->Publisher()->IsPublished(); }));
    const QString strUrl = LoopbackUrl(pThread->Publisher()->PublishName());
    RawTcpClient c(strUrl);
    QCOMPARE(c.Request("DESCRIBE", strUrl, "Accept: application/sdp\r\n"), 200);
    QCOMPARE(c.Request("SETUP", strUrl + "/stream=0", "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"), 200);
    const qint64 nSsrc = c.Field("ssrc", 16);
    QVERIFY(nSsrc >= 0);
    QCOMPARE(c.Request("PLAY", strUrl), 200);
    const qint64 nSeq = c.Field("seq"), nTime = c.Field("rtptime");
    QVERIFY(nSeq >= 0 && nTime >= 0);
    // The delimiter, then a second's pictures from the next key picture on.
    const auto pictures = [&c](size_t nFrom) {
        return std::count_if(c.packets.begin() + long(nFrom), c.packets.end(),
                             [](const RawTcpClient::Packet& p) { return p.marker; });
    };
    QVERIFY(waitFor(
        [&] {
            c.Read();
            return pictures(0) >= 26;
        },
        30000));
    QCOMPARE(int(c.packets[0].seq), int(nSeq));
    QCOMPARE(qint64(c.packets[0].ts), nTime);
    QCOMPARE(c.packets[1].ts, c.packets[0].ts); // the delimiter opens the key picture's access unit
    QCOMPARE(BrokenRun(c.packets, 0, uint32_t(nSsrc)), -1);
    std::vector<uint32_t> times;
    for (size_t i = 1; i < c.packets.size(); ++i) {
        if (c.packets[i].marker)
            times.push_back(c.packets[i].ts);
    }
    for (size_t i = 1; i < times.size(); ++i)
        QCOMPARE(int(times[i] - times[i - 1]), 3600);

    QCOMPARE(c.Request("PAUSE", strUrl), 200);
    // Pictures on their way when the answer went out may still come (the server learns of the pause
    // for its direct sending just after answering, later on a busy machine); then nothing: a second
    // without a packet comes, however long that takes.
    size_t nPaused = 0;
    QVERIFY(waitFor([&] {
        nPaused = c.packets.size();
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 1000)
            c.Read();
        return c.packets.size() == nPaused;
    }));

    QCOMPARE(c.Request("PLAY", strUrl), 200);
    const size_t nResumed = c.packets.size();
    QVERIFY(waitFor(
        [&] {
            c.Read();
            return pictures(nResumed) >= 10;
        },
        30000));
    QCOMPARE(BrokenRun(c.packets, nResumed, uint32_t(nSsrc)), -1);

    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(pThread->wait(10000));
}

// Sockets that send nothing, or a request one byte at a time, never cost a thread each and are
// closed after the idle time; a viewer that plays meanwhile and a new client are served as ever.
void TestRtspSessions::idleAndSlowConnectionsClosed()
{
    CRtspPulisher publisher;
    QVERIFY(publisher.InitServer());
    // Long enough to see every socket accepted first; then short.
    const ConnectionLimits limits(60000, 0);
    QVERIFY(limits.ok);
    auto pThread = StartFileTask(m_strCamera, PROTOCOL_RTSP, CreateRandomStreamName());
    QVERIFY(pThread);
    QVERIFY(waitFor([&] { return pThread->Publisher()->IsPublished(); }));
    const QString strUrl = LoopbackUrl(pThread->Publisher()->PublishName());
    LiveViewer viewer(strUrl, 320, 240);
    QVERIFY(waitFor([&] { return viewer.Codes().size() >= 25; }, 60000));

    const int nThreads = ThreadCount();
    const int nConnections = TRS_GetConnectionCount();
    Sockets silent, trickling;
    QVERIFY(silent.Open(TRS_GetPort(), 100));
    QVERIFY(trickling.Open(TRS_GetPort(), 5));
    const QByteArray request = "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n";
    int nByte = 0;
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        // A header line after another, never the empty line that would end the request.
        const char c = nByte < request.size() ? request[nByte] : "X: y\r\n"[(nByte - request.size()) % 6];
        ++nByte;
        for (auto& s : trickling.all) {
            if (s->state() == QAbstractSocket::ConnectedState)
                s->write(&c, 1);
        }
    });
    trickle.start(100);
    QVERIFY(waitFor([&] { return TRS_GetConnectionCount() >= nConnections + 105; }));
    // A pool of threads serves the connections, however many there are.
    QVERIFY2(ThreadCount() - nThreads <= 20,
             qPrintable(QStringLiteral("%1 more threads").arg(ThreadCount() - nThreads)));
    QCOMPARE(RtspDescribe(strUrl), 200);
    QCOMPARE(silent.Closed() + trickling.Closed(), 0);

    QCOMPARE(TRS_SetConnectionLimits(1500, 0, 1), TRS_OK);
    QVERIFY(waitFor([&] { return silent.Closed() == 100 && trickling.Closed() == 5; }, 30000));
    QVERIFY(nByte > 0); // they had sent part of a request
    // The viewer played on through it all, every picture in order.
    const size_t nAfter = viewer.codes.size();
    QVERIFY(waitFor([&] { return viewer.codes.size() >= nAfter + 25; }, 30000));
    QVERIFY(!viewer.Finished());
    QCOMPARE(MissingFrames(viewer.Codes(), 200), 0);
    QCOMPARE(RtspDescribe(strUrl), 200);

    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(pThread->wait(10000));
}

// One address holds at most so many connections: those beyond are closed at once, the others
// stay, and one that goes makes room for another.
void TestRtspSessions::connectionsCappedPerAddress()
{
    CRtspPulisher publisher;
    QVERIFY(publisher.InitServer());
    auto pThread = StartFileTask(m_strCamera, PROTOCOL_RTSP, CreateRandomStreamName());
    QVERIFY(pThread);
    QVERIFY(waitFor([&] { return pThread->Publisher()->IsPublished(); }));
    const QString strUrl = LoopbackUrl(pThread->Publisher()->PublishName());
    QVERIFY(waitFor([] { return TRS_GetConnectionCount() == 0; })); // earlier clients have gone
    const ConnectionLimits limits(60000, 10);
    QVERIFY(limits.ok);

    Sockets held;
    QVERIFY(held.Open(TRS_GetPort(), 15));
    QVERIFY(waitFor([&] { return held.Closed() == 5; }));
    QVERIFY(waitFor([] { return TRS_GetConnectionCount() == 10; }));
    QCOMPARE(held.Closed(), 5);
    QCOMPARE(RtspDescribe(strUrl, 10000), 0); // the eleventh is closed unanswered

    const auto open = std::find_if(held.all.begin(), held.all.end(), [](const std::unique_ptr<QTcpSocket>& s) {
        return s->state() == QAbstractSocket::ConnectedState;
    });
    QVERIFY(open != held.all.end());
    (*open)->disconnectFromHost();
    QVERIFY(waitFor([] { return TRS_GetConnectionCount() == 9; }));
    QCOMPARE(RtspDescribe(strUrl), 200);

    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(pThread->wait(10000));
}

QTEST_GUILESS_MAIN(TestRtspSessions)
#include "tst_publish_rtsp.moc"
