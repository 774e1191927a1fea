// Entry of Ostrana Player.
#include "CPlorvexDlg.h"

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
    if (!dlg.Init())
        return -1;
    dlg.show();

    const int nResult = app.exec();
    dlg.SavePlayerConfig();
    return nResult;
}
