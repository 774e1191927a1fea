// The entry's run of the main window, apart from main() so that it can be driven by tests.
#pragma once

#include <QStringList>

class CPlorvexDlg;

// Initialises the window (-1 at once when that fails: nothing shown, restored or written), shows it,
// restores the saved playlist, hands the command-line files over in one call, runs the event loop
// and then the exit sequence. Returns the event loop's result.
// While the loop runs, SIGTERM, SIGINT and SIGHUP end it the clean way (logged, then the exit
// sequence; the result is 128 + the signal number); every way the loop ends is logged.
int RunPlayer(CPlorvexDlg& dlg, const QStringList& lstFiles);

// The files named on the command line (argv[1..], in order), decoded as file names without loss:
// a name that is not valid UTF-8 keeps its bytes (CPlayHelper::InstallFileNameCodec, installed
// here), so it opens and is saved as it is.
QStringList CommandLineFiles(int argc, char* argv[]);

// An argument with a URL scheme ("rtsp://..."): a stream address, never a file name.
bool IsStreamArgument(const QString& strArg);

// The command line sorted: "-h"/"--help" asks for the usage; every other argument is a file that
// exists or a stream address (lstOpen, in order), or names nothing (lstRejected, in order).
struct PlayerArguments {
    bool bHelp = false;
    QStringList lstOpen;
    QStringList lstRejected;
};
PlayerArguments SortCommandLine(const QStringList& lstArgs);

// How to start the player, as --help prints it.
QString PlayerUsage();
