// The non-modal message boxes a test made the code under test show (needs Skinforge).
#pragma once

#include <QApplication>
#include <QList>
#include <QString>

#include "MessageBoxes.h"

// The text and title of a message box that was shown.
struct ShownBox {
    QString strText;
    QString strTitle;
};

// How many message boxes are on screen now; none is removed.
inline int ShownBoxCount()
{
    int nShown = 0;
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        auto* pBox = qobject_cast<NonModalMessageBox*>(pWidget);
        if (pBox && pBox->isVisible())
            ++nShown;
    }
    return nShown;
}

// Every message box shown so far; all boxes, shown or hidden, are removed, so the next call sees
// only what came after this one.
inline QList<ShownBox> TakeBoxes()
{
    QList<ShownBox> boxes;
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        auto* pBox = qobject_cast<NonModalMessageBox*>(pWidget);
        if (!pBox)
            continue;
        if (pBox->isVisible())
            boxes.append({pBox->GetText(), pBox->GetTitle()});
        delete pBox;
    }
    return boxes;
}
