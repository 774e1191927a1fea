/*
 * Implements the playlist view that the header declares: rows are made by AddItem, and each row's
 * CPlaylistItem widget holds that entry's information. Every local file added is also queued on
 * the thumbnail worker. The worker's Sig_FileInfoReady arrives through a queued connection, and
 * On_FileInfoUpdate then pulls one result and merges it into the entry or entries with that path.
 * Removal emits Sig_CloseFile, drops the worker's job and deletes the widget later. Search only
 * hides or shows rows. Drags are started by hand from mouseMoveEvent using m_pixDrag and the
 * hidden m_DragRenderItem, and drops from outside go back through AddFile.
 */
#include "CPlaylist.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QScrollBar>

#include "CPlayHelper.h"
#include "FolderFiles.h"

namespace {
// Used as both the minimum and the maximum width, so the view keeps this fixed width.
const int kViewWidth = 250;
// Row height given to each item's size hint so that it matches the entry widget.
const int kEntryHeight = 75;
// Size of the drag picture: the fallback blank pixmap and the rectangle the grabbed entry is
// scaled into are both this size.
const int kDragPictureWidth = 242;
const int kDragPictureHeight = 69;
// Background of the drag picture, one for a single selected entry and one for several; a failed
// load falls back to a transparent pixmap.
const char* const kPixDragSingle = ":/Resources/tuozhanpingmu_single_file.png";
const char* const kPixDragMulti = ":/Resources/tuozhanpingmu_m_file.png";

// Builds one orientation's scroll bar sheet. Each chained arg() fills the lowest remaining
// placeholder, so %1 to %5 take the arguments in order and %6 becomes "top" when the add edge is
// "bottom", otherwise "left". For the vertical bar this gives width 14px, margins of 13px at top
// and bottom, a handle at least 20px high, and 13px lines at bottom and top.
QString ScrollBarStyle(const char* pszBar, const char* pszSubEdge, const char* pszAddEdge, const char* pszLength,
                       const char* pszThickness, const char* pszUp, const char* pszDown)
{
    QString strSheet =
        QString("QScrollBar:%1{border: 2px solid rgb(13, 34, 42); background: rgb(13, 34, 42); %5: 14px; margin: %2;}"
                "QScrollBar::handle:%1{background: rgb(53, 72, 80); min-%4: 20px;}"
                "QScrollBar::add-line:%1{background: rgb(13, 34, 42); border: none; %4: 13px; subcontrol-position: %3; "
                "subcontrol-origin: margin;}"
                "QScrollBar::sub-line:%1{background: rgb(13, 34, 42); border: none; %4: 13px; subcontrol-position: %6; "
                "subcontrol-origin: margin;}"
                "QScrollBar::add-page:%1, QScrollBar::sub-page:%1{background: none;}")
            .arg(pszBar)
            .arg(QString::fromLatin1(pszSubEdge))
            .arg(pszAddEdge)
            .arg(pszLength)
            .arg(pszThickness)
            .arg(QString::fromLatin1(pszAddEdge) == "bottom" ? "top" : "left");
    // Adds normal, hover and pressed arrow images for each of the two arrow kinds; the
    // two-argument arg() fills %1 and %2 in one pass, so the inserted text is not scanned again.
    for (const char* pszArrow : {pszUp, pszDown}) {
        const QString strKind = QString::fromLatin1(pszArrow);
        strSheet += QString("QScrollBar::%1-arrow:%2{image: url(:/Resources/tongbubofang_scroll_%1_n.png);}"
                            "QScrollBar::%1-arrow:%2:hover{image: url(:/Resources/tongbubofang_scroll_%1_h.png);}"
                            "QScrollBar::%1-arrow:%2:pressed{image: url(:/Resources/tongbubofang_scroll_%1_p.png);}")
                        .arg(strKind, pszBar);
    }
    return strSheet;
}
} // namespace

// The render item is a child of the view but stays hidden; it only serves as a template to grab
// when a drag picture is made.
CPlaylist::CPlaylist(QWidget* pParent) : QListWidget(pParent), m_DragRenderItem(this), m_GetThumbThread(nullptr)
{
    RegisterPlaylistMetaTypes();
    m_DragRenderItem.hide();

    setAcceptDrops(true);
    setDragEnabled(true);
    setMouseTracking(true);
    // Drag and drop is enabled so that drops are accepted, but the view's own drag start is the
    // empty startDrag; dragging out happens in mouseMoveEvent.
    setDragDropMode(QAbstractItemView::DragDrop);
    setDragDropOverwriteMode(false);
    setDropIndicatorShown(false);
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);

    connect(this, &QListWidget::itemDoubleClicked, this, &CPlaylist::On_ItemDoubleClick);
    // The queued connection makes each result notification run on the view's thread, one slot call
    // per emitted signal.
    connect(&m_GetThumbThread, &GetThumbThread::Sig_FileInfoReady, this, &CPlaylist::On_FileInfoUpdate,
            Qt::QueuedConnection);

    setMinimumWidth(kViewWidth);
    setMaximumWidth(kViewWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setObjectName("CPlaylist");
    InitStyleSheets();
}

CPlaylist::~CPlaylist()
{
    RemoveAll();
    // The members then go in reverse order: the mutex, the worker (stops, waits, frees its port), the
    // render item and the pixmap.
}

void CPlaylist::InitStyleSheets()
{
    setStyleSheet(
        "#CPlaylist{background: rgb(38, 48, 53); border-top: 0px solid #000710; border-bottom: 1px solid #000710; "
        "border-left: 1px solid #000710; border-right: 0px solid #000710; show-decoration-selected: 1;}"
        "#CPlaylist::item:selected, #CPlaylist::item:hover, #CPlaylist::item:selected:!active{"
        "border: 1px solid rgb(38, 48, 53); background: rgba(255, 255, 255, 20);}"
        "#CPlaylist::item:selected:active{background: rgb(38, 48, 53);}");
    verticalScrollBar()->setStyleSheet(
        ScrollBarStyle("vertical", "13px 0px 13px 0px", "bottom", "height", "width", "up", "down"));
    horizontalScrollBar()->setStyleSheet(
        ScrollBarStyle("horizontal", "0px 13px 0px 13px", "right", "width", "height", "left", "right"));
}

CPlaylistItem* CPlaylist::EntryOf(QListWidgetItem* pItem) const
{
    // Null for a null item, for a row without a widget, and for a widget that is not a
    // CPlaylistItem.
    return pItem ? qobject_cast<CPlaylistItem*>(itemWidget(pItem)) : nullptr;
}

CPlaylistItem* CPlaylist::GetEntryWidget(int nRow) const
{
    return EntryOf(item(nRow));
}

// ---------------------------------------------------------------------------------------------------
// Adding and removing

bool CPlaylist::AddFile(OpenInfo* pOpenInfo)
{
    // Refuses when the list is full, when the argument is null or when the source is a network
    // stream. The path is stored with forward slashes, so the same file given with either
    // separator is found as a duplicate, which returns true without adding a second row.
    if (count() >= MAX_ENTRIES || !pOpenInfo || pOpenInfo->MediaType == MEDIA_SOURCE_NET_STREAM)
        return false;
    const QString strKey = QDir::fromNativeSeparators(pOpenInfo->FilePath);
    if (strKey.isEmpty())
        return false;
    if (FindIndexByFilePath(strKey) >= 0)
        return true;
    Item_FileInfo stInfo;
    stInfo.FilePath = strKey;
    stInfo.DecryptKey = pOpenInfo->DecryptKey;
    // The worker thread is started on the first local file that arrives and keeps running after
    // that.
    if (!m_GetThumbThread.isRunning())
        m_GetThumbThread.start(QThread::InheritPriority);
    // The job is queued behind earlier ones; SetFileInvalid and GetFileGlobalTimeRange queue at
    // the front instead.
    m_GetThumbThread.AddFileBack(strKey, pOpenInfo->DecryptKey);
    return AddItem(&stInfo);
}

bool CPlaylist::AddNetStream(OpenInfo* pOpenInfo)
{
    // The duplicate check compares the URL exactly as given, with no separator change, and no
    // worker job is queued: streams get neither thumbnail nor file information from the worker.
    if (count() >= MAX_ENTRIES || !pOpenInfo || pOpenInfo->MediaType != MEDIA_SOURCE_NET_STREAM)
        return false;
    const QString& strUrl = pOpenInfo->FilePath;
    if (strUrl.isEmpty())
        return false;
    for (int i = 0; i < count(); ++i) {
        CPlaylistItem* pEntry = GetEntryWidget(i);
        if (pEntry && pEntry->GetFilePath() == strUrl)
            return true;
    }
    Item_FileInfo stInfo;
    stInfo.MediaType = MEDIA_SOURCE_NET_STREAM;
    stInfo.FilePath = strUrl;
    stInfo.TransmitMode = pOpenInfo->TransmitMode;
    stInfo.Port = pOpenInfo->Port;
    return AddItem(&stInfo);
}

bool CPlaylist::AddItem(Item_FileInfo* pInfo)
{
    if (count() >= MAX_ENTRIES || !pInfo || pInfo->FilePath.isEmpty())
        return false;
    // The row is added before its widget is set, so setItemWidget works on a row that already
    // belongs to this view.
    QListWidgetItem* pItem = new QListWidgetItem();
    addItem(pItem);
    CPlaylistItem* pEntry = new CPlaylistItem(this);
    pEntry->SetListItem(pItem);
    pEntry->setAcceptDrops(true);
    setItemWidget(pItem, pEntry);
    pEntry->SetFileInfo(pInfo);
    connect(pEntry, &CPlaylistItem::Sig_DeleteHoverItem, this, &CPlaylist::On_DeleteHoverItem);
    // The entry widget is 75 high; a shorter row would let each entry overlap the next.
    pItem->setSizeHint(QSize(width(), kEntryHeight));
    return true;
}

bool CPlaylist::RemoveItem(QListWidgetItem* pItem)
{
    // Sig_CloseFile is emitted while the entry is still in the list, so receivers can still look
    // it up by path; the worker then forgets the path, so a result arriving later finds no entry
    // to update.
    CPlaylistItem* pEntry = EntryOf(pItem);
    if (!pEntry)
        return false;
    const QString strKey = pEntry->GetFilePath();
    emit Sig_CloseFile(strKey);
    m_GetThumbThread.RemoveFile(strKey);
    setItemWidget(pItem, nullptr);
    removeItemWidget(pItem);
    delete pItem;
    // The entry may be removing itself from its own button's click: it goes once control is back in
    // the event loop (setItemWidget has already scheduled that), never while its click is delivered.
    pEntry->disconnect(this);
    pEntry->hide();
    pEntry->SetListItem(nullptr);
    pEntry->deleteLater();
    return true;
}

bool CPlaylist::RemoveByIndex(int nIndex)
{
    if (nIndex < 0 || nIndex >= count())
        return false;
    return RemoveItem(item(nIndex));
}

bool CPlaylist::RemoveItems(QList<QListWidgetItem*> listItems)
{
    // True once the list is non-empty, even if some items had no entry widget and were skipped.
    if (listItems.isEmpty())
        return false;
    for (QListWidgetItem* pItem : listItems)
        RemoveItem(pItem);
    return true;
}

bool CPlaylist::RemoveAll()
{
    // Pending jobs are cleared first, then rows are removed from the last one back, so indices not
    // yet visited do not shift.
    m_GetThumbThread.ClearFiles();
    for (int i = count() - 1; i >= 0; --i)
        RemoveItem(item(i));
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Lookups and records

QListWidgetItem* CPlaylist::FindItemByFilePath(const QString& strFilePath) const
{
    const int nIndex = FindIndexByFilePath(strFilePath);
    return nIndex >= 0 ? item(nIndex) : nullptr;
}

int CPlaylist::FindIndexByFilePath(const QString& strFilePath) const
{
    // Linear scan with an exact, case-sensitive comparison after converting separators; the first
    // matching row wins.
    if (strFilePath.isEmpty())
        return -1;
    const QString strKey = QDir::fromNativeSeparators(strFilePath);
    for (int i = 0; i < count(); ++i) {
        CPlaylistItem* pEntry = GetEntryWidget(i);
        if (pEntry && pEntry->GetFilePath() == strKey)
            return i;
    }
    return -1;
}

bool CPlaylist::GetOpenInfoByIndex(int nIndex, OpenInfo* pOpenInfo) const
{
    // Reads a copy of the entry's information and converts it with FillOpenInfo; the entry is not
    // changed.
    if (nIndex < 0 || nIndex >= count() || !pOpenInfo)
        return false;
    return GetOpenInfoByItem(item(nIndex), pOpenInfo);
}

bool CPlaylist::GetOpenInfoByItem(QListWidgetItem* pItem, OpenInfo* pOpenInfo) const
{
    CPlaylistItem* pEntry = EntryOf(pItem);
    if (!pEntry || !pOpenInfo)
        return false;
    Item_FileInfo stInfo;
    pEntry->GetFileInfo(&stInfo);
    FillOpenInfo(&stInfo, pOpenInfo);
    return true;
}

bool CPlaylist::GetFileEncrypt(const QString& strFilePath, bool* pbEncrypt) const
{
    CPlaylistItem* pEntry = EntryOf(FindItemByFilePath(strFilePath));
    if (!pEntry || !pbEncrypt)
        return false;
    *pbEncrypt = pEntry->IsEncrypt();
    return true;
}

bool CPlaylist::SetDecryptKey(const QString& strFilePath, const QString& strKey)
{
    CPlaylistItem* pEntry = EntryOf(FindItemByFilePath(strFilePath));
    if (!pEntry)
        return false;
    return pEntry->SetDecryptKey(strKey);
}

QPixmap* CPlaylist::GetFirstFramePixmap(const QString& strFilePath)
{
    // The copy comes from the entry; the caller deletes it.
    CPlaylistItem* pEntry = EntryOf(FindItemByFilePath(strFilePath));
    return pEntry ? pEntry->GetFirstFramePixmap() : nullptr;
}

bool CPlaylist::SetFileInvalid(const QString& strFilePath, bool bInvalid)
{
    // Compares the path exactly as given, without converting separators, and changes only the
    // first matching entry.
    if (strFilePath.isEmpty())
        return false;
    for (int i = 0; i < count(); ++i) {
        CPlaylistItem* pEntry = GetEntryWidget(i);
        if (!pEntry || pEntry->GetFilePath() != strFilePath)
            continue;
        Item_FileInfo stInfo;
        pEntry->GetFileInfo(&stInfo);
        // Decided by the entry's kind, not by its text: a stream URL need not start with "rtsp:".
        if (!bInvalid && stInfo.MediaType != MEDIA_SOURCE_NET_STREAM)
            m_GetThumbThread.AddFileFront(strFilePath, stInfo.DecryptKey);
        stInfo.IsInvalid = bInvalid;
        pEntry->SetFileInfo(&stInfo);
        return true;
    }
    return false;
}

bool CPlaylist::SetPlayProgress(QMap<QString, PlayProgressInfo>& mapProgress)
{
    // Stops at the first path with no entry and returns false; entries earlier in the map's key
    // order keep the progress already set.
    if (mapProgress.isEmpty())
        return false;
    for (auto it = mapProgress.begin(); it != mapProgress.end(); ++it) {
        CPlaylistItem* pEntry = EntryOf(FindItemByFilePath(it.key()));
        if (!pEntry)
            return false;
        pEntry->SetPlayProgress(&it.value());
    }
    return true;
}

bool CPlaylist::GetFileGlobalTimeRange(const QString& strFilePath, FILE_INFO_SYNC* pRange)
{
    CPlaylistItem* pEntry = EntryOf(FindItemByFilePath(strFilePath));
    if (!pEntry)
        return false;
    if (pEntry->GetGlobalTimeRange(pRange))
        return true;
    Item_FileInfo stInfo;
    pEntry->GetFileInfo(&stInfo);
    // Only an entry the worker has not read yet is hurried to the front. Re-reading one already read
    // would give the same answer, and the callers ask on every mouse move over the progress bar.
    if (stInfo.MediaType != MEDIA_SOURCE_NET_STREAM && !stInfo.IsFileInfoReady)
        m_GetThumbThread.AddFileFront(stInfo.FilePath, stInfo.DecryptKey);
    return false;
}

void CPlaylist::ReTranslateUI()
{
    for (int i = 0; i < count(); ++i) {
        if (CPlaylistItem* pEntry = GetEntryWidget(i))
            pEntry->ReTranslateUI();
    }
}

// ---------------------------------------------------------------------------------------------------
// Slots

bool CPlaylist::On_ItemDoubleClick(QListWidgetItem* pItem)
{
    // The OpenInfo is created here and goes out through the signal; its receiver deletes it.
    CPlaylistItem* pEntry = EntryOf(pItem);
    if (!pEntry)
        return false;
    Item_FileInfo stInfo;
    pEntry->GetFileInfo(&stInfo);
    OpenInfo* pOpenInfo = new OpenInfo;
    FillOpenInfo(&stInfo, pOpenInfo);
    emit Sig_OpenFileInSelectedWnd(pOpenInfo);
    return true;
}

bool CPlaylist::On_FileInfoUpdate()
{
    // Takes one finished result from the worker; false when none is waiting. Every entry with that
    // exact path is updated, not only the first.
    QImage img;
    Item_FileInfo stInfo;
    if (!m_GetThumbThread.GetFileInfo(&stInfo, &img))
        return false;
    for (int i = 0; i < count(); ++i) {
        CPlaylistItem* pEntry = GetEntryWidget(i);
        if (!pEntry || pEntry->GetFilePath() != stInfo.FilePath)
            continue;
        // The entry's key is never older than the job's (jobs take it from the entry), and the user may
        // have entered a new one while the job ran: the entry's key stays.
        Item_FileInfo stOld;
        pEntry->GetFileInfo(&stOld);
        stInfo.DecryptKey = stOld.DecryptKey;
        // The worker cannot tell whether an encrypted recording it could not decode would play: the
        // invalid mark of an open that failed for want of the right key stays.
        if (stOld.IsInvalid && !stInfo.IsInvalid && stInfo.IsEncrypt && img.isNull())
            stInfo.IsInvalid = true;
        pEntry->SetFileInfo(&stInfo);
        // The thumbnail is set even when the image is null.
        pEntry->SetThumbnail(&img);
    }
    return true;
}

bool CPlaylist::On_UpdateThumbnail(QString strFilePath, QImage* pImage, Item_FileInfo* pInfo)
{
    // The lock is held for the whole scan, so another caller of this slot cannot update entries at
    // the same time; both pointers are deleted even for an empty path.
    if (!strFilePath.isEmpty()) {
        QMutexLocker lock(&m_Mutex);
        for (int i = 0; i < count(); ++i) {
            CPlaylistItem* pEntry = GetEntryWidget(i);
            if (!pEntry || pEntry->GetFilePath() != strFilePath)
                continue;
            if (pInfo)
                pEntry->SetFileInfo(pInfo);
            if (pImage)
                pEntry->SetThumbnail(pImage);
        }
    }
    delete pImage;
    delete pInfo;
    return true;
}

bool CPlaylist::On_DeleteHoverItem(CPlaylistItem* pItem)
{
    // Found by widget pointer, because the entry itself reports the deletion and its row may have
    // changed since it was added.
    if (!pItem)
        return false;
    for (int i = 0; i < count(); ++i) {
        if (GetEntryWidget(i) == pItem)
            return RemoveItem(item(i));
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Search

QString CPlaylist::NormalizeKeywords(const QString& strKeywords)
{
    // Collapses runs of blanks and then runs of stars. For example, "  foo**bar  baz " becomes
    // "foo**bar baz" and then "foo*bar baz". Input of only stars, such as "***", becomes "*".
    if (strKeywords.isEmpty())
        return QString();
    const QString strBlanks = strKeywords.split(' ', Qt::SkipEmptyParts).join(' ');
    // Only blanks: nothing to search for (not "*", which would show every entry).
    if (strBlanks.isEmpty())
        return QString();
    const QString strStars = strBlanks.split('*', Qt::SkipEmptyParts).join('*');
    return strStars.isEmpty() ? QString("*") : strStars;
}

int CPlaylist::FindIgnoreCase(const QString& strText, const QString& strPiece, int nFrom)
{
    // Walks the text from nFrom. "?" in the piece matches any character, and other characters
    // match the piece character in upper or lower case. On a mismatch the walk restarts one past
    // the last start. Example: text "abXcd", piece "x?d": the walk fails at 0 and 1, then matches
    // from 2, so it returns 2. The result is -1 when nFrom is outside the text, even for an empty
    // piece.
    if (nFrom < 0 || nFrom >= strText.length())
        return -1;
    int nText = nFrom, nPiece = 0, nBegin = nFrom;
    while (nText < strText.length() && nPiece < strPiece.length()) {
        const QChar c = strText.at(nText);
        const QChar p = strPiece.at(nPiece);
        if (p == QLatin1Char('?') || c == p.toUpper() || c == p.toLower()) {
            ++nText;
            ++nPiece;
        } else {
            nText = nBegin + 1;
            nBegin = nText;
            nPiece = 0;
        }
    }
    return nPiece == strPiece.length() ? nBegin : -1;
}

bool CPlaylist::MatchKeyword(const QString& strName, const QString& strKeyword)
{
    if (strName.isEmpty() || strKeyword.isEmpty())
        return false;
    // Without a star the keyword may match anywhere in the name.
    if (!strKeyword.contains('*'))
        return FindIgnoreCase(strName, strKeyword, 0) >= 0;
    // With stars, each part must be found after the end of the previous match. For "Cam1_Monday",
    // "cam*day" finds "cam" at 0 and then "day" at 8, so it matches. "day*cam" finds "day" at 8
    // and then searches from 11, which is past the end, so it fails. A keyword made only of stars
    // has no parts and matches.
    const QStringList listParts = strKeyword.split('*', Qt::SkipEmptyParts);
    int nPos = 0;
    for (const QString& strPart : listParts) {
        const int nFound = FindIgnoreCase(strName, strPart, nPos);
        if (nFound < 0)
            return false;
        nPos = nFound + strPart.length();
    }
    return true;
}

void CPlaylist::ShowEntry(int nRow, bool bShow)
{
    QListWidgetItem* pItem = item(nRow);
    if (!pItem)
        return;
    // Both the row and its widget are set, so the entry widget follows the row's hidden state.
    pItem->setHidden(!bShow);
    if (CPlaylistItem* pEntry = EntryOf(pItem))
        pEntry->setVisible(bShow);
}

bool CPlaylist::On_SearchByFileName(QString strKeywords)
{
    // Every row is shown again first, so a new search starts from the full list rather than
    // narrowing the last one.
    const QString strNormal = NormalizeKeywords(QDir::fromNativeSeparators(strKeywords));
    if (strNormal.isEmpty())
        return false;
    QStringList listNames;
    for (int i = 0; i < count(); ++i) {
        ShowEntry(i, true);
        QString strName;
        if (CPlaylistItem* pEntry = GetEntryWidget(i)) {
            Item_FileInfo stInfo;
            pEntry->GetFileInfo(&stInfo);
            // Streams are matched on their whole URL and files on the name
            // CPlayHelper::GetFileNameFormPath gives; a row without an entry gets an empty name,
            // which fails every word except "*".
            strName = stInfo.MediaType == MEDIA_SOURCE_NET_STREAM ? stInfo.FilePath
                                                                  : CPlayHelper::GetFileNameFormPath(stInfo.FilePath);
        }
        // Names are appended in row order, so listNames.at(i) belongs to row i in the next loop.
        listNames.append(strName);
    }
    const QStringList listWords = strNormal.split(' ', Qt::SkipEmptyParts);
    if (listWords.isEmpty())
        return false;
    for (int i = 0; i < count(); ++i) {
        bool bMatch = true;
        // Words are ANDed: the first word that does not match hides the row; a "*" word matches
        // every row.
        for (const QString& strWord : listWords) {
            if (strWord != "*" && !MatchKeyword(listNames.at(i), strWord)) {
                bMatch = false;
                break;
            }
        }
        ShowEntry(i, bMatch);
    }
    return true;
}

bool CPlaylist::On_SearchByGlobalTime(VIDR_SYSTEM_TIME* pTime)
{
    if (!pTime)
        return false;
    for (int i = 0; i < count(); ++i) {
        CPlaylistItem* pEntry = GetEntryWidget(i);
        FILE_INFO_SYNC stRange;
        // A row whose entry has no absolute range yet is hidden, as is one whose range starts
        // after the time or ends before it.
        bool bShow = pEntry && pEntry->GetGlobalTimeRange(&stRange);
        if (bShow
            && (CPlayHelper::IsOneTimeEarly(pTime, &stRange.stStartTime)
                || CPlayHelper::IsOneTimeEarly(&stRange.stEndTime, pTime)))
            bShow = false;
        ShowEntry(i, bShow);
    }
    return true;
}

bool CPlaylist::On_SearchShowAllFiles()
{
    for (int i = 0; i < count(); ++i)
        ShowEntry(i, true);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Mouse, drag and drop

void CPlaylist::mousePressEvent(QMouseEvent* event)
{
    // A left press records where a drag may start and then lets the view select. Other buttons are
    // not passed to the view.
    if (event->button() == Qt::LeftButton) {
        m_ptDragStart = event->pos();
        QAbstractItemView::mousePressEvent(event);
    } else if (event->button() == Qt::RightButton) {
        QListWidgetItem* pItem = itemAt(event->pos());
        // Right-clicking inside an existing selection keeps that selection; right-clicking
        // elsewhere selects only that row, before the global position goes out for a menu.
        if (pItem && !pItem->isSelected())
            setCurrentItem(pItem, QItemSelectionModel::ClearAndSelect);
        emit Sig_ListRButtonDown(event->globalPos());
    }
}

void CPlaylist::mouseMoveEvent(QMouseEvent* event)
{
    // Once the left button has moved at least the platform's drag distance, the drag starts;
    // QDrag::exec blocks until it ends.
    if ((event->buttons() & Qt::LeftButton)
        && (event->pos() - m_ptDragStart).manhattanLength() >= QApplication::startDragDistance())
        DragSelectedItems();
    QListView::mouseMoveEvent(event);
}

void CPlaylist::startDrag(Qt::DropActions) {}

bool CPlaylist::PrepareDrag(QList<QUrl>* pUrls)
{
    if (!pUrls)
        return false;
    // The selection's order is not row order, so the topmost selected row is found first; only
    // that entry is drawn into the drag picture.
    const QList<QListWidgetItem*> listSelected = selectedItems();
    if (listSelected.isEmpty())
        return false;
    int nTopRow = count();
    for (QListWidgetItem* pItem : listSelected)
        nTopRow = qMin(nTopRow, row(pItem));

    QPixmap pixEntry;
    for (QListWidgetItem* pItem : listSelected) {
        OpenInfo stOpen;
        if (!pItem || !GetOpenInfoByItem(pItem, &stOpen))
            continue;
        if (row(pItem) == nTopRow) {
            CPlaylistItem* pEntry = EntryOf(pItem);
            if (!pEntry)
                continue;
            // Loads the top entry's information into the hidden render item, which is reused for
            // each drag.
            m_DragRenderItem.resize(kDragPictureWidth, kDragPictureHeight);
            Item_FileInfo stInfo;
            pEntry->GetFileInfo(&stInfo);
            m_DragRenderItem.SetFileInfo(&stInfo);
            // The render item is never shown: lay it out before grabbing it.
            m_DragRenderItem.ensurePolished();
            if (m_DragRenderItem.layout())
                m_DragRenderItem.layout()->activate();
            pixEntry = m_DragRenderItem.grab(QRect(0, 0, pEntry->width(), pEntry->height()));
            if (QPixmap* pPicture = pEntry->GetFirstFramePixmap()) {
                QPainter painter(&pixEntry);
                painter.drawPixmap(10, 10, *pPicture);
                // GetFirstFramePixmap hands over a new copy, deleted once it is drawn at (10, 10).
                delete pPicture;
            }
        }
        // Streams travel as their URL text and local files as file URLs; items whose information
        // cannot be read are skipped.
        if (stOpen.MediaType == MEDIA_SOURCE_NET_STREAM) {
            QUrl url;
            url.setUrl(stOpen.FilePath);
            pUrls->append(url);
        } else {
            pUrls->append(CPlayHelper::UrlFromLocalPath(stOpen.FilePath));
        }
    }
    if (pUrls->isEmpty())
        return false;

    // Single or multiple is decided by the count of selected items, not by the count of URLs
    // collected.
    m_pixDrag.load(listSelected.size() == 1 ? kPixDragSingle : kPixDragMulti);
    if (m_pixDrag.isNull()) {
        m_pixDrag = QPixmap(kDragPictureWidth, kDragPictureHeight);
        m_pixDrag.fill(Qt::transparent);
    }
    if (!pixEntry.isNull()) {
        QPainter painter(&m_pixDrag);
        painter.drawPixmap(QRect(0, 0, kDragPictureWidth, kDragPictureHeight), pixEntry);
    }
    return true;
}

bool CPlaylist::DragSelectedItems()
{
    QList<QUrl> listUrls;
    if (!PrepareDrag(&listUrls))
        return false;
    // The mime data belongs to the drag once it is set, and the drag is a child of this view.
    QMimeData* pMime = new QMimeData;
    pMime->setUrls(listUrls);
    QDrag* pDrag = new QDrag(this);
    pDrag->setMimeData(pMime);
    pDrag->setPixmap(m_pixDrag);
    pDrag->exec(Qt::LinkAction);
    return true;
}

void CPlaylist::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->source() == this) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void CPlaylist::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->source() == this) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void CPlaylist::dropEvent(QDropEvent* event)
{
    if (event->source() == this) {
        event->ignore();
        return;
    }
    const QMimeData* pMime = event->mimeData();
    if (!pMime)
        return;
    for (const QUrl& url : pMime->urls()) {
        // The limit is checked before each URL, and inside a folder walk after each file, so a
        // large drop stops at 200 entries.
        if (count() >= MAX_ENTRIES)
            break;
        const QString strPath = CPlayHelper::LocalPathFromUrl(url);
        const QFileInfo fi(strPath);
        if (!strPath.isEmpty() && fi.isDir()) {
            // Symbolic links to folders are skipped rather than walked.
            if (fi.isSymLink())
                continue;
            // A dropped folder gives its files as Open Folder does, and the walk stops once the list is full.
            ForEachFolderFileByName(strPath, [this](const QString& strFile) {
                OpenInfo stOpen;
                stOpen.FilePath = strFile;
                AddFile(&stOpen);
                return count() < MAX_ENTRIES;
            });
            continue;
        }
        OpenInfo stOpen;
        // Marked as not a stream, so AddFile takes even a dropped remote URL as a path; an empty
        // path is refused there.
        stOpen.MediaType = MEDIA_SOURCE_NONE;
        stOpen.FilePath = strPath;
        AddFile(&stOpen);
    }
    // The drop is accepted even if nothing was added.
    event->acceptProposedAction();
}
