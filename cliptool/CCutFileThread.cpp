/*
 * Runs the dialog's CutFile on a thread of its own once per start, marking the end of each run for
 * SetDialog and the destructor.
 */
#include "CCutFileThread.h"

#include "CSnippraDlg.h"

CCutFileThread::CCutFileThread() : QThread(nullptr) {}

CCutFileThread::~CCutFileThread()
{
    wait();
    m_runEnd.Joined();
    m_pDlg = nullptr;
}

bool CCutFileThread::SetDialog(QWidget* pDlg)
{
    if (!pDlg)
        return false;
    m_runEnd.Joined(); // set between runs, after the last one
    m_pDlg = pDlg;
    return true;
}

void CCutFileThread::run()
{
    const mediakit::RunEnd::Mark endMark(m_runEnd);
    // A dialog of any other type, or none at all, makes the run end at once without cutting.
    if (auto* pDlg = qobject_cast<CSnippraDlg*>(m_pDlg))
        pDlg->CutFile();
}
