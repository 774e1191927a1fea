// What every main-window test starts from: a configuration folder and a user configuration home of
// its own (so no test reads or writes the real ones, nor another test's), and the English texts;
// and the probes the main-window suites share (with the other suites, from tests/common).
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

#include "CLanguageParser.h"
#include "ConfigLocation.h"
#include "MessageBoxProbe.h"
#include "PlayerProbes.h"
#include "SkinforgeTypes.h"
#include "TestSupport.h"

class MainWindowTestEnv {
public:
    // From a test's init().
    void Begin()
    {
        m_pConfigDir.reset(new QTemporaryDir);
        m_pUserDir.reset(new QTemporaryDir);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_pUserDir->path()));
        SetConfigFolder(m_pConfigDir->path());
        CLanguageParser::GetInstance()->LoadStringFile(LANGUAGE_TYPE_EN);
    }

    // From a test's cleanup(), after the windows of the test are gone.
    void End()
    {
        SetConfigFolder(QString());
        m_pConfigDir.reset();
        m_pUserDir.reset();
    }

    QString ConfigFolder() const { return m_pConfigDir ? m_pConfigDir->path() : QString(); }
    QString UserFolder() const { return m_pUserDir ? m_pUserDir->path() : QString(); }

private:
    std::unique_ptr<QTemporaryDir> m_pConfigDir;
    std::unique_ptr<QTemporaryDir> m_pUserDir;
};

// The current language table's text for a key (empty when the table lacks it).
inline QString TableText(const char* pszKey)
{
    QString str;
    CLanguageParser::FindString(pszKey, str, QString());
    return str;
}

// Calls fn once for every application-modal dialog that comes up while it lives.
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<void(QWidget*)> fn) : m_fn(std::move(fn))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* pModal = QApplication::activeModalWidget();
            if (!pModal || pModal == m_pLast || !pModal->isVisible())
                return;
            m_pLast = pModal;
            // A dialog run from the stack again and again may come back at the same address.
            QObject::connect(pModal, &QObject::destroyed, &m_timer, [this, pModal] {
                if (m_pLast == pModal)
                    m_pLast = nullptr;
            });
            ++m_nSeen;
            m_fn(pModal);
        });
        m_timer.start(20);
    }
    int Seen() const { return m_nSeen; }

private:
    std::function<void(QWidget*)> m_fn;
    QTimer m_timer;
    QWidget* m_pLast = nullptr;
    int m_nSeen = 0;
};
