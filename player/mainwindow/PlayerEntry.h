// The entry's run of the main window, apart from main() so that it can be driven by tests.
#pragma once

#include <QStringList>

class CPlorvexDlg;

// Initialises the window (-1 at once when that fails: nothing shown, restored or written), shows it,
// restores the saved playlist, hands the command-line files over in one call, runs the event loop
// and then the exit sequence. Returns the event loop's result.
// From its start to the end of the exit sequence, SIGTERM, SIGINT and SIGHUP end the run the clean
// way (logged, then the exit sequence; the result is 128 + the signal number): one that comes while
// the window is still being built, restored or handed its files lets that finish and then goes
// straight to the exit sequence. Afterwards the signals have their earlier handling again. Every way
// the loop ends is logged.
int RunPlayer(CPlorvexDlg& dlg, const QStringList& lstFiles);

// Catches SIGTERM, SIGINT and SIGHUP from now on and keeps them for RunPlayer, so that one coming
// before the window exists (while Qt starts) still ends in the exit save. main calls it first thing;
// RunPlayer calls it itself when it has not been called.
void CatchExitSignals();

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
