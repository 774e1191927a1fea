// Synchronous play and its rulers.
// Commands not built yet do nothing and report false, so no control pretends to work.
#include "CPlorvexDlg.h"

bool CPlorvexDlg::On_SyncPlay()
{
    return false;
}

bool CPlorvexDlg::On_SyncPlayLocate(double, VIDR_SYSTEM_TIME*)
{
    return false;
}
