// The application object of Flumino: one running instance per user. A later start knocks on the
// first instance's local socket, which brings its window to the front, and then ends.
#pragma once

#include <QApplication>
#include <QString>

class QLocalServer;
class QWidget;

class SingleApplication : public QApplication {
    Q_OBJECT
public:
    // Names the application after strKey and probes for a running instance; becomes the server when
    // none answers within 200 ms.
    SingleApplication(int& argc, char** argv, const QString& strKey);
    ~SingleApplication() override;

    // True when another instance answered the probe (it has been asked to come to the front).
    bool isRunning() const { return m_bRunning; }
    // The window a later start brings to the front (not owned).
    void setMainWindow(QWidget* pWnd) { m_pMainWindow = pWnd; }
    // True when this instance listens for later starts.
    bool isListening() const;

    // Where the channel of strKey lives: a socket in the user's own runtime folder, so that another
    // user's instance neither blocks this one nor can drive it.
    static QString ServerName(const QString& strKey);

public Q_SLOTS:
    void slotNewConnection();

private:
    void activateMainWindow(QWidget* pWnd);
    void Listen();

    bool m_bRunning = false;
    QString m_strKey;
    QLocalServer* m_pLocalServer = nullptr; // owned, first instance only
    QWidget* m_pMainWindow = nullptr;
};
