// Input that does not come from a button or menu: hot keys, the play area's mouse events, drops.
// Commands not built yet do nothing and report false, so no control pretends to work.
#include "CPlorvexDlg.h"

bool CPlorvexDlg::On_KeyPressEvent(QKeyEvent*)
{
    return false;
}

bool CPlorvexDlg::On_DlgShowMousePressEvent(QMouseEvent*)
{
    return false;
}

bool CPlorvexDlg::On_DlgShowMouseMoveEvent(QMouseEvent*)
{
    return false;
}

void CPlorvexDlg::On_DbClickPlayWnd(int)
{
}

bool CPlorvexDlg::On_ShowAutoExpandWnd(int, bool)
{
    return false;
}
