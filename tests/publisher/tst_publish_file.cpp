// A generated recording published over RTSP and HLS by the local-file task and read by real
// clients on 127.0.0.1; the task's states through its life.
#include "PublishFixtures.h"
#include "ServerConfig.h"
#include "TestSupport.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

class TestPublishLocalFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void rtspPlaysRecording();
    void stopFreesMount();
    void manyClientsEachGetEveryFrame();
    void wholePicturesOverTcpAndUdp_data();
    void wholePicturesOverTcpAndUdp();
    void reconnectStormAlwaysDescribed();
    void pauseStopsPicturesAtOnce();
    void hlsPlaysRecording();
    void carriesWhatTheCheckAllows_data();
    void carriesWhatTheCheckAllows();
    void hlsRefusesOtherPaths_data();
    void hlsRefusesOtherPaths();
    void badSources_data();
    void badSources();
    void otherProtocolNeverRuns();

private:
    QTemporaryDir m_dir;
    QString m_strRecording;
};

void TestPublishLocalFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(PickServerPorts());
    m_strRecording = m_dir.filePath("cam.ps");
    QVERIFY(MakeWithTool(m_strRecording, {"--container", "header+ps", "--size", "320x240", "--duration", "8"}));
}

void TestPublishLocalFile::cleanupTestCase()
{
    QVERIFY(StopRtspServer());
    QVERIFY(StopHlsServer());
}

void TestPublishLocalFile::rtspPlaysRecording()
{
    const QString strStream = CreateRandomStreamName();
    TaskProbe probe;
    auto pThread = StartFileTask(m_strRecording, PROTOCOL_RTSP, strStream, &probe);
    QVERIFY(pThread);
    QVERIFY(waitFor([&] { return probe.Has(PUBLISH_SUCCEEDED) || probe.Has(PUBLISH_FAILED); }));
    QVERIFY(!probe.Has(PUBLISH_FAILED));
    QVERIFY(waitFor([&] { return pThread->Publisher()->IsPublished(); }));
    const QString strUrl = pThread->Publisher()->PublishName();
    QVERIFY2(strUrl.endsWith("/vod/" + strStream), qPrintable(strUrl));

    const QString strLocal = LoopbackUrl(strUrl);
    QCOMPARE(ProbeVideo(strLocal), QStringLiteral("h264,320,240"));

    // Five seconds recorded while the file loops under the publisher: every frame decodes.
    const QString strOut = m_dir.filePath("rec.mkv");
    QVERIFY(RecordUrl(strLocal, 5, strOut));
    // ffmpeg's copy starts at a key frame: up to a second goes by before it.
    const DecodeResult dec = DecodeFile(strOut);
    QVERIFY2(dec.nFrames >= 100, qPrintable(QString::number(dec.nFrames)));
    QCOMPARE(dec.nGaps, 0);

    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(waitFor([&] { return probe.Has(PUBLISH_STOPPED); }));
    QVERIFY(pThread->wait(10000));
}

void TestPublishLocalFile::stopFreesMount()
{
    const QString strStream = CreateRandomStreamName();
    auto pThread = StartFileTask(m_strRecording, PROTOCOL_RTSP, strStream);
    QVERIFY(pThread);
    QVERIFY(waitFor([&] { return pThread->Publisher()->IsPublished(); }));
    const QString strLocal = LoopbackUrl(pThread->Publisher()->PublishName());
    QVERIFY(!ProbeVideo(strLocal).isEmpty());
    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(pThread->wait(10000));
    QVERIFY(!pThread->Publisher()->IsPublished());
    QVERIFY(ProbeVideo(strLocal, 15000).isEmpty());

    // The same name can be published again at once.
    auto pAgain = StartFileTask(m_strRecording, PROTOCOL_RTSP, strStream);
    QVERIFY(pAgain);
    QVERIFY(waitFor([&] { return pAgain->Publisher()->IsPublished(); }));
    QCOMPARE(ProbeVideo(strLocal), QStringLiteral("h264,320,240"));
}

// Twenty clients at once on one publication: each records ten seconds without a frame missing.
void TestPublishLocalFile::manyClientsEachGetEveryFrame()
{
    auto pThread = StartFileTask(m_strRecording, PROTOCOL_RTSP, CreateRandomStreamName());
    QVERIFY(pThread);
    QVERIFY(waitFor([&] { return pThread->Publisher()->IsPublished(); }));
    const QString strUrl = LoopbackUrl(pThread->Publisher()->PublishName());
    constexpr int kClients = 20;
    std::vector<std::unique_ptr<QProcess>> clients;
    for (int i = 0; i < kClients; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start("/usr/bin/ffmpeg",
                 {"-v", "error", "-nostdin", "-y", "-rtsp_transport", "tcp", "-i", strUrl, "-t", "10", "-an", "-c",
                  "copy", m_dir.filePath(QStringLiteral("client%1.mkv").arg(i))});
        clients.push_back(std::move(p));
    }
    QVERIFY(waitFor(
        [&] {
            return std::all_of(clients.begin(), clients.end(),
                               [](const std::unique_ptr<QProcess>& p) { return p->state() == QProcess::NotRunning; });
        },
        90000));
    for (int i = 0; i < kClients; ++i)
        QCOMPARE(clients[i]->exitCode(), 0);
    for (int i = 0; i < kClients; ++i) {
        const QString strClient = m_dir.filePath(QStringLiteral("client%1.mkv").arg(i));
        const DecodeResult dec = DecodeFile(strClient);
        // ffmpeg starts its copy at the first key frame: up to a second of the ten goes by before.
        // The ten seconds are the stream's own time, however slowly a busy machine delivers it.
        QVERIFY2(dec.nFrames >= 225, qPrintable(QStringLiteral("client %1: %2 frames").arg(i).arg(dec.nFrames)));
        QCOMPARE(dec.nGaps, 0);
        // Every picture in order, across the recording's loop (200 frames).
        const std::vector<int> codes = ReadFrameCodes(strClient);
        QCOMPARE(int(codes.size()), dec.nFrames);
        QCOMPARE(MissingFrames(codes, 200), 0);
    }
}

void TestPublishLocalFile::wholePicturesOverTcpAndUdp_data()
{
    AddSliceRows();
}

// A client over TCP and one over UDP each decode one whole pass of the recording (50 pictures)
// from their first packet on: no complaint of the decoder, every picture once and in order.
void TestPublishLocalFile::wholePicturesOverTcpAndUdp()
{
    QFETCH(int, slices);
    QFETCH(int, bframes);
    const QString strPath = m_dir.filePath(QStringLiteral("whole-%1-%2.ps").arg(slices).arg(bframes));
    QVERIFY(MakeWithTool(strPath,
                         {"--container", "header+ps", "--size", "320x240", "--frames", "50", "--slices",
                          QString::number(slices), "--bframes", QString::number(bframes)}));
    auto pThread = StartFileTask(strPath, PROTOCOL_RTSP, CreateRandomStreamName());
    QVERIFY(pThread);
    QVERIFY(waitFor([&] { return pThread->Publisher()->IsPublished(); }));
    const QString strUrl = LoopbackUrl(pThread->Publisher()->PublishName());
    VerifyWholePicturesOverTcpAndUdp(strUrl, 50, 50);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(pThread->wait(10000));
}

// Clients that come one right after another leaves are all served: each opens the publication
// and decodes its first picture, over TCP and UDP in turn.
void TestPublishLocalFile::reconnectStormAlwaysDescribed()
{
    const QString strPath = m_dir.filePath("storm.ps");
    QVERIFY(MakeWithTool(strPath, {"--container", "header+ps", "--size", "320x240", "--frames", "50", "--gop", "5"}));
    auto pThread = StartFileTask(strPath, PROTOCOL_RTSP, CreateRandomStreamName());
    QVERIFY(pThread);
    QVERIFY(waitFor([&] { return pThread->Publisher()->IsPublished(); }));
    const QString strUrl = LoopbackUrl(pThread->Publisher()->PublishName());
    for (int i = 0; i < 40; ++i) {
        const RtspPictures r = ReadRtspPictures(strUrl, i % 2 ? "udp" : "tcp", 1, 20000);
        const QByteArray where = QByteArray::number(i) + ": " + r.strError.toUtf8();
        QVERIFY2(r.bOpened, where.constData());
        QVERIFY2(r.strError.isEmpty(), where.constData());
        QVERIFY2(r.bFirstKey, where.constData());
        QVERIFY2(r.decoderLog.isEmpty(), qPrintable(r.decoderLog.join(" | ")));
    }
    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(pThread->wait(10000));
}

// A paused task stops its pictures at once, however much of a low-bit-rate file lies queued ahead of
// the pacing, and a resume goes on with the picture after the last one the viewers saw.
void TestPublishLocalFile::pauseStopsPicturesAtOnce()
{
    // About 40 kbit/s: the transform's input queue alone holds over a minute of it.
    QVERIFY(QFileInfo(m_strRecording).size() < 8 * 8000);
    TaskProbe probe;
    auto pThread = StartFileTask(m_strRecording, PROTOCOL_RTSP, CreateRandomStreamName(), &probe);
    QVERIFY(pThread);
    QVERIFY(waitFor([&] { return pThread->Publisher()->IsPublished(); }));
    LiveViewer viewer(LoopbackUrl(pThread->Publisher()->PublishName()), 320, 240);
    constexpr int kSecond = 25; // pictures
    QVERIFY(waitFor([&] { return viewer.Codes().size() >= size_t(2 * kSecond); }, 60000));

    const size_t nAtPause = viewer.codes.size();
    QVERIFY(pThread->StopTask(pThread->TaskId(), false));
    QVERIFY(waitFor([&] { return probe.Last() == PUBLISH_STOPPED; }));
    // No more than a second of the stream's own time follows the pause while it lasts, besides what was
    // already on its way when it came (the server's and the viewer's buffers: up to a second more on a
    // slow machine). Without the hold, every second of the pause brings a second of pictures.
    QVERIFY2(!waitFor([&] { return viewer.codes.size() > nAtPause + 2 * kSecond; }, 6000),
             qPrintable(QStringLiteral("%1 pictures after the pause").arg(viewer.codes.size() - nAtPause)));

    const size_t nPaused = viewer.codes.size();
    QVERIFY(pThread->SetTaskAndStart(QString(), QString(), QString(), 0, pThread->TaskId()));
    QVERIFY(waitFor([&] { return viewer.codes.size() >= nPaused + 2 * kSecond; }, 30000));
    // Every picture in order across the pause: none skipped, none repeated (the file loops at 200).
    const std::vector<int> codes = viewer.Codes();
    QCOMPARE(MissingFrames(codes, 200), 0);

    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(pThread->wait(10000));
}

namespace {

struct HttpResult {
    int nStatus = 0;
    QByteArray body;
    QByteArray cacheControl;
};

HttpResult HttpGet(const QString& strUrl)
{
    QNetworkAccessManager nam;
    QNetworkRequest req{QUrl(strUrl)};
    QNetworkReply* reply = nam.get(req);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    HttpResult r;
    r.nStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    r.cacheControl = reply->rawHeader("Cache-Control");
    reply->deleteLater();
    return r;
}

QString HlsBase()
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(CServerConfig::GetInstance()->GetHlsPort());
}

} // namespace

void TestPublishLocalFile::hlsPlaysRecording()
{
    const QString strStream = CreateRandomStreamName();
    auto pThread = StartFileTask(m_strRecording, PROTOCOL_HLS, strStream);
    QVERIFY(pThread);
    QVERIFY(waitFor([&] { return pThread->Publisher()->IsPublished(); }));
    QCOMPARE(pThread->Publisher()->PublishName(), strStream + ".m3u8");
    const QString strPlaylist = HlsBase() + strStream + ".m3u8";

    // Three segments (about six seconds of stream) before a player starts at the live edge.
    HttpResult list;
    QVERIFY(waitFor(
        [&] {
            list = HttpGet(strPlaylist);
            return list.body.count("#EXTINF") >= 3;
        },
        30000));
    QCOMPARE(list.nStatus, 200);
    QVERIFY2(list.cacheControl.contains("max-age=1"), list.cacheControl.constData());
    const QList<QByteArray> lines = list.body.split('\n');
    QByteArray segment;
    for (const QByteArray& line : lines) {
        if (line.endsWith(".ts"))
            segment = line;
    }
    QVERIFY(segment.startsWith(strStream.toUtf8() + "/"));
    const HttpResult seg = HttpGet(HlsBase() + QString::fromUtf8(segment));
    QCOMPARE(seg.nStatus, 200);
    QVERIFY2(seg.cacheControl.contains("immutable"), seg.cacheControl.constData());
    QVERIFY(seg.body.size() > 188 && seg.body.at(0) == 0x47);

    QCOMPARE(ProbeVideo(strPlaylist), QStringLiteral("h264,320,240"));
    const QString strOut = m_dir.filePath("hls.mkv");
    QVERIFY(RecordUrl(strPlaylist, 4, strOut));
    const DecodeResult dec = DecodeFile(strOut);
    QVERIFY2(dec.nFrames >= 95, qPrintable(QString::number(dec.nFrames)));
    QCOMPARE(dec.nGaps, 0);

    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(pThread->wait(10000));
    QCOMPARE(HttpGet(strPlaylist).nStatus, 404);
}

void TestPublishLocalFile::carriesWhatTheCheckAllows_data()
{
    QTest::addColumn<QStringList>("recording"); // mkrecording's options
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("code");      // the support check's
    QTest::addColumn<QString>("video"); // what ffprobe reads; empty: nothing is published
    QTest::addColumn<QString>("sound");
    const int rtsp = PROTOCOL_RTSP, hls = PROTOCOL_HLS;
    auto rec = [](const QString& container, const QString& codec, const QString& audio) {
        return QStringList{"--container", container, "--codec", codec, "--audio", audio};
    };
    QTest::newRow("RTSP, AVI, H.264, A-law") << rec("avi", "h264", "pcma") << rtsp << DET_OK << "h264,320,240"
                                             << "pcm_alaw";
    QTest::newRow("RTSP, PS, H.264, u-law") << rec("ps", "h264", "pcmu") << rtsp << DET_OK << "h264,320,240"
                                            << "pcm_mulaw";
    QTest::newRow("RTSP, headed PS, H.264, A-law")
        << rec("header+ps", "h264", "pcma") << rtsp << DET_OK << "h264,320,240"
        << "pcm_alaw";
    // The probe reads the transport stream's own map, where G.711 is private data of no codec.
    QTest::newRow("RTSP, headed TS, H.264, A-law")
        << rec("header+ts", "h264", "pcma") << rtsp << DET_AUDIO_NSUPPORT << "h264,320,240"
        << "";
    QTest::newRow("RTSP, TS, H.264, AAC") << rec("ts", "h264", "aac") << rtsp << DET_AUDIO_NSUPPORT << "h264,320,240"
                                          << "";
    QTest::newRow("RTSP, PS, MPEG-4") << rec("ps", "mpeg4", "none") << rtsp << DET_VIDEO_NSUPPORT << ""
                                      << "";
    QTest::newRow("RTSP, own container") << rec("own", "h264", "none") << rtsp << DET_SYS_NSUPPORT << ""
                                         << "";
    QTest::newRow("HLS, headed PS, MPEG-4, A-law")
        << rec("header+ps", "mpeg4", "pcma") << hls << DET_AUDIO_NSUPPORT << "mpeg4,320,240"
        << "";
    QTest::newRow("HLS, TS, MPEG-4") << rec("ts", "mpeg4", "none") << hls << DET_AUDIO_NSUPPORT << "mpeg4,320,240"
                                     << "";
    QTest::newRow("HLS, AVI, MPEG-4, u-law")
        << rec("avi", "mpeg4", "pcmu") << hls << DET_AUDIO_NSUPPORT << "mpeg4,320,240"
        << "";
    QTest::newRow("HLS, AVI, H.264, A-law") << rec("avi", "h264", "pcma") << hls << DET_AUDIO_NSUPPORT << "h264,320,240"
                                            << "";
    QTest::newRow("HLS, own container") << rec("own", "mpeg4", "none") << hls << DET_SYS_NSUPPORT << ""
                                        << "";
}

// Each source publishes what the support check allows on the protocol, with or without its sound,
// as real clients read it: codec and size, frames that decode, the sound stream and its packets.
void TestPublishLocalFile::carriesWhatTheCheckAllows()
{
    QFETCH(QStringList, recording);
    QFETCH(int, protocol);
    QFETCH(int, code);
    QFETCH(QString, video);
    QFETCH(QString, sound);
    const QString strPath = m_dir.filePath(QStringLiteral("carry-%1.%2").arg(QTest::currentDataTag()).arg("bin"));
    QVERIFY(MakeWithTool(strPath, recording + QStringList{"--size", "320x240", "--duration", "8"}));
    const QString strStream = CreateRandomStreamName();
    auto pThread = std::make_unique<CThreadLocalFile>();
    TaskProbe probe(pThread.get()); // before the start: the check's code is the first report
    QVERIFY(pThread->SetTaskAndStart("task", strPath, strStream, protocol, NewTaskId()));
    QVERIFY(waitFor([&] { return !probe.codes.isEmpty() && !probe.updates.isEmpty(); }));
    QCOMPARE(probe.codes.first(), code);
    if (video.isEmpty()) {
        QCOMPARE(probe.Last(), int(PUBLISH_FAILED));
        QVERIFY(!pThread->Publisher()->IsPublished());
    } else {
        QCOMPARE(probe.Last(), int(PUBLISH_SUCCEEDED));
        QVERIFY(waitFor([&] { return pThread->Publisher()->IsPublished(); }));
        const QString strUrl = protocol == PROTOCOL_RTSP ? LoopbackUrl(pThread->Publisher()->PublishName())
                                                         : HlsBase() + strStream + ".m3u8";
        if (protocol == PROTOCOL_HLS) // a player starts a few segments back from the live edge
            QVERIFY(waitFor([&] { return HttpGet(strUrl).body.count("#EXTINF") >= 3; }, 30000));
        QCOMPARE(ProbeVideo(strUrl), video);
        QCOMPARE(ProbeAudio(strUrl), sound);
        const QString strOut = m_dir.filePath(QStringLiteral("carry-%1.mkv").arg(QTest::currentDataTag()));
        QVERIFY(RecordUrl(strUrl, 4, strOut, {}, true));
        const DecodeResult dec = DecodeFile(strOut);
        // The copy starts at a key frame: up to a second of the four goes by before it.
        QVERIFY2(dec.nFrames >= 70, qPrintable(QString::number(dec.nFrames)));
        if (!sound.isEmpty())
            QVERIFY2(CountAudioPackets(strOut) > 0, qPrintable(QString::number(CountAudioPackets(strOut))));
    }
    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(waitFor([&] { return probe.Last() == PUBLISH_STOPPED; }));
    QVERIFY(pThread->wait(10000));
}

void TestPublishLocalFile::hlsRefusesOtherPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("parent folder") << "../etc/passwd";
    QTest::newRow("encoded parent folder") << "%2e%2e/%2e%2e/etc/passwd";
    QTest::newRow("unknown playlist") << "nosuchstream.m3u8";
    QTest::newRow("unknown segment") << "nosuchstream/0.ts";
    QTest::newRow("segment beside its folder") << "etc/../../0.ts";
    QTest::newRow("root") << "";
}

void TestPublishLocalFile::hlsRefusesOtherPaths()
{
    QFETCH(QString, path);
    CHtrlPublisher publisher;
    QVERIFY(publisher.InitServer());
    const HttpResult r = HttpGet(HlsBase() + path);
    QCOMPARE(r.nStatus, 404);
    QVERIFY(r.body.isEmpty());
}

void TestPublishLocalFile::badSources_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("code");
    QTest::newRow("garbage, RTSP") << QByteArray(100000, '\x5a') << int(PROTOCOL_RTSP) << int(DET_FAILED);
    QTest::newRow("garbage, HLS") << QByteArray(100000, '\x5a') << int(PROTOCOL_HLS) << int(DET_FAILED);
    QTest::newRow("empty file") << QByteArray() << int(PROTOCOL_RTSP) << int(DET_FAILED);
    QTest::newRow("missing file") << QByteArray("-") << int(PROTOCOL_RTSP) << int(DET_FAILED);
}

// A source the task cannot publish fails the task with the check's code; the servers go on serving.
void TestPublishLocalFile::badSources()
{
    QFETCH(QByteArray, content);
    QFETCH(int, protocol);
    QFETCH(int, code);
    const QString strPath = m_dir.filePath(QStringLiteral("bad%1.ps").arg(QTest::currentDataTag()[0] == 'g'));
    QFile::remove(strPath);
    if (content != "-") {
        QFile f(strPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    TaskProbe probe;
    auto pBad = StartFileTask(strPath, protocol, CreateRandomStreamName(), &probe);
    QVERIFY(pBad);
    QVERIFY(waitFor([&] { return probe.Has(PUBLISH_FAILED); }));
    QVERIFY(!probe.Has(PUBLISH_SUCCEEDED));
    QVERIFY(probe.codes.contains(code));
    QVERIFY(!pBad->Publisher()->IsPublished());

    // A good task beside it publishes as ever.
    auto pGood = StartFileTask(m_strRecording, PROTOCOL_RTSP, CreateRandomStreamName());
    QVERIFY(pGood);
    QVERIFY(waitFor([&] { return pGood->Publisher()->IsPublished(); }));
    QCOMPARE(ProbeVideo(LoopbackUrl(pGood->Publisher()->PublishName())), QStringLiteral("h264,320,240"));

    QVERIFY(pBad->StopTask(pBad->TaskId(), true));
    QVERIFY(waitFor([&] { return probe.Last() == PUBLISH_STOPPED; }));
    QVERIFY(pBad->wait(10000));
}

void TestPublishLocalFile::otherProtocolNeverRuns()
{
    CThreadLocalFile thread;
    TaskProbe probe(&thread);
    QVERIFY(!thread.SetTaskAndStart("task", m_strRecording, "abcde", 1, NewTaskId()));
    // Neither running nor finished: the run never began, so only the call itself could have reported.
    QVERIFY(!thread.isRunning());
    QVERIFY(!thread.isFinished());
    QCoreApplication::sendPostedEvents();
    QVERIFY(probe.updates.isEmpty());
    QVERIFY(probe.codes.isEmpty());
    QVERIFY(!thread.Publisher());
}

QTEST_GUILESS_MAIN(TestPublishLocalFile)
#include "tst_publish_file.moc"
