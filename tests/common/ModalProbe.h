// Answers a modal dialog the code under test runs (needs QtWidgets): the dialog's own event loop
// polls for it, so the test acts on it while the call that opened it is still blocked.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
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

// Chooses strPath in Qt's own file dialog and accepts it, as a user typing the name would.
// selectFile leaves the name field as it is while that field has the focus, which it may have once
// the dialog is active (more often on a loaded machine): accepting then took the old name and
// the dialog stayed open. So the name goes into the field itself.
inline void AcceptFileDialog(QFileDialog* pFileDlg, const QString& strPath)
{
    const QFileInfo info(strPath);
    pFileDlg->setDirectory(info.absolutePath());
    if (auto* pName = pFileDlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        pName->setText(info.fileName());
    else
        pFileDlg->selectFile(strPath);
    static_cast<QDialog*>(pFileDlg)->accept(); // QFileDialog hides it; the override runs
}
