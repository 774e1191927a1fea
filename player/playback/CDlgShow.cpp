// CDlgShow: the windows, the layout, the selection, the borders, the start page and the relays.
// The command routing is in CDlgShowRouting.cpp.
#include "CDlgShow.h"

#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <cstring>

#include "CPlayLogic.h"
#include "CPlayWnd.h"
#include "PartZoomWnd.h"
#include "StartPageWnd.h"
#include "SyncPlayRuler.h"

CDlgShow::CDlgShow(QWidget* parent)
    : QWidget(parent), m_ConCapThread(), m_pStartPageWnd(nullptr), m_nPlayWndNum(1), m_nSelWndIndex(0),
      m_bSelWndMaximized(false), m_bSyncPlay(false), m_pMainDlg(nullptr), m_bGlobalPaused(false), m_pGridLayout(nullptr)
{
    m_stSyncRangeA = SyncPlayRuler::EmptyRange();
    m_stSyncRangeB = SyncPlayRuler::EmptyRange();
    // Every window slot starts null, which Init relies on: it allocates only the slots that are
    // still null.
    for (int i = 0; i < MAX_PLAY_WND; ++i) {
        m_bSyncWndActive[i] = false;
        m_pPlayWnd[i] = nullptr;
        m_bPausedByGlobal[i] = false;
    }
    // A failed allocation leaves the grid without some windows; every operation copes with that.
    Init();
    setAcceptDrops(false);
    // Mouse tracking makes mouseMoveEvent arrive with no button held, so Sig_MouseMoveEvent is
    // relayed for plain hovering too.
    setMouseTracking(true);
}

CDlgShow::~CDlgShow()
{
    Release();
}

bool CDlgShow::Init()
{
    // Init can run again: each part is built only while its pointer is null, and ConnectSignals
    // uses Qt::UniqueConnection, so repeated calls make no duplicate connections.
    if (!m_pGridLayout) {
        m_pGridLayout = new (std::nothrow) QGridLayout(this);
        if (!m_pGridLayout)
            return false;
        m_pGridLayout->setSpacing(2);
        m_pGridLayout->setContentsMargins(2, 2, 2, 2);
    }
    for (int i = 0; i < MAX_PLAY_WND; ++i) {
        if (m_pPlayWnd[i])
            continue;
        // Each window gets its index and the shared writer; all start hidden, and UpdateLayout
        // shows the ones the current count calls for.
        m_pPlayWnd[i] = new (std::nothrow) CPlayWnd(i, this);
        if (!m_pPlayWnd[i])
            return false;
        m_pPlayWnd[i]->SetConCapThread(&m_ConCapThread);
        m_pPlayWnd[i]->hide();
    }
    if (!m_pStartPageWnd) {
        m_pStartPageWnd = new (std::nothrow) StartPageWnd(this);
        if (!m_pStartPageWnd)
            return false;
        m_pStartPageWnd->Init();
        m_pStartPageWnd->hide();
    }
    // With m_nPlayWndNum set to 1 in the constructor, the first layout shows window 0 alone with
    // no margin.
    UpdateLayout();
    ConnectSignals();
    return true;
}

void CDlgShow::ConnectSignals()
{
    for (int i = 0; i < MAX_PLAY_WND; ++i) {
        CPlayWnd* pWnd = m_pPlayWnd[i];
        if (!pWnd)
            continue;
        // Signals the grid acts on go to its own slots; the others are connected signal-to-signal
        // and re-emitted unchanged as the play area's signals.
        connect(pWnd, &CPlayWnd::Sig_DbClickPlayWnd, this, &CDlgShow::On_DbClickPlayWnd, Qt::UniqueConnection);
        connect(pWnd, &CPlayWnd::Sig_LButtonClickPlayWnd, this, &CDlgShow::On_ChangeSelWnd, Qt::UniqueConnection);
        connect(pWnd, &CPlayWnd::Sig_FileEnd, this, &CDlgShow::On_FileEnd, Qt::UniqueConnection);
        connect(pWnd, &CPlayWnd::Sig_MouseMoveEvent, this, &CDlgShow::On_MouseMoveEvent, Qt::UniqueConnection);
        connect(pWnd, &CPlayWnd::Sig_MousePressEvent, this, &CDlgShow::On_MousePressEvent, Qt::UniqueConnection);
        connect(pWnd, &CPlayWnd::Sig_FileRefCreated, this, &CDlgShow::Sig_FileRefCreated, Qt::UniqueConnection);
        connect(pWnd, &CPlayWnd::Sig_UpdateCtrlStatus, this, &CDlgShow::Sig_UpdateCtrlStatus, Qt::UniqueConnection);
        connect(pWnd, &CPlayWnd::Sig_UpdateThumbnail, this, &CDlgShow::Sig_UpdateThumbnail, Qt::UniqueConnection);
        connect(pWnd, &CPlayWnd::Sig_NetStreamStartSound, this, &CDlgShow::Sig_NetStreamStartSound,
                Qt::UniqueConnection);
        connect(pWnd, &CPlayWnd::Sig_WatermarkChanged, this, &CDlgShow::Sig_WatermarkChanged, Qt::UniqueConnection);
    }
    if (m_pStartPageWnd) {
        connect(m_pStartPageWnd, &StartPageWnd::Sig_OpenFiles, this, &CDlgShow::Sig_OpenFiles, Qt::UniqueConnection);
        connect(m_pStartPageWnd, &StartPageWnd::Sig_OpenFolder, this, &CDlgShow::Sig_OpenFolder, Qt::UniqueConnection);
        connect(m_pStartPageWnd, &StartPageWnd::Sig_OpenURL, this, &CDlgShow::Sig_OpenURL, Qt::UniqueConnection);
        connect(m_pStartPageWnd, &StartPageWnd::Sig_MousePressEvent, this, &CDlgShow::On_MousePressEvent,
                Qt::UniqueConnection);
    }
    // The failure signal is emitted on the writer thread, so this auto connection is queued and
    // On_ConCapPicFail runs on the GUI thread.
    connect(&m_ConCapThread, &CConCapThread::Sig_ConCapPicFail, this, &CDlgShow::On_ConCapPicFail,
            Qt::UniqueConnection);
    // Sig_Update requests a repaint through a signal; QOverload picks the no-argument update()
    // among its overloads.
    connect(this, &CDlgShow::Sig_Update, this, QOverload<>::of(&QWidget::update), Qt::UniqueConnection);
}

void CDlgShow::ReTranslateUI()
{
    if (m_pStartPageWnd)
        m_pStartPageWnd->ReTranslateUI();
    // Each window's part-zoom pane, where one exists, is retranslated too.
    for (CPlayWnd* pWnd : m_pPlayWnd)
        if (pWnd && pWnd->GetPartZoomWnd())
            pWnd->GetPartZoomWnd()->ReTranslateUI();
}

bool CDlgShow::SetMainDlg(IPlayAreaHost* pMainDlg)
{
    m_pMainDlg = pMainDlg;
    return m_pMainDlg != nullptr;
}

QString CDlgShow::GetVolumeUpHotKeyText()
{
    // Without an owner, an empty text is returned and nothing is called.
    return m_pMainDlg ? m_pMainDlg->GetVolumeUpHotKeyText() : QString();
}

void CDlgShow::Release()
{
    // The writer ends (after the pictures already queued) before any window goes, because the
    // windows feed it frames.
    m_ConCapThread.Stop();
    // run() writes the jobs already queued before it returns, so this wait lasts as long as those
    // pictures take.
    if (m_ConCapThread.isRunning())
        m_ConCapThread.wait();
    for (int i = 0; i < MAX_PLAY_WND; ++i) {
        if (!m_pPlayWnd[i])
            continue;
        // Close is called before delete, and the slot is then nulled so WndAt and the loops treat
        // the window as missing.
        m_pPlayWnd[i]->Close();
        delete m_pPlayWnd[i];
        m_pPlayWnd[i] = nullptr;
    }
}

CPlayWnd* CDlgShow::WndAt(int nWndIndex) const
{
    // An index that IsValidWndIndex rejects gives null instead of reading outside the array.
    return CPlayLogic::IsValidWndIndex(nWndIndex) ? m_pPlayWnd[nWndIndex] : nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Layout and selection

bool CDlgShow::SetPlayWndNum(int nWndNum)
{
    // Asking for the current count again is refused, so no relayout or status signal follows; an
    // invalid count changes nothing.
    if (!CPlayLogic::IsValidWndNum(nWndNum) || nWndNum == m_nPlayWndNum)
        return false;
    // A selection beyond the new count, such as window 6 when going from 9 windows to 4, falls
    // back to window 0 and is announced before the relayout.
    if (m_nSelWndIndex >= nWndNum) {
        m_nSelWndIndex = 0;
        emit Sig_ChangeSelWnd(0);
    }
    m_nPlayWndNum = nWndNum;
    UpdateLayout();
    emit Sig_UpdateCtrlStatus();
    return true;
}

bool CDlgShow::UpdateLayout()
{
    if (!m_pGridLayout || !CPlayLogic::IsValidWndNum(m_nPlayWndNum))
        return false;
    // Every window is taken out of the grid and hidden first, so those beyond a smaller count stay
    // out of sight; a missing window stops the whole relayout with false.
    for (int i = 0; i < MAX_PLAY_WND; ++i) {
        if (!m_pPlayWnd[i])
            return false;
        m_pGridLayout->removeWidget(m_pPlayWnd[i]);
        m_pPlayWnd[i]->hide();
    }
    // A single window fills the area edge to edge; with several, a 2-pixel margin leaves room for
    // the borders paintEvent draws.
    const int nMargin = m_nPlayWndNum == 1 ? 0 : 2;
    m_pGridLayout->setContentsMargins(nMargin, nMargin, nMargin, nMargin);
    for (int i = 0; i < m_nPlayWndNum; ++i) {
        // GridCell returns the cell for the index; x is passed as the row and y as the column.
        const QPoint cell = CPlayLogic::GridCell(i, m_nPlayWndNum);
        m_pGridLayout->addWidget(m_pPlayWnd[i], cell.x(), cell.y(), 1, 1);
    }
    for (int i = 0; i < m_nPlayWndNum; ++i) {
        // In the enlarged view only the selected window is shown, while every window in use still
        // sits in its cell.
        if (!m_bSelWndMaximized || i == m_nSelWndIndex)
            m_pPlayWnd[i]->show();
    }
    emit Sig_Update();
    return true;
}

bool CDlgShow::SwitchSelWndMaximized()
{
    m_bSelWndMaximized = !m_bSelWndMaximized;
    return UpdateLayout();
}

bool CDlgShow::On_ChangeSelWnd(int nWndIndex)
{
    // The current selection and indices outside the windows in use are rejected without any
    // signal.
    if (nWndIndex == m_nSelWndIndex || nWndIndex < 0 || nWndIndex >= m_nPlayWndNum)
        return false;
    m_nSelWndIndex = nWndIndex;
    // The enlarged window is the selected one: a selection made by a command (an open of several
    // files) would otherwise go to a window nobody sees, and Space act on it.
    if (m_bSelWndMaximized)
        UpdateLayout();
    emit Sig_ChangeSelWnd(nWndIndex);
    emit Sig_Update();
    return true;
}

void CDlgShow::ChangeSelWndByGlobalPos(QPoint ptGlobal)
{
    QVector<QRect> vecRects;
    // One rectangle per window in use, in index order, so the position FindWindowAt returns is the
    // window index; hidden or missing windows keep their place with an empty rectangle.
    for (int i = 0; i < m_nPlayWndNum; ++i) {
        CPlayWnd* pWnd = m_pPlayWnd[i];
        if (pWnd && pWnd->isVisible())
            vecRects.append(QRect(pWnd->mapToGlobal(QPoint(0, 0)), pWnd->size()));
        else
            vecRects.append(QRect());
    }
    const int nFound = CPlayLogic::FindWindowAt(vecRects, ptGlobal);
    // A point over no window keeps the selection but announces it again and repaints.
    if (nFound < 0) {
        emit Sig_ChangeSelWnd(m_nSelWndIndex);
        emit Sig_Update();
        return;
    }
    if (nFound == m_nSelWndIndex)
        return;
    m_nSelWndIndex = nFound;
    emit Sig_ChangeSelWnd(nFound);
    emit Sig_Update();
}

bool CDlgShow::On_DbClickPlayWnd(int nWndIndex)
{
    // With a single window there is nothing to enlarge, so the double click is passed up as
    // Sig_DbClickPlayWnd.
    if (m_nPlayWndNum == 1 && nWndIndex == 0) {
        emit Sig_DbClickPlayWnd(nWndIndex);
        return true;
    }
    // The clicked window is selected first, so the enlarged view toggles on it; a click on the
    // already selected window leaves the selection unchanged.
    On_ChangeSelWnd(nWndIndex);
    SwitchSelWndMaximized();
    emit Sig_Update();
    return true;
}

bool CDlgShow::UpdateStartPageWnd()
{
    if (!m_pStartPageWnd || !m_pPlayWnd[0])
        return false;
    // The start page covers the whole area, raised above the windows, only when IsStartPageShown
    // accepts the window count and window 0's state.
    if (CPlayLogic::IsStartPageShown(m_nPlayWndNum, m_pPlayWnd[0]->GetPlayState())) {
        m_pStartPageWnd->move(0, 0);
        m_pStartPageWnd->resize(width(), height());
        m_pStartPageWnd->show();
        m_pStartPageWnd->raise();
    } else {
        m_pStartPageWnd->hide();
    }
    return true;
}

bool CDlgShow::On_MousePressEvent(QMouseEvent* event)
{
    emit Sig_MousePressEvent(event);
    return true;
}

bool CDlgShow::On_MouseMoveEvent(QMouseEvent* event)
{
    emit Sig_MouseMoveEvent(event);
    return true;
}

bool CDlgShow::On_FileEnd(int nPlayWndIndex)
{
    // In synchronous play a window's file end only marks it inactive, and Sig_FileEnd is not
    // relayed.
    if (m_bSyncPlay) {
        if (CPlayLogic::IsValidWndIndex(nPlayWndIndex))
            m_bSyncWndActive[nPlayWndIndex] = false;
        return true;
    }
    emit Sig_FileEnd(nPlayWndIndex);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Events

void CDlgShow::mousePressEvent(QMouseEvent* event)
{
    On_MousePressEvent(event);
}

void CDlgShow::mouseMoveEvent(QMouseEvent* event)
{
    On_MouseMoveEvent(event);
}

void CDlgShow::keyPressEvent(QKeyEvent* event)
{
    emit Sig_KeyPressEvent(event);
}

void CDlgShow::paintEvent(QPaintEvent* /*event*/)
{
    // Drawing PE_Widget through the style lets a style-sheet background show on this plain QWidget
    // subclass; that painter ends in its own scope before the border painter is made.
    QStyleOption opt;
    opt.initFrom(this);
    {
        QPainter painter(this);
        style()->drawPrimitive(QStyle::PE_Widget, &opt, &painter, this);
    }
    // A single window gets no borders, matching the zero margin UpdateLayout sets for it.
    if (m_nPlayWndNum <= 1)
        return;
    QPainter painter(this);
    QPen pen(QColor(0, 25, 30), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Only around windows in sight: one hidden by the enlarged view keeps the geometry of its cell.
    for (int i = 0; i < m_nPlayWndNum; ++i) {
        if (m_pPlayWnd[i] && m_pPlayWnd[i]->isVisible())
            painter.drawRect(CPlayLogic::BorderRect(m_pPlayWnd[i]->geometry()));
    }
    // The selected window's border is drawn last, in the highlight colour with the same 2-pixel
    // pen, so it covers the normal border.
    CPlayWnd* pSel = SelWnd();
    if (pSel && pSel->isVisible()) {
        pen.setColor(QColor(230, 192, 19));
        painter.setPen(pen);
        painter.drawRect(CPlayLogic::BorderRect(pSel->geometry()));
    }
}

void CDlgShow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The start page is sized by hand and is not in the layout, so it must follow every resize.
    UpdateStartPageWnd();
}

void CDlgShow::changeEvent(QEvent* event)
{
    // An activation change becomes Sig_TopLevelChanged and is not passed to the base class.
    if (event->type() == QEvent::ActivationChange) {
        emit Sig_TopLevelChanged();
        return;
    }
    // Font, palette, style and enabled changes still need the base class.
    QWidget::changeEvent(event);
}
