// How the player starts its companion programs (clip, merge, stream publishing and the outside
// converter): where it looks for them and what it hands them. The arguments always travel as a list,
// so a file name with blanks, quotes, a leading dash or any other character arrives as one argument.
#pragma once

#include <QString>
#include <QStringList>

// The folder the companions are looked for in: the player's own folder, unless a test set another.
QString CompanionFolder();
// An empty folder goes back to the player's own folder.
void SetCompanionFolder(const QString& strFolder);

// The language number, then the file when there is one.
QStringList CompanionArguments(int nLanguage, const QString& strFile);
