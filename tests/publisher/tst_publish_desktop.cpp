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
#include <utility>
#include <vector>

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

// What ffprobe or ffmpeg writes to its standard output (or to its log with bLog); empty on failure.
QByteArray ToolOutput(const QString& strTool, const QStringList& args, bool bLog = false)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/") + strTool, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return bLog ? p.readAllStandardError() : p.readAllStandardOutput();
}

// ffprobe's width, height and sample aspect ratio ("1:1", "0:1" when the stream names none) of the
// first video stream; empty on failure.
QStringList ProbeShape(const QString& strUrl)
{
    const QByteArray out =
        ToolOutput("ffprobe",
                   {"-v", "error", "-rtsp_transport", "tcp", "-select_streams", "v:0", "-show_entries",
                    "stream=width,height,sample_aspect_ratio", "-of", "csv=p=0", strUrl});
    if (out.isEmpty())
        return {};
    return QString::fromUtf8(out).trimmed().section('\n', 0, 0).split(',');
}

// The time stamps of a recording's video packets, in its own time base (milliseconds for Matroska).
std::vector<qint64> PacketTimes(const QString& strPath)
{
    std::vector<qint64> times;
    const QByteArray out = ToolOutput(
        "ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts", "-of", "csv=p=0", strPath});
    for (const QByteArray& line : out.trimmed().split('\n')) {
        if (!line.trimmed().isEmpty())
            times.push_back(line.trimmed().toLongLong());
    }
    return times;
}

// The H.264 pictures of a recording as their slice headers number them, read by ffmpeg's header
// tracer: for each picture whether it is an IDR picture, and its frame_num, which wraps at nWrap.
struct PictureNumbers {
    std::vector<std::pair<bool, int>> pictures;
    int nWrap = 0;
};

PictureNumbers ReadPictureNumbers(const QString& strPath)
{
    PictureNumbers r;
    const QByteArray log = ToolOutput("ffmpeg",
                                      {"-nostdin", "-v", "info", "-i", strPath, "-map", "0:v:0", "-c", "copy", "-bsf:v",
                                       "trace_headers", "-f", "null", "-"},
                                      true);
    int nNalType = -1, nFirstMb = -1;
    for (const QByteArray& line : log.split('\n')) {
        // "[trace_headers @ 0x...] <bit position> <syntax element> <bits> = <value>"
        const QList<QByteArray> t = line.simplified().split(' ');
        if (t.size() != 8 || t[0] != "[trace_headers" || t[6] != "=")
            continue;
        const int nValue = t[7].toInt();
        if (t[4] == "nal_unit_type")
            nNalType = nValue;
        else if (t[4] == "log2_max_frame_num_minus4")
            r.nWrap = 1 << (nValue + 4);
        else if (t[4] == "first_mb_in_slice")
            nFirstMb = nValue;
        else if (t[4] == "frame_num" && nFirstMb == 0)
            r.pictures.emplace_back(nNalType == 5, nValue);
    }
    return r;
}

// Pictures missing between those read: the encoder makes every picture a reference, so each one's
// frame_num is one more than the picture's before it, from 0 at an IDR picture.
int LostPictures(const PictureNumbers& n)
{
    int nLost = 0;
    for (size_t i = 1; i < n.pictures.size(); ++i) {
        if (!n.pictures[i].first)
            nLost += (n.pictures[i].second - n.pictures[i - 1].second - 1 + n.nWrap) % n.nWrap;
    }
    return nLost;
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

    // Fifty pictures, however long a busy machine takes to grab them. All of them decode, none went
    // missing on the way, and each keeps the time it was grabbed at: whole frame intervals apart (more
    // than one where the machine was too busy to grab), never a time the network moved.
    const QString strOut = m_dir.filePath(QStringLiteral("desktop-%1x%2.mkv").arg(nScreenWidth).arg(nScreenHeight));
    const int nPictures = 50;
    QVERIFY(RecordPictures(strUrl, nPictures, strOut));
    QCOMPARE(DecodeFile(strOut).nFrames, nPictures);
    const PictureNumbers numbers = ReadPictureNumbers(strOut);
    QCOMPARE(int(numbers.pictures.size()), nPictures);
    QVERIFY(numbers.nWrap > 0);
    QCOMPARE(LostPictures(numbers), 0);
    const std::vector<qint64> times = PacketTimes(strOut);
    QCOMPARE(int(times.size()), nPictures);
    const qint64 nIntervalMs = 40; // 25 a second; Matroska stamps in milliseconds
    // From the second on: ffmpeg's RTSP client (from any server) gives the first picture no time, and
    // the file then puts it at the second's.
    for (size_t i = 2; i < times.size(); ++i) {
        const qint64 nStep = times[i] - times[i - 1];
        const qint64 nIntervals = (nStep + nIntervalMs / 2) / nIntervalMs;
        // Within the rounding of the RTP clock and of the file's milliseconds.
        QVERIFY2(nIntervals >= 1 && qAbs(nStep - nIntervals * nIntervalMs) <= 2,
                 qPrintable(QStringLiteral("picture %1 came %2 ms after the one before").arg(i).arg(nStep)));
    }

    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(waitFor([&] { return probe.Last() == PUBLISH_STOPPED; }));
    QVERIFY(pThread->wait(10000));
    QVERIFY(!pThread->Publisher()->IsPublished());
}

QTEST_GUILESS_MAIN(TestPublishDesktop)
#include "tst_publish_desktop.moc"
