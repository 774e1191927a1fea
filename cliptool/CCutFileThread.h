// The clip thread: runs the dialog's CutFile once per start.
#pragma once

#include <QPointer>
#include <QThread>
#include <QWidget>

#include "RunEnd.h"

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
    QWidget* m_pDlg = nullptr; // set on the GUI thread between runs (SetDialog), read by the run
    // The end of each run for ThreadSanitizer (RunEnd.h): acquired by the destructor after its wait
    // and by the set-up of the next run.
    mediakit::RunEnd m_runEnd;
};
