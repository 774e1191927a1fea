// The fisheye window's picture grid: twelve sub-windows, one per ESubWndIndex, of which each view
// shows a fixed subset in fixed cells. The engine renders into the sub-windows' labels (their handle
// is the label itself); mouse input inside a sub-window travels up as signals with its index, for the
// fisheye window to steer the PTZ views.
//
// GUI thread only.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPointF>
#include <QWidget>

class QKeyEvent;

#include "FisheyeCodes.h"
#include "WinTypes.h"

// The host's hot keys, in its order (the fisheye window acts on these entries only).
enum EFecHotKey {
    FEC_HK_PLAY_PAUSE = 3,
    FEC_HK_STOP = 4,
    FEC_HK_FRAME_FORWARD = 5,
    FEC_HK_FRAME_BACKWARD = 6,
    FEC_HK_FAST = 7,
    FEC_HK_SLOW = 8,
    FEC_HK_VOLUME_UP = 10,
    FEC_HK_VOLUME_DOWN = 11,
    FEC_HK_CAPTURE = 14,
    FEC_HK_FULL_SCREEN = 15,
    FEC_HK_EXIT = 16
};

// A key press as the hot keys code it: key plus modifier bits; 0 matches nothing.
int HotKeyCode(const QKeyEvent* event);

class QGridLayout;
class QHBoxLayout;

// The render surface of one sub-window.
class ViewLabel : public QLabel {
    Q_OBJECT
public:
    ViewLabel();

signals:
    void SignalMouseMoveEv(QPointF* pPos);
    void SignalMousePressEv(QPointF* pPos);
    void SignalDoubleClick();
    void SignalMouseReleaseEv();
    void SignalWheelEv(int nDelta);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointF m_ptLast; // what the position signals point at, valid until the next mouse event
};

class CSubWnd : public QWidget {
    Q_OBJECT
public:
    CSubWnd(int nIndex, QWidget* pParent);

    HWND GetWinId() const { return m_hWnd; }
    ViewLabel* Label() const { return m_pLabel; }
    int Index() const { return m_nIndex; }
    bool IsSelected() const { return m_bSelected; }
    void SetSelected(bool bSelected);
    bool IsEnlarged() const { return m_bEnlarged; }
    void SetEnlarged(bool bEnlarged) { m_bEnlarged = bEnlarged; }
    void SetColor(const uchar* pRGBA);
    QColor SelectedColor() const { return m_colorSelected; }
    void Refresh();

signals:
    void SignalLeftBtnDown(int nIndex, QPointF* pPos);
    void SignalMouseMove(QPointF* pPos);
    void SignalLeftBtnUp();
    void SignalSetEnlargedView(int nIndex);
    void SignalSetPTZZoom(int nIndex, int nDelta);

public slots:
    void SlotMouseMoveEv(QPointF* pPos);
    void SlotMousePressEv(QPointF* pPos);
    void SlotDoubleClick();
    void SlotMouseReleaseEv();
    void SlotWheelEv(int nDelta);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ViewLabel* m_pLabel = nullptr;
    QHBoxLayout* m_pLayout = nullptr;
    HWND m_hWnd = nullptr;
    QColor m_colorSelected = Qt::red;
    QColor m_colorNormal = Qt::black;
    bool m_bSelected = false;
    int m_nIndex = 0;
    bool m_bEnlarged = false;
};

class CPlayDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxHotKeys = 20;

    explicit CPlayDlg(QWidget* pParent = nullptr);

    CSubWnd* SubWnd(int nIndex) const;
    HWND GetWinId(int nIndex) const;
    bool LayoutForView(int nView);
    int CurrentView() const { return m_nView; }
    bool SetSelectedWnd(int nIndex);
    int SelectedWnd() const { return m_nSelWnd; }
    bool RefreshSubWnds();
    bool SwitchFullScreen();
    bool IsFullScreen() const { return m_bFullScreen; }
    bool SetOutlineColors(const uchar* pColors, int nCount);
    bool SetHotkey(const int* pKeys, int nCount);
    // Clears every sub-window's enlarged mark: a new view starts with none enlarged.
    void ClearEnlarged();

signals:
    void SignalSetFullScreen();
    void HK_SignalPlayPause();
    void HK_SignalPlayStop();
    void HK_SignalPlayStep();
    void HK_SignalStepback();
    void HK_SignalPlayFast();
    void HK_SignalPlaySlow();
    void HK_SignalCapture();
    void HK_SignalFullScreen();
    void HK_SignalVoiceUp();
    void HK_SignalVoiceDown();
    void HK_SignalExit();

public slots:
    void SlotSetEnlargedView(int nIndex);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CSubWnd* m_pSubWnd[SUBWND_COUNT] = {};
    QGridLayout* m_pGrid = nullptr;
    int m_nView = 0;
    int m_nSelWnd = 8;
    bool m_bFullScreen = false;
    int m_nHotKeys[kMaxHotKeys] = {};
};
