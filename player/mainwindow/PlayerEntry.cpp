#include "PlayerEntry.h"
#include "PlayerLog.h"

#include "CLanguageParser.h"
#include "CPlayHelper.h"
#include "CPlorvexDlg.h"
#include "MessageBoxes.h"
#include "WindowPosition.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int kExitSignals[] = {SIGTERM, SIGINT, SIGHUP};

const char* SignalName(int nSignal)
{
    switch (nSignal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "signal";
    }
}

// Written by the signal handler, read by the GUI thread: the only thing a handler may safely do is
// write(2) a byte; the event loop does the rest.
int g_aSignalPipe[2] = {-1, -1};

void OnExitSignal(int nSignal)
{
    const int nSavedErrno = errno;
    const unsigned char bySignal = static_cast<unsigned char>(nSignal);
    // The write end never blocks; a full pipe already holds a pending request to end.
    const ssize_t n = ::write(g_aSignalPipe[1], &bySignal, 1);
    (void)n;
    errno = nSavedErrno;
}

const size_t kExitSignalCount = sizeof(kExitSignals) / sizeof(kExitSignals[0]);

// The handling the exit signals had before CatchExitSignals, given back by ReleaseExitSignals.
struct EarlierHandling {
    bool bCaught = false;
    struct sigaction aOld[kExitSignalCount] = {};
    bool bInstalled[kExitSignalCount] = {};
};
EarlierHandling g_earlier;

// The first signal waiting in the pipe (the pipe emptied); 0 when none came.
int TakeExitSignal()
{
    if (g_aSignalPipe[0] < 0)
        return 0;
    unsigned char bySignal = 0;
    int nSignal = 0;
    while (::read(g_aSignalPipe[0], &bySignal, 1) == 1)
        if (nSignal == 0)
            nSignal = bySignal;
    return nSignal;
}

void ReleaseExitSignals()
{
    if (!g_earlier.bCaught)
        return;
    for (size_t i = 0; i < kExitSignalCount; ++i)
        if (g_earlier.bInstalled[i])
            ::sigaction(kExitSignals[i], &g_earlier.aOld[i], nullptr);
    for (int& fd : g_aSignalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    g_earlier = EarlierHandling();
}

void LogExitSignal(int nSignal)
{
    qCInfo(lcPlayer).nospace() << "OstranaPlayer: " << SignalName(nSignal) << " (" << nSignal
                               << ") received; ending the event loop";
}

// Watches the pipe while RunPlayer runs: the first signal is kept and ends whatever event loop runs
// (a message box of the start-up as well as the main loop); the exit signals get their earlier
// handling back when the run is over, after its exit save (a signal during the save does not cut it
// short).
class ExitSignalWatch {
public:
    ExitSignalWatch()
    {
        CatchExitSignals();
        if (g_aSignalPipe[0] < 0)
            return;
        m_pNotifier = new QSocketNotifier(g_aSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(m_pNotifier, &QSocketNotifier::activated, [this]() { Take(); });
    }

    ~ExitSignalWatch()
    {
        delete m_pNotifier;
        ReleaseExitSignals();
    }

    ExitSignalWatch(const ExitSignalWatch&) = delete;
    ExitSignalWatch& operator=(const ExitSignalWatch&) = delete;

    // The signal that asked the run to end, 0 while none has; one still in the pipe is taken now.
    int Received()
    {
        Take();
        return m_nSignal;
    }

private:
    void Take()
    {
        const int nSignal = TakeExitSignal();
        if (nSignal == 0 || m_nSignal != 0)
            return;
        m_nSignal = nSignal;
        LogExitSignal(nSignal);
        QCoreApplication::exit(128 + nSignal);
    }

    QSocketNotifier* m_pNotifier = nullptr;
    int m_nSignal = 0;
};

} // namespace

QStringList CommandLineFiles(int argc, char* argv[])
{
    CPlayHelper::InstallFileNameCodec();
    QStringList lstFiles;
    for (int i = 1; i < argc; ++i)
        lstFiles << QFile::decodeName(argv[i]);
    return lstFiles;
}

bool IsStreamArgument(const QString& strArg)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return re.match(strArg).hasMatch();
}

PlayerArguments SortCommandLine(const QStringList& lstArgs)
{
    PlayerArguments args;
    for (const QString& strArg : lstArgs) {
        if (strArg == QLatin1String("--help") || strArg == QLatin1String("-h"))
            args.bHelp = true;
        else if (IsStreamArgument(strArg) || QFileInfo(strArg).isFile())
            args.lstOpen << strArg;
        else
            args.lstRejected << strArg;
    }
    return args;
}

QString PlayerUsage()
{
    return QStringLiteral(
        "Usage: OstranaPlayer [FILE | URL]...\n"
        "Plays recordings and network streams. One FILE or URL opens in the selected play window;\n"
        "several fill the play windows in order. Each is added to the playlist.\n"
        "  FILE        a recording (MP4, MKV, AVI, MPEG-TS, MPEG-PS, raw H.264/H.265, the system's own)\n"
        "  URL         a network stream, e.g. rtsp://host:554/path\n"
        "  -h, --help  print this help and exit\n"
        "An argument that names no existing file and is no URL is reported and left out.\n");
}

void CatchExitSignals()
{
    if (g_earlier.bCaught)
        return;
    if (::pipe2(g_aSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcPlayer) << "CatchExitSignals pipe2 Fail errno=" << errno
                            << "- exit signals end the player without the exit save";
        g_aSignalPipe[0] = g_aSignalPipe[1] = -1;
        return;
    }
    g_earlier.bCaught = true;
    struct sigaction sa = {};
    sa.sa_handler = OnExitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kExitSignalCount; ++i)
        g_earlier.bInstalled[i] = ::sigaction(kExitSignals[i], &sa, &g_earlier.aOld[i]) == 0;
}

int RunPlayer(CPlorvexDlg& dlg, const QStringList& lstFiles)
{
    // Before anything the user can change exists: from here on a stop ends in the exit save.
    ExitSignalWatch watch;
    InstallWindowPositionGuard(qobject_cast<QApplication*>(QCoreApplication::instance()));
    if (!dlg.Init())
        return -1;
    dlg.show();
    PlayerConfig* pConfig = dlg.GetPlayerConfig();
    if (pConfig->HasUnopenedSecrets) {
        // Told once per run; the sealed texts themselves stay in the file until a key replaces them.
        pConfig->HasUnopenedSecrets = false;
        qCWarning(lcPlayer)
            << "OstranaPlayer: stored keys or passwords cannot be opened on this account; they are kept";
        QString strText, strTitle;
        CLanguageParser::FindString(
            "IDS_MainWnd_StoredSecretsUnreadable", strText,
            QStringLiteral("The keys and passwords stored in the settings cannot be read on "
                           "this account. They are kept unchanged; enter them again to use them here."));
        CLanguageParser::FindString("IDS_Global_Information", strTitle, QStringLiteral("Information"));
        NonModalMessageBox::MsgBox(&dlg, strText, strTitle);
    }
    dlg.RestorePlaylistFiles();
    if (!lstFiles.isEmpty())
        dlg.OpenFiles(lstFiles);
    int nResult = 0;
    if (const int nSignal = watch.Received()) {
        // Asked to end while starting: the loop would only end at once.
        nResult = 128 + nSignal;
    } else {
        const QMetaObject::Connection lastWindow = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, []() {
            qCInfo(lcPlayer) << "OstranaPlayer: the last window closed";
        });
        nResult = QApplication::exec();
        QObject::disconnect(lastWindow);
    }
    qCInfo(lcPlayer) << "OstranaPlayer: event loop ended with" << nResult << "- saving the state";
    dlg.SaveStateOnExit();
    return nResult;
}
