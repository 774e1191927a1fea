/*
 * Starts the merge dialog from its command-line arguments. ParseLanguageArgument asks the play
 * helper for a language and reports whether it found one, and StartJointra initialises the dialog
 * with that result before showing it. Only after the dialog is shown are the arguments that name
 * existing paths added as files. A failed Init returns false before anything is shown or added.
 */
#include "JointraEntry.h"

#include "CJointraDlg.h"
#include "CPlayHelper.h"
#include "WindowPosition.h"

#include <QApplication>
#include <QFile>

bool ParseLanguageArgument(const QStringList& lstArgs, unsigned* pnLanguage)
{
    int nLanguage = 0;
    if (!CPlayHelper::LanguageFromArguments(lstArgs, &nLanguage))
        return false;
    // A null pnLanguage is allowed: the parse result is still returned.
    if (pnLanguage)
        *pnLanguage = unsigned(nLanguage);
    return true;
}

QStringList ExistingArguments(const QStringList& lstArgs)
{
    QStringList lstFiles;
    for (const QString& strArg : lstArgs)
        if (QFile::exists(strArg))
            lstFiles.append(strArg);
    return lstFiles;
}

bool StartJointra(CJointraDlg& dlg, const QStringList& lstArgs)
{
    unsigned nLanguage = 0;
    // When no language is found, nLanguage stays 0 and Init is told the value is not valid.
    const bool bLangValid = ParseLanguageArgument(lstArgs, &nLanguage);
    InstallWindowPositionGuard(qobject_cast<QApplication*>(QCoreApplication::instance()));
    if (!dlg.Init(bLangValid, static_cast<int>(nLanguage)))
        return false;
    dlg.show();
    const QStringList lstFiles = ExistingArguments(lstArgs);
    if (!lstFiles.isEmpty())
        dlg.AddFiles(lstFiles);
    return true;
}
