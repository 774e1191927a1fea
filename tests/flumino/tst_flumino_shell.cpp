// Flumino's shell: one instance per user (with real processes of the program), the language
// argument, the two server ports and the addresses a task is published at.
#include "CPlayHelper.h"
#include "PublisherTypes.h"
#include "ServerConfig.h"
#include "SingleApplication.h"
#include "SupportCheck.h"
#include "TaskUrl.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

QString FluminoPath()
{
    return QDir(qEnvironmentVariable("OSTRANA_BIN_DIR")).filePath(QStringLiteral("Flumino"));
}

// A Flumino process whose runtime folder (and so whose single-instance channel) is strRuntimeDir.
std::unique_ptr<QProcess> StartFlumino(const QString& strRuntimeDir, const QStringList& args = {})
{
    // Each start gets its own QProcess, which the caller owns; start() is asynchronous, so callers
    // wait with waitForStarted or waitForFinished before checking state.
    auto pProcess = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The runtime folder decides where the single-instance socket lives, so two processes given
    // the same folder meet on the same channel and different folders keep them apart.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), strRuntimeDir);
    // The offscreen platform lets the program build its windows without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    pProcess->setProcessEnvironment(env);
    // The child's error output goes straight to the test's own, so a failing start leaves its
    // messages in the test log.
    pProcess->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pProcess->start(FluminoPath(), args);
    return pProcess;
}

// A connection counts only if a server accepts it within 200 ms; a socket file with nobody
// listening refuses at once, so a leftover file gives false.
bool ConnectsTo(const QString& strServer)
{
    QLocalSocket socket;
    socket.connectToServer(strServer);
    const bool bConnected = socket.waitForConnected(200);
    // abort() drops the connection without any exchange, so probing does not count as a second
    // start knocking.
    socket.abort();
    return bConnected;
}

// A socket file bound and then abandoned, as a killed instance leaves it.
bool LeaveDeadSocket(const QString& strPath)
{
    // The socket is bound but never listens, then closed, so the file stays on disk with no server
    // behind it.
    const int nFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (nFd < 0)
        return false;
    // Zeroing the address first leaves the byte after the copied path as its terminating zero.
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(strPath);
    // sun_path must hold the path plus that zero, so a path as long as the buffer or longer is
    // refused before anything is bound.
    if (size_t(path.size()) >= sizeof(addr.sun_path)) {
        ::close(nFd);
        return false;
    }
    memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const bool bBound = ::bind(nFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(nFd);
    // bind() creates the file; both the bind result and the file's presence must hold.
    return bBound && QFileInfo::exists(strPath);
}

} // namespace

// Every slot runs inside the process that main made the single Flumino instance, so the
// application object and its socket are shared by all of them.
class TestFluminoShell : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void channelIsPrivate();
    void secondStartRaisesFirst();
    void leftoverSocketIsReplaced();
    void languageArgument_data();
    void languageArgument();
    void pickPorts_data();
    void pickPorts();
    void pickPortsSkipsBoundPort();
    void pickPortsForReal();
    void taskUrl_data();
    void taskUrl();
    void taskUrlUsesServerPorts();
    void streamNamesAreHardToGuess();
};

// This test program is itself the first instance (see main): its channel is a socket of the
// user's own runtime folder that only the user may open.
void TestFluminoShell::channelIsPrivate()
{
    auto* pApp = qobject_cast<SingleApplication*>(qApp);
    QVERIFY(pApp);
    QVERIFY(!pApp->isRunning());
    QVERIFY(pApp->isListening());
    const QString strSocket = SingleApplication::ServerName(QStringLiteral("Flumino"));
    QCOMPARE(strSocket, QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(QStringLiteral("Flumino")));
    const QFileInfo info(strSocket);
    QVERIFY(info.exists());
    // The check passes only if no read or write bit is set for group or others.
    QVERIFY(!(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));
}

void TestFluminoShell::secondStartRaisesFirst()
{
    auto* pApp = qobject_cast<SingleApplication*>(qApp);
    QWidget window;
    // This is the window the instance is expected to bring back when another start knocks.
    pApp->setMainWindow(&window);
    window.showMinimized();
    QVERIFY(window.isMinimized());

    // The second process uses this test's runtime folder, so it finds this instance's socket.
    auto pSecond = StartFlumino(qEnvironmentVariable("XDG_RUNTIME_DIR"), {QStringLiteral("2")});
    QVERIFY(pSecond->waitForStarted(10000));
    // The event loop runs meanwhile, so this instance can take the knock.
    QVERIFY(waitFor([&] { return pSecond->state() == QProcess::NotRunning; }, 20000));
    // A normal exit with code 0 means the second start handed over and quit rather than opening a
    // window of its own.
    QCOMPARE(pSecond->exitStatus(), QProcess::NormalExit);
    QCOMPARE(pSecond->exitCode(), 0);
    QVERIFY(waitFor([&] { return !window.isMinimized(); }, 5000));
    QVERIFY(window.isVisible());
    // The window lives on the stack and goes away when the function returns, so it is detached
    // from the application first.
    pApp->setMainWindow(nullptr);
}

// A socket left by an instance that died does not keep the next start from becoming the server:
// a later start then finds it and ends.
void TestFluminoShell::leftoverSocketIsReplaced()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QString strSocket = runtime.filePath(QStringLiteral("Flumino"));
    QVERIFY(LeaveDeadSocket(strSocket));
    // The file exists but refuses connections, just as a dead instance leaves it.
    QVERIFY(!ConnectsTo(strSocket));

    auto pFirst = StartFlumino(runtime.path());
    QVERIFY(pFirst->waitForStarted(10000));
    // The wait ends either when the new instance answers on the socket or when it has quit, so the
    // next line tells the two apart.
    QVERIFY(waitFor([&] { return ConnectsTo(strSocket) || pFirst->state() == QProcess::NotRunning; }, 30000));
    QCOMPARE(pFirst->state(), QProcess::Running);

    // With a server now listening, this start, with a language and a file that does not exist, is
    // expected to end with code 0 while the first keeps running.
    auto pSecond = StartFlumino(runtime.path(), {QStringLiteral("1"), QStringLiteral("/no/such/file.mp4")});
    QVERIFY(pSecond->waitForFinished(20000));
    QCOMPARE(pSecond->exitStatus(), QProcess::NormalExit);
    QCOMPARE(pSecond->exitCode(), 0);
    QCOMPARE(pFirst->state(), QProcess::Running);

    pFirst->terminate();
    QVERIFY(pFirst->waitForFinished(10000));
}

void TestFluminoShell::languageArgument_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("language");
    // A language is taken only when the first argument is a whole positive number within int;
    // every rejected row expects the output to stay 0.
    QTest::newRow("Simplified Chinese") << QStringList{"1"} << true << 1;
    QTest::newRow("English") << QStringList{"2"} << true << 2;
    QTest::newRow("any positive number") << QStringList{"7"} << true << 7;
    QTest::newRow("files after it ignored") << QStringList{"2", "/tmp/a.mp4", "b.mp4"} << true << 2;
    QTest::newRow("zero") << QStringList{"0"} << false << 0;
    QTest::newRow("negative") << QStringList{"-1"} << false << 0;
    QTest::newRow("not a number") << QStringList{"abc"} << false << 0;
    QTest::newRow("number with text") << QStringList{"2x"} << false << 0;
    QTest::newRow("file first") << QStringList{"/tmp/a.mp4", "2"} << false << 0;
    QTest::newRow("empty") << QStringList{""} << false << 0;
    QTest::newRow("no argument") << QStringList{} << false << 0;
    QTest::newRow("beyond int") << QStringList{"4294967295"} << false << 0;
}

void TestFluminoShell::languageArgument()
{
    QFETCH(QStringList, args);
    QFETCH(bool, taken);
    QFETCH(int, language);
    int nLanguage = 0;
    QCOMPARE(CPlayHelper::LanguageFromArguments(args, &nLanguage), taken);
    QCOMPARE(nLanguage, language);
}

void TestFluminoShell::pickPorts_data()
{
    QTest::addColumn<QList<int>>("draws");
    QTest::addColumn<QList<int>>("busy");
    QTest::addColumn<int>("rtsp");
    QTest::addColumn<int>("hls");
    // Each draw d maps to port 8000 plus d modulo 3000, wrapped into 0 to 2999: 123456 gives 8456,
    // -1 gives 10999, 3000 gives 8000. The first free port becomes RTSP and the next different
    // free one HLS.
    QTest::newRow("first two free") << QList<int>{5, 6} << QList<int>{} << 8005 << 8006;
    // Draws 1, 2, 3, 4 test 8001 (busy), 8002 (RTSP), 8003 (busy), 8004 (HLS).
    QTest::newRow("busy ports skipped") << QList<int>{1, 2, 3, 4} << QList<int>{8001, 8003} << 8002 << 8004;
    // The second 7 repeats 8007, which RTSP already holds, so HLS waits for 9 and gets 8009.
    QTest::newRow("same port drawn twice") << QList<int>{7, 7, 9} << QList<int>{} << 8007 << 8009;
    QTest::newRow("same and busy") << QList<int>{10, 10, 11, 12} << QList<int>{8011} << 8010 << 8012;
    QTest::newRow("range ends") << QList<int>{2999, 3000} << QList<int>{} << 10999 << 8000;
    QTest::newRow("large and negative draws") << QList<int>{123456, -1} << QList<int>{} << 8456 << 10999;
}

void TestFluminoShell::pickPorts()
{
    QFETCH(QList<int>, draws);
    QFETCH(QList<int>, busy);
    QFETCH(int, rtsp);
    QFETCH(int, hls);
    int nNext = 0;
    QList<int> lstTested;
    const auto draw = [&] { return nNext < draws.size() ? draws.at(nNext++) : 0; };
    // Every port handed to the check is recorded so the loop below can confirm none fell outside
    // 8000 to 10999.
    const auto isFree = [&](int nPort) {
        lstTested.append(nPort);
        return !busy.contains(nPort);
    };
    QVERIFY(PickServerPorts(draw, isFree));
    QCOMPARE(nNext, draws.size());
    QCOMPARE(CServerConfig::GetInstance()->GetRtspPort(), rtsp);
    QCOMPARE(CServerConfig::GetInstance()->GetHlsPort(), hls);
    for (int nPort : lstTested)
        QVERIFY2(nPort >= 8000 && nPort <= 10999, qPrintable(QString::number(nPort)));
}

// A port some other program listens on is not taken, however often it is drawn.
void TestFluminoShell::pickPortsSkipsBoundPort()
{
    QTcpServer taken;
    int nTaken = 0;
    // The first port in the range this process can listen on is taken and held for the whole test.
    for (int nPort = 8000; nPort <= 10999 && !nTaken; ++nPort)
        if (taken.listen(QHostAddress::AnyIPv4, quint16(nPort)))
            nTaken = nPort;
    QVERIFY(nTaken);
    QVERIFY(!IsPortFree(nTaken));

    int nDraws = 0;
    // The first three draws all point at the held port; after that the offsets move past it, so
    // with a held port of 8000 the draws become 8004, 8005 and onward.
    const auto draw = [&] { return ++nDraws <= 3 ? nTaken - 8000 : (nTaken - 8000 + nDraws) % 3000; };
    QVERIFY(PickServerPorts(draw, IsPortFree));
    QVERIFY(CServerConfig::GetInstance()->GetRtspPort() != nTaken);
    QVERIFY(CServerConfig::GetInstance()->GetHlsPort() != nTaken);

    taken.close();
    QVERIFY(IsPortFree(nTaken));
}

void TestFluminoShell::pickPortsForReal()
{
    // Real draws and real port checks, repeated 20 times, must each time give two different ports
    // inside the range.
    for (int i = 0; i < 20; ++i) {
        QVERIFY(PickServerPorts());
        const int nRtsp = CServerConfig::GetInstance()->GetRtspPort();
        const int nHls = CServerConfig::GetInstance()->GetHlsPort();
        QVERIFY(nRtsp != nHls);
        QVERIFY(nRtsp >= 8000 && nRtsp <= 10999);
        QVERIFY(nHls >= 8000 && nHls <= 10999);
    }
}

void TestFluminoShell::taskUrl_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("url");
    // For RTSP a local file is served under /vod/ and other kinds under /live/; for HLS every kind
    // becomes http with the name plus .m3u8. Host and port go in exactly as given.
    QTest::newRow("local file, RTSP") << int(TASK_LOCAL_FILE) << PROTOCOL_RTSP << "rtsp://1.2.3.4:9001/vod/abc12";
    QTest::newRow("network stream, RTSP") << int(TASK_NET_STREAM) << PROTOCOL_RTSP << "rtsp://1.2.3.4:9001/live/abc12";
    QTest::newRow("desktop, RTSP") << int(TASK_DESKTOP) << PROTOCOL_RTSP << "rtsp://1.2.3.4:9001/live/abc12";
    QTest::newRow("local file, HLS") << int(TASK_LOCAL_FILE) << PROTOCOL_HLS << "http://1.2.3.4:9001/abc12.m3u8";
    QTest::newRow("network stream, HLS") << int(TASK_NET_STREAM) << PROTOCOL_HLS << "http://1.2.3.4:9001/abc12.m3u8";
    QTest::newRow("desktop, HLS") << int(TASK_DESKTOP) << PROTOCOL_HLS << "http://1.2.3.4:9001/abc12.m3u8";
}

void TestFluminoShell::taskUrl()
{
    QFETCH(int, kind);
    QFETCH(int, protocol);
    QFETCH(QString, url);
    QCOMPARE(ComposeTaskUrl(kind, protocol, QStringLiteral("1.2.3.4"), 9001, QStringLiteral("abc12")), url);
}

void TestFluminoShell::taskUrlUsesServerPorts()
{
    // With the RTSP port 9001 and the HLS port 9002, each URL must take the port of its own
    // protocol and the host that GetLocalIP reports.
    CServerConfig::GetInstance()->SetRtspPort(9001);
    CServerConfig::GetInstance()->SetHlsPort(9002);
    QString strHost;
    GetLocalIP(strHost);
    QVERIFY(!strHost.isEmpty());
    QCOMPARE(TaskUrl(TASK_DESKTOP, PROTOCOL_RTSP, "n1"), "rtsp://" + strHost + ":9001/live/n1");
    QCOMPARE(TaskUrl(TASK_LOCAL_FILE, PROTOCOL_HLS, "n1"), "http://" + strHost + ":9002/n1.m3u8");
}

// The stream name is all that keeps a publication from strangers: every name is long enough (at least
// 16 of the 36 characters, about 80 bits) that trying names over RTSP or HTTP gets nowhere.
void TestFluminoShell::streamNamesAreHardToGuess()
{
    QSet<QString> names;
    for (int i = 0; i < 300; ++i) {
        const QString strName = CreateRandomStreamName();
        QVERIFY2(strName.size() >= 16 && strName.size() <= 19, qPrintable(strName));
        QVERIFY2(IsValidStreamName(strName), qPrintable(strName));
        names.insert(strName);
    }
    // 300 names in a set of 300 means no two draws matched.
    QCOMPARE(names.size(), 300);
}

// The test program is a Flumino instance of its own, in a runtime folder nobody else uses.
int main(int argc, char** argv)
{
    QTemporaryDir runtime;
    if (!runtime.isValid())
        return 1;
    // The variable is set before the application object exists, so its socket is made in this
    // private folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    SingleApplication app(argc, argv, QStringLiteral("Flumino"));
    // Finding another instance means the channel is not this test's own, and the run stops with
    // code 1.
    if (app.isRunning())
        return 1;
    TestFluminoShell test;
    // The slots run in declaration order, all within this one instance.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_flumino_shell.moc"
