/*
 * Makes a widget a frameless pop-up that takes focus only when clicked.
 */
#include "PopupHelpers.h"

#include <QWidget>

void MakeSkinPopup(QWidget* pPopup)
{
    if (!pPopup)
        return;
    pPopup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    pPopup->setFocusPolicy(Qt::ClickFocus);
    pPopup->setAttribute(Qt::WA_StyledBackground, true);
}
