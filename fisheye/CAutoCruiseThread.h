// The cruise thread: runs its engine's cruise loop (CPanoramaControl::PTZAutoCruiseThread).
#pragma once

#include <QThread>

class CPanoramaControl;

class CAutoCruiseThread : public QThread {
    Q_OBJECT

public:
    explicit CAutoCruiseThread(CPanoramaControl* pOwner);
    ~CAutoCruiseThread() override;

    // Starts the loop; nothing when it runs already.
    void StartCruise();

protected:
    void run() override;

private:
    CPanoramaControl* m_pOwner = nullptr; // not owned
};
