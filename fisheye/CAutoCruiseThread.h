// The cruise thread: runs its engine's cruise loop (CPanoramaControl::PTZAutoCruiseThread).
#pragma once

#include <QThread>

#include "RunEnd.h"

class CPanoramaControl;

class CAutoCruiseThread : public QThread {
    Q_OBJECT

public:
    explicit CAutoCruiseThread(CPanoramaControl* pOwner);
    // Waits for a run in progress.
    ~CAutoCruiseThread() override;

    // Starts the loop; nothing when it runs already.
    void StartCruise();
    // QThread::wait, then what the run read or wrote is the caller's to change or free.
    void WaitForRun();

protected:
    void run() override;

private:
    CPanoramaControl* const m_pOwner; // not owned; set at construction, read by the run
    mediakit::RunEnd m_runEnd;        // released by each run's last step, acquired after the wait
};
