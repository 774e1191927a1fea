// Entry of Snippra, the clip tool.
#include "CSnippraDlg.h"
#include "SnippraEntry.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QString strAppDir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    QCoreApplication::addLibraryPath(strAppDir + QDir::separator() + QStringLiteral("plugins") + QDir::separator());
    // The locale codec stays UTF-8: arguments and file names on Linux are UTF-8 bytes, and paths reach
    // the libraries through QFile::encodeName.
    CSnippraDlg dlg;
    if (!StartSnippra(dlg, QCoreApplication::arguments().mid(1)))
        return -1;
    return dlg.exec();
}
