// The Open URL dialog against the real stream client and RTSP server on 127.0.0.1, plus the probe's
// rules on their own: the handle's life through a recording stand-in of the client, the messages per
// result, the port field and the masking of credentials in log lines.
#include "InputURLDlg.h"

#include "CLanguageParser.h"
#include "MessageBoxProbe.h"
#include "RtspFixtureProcess.h"
#include "SkinButtons.h"
#include "TestSupport.h"
#include "TextLabel.h"
#include "WidgetsEx.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// The gst-rtsp-server fixture: one process per server, quits when its stdin closes.
class RtspServer : public RtspFixtureProcess {
public:
    bool Start(const QString& strLaunch, const QStringList& extra = {})
    {
        return start(strLaunch, QStringList{"--port", "0", "--mount", "/test"} + extra);
    }
    void Stop() { stop(); }
    int Port() const { return port(); }
};

int ClosedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort(); // nobody listens there once the server is gone
}

// ---- a recording stand-in of the client, for the handle's life --------------------------------------

struct FakeClient {
    QStringList calls;
    int nCreateResult = 7;
    int nSetModeResult = 0;
    int nOpenResult = 0;
    int nLive = 0;
    int nTimeoutMs = 0;
    QByteArray baUrl;
};
FakeClient* g_pFake = nullptr;

int FakeCreate(const char* szUrl, int nReserved)
{
    g_pFake->calls << QStringLiteral("Create(%1)").arg(nReserved);
    g_pFake->baUrl = szUrl;
    if (g_pFake->nCreateResult != -1)
        ++g_pFake->nLive;
    return g_pFake->nCreateResult;
}
int FakeSetTimeout(int lHandle, int nTimeoutMs)
{
    g_pFake->calls << QStringLiteral("SetTimeout(%1)").arg(lHandle);
    g_pFake->nTimeoutMs = nTimeoutMs;
    return 0;
}
int FakeSetTransmitMode(int lHandle, int nMode, int nPort)
{
    g_pFake->calls << QStringLiteral("SetTransmitMode(%1,%2,%3)").arg(lHandle).arg(nMode).arg(nPort);
    return g_pFake->nSetModeResult;
}
int FakeOpen(int lHandle, TRC_DataCallBack pfnData, void*)
{
    g_pFake->calls << QStringLiteral("Open(%1)").arg(lHandle);
    if (pfnData) {
        // The client may hand over the session description before the probe closes.
        char szSdp[] = "v=0\r\n";
        pfnData(lHandle, TRC_DATA_SDP, reinterpret_cast<BYTE*>(szSdp), 5, nullptr);
    }
    return g_pFake->nOpenResult;
}
int FakeClose(int lHandle)
{
    g_pFake->calls << QStringLiteral("Close(%1)").arg(lHandle);
    return 0;
}
int FakeDestroy(int lHandle)
{
    g_pFake->calls << QStringLiteral("Destroy(%1)").arg(lHandle);
    --g_pFake->nLive;
    return 0;
}
const UrlProbe::ClientCalls kFakeCalls = {FakeCreate, FakeSetTimeout, FakeSetTransmitMode,
                                          FakeOpen,   FakeClose,      FakeDestroy};

// ---- log capture ----------------------------------------------------------------------------------

QMutex g_logMutex;
QStringList g_logLines;
QtMessageHandler g_pPreviousHandler = nullptr;

void CaptureLog(QtMsgType type, const QMessageLogContext& context, const QString& strMessage)
{
    {
        QMutexLocker locker(&g_logMutex);
        g_logLines << strMessage;
    }
    if (g_pPreviousHandler)
        g_pPreviousHandler(type, context, strMessage);
}

} // namespace

class TestInputURLDlg : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_strH264;
    RtspServer m_server;     // open to everyone
    RtspServer m_authServer; // wants viewer / S3cret

    QString Launch() const
    {
        return "( filesrc location=" + m_strH264 + " ! qtdemux ! h264parse ! rtph264pay name=pay0 pt=96 )";
    }

    // A dialog as the main window runs it: built, sized, shown.
    static void Prepare(InputURLDlg& dlg)
    {
        QVERIFY(dlg.Init());
        dlg.resize(380, 180);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    }

    // Fills the form the way a user does: the mode through the list (which runs its slot), then the port.
    static void Fill(InputURLDlg& dlg, const QString& strUrl, int nMode, const QString& strPort)
    {
        dlg.GetURLEdit()->setText(strUrl);
        dlg.GetTransmitModeCombo()->setCurrentIndex(nMode);
        if (nMode == UrlProbe::MODE_HTTP)
            dlg.GetPortEdit()->setText(strPort);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(2));
        QVERIFY(m_dir.isValid());
        m_strH264 = m_dir.filePath("h264.mp4");
        QVERIFY(RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "2", "-pix_fmt", "yuv420p",
                           "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-bf", "0", m_strH264}));
        QVERIFY(m_server.Start(Launch()));
        QVERIFY(m_authServer.Start(Launch(), {"--user", "viewer", "--pass", "S3cret"}));
        TakeBoxes();
    }

    void cleanup() { TakeBoxes(); }

    // ---- the dialog against real servers ------------------------------------------------------

    void okProbesTheStream_data()
    {
        QTest::addColumn<QString>("peer"); // which server the URL's "%1" port is taken from
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("port");    // typed into the port field (HTTP only); "%1" = the server's port
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<int>("expectedPort");

        const int tcp = UrlProbe::MODE_TCP, udp = UrlProbe::MODE_UDP, http = UrlProbe::MODE_HTTP;
        QTest::newRow("good URL over TCP") << "open"
                                           << "rtsp://127.0.0.1:%1/test" << tcp << ""
                                           << "" << 0;
        QTest::newRow("good URL over UDP") << "open"
                                           << "rtsp://127.0.0.1:%1/test" << udp << ""
                                           << "" << 0;
        // The URL names a port nobody serves; the port row carries the tunnel's real one.
        QTest::newRow("HTTP tunnel through the port row") << "open"
                                                          << "rtsp://127.0.0.1:%2/test" << http << "%1"
                                                          << "" << -1;
        QTest::newRow("right credentials") << "auth"
                                           << "rtsp://viewer:S3cret@127.0.0.1:%1/test" << tcp << ""
                                           << "" << 0;
        QTest::newRow("refused") << "closed"
                                 << "rtsp://127.0.0.1:%1/test" << tcp << ""
                                 << "Connection failed." << 0;
        QTest::newRow("wrong path") << "open"
                                    << "rtsp://127.0.0.1:%1/nothing" << tcp << ""
                                    << "Unsupported protocol type." << 0;
        QTest::newRow("unknown scheme") << "none"
                                        << "foo://127.0.0.1/x" << tcp << ""
                                        << "Unsupported protocol type." << 0;
        QTest::newRow("wrong credentials") << "auth"
                                           << "rtsp://viewer:wrong@127.0.0.1:%1/test" << tcp << ""
                                           << "Authentication information error." << 0;
        QTest::newRow("no credentials") << "auth"
                                        << "rtsp://127.0.0.1:%1/test" << udp << ""
                                        << "Authentication information error." << 0;
        QTest::newRow("silent server") << "silent"
                                       << "rtsp://127.0.0.1:%1/test" << tcp << ""
                                       << "Connection timed out." << 0;
        // Blanks are an address, not an empty one: probed, and refused by the client.
        QTest::newRow("blanks only") << "none"
                                     << "   " << tcp << ""
                                     << "Unsupported protocol type." << 0;
        QTest::newRow("empty") << "none"
                               << "" << tcp << ""
                               << "The URL is empty." << 0;
        // Set without the field's validator: refused before any connection.
        QTest::newRow("port above the range") << "open"
                                              << "rtsp://127.0.0.1:%2/test" << http << "65536"
                                              << "Connection failed." << 0;
    }

    // OK makes one probe: a stream that opens accepts the dialog with the entries as typed; every
    // failure shows its text under "Hint", within the probe's time-out, and keeps the dialog and
    // its entries.
    void okProbesTheStream()
    {
        QFETCH(QString, peer);
        QFETCH(QString, url);
        QFETCH(int, mode);
        QFETCH(QString, port);
        QFETCH(QString, message);
        QFETCH(int, expectedPort);

        QTcpServer silent;
        int nPort = 0;
        if (peer == "open")
            nPort = m_server.Port();
        else if (peer == "auth")
            nPort = m_authServer.Port();
        else if (peer == "closed")
            nPort = ClosedPort();
        else if (peer == "silent") {
            QVERIFY(silent.listen(QHostAddress::LocalHost)); // the kernel accepts, nobody answers
            nPort = silent.serverPort();
        }
        url.replace("%1", QString::number(nPort)).replace("%2", QString::number(ClosedPort()));
        port.replace("%1", QString::number(nPort));
        if (expectedPort == -1)
            expectedPort = nPort;

        InputURLDlg dlg;
        Prepare(dlg);
        Fill(dlg, url, mode, port);

        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(dlg.GetOKButton(), Qt::LeftButton);
        const qint64 nElapsedMs = timer.elapsed();
        const QList<ShownBox> boxes = TakeBoxes();

        QString strUrl;
        int nMode = -1, nGotPort = -1;
        QVERIFY(dlg.GetInput(strUrl, nMode, nGotPort));
        QCOMPARE(strUrl, url);
        QCOMPARE(nMode, mode);
        if (message.isEmpty()) {
            QVERIFY2(boxes.isEmpty(), boxes.isEmpty() ? "" : qPrintable(boxes.first().strText));
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            QVERIFY(!dlg.isVisible());
            QCOMPARE(nGotPort, expectedPort);
            return;
        }
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().strText, message);
        QCOMPARE(boxes.first().strTitle, QStringLiteral("Hint"));
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.GetURLEdit()->text(), url);
        QCOMPARE(dlg.GetTransmitModeCombo()->currentIndex(), mode);
        if (mode == UrlProbe::MODE_HTTP)
            QCOMPARE(dlg.GetPortEdit()->text(), port);

        if (peer == "silent") {
            // The probe hands its time-out to the client (probeCalls) and the client keeps to the
            // one it is given; here the dialog is seen to wait for it rather than fail at once.
            QVERIFY2(nElapsedMs >= UrlProbe::kProbeTimeoutMs - 100, qPrintable(QString::number(nElapsedMs)));
            // One press, one connection attempt.
            int nConnections = 0;
            while (silent.hasPendingConnections() || silent.waitForNewConnection(200)) {
                delete silent.nextPendingConnection();
                ++nConnections;
            }
            QCOMPARE(nConnections, 1);
        }
    }

    // The caller's road: exec returns accepted after a good probe, and GetInput gives address, mode
    // and port; a failed probe first leaves the modal dialog running.
    void execAcceptsAfterAFailedTry()
    {
        InputURLDlg dlg;
        QVERIFY(dlg.Init());
        dlg.resize(380, 180);
        const QString strBad = QStringLiteral("rtsp://127.0.0.1:%1/nothing").arg(m_server.Port());
        const QString strGood = QStringLiteral("rtsp://127.0.0.1:%1/test").arg(ClosedPort());
        QList<ShownBox> boxesAfterFirst;
        bool bStillRunning = false;
        QTimer::singleShot(0, &dlg, [&] {
            Fill(dlg, strBad, UrlProbe::MODE_TCP, QString());
            dlg.GetOKButton()->click();
            boxesAfterFirst = TakeBoxes();
            bStillRunning = dlg.isVisible() && QApplication::activeModalWidget() == &dlg;
            // The second try tunnels through HTTP on the port row, the URL's own port being wrong.
            Fill(dlg, strGood, UrlProbe::MODE_HTTP, QString::number(m_server.Port()));
            dlg.GetOKButton()->click();
        });
        QCOMPARE(dlg.exec(), int(QDialog::Accepted));
        QCOMPARE(boxesAfterFirst.size(), 1);
        QCOMPARE(boxesAfterFirst.first().strText, QStringLiteral("Unsupported protocol type."));
        QVERIFY(bStillRunning);
        QVERIFY(TakeBoxes().isEmpty());

        QString strUrl;
        int nMode = -1, nPort = -1;
        QVERIFY(dlg.GetInput(strUrl, nMode, nPort));
        QCOMPARE(strUrl, strGood);
        QCOMPARE(nMode, int(UrlProbe::MODE_HTTP));
        QCOMPARE(nPort, m_server.Port());
    }

    void cancelMakesNoProbe()
    {
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        InputURLDlg dlg;
        Prepare(dlg);
        Fill(dlg, QStringLiteral("rtsp://127.0.0.1:%1/test").arg(listener.serverPort()), 0, QString());
        QTest::mouseClick(dlg.GetCancelButton(), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(!dlg.isVisible());
        QVERIFY(TakeBoxes().isEmpty());
        QVERIFY(!listener.waitForNewConnection(300));
    }

    // ---- texts and frame ------------------------------------------------------------------------

    void texts_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("empty");
        QTest::addColumn<QString>("information");
        QTest::newRow("English") << 2 << "Open URL"
                                 << "URL:"
                                 << "Connection Mode:"
                                 << "Port No.:"
                                 << "The URL is empty."
                                 << "Hint";
        QTest::newRow("Chinese") << 1 << QString::fromUtf8("打开URL") << "URL:" << QString::fromUtf8("连接方式:")
                                 << QString::fromUtf8("端口号:") << QString::fromUtf8("URL为空")
                                 << QString::fromUtf8("提醒");
    }

    // The captions carry the table's text and a colon; the frame shows only title, close, OK and Cancel.
    void texts()
    {
        QFETCH(int, language);
        QFETCH(QString, title);
        QFETCH(QString, url);
        QFETCH(QString, mode);
        QFETCH(QString, port);
        QFETCH(QString, empty);
        QFETCH(QString, information);

        QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(language));
        {
            InputURLDlg dlg;
            Prepare(dlg);
            QCOMPARE(dlg.GetTitleLabel()->text(), title);
            QCOMPARE(dlg.GetURLLabel()->text(), url);
            QCOMPARE(dlg.GetTransmitModeLabel()->text(), mode);
            QCOMPARE(dlg.GetPortLabel()->text(), port);
            const QStringList items{dlg.GetTransmitModeCombo()->itemText(0), dlg.GetTransmitModeCombo()->itemText(1),
                                    dlg.GetTransmitModeCombo()->itemText(2)};
            QCOMPARE(items, (QStringList{"TCP", "UDP", "HTTP"}));
            QCOMPARE(dlg.GetTransmitModeCombo()->count(), 3);
            QVERIFY(!dlg.GetMinButton()->isVisible());
            QVERIFY(!dlg.GetMaxButton()->isVisible());
            QVERIFY(!dlg.GetApplyButton()->isVisible());
            QVERIFY(dlg.GetCloseButton()->isVisible());
            QVERIFY(dlg.GetOKButton()->isVisible());
            QVERIFY(dlg.GetCancelButton()->isVisible());
            QCOMPARE(dlg.GetURLEdit()->contextMenuPolicy(), Qt::NoContextMenu);
            QCOMPARE(dlg.GetPortEdit()->contextMenuPolicy(), Qt::NoContextMenu);

            QVERIFY(!dlg.On_OK());
            const QList<ShownBox> boxes = TakeBoxes();
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes.first().strText, empty);
            QCOMPARE(boxes.first().strTitle, information);
        }
        QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(2));
    }

    // ---- the port row ---------------------------------------------------------------------------

    void portRowFollowsTheMode()
    {
        InputURLDlg dlg;
        Prepare(dlg);
        QLineEditEx* pPort = dlg.GetPortEdit();
        QComboBoxEx* pMode = dlg.GetTransmitModeCombo();
        QString strUrl;
        int nMode = -1, nPort = -1;

        // TCP at start: no row, and the initial selection ran no slot (the field is still empty).
        QCOMPARE(pMode->currentIndex(), 0);
        QVERIFY(pPort->isHidden());
        QVERIFY(dlg.GetPortLabel()->isHidden());
        QCOMPARE(pPort->text(), QString());

        pMode->setCurrentIndex(UrlProbe::MODE_HTTP);
        QVERIFY(!pPort->isHidden());
        QVERIFY(!dlg.GetPortLabel()->isHidden());
        QCOMPARE(pPort->text(), QStringLiteral("80"));
        QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(dlg.GetURLEdit()));
        QVERIFY(dlg.GetInput(strUrl, nMode, nPort));
        QCOMPARE(nPort, 80);

        pPort->setText(QStringLiteral("8080"));
        pMode->setCurrentIndex(UrlProbe::MODE_TCP);
        QVERIFY(pPort->isHidden());
        QCOMPARE(pPort->text(), QStringLiteral("8080")); // kept, but not used
        QVERIFY(dlg.GetInput(strUrl, nMode, nPort));
        QCOMPARE(nMode, int(UrlProbe::MODE_TCP));
        QCOMPARE(nPort, 0);
        pMode->setCurrentIndex(UrlProbe::MODE_UDP);
        QVERIFY(dlg.GetInput(strUrl, nMode, nPort));
        QCOMPARE(nPort, 0);

        pMode->setCurrentIndex(UrlProbe::MODE_HTTP);
        QCOMPARE(pPort->text(), QStringLiteral("80"));
        pPort->clear();
        QVERIFY(dlg.GetInput(strUrl, nMode, nPort));
        QCOMPARE(nPort, 0);
    }

    void portTyping_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("port");
        QTest::newRow("0") << "0"
                           << "0" << 0;
        QTest::newRow("1") << "1"
                           << "1" << 1;
        QTest::newRow("65535") << "65535"
                               << "65535" << 65535;
        QTest::newRow("65536 loses its last digit") << "65536"
                                                    << "6553" << 6553;
        QTest::newRow("99999") << "99999"
                               << "9999" << 9999;
        QTest::newRow("letters") << "abc"
                                 << "" << 0;
        QTest::newRow("digits between letters") << "8a0"
                                                << "80" << 80;
        QTest::newRow("sign") << "-1"
                              << "1" << 1;
        QTest::newRow("group separator") << "1,000"
                                         << "1000" << 1000;
    }

    // Only digits within 0..65535 can be typed into the port field.
    void portTyping()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, port);

        InputURLDlg dlg;
        Prepare(dlg);
        dlg.GetTransmitModeCombo()->setCurrentIndex(UrlProbe::MODE_HTTP);
        QLineEditEx* pPort = dlg.GetPortEdit();
        pPort->clear();
        pPort->setFocus();
        QTest::keyClicks(pPort, typed);
        QCOMPARE(pPort->text(), shown);
        QString strUrl;
        int nMode = -1, nPort = -1;
        QVERIFY(dlg.GetInput(strUrl, nMode, nPort));
        QCOMPARE(nPort, port);
    }

    // ---- the probe's rules without the dialog -----------------------------------------------------

    void portRange_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");   // what GetInput reads for HTTP
        QTest::addColumn<bool>("valid"); // may be probed
        QTest::newRow("0") << "0" << 0 << true;
        QTest::newRow("1") << "1" << 1 << true;
        QTest::newRow("65535") << "65535" << 65535 << true;
        QTest::newRow("65536") << "65536" << 65536 << false;
        QTest::newRow("-1") << "-1" << -1 << false;
        QTest::newRow("text") << "http" << 0 << true;
        QTest::newRow("empty") << "" << 0 << true;
    }

    // The range is checked again before a probe, whatever the field let through.
    void portRange()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        QFETCH(bool, valid);
        QCOMPARE(UrlProbe::PortFromText(text, UrlProbe::MODE_HTTP), port);
        QCOMPARE(UrlProbe::PortFromText(text, UrlProbe::MODE_TCP), 0);
        QCOMPARE(UrlProbe::PortFromText(text, UrlProbe::MODE_UDP), 0);
        QCOMPARE(UrlProbe::IsProbeArgumentValid("rtsp://h/x", UrlProbe::MODE_HTTP, port), valid);

        FakeClient fake;
        g_pFake = &fake;
        const int nResult = UrlProbe::Probe("rtsp://h/x", UrlProbe::MODE_HTTP, port, 5000, kFakeCalls);
        g_pFake = nullptr;
        QCOMPARE(nResult, valid ? 0 : -1);
        QCOMPARE(fake.calls.isEmpty(), !valid);
    }

    void probeCalls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("createResult");
        QTest::addColumn<int>("setModeResult");
        QTest::addColumn<int>("openResult");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("result");

        const QString url = "rtsp://127.0.0.1/test";
        const QStringList full{"Create(0)", "SetTimeout(7)", "SetTransmitMode(7,0,0)",
                               "Open(7)",   "Close(7)",      "Destroy(7)"};
        QTest::newRow("opened") << url << 0 << 0 << 7 << 0 << 0 << full << 0;
        QTest::newRow("open failed") << url << 0 << 0 << 7 << 0 << TRC_ERR_TIMEOUT << full << TRC_ERR_TIMEOUT;
        QTest::newRow("HTTP with port") << url << 2 << 8080 << 7 << 0 << TRC_ERR_AUTH
                                        << QStringList{"Create(0)", "SetTimeout(7)", "SetTransmitMode(7,2,8080)",
                                                       "Open(7)",   "Close(7)",      "Destroy(7)"}
                                        << TRC_ERR_AUTH;
        QTest::newRow("no handle") << url << 0 << 0 << -1 << 0 << 0 << QStringList{"Create(0)"} << -1;
        // A refused mode: the handle is destroyed without a close, as nothing was opened.
        QTest::newRow("mode refused") << url << 1 << 0 << 7 << -1 << 0
                                      << QStringList{"Create(0)", "SetTimeout(7)", "SetTransmitMode(7,1,0)",
                                                     "Destroy(7)"}
                                      << -1;
        QTest::newRow("empty address") << "" << 0 << 0 << 7 << 0 << 0 << QStringList() << -1;
        QTest::newRow("blank address") << "  " << 0 << 0 << 7 << 0 << TRC_ERR_PROTOCOL << full << TRC_ERR_PROTOCOL;
        QTest::newRow("mode -1") << url << -1 << 0 << 7 << 0 << 0 << QStringList() << -1;
        QTest::newRow("mode 3") << url << 3 << 0 << 7 << 0 << 0 << QStringList() << -1;
        QTest::newRow("port -1") << url << 2 << -1 << 7 << 0 << 0 << QStringList() << -1;
    }

    // Every handle created is destroyed, closed only after an open, with the time-out set first.
    void probeCalls()
    {
        QFETCH(QString, url);
        QFETCH(int, mode);
        QFETCH(int, port);
        QFETCH(int, createResult);
        QFETCH(int, setModeResult);
        QFETCH(int, openResult);
        QFETCH(QStringList, calls);
        QFETCH(int, result);

        FakeClient fake;
        fake.nCreateResult = createResult;
        fake.nSetModeResult = setModeResult;
        fake.nOpenResult = openResult;
        g_pFake = &fake;
        const int nResult = UrlProbe::Probe(url, mode, port, UrlProbe::kProbeTimeoutMs, kFakeCalls);
        g_pFake = nullptr;
        QCOMPARE(nResult, result);
        QCOMPARE(fake.calls, calls);
        QCOMPARE(fake.nLive, 0);
        if (calls.contains("SetTimeout(7)"))
            QCOMPARE(fake.nTimeoutMs, UrlProbe::kProbeTimeoutMs);
        if (!calls.isEmpty())
            QCOMPARE(fake.baUrl, url.toUtf8());
    }

    void repeatedFailuresKeepNoHandle()
    {
        FakeClient fake;
        fake.nOpenResult = -1;
        g_pFake = &fake;
        for (int i = 0; i < 10; ++i)
            QCOMPARE(UrlProbe::Probe("rtsp://127.0.0.1/test", 0, 0, UrlProbe::kProbeTimeoutMs, kFakeCalls), -1);
        g_pFake = nullptr;
        QCOMPARE(fake.calls.filter("Create").size(), 10);
        QCOMPARE(fake.calls.filter("Destroy").size(), 10);
        QCOMPARE(fake.nLive, 0);
    }

    void addressTravelsAsUtf8()
    {
        FakeClient fake;
        g_pFake = &fake;
        const QString strUrl = QString::fromUtf8("rtsp://127.0.0.1/摄像机1");
        UrlProbe::Probe(strUrl, 0, 0, UrlProbe::kProbeTimeoutMs, kFakeCalls);
        g_pFake = nullptr;
        QCOMPARE(fake.baUrl, strUrl.toUtf8());
    }

    void messageForResult_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("english");
        QTest::newRow("protocol") << int(0x80000002) << QByteArray("IDS_NetStream_ProtocolTypeUnSupport")
                                  << "Unsupported protocol type.";
        QTest::newRow("time-out") << int(0x80000004) << QByteArray("IDS_NetStream_ConnectTimeOut")
                                  << "Connection timed out.";
        QTest::newRow("authentication") << int(0x80000006) << QByteArray("IDS_NetStream_AuthInfoError")
                                        << "Authentication information error.";
        QTest::newRow("plug-in") << int(0x80000010) << QByteArray("IDS_NetStream_PlugInLoadFail")
                                 << "Loading plug-in failed.";
        QTest::newRow("-1") << -1 << QByteArray("IDS_NetStream_ConnectFail") << "Connection failed.";
        QTest::newRow("1") << 1 << QByteArray("IDS_NetStream_ConnectFail") << "Connection failed.";
        QTest::newRow("0x80000003") << int(0x80000003) << QByteArray("IDS_NetStream_ConnectFail")
                                    << "Connection failed.";
    }

    void messageForResult()
    {
        QFETCH(int, result);
        QFETCH(QByteArray, key);
        QFETCH(QString, english);
        const UrlProbe::Message msg = UrlProbe::MessageForResult(result);
        QCOMPARE(QByteArray(msg.pszKey), key);
        QCOMPARE(UrlProbe::Text(msg), english);
    }

    void emptyAddressIsRefusedBeforeAProbe()
    {
        const UrlProbe::Message* pMsg = UrlProbe::MessageForEntry(QString());
        QVERIFY(pMsg != nullptr);
        QCOMPARE(QByteArray(pMsg->pszKey), QByteArray("IDS_NetStream_URLIsEmpty"));
        QCOMPARE(UrlProbe::MessageForEntry(QStringLiteral("   ")), nullptr);
    }

    void validator_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("state");
        QTest::newRow("empty") << "" << int(QValidator::Intermediate);
        QTest::newRow("0") << "0" << int(QValidator::Acceptable);
        QTest::newRow("65535") << "65535" << int(QValidator::Acceptable);
        QTest::newRow("65536") << "65536" << int(QValidator::Invalid);
        QTest::newRow("70000") << "70000" << int(QValidator::Invalid);
        QTest::newRow("655350") << "655350" << int(QValidator::Invalid);
        QTest::newRow("minus") << "-" << int(QValidator::Invalid);
        QTest::newRow("group separator") << "1,000" << int(QValidator::Invalid);
    }

    void validator()
    {
        QFETCH(QString, input);
        QFETCH(int, state);
        UrlProbe::StrictIntValidator validator(UrlProbe::kMinPort, UrlProbe::kMaxPort, nullptr);
        int nPos = input.size();
        QCOMPARE(int(validator.validate(input, nPos)), state);
    }

    // ---- credentials stay out of log lines ------------------------------------------------------

    void maskCredentials_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("masked");
        QTest::newRow("user and password") << "rtsp://viewer:S3cret@10.0.0.1:554/live"
                                           << "rtsp://***@10.0.0.1:554/live";
        QTest::newRow("user only") << "rtsp://viewer@host/x"
                                   << "rtsp://***@host/x";
        QTest::newRow("'@' inside the password") << "rtsp://u:p@ss@host/x"
                                                 << "rtsp://***@host/x";
        QTest::newRow("'@' in the path only") << "rtsp://host/a@b"
                                              << "rtsp://host/a@b";
        QTest::newRow("'@' in the query only") << "http://host?x=a@b"
                                               << "http://host?x=a@b";
        QTest::newRow("no credentials") << "rtsp://host:554/x"
                                        << "rtsp://host:554/x";
        QTest::newRow("no scheme") << "u:p@host/x"
                                   << "***@host/x";
        QTest::newRow("empty") << ""
                               << "";
    }

    void maskCredentials()
    {
        QFETCH(QString, url);
        QFETCH(QString, masked);
        QCOMPARE(UrlProbe::MaskCredentials(url), masked);
    }

    // A failed probe with credentials in the address is logged, but never with them in clear.
    void credentialsNeverLogged()
    {
        {
            QMutexLocker locker(&g_logMutex);
            g_logLines.clear();
        }
        g_pPreviousHandler = qInstallMessageHandler(CaptureLog);
        InputURLDlg dlg;
        Prepare(dlg);
        Fill(dlg, QStringLiteral("rtsp://viewer:Wr0ngPw@127.0.0.1:%1/test").arg(m_authServer.Port()), 0, QString());
        QVERIFY(!dlg.On_OK());
        qInstallMessageHandler(g_pPreviousHandler);
        QCOMPARE(TakeBoxes().size(), 1);

        QMutexLocker locker(&g_logMutex);
        QVERIFY(!g_logLines.filter("UrlProbe::Probe()").isEmpty());
        for (const QString& strLine : qAsConst(g_logLines))
            QVERIFY2(!strLine.contains("Wr0ngPw") && !strLine.contains("viewer:"), qPrintable(strLine));
    }
};

QTEST_MAIN(TestInputURLDlg)
#include "tst_inputurldlg.moc"
