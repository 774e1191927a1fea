// The rules of Jointra's merge list, apart from the table that shows it: which rows of the table go
// into a merge and in what order, what they add up to, whether the destination is one of them, what
// refuses a merge before it starts and how the library's percentage maps to finished rows. Plain
// QtCore, so the tests drive the rules without a window.
#pragma once

#include <QByteArray>
#include <QVector>

#include <functional>

class CMergeList {
public:
    // The most rows a merge may take.
    static constexpr int kMaxRows = 100;
    // The largest merged file, in bytes.
    static constexpr quint64 kMaxBytes = 4294967296ULL;

    // One row of the table, as the probe found it when it was added.
    struct Row {
        bool bValid = false;   // the playback library opened it
        quint32 nFileTime = 0; // length in seconds
        quint64 nFileSize = 0; // bytes
        QByteArray path;       // as the libraries take it
    };

    // What refuses a merge before anything is asked or written, first that applies.
    enum class ERefusal {
        None,
        SavePathEmpty, // no destination given
        TooManyRows,   // more than kMaxRows rows in the table
        TooFewFiles,   // fewer than two files in the merge list
    };

    // Rebuilds the list from the table's rows in table order. Each valid row is offered to the
    // library's list through pfnAdd (path, length in ms; false when the library refuses it); a row
    // that is not valid or is refused marks the list as holding an invalid file. strSavePath is the
    // destination as typed (bytes, may be empty).
    void Rebuild(const QVector<Row>& rows, const QByteArray& strSavePath,
                 const std::function<bool(const QByteArray& path, int nEndMs)>& pfnAdd);

    // The table rows in the merge, in merge order.
    const QVector<int>& MergedRows() const { return m_merged; }
    // Valid rows the library refused at the last rebuild.
    const QVector<int>& RefusedRows() const { return m_refused; }
    int Count() const { return m_merged.size(); }
    quint64 TotalSize() const { return m_nTotalSize; }
    bool HasInvalidFile() const { return m_bHasInvalidFile; }
    // The destination is one of the valid rows' files (under any spelling of its path).
    bool SavePathIsSource() const { return m_bSavePathIsSource; }
    // The first file of the merge (it decides the output's container); empty when none.
    QByteArray FirstPath() const { return m_firstPath; }

    // The first refusal for a table of nTableRows rows and a destination that is empty or not.
    ERefusal Refusal(int nTableRows, bool bSavePathEmpty) const;
    // The merged files add up to kMaxBytes or more.
    bool TooLarge() const { return m_nTotalSize >= kMaxBytes; }
    // The merge fits into nFreeBytes.
    bool FitsInto(quint64 nFreeBytes) const { return m_nTotalSize <= nFreeBytes; }

    // The rows shown as merged at nPercent of a merge of nCount files: each row's share of the
    // percentage has passed. The last row waits for the end: a count that reaches nCount is none.
    static int RowsDone(int nPercent, int nCount);

private:
    QVector<int> m_merged;
    QVector<int> m_refused;
    quint64 m_nTotalSize = 0;
    bool m_bHasInvalidFile = false;
    bool m_bSavePathIsSource = false;
    QByteArray m_firstPath;
};
