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
    // No locale codec is forced: on Linux argv and file names are UTF-8, and the only GB18030 text
    // (the configuration file's contents) is converted where it is read and written.

    CPlorvexDlg dlg;
    // argv[1..] in the locale's encoding (UTF-8), in order.
    return RunPlayer(dlg, QCoreApplication::arguments().mid(1));
}
