// Starting programs and opening documents, folders and URLs, in place of ShellExecuteA.
// Arguments always travel as a list, never through a shell command line.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Starts strProgram detached with lstArgs passed verbatim (blanks, quotes and shell
// characters are not interpreted). False when the program cannot be started.
bool ShellStartProgram(const QString& strProgram, const QStringList& lstArgs);

// Opens a local file or folder, or a URL ("scheme://..."), with the desktop's associated
// application. False when nothing can open it.
bool ShellOpen(const QString& strPathOrUrl);

// What ShellOpen hands to the desktop: a URL when the text has a "scheme://" prefix,
// otherwise a local file URL (so '#', '?' and blanks in file names stay part of the path).
QUrl ShellUrlFromText(const QString& strPathOrUrl);

// Shows the folder holding strFilePath in the file manager with the file selected
// (org.freedesktop.FileManager1.ShowItems on the session bus); without such a service
// the folder is opened instead. False when neither works or the file does not exist.
bool ShellShowInFolder(const QString& strFilePath);
