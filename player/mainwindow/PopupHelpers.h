// Shared set-up of the main window's small pop-ups (layout chooser, tool box).
#pragma once

class QWidget;

// A pop-up window: it closes on a click outside it (the window system's pop-up grab), so the click on
// the button that opened it closes it instead of reopening it once that button refuses mouse replay
// (Qt::WA_NoMouseReplay). Without a pop-up grab the focus-out hiding of each pop-up does the same.
void MakeSkinPopup(QWidget* pPopup);
