// A play window of the grid fed by the stream client from the RTSP fixture: streams the playback
// library cannot play.
#include "RtspFixtureProcess.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "CDlgShow.h"
#include "CPlayWnd.h"
#include "MessageBoxProbe.h"
#include "PlayerProbes.h"
#include "MessageBoxes.h"
#include "PlaylistTypes.h"
#include "TestMedia.h"

namespace {

QString Logged;
void Collect(QtMsgType, const QMessageLogContext&, const QString& strMsg)
{
    Logged += strMsg + '\n';
}

} // namespace

class TestStreamWindow : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(TestMedia::LoadEnglish());
    }

    void cleanup() { TakeBoxes(); }

    // Sound without pictures: the library refuses the stream. The user is told once, the window
    // stays as it was opened until closed, and the packets refused meanwhile are logged once with
    // their count instead of line by line.
    void audioOnlyStreamIsReportedOnce()
    {
        const QString strAudio = m_dir.filePath("audio.m4a");
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ffmpeg.start("/usr/bin/ffmpeg",
                     {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                      "-t", "20", "-c:a", "aac", strAudio});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        RtspFixtureProcess server;
        QVERIFY(
            server.start("( filesrc location=" + strAudio + " ! qtdemux ! aacparse ! rtpmp4gpay name=pay0 pt=97 )"));
        const QString strUrl = QStringLiteral("rtsp://127.0.0.1:%1/test").arg(server.port());

        HostedGrid host;
        CPlayWnd* pWnd = host.wnd;
        QVERIFY(pWnd);

        Logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(Collect);
        OpenInfo info;
        info.MediaType = MEDIA_SOURCE_NET_STREAM;
        info.FilePath = strUrl;
        const bool bOpened = pWnd->OpenMedia(&info);
        pWnd->PlayNotSync(false);
        const int nStateOpened = pWnd->GetPlayState();
        // Two seconds of sound is about a hundred refused packets.
        const bool bTold = QTest::qWaitFor([] { return ShownBoxCount() > 0; }, 5000);
        QTest::qWait(2000);
        const int nState = pWnd->GetPlayState();
        pWnd->Close();
        qInstallMessageHandler(previous);

        QVERIFY(bOpened);
        QVERIFY(bTold);
        const QList<ShownBox> boxes = TakeBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().strText, QString("Loading plug-in failed."));
        QCOMPARE(boxes.first().strTitle, QString("Hint"));
        QCOMPARE(nState, nStateOpened);
        QCOMPARE(Logged.count("Vidr_OpenStreamAdvanced Fail"), 1);
        QCOMPARE(Logged.count("Vidr_InputData audioData Fail"), 1);
        const QRegularExpressionMatch repeated =
            QRegularExpression("Vidr_InputData Fail repeated (\\d+) times").match(Logged);
        QVERIFY2(repeated.hasMatch(), qPrintable(Logged));
        QVERIFY2(repeated.captured(1).toInt() >= 20, qPrintable(repeated.captured(1)));
    }
};

QTEST_MAIN(TestStreamWindow)
#include "tst_streamwindow.moc"
