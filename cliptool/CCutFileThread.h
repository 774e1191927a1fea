// The clip thread: runs the dialog's CutFile once per start.
#pragma once

#include <QPointer>
#include <QThread>
#include <QWidget>

#include <atomic>

class CCutFileThread : public QThread {
    Q_OBJECT
public:
    CCutFileThread();
    // Waits for a running cut: a QThread destroyed while it runs takes the program down. The dialog
    // stops the cut first, so this wait is short.
    ~CCutFileThread() override;

    bool SetDialog(QWidget* pDlg);
    static void SleepMs(unsigned long nMs) { QThread::msleep(nMs); }

protected:
    void run() override;

private:
    QWidget* m_pDlg = nullptr;
    // QThread::wait orders the end of a run before what follows through Qt's own futex, which
    // ThreadSanitizer does not see: the run's last step releases this, and the destructor (after its
    // wait) and the set-up of the next run acquire it.
    std::atomic<unsigned> m_nRunsEnded{0};
};
