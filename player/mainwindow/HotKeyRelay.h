// Hands key presses that reach a watched window unused to the main window's hot keys. Key events
// travel from the focus widget up to its window and stop there, so the windows the main window makes
// of its own widgets (the full-screen bars and ruler) would otherwise keep every hot key to
// themselves while one of them has the focus. GUI thread only.
#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;
class QWidget;

class HotKeyRelay : public QObject {
    Q_OBJECT
public:
    // fnHotKey runs for each key press that reaches a watched window; true means it was used.
    explicit HotKeyRelay(std::function<bool(QKeyEvent*)> fnHotKey, QObject* pParent = nullptr);

    // Watches pWnd (again is harmless). Only presses sent to pWnd itself count: those its children
    // accepted never get there.
    void Watch(QWidget* pWnd);

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    std::function<bool(QKeyEvent*)> m_fnHotKey;
};
