#include "PlayerEntry.h"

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

// Turns the exit signals into a logged, orderly end of the event loop while it lives, then gives
// the signals back their earlier handling (a second signal during the exit save acts as before;
// the save itself is atomic).
class ExitSignalWatch {
public:
    ExitSignalWatch()
    {
        if (::pipe2(g_aSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            qWarning() << "RunPlayer pipe2 Fail errno=" << errno
                       << "- exit signals end the player without the exit save";
            g_aSignalPipe[0] = g_aSignalPipe[1] = -1;
            return;
        }
        m_pNotifier = new QSocketNotifier(g_aSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(m_pNotifier, &QSocketNotifier::activated, [this]() { OnReadable(); });
        struct sigaction sa = {};
        sa.sa_handler = OnExitSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (size_t i = 0; i < sizeof(kExitSignals) / sizeof(kExitSignals[0]); ++i)
            m_bInstalled[i] = ::sigaction(kExitSignals[i], &sa, &m_aOld[i]) == 0;
    }

    ~ExitSignalWatch()
    {
        for (size_t i = 0; i < sizeof(kExitSignals) / sizeof(kExitSignals[0]); ++i)
            if (m_bInstalled[i])
                ::sigaction(kExitSignals[i], &m_aOld[i], nullptr);
        delete m_pNotifier;
        for (int& fd : g_aSignalPipe) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }

    ExitSignalWatch(const ExitSignalWatch&) = delete;
    ExitSignalWatch& operator=(const ExitSignalWatch&) = delete;

private:
    void OnReadable()
    {
        unsigned char bySignal = 0;
        int nSignal = 0;
        while (::read(g_aSignalPipe[0], &bySignal, 1) == 1)
            if (nSignal == 0)
                nSignal = bySignal;
        if (nSignal == 0)
            return;
        qInfo().nospace() << "OstranaPlayer: " << SignalName(nSignal) << " (" << nSignal
                          << ") received; ending the event loop";
        QCoreApplication::exit(128 + nSignal);
    }

    QSocketNotifier* m_pNotifier = nullptr;
    struct sigaction m_aOld[sizeof(kExitSignals) / sizeof(kExitSignals[0])] = {};
    bool m_bInstalled[sizeof(kExitSignals) / sizeof(kExitSignals[0])] = {};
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

int RunPlayer(CPlorvexDlg& dlg, const QStringList& lstFiles)
{
    InstallWindowPositionGuard(qobject_cast<QApplication*>(QCoreApplication::instance()));
    if (!dlg.Init())
        return -1;
    dlg.show();
    PlayerConfig* pConfig = dlg.GetPlayerConfig();
    if (pConfig->HasUnopenedSecrets) {
        // Told once per run; the sealed texts themselves stay in the file until a key replaces them.
        pConfig->HasUnopenedSecrets = false;
        qInfo() << "OstranaPlayer: stored keys or passwords cannot be opened on this account; they are kept";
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
    {
        ExitSignalWatch watch;
        const QMetaObject::Connection lastWindow = QObject::connect(
            qApp, &QGuiApplication::lastWindowClosed, []() { qInfo() << "OstranaPlayer: the last window closed"; });
        nResult = QApplication::exec();
        QObject::disconnect(lastWindow);
    }
    qInfo() << "OstranaPlayer: event loop ended with" << nResult << "- saving the state";
    dlg.SaveStateOnExit();
    return nResult;
}
