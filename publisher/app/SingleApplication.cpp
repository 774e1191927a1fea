#include "SingleApplication.h"
#include "FluminoLog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWidget>

namespace {

constexpr int kProbeWaitMs = 200;
constexpr int kKnockReadMs = 1000;

} // namespace

SingleApplication::SingleApplication(int& argc, char** argv, const QString& strKey)
    : QApplication(argc, argv), m_strKey(strKey)
{
    setApplicationName(strKey);
    const QString strName = ServerName(strKey);

    QLocalSocket socket;
    socket.connectToServer(strName, QIODevice::ReadWrite);
    if (socket.waitForConnected(kProbeWaitMs)) {
        // The connection alone is the knock: nothing is sent.
        m_bRunning = true;
        socket.abort();
        return;
    }
    Listen();
}

SingleApplication::~SingleApplication()
{
    if (m_pLocalServer) {
        m_pLocalServer->close();
        delete m_pLocalServer;
        m_pLocalServer = nullptr;
    }
}

QString SingleApplication::ServerName(const QString& strKey)
{
    // $XDG_RUNTIME_DIR (or Qt's private stand-in) belongs to the user alone, mode 0700.
    const QString strFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (strFolder.isEmpty())
        return strKey;
    QDir().mkpath(strFolder);
    return QDir(strFolder).filePath(strKey);
}

bool SingleApplication::isListening() const
{
    return m_pLocalServer && m_pLocalServer->isListening();
}

void SingleApplication::Listen()
{
    const QString strName = ServerName(m_strKey);
    m_pLocalServer = new QLocalServer(this);
    // Only this user's processes may knock, wherever the socket ends up.
    m_pLocalServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_pLocalServer, &QLocalServer::newConnection, this, &SingleApplication::slotNewConnection);
    if (m_pLocalServer->listen(strName))
        return;
    // Nobody answered the probe, so a socket file of that name was left by an instance that died.
    if (m_pLocalServer->serverError() == QAbstractSocket::AddressInUseError && QFile::exists(strName)) {
        QLocalServer::removeServer(strName);
        if (m_pLocalServer->listen(strName))
            return;
    }
    qCWarning(lcFlumino) << "SingleApplication::Listen() QLocalServer::listen Fail" << strName
                         << m_pLocalServer->errorString();
}

void SingleApplication::slotNewConnection()
{
    QLocalSocket* pSocket = m_pLocalServer ? m_pLocalServer->nextPendingConnection() : nullptr;
    if (!pSocket)
        return;
    pSocket->waitForReadyRead(kKnockReadMs);
    delete pSocket;
    if (m_pMainWindow) {
        activateMainWindow(m_pMainWindow);
        m_pMainWindow->showNormal();
    }
}

void SingleApplication::activateMainWindow(QWidget* pWnd)
{
    // The window manager may refuse the focus; asking is all a client can do.
    pWnd->showNormal();
    pWnd->raise();
    pWnd->activateWindow();
}
