// The main window's side of its menus (built, translated and set by CMainMenu): the context
// menu's states read from the play area, and its pop-up.
#include "CPlorvexDlg.h"

#include "WidgetsEx.h"

#include <QCursor>

bool CPlorvexDlg::CreateMenus()
{
    return m_Menus.Create(this);
}

bool CPlorvexDlg::ReTranslateMenus()
{
    return m_Menus.ReTranslate();
}

bool CPlorvexDlg::ApplyRightMenuState()
{
    PlayAreaSnapshot snap;
    if (!ReadPlayArea(&snap) || !m_Menus.m_pMenuPlayWndRight)
        return false;
    const RightMenuStates m = ComputeRightMenuStates(snap, CurrentFlags());

    m_Menus.ApplyStates(m);
    return true;
}

bool CPlorvexDlg::UpdateRightMenuState()
{
    if (!ApplyRightMenuState())
        return false;
    m_Menus.m_pMenuPlayWndRight->popup(QCursor::pos());
    return true;
}
