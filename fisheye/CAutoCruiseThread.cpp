#include "CAutoCruiseThread.h"

#include "CPanoramaControl.h"

CAutoCruiseThread::CAutoCruiseThread(CPanoramaControl* pOwner) : QThread(nullptr), m_pOwner(pOwner) {}

CAutoCruiseThread::~CAutoCruiseThread()
{
    m_pOwner = nullptr;
}

void CAutoCruiseThread::StartCruise()
{
    if (m_pOwner)
        start();
}

void CAutoCruiseThread::run()
{
    if (m_pOwner)
        m_pOwner->PTZAutoCruiseThread();
}
