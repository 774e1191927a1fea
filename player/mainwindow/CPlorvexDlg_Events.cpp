// Input that does not come from a button or menu: dragging the frameless window by its title bar,
// hot keys, the mouse events the play area passes up, and files dropped onto the window.
// GUI thread only.
#include "CPlorvexDlg.h"

#include "AutoExpandWnd.h"
#include "CDlgShow.h"
#include "SyncPlayProgressDlg.h"
#include "CPlaylist.h"
#include "PlayTypes.h"
#include "PlaylistTypes.h"

#include "CCustomSlider.h"
#include "CPlayHelper.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QList>
#include <QMimeData>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QUrl>
#include <QVector>

#include <algorithm>
#include <new>

namespace {

constexpr int kMaxVolume = 200;
constexpr int kMaxSliderVolume = 100;
constexpr int kVolumeStep = 10;

// The widget's own rectangle in screen coordinates.
QRect GlobalRect(const QWidget* pWidget)
{
    return QRect(pWidget->mapToGlobal(QPoint(0, 0)), pWidget->size());
}

// The layout a drop of nCount items asks for: 16 above 9, 9 from 5, otherwise 4.
int LayoutForCount(int nCount)
{
    if (nCount > 9)
        return 16;
    if (nCount > 4)
        return 9;
    return 4;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Title bar and window

void CPlorvexDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !m_bMaximized && !m_bTitleBarPressed && m_pTitleBarContainer
        && GlobalRect(m_pTitleBarContainer).contains(event->globalPos())) {
        m_ptDragStart = event->globalPos() - normalGeometry().topLeft();
        m_bTitleBarPressed = true;
    }
    On_DlgShowMousePressEvent(event);
}

void CPlorvexDlg::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && !m_bMaximized && m_bTitleBarPressed)
        move(event->globalPos() - m_ptDragStart);
    On_DlgShowMouseMoveEvent(event);
}

void CPlorvexDlg::mouseReleaseEvent(QMouseEvent* event)
{
    m_bTitleBarPressed = false;
    // A title bar above the screen could never be grabbed again.
    if (normalGeometry().top() < 0)
        move(x(), 1);
    setCursor(Qt::ArrowCursor);
    QDialog::mouseReleaseEvent(event);
}

void CPlorvexDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pTitleBarContainer
        && GlobalRect(m_pTitleBarContainer).contains(event->globalPos())) {
        On_ShowMaximized();
        return;
    }
    QDialog::mouseDoubleClickEvent(event);
}

void CPlorvexDlg::keyPressEvent(QKeyEvent* event)
{
    // Never QDialog::keyPressEvent: it closes the dialog on Escape. Keys that match no hot key are
    // swallowed here.
    On_KeyPressEvent(event);
}

void CPlorvexDlg::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    // The synchronous-play ruler stays under the window, at its width.
    if (IsSyncPlay() && m_pSyncPlayProgressDlg && m_pSyncPlayProgressDlg->isVisible())
        ShowSyncPlayProgress(true);
}

void CPlorvexDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (IsSyncPlay() && m_pSyncPlayProgressDlg && m_pSyncPlayProgressDlg->isVisible())
        ShowSyncPlayProgress(true);
}

// ---------------------------------------------------------------------------------------------------
// Play-area mouse events

bool CPlorvexDlg::On_DlgShowMousePressEvent(QMouseEvent* event)
{
    if (event && event->button() == Qt::RightButton && m_pDlgShow && m_pDlgShow->isVisible()
        && GlobalRect(m_pDlgShow).contains(event->globalPos()))
        UpdateRightMenuState();
    return true;
}

bool CPlorvexDlg::On_DlgShowMouseMoveEvent(QMouseEvent*)
{
    return true;
}

void CPlorvexDlg::On_DbClickPlayWnd(int nWndIndex)
{
    if (!m_pDlgShow)
        return;
    // With more windows the play area maximises the window itself and does not report.
    if (m_pDlgShow->GetPlayWndNum() == 1 && nWndIndex == 0)
        On_FullScreen();
}

// ---------------------------------------------------------------------------------------------------
// Hot keys

bool CPlorvexDlg::On_KeyPressEvent(QKeyEvent* event)
{
    if (!event)
        return false;
    if (event->key() == Qt::Key_Escape && m_bFullScreen) {
        On_FullScreen();
        return true;
    }
    const int nPressed = event->key() + static_cast<int>(event->modifiers());
    const int* pKeys = m_PlayerConfig.HotKeys;

    // Checked in this order; the first configured key equal to the press acts, so of two keys set to
    // the same value only the earlier one ever runs.
    static const int aOrder[] = {
        EHotKeyIndex::OpenFiles,
        EHotKeyIndex::OpenFolder,
        EHotKeyIndex::OpenURL,
        EHotKeyIndex::PlayOrPause,
        EHotKeyIndex::Stop,
        EHotKeyIndex::FrameForward,
        EHotKeyIndex::FrameBackward,
        EHotKeyIndex::Fast,
        EHotKeyIndex::Slow,
        EHotKeyIndex::RestoreSpeed,
        EHotKeyIndex::VolumeUp,
        EHotKeyIndex::VolumeDown,
        EHotKeyIndex::FisheyeExpansion,
        EHotKeyIndex::GotoBegin,
        EHotKeyIndex::GotoEnd,
        EHotKeyIndex::CapPic,
        EHotKeyIndex::FullScreen,
        EHotKeyIndex::RepeatAB,
        EHotKeyIndex::Exit,
    };
    int nHotKey = -1;
    for (int nIndex : aOrder) {
        if (pKeys[nIndex] == nPressed) {
            nHotKey = nIndex;
            break;
        }
    }

    switch (nHotKey) {
    case EHotKeyIndex::OpenFiles: On_OpenFiles(); break;
    case EHotKeyIndex::OpenFolder: On_OpenFolder(); break;
    case EHotKeyIndex::OpenURL: On_OpenURL(); break;
    case EHotKeyIndex::PlayOrPause: On_PlayOrPause(); break;
    case EHotKeyIndex::Stop: On_Stop(); break;
    case EHotKeyIndex::FrameForward: On_FrameForward(); break;
    case EHotKeyIndex::FrameBackward: On_FrameBackward(); break;
    case EHotKeyIndex::Fast: On_Fast(); break;
    case EHotKeyIndex::Slow: On_Slow(); break;
    case EHotKeyIndex::RestoreSpeed: On_RestoreCommonSpeed(); break;
    case EHotKeyIndex::VolumeUp:
    case EHotKeyIndex::VolumeDown: {
        // Steps of 10 that always pass through 100, the top of the slider.
        int v = m_nVolume;
        if (nHotKey == EHotKeyIndex::VolumeUp)
            v = (v > 90 && v < 100) ? 100 : std::min(v + kVolumeStep, kMaxVolume);
        else
            v = (v > 100 && v < 110) ? 100 : std::max(v - kVolumeStep, 0);
        if (SetVolume(v) && m_pSliderSound)
            m_pSliderSound->setValue(std::min(v, kMaxSliderVolume));
        break;
    }
    case EHotKeyIndex::FisheyeExpansion: {
        if (!m_pDlgShow)
            return false;
        const int nSel = m_pDlgShow->GetSelWndIndex();
        const int nState = m_pDlgShow->GetPlayStateByWndIndex(nSel);
        const bool bActiveStream =
            IsActivePlayState(nState) && m_pDlgShow->GetMediaTypeByWndIndex(nSel) == MEDIA_SOURCE_NET_STREAM;
        if (!bActiveStream)
            On_OpenFEC();
        break;
    }
    case EHotKeyIndex::GotoBegin: On_GoToBegin(); break;
    case EHotKeyIndex::GotoEnd: On_GoToEnd(); break;
    case EHotKeyIndex::CapPic: On_CapPic(); break;
    case EHotKeyIndex::FullScreen:
        if (m_pDlgShow && m_pDlgShow->isVisible())
            On_FullScreen();
        break;
    case EHotKeyIndex::RepeatAB: On_ABRepeat(); break;
    case EHotKeyIndex::Exit: On_Exit(); break;
    default: break;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Drag and drop

namespace {

// Local paths come only from "file:" URLs (by their bytes); any other URL is known only by its text.
QString LocalPathOf(const QUrl& url)
{
    return CPlayHelper::LocalPathFromUrl(url);
}

// The dropped items that a drop would open: regular local files, and other URLs whose text is the path
// of a playlist entry.
int CountDroppedFiles(const QList<QUrl>& lstUrls, const CPlaylist* pPlaylist)
{
    int nCount = 0;
    for (const QUrl& url : lstUrls) {
        if (url.isLocalFile()) {
            if (QFileInfo(LocalPathOf(url)).isFile())
                ++nCount;
        } else if (pPlaylist && pPlaylist->FindIndexByFilePath(url.toString()) >= 0) {
            ++nCount;
        }
    }
    return nCount;
}

} // namespace

void CPlorvexDlg::dragEnterEvent(QDragEnterEvent* event)
{
    if (IsSyncPlay()) {
        event->ignore();
        return;
    }
    // The playlist takes its own drops.
    if (m_pPlaylist && m_pPlaylist->isVisible()
        && QRect(m_pPlaylist->mapTo(this, QPoint(0, 0)), m_pPlaylist->size()).contains(event->pos())) {
        event->ignore();
        return;
    }
    const QMimeData* pMime = event->mimeData();
    const QList<QUrl> lstUrls = pMime ? pMime->urls() : QList<QUrl>();
    if (lstUrls.isEmpty()) {
        event->ignore();
        return;
    }
    const int nCount = CountDroppedFiles(lstUrls, m_pPlaylist);
    if (m_pDlgShow && m_pDlgShow->isVisible() && m_pDlgShow->GetPlayWndNum() < nCount
        && m_pDlgShow->GetPlayWndNum() != MAX_PLAY_WND)
        emit Sig_ShowAutoExpandWnd(nCount, false);
    event->acceptProposedAction();
}

void CPlorvexDlg::dragMoveEvent(QDragMoveEvent* event)
{
    const QMimeData* pMime = event->mimeData();
    const QList<QUrl> lstUrls = pMime ? pMime->urls() : QList<QUrl>();
    if (lstUrls.isEmpty() || !m_pAutoExpandWnd || !m_pAutoExpandWnd->isVisible())
        return;
    const bool bOnHint = m_pAutoExpandWnd->geometry().contains(mapToGlobal(event->pos()));
    emit Sig_ShowAutoExpandWnd(CountDroppedFiles(lstUrls, m_pPlaylist), bOnHint);
}

void CPlorvexDlg::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (m_pAutoExpandWnd)
        m_pAutoExpandWnd->hide();
    QDialog::dragLeaveEvent(event);
}

bool CPlorvexDlg::On_ShowAutoExpandWnd(int nFileCount, bool bActive)
{
    if (!m_pDlgShow)
        return false;
    if (!m_pAutoExpandWnd) {
        m_pAutoExpandWnd = new (std::nothrow) AutoExpandWnd(this);
        if (!m_pAutoExpandWnd)
            return false;
        m_pAutoExpandWnd->Init();
    }
    // Centred at the bottom of the play area.
    const QPoint ptLocal((m_pDlgShow->width() - m_pAutoExpandWnd->width()) / 2,
                         m_pDlgShow->height() - m_pAutoExpandWnd->height() - 2);
    m_pAutoExpandWnd->move(m_pDlgShow->mapToGlobal(ptLocal));
    m_pAutoExpandWnd->show();
    return m_pAutoExpandWnd->SetShowType(LayoutForCount(nFileCount), bActive);
}

void CPlorvexDlg::dropEvent(QDropEvent* event)
{
    const QMimeData* pMime = event->mimeData();
    const QList<QUrl> lstUrls = pMime ? pMime->urls() : QList<QUrl>();
    if (!m_pPlaylist || !m_pDlgShow || lstUrls.isEmpty() || IsSyncPlay()) {
        if (m_pAutoExpandWnd)
            m_pAutoExpandWnd->hide();
        return;
    }
    event->acceptProposedAction();
    const QPoint ptGlobal = mapToGlobal(event->pos());

    // 1. One record per dropped file, filled from its playlist entry when it has one (a key stored
    //    there is used; none is asked for in a drop).
    QVector<OpenInfo> vecRecords;
    bool bNewFile = false;
    for (const QUrl& url : lstUrls) {
        OpenInfo info;
        if (!url.isLocalFile()) {
            // Only the text of a playlist entry is opened; nothing else is taken from a URL.
            const QString strText = url.toString();
            const int nRow = m_pPlaylist->FindIndexByFilePath(strText);
            if (nRow < 0) {
                bNewFile = true;
                continue;
            }
            m_pPlaylist->GetOpenInfoByIndex(nRow, &info);
            info.FilePath = strText;
            vecRecords.append(info);
            continue;
        }
        const QString strPath = LocalPathOf(url);
        const int nRow = m_pPlaylist->FindIndexByFilePath(strPath);
        if (CPlayHelper::CheckFile(strPath)) {
            if (nRow >= 0) {
                m_pPlaylist->GetOpenInfoByIndex(nRow, &info);
            } else {
                info.MediaType = MEDIA_SOURCE_FILE;
                bNewFile = true;
            }
            info.FilePath = strPath;
        } else {
            const QFileInfo fileInfo(strPath);
            if (fileInfo.isDir() || fileInfo.isSymLink())
                continue;
            info.MediaType = MEDIA_SOURCE_NONE;
            info.FilePath = strPath;
            if (nRow < 0)
                bNewFile = true;
        }
        vecRecords.append(info);
    }

    // 2. Dropped on the hint: the layout grows to take the records.
    const int nRecords = vecRecords.size();
    const int nWndNum = m_pDlgShow->GetPlayWndNum();
    if (m_pAutoExpandWnd && m_pAutoExpandWnd->isVisible() && nWndNum < nRecords && nWndNum != MAX_PLAY_WND
        && m_pAutoExpandWnd->geometry().contains(ptGlobal))
        m_pDlgShow->SetPlayWndNum(LayoutForCount(nRecords));

    // 3. Into the playlist, up to its limit; only what got there is opened.
    int nAdded = 0;
    for (; nAdded < nRecords; ++nAdded) {
        if (m_pPlaylist->count() >= CPlaylist::MAX_ENTRIES && bNewFile) {
            ShowInformation("IDS_MainWnd_PlaylistIsMax", "Playlist is Maximum, can not add!");
            break;
        }
        OpenInfo& info = vecRecords[nAdded];
        if (info.MediaType == MEDIA_SOURCE_NET_STREAM)
            m_pPlaylist->AddNetStream(&info);
        else
            m_pPlaylist->AddFile(&info);
    }

    // 4. One file goes to the window under the drop; several fill the windows in order.
    if (nAdded == 1) {
        if (m_pDlgShow->isVisible() && GlobalRect(m_pDlgShow).contains(ptGlobal))
            m_pDlgShow->ChangeSelWndByGlobalPos(ptGlobal);
        OpenInWindow(m_pDlgShow->GetSelWndIndex(), &vecRecords[0]);
    } else {
        for (int j = 0; j < m_pDlgShow->GetPlayWndNum() && j < nAdded; ++j) {
            if (SelectsWhenOpened(j))
                m_pDlgShow->On_ChangeSelWnd(j);
            OpenInWindow(j, &vecRecords[j]);
        }
    }

    if (m_pAutoExpandWnd)
        m_pAutoExpandWnd->hide();
}
