// Snippra's command line: argument 1 is the interface language when it reads as a positive decimal
// number; of all arguments (that one included) the first that names an existing file is opened.
#pragma once

#include <QString>
#include <QStringList>

class CSnippraDlg;

// The arguments after the program name (argv[1..]). The file-name codec is installed first, so a
// name whose bytes are not valid UTF-8 still names its file (QFile::encodeName gives the bytes back).
QStringList DecodeArguments(int argc, char** argv);
// True with *pnLanguage set when strArg is a positive decimal number.
bool ParseLanguageArgument(const QString& strArg, int* pnLanguage);
// The first argument that names an existing file, or an empty string.
QString FirstExistingFile(const QStringList& lstArgs);
// Builds and shows the dialog for the arguments (without the program name) and opens the file they
// name. False, with nothing shown, when the dialog cannot be built.
bool StartSnippra(CSnippraDlg& dlg, const QStringList& lstArgs);
