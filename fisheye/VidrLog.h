// The one log line of a failed Vidarun call in the fisheye window: who made it, the call, the port
// (and sub-port) and the library's last error on that port.
#pragma once

#include "Vidarun.h"

#include <QDebug>

// Logs when bOk is false and returns bOk. nSubPort < 0: the call has no sub-port.
inline bool VidrLogged(const char* pszWhere, bool bOk, const char* pszCall, int nPort, int nSubPort = -1)
{
    if (bOk)
        return true;
    QDebug line = qDebug().noquote();
    line << QString::fromLatin1(pszWhere) + QLatin1Char(':') << pszCall << "failed on port" << nPort;
    if (nSubPort >= 0)
        line << "sub-port" << nSubPort;
    line << "error" << Vidr_GetLastError(nPort);
    return false;
}
