// Answers a modal dialog the code under test runs (needs QtWidgets): the dialog's own event loop
// polls for it, so the test acts on it while the call that opened it is still blocked.
#pragma once

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

// Acts once on the next modal dialog of type T as soon as it runs. Destroying the watcher stops
// it, so a dialog that never came leaves nothing behind; Seen() tells whether it came.
template <typename T> class NextModal {
public:
    explicit NextModal(std::function<void(T*)> act)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, act] {
            if (T* p = qobject_cast<T*>(QApplication::activeModalWidget())) {
                m_timer.stop();
                m_bSeen = true;
                act(p);
            }
        });
        m_timer.start(10);
    }
    NextModal(const NextModal&) = delete;
    NextModal& operator=(const NextModal&) = delete;
    bool Seen() const { return m_bSeen; }

private:
    QTimer m_timer;
    bool m_bSeen = false;
};
