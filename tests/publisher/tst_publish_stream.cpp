// A camera stream served by the gst-rtsp-server fixture, republished under /live/ and read back by
// ffprobe and ffmpeg; sources that cannot be opened, carry nothing publishable or vanish.
#include "PublishFixtures.h"
#include "RtspFixtureProcess.h"
#include "ServerConfig.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class TestPublishStream : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void hlsEndsWhenSourceVanishes();
    void cameraRepublishedLive_data();
    void cameraRepublishedLive();
    void cameraPicturesWhole_data();
    void cameraPicturesWhole();
    void lateCameraKeepsItsTimes();
    void unpublishableSources_data();
    void unpublishableSources();
    void sourceVanishes();

private:
    std::unique_ptr<CThreadNetStream> StartTask(const QString& strUrl, int nProtocol, TaskProbe* pProbe = nullptr);
    QString CameraLaunch() const;
    QTemporaryDir m_dir;
    QString m_strCamera;
};

void TestPublishStream::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(PickServerPorts());
    // The fixture plays a camera file once, in real time, from the relay's connection on: when it
    // ends, the relay has nothing more to give. A row's waits, probes and recording take about 10 s
    // here but three times that on two cores under ThreadSanitizer, so the cameras last a minute.
    const QString duration = QStringLiteral("60");
    m_strCamera = m_dir.filePath("camera.mp4");
    QVERIFY(MakeWithTool(m_strCamera, {"--size", "320x240", "--duration", duration}));
    QVERIFY(MakeWithTool(m_dir.filePath("alaw.mkv"), {"--size", "320x240", "--duration", duration, "--audio", "pcma"}));
    QVERIFY(MakeWithTool(m_dir.filePath("mpeg4.mkv"),
                         {"--size", "320x240", "--duration", duration, "--codec", "mpeg4", "--audio", "pcmu"}));
}

void TestPublishStream::cleanupTestCase()
{
    QVERIFY(StopRtspServer());
    QVERIFY(StopHlsServer());
}

QString TestPublishStream::CameraLaunch() const
{
    return QStringLiteral("( filesrc location=%1 ! qtdemux ! h264parse ! rtph264pay name=pay0 pt=96 )")
        .arg(m_strCamera);
}

std::unique_ptr<CThreadNetStream> TestPublishStream::StartTask(const QString& strUrl, int nProtocol, TaskProbe* pProbe)
{
    auto pThread = std::make_unique<CThreadNetStream>();
    if (pProbe)
        pProbe->Watch(pThread.get());
    if (!pThread->SetTaskAndStart("camera", strUrl, CreateRandomStreamName(), nProtocol, NewTaskId()))
        return nullptr;
    return pThread;
}

// A camera that dies takes its HLS publication with it: players are not served its last segments
// as if it were still live.
void TestPublishStream::hlsEndsWhenSourceVanishes()
{
    RtspFixtureProcess camera;
    QVERIFY(camera.start(CameraLaunch()));
    TaskProbe probe;
    auto pThread = StartTask(QStringLiteral("rtsp://127.0.0.1:%1/test").arg(camera.port()), PROTOCOL_HLS, &probe);
    QVERIFY(pThread);
    QVERIFY(waitFor([&] { return pThread->Publisher()->IsPublished(); }));
    const QString strUrl = QStringLiteral("http://127.0.0.1:%1/%2")
                               .arg(CServerConfig::GetInstance()->GetHlsPort())
                               .arg(pThread->Publisher()->PublishName());
    QVERIFY(waitFor([&] { return !ProbeVideo(strUrl, 5000).isEmpty(); }, 30000));
    camera.kill();
    QVERIFY(waitFor([&] { return probe.Has(PUBLISH_FAILED); }, 30000));
    QVERIFY(waitFor([&] { return ProbeVideo(strUrl, 5000).isEmpty(); }, 20000));
    QVERIFY(!pThread->Publisher()->IsPublished());
    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(waitFor([&] { return probe.Last() == PUBLISH_STOPPED; }));
    QVERIFY(pThread->wait(10000));
}

void TestPublishStream::cameraRepublishedLive_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("launch"); // empty: the H.264 camera without sound
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("sound");
    const QString h264 = "h264,320,240";
    QTest::newRow("RTSP") << int(PROTOCOL_RTSP) << QString() << int(DET_AUDIO_NSUPPORT) << h264 << "";
    QTest::newRow("HLS") << int(PROTOCOL_HLS) << QString() << int(DET_AUDIO_NSUPPORT) << h264 << "";
    // Matroska: GStreamer's AVI demuxer stamps only the first frame, and the payloaders need them all.
    const QString alaw =
        "( filesrc location=%1 ! matroskademux name=d d.video_0 ! queue ! h264parse ! rtph264pay name=pay0 "
        "pt=96 d.audio_0 ! queue ! rtppcmapay name=pay1 )";
    QTest::newRow("RTSP, with A-law") << int(PROTOCOL_RTSP) << alaw.arg(m_dir.filePath("alaw.mkv")) << int(DET_OK)
                                      << h264 << "pcm_alaw";
    const QString mpeg4 =
        "( filesrc location=%1 ! matroskademux name=d d.video_0 ! queue ! mpeg4videoparse ! rtpmp4vpay "
        "name=pay0 pt=96 config-interval=1 d.audio_0 ! queue ! rtppcmupay name=pay1 )";
    QTest::newRow("HLS, MPEG-4 with u-law")
        << int(PROTOCOL_HLS) << mpeg4.arg(m_dir.filePath("mpeg4.mkv")) << int(DET_AUDIO_NSUPPORT) << "mpeg4,320,240"
        << "";
}

// The camera's video, and its sound where the protocol carries it, as a client reads them.
void TestPublishStream::cameraRepublishedLive()
{
    QFETCH(int, protocol);
    QFETCH(QString, launch);
    QFETCH(int, code);
    QFETCH(QString, video);
    QFETCH(QString, sound);
    RtspFixtureProcess camera;
    QVERIFY(camera.start(launch.isEmpty() ? CameraLaunch() : launch));
    TaskProbe probe;
    auto pThread = StartTask(QStringLiteral("rtsp://127.0.0.1:%1/test").arg(camera.port()), protocol, &probe);
    QVERIFY(pThread);
    QVERIFY(waitFor([&] { return probe.Has(PUBLISH_SUCCEEDED) || probe.Has(PUBLISH_FAILED); }));
    QVERIFY(!probe.Has(PUBLISH_FAILED));
    // Without sound, or with sound the protocol does not carry: the hint that the sound is not published.
    QCOMPARE(probe.codes.value(0), code);
    QVERIFY(waitFor([&] { return pThread->Publisher()->IsPublished(); }));

    QString strUrl;
    if (protocol == PROTOCOL_RTSP) {
        strUrl = LoopbackUrl(pThread->Publisher()->PublishName());
        QVERIFY2(strUrl.contains("/live/"), qPrintable(strUrl));
    } else {
        strUrl = QStringLiteral("http://127.0.0.1:%1/%2")
                     .arg(CServerConfig::GetInstance()->GetHlsPort())
                     .arg(pThread->Publisher()->PublishName());
        QVERIFY(waitFor([&] { return !ProbeVideo(strUrl, 5000).isEmpty(); }, 30000));
    }
    QCOMPARE(ProbeVideo(strUrl), video);
    QCOMPARE(ProbeAudio(strUrl), sound);
    const QString strOut = m_dir.filePath(QStringLiteral("live-%1.mkv").arg(QTest::currentDataTag()));
    QVERIFY(RecordUrl(strUrl, 3, strOut, {}, true));
    if (!sound.isEmpty())
        QVERIFY(CountAudioPackets(strOut) > 0);
    // A client's copy starts at a key frame: up to a second goes by before it.
    const DecodeResult dec = DecodeFile(strOut);
    QVERIFY2(dec.nFrames >= 50, qPrintable(QString::number(dec.nFrames)));
    QCOMPARE(dec.nGaps, 0);

    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(waitFor([&] { return probe.Last() == PUBLISH_STOPPED; }));
    QVERIFY(pThread->wait(10000));
    QVERIFY(!pThread->Publisher()->IsPublished());
}

void TestPublishStream::cameraPicturesWhole_data()
{
    AddSliceRows();
}

// A camera that sends each picture as several slices, relayed: a client over TCP and one over UDP
// each decode 50 pictures from their first packet on, every one whole, once and in order.
void TestPublishStream::cameraPicturesWhole()
{
    QFETCH(int, slices);
    QFETCH(int, bframes);
    const QString strFile = m_dir.filePath(QStringLiteral("sliced-%1-%2.mp4").arg(slices).arg(bframes));
    QVERIFY(MakeWithTool(strFile,
                         {"--size", "320x240", "--duration", "20", "--slices", QString::number(slices), "--bframes",
                          QString::number(bframes)}));
    RtspFixtureProcess camera;
    QVERIFY(camera.start(
        QStringLiteral("( filesrc location=%1 ! qtdemux ! h264parse ! rtph264pay name=pay0 pt=96 )").arg(strFile)));
    auto pThread = StartTask(QStringLiteral("rtsp://127.0.0.1:%1/test").arg(camera.port()), PROTOCOL_RTSP);
    QVERIFY(pThread);
    QVERIFY(waitFor([&] { return pThread->Publisher()->IsPublished(); }));
    const QString strUrl = LoopbackUrl(pThread->Publisher()->PublishName());
    VerifyWholePicturesOverTcpAndUdp(strUrl, 50, 500);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(pThread->wait(10000));
}

// A camera that falls behind (its machine too busy to run it for a second and a half, after which it
// sends what it held back at once) is relayed at its own times, as if it had kept time: each client
// still gets one picture every frame interval by the time stamps, none lost, whenever they arrive.
void TestPublishStream::lateCameraKeepsItsTimes()
{
    const QString strFile = m_dir.filePath(QStringLiteral("late.mp4"));
    QVERIFY(MakeWithTool(strFile, {"--size", "320x240", "--duration", "20", "--slices", "4"}));
    RtspFixtureProcess camera;
    QVERIFY(camera.start(
        QStringLiteral("( filesrc location=%1 ! qtdemux ! h264parse ! rtph264pay name=pay0 pt=96 )").arg(strFile)));
    auto pThread = StartTask(QStringLiteral("rtsp://127.0.0.1:%1/test").arg(camera.port()), PROTOCOL_RTSP);
    QVERIFY(pThread);
    QVERIFY(waitFor([&] { return pThread->Publisher()->IsPublished(); }));
    const QString strUrl = LoopbackUrl(pThread->Publisher()->PublishName());
    // The TCP client's tenth picture stops the camera, and this thread lets it go on: the clients
    // then wait in the middle of their hundred pictures.
    std::mutex mutex;
    std::condition_variable cv;
    bool bHeld = false, bDone = false; // guarded by mutex
    std::thread resume([&] {
        std::unique_lock<std::mutex> lk(mutex);
        cv.wait(lk, [&] { return bHeld || bDone; });
        if (!bHeld)
            return;
        lk.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        camera.hold(false);
    });
    VerifyWholePicturesOverTcpAndUdp(strUrl, 100, 500, [&](int nPictures) {
        if (nPictures != 10)
            return;
        std::lock_guard<std::mutex> lk(mutex);
        bHeld = camera.hold(true);
        cv.notify_all();
    });
    {
        std::lock_guard<std::mutex> lk(mutex);
        bDone = true;
        cv.notify_all();
    }
    resume.join();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(bHeld);
    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(pThread->wait(10000));
}

void TestPublishStream::unpublishableSources_data()
{
    QTest::addColumn<QString>("launch");
    QTest::addColumn<int>("code");
    QTest::newRow("nothing listens") << QString() << int(DET_NET_OPEN_FAILED);
    QTest::newRow("sound only") << "( audiotestsrc is-live=true ! alawenc ! rtppcmapay name=pay0 )"
                                << int(DET_SYS_NSUPPORT);
}

// The task fails with the code and can be removed afterwards; the servers keep serving.
void TestPublishStream::unpublishableSources()
{
    QFETCH(QString, launch);
    QFETCH(int, code);
    RtspFixtureProcess fixture;
    QString strUrl = QStringLiteral("rtsp://127.0.0.1:1/none");
    if (!launch.isEmpty()) {
        QVERIFY(fixture.start(launch));
        strUrl = QStringLiteral("rtsp://127.0.0.1:%1/test").arg(fixture.port());
    }
    TaskProbe probe;
    auto pThread = StartTask(strUrl, PROTOCOL_RTSP, &probe);
    QVERIFY(pThread);
    QVERIFY(waitFor([&] { return probe.Has(PUBLISH_FAILED); }, 30000));
    QVERIFY(probe.codes.contains(code));
    QVERIFY(!probe.Has(PUBLISH_SUCCEEDED));
    QVERIFY(!pThread->Publisher()->IsPublished());
    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(waitFor([&] { return probe.Last() == PUBLISH_STOPPED; }));
    QVERIFY(pThread->wait(10000));
}

// A camera that vanishes fails its task: the viewers of its publication end by themselves (over TCP
// and UDP) and its address is refused at once from then on (no client waits for pictures that will
// not come), while a healthy camera's publication beside it is served.
void TestPublishStream::sourceVanishes()
{
    RtspFixtureProcess camera, healthy;
    QVERIFY(camera.start(CameraLaunch()));
    QVERIFY(healthy.start(CameraLaunch()));
    TaskProbe probe;
    auto pThread = StartTask(QStringLiteral("rtsp://127.0.0.1:%1/test").arg(camera.port()), PROTOCOL_RTSP, &probe);
    auto pHealthy = StartTask(QStringLiteral("rtsp://127.0.0.1:%1/test").arg(healthy.port()), PROTOCOL_RTSP);
    QVERIFY(pThread && pHealthy);
    QVERIFY(waitFor([&] { return probe.Has(PUBLISH_SUCCEEDED); }));
    QVERIFY(waitFor([&] { return pThread->Publisher()->IsPublished() && pHealthy->Publisher()->IsPublished(); }));
    const QString strUrl = LoopbackUrl(pThread->Publisher()->PublishName());
    const QString strHealthy = LoopbackUrl(pHealthy->Publisher()->PublishName());
    QCOMPARE(RtspDescribe(strUrl), 200);
    LiveViewer tcp(strUrl, 320, 240, "tcp"), udp(strUrl, 320, 240, "udp");
    QVERIFY(waitFor([&] { return tcp.Codes().size() >= 10 && udp.Codes().size() >= 10; }, 60000));
    camera.kill();
    QVERIFY(waitFor([&] { return probe.Has(PUBLISH_FAILED); }, 30000));
    QVERIFY2(waitFor([&] { return tcp.Finished() && udp.Finished(); }, 15000), "a viewer still waits");
    QVERIFY(probe.codes.contains(DET_NET_OPEN_FAILED));
    // The failed task's publication goes with the failure, before any removal.
    QVERIFY(waitFor([&] { return !pThread->Publisher()->IsPublished(); }));
    QCOMPARE(RtspDescribe(strUrl), 404);
    QCOMPARE(RtspDescribe(strHealthy), 200);
    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(waitFor([&] { return probe.Last() == PUBLISH_STOPPED; }));
    QVERIFY(pThread->wait(10000));
    QCOMPARE(RtspDescribe(strUrl), 404);
    QCOMPARE(ProbeVideo(strHealthy), QStringLiteral("h264,320,240"));
    QVERIFY(pHealthy->StopTask(pHealthy->TaskId(), true));
    QVERIFY(pHealthy->wait(10000));
}

QTEST_GUILESS_MAIN(TestPublishStream)
#include "tst_publish_stream.moc"
