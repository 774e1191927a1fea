#include "ServerConfig.h"

#include "WinSock.h"

#include <QMutex>
#include <QRandomGenerator>

CServerConfig* CServerConfig::GetInstance()
{
    static CServerConfig s_config;
    return &s_config;
}

bool IsPortFree(int nPort)
{
    return nPort > 0 && nPort <= 65535 && IsTcpPortFree(quint16(nPort));
}

bool PickServerPorts()
{
    CServerConfig* pConfig = CServerConfig::GetInstance();
    if (!pConfig)
        return false;
    QRandomGenerator* rng = QRandomGenerator::global();
    int nRtsp = 0;
    do {
        nRtsp = 8000 + int(rng->bounded(3000));
    } while (!IsPortFree(nRtsp));
    pConfig->SetRtspPort(nRtsp);
    int nHls = 0;
    do {
        nHls = 8000 + int(rng->bounded(3000));
    } while (nHls == nRtsp || !IsPortFree(nHls));
    pConfig->SetHlsPort(nHls);
    return true;
}

bool GetLocalIP(QString& strAddress)
{
    static QMutex s_mutex;
    static QString s_strAddress;
    static bool s_bResolved = false;
    QMutexLocker lk(&s_mutex);
    bool bLookedUp = false;
    if (!s_bResolved) {
        QString strFound;
        if (GetLocalIPv4Address(strFound) && !strFound.isEmpty()) {
            s_strAddress = strFound;
            s_bResolved = true;
            bLookedUp = true;
        }
    }
    strAddress = s_strAddress;
    return bLookedUp;
}

QString CreateRandomStreamName()
{
    // QRandomGenerator::system() reads the operating system's random source.
    QRandomGenerator* rng = QRandomGenerator::system();
    const int nLen = 5 + int(rng->bounded(15));
    QString strName;
    for (int i = 0; i < nLen; ++i) {
        if (rng->bounded(2))
            strName += QChar('a' + int(rng->bounded(26)));
        else
            strName += QChar('0' + int(rng->bounded(10)));
    }
    return strName;
}

bool IsValidStreamName(const QString& strName)
{
    if (strName.isEmpty())
        return false;
    for (QChar c : strName) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

int NewTaskId()
{
    static int s_nNext = 0;
    return s_nNext++;
}
