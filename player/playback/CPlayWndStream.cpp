// CPlayWnd network-stream input: the stream-client connection, the header and packets it delivers,
// the watchdog after a header (5000 ms unless the caller sets other timings) and the disconnect
// that closes the window.
//
// The client's callbacks run on its receive thread. They feed the library there (so the library
// stream is open before the first packet) and reach Qt objects only through queued invocations.
// TRC_Close returns only after the last callback of its handle, so the GUI thread may change the
// connection's members between connections without a lock.
#include "CPlayWnd.h"
#include "PlayerLog.h"

#include "CPlayHelper.h"

#include <QDebug>
#include <QMetaObject>

#include <string>

#include "CDlgShow.h"
#include "CLanguageParser.h"
#include "MessageBoxes.h"
#include "TorreClient.h"
#include "TrcUrl.h"

namespace {

constexpr int NET_STREAM_CONNECT_TIMEOUT_MS = 5000;
constexpr DWORD NET_STREAM_BUF_POOL = 6144000;

// The address as log lines may show it: never with its credentials.
std::string MaskedUrl(const QString& strUrl)
{
    return CPlayHelper::MaskUrlPasswords(strUrl).toUtf8().toStdString();
}

// Ends a run of packets the library refused with one line for all but the first (logged as it came).
void LogRefusedRun(std::atomic<int>& nRun, int nSubWndIndex)
{
    const int nRefused = nRun.exchange(0);
    if (nRefused > 1)
        qCWarning(lcPlayer, "CPlayWnd::InputNetStreamData() Vidr_InputData Fail repeated %d times m_nSubWndIndex=%d",
                  nRefused - 1, nSubWndIndex);
}

} // namespace

bool CPlayWnd::OpenStream(QString strUrl, int nTransmitMode, int nPort)
{
    if (!EnsurePort())
        return false;

    // A stream has no index and no end: neither the file-index nor the file-end callback.
    SetDisplayCallBack();
    SetDrawCallBack();
    SetWatermarkCallBack();
    SetDecCallBack();
    SetEncTypeChangeCallBack();

    if (Vidr_SetStreamOpenMode(m_lPort, STREAME_REALTIME) != 1) {
        qCWarning(lcPlayer, "Vidr_SetStreamOpenMode() STREAME_REALTIME Fail GetLastError()=%d",
                  int(Vidr_GetLastError(m_lPort)));
        Vidr_CloseStream(m_lPort);
        return false;
    }
    Vidr_SkipErrorData(m_lPort, 0);

    if (!ConnectNetStream(strUrl, nTransmitMode, nPort))
        return false;

    m_strFilePath = strUrl;
    m_nTransmitMode = nTransmitMode;
    m_nNetPort = nPort;
    m_bThumbnailDone = false;
    m_nPlayState = PLAY_STATE_OPENED;
    m_nMediaType = MEDIA_SOURCE_NET_STREAM;
    return true;
}

bool CPlayWnd::ConnectNetStream(QString strUrl, int nTransmitMode, int nPort)
{
    // Closing first: only a closed handle guarantees that none of its callbacks still runs.
    DisconnectNetStream();

    QString strTitle;
    CLanguageParser::FindString("IDS_Global_Information", strTitle, "Information");

    const QByteArray url8 = strUrl.toUtf8();
    const int lHandle = TRC_Create(url8.constData(), 0);
    if (lHandle == -1) {
        qCWarning(lcPlayer, "CPlayWnd::ConnectNetStream() TRC_Create Fail url=%s m_nSubWndIndex=%d",
                  MaskedUrl(strUrl).c_str(), m_nSubWndIndex);
        if (m_pDlgShow) {
            QString strText;
            CLanguageParser::FindString("IDS_NetStream_CreateConnectFail", strText, "Create Conversation Fail!");
            NonModalMessageBox::MsgBox(MessageBoxParent(), strText, strTitle);
        }
        return false;
    }

    // A new connection: whatever an earlier one still has queued for the GUI thread is stale.
    ++m_nNetConnGen;
    m_lClientId = lHandle;
    // TRC_Open blocks the GUI thread: bounded as the open-URL probe is, which also limits the
    // silence the client tolerates once the stream runs.
    TRC_SetTimeout(lHandle, NET_STREAM_CONNECT_TIMEOUT_MS);
    TRC_SetTransmitMode(lHandle, nTransmitMode, nPort);
    TRC_SetMsgCallBack(lHandle, &CPlayWnd::NetStreamMsgCallBack, this);
    const int nRet = TRC_Open(lHandle, &CPlayWnd::NetStreamDataCallBack, this);
    if (nRet < 0) {
        qCWarning(lcPlayer, "CPlayWnd::ConnectNetStream() TRC_Open Fail ret=0x%x url=%s m_nSubWndIndex=%d",
                  unsigned(nRet), MaskedUrl(strUrl).c_str(), m_nSubWndIndex);
        DisconnectNetStream();
        if (m_pDlgShow) {
            QString strText;
            CLanguageParser::FindString("IDS_NetStream_OpenConnectFail", strText, "Open Conversation Fail!");
            NonModalMessageBox::MsgBox(MessageBoxParent(), strText, strTitle);
        }
        return false;
    }
    return true;
}

bool CPlayWnd::DisconnectNetStream()
{
    if (m_lClientId != -1) {
        TRC_Close(m_lClientId);
        TRC_Destroy(m_lClientId);
        m_lClientId = -1;
        LogRefusedRun(m_nNetRefusedRun, m_nSubWndIndex);
        // No callback of that connection runs any more; its queued work must find nothing to do.
        ++m_nNetConnGen;
    }
    return true;
}

void CPlayWnd::NetStreamDataCallBack(int /*lHandle*/, int nDataType, uint8_t* pData, int nLen, void* pUser)
{
    if (pUser)
        static_cast<CPlayWnd*>(pUser)->InputNetStreamData(nDataType, pData, nLen);
}

void CPlayWnd::NetStreamMsgCallBack(int /*lHandle*/, int nMsgType, char* pContent, int nLen, void* pUser)
{
    if (pUser)
        static_cast<CPlayWnd*>(pUser)->InputNetStreamMsg(nMsgType, pContent, nLen);
}

bool CPlayWnd::InputNetStreamData(int nType, uint8_t* pData, int nLen)
{
    if (nType == TRC_DATA_SDP) {
        const int nPort = m_lPort;
        if (nPort < 0)
            return false;
        // The library checks the header itself (size and form) before it uses any of it.
        LogRefusedRun(m_nNetRefusedRun, m_nSubWndIndex);
        VIDR_STREAM_DESC stDesc{1, nLen, pData};
        if (Vidr_OpenStreamAdvanced(nPort, 1, &stDesc, NET_STREAM_BUF_POOL) != 1) {
            qCWarning(lcPlayer, "CPlayWnd::InputNetStreamData() Vidr_OpenStreamAdvanced Fail GetLastError()=%d",
                      int(Vidr_GetLastError(nPort)));
            // A stream the library cannot play (no pictures in it, a codec it lacks) would otherwise
            // sit in a window that seems to play: the user hears of it once, for this connection.
            const int nConnGen = m_nNetConnGen;
            QMetaObject::invokeMethod(
                this, [this, nConnGen] { OnNetStreamRefused(nConnGen); }, Qt::QueuedConnection);
            return false;
        }
        Vidr_SkipErrorData(nPort, 0);
        m_bNetStreamAlive = false;
        const int nConnGen = m_nNetConnGen;
        QMetaObject::invokeMethod(
            this, [this, nConnGen] { OnNetStreamHeader(nConnGen); }, Qt::QueuedConnection);
        return true;
    }
    if (nType == TRC_DATA_VIDEO || nType == TRC_DATA_AUDIO) {
        if (Vidr_InputData(m_lPort, pData, DWORD(nLen)) != 1) {
            // Once per run: a refused stream is refused packet after packet, dozens a second.
            if (m_nNetRefusedRun++ > 0)
                return false;
            if (nType == TRC_DATA_VIDEO)
                qCWarning(
                    lcPlayer,
                    "CPlayWnd::InputNetStreamData() Vidr_InputData videoData Fail GetLastError()=%d m_nSubWndIndex=%d",
                    int(Vidr_GetLastError(m_lPort)), m_nSubWndIndex);
            else
                qCWarning(
                    lcPlayer,
                    "CPlayWnd::InputNetStreamData() Vidr_InputData audioData Fail GetLastError()=%d m_nSubWndIndex=%d",
                    int(Vidr_GetLastError(m_lPort)), m_nSubWndIndex);
            return false;
        }
        LogRefusedRun(m_nNetRefusedRun, m_nSubWndIndex);
        m_bNetStreamAlive = true;
        return true;
    }
    return true;
}

bool CPlayWnd::InputNetStreamMsg(int nType, char* /*pContent*/, int /*nLen*/)
{
    if (nType == TRC_MSG_STREAM_END || nType == TRC_MSG_CONNECTION_LOST) {
        m_nNetDisconnectGen = m_nNetConnGen.load();
        emit Sig_NetStreamDisconnect();
    }
    return true;
}

void CPlayWnd::OnNetStreamHeader(int nConnGen)
{
    // The user may have stopped or closed the stream, or reconnected, since the header arrived.
    if (nConnGen != m_nNetConnGen || m_nMediaType != MEDIA_SOURCE_NET_STREAM || m_lClientId < 0)
        return;
    PlayNotSync(true);
    RestartTimer(m_nNetStreamTimer, m_timings.nNetStreamWatchdogMs);
    emit Sig_NetStreamStartSound(m_nSubWndIndex);
}

void CPlayWnd::OnNetStreamRefused(int nConnGen)
{
    if (nConnGen != m_nNetConnGen || m_nMediaType != MEDIA_SOURCE_NET_STREAM || m_lClientId < 0 || !m_pDlgShow)
        return;
    QString strText, strTitle;
    CLanguageParser::FindString("IDS_NetStream_PlugInLoadFail", strText, "Plug-in Load Fail");
    CLanguageParser::FindString("IDS_Global_Information", strTitle, "Information");
    NonModalMessageBox::MsgBox(MessageBoxParent(), strText, strTitle);
}

void CPlayWnd::OnNetStreamWatchdog()
{
    KillTimerId(m_nNetStreamTimer);
    if (m_bNetStreamAlive || m_nMediaType != MEDIA_SOURCE_NET_STREAM || m_lClientId < 0)
        return;
    qCWarning(lcPlayer, "CPlayWnd::OnNetStreamWatchdog() no stream data within %d ms m_nSubWndIndex=%d",
              m_timings.nNetStreamWatchdogMs, m_nSubWndIndex);
    m_nNetDisconnectGen = m_nNetConnGen.load();
    emit Sig_NetStreamDisconnect();
}

bool CPlayWnd::On_NetStreamDisconnect()
{
    if (m_nMediaType != MEDIA_SOURCE_NET_STREAM || m_lClientId < 0 || m_nNetDisconnectGen != m_nNetConnGen)
        return false;
    qCWarning(lcPlayer, "CPlayWnd::On_NetStreamDisconnect() url=%s m_nSubWndIndex=%d", MaskedUrl(m_strFilePath).c_str(),
              m_nSubWndIndex);
    Close();
    emit Sig_UpdateCtrlStatus();
    if (m_pDlgShow) {
        QString strText, strTitle;
        CLanguageParser::FindString("IDS_NetStream_NetStreamDisconnect", strText, "Net Stream Disconnect!");
        CLanguageParser::FindString("IDS_Global_Information", strTitle, "Information");
        NonModalMessageBox::MsgBox(MessageBoxParent(), strText, strTitle);
    }
    return true;
}
