// Entry of Flumino, the stream publisher: Flumino [LANGUAGE] (further arguments are ignored).
#include "CPlayHelper.h"
#include "Flumino.h"
#include "ServerConfig.h"
#include "SingleApplication.h"

#include <QDir>

int main(int argc, char* argv[])
{
    SingleApplication app(argc, argv, QStringLiteral("Flumino"));
    // The running instance has been knocked and comes to the front; a second set of servers never starts.
    if (app.isRunning())
        return 0;

    const QString strAppDir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    QCoreApplication::addLibraryPath(strAppDir + QDir::separator() + QStringLiteral("plugins") + QDir::separator());
    // The locale codec stays UTF-8: paths and URLs reach the libraries through QFile::encodeName.
    CPlayHelper::InstallFileNameCodec();

    int nLanguage = 0;
    const bool bLangValid = CPlayHelper::LanguageFromArguments(QCoreApplication::arguments().mid(1), &nLanguage);
    if (!PickServerPorts())
        return -1;

    Flumino dlg;
    if (!dlg.Init(bLangValid, nLanguage))
        return -1;
    app.setMainWindow(&dlg);
    dlg.show();
    return app.exec();
}
