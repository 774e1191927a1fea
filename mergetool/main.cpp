// Entry of Jointra, the merge tool: Jointra [LANGUAGE] [FILE...]
#include "CJointraDlg.h"
#include "CPlayHelper.h"
#include "JointraEntry.h"
#include "LibavLog.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[])
{
    InstallLibavLog();
    QApplication app(argc, argv);

    const QString strAppDir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    QCoreApplication::addLibraryPath(strAppDir + QDir::separator() + QStringLiteral("plugins") + QDir::separator());
    // File names on the command line keep their bytes, valid UTF-8 or not.
    CPlayHelper::InstallFileNameCodec();

    CJointraDlg dlg;
    if (!StartJointra(dlg, QCoreApplication::arguments().mid(1)))
        return -1;
    return app.exec();
}
