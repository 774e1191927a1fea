// The task table with its right-click menu (Delete, Clear, Copy).
#pragma once

#include <QTableWidget>

class QAction;
class QMenuEx;

class QTableWidgetEx : public QTableWidget {
    Q_OBJECT
public:
    QTableWidgetEx();
    ~QTableWidgetEx() override;

    // Builds the menu; false (with nothing left over) when a connection fails.
    bool Init();

    // Both forget the selected row first: after any insertion or removal a row must be clicked again.
    void InsertRow(int nRow);
    void RemoveRow(int nRow);

    // The row the last Delete or Copy acts on, -1 for none.
    int GetSelRow() const { return m_nSelRow; }
    QMenuEx* GetMenu() const { return m_pMenu; }
    QAction* GetActionDel() const { return m_pActionDel; }
    QAction* GetActionClear() const { return m_pActionClear; }
    QAction* GetActionCopy() const { return m_pActionCopy; }

Q_SIGNALS:
    void SigClear();
    void SigDelItem();
    void SigCopy();
    void SigStart(int nTaskId);
    void SigStop(int nTaskId);

public Q_SLOTS:
    void OnActionDel();
    void OnActionClear();
    void OnActionCopy();

protected:
    // Left button: the row at the press's height becomes the selected one (-1 below the rows).
    // Right button: the menu, with Delete and Copy only over a row and Clear only with rows; a row
    // under the press becomes the selected one and is reported as clicked, so the menu acts on it.
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Release();
    // The first row with a cell widget strictly around the viewport position (vertically, and also
    // horizontally when asked), -1 for none.
    int RowAt(const QPoint& ptViewport, bool bHorizontalToo) const;

    QAction* m_pActionDel = nullptr;
    QAction* m_pActionClear = nullptr;
    QAction* m_pActionCopy = nullptr;
    QMenuEx* m_pMenu = nullptr; // no parent: deleted by the table
    int m_nSelRow = -1;
};
