// The one log line of a failed Vidarun call in the fisheye window: who made it, the call, the port
// (and sub-port) and the library's last error on that port.
#pragma once

#include "OrbiscopeLog.h"
#include "Vidarun.h"

#include <QDebug>

// Logs when bOk is false and returns bOk. nSubPort < 0: the call has no sub-port.
inline bool VidrLogged(const char* pszWhere, bool bOk, const char* pszCall, int nPort, int nSubPort = -1)
{
    if (bOk)
        return true;
    const QString strSubPort = nSubPort >= 0 ? QStringLiteral(" sub-port %1").arg(nSubPort) : QString();
    qCWarning(lcOrbiscope, "%s: %s failed on port %d%s error %u", pszWhere, pszCall, nPort, qUtf8Printable(strSubPort),
              unsigned(Vidr_GetLastError(nPort)));
    return false;
}
