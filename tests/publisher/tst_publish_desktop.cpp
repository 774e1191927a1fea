// The desktop task: a clean failure without an X display, and the desktops of Xvfb servers of
// several shapes published over RTSP and played by ffmpeg, each keeping its shape.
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
    void desktopUnderXvfb_data();
    void desktopUnderXvfb();

private:
    bool StartXvfb(const QString& strScreen);
    void StopXvfb();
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
    StopXvfb();
    qputenv("DISPLAY", m_savedDisplay);
}

void TestPublishDesktop::StopXvfb()
{
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(5000)) {
            m_xvfb.kill();
            m_xvfb.waitForFinished(5000);
        }
    }
}

// Xvfb with one screen of the given "WxH" on the first free display number from 90 on; the socket
// appears once it is ready.
bool TestPublishDesktop::StartXvfb(const QString& strScreen)
{
    StopXvfb();
    for (int n = 90; n < 110; ++n) {
        if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
            || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            continue;
        m_xvfb.setProgram("Xvfb");
        m_xvfb.setArguments({QStringLiteral(":%1").arg(n), "-screen", "0", strScreen + "x24", "-nolisten", "tcp"});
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
    QVERIFY(!pThread->Publisher()->IsPublished());
    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    // The run reports a due start before it takes a stop, and its reports arrive in order: once the
    // stop's report is in, a success would be in too.
    QVERIFY(waitFor([&] { return probe.Last() == PUBLISH_STOPPED; }));
    QVERIFY(probe.codes.contains(DET_ENCODER_FAILED));
    QVERIFY(!probe.Has(PUBLISH_SUCCEEDED));
    QVERIFY(pThread->wait(10000));
}

namespace {

// ffprobe's width, height and sample aspect ratio ("1:1", "0:1" when the stream names none) of the
// first video stream; empty on failure.
QStringList ProbeShape(const QString& strUrl)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/ffprobe"),
            {"-v", "error", "-rtsp_transport", "tcp", "-select_streams", "v:0", "-show_entries",
             "stream=width,height,sample_aspect_ratio", "-of", "csv=p=0", strUrl});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().section('\n', 0, 0).split(',');
}

} // namespace

void TestPublishDesktop::desktopUnderXvfb_data()
{
    QTest::addColumn<int>("nScreenWidth");
    QTest::addColumn<int>("nScreenHeight");
    // The task asks for 1280 x 720 at most.
    QTest::newRow("16:10 larger than the box") << 1600 << 1000;
    QTest::newRow("16:10 at the box width") << 1280 << 800;
    QTest::newRow("16:9 full HD") << 1920 << 1080;
    QTest::newRow("4:3") << 1024 << 768;
    QTest::newRow("no exact 16:9, rounding") << 1366 << 768;
    QTest::newRow("portrait") << 720 << 1280;
    QTest::newRow("smaller than the box") << 800 << 600;
}

void TestPublishDesktop::desktopUnderXvfb()
{
    QFETCH(int, nScreenWidth);
    QFETCH(int, nScreenHeight);
    if (QStandardPaths::findExecutable("Xvfb").isEmpty())
        QSKIP("no Xvfb");
    QVERIFY(StartXvfb(QStringLiteral("%1x%2").arg(nScreenWidth).arg(nScreenHeight)));
    auto pThread = std::make_unique<CThreadDesktop>();
    TaskProbe probe(pThread.get());
    QVERIFY(pThread->SetTaskAndStart("desktop", QString(), CreateRandomStreamName(), PROTOCOL_RTSP, NewTaskId()));
    QVERIFY(waitFor([&] { return probe.Has(PUBLISH_SUCCEEDED) || probe.Has(PUBLISH_FAILED); }));
    QVERIFY(!probe.Has(PUBLISH_FAILED));
    QVERIFY(waitFor([&] { return pThread->Publisher()->IsPublished(); }));
    const QString strUrl = LoopbackUrl(pThread->Publisher()->PublishName());
    QVERIFY2(strUrl.contains("/live/"), qPrintable(strUrl));

    const QStringList shape = ProbeShape(strUrl);
    QCOMPARE(shape.size(), 3);
    const int w = shape[0].toInt(), h = shape[1].toInt();
    const QString strMsg = QStringLiteral("%1x%2 published as %3x%4 (sample aspect %5)")
                               .arg(nScreenWidth)
                               .arg(nScreenHeight)
                               .arg(w)
                               .arg(h)
                               .arg(shape[2]);
    // Square samples (stated, or not stated at all), so the shape of the picture is its size.
    QVERIFY2(shape[2] == "1:1" || shape[2] == "0:1" || shape[2] == "N/A", qPrintable(strMsg));
    QVERIFY2(w > 0 && h > 0 && w % 2 == 0 && h % 2 == 0, qPrintable(strMsg));
    QVERIFY2(w <= 1280 && h <= 720, qPrintable(strMsg));
    // The same shape as the screen, to within a pixel of rounding on the shorter way round.
    const qint64 nCross = qAbs(qint64(w) * nScreenHeight - qint64(h) * nScreenWidth);
    QVERIFY2(nCross <= qMax(nScreenWidth, nScreenHeight), qPrintable(strMsg));
    // As large as the box allows: it touches the box, or the screen fitted as it was.
    QVERIFY2(w >= 1279 || h >= 719 || (qAbs(w - nScreenWidth) <= 1 && qAbs(h - nScreenHeight) <= 1),
             qPrintable(strMsg));

    const QString strOut = m_dir.filePath(QStringLiteral("desktop-%1x%2.mkv").arg(nScreenWidth).arg(nScreenHeight));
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
