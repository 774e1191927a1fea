#include "CCutFileThread.h"

#include "CSnippraDlg.h"

CCutFileThread::CCutFileThread() : QThread(nullptr) {}

CCutFileThread::~CCutFileThread()
{
    wait();
    (void)m_nRunsEnded.load(std::memory_order_acquire);
    m_pDlg = nullptr;
}

bool CCutFileThread::SetDialog(QWidget* pDlg)
{
    if (!pDlg)
        return false;
    (void)m_nRunsEnded.load(std::memory_order_acquire); // set between runs, after the last one
    m_pDlg = pDlg;
    return true;
}

void CCutFileThread::run()
{
    if (auto* pDlg = qobject_cast<CSnippraDlg*>(m_pDlg))
        pDlg->CutFile();
    m_nRunsEnded.fetch_add(1, std::memory_order_release);
}
