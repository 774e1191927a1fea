#include "PlayerEntry.h"

#include "CPlorvexDlg.h"

#include <QApplication>

int RunPlayer(CPlorvexDlg& dlg, const QStringList& lstFiles)
{
    if (!dlg.Init())
        return -1;
    dlg.show();
    dlg.RestorePlaylistFiles();
    if (!lstFiles.isEmpty())
        dlg.OpenFiles(lstFiles);
    const int nResult = QApplication::exec();
    dlg.SaveStateOnExit();
    return nResult;
}
