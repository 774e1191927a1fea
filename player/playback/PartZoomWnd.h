// The overview of partial zoom: a small frameless child of a play window, in its bottom-right
// corner, whose label shows the whole picture (display region 1) with the zoomed part marked. The
// mark can be dragged to move the zoomed part; the button resets the zoom to the whole picture.
// GUI thread only.
#pragma once

#include <QPoint>
#include <QWidget>

#include "WinTypes.h"

class CPlayWnd;
class CSkinButton;
class QHBoxLayout;
class QLabel;

class PartZoomWnd : public QWidget {
    Q_OBJECT
public:
    explicit PartZoomWnd(QWidget* parent);
    ~PartZoomWnd() override;

    bool Init();
    bool ReTranslateUI();
    // The label the library paints the overview into (display region 1); null without it.
    HWND GetDisplayWndId() const;
    QLabel* GetDisplayWnd() const { return m_pDisplayWnd; }
    CSkinButton* GetResetButton() const { return m_pBtnReset; }

signals:
    void Sig_PartZoomReset();
    void Sig_PartZoomRectMove(int dx, int dy);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool SetupUI();
    bool InitBkgs();
    bool ConnectSignals();
    bool UpdateBtnPos();

    QHBoxLayout* m_pLayout;
    QLabel* m_pDisplayWnd;
    CSkinButton* m_pBtnReset;
    bool m_bDragging;
    QPoint m_ptLastPos;
    CPlayWnd* m_pOwnerWnd; // not owned
};
