// Where snapshots and continuous-capture pictures go on disk: the free-space query (replaceable, so
// tests can report a nearly full disk without filling one) and writing a picture so that a failed or
// short write never leaves a partial file under the picture's name.
//
// Any thread: the query hook is an atomic function pointer; the file functions keep no state.
#pragma once

#include <QString>

namespace CapPicStorage {

// Free bytes for the folder (the nearest existing parent when it does not exist yet); false when
// the file system cannot be asked.
using FreeSpaceQuery = bool (*)(const QString& strFolder, quint64* pFree);

// Replaces the query; null restores the real one (CPlayHelper::GetDiskFreeSpaceW).
void SetFreeSpaceQuery(FreeSpaceQuery pfn);
bool GetFreeSpace(const QString& strFolder, quint64* pFree);

// Writes all nLen bytes to strPath through a temporary file in the same folder and renames it into
// place, replacing an older file of that name. False, and nothing left behind, on any failure.
bool WriteWholeFile(const QString& strPath, const char* pData, qint64 nLen);

// The hidden temporary name a picture is written under before CommitTempFile renames it.
QString TempPathFor(const QString& strPath);
// Renames strTemp to strPath; when strPath already exists, to the first free "name_2.ext",
// "name_3.ext", ... instead. The final path goes to *pstrFinal. On failure strTemp is removed.
bool CommitTempFile(const QString& strTemp, const QString& strPath, QString* pstrFinal);

} // namespace CapPicStorage
