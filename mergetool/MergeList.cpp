/*
 * Applies the merge-list rules. Rebuild walks the table rows once, in order, and offers each valid
 * row to the library through the callback. From that one pass it records the merged and refused
 * row indices, the total size, the first merged path and whether the destination is one of the
 * sources. Refusal reads those results, and RowsDone is plain arithmetic on a percentage.
 */
#include "MergeList.h"

#include "SameFile.h"

void CMergeList::Rebuild(const QVector<Row>& rows, const QByteArray& strSavePath,
                         const std::function<bool(const QByteArray& path, int nEndMs)>& pfnAdd)
{
    // Every result is reset first, so a rebuild never keeps rows or totals from the one before.
    m_merged.clear();
    m_refused.clear();
    m_nTotalSize = 0;
    m_bHasInvalidFile = false;
    m_bSavePathIsSource = false;
    m_firstPath.clear();
    for (int nRow = 0; nRow < rows.size(); ++nRow) {
        const Row& row = rows.at(nRow);
        if (!row.bValid) {
            m_bHasInvalidFile = true;
            continue;
        }
        // Only valid rows are compared with the destination, and an empty destination is never
        // compared.
        if (!strSavePath.isEmpty() && mediakit::IsSameFile(strSavePath.toStdString(), row.path.toStdString()))
            m_bSavePathIsSource = true;
        // Seconds are offered as milliseconds, e.g. 125 s goes in as 125000. A null callback
        // refuses every valid row.
        if (pfnAdd && pfnAdd(row.path, int(row.nFileTime * 1000))) {
            if (m_firstPath.isEmpty())
                m_firstPath = row.path;
            m_merged.append(nRow);
            // The total counts only the rows the library accepted.
            m_nTotalSize += row.nFileSize;
        } else {
            m_refused.append(nRow);
            m_bHasInvalidFile = true;
        }
    }
}

CMergeList::ERefusal CMergeList::Refusal(int nTableRows, bool bSavePathEmpty) const
{
    // The checks run in the order of ERefusal, so the first one that applies is the one returned.
    if (bSavePathEmpty)
        return ERefusal::SavePathEmpty;
    if (nTableRows > kMaxRows)
        return ERefusal::TooManyRows;
    if (Count() < 2)
        return ERefusal::TooFewFiles;
    return ERefusal::None;
}

int CMergeList::RowsDone(int nPercent, int nCount)
{
    if (nCount < 1)
        return 0;
    // Whole shares, as the library's percentage is whole: a hundred files or fewer get one each.
    const int nShare = 100 / nCount;
    if (nShare < 1)
        return 0;
    const int nDone = nPercent / nShare;
    // With 3 files each share is 33: 66% gives 2 rows, while 99% gives 3, which equals the count
    // and so becomes 0. More than 100 files give a share of 0 and no rows.
    return nDone < nCount ? nDone : 0;
}
