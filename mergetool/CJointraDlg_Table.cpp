// The merge dialog's file table: adding (each file probed by the playback library), removing and moving
// rows, the merge list of the file-edit library, the checks before a merge, progress, stop and exit.
#include "CJointraDlg.h"

#include "CClipwrightHandle.h"
#include "CLanguageParser.h"
#include "CPlayHelper.h"
#include "MergeList.h"
#include "MergeWidgets.h"
#include "SkinButtons.h"
#include "TextLabel.h"
#include "Vidarun.h"
#include "WinShell.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QTableWidget>
#include <QTimerEvent>

#include <algorithm>
#include <cstring>
#include <set>

namespace {

using Language::Text;

// The row states shown by the icon in column 0. SetRowStatus maps each state to a resource image
// and a tooltip.
enum class ERowStatus { Waiting, Error, Working, Finished };

void SetRowStatus(QLabel* pLabel, ERowStatus eStatus)
{
    // A null label is ignored, so a record whose label was zeroed and never set can still be
    // passed.
    if (!pLabel)
        return;
    switch (eStatus) {
    case ERowStatus::Waiting:
        pLabel->setPixmap(QPixmap(QStringLiteral(":/Resources/combine_waiting.png")));
        pLabel->setToolTip(Text("IDS_JointraDlg_Enable", QStringLiteral("Enable")));
        break;
    case ERowStatus::Error:
        pLabel->setPixmap(QPixmap(QStringLiteral(":/Resources/combine_error.png")));
        pLabel->setToolTip(Text("IDS_JointraDlg_Disable", QStringLiteral("Disable")));
        break;
    case ERowStatus::Working:
        pLabel->setPixmap(QPixmap(QStringLiteral(":/Resources/combine_working.png")));
        pLabel->setToolTip(Text("IDS_JointraDlg_Working", QStringLiteral("Waitting")));
        break;
    case ERowStatus::Finished:
        pLabel->setPixmap(QPixmap(QStringLiteral(":/Resources/combine_complete.png")));
        pLabel->setToolTip(Text("IDS_JointraDlg_Finish", QStringLiteral("SuccessFul")));
        break;
    }
}

// A status cell for the row: a label between two stretches. Returns the label.
QLabel* NewStatusCell(QTableWidget* pTable, int nRow)
{
    auto* pCell = new QWidget;
    auto* pLayout = new QHBoxLayout(pCell);
    pLayout->setContentsMargins(5, 5, 5, 5);
    auto* pLabel = new QLabel(pCell);
    pLayout->addStretch();
    pLayout->addWidget(pLabel);
    pLayout->addStretch();
    // setCellWidget gives the table ownership of the cell, and removing the row deletes it along
    // with its label. A stored label pointer is therefore valid only while its row exists.
    pTable->setCellWidget(nRow, 0, pCell);
    return pLabel;
}

QLabel* StatusLabelAt(QTableWidget* pTable, int nRow)
{
    QWidget* pCell = pTable->cellWidget(nRow, 0);
    // findChild returns the first QLabel under the cell, which is the one NewStatusCell made. The
    // result is null when the row has no cell widget.
    return pCell ? pCell->findChild<QLabel*>() : nullptr;
}

JOINTRA_INFO RecordOf(const QTableWidgetItem* pItem)
{
    // The record lives in the name item (column 1) under Qt::UserRole. This returns a copy, so any
    // change takes effect only once StoreRecord writes it back.
    return pItem->data(Qt::UserRole).value<JOINTRA_INFO>();
}

void StoreRecord(QTableWidgetItem* pItem, const JOINTRA_INFO& info)
{
    pItem->setData(Qt::UserRole, QVariant::fromValue(info));
}

} // namespace

QString CJointraDlg::FormatFileSize(qint64 nSize)
{
    // Binary units with two decimals: 1536 gives "1.50 KB", 5242880 gives "5.00 MB" and 1023 gives
    // "1023 B".
    if (nSize >= 1073741824LL)
        return QString::asprintf("%.2f GB", double(nSize) / 1073741824.0);
    if (nSize >= 1048576LL)
        return QString::asprintf("%.2f MB", double(nSize) / 1048576.0);
    if (nSize >= 1024LL)
        return QString::asprintf("%.2f KB", double(nSize) / 1024.0);
    return QString::asprintf("%lld B", static_cast<long long>(nSize));
}

QTableWidgetItem* CJointraDlg::NewTextItem(const QString& strText)
{
    // Items come back into the pool when RemoveRow takes them out of the table. Reusing one
    // replaces only its text, and for the name item StoreRecord overwrites the record right after.
    if (!m_lstItemPool.isEmpty()) {
        QTableWidgetItem* pItem = m_lstItemPool.takeFirst();
        pItem->setText(strText);
        return pItem;
    }
    return new QTableWidgetItem(strText);
}

void CJointraDlg::OnBtnAddFileClicked()
{
    const QString strCaption = Text("IDS_Global_OpenFile", QStringLiteral("Open File"));
    // The first dialog opens in the working directory; later ones open in the folder of the first
    // file picked the time before.
    if (m_strOpenFolder.isEmpty())
        m_strOpenFolder = QDir::currentPath();
    const QStringList lstFiles =
        QFileDialog::getOpenFileNames(this, strCaption, m_strOpenFolder, tr("Media File (*.mp4 *.*)"));
    if (lstFiles.isEmpty())
        return;
    AddFiles(lstFiles);
    m_strOpenFolder = CPlayHelper::GetFolderFromPath(lstFiles.first());
}

void CJointraDlg::AddFiles(const QStringList& lstFiles)
{
    if (!m_pTableFiles)
        return;
    int nPort = -1;
    // One playback port serves the whole batch and is released after the loop. Without a port no
    // file can be probed, so nothing is added.
    if (!Vidr_GetPort(&nPort)) {
        ShowKeyMessage("IDS_PlayWnd_GetPortFail", QStringLiteral("Get port fail!"));
        return;
    }

    int nRow = m_pTableFiles->rowCount();
    for (const QString& strPath : lstFiles) {
        // A path already in the table is skipped, so picking the same file twice still gives one
        // row.
        if (m_lstAddedFiles.contains(strPath))
            continue;
        JOINTRA_INFO info;
        std::memset(&info, 0, sizeof(info));
        // A path that does not convert into the fixed byte buffer is skipped without being
        // remembered, so it can be picked again.
        if (!CPlayHelper::UnicodeToAscii(strPath.utf16(), info.szFilePath, int(sizeof(info.szFilePath))))
            continue;
        m_lstAddedFiles.append(strPath);

        // One port probes every file: each open replaces the one before.
        info.bValid = Vidr_OpenFile(nPort, info.szFilePath);
        // A file the library cannot open gets length 0 and the Error icon, but it still gets a row
        // so the user sees it.
        info.nFileTime = info.bValid ? Vidr_GetFileTime(nPort) : 0;
        const qint64 nSize = QFile(QFile::decodeName(info.szFilePath)).size();
        // The size is clamped at 0 before the conversion to unsigned, so a negative size cannot
        // wrap.
        info.nFileSize = quint64(qMax<qint64>(nSize, 0));

        // New rows go at the end in the order they were picked. Column 1 holds the name and the
        // record, column 2 the length such as "125s", and column 3 the size text.
        m_pTableFiles->insertRow(nRow);
        info.pStatusLabel = NewStatusCell(m_pTableFiles, nRow);
        SetRowStatus(info.pStatusLabel, info.bValid ? ERowStatus::Waiting : ERowStatus::Error);
        QTableWidgetItem* pName = NewTextItem(CPlayHelper::DisplayText(QFileInfo(strPath).fileName()));
        StoreRecord(pName, info);
        m_pTableFiles->setItem(nRow, 1, pName);
        m_pTableFiles->setItem(nRow, 2, NewTextItem(QString::number(info.nFileTime) + QLatin1Char('s')));
        m_pTableFiles->setItem(nRow, 3, NewTextItem(FormatFileSize(qint64(info.nFileSize))));
        ++nRow;
    }
    Vidr_CloseFile(nPort);
    Vidr_FreePort(nPort);

    // Remove, Up, Down and Start only once there is a row to act on.
    const bool bHasRows = m_pTableFiles->rowCount() > 0;
    m_pBtnDel->setEnabled(bHasRows);
    m_pBtnDown->setEnabled(bHasRows);
    m_pBtnUp->setEnabled(bHasRows);
    m_pBtnStart->setEnabled(bHasRows);
    // Every row is offered to the file-edit library again, in table order.
    RebuildMergeList();
}

void CJointraDlg::RemoveRow(int nRow)
{
    // Out-of-range rows, and rows without a name item, are left alone.
    if (!m_pTableFiles || nRow < 0 || nRow >= m_pTableFiles->rowCount())
        return;
    QTableWidgetItem* pName = m_pTableFiles->item(nRow, 1);
    if (!pName)
        return;
    const JOINTRA_INFO info = RecordOf(pName);
    // The path is recovered from the stored bytes and forgotten, so the same file can be added
    // again later.
    m_lstAddedFiles.removeOne(QFile::decodeName(info.szFilePath));
    // takeItem hands ownership back, so removeRow does not delete these items and they go into the
    // pool. The status cell in column 0 is deleted with the row.
    for (int nColumn = 1; nColumn <= 3; ++nColumn)
        if (QTableWidgetItem* pItem = m_pTableFiles->takeItem(nRow, nColumn))
            m_lstItemPool.append(pItem);
    m_pTableFiles->removeRow(nRow);
}

void CJointraDlg::OnBtnDelFileClicked()
{
    if (!m_pTableFiles)
        return;
    const QList<QTableWidgetItem*> lstSelected = m_pTableFiles->selectedItems();
    if (lstSelected.isEmpty()) {
        ShowKeyMessage("IDS_JointraDlg_DeleteFile", QStringLiteral("Please select a file to delete"));
        return;
    }
    // The rows are removed highest first, which keeps the lower indices valid. For example, rows
    // {1, 3} are removed as 3 and then 1.
    std::set<int, std::greater<int>> setRows;
    for (const QTableWidgetItem* pItem : lstSelected)
        setRows.insert(pItem->row());
    for (int nRow : setRows)
        RemoveRow(nRow);
    if (m_pTableFiles->rowCount() == 0) {
        m_pBtnDel->setEnabled(false);
        m_pBtnDown->setEnabled(false);
        m_pBtnUp->setEnabled(false);
        m_pBtnStart->setEnabled(false);
    }
    RebuildMergeList();
}

bool CJointraDlg::IsSelectOneItem()
{
    if (!m_pTableFiles)
        return false;
    // Each row has three items (columns 1 to 3; column 0 holds only a widget), so one whole
    // selected row counts 3. Two rows give 6 / 3 = 2 and the warning. A single selected cell gives
    // 0 and returns false with no message.
    const int nSelected = m_pTableFiles->selectedItems().size() / 3;
    if (nSelected == 0)
        return false;
    if (nSelected == 1)
        return true;
    ShowKeyMessage("IDS_Jointra_SelectOneItem", QStringLiteral("Please select one file to move"));
    return false;
}

// Moves the row nFrom to just above nTo (a row index before the move) and returns the row it ends in.
static void MoveTableRow(QTableWidget* pTable, int nFrom, int nInsertAt)
{
    // The old label is read before removeRow deletes it with its cell. For Up on row 2,
    // MoveTableRow(1, 3) empties row 1, inserts and fills row 3, then removes row 1. The old row 2
    // becomes row 1 and the old row 1 becomes row 2.
    QLabel* pOldLabel = StatusLabelAt(pTable, nFrom);
    QTableWidgetItem* aItems[3];
    for (int i = 0; i < 3; ++i)
        aItems[i] = pTable->takeItem(nFrom, i + 1);
    pTable->insertRow(nInsertAt);
    // Inserting at or above the source pushes the source down one row, so nFrom must follow it
    // before removeRow.
    if (nInsertAt <= nFrom)
        ++nFrom;
    // A cell widget cannot change rows: the moved row gets a fresh one showing the same state.
    QLabel* pLabel = NewStatusCell(pTable, nInsertAt);
    if (pOldLabel) {
        pLabel->setPixmap(pOldLabel->pixmap(Qt::ReturnByValue));
        pLabel->setToolTip(pOldLabel->toolTip());
    }
    // The record must point at the new label; otherwise later status changes would reach the
    // deleted one.
    if (aItems[0]) {
        JOINTRA_INFO info = RecordOf(aItems[0]);
        info.pStatusLabel = pLabel;
        StoreRecord(aItems[0], info);
    }
    for (int i = 0; i < 3; ++i)
        pTable->setItem(nInsertAt, i + 1, aItems[i]);
    pTable->removeRow(nFrom);
}

void CJointraDlg::OnBtnUpClicked()
{
    // A single-row table has nothing to swap with.
    if (!m_pTableFiles || m_pTableFiles->rowCount() == 1 || !IsSelectOneItem())
        return;
    const int nCurrent = m_pTableFiles->currentRow();
    // Row 0, or no current row, cannot move up.
    if (nCurrent <= 0)
        return;
    // The row above goes below the current one.
    MoveTableRow(m_pTableFiles, nCurrent - 1, nCurrent + 1);
    // After the move the content of the current row sits at nCurrent - 1, so the selection follows
    // it there.
    m_pTableFiles->selectRow(nCurrent - 1);
    RebuildMergeList();
}

void CJointraDlg::OnBtnDownClicked()
{
    if (!m_pTableFiles || m_pTableFiles->rowCount() == 1 || !IsSelectOneItem())
        return;
    const int nCurrent = m_pTableFiles->currentRow();
    // The last row cannot move down.
    if (nCurrent < 0 || nCurrent + 1 >= m_pTableFiles->rowCount())
        return;
    // Row nCurrent is reinserted below row nCurrent + 1. For nCurrent 1 the row is inserted at 3,
    // row 1 is removed, and the moved row ends at 2.
    MoveTableRow(m_pTableFiles, nCurrent, nCurrent + 2);
    m_pTableFiles->selectRow(nCurrent + 1);
    RebuildMergeList();
}

void CJointraDlg::OnBtnImportListClicked() {}

void CJointraDlg::OnBtnDirSelectClicked()
{
    const QString strCaption = Text("IDS_Global_SaveFile", QStringLiteral("Save File"));
    if (m_strSaveFolder.isEmpty())
        m_strSaveFolder = QDir::currentPath();
    const QString strChosen = QFileDialog::getSaveFileName(this, strCaption, m_strSaveFolder, SaveFileFilter());
    if (strChosen.isEmpty())
        return;
    // The extension is set to m_strOutputExt, the container the merge will write, and the folder
    // is remembered for the next dialog.
    const QString strPath = CPlayHelper::WithFileExtension(strChosen, m_strOutputExt);
    m_pEditSavePath->setText(strPath);
    m_strSaveFolder = CPlayHelper::GetFolderFromPath(strPath);
}

void CJointraDlg::OnBtnDirOpenClicked()
{
    const QString strText = m_pEditSavePath ? m_pEditSavePath->text() : QString();
    const int nSlash = strText.lastIndexOf(QLatin1Char('/'));
    // Everything before the last '/' is taken as the folder, e.g. "/data/out.mp4" gives "/data".
    // Text without a slash is tried as a folder as it stands.
    const QString strFolder = nSlash < 0 ? strText : strText.left(nSlash);
    if (QFile::exists(strFolder))
        ShellOpen(strFolder);
    else
        ShowKeyMessage("IDS_JointraDlg_DirNotExist", QStringLiteral("Directory does not exist"));
}

void CJointraDlg::RebuildMergeList()
{
    if (!m_pTableFiles)
        return;
    CClipwrightHandle* pHandle = Handle();
    if (!pHandle)
        return;

    // The library's list is emptied first, so it holds only the current table rows and in their
    // current order.
    pHandle->ClearMergeList();
    m_strSavePath = m_pEditSavePath->text();
    m_lstMergeIcons.clear();
    m_lstMergeItems.clear();

    QVector<QTableWidgetItem*> names;
    QVector<CMergeList::Row> rows;
    for (int nRow = 0; nRow < m_pTableFiles->rowCount(); ++nRow) {
        QTableWidgetItem* pName = m_pTableFiles->item(nRow, 1);
        if (!pName)
            continue;
        JOINTRA_INFO info = RecordOf(pName);
        // Each record gets its current row index, since deletions and moves shift the rows.
        info.nRow = nRow;
        StoreRecord(pName, info);
        names.append(pName);
        // names and rows are filled in step. An index from MergedRows or RefusedRows therefore
        // picks the matching name item even when a row without a name item was skipped.
        rows.append({info.bValid != 0, info.nFileTime, info.nFileSize, QByteArray(info.szFilePath)});
    }
    // Each file is added whole: it begins at 0 and ends at its length in milliseconds.
    m_mergeList.Rebuild(rows, QFile::encodeName(m_strSavePath), [pHandle](const QByteArray& path, int nEndMs) {
        return pHandle->AddToMergeList(path.constData(), 0, nEndMs);
    });
    // The destination may not be one of the sources, under any spelling of its path.
    if (m_mergeList.SavePathIsSource())
        m_pEditSavePath->clear();
    // Rows that made it into the list go back to Waiting and are kept, in merge order, for the
    // progress display. Refused rows show Error, and invalid rows keep the Error icon they got
    // when added.
    for (int nRow : m_mergeList.MergedRows()) {
        const JOINTRA_INFO info = RecordOf(names.at(nRow));
        SetRowStatus(info.pStatusLabel, ERowStatus::Waiting);
        m_lstMergeItems.append(names.at(nRow));
        m_lstMergeIcons.append(info.pStatusLabel);
    }
    for (int nRow : m_mergeList.RefusedRows())
        SetRowStatus(RecordOf(names.at(nRow)).pStatusLabel, ERowStatus::Error);
    m_nMergeCount = m_mergeList.Count();
    m_nTotalSize = m_mergeList.TotalSize();
    m_bHasInvalidFile = m_mergeList.HasInvalidFile();
    // The first merged file decides the output format and so the extension given to the
    // destination.
    UpdateOutputFormat(m_mergeList.FirstPath());
}

void CJointraDlg::OnBtnMergeClicked()
{
    // While merging, the start button acts as stop. m_bStopped is set first so OnProThreadFinished
    // treats the end as a stop. The button stays disabled until that handler runs.
    if (m_bMerging) {
        m_bStopped = true;
        m_pBtnStart->setEnabled(false);
        StopMerge();
        return;
    }
    m_bStopped = false;
    // m_bMerging is set only when the thread has actually been started.
    if (StartMerge())
        m_bMerging = true;
}

bool CJointraDlg::StartMerge()
{
    // The list is rebuilt first so the checks see the current table and destination.
    RebuildMergeList();
    if (!m_pEditSavePath || !m_pThread || !m_pBtnStart)
        return false;
    // This first call asks only about the destination, with its real emptiness. The second call
    // below passes false so it reaches the other refusals once the extension has been added.
    if (m_mergeList.Refusal(m_pTableFiles->rowCount(), m_pEditSavePath->text().isEmpty())
        == CMergeList::ERefusal::SavePathEmpty) {
        ShowKeyMessage("IDS_JointraDlg_SavePathEmpty", QStringLiteral("The save path can not be empty!"));
        return false;
    }
    // A typed name gets the extension of the container the merge is written in.
    const QString strSavePath = CPlayHelper::WithFileExtension(m_pEditSavePath->text(), m_strOutputExt);
    m_pEditSavePath->setText(strSavePath);
    const CMergeList::ERefusal eRefusal = m_mergeList.Refusal(m_pTableFiles->rowCount(), false);
    // More than kMaxRows rows in the table refuses the merge before the handle is even fetched.
    if (eRefusal == CMergeList::ERefusal::TooManyRows) {
        ShowKeyMessage("IDS_JointraDlg_MaxMergeFileCount", QStringLiteral("No more file can be merged."));
        return false;
    }
    CClipwrightHandle* pHandle = Handle();
    if (!pHandle)
        return false;
    if (eRefusal == CMergeList::ERefusal::TooFewFiles) {
        ShowKeyMessage("IDS_JointraDlg_MinMergeValidFileCount",
                       QStringLiteral("There must be at least 2 files to be merged."));
        return false;
    }
    // When a file is invalid or refused, the user may still go on; a return of 0 from ShowMessage
    // ends the start.
    if (m_bHasInvalidFile
        && ShowMessage(Text("IDS_JointraDlg_InvalidFile", QStringLiteral("Invalid file, whether to continue with!")),
                       true)
            == 0)
        return false;
    if (!CPlayHelper::CanWriteInFolderOf(strSavePath)) {
        ShowKeyMessage("IDS_Global_SaveFolderNotWritable",
                       QStringLiteral("The destination folder does not exist or cannot be written."));
        return false;
    }
    // The total of the merged files must fit into the free space reported for the destination.
    if (!HasEnoughSpace(strSavePath)) {
        ShowKeyMessage("IDS_Global_DiskNotEnough", QStringLiteral("No enough space."));
        return false;
    }
    // Only the files that go into the merge count, in 64 bits.
    if (m_mergeList.TooLarge()) {
        ShowKeyMessage("IDS_MainWnd_MergeResultFileLargeThan4G",
                       QStringLiteral("Merging failed: Target file is larger than 4 GB."));
        return false;
    }

    // Merged rows show Working and the controls turn off. The thread is given the handle and the
    // path before it starts.
    for (QLabel* pLabel : m_lstMergeIcons)
        SetRowStatus(pLabel, ERowStatus::Working);
    SetControlsEnabled(false);
    m_pThread->SetHandle(pHandle);
    m_pThread->SetSavePath(strSavePath);
    m_pThread->start(QThread::InheritPriority);
    SetStartText(false);
    // A running poll timer is kept rather than doubled. It polls the percentage every 500 ms.
    if (m_nTimerId < 1)
        m_nTimerId = startTimer(500);
    return true;
}

bool CJointraDlg::HasEnoughSpace(const QString& strSavePath)
{
    quint64 nFree = 0;
    CPlayHelper::GetDiskFreeSpaceW(strSavePath, nFree);
    return m_mergeList.FitsInto(nFree);
}

void CJointraDlg::SetControlsEnabled(bool bEnable)
{
    // Each pointer is cast so the braces form one initializer list of QWidget*, and null entries
    // are skipped. The start button is only relabelled here, not disabled, since it stops a
    // running merge.
    for (QWidget* pWidget :
         {static_cast<QWidget*>(m_pBtnAdd), static_cast<QWidget*>(m_pBtnImport), static_cast<QWidget*>(m_pBtnDel),
          static_cast<QWidget*>(m_pBtnUp), static_cast<QWidget*>(m_pBtnDown), static_cast<QWidget*>(m_pBtnBrowse),
          static_cast<QWidget*>(m_pBtnOpenDir)})
        if (pWidget)
            pWidget->setEnabled(bEnable);
    if (m_pBtnStart)
        SetStartText(bEnable);
}

void CJointraDlg::ResetStatusIcons()
{
    // Called after a stop: every merged row goes back to Waiting.
    for (QLabel* pLabel : m_lstMergeIcons)
        SetRowStatus(pLabel, ERowStatus::Waiting);
}

void CJointraDlg::timerEvent(QTimerEvent* event)
{
    // Other timers go to the base class. m_nTimerId is 0 when no poll runs.
    if (event->timerId() != m_nTimerId || m_nTimerId == 0) {
        CustomDialog::timerEvent(event);
        return;
    }
    CClipwrightHandle* pHandle = Handle();
    if (!pHandle)
        return;
    // A stop asked for before the merge thread entered the library was not seen: ask again.
    if ((m_bStopped || m_bExiting) && m_pThread && m_pThread->isRunning())
        pHandle->Stop();
    int nPercent = 0;
    // A failed percentage query ends the polling; the end of the thread still reports the result.
    if (!pHandle->GetPercent(&nPercent)) {
        killTimer(m_nTimerId);
        m_nTimerId = 0;
        return;
    }
    if (m_nMergeCount < 1)
        return;
    // A row shows as merged once its share of the percentage has passed; the last waits for the end.
    const int nDone = std::min(CMergeList::RowsDone(nPercent, m_nMergeCount), int(m_lstMergeIcons.size()));
    // With 4 files each share is 25: 60% marks 2 rows Finished. At 100% RowsDone returns 0, so the
    // marks already made stay until OnProThreadFinished.
    for (int i = 0; i < nDone; ++i)
        SetRowStatus(m_lstMergeIcons.at(i), ERowStatus::Finished);
}

void CJointraDlg::StopMerge()
{
    CClipwrightHandle* pHandle = Handle();
    if (!pHandle)
        return;
    // This only asks the library to stop. The thread ends later, and OnProThreadFinished resets
    // the rows and the button.
    pHandle->Stop();
    m_pLabelHint->setText(
        Text("IDS_JointraDlg_STOP", QStringLiteral("It is stopping merging\uFF0Cplease Waittting\uFF01")));
    m_pLabelHint->setAlignment(Qt::AlignHCenter);
}

void CJointraDlg::OnProThreadFinished(bool bState)
{
    // The timer is killed first so no poll runs after the end.
    SetControlsEnabled(true);
    if (m_nTimerId > 0)
        killTimer(m_nTimerId);
    m_nTimerId = 0;

    // An exit asked for during a merge closes the window only now, once the thread is done.
    if (m_bExiting) {
        CustomDialog::On_Exit();
        return;
    }
    // A stop reopens the start button and returns every merged row to Waiting, with no message.
    if (m_bStopped) {
        m_bMerging = false;
        m_pBtnStart->setEnabled(true);
        m_pLabelHint->clear();
        ResetStatusIcons();
        return;
    }
    // On success every merged row is marked Finished, including the last one that the poll holds
    // back.
    if (bState) {
        for (QLabel* pLabel : m_lstMergeIcons)
            SetRowStatus(pLabel, ERowStatus::Finished);
        m_bMerging = false;
        ShowKeyMessage("IDS_JointraDlg_MergeSucc", QStringLiteral("Merging complete."));
    } else {
        m_bMerging = false;
        ShowKeyMessage("IDS_JointraDlg_MergeFail", QStringLiteral("Merging failed."));
    }
}

bool CJointraDlg::On_Exit()
{
    // A second exit is refused while the first is still waiting for the thread.
    if (m_bExiting)
        return false;
    // Confirmation is asked only while the thread runs and no stop is already under way; a reply
    // of 0 keeps the window open.
    if (m_pThread && m_pThread->isRunning() && !m_bStopped
        && ShowMessage(Text("IDS_Jointra_OnExit", QStringLiteral("It is Merging File! Do you close Windows!")), true)
            == 0)
        return false;
    // During a merge the close is put off. The stop is asked for here, and OnProThreadFinished
    // calls CustomDialog::On_Exit when the thread ends.
    if (m_bMerging) {
        m_pBtnStart->setEnabled(false);
        m_bExiting = true;
        StopMerge();
        m_bMerging = false;
    } else {
        CustomDialog::On_Exit();
    }
    return true;
}

void CJointraDlg::StopAndWait()
{
    if (!m_pThread || !m_pThread->isRunning())
        return;
    // Whatever closes the window, the merge must not run on unseen: stop it and wait for it.
    m_bStopped = true;
    // m_bStopped makes the finish handler reset the rows rather than report a failure.
    StopThread(m_pThread);
}

void CJointraDlg::StopThread(CClipwrightProThread* pThread)
{
    CClipwrightHandle* pHandle = pThread->HandleObject();
    // A stop that comes before the thread has entered the library is not seen by it: ask until it ends.
    while (!pThread->wait(20))
        if (pHandle)
            pHandle->Stop();
}

void CJointraDlg::closeEvent(QCloseEvent* event)
{
    StopAndWait();
    // The count is read once and row 0 is removed that many times, since each removal moves the
    // next row up. The items go into the item pool.
    if (m_pTableFiles)
        for (int nRows = m_pTableFiles->rowCount(); nRows > 0; --nRows)
            RemoveRow(0);
    // The rows' labels went with them.
    m_lstMergeIcons.clear();
    m_lstMergeItems.clear();
    event->accept();
}
