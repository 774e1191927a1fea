// Entry of Flumino, the stream publisher: Flumino [LANGUAGE] (further arguments are ignored).
#include "CPlayHelper.h"
#include "Flumino.h"
#include "LibavLog.h"
#include "ServerConfig.h"
#include "SingleApplication.h"
#include "WindowPosition.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

int main(int argc, char* argv[])
{
    InstallLibavLog();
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

    // Before any window exists: every dialog, list and menu of a window is placed from where the window
    // system has that window, not from where Qt last believed it.
    InstallWindowPositionGuard(&app);
    Flumino dlg;
    if (!dlg.Init(bLangValid, nLanguage))
        return -1;
    app.setMainWindow(&dlg);
    // Placed by the program, not left to the window manager: some managers place a frameless window
    // without telling the toolkit, and every pop-up would then open at the screen's corner.
    if (const QScreen* pScreen = QGuiApplication::primaryScreen())
        dlg.move(pScreen->availableGeometry().center() - dlg.rect().center());
    dlg.show();
    return app.exec();
}
