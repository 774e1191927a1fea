/*
 * Builds a task's address: ComposeTaskUrl picks scheme, path and suffix by protocol and kind, and
 * TaskUrl supplies this host's address and the matching server port.
 */
#include "TaskUrl.h"

#include "PublisherTypes.h"
#include "ServerConfig.h"

namespace {
constexpr int kProtocolHls = 0;
constexpr int kProtocolRtsp = 2;
} // namespace

QString ComposeTaskUrl(int nKind, int nProtocol, const QString& strHost, int nPort, const QString& strStreamName)
{
    if (nProtocol == kProtocolHls)
        return "http://" + strHost + ":" + QString::number(nPort) + "/" + strStreamName + ".m3u8";
    if (nProtocol == kProtocolRtsp) {
        const char* pszPath = nKind == TASK_LOCAL_FILE            ? "/vod/"
            : (nKind == TASK_NET_STREAM || nKind == TASK_DESKTOP) ? "/live/"
                                                                  : "/";
        return "rtsp://" + strHost + ":" + QString::number(nPort) + pszPath + strStreamName;
    }
    return strHost + ":/" + strStreamName;
}

QString TaskUrl(int nKind, int nProtocol, const QString& strStreamName)
{
    QString strHost;
    // Its result only says whether this call did the lookup; the text is what matters.
    GetLocalIP(strHost);
    int nPort = 0;
    // Every protocol but HLS takes the RTSP server's port.
    if (CServerConfig* pConfig = CServerConfig::GetInstance())
        nPort = nProtocol == kProtocolHls ? pConfig->GetHlsPort() : pConfig->GetRtspPort();
    return ComposeTaskUrl(nKind, nProtocol, strHost, nPort, strStreamName);
}
