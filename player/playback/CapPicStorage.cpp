/*
 * Stores captured pictures so that a failed or short write never leaves a partial file under a
 * picture's name. The free-space query goes through an atomic function pointer that tests can
 * replace. A picture is written in one of two ways. WriteWholeFile lets QSaveFile write the bytes
 * and rename them into place. Otherwise the caller writes to the hidden name from TempPathFor and
 * then calls CommitTempFile, which picks a free final name and renames the file.
 */
#include "CapPicStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <atomic>
#include <cstdio>

#include "CPlayHelper.h"

namespace CapPicStorage {

namespace {

bool RealFreeSpace(const QString& strFolder, quint64* pFree)
{
    quint64 u64Free = 0;
    if (!CPlayHelper::GetDiskFreeSpaceW(strFolder, u64Free))
        return false;
    *pFree = u64Free;
    return true;
}

std::atomic<FreeSpaceQuery> g_pfnQuery{&RealFreeSpace};

} // namespace

void SetFreeSpaceQuery(FreeSpaceQuery pfn)
{
    // A null hook falls back to the real query, so g_pfnQuery is never null and GetFreeSpace can
    // call it unchecked.
    g_pfnQuery = pfn ? pfn : &RealFreeSpace;
}

bool GetFreeSpace(const QString& strFolder, quint64* pFree)
{
    if (!pFree)
        return false;
    return g_pfnQuery.load()(strFolder, pFree);
}

bool WriteWholeFile(const QString& strPath, const char* pData, qint64 nLen)
{
    if (!pData || nLen < 0)
        return false;
    // QSaveFile writes a temporary file and renames it only when every byte reached the disk.
    QSaveFile file(strPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(pData, nLen) != nLen) {
        file.cancelWriting();
        // After cancelWriting, commit discards the temporary file and returns false, so a short
        // write leaves nothing behind.
        file.commit();
        return false;
    }
    return file.commit();
}

QString TempPathFor(const QString& strPath)
{
    const QFileInfo fi(strPath);
    // Example: /pics/a.jpg gives /pics/.a.jpg.part, which is in the same folder as the picture, so
    // the later rename stays within one folder.
    return fi.dir().filePath(QLatin1Char('.') + fi.fileName() + QLatin1String(".part"));
}

bool CommitTempFile(const QString& strTemp, const QString& strPath, QString* pstrFinal)
{
    QString strFinal = strPath;
    const QFileInfo fi(strPath);
    // Two pictures of one millisecond (several windows capturing into one folder) keep both.
    for (int n = 2; QFileInfo::exists(strFinal); ++n) {
        // Example: with a.jpg and a_2.jpg present, a_3.jpg is used; once a_2 through a_999 are all
        // taken, the temporary file is dropped.
        if (n > 999) {
            QFile::remove(strTemp);
            return false;
        }
        strFinal = fi.dir().filePath(QStringLiteral("%1_%2.%3").arg(fi.completeBaseName()).arg(n).arg(fi.suffix()));
    }
    if (std::rename(QFile::encodeName(strTemp).constData(), QFile::encodeName(strFinal).constData()) != 0) {
        QFile::remove(strTemp);
        return false;
    }
    if (pstrFinal)
        *pstrFinal = strFinal;
    return true;
}

} // namespace CapPicStorage
