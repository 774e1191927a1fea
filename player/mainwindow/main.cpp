// Entry of Ostrana Player.
#include "CPlorvexDlg.h"
#include "LibavLog.h"
#include "PlayerEntry.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char* argv[])
{
    // A stop from the first moment on is kept and ends in the exit save, never half-way.
    CatchExitSignals();
    // FFmpeg's lines go to their logging category at its level, before any thread opens a recording.
    InstallLibavLog();
    // No GB18030 locale codec: on Linux argv and file names are UTF-8 bytes (kept as bytes where
    // they are not valid UTF-8), and the only GB18030 text (the configuration file's contents) is
    // converted where it is read and written.
    // Sorted before the GUI starts: --help needs no display, and a name that is no file is told once
    // here rather than kept as an invalid playlist entry for every later start.
    const PlayerArguments args = SortCommandLine(CommandLineFiles(argc, argv));
    if (args.bHelp) {
        std::fputs(PlayerUsage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    for (const QString& strRejected : args.lstRejected)
        std::fprintf(stderr, "OstranaPlayer: no such file, and not a URL: %s\n",
                     QFile::encodeName(strRejected).constData());

    QApplication app(argc, argv);

    const QString strAppDir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    QCoreApplication::addLibraryPath(strAppDir + QDir::separator() + QStringLiteral("plugins") + QDir::separator());
    CPlorvexDlg dlg;
    return RunPlayer(dlg, args.lstOpen);
}
