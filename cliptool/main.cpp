// Entry of Snippra, the clip tool.
#include "CSnippraDlg.h"
#include "LibavLog.h"
#include "SnippraEntry.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[])
{
    // Installed first, before the application object is built.
    InstallLibavLog();
    QApplication app(argc, argv);
    const QString strAppDir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    // Plugins are also searched for in a plugins folder beside the executable.
    QCoreApplication::addLibraryPath(strAppDir + QDir::separator() + QStringLiteral("plugins") + QDir::separator());
    CSnippraDlg dlg;
    // A dialog that cannot be built ends the program with -1; otherwise exec's result becomes the
    // exit code.
    if (!StartSnippra(dlg, DecodeArguments(argc, argv)))
        return -1;
    return dlg.exec();
}
