#include "HotKeyRelay.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include <utility>

HotKeyRelay::HotKeyRelay(std::function<bool(QKeyEvent*)> fnHotKey, QObject* pParent)
    : QObject(pParent), m_fnHotKey(std::move(fnHotKey))
{}

void HotKeyRelay::Watch(QWidget* pWnd)
{
    if (pWnd)
        pWnd->installEventFilter(this);
}

bool HotKeyRelay::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // Only while the widget is a window of its own: as a child of the main window the press goes on
    // up to the main window by itself and must not act twice.
    auto* pWnd = qobject_cast<QWidget*>(pWatched);
    if (pEvent->type() == QEvent::KeyPress && pWnd && pWnd->isWindow() && m_fnHotKey
        && m_fnHotKey(static_cast<QKeyEvent*>(pEvent)))
        return true;
    return QObject::eventFilter(pWatched, pEvent);
}
