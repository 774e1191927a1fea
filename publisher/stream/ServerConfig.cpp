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
    QRandomGenerator* rng = QRandomGenerator::global();
    return PickServerPorts([rng] { return int(rng->bounded(3000)); }, IsPortFree);
}

bool PickServerPorts(const std::function<int()>& fnDraw, const std::function<bool(int)>& fnIsFree)
{
    CServerConfig* pConfig = CServerConfig::GetInstance();
    if (!pConfig)
        return false;
    // The remainder of a negative draw is negative: fold it back into 0..2999.
    const auto draw = [&fnDraw] { return 8000 + (fnDraw() % 3000 + 3000) % 3000; };
    int nRtsp = 0;
    do {
        nRtsp = draw();
    } while (!fnIsFree(nRtsp));
    pConfig->SetRtspPort(nRtsp);
    int nHls = 0;
    do {
        nHls = draw();
    } while (nHls == nRtsp || !fnIsFree(nHls));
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
    // Anyone who reaches the ports and knows the name can play, so the length stays at the long end of
    // the 5 to 19 characters a name may have: 16 or more characters of 36 are about 80 bits.
    const int nLen = 16 + int(rng->bounded(4));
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
