/*
 * Builds the picture grid and keeps it in step with the chosen fisheye view. CellsOfView maps each
 * view to a list of sub-window placements. LayoutForView empties the grid and places those
 * sub-windows, and selection, enlargement and full screen all then act on the same CSubWnd objects
 * made once in the constructor. Mouse input flows from ViewLabel through CSubWnd, which adds its
 * own index. Double-clicks come back to CPlayDlg to enlarge a PTZ view or to ask for full screen,
 * and hot keys are matched only while the grid is full screen.
 */
#include "CPlayDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace {

// One placement: the sub-window, its grid row and column, and how many columns it spans. A
// negative nRow means the sub-window is shown alone; it is put at 0,0 with no span and fills the
// grid.
struct Cell {
    int nWnd;
    int nRow;
    int nCol;
    int nColSpan;
};

// The grid's PTZ sub-window k.
constexpr int Ptz(int k)
{
    return SUBWND_PTZ0 + k;
}

// The cells of each view; a view with one sub-window shows it alone, filling the grid.
const QVector<Cell>& CellsOfView(int nView)
{
    // Indexed by the view (EFecView), in its order.
    static const QVector<Cell> kViews[FEC_VIEW_COUNT] = {
        /* FEC_VIEW_SOURCE */ {{SUBWND_SOURCE, -1, -1, 1}},
        /* FEC_VIEW_2P180 */ {{SUBWND_180, -1, -1, 1}},
        /* FEC_VIEW_1P360 */ {{SUBWND_PANORAMA, -1, -1, 1}},
        /* FEC_VIEW_1P_PTZ */ {{Ptz(0), 0, 0, 1}, {SUBWND_PANORAMA, 1, 0, 1}},
        /* FEC_VIEW_1P_3PTZ */ {{Ptz(7), 0, 0, 1}, {SUBWND_PANORAMA, 0, 1, 1}, {Ptz(6), 1, 0, 1}, {Ptz(5), 1, 1, 1}},
        /* FEC_VIEW_1P_6PTZ */
        {{Ptz(0), 0, 0, 1},
         {Ptz(1), 0, 1, 1},
         {Ptz(2), 0, 2, 1},
         {Ptz(4), 1, 0, 1},
         {Ptz(5), 1, 1, 1},
         {Ptz(6), 1, 2, 1},
         {SUBWND_PANORAMA, 2, 0, 3}},
        /* FEC_VIEW_1P_8PTZ */
        {{Ptz(0), 0, 0, 1},
         {Ptz(1), 0, 1, 1},
         {Ptz(2), 0, 2, 1},
         {Ptz(7), 1, 0, 1},
         {SUBWND_PANORAMA, 1, 1, 1},
         {Ptz(3), 1, 2, 1},
         {Ptz(6), 2, 0, 1},
         {Ptz(5), 2, 1, 1},
         {Ptz(4), 2, 2, 1}},
        /* FEC_VIEW_2PTZ */ {{Ptz(0), 0, 0, 1}, {Ptz(2), 0, 1, 1}},
        /* FEC_VIEW_4PTZ */ {{Ptz(0), 0, 0, 1}, {Ptz(2), 0, 1, 1}, {Ptz(6), 1, 0, 1}, {Ptz(4), 1, 1, 1}},
        /* FEC_VIEW_1O_3PTZ */ {{Ptz(7), 0, 0, 1}, {SUBWND_FISHEYE, 0, 1, 1}, {Ptz(6), 1, 0, 1}, {Ptz(5), 1, 1, 1}},
        /* FEC_VIEW_1O_8PTZ */
        {{Ptz(0), 0, 0, 1},
         {Ptz(1), 0, 1, 1},
         {Ptz(2), 0, 2, 1},
         {Ptz(7), 1, 0, 1},
         {SUBWND_FISHEYE, 1, 1, 1},
         {Ptz(3), 1, 2, 1},
         {Ptz(6), 2, 0, 1},
         {Ptz(5), 2, 1, 1},
         {Ptz(4), 2, 2, 1}},
    };
    static const QVector<Cell> kNone;
    // A view out of range gets an empty list, so LayoutForView hides every sub-window yet still
    // records the view and returns true.
    return nView >= 0 && nView < FEC_VIEW_COUNT ? kViews[nView] : kNone;
}

} // namespace

int HotKeyCode(const QKeyEvent* event)
{
    // Adds the key code to the modifier flags, which Qt keeps in high bits. For example, Ctrl+P
    // gives Qt::Key_P (0x50) plus Qt::ControlModifier (0x04000000), which is 0x04000050, while a
    // plain P gives 0x50.
    return event->key() + int(event->modifiers());
}

// ---- ViewLabel

ViewLabel::ViewLabel() : QLabel(nullptr)
{
    // The label never takes focus, so key presses go to the grid, which asks for strong focus.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ViewLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Only a left press stores the point and signals, but every button schedules a repaint.
        // The signal carries a pointer to m_ptLast, which the next move overwrites.
        m_ptLast = event->localPos();
        emit SignalMousePressEv(&m_ptLast);
    }
    update();
}

void ViewLabel::mouseReleaseEvent(QMouseEvent*)
{
    emit SignalMouseReleaseEv();
}

void ViewLabel::mouseDoubleClickEvent(QMouseEvent*)
{
    emit SignalDoubleClick();
}

void ViewLabel::mouseMoveEvent(QMouseEvent* event)
{
    m_ptLast = event->localPos();
    emit SignalMouseMoveEv(&m_ptLast);
}

void ViewLabel::wheelEvent(QWheelEvent* event)
{
    // Only the vertical wheel delta is passed on; one mouse notch is usually 120, counted in
    // eighths of a degree.
    emit SignalWheelEv(event->angleDelta().y());
}

void ViewLabel::paintEvent(QPaintEvent* event)
{
    {
        // The painter lives in its own block so that it ends before QLabel::paintEvent opens
        // another painter on the same widget; the black fill sits under the label's contents.
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
    }
    QLabel::paintEvent(event);
}

// ---- CSubWnd

CSubWnd::CSubWnd(int nIndex, QWidget* pParent) : QWidget(pParent), m_nIndex(nIndex)
{
    m_pLabel = new ViewLabel;
    m_pLayout = new QHBoxLayout(this);
    // The 1-pixel margin leaves a ring around the label, where paintEvent's outline shows.
    m_pLayout->setContentsMargins(1, 1, 1, 1);
    m_pLayout->addWidget(m_pLabel);
    // The handle that GetWinId gives out is the label's QWidget pointer cast to HWND, not a native
    // window id.
    m_hWnd = reinterpret_cast<HWND>(static_cast<QWidget*>(m_pLabel));
    connect(m_pLabel, &ViewLabel::SignalMouseMoveEv, this, &CSubWnd::SlotMouseMoveEv);
    connect(m_pLabel, &ViewLabel::SignalMousePressEv, this, &CSubWnd::SlotMousePressEv);
    connect(m_pLabel, &ViewLabel::SignalDoubleClick, this, &CSubWnd::SlotDoubleClick);
    connect(m_pLabel, &ViewLabel::SignalMouseReleaseEv, this, &CSubWnd::SlotMouseReleaseEv);
    connect(m_pLabel, &ViewLabel::SignalWheelEv, this, &CSubWnd::SlotWheelEv);
}

void CSubWnd::SetSelected(bool bSelected)
{
    m_bSelected = bSelected;
    update();
}

void CSubWnd::SetColor(const uchar* pRGBA)
{
    // pRGBA must hold four bytes in red, green, blue, alpha order; only the colour of the selected
    // outline changes.
    m_colorSelected = QColor(pRGBA[0], pRGBA[1], pRGBA[2], pRGBA[3]);
}

void CSubWnd::Refresh()
{
    m_pLabel->update();
    update();
}

void CSubWnd::SlotMouseMoveEv(QPointF* pPos)
{
    emit SignalMouseMove(pPos);
}

void CSubWnd::SlotMousePressEv(QPointF* pPos)
{
    if (pPos)
        emit SignalLeftBtnDown(m_nIndex, pPos);
}

void CSubWnd::SlotDoubleClick()
{
    emit SignalSetEnlargedView(m_nIndex);
}

void CSubWnd::SlotMouseReleaseEv()
{
    emit SignalLeftBtnUp();
}

void CSubWnd::SlotWheelEv(int nDelta)
{
    emit SignalSetPTZZoom(m_nIndex, nDelta);
}

void CSubWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_colorNormal);
    // An unselected sub-window draws its outline in the fill colour, so it looks borderless; a
    // selected one shows m_colorSelected in the margin ring.
    painter.setPen(QPen(m_bSelected ? m_colorSelected : m_colorNormal, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(0, 0, width() - 2, height() - 2);
}

// ---- CPlayDlg

CPlayDlg::CPlayDlg(QWidget* pParent) : QWidget(pParent)
{
    m_pGrid = new QGridLayout(this);
    m_pGrid->setContentsMargins(0, 0, 0, 0);
    m_pGrid->setSpacing(0);
    for (int i = 0; i < SUBWND_COUNT; ++i) {
        m_pSubWnd[i] = new CSubWnd(i, this);
        m_pSubWnd[i]->hide();
        connect(m_pSubWnd[i], &CSubWnd::SignalSetEnlargedView, this, &CPlayDlg::SlotSetEnlargedView);
    }
    setFocusPolicy(Qt::StrongFocus);
}

CSubWnd* CPlayDlg::SubWnd(int nIndex) const
{
    return nIndex >= 0 && nIndex < SUBWND_COUNT ? m_pSubWnd[nIndex] : nullptr;
}

HWND CPlayDlg::GetWinId(int nIndex) const
{
    CSubWnd* pWnd = SubWnd(nIndex);
    return pWnd ? pWnd->GetWinId() : nullptr;
}

bool CPlayDlg::LayoutForView(int nView)
{
    // Every sub-window, an enlarged one included, is deselected, hidden and removed first, so no
    // widget from the previous view keeps a cell.
    for (CSubWnd* pWnd : m_pSubWnd) {
        pWnd->SetSelected(false);
        pWnd->hide();
        m_pGrid->removeWidget(pWnd);
    }
    // For example, FEC_VIEW_1P_6PTZ puts six PTZ windows in rows 0 and 1, three to a row, and the
    // panorama in row 2 spanning all three columns.
    for (const Cell& cell : CellsOfView(nView)) {
        CSubWnd* pWnd = m_pSubWnd[cell.nWnd];
        if (cell.nRow < 0)
            m_pGrid->addWidget(pWnd, 0, 0);
        else
            m_pGrid->addWidget(pWnd, cell.nRow, cell.nCol, 1, cell.nColSpan);
        pWnd->show();
    }
    if (nView == FEC_VIEW_SOURCE)
        m_pSubWnd[SUBWND_SOURCE]->Label()->update();
    m_nView = nView;
    return true;
}

bool CPlayDlg::SetSelectedWnd(int nIndex)
{
    if (nIndex < 0 || nIndex >= SUBWND_COUNT)
        return false;
    m_nSelWnd = nIndex;
    for (CSubWnd* pWnd : m_pSubWnd)
        pWnd->SetSelected(false);
    // In the three views that show one sub-window alone, selecting that sub-window draws no
    // outline, though the index is still stored in m_nSelWnd.
    const bool bOnlyOne = (m_nView == FEC_VIEW_SOURCE && nIndex == SUBWND_SOURCE)
        || (m_nView == FEC_VIEW_2P180 && nIndex == SUBWND_180)
        || (m_nView == FEC_VIEW_1P360 && nIndex == SUBWND_PANORAMA);
    if (!bOnlyOne)
        m_pSubWnd[nIndex]->SetSelected(true);
    return true;
}

bool CPlayDlg::RefreshSubWnds()
{
    for (CSubWnd* pWnd : m_pSubWnd)
        pWnd->Refresh();
    update();
    return true;
}

bool CPlayDlg::SwitchFullScreen()
{
    m_bFullScreen = !m_bFullScreen;
    if (m_bFullScreen) {
        // A child widget cannot go full screen, so it becomes its own top-level window and later
        // returns to Qt::SubWindow. Changing the flags hides the widget, which is why the show
        // calls follow.
        setWindowFlags(Qt::Window);
        showFullScreen();
    } else {
        setWindowFlags(Qt::SubWindow);
        showNormal();
    }
    return true;
}

bool CPlayDlg::SetOutlineColors(const uchar* pColors, int nCount)
{
    // pColors is read as SUBWND_COUNT RGBA entries of four bytes each; nCount counts entries, not
    // bytes.
    if (!pColors || nCount < SUBWND_COUNT)
        return false;
    for (int i = 0; i < SUBWND_COUNT; ++i)
        m_pSubWnd[i]->SetColor(pColors + i * 4);
    return true;
}

bool CPlayDlg::SetHotkey(const int* pKeys, int nCount)
{
    // More than kMaxHotKeys entries are refused. Slots past nCount keep their old codes, and a
    // null pKeys changes nothing yet still returns true.
    if (nCount > kMaxHotKeys)
        return false;
    for (int i = 0; pKeys && i < nCount; ++i)
        m_nHotKeys[i] = pKeys[i];
    return true;
}

void CPlayDlg::ClearEnlarged()
{
    for (CSubWnd* pWnd : m_pSubWnd)
        pWnd->SetEnlarged(false);
}

void CPlayDlg::SlotSetEnlargedView(int nIndex)
{
    // A double-click on a PTZ sub-window toggles enlargement: the first shows it alone and selects
    // it, and the second restores the view's layout.
    if (nIndex >= SUBWND_PTZ0 && nIndex <= SUBWND_PTZ7) {
        CSubWnd* pWnd = m_pSubWnd[nIndex];
        if (!pWnd->IsEnlarged()) {
            m_nSelWnd = nIndex;
            for (CSubWnd* p : m_pSubWnd) {
                p->hide();
                m_pGrid->removeWidget(p);
            }
            m_pGrid->addWidget(pWnd, 0, 0);
            pWnd->show();
            pWnd->SetEnlarged(true);
        } else {
            // LayoutForView clears every selection, so SetSelectedWnd must run after it to put the
            // outline back on m_nSelWnd.
            LayoutForView(m_nView);
            pWnd->SetEnlarged(false);
            SetSelectedWnd(m_nSelWnd);
        }
        return;
    }
    // Any other sub-window asks for full screen only in the view paired with it here; otherwise
    // the double-click does nothing.
    const bool bAlone = (nIndex == SUBWND_SOURCE && m_nView == FEC_VIEW_SOURCE)
        || (nIndex == SUBWND_PANORAMA && m_nView == FEC_VIEW_1P360)
        || (nIndex == SUBWND_180 && m_nView == FEC_VIEW_2P180)
        || (nIndex == SUBWND_FISHEYE && m_nView == FEC_VIEW_SOURCE);
    if (bAlone)
        emit SignalSetFullScreen();
}

void CPlayDlg::keyPressEvent(QKeyEvent* event)
{
    // In full screen the fisheye window no longer sees the keys: the grid passes them on.
    static const struct {
        int nKey;
        void (CPlayDlg::*pSignal)();
    } kSignals[] = {{FEC_HK_PLAY_PAUSE, &CPlayDlg::HK_SignalPlayPause},
                    {FEC_HK_STOP, &CPlayDlg::HK_SignalPlayStop},
                    {FEC_HK_FRAME_FORWARD, &CPlayDlg::HK_SignalPlayStep},
                    {FEC_HK_FRAME_BACKWARD, &CPlayDlg::HK_SignalStepback},
                    {FEC_HK_FAST, &CPlayDlg::HK_SignalPlayFast},
                    {FEC_HK_SLOW, &CPlayDlg::HK_SignalPlaySlow},
                    {FEC_HK_CAPTURE, &CPlayDlg::HK_SignalCapture},
                    {FEC_HK_FULL_SCREEN, &CPlayDlg::HK_SignalFullScreen},
                    {FEC_HK_VOLUME_UP, &CPlayDlg::HK_SignalVoiceUp},
                    {FEC_HK_VOLUME_DOWN, &CPlayDlg::HK_SignalVoiceDown},
                    {FEC_HK_EXIT, &CPlayDlg::HK_SignalExit}};
    // m_nHotKeys is indexed by EFecHotKey, and a zero code never matches, so unset slots stay
    // silent. Every entry whose code matches emits, so a key shared by two slots fires both
    // signals.
    if (m_bFullScreen) {
        const int nCode = HotKeyCode(event);
        for (const auto& entry : kSignals)
            if (nCode != 0 && m_nHotKeys[entry.nKey] == nCode)
                emit(this->*entry.pSignal)();
        // Escape also emits SignalSetFullScreen, on top of any hot key it matches.
        if (event->key() == Qt::Key_Escape)
            emit SignalSetFullScreen();
    }
    // The base implementation ignores the event, so the key still reaches the parent widget.
    QWidget::keyPressEvent(event);
}
