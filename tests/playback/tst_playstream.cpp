// A play window of the grid fed by real RTSP servers on 127.0.0.1 (the stream-client fixture).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "CDlgShow.h"
#include "CPlayWnd.h"
#include "MessageBoxProbe.h"
#include "PlayerProbes.h"
#include "PlaylistTypes.h"
#include "RtspFixtureProcess.h"
#include "TestMedia.h"
#include "TestSupport.h"
#include "Vidarun.h"

namespace {

// One fixture process per server; it quits when its stdin closes.
class RtspServer : public RtspFixtureProcess {
public:
    bool Start(const QString& strFile, const QStringList& extra = {})
    {
        const QString strLaunch =
            "( filesrc location=" + strFile + " ! qtdemux ! h264parse ! rtph264pay name=pay0 pt=96 )";
        return start(strLaunch, QStringList{"--port", "0", "--mount", "/test"} + extra);
    }
    void Stop() { stop(); }
    void Kill() { kill(); }
    QString Url() const { return QStringLiteral("rtsp://127.0.0.1:%1/test").arg(port()); }
};

OpenInfo StreamRequest(const QString& strUrl, int nMode)
{
    OpenInfo info;
    info.MediaType = MEDIA_SOURCE_NET_STREAM;
    info.FilePath = strUrl;
    info.TransmitMode = nMode;
    info.Port = 0;
    return info;
}

// The watchdog of the tests that need not wait out the player's 5 s.
constexpr int SHORT_WATCHDOG_MS = 1000;

// A grid with a main window as the boxes' parent, and its first play window.
struct Grid : HostedGrid {
    void ShortenWatchdog()
    {
        PlayWndTimings timings = wnd->GetTimings();
        timings.nNetStreamWatchdogMs = SHORT_WATCHDOG_MS;
        wnd->SetTimings(timings);
    }

    // Opens the stream and plays it as the grid's open-and-play does.
    bool Open(const QString& strUrl, int nMode = 0)
    {
        OpenInfo info = StreamRequest(strUrl, nMode);
        if (!wnd->OpenMedia(&info))
            return false;
        wnd->PlayNotSync(false); // may fail: the library stream opens only with the header
        return true;
    }
};

// Frames the library has shown for the window's port (0 until a picture is up).
unsigned int ShownFrames(CPlayWnd* pWnd)
{
    return pWnd->GetPort() >= 0 ? Vidr_GetCurrentFrameNum(pWnd->GetPort()) : 0;
}

// Waits until the window shows frames again: the frame number moves on by nFrames.
bool WaitForFramesToAdvance(CPlayWnd* pWnd, unsigned int nFrames, int nTimeoutMs = 10000)
{
    const unsigned int nStart = ShownFrames(pWnd);
    return QTest::qWaitFor([&] { return ShownFrames(pWnd) >= nStart + nFrames; }, nTimeoutMs);
}

// A test-pattern H.264 MP4 as cameras send it: no B-frames, a key frame every second.
QString MakeCameraRecording(const QString& strFolder, const QString& strName, int nSeconds)
{
    const QString strPath = QDir(strFolder).filePath(strName);
    const bool bMade =
        RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", QString::number(nSeconds), "-c:v",
                   "libx264", "-preset", "ultrafast", "-g", "25", "-bf", "0", "-pix_fmt", "yuv420p", strPath});
    return bMade ? strPath : QString();
}

} // namespace

class TestPlayStream : public QObject {
    Q_OBJECT

private:
    static QString s_logged;
    static void Collect(QtMsgType, const QMessageLogContext&, const QString& strMsg) { s_logged += strMsg + '\n'; }

    QTemporaryDir m_dir;
    QString m_strLong; // 60 s: plays for the whole test without ending
    RtspServer m_server;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(TestMedia::LoadEnglish());
        m_strLong = MakeCameraRecording(m_dir.path(), "long.mp4", 60);
        QVERIFY(!m_strLong.isEmpty());
        QVERIFY(m_server.Start(m_strLong));
        TakeBoxes();
    }

    void cleanup() { TakeBoxes(); }

    // The stream plays; Stop drops the connection and keeps the library stream, Play reconnects
    // with the same address, mode and port.
    void playsStopsAndReconnects_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("TCP") << 0;
        QTest::newRow("UDP") << 1;
    }
    void playsStopsAndReconnects()
    {
        QFETCH(int, mode);
        Grid g;
        g.ShortenWatchdog();
        QSignalSpy sound(g.wnd, &CPlayWnd::Sig_NetStreamStartSound);
        QVERIFY(g.Open(m_server.Url(), mode));
        QCOMPARE(g.wnd->GetMediaType(), int(MEDIA_SOURCE_NET_STREAM));
        QCOMPARE(g.wnd->GetFilePath(), m_server.Url());
        QVERIFY(g.wnd->GetClientId() >= 0);
        QVERIFY(sound.wait(10000));
        QCOMPARE(sound.first().first().toInt(), 0);
        QCOMPARE(g.wnd->GetPlayState(), int(PLAY_STATE_PLAYING));
        QVERIFY(WaitForFramesToAdvance(g.wnd, 25));
        // Streams have no length: the progress stays at its start.
        QCOMPARE(g.wnd->GetFileTotalFrames(), 0u);
        QCOMPARE(g.wnd->GetCurrentFrameNum(), 0u);

        QVERIFY(g.wnd->Stop());
        QCOMPARE(g.wnd->GetPlayState(), int(PLAY_STATE_STOPPED));
        QCOMPARE(g.wnd->GetClientId(), -1);

        QVERIFY(g.wnd->PlayNotSync(false));
        QVERIFY(g.wnd->GetClientId() >= 0);
        QCOMPARE(g.wnd->GetTransmitMode(), mode);
        QCOMPARE(g.wnd->GetFilePath(), m_server.Url());
        QVERIFY(sound.wait(10000));
        QVERIFY(WaitForFramesToAdvance(g.wnd, 25));
        // Beyond the watchdog: a stream that delivers stays open.
        QTest::qWait(SHORT_WATCHDOG_MS + 500);
        QCOMPARE(g.wnd->GetPlayState(), int(PLAY_STATE_PLAYING));
        QVERIFY(TakeBoxes().isEmpty());

        QVERIFY(g.wnd->Close());
        QCOMPARE(g.wnd->GetPlayState(), int(PLAY_STATE_CLOSED));
        QCOMPARE(g.wnd->GetMediaType(), int(MEDIA_SOURCE_NONE));
        QCOMPARE(g.wnd->GetClientId(), -1);
    }

    // A server that goes away, or that falls silent after the header, closes the window with
    // "Network disconnected." under "Hint". The silent server meets the player's own 5 s watchdog.
    void lostStreamClosesTheWindow_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("server killed") << false;
        QTest::newRow("silent after the header") << true;
    }
    void lostStreamClosesTheWindow()
    {
        QFETCH(bool, silent);
        RtspServer server;
        QVERIFY(server.Start(m_strLong, silent ? QStringList{"--silent"} : QStringList{}));
        Grid g;
        QSignalSpy sound(g.wnd, &CPlayWnd::Sig_NetStreamStartSound);
        QSignalSpy status(g.wnd, &CPlayWnd::Sig_UpdateCtrlStatus);
        QVERIFY(g.Open(server.Url()));
        QVERIFY(sound.wait(10000));
        QElapsedTimer sinceHeader;
        sinceHeader.start();
        if (!silent) {
            QVERIFY(WaitForFramesToAdvance(g.wnd, 10));
            server.Kill();
        }
        QVERIFY(QTest::qWaitFor([&] { return g.wnd->GetPlayState() == PLAY_STATE_CLOSED; }, 15000));
        if (silent)
            QVERIFY2(sinceHeader.elapsed() >= 4500, qPrintable(QString::number(sinceHeader.elapsed())));
        QCOMPARE(g.wnd->GetMediaType(), int(MEDIA_SOURCE_NONE));
        QCOMPARE(g.wnd->GetClientId(), -1);
        QCOMPARE(status.count(), 1);
        const QList<ShownBox> boxes = TakeBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().strText, QString("Network disconnected."));
        QCOMPARE(boxes.first().strTitle, QString("Hint"));
        // The window is usable again afterwards.
        QVERIFY(g.Open(m_server.Url()));
        QVERIFY(sound.wait(10000));
    }

    // Stopping or closing before the watchdog fires cancels it: nothing closes later, not
    // even a file opened in the window in the meantime.
    void stopOrCloseCancelsTheWatchdog_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("stop") << false;
        QTest::newRow("close, then a file") << true;
    }
    void stopOrCloseCancelsTheWatchdog()
    {
        QFETCH(bool, close);
        RtspServer silentServer;
        QVERIFY(silentServer.Start(m_strLong, {"--silent"}));
        Grid g;
        g.ShortenWatchdog();
        QSignalSpy sound(g.wnd, &CPlayWnd::Sig_NetStreamStartSound);
        QVERIFY(g.Open(silentServer.Url()));
        QVERIFY(sound.wait(10000));
        QTest::qWait(SHORT_WATCHDOG_MS / 5);
        if (close) {
            QVERIFY(g.wnd->Close());
            const QString strFile = TestMedia::MakeRecording(m_dir.path(), "short.mp4", 160, 120, 25, 30);
            QVERIFY(g.wnd->OpenFile(strFile, QString()));
            QVERIFY(g.wnd->PlayNotSync(false));
        } else {
            QVERIFY(g.wnd->Stop());
        }
        QTest::qWait(SHORT_WATCHDOG_MS + 500);
        QCOMPARE(g.wnd->GetPlayState(), int(close ? PLAY_STATE_PLAYING : PLAY_STATE_STOPPED));
        QVERIFY(TakeBoxes().isEmpty());
    }

    // A port nobody listens on (the server's own, once it is gone): the window stays closed, and
    // the log lines about it never carry the password.
    void connectionFailureLeavesTheWindowClosed_data()
    {
        QTest::addColumn<QString>("credentials");
        QTest::newRow("plain") << QString();
        QTest::newRow("with a password") << QString("viewer:S3cret@");
    }
    void connectionFailureLeavesTheWindowClosed()
    {
        QFETCH(QString, credentials);
        Grid g;
        RtspServer gone;
        QVERIFY(gone.Start(m_strLong));
        const QString strUrl = QString(gone.Url()).replace("rtsp://", "rtsp://" + credentials);
        gone.Stop();
        s_logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(&TestPlayStream::Collect);
        const bool bOpened = g.Open(strUrl);
        qInstallMessageHandler(previous);
        QVERIFY(!bOpened);
        QVERIFY(!s_logged.isEmpty());
        QVERIFY2(!s_logged.contains("S3cret"), qPrintable(s_logged));
        QCOMPARE(g.wnd->GetPlayState(), int(PLAY_STATE_CLOSED));
        QCOMPARE(g.wnd->GetMediaType(), int(MEDIA_SOURCE_NONE));
        QCOMPARE(g.wnd->GetClientId(), -1);
        const QList<ShownBox> boxes = TakeBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().strText, QString("Opening conversation failed."));
        QCOMPARE(boxes.first().strTitle, QString("Hint"));
    }

    // Closing, reopening and deleting windows while packets arrive: no callback may outlive them.
    void closeWhileDataFlows()
    {
        for (int i = 0; i < 6; ++i) {
            Grid g;
            QSignalSpy sound(g.wnd, &CPlayWnd::Sig_NetStreamStartSound);
            QVERIFY(g.Open(m_server.Url()));
            QVERIFY(sound.wait(10000));
            QTest::qWait(50 * i);
            if (i % 2 == 0) {
                QVERIFY(g.wnd->Close());
                QVERIFY(g.Open(m_server.Url(), i % 4 == 0 ? 1 : 0));
                QTest::qWait(30 * i);
            }
            // The grid and its windows go while the stream still runs.
        }
        QTest::qWait(200);
        QVERIFY(TakeBoxes().isEmpty());
    }
};

QString TestPlayStream::s_logged;

QTEST_MAIN(TestPlayStream)
#include "tst_playstream.moc"
