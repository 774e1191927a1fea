/*
 * The task table keeps its own selected row and finds rows by hit-testing, because its rows hold
 * cell widgets rather than items. RowAt finds a row from widget geometry, and the mouse handler
 * records it in m_nSelRow. The right-click menu's actions only emit signals, and their receiver
 * acts on GetSelRow. Init builds the menu. Release, also called by the destructor, frees the menu
 * and the actions, so a failed Init leaves nothing behind.
 */
#include "QTableWidgetEx.h"

#include "FluminoTexts.h"
#include "WidgetsEx.h"

#include <QAction>
#include <QHeaderView>
#include <QMouseEvent>

QTableWidgetEx::QTableWidgetEx() : QTableWidget(nullptr) {}

QTableWidgetEx::~QTableWidgetEx()
{
    Release();
}

bool QTableWidgetEx::Init()
{
    horizontalHeader()->setStretchLastSection(true);

    m_pMenu = new QMenuEx();
    m_pMenu->setFixedWidth(80);
    m_pMenu->setFont(FluminoFont(10));

    m_pActionDel = new QAction(FluminoText("IDS_TRS_DEL", "Delete"), this);
    m_pActionClear = new QAction(FluminoText("IDS_TRS_CLEAR", "Clear"), this);
    m_pActionCopy = new QAction(FluminoText("IDS_TRS_COPY", "Copy"), this);
    m_pMenu->addAction(m_pActionDel);
    m_pMenu->addAction(m_pActionClear);
    m_pMenu->addAction(m_pActionCopy);

    if (!connect(m_pActionDel, &QAction::triggered, this, &QTableWidgetEx::OnActionDel)
        || !connect(m_pActionClear, &QAction::triggered, this, &QTableWidgetEx::OnActionClear)
        || !connect(m_pActionCopy, &QAction::triggered, this, &QTableWidgetEx::OnActionCopy)) {
        // Any failed connection undoes the whole menu, so after a false Init m_pMenu is null and a
        // right press shows nothing.
        Release();
        return false;
    }
    return true;
}

void QTableWidgetEx::Release()
{
    // Each pointer is reset after its deletion, so Release can run again from the destructor after
    // a failed Init.
    delete m_pMenu;
    m_pMenu = nullptr;
    delete m_pActionDel;
    m_pActionDel = nullptr;
    delete m_pActionClear;
    m_pActionClear = nullptr;
    delete m_pActionCopy;
    m_pActionCopy = nullptr;
}

void QTableWidgetEx::InsertRow(int nRow)
{
    m_nSelRow = -1;
    insertRow(nRow);
}

void QTableWidgetEx::RemoveRow(int nRow)
{
    m_nSelRow = -1;
    removeRow(nRow);
}

void QTableWidgetEx::OnActionDel()
{
    emit SigDelItem();
}

void QTableWidgetEx::OnActionClear()
{
    emit SigClear();
}

void QTableWidgetEx::OnActionCopy()
{
    emit SigCopy();
}

int QTableWidgetEx::RowAt(const QPoint& ptViewport, bool bHorizontalToo) const
{
    for (int nRow = 0; nRow < rowCount(); ++nRow) {
        for (int nCol = 0; nCol < columnCount(); ++nCol) {
            const QWidget* pCell = cellWidget(nRow, nCol);
            if (!pCell)
                continue;
            const QRect rc = pCell->geometry();
            // The comparisons are strict, so a press exactly on a widget's edge misses it: for a
            // cell with top 30 and height 30 (bottom 59), only y from 31 to 58 matches.
            const bool bInsideV = ptViewport.y() > rc.top() && ptViewport.y() < rc.bottom();
            const bool bInsideH = ptViewport.x() > rc.left() && ptViewport.x() < rc.right();
            if (bInsideV && (!bHorizontalToo || bInsideH))
                return nRow;
        }
    }
    return -1;
}

void QTableWidgetEx::mousePressEvent(QMouseEvent* event)
{
    // The base handler runs first, so Qt's own selection is updated before the row is recorded.
    QTableWidget::mousePressEvent(event);
    if (event->button() == Qt::RightButton) {
        if (!m_pMenu)
            return;
        // The menu acts on the row it was opened on: that row becomes the selected one, as a left
        // click would make it, so Delete and Copy never reach a row clicked earlier.
        const int nRow = RowAt(event->pos(), true);
        if (nRow >= 0) {
            m_nSelRow = nRow;
            emit cellClicked(nRow, columnAt(event->pos().x()));
        }
        m_pActionCopy->setEnabled(nRow >= 0);
        m_pActionDel->setEnabled(nRow >= 0);
        m_pActionClear->setEnabled(rowCount() > 0);
        m_pMenu->popup(event->globalPos());
    } else if (event->button() == Qt::LeftButton) {
        m_nSelRow = RowAt(event->pos(), false);
    }
}
