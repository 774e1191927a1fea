// Jointra's start, apart from main() so that tests can drive it.
#pragma once

#include <QStringList>

class CJointraDlg;

// The language named by the first argument: true with *pnLanguage set when it is a decimal number
// other than 0.
bool ParseLanguageArgument(const QStringList& lstArgs, unsigned* pnLanguage);

// Every argument naming an existing file or folder, the language argument included, in argument order.
QStringList ExistingArguments(const QStringList& lstArgs);

// Initialises the dialog in the language of the arguments (argv[1..]), shows it and adds the files the
// arguments name. False, with nothing shown, when the dialog cannot be built.
bool StartJointra(CJointraDlg& dlg, const QStringList& lstArgs);
