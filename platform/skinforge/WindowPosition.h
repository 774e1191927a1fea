// Where a top-level window really is on screen, and pop-ups placed from that.
//
// A reparenting window manager can leave Qt believing a window sits where it does not: under openbox a
// frameless window is often reported at 0,0 after a transient file dialog closes, and every pop-up placed
// from that belief (a dialog centred over its parent, a menu at a button, a message box) opens at the
// screen's corner. These calls ask the window system itself and make Qt's idea agree with it.
// GUI thread only.
#pragma once

#include <QPoint>
#include <QRect>
#include <functional>

class QApplication;
class QWidget;

// Reports the on-screen client area (position and size) of the top-level window pWindow; false when it
// cannot be asked (no window yet, a platform without such a query: there Qt's own idea stands).
using WindowAreaReader = std::function<bool(QWidget* pWindow, QRect* prcArea)>;

// The reader in use: the X server under the xcb platform, none elsewhere. A test may install its own;
// an empty function restores the default.
void SetWindowAreaReader(WindowAreaReader reader);

// The client area of pWidget's top-level window where the window system has it, through the reader in
// use; false when it cannot be asked.
bool ReadWindowArea(QWidget* pWidget, QRect* prcArea);

// Makes Qt's geometry of pWidget's top-level window agree with where the window system has it, without
// moving anything on screen. Returns the correction applied (real minus believed; null when they agreed
// or nothing could be asked).
QPoint ResyncWindowPosition(QWidget* pWidget);

// Installs, once per application, a filter that re-reads a window's position before a dialog or pop-up
// that belongs to it is shown: a dialog then centres itself over the window where it is, and a pop-up
// its caller placed from the stale position is shifted by the correction.
void InstallWindowPositionGuard(QApplication* pApp);
