/*
 * Starts the engine's cruise loop and joins it. run keeps a RunEnd mark for its whole body, and
 * WaitForRun follows the join with Joined.
 */
#include "CAutoCruiseThread.h"

#include "CPanoramaControl.h"

CAutoCruiseThread::CAutoCruiseThread(CPanoramaControl* pOwner) : QThread(nullptr), m_pOwner(pOwner) {}

CAutoCruiseThread::~CAutoCruiseThread()
{
    // A QThread must not be destroyed while running, so the destructor joins first.
    WaitForRun();
}

void CAutoCruiseThread::StartCruise()
{
    if (m_pOwner)
        start();
}

void CAutoCruiseThread::WaitForRun()
{
    wait();
    m_runEnd.Joined();
}

void CAutoCruiseThread::run()
{
    // Made before the loop runs, so it ends only after the loop returns.
    const mediakit::RunEnd::Mark endMark(m_runEnd);
    if (m_pOwner)
        m_pOwner->PTZAutoCruiseThread();
}
