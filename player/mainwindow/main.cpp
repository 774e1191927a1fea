// Entry of Ostrana Player.
#include "CPlorvexDlg.h"
#include "PlayerEntry.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);

    const QString strAppDir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    QCoreApplication::addLibraryPath(strAppDir + QDir::separator() + QStringLiteral("plugins") + QDir::separator());
    // No GB18030 locale codec: on Linux argv and file names are UTF-8 bytes (kept as bytes where
    // they are not valid UTF-8), and the only GB18030 text (the configuration file's contents) is
    // converted where it is read and written.
    const QStringList lstFiles = CommandLineFiles(argc, argv);

    CPlorvexDlg dlg;
    return RunPlayer(dlg, lstFiles);
}
