#include "CCutFileThread.h"

#include "CSnippraDlg.h"

CCutFileThread::CCutFileThread() : QThread(nullptr) {}

CCutFileThread::~CCutFileThread()
{
    wait();
    m_pDlg = nullptr;
}

bool CCutFileThread::SetDialog(QWidget* pDlg)
{
    if (!pDlg)
        return false;
    m_pDlg = pDlg;
    return true;
}

void CCutFileThread::run()
{
    if (auto* pDlg = qobject_cast<CSnippraDlg*>(m_pDlg))
        pDlg->CutFile();
}
