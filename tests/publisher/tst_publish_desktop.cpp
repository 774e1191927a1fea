// The desktop task: a clean failure without an X display, and the desktop of an Xvfb server
// published over RTSP and played by ffmpeg.
#include "PublishFixtures.h"
#include "ServerConfig.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestPublishDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void noDisplayFailsCleanly();
    void desktopUnderXvfb();

private:
    bool StartXvfb();
    QTemporaryDir m_dir;
    QProcess m_xvfb;
    QByteArray m_savedDisplay;
};

void TestPublishDesktop::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(PickServerPorts());
    m_savedDisplay = qgetenv("DISPLAY");
}

void TestPublishDesktop::cleanupTestCase()
{
    QVERIFY(StopRtspServer());
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }
    qputenv("DISPLAY", m_savedDisplay);
}

// Xvfb on the first free display number from 90 on; it says which once it is ready.
bool TestPublishDesktop::StartXvfb()
{
    for (int n = 90; n < 110; ++n) {
        if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
            || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            continue;
        m_xvfb.setProgram("Xvfb");
        m_xvfb.setArguments({QStringLiteral(":%1").arg(n), "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        m_xvfb.start();
        if (!m_xvfb.waitForStarted(5000))
            return false;
        const QString strSocket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        if (waitFor([&] { return QFile::exists(strSocket) || m_xvfb.state() == QProcess::NotRunning; }, 10000)
            && m_xvfb.state() == QProcess::Running) {
            qputenv("DISPLAY", QByteArray(":") + QByteArray::number(n));
            return true;
        }
    }
    return false;
}

void TestPublishDesktop::noDisplayFailsCleanly()
{
    qunsetenv("DISPLAY");
    auto pThread = std::make_unique<CThreadDesktop>();
    TaskProbe probe(pThread.get());
    QVERIFY(pThread->SetTaskAndStart("desktop", QString(), CreateRandomStreamName(), PROTOCOL_RTSP, NewTaskId()));
    QVERIFY(waitFor([&] { return probe.Has(PUBLISH_FAILED); }));
    QTest::qWait(300); // a success report would come within a pass of the run loop
    QVERIFY(probe.codes.contains(DET_ENCODER_FAILED));
    QVERIFY(!probe.Has(PUBLISH_SUCCEEDED));
    QVERIFY(!pThread->Publisher()->IsPublished());
    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(waitFor([&] { return probe.Last() == PUBLISH_STOPPED; }));
    QVERIFY(pThread->wait(10000));
}

void TestPublishDesktop::desktopUnderXvfb()
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty())
        QSKIP("no Xvfb");
    QVERIFY(StartXvfb());
    auto pThread = std::make_unique<CThreadDesktop>();
    TaskProbe probe(pThread.get());
    QVERIFY(pThread->SetTaskAndStart("desktop", QString(), CreateRandomStreamName(), PROTOCOL_RTSP, NewTaskId()));
    QVERIFY(waitFor([&] { return probe.Has(PUBLISH_SUCCEEDED) || probe.Has(PUBLISH_FAILED); }));
    QVERIFY(!probe.Has(PUBLISH_FAILED));
    QVERIFY(waitFor([&] { return pThread->Publisher()->IsPublished(); }));
    const QString strUrl = LoopbackUrl(pThread->Publisher()->PublishName());
    QVERIFY2(strUrl.contains("/live/"), qPrintable(strUrl));
    QCOMPARE(ProbeVideo(strUrl), QStringLiteral("h264,1280,720"));
    const QString strOut = m_dir.filePath("desktop.mkv");
    QVERIFY(RecordUrl(strUrl, 3, strOut));
    const DecodeResult dec = DecodeFile(strOut);
    // Three seconds of the grabber's own time (it stamps frames by their number): on a machine too
    // busy to grab 25 a second they take longer to come, but none is missing.
    QVERIFY2(dec.nFrames >= 50, qPrintable(QString::number(dec.nFrames)));
    QCOMPARE(dec.nGaps, 0);

    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(waitFor([&] { return probe.Last() == PUBLISH_STOPPED; }));
    QVERIFY(pThread->wait(10000));
    QVERIFY(!pThread->Publisher()->IsPublished());
}

QTEST_GUILESS_MAIN(TestPublishDesktop)
#include "tst_publish_desktop.moc"
