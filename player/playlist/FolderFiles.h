// The files of a folder in the order a file manager lists them, for Open Folder and a folder dropped
// on the playlist. GUI thread or any other; no state.
#pragma once

#include <QString>

#include <functional>

// Walks strFolder and its subfolders and hands fnFile the absolute path of each regular file, hidden
// ones included, until it returns false. Each folder's entries, files and subfolders together, come
// in name order with the numbers in names in numeric order (cam2 before cam10); symbolic links are
// neither taken nor followed, so a link can neither bring a file twice nor lead the walk in a circle.
void ForEachFolderFileByName(const QString& strFolder, const std::function<bool(const QString&)>& fnFile);
