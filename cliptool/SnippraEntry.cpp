/*
 * Turns argv into strings and drives start-up. The language comes from the first argument only.
 * The window-position guard is installed before the dialog is built, and the file is opened only
 * after the dialog is shown.
 */
#include "SnippraEntry.h"

#include "CPlayHelper.h"
#include "CSnippraDlg.h"
#include "WindowPosition.h"

#include <QApplication>
#include <QFile>

QStringList DecodeArguments(int argc, char** argv)
{
    // The codec must be in place before any argument is decoded.
    CPlayHelper::InstallFileNameCodec();
    QStringList lstArgs;
    for (int i = 1; i < argc; ++i)
        lstArgs << QFile::decodeName(QByteArray(argv[i]));
    return lstArgs;
}

bool ParseLanguageArgument(const QString& strArg, int* pnLanguage)
{
    return CPlayHelper::LanguageFromArguments(QStringList{strArg}, pnLanguage);
}

QString FirstExistingFile(const QStringList& lstArgs)
{
    for (const QString& strArg : lstArgs)
        if (QFile::exists(strArg))
            return strArg;
    return QString();
}

bool StartSnippra(CSnippraDlg& dlg, const QStringList& lstArgs)
{
    int nLanguage = 0;
    // With no arguments the language stays invalid, and Init gets false with 0.
    const bool bLangValid = !lstArgs.isEmpty() && ParseLanguageArgument(lstArgs.first(), &nLanguage);
    InstallWindowPositionGuard(qobject_cast<QApplication*>(QCoreApplication::instance()));
    if (!dlg.Init(bLangValid, nLanguage))
        return false;
    dlg.show();
    const QString strFile = FirstExistingFile(lstArgs);
    if (!strFile.isEmpty())
        dlg.OpenSrcFile(strFile);
    return true;
}
