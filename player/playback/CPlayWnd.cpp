// CPlayWnd: construction, release, opening and closing, queries, library callbacks and the
// on-screen text. Transport is in CPlayWndTransport.cpp, geometry, mouse and picture settings in
// CPlayWndView.cpp.
#include "CPlayWnd.h"
#include "PlayerLog.h"

#include <QDebug>
#include <QDir>
#include <QImage>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTimer>
#include <QTimerEvent>

#include <cstring>

#include "CConCapList.h"
#include "CDlgShow.h"
#include "CLanguageParser.h"
#include "CPlayLogic.h"
#include "CPlayHelper.h"
#include "FrameDownSampler.h"
#include "MessageBoxes.h"
#include "PartZoomWnd.h"
#include "PlaylistTypes.h"
#include "WinGdi.h"

namespace {

// The thumbnail of a network stream is down-sampled to this size, 96 x 64 = 6 144 pixels.
constexpr int THUMB_WIDTH = 96;
constexpr int THUMB_HEIGHT = 64;
// The down-sampled YV12 picture uses 6 144 * 3 / 2 = 9 216 bytes, so twice the pixel count leaves
// room for it.
constexpr int THUMB_YUV_CAPACITY = THUMB_WIDTH * THUMB_HEIGHT * 2; // 12 288
// Handed to Vidr_ConvertToBmp as the output limit: five bytes a pixel, 30 720 bytes for the
// thumbnail's BMP.
constexpr int THUMB_BMP_CAPACITY = THUMB_WIDTH * THUMB_HEIGHT * 5; // 30 720
// A stream whose pictures the down-sampler refuses (a size that is no multiple of 4) would otherwise
// be retried, and logged, on every decoded frame for as long as it plays.
constexpr int THUMB_MAX_FAILURES = 25;
// Size of the narrow-character buffer that the file path is converted into before Vidr_OpenFile;
// conversion is given this same limit.
constexpr int PATH_BUF_SIZE = 1040;

// Every callback registration passes this as its user pointer, which is what makes the cast back
// to the window valid.
CPlayWnd* WndOf(void* pUser)
{
    return static_cast<CPlayWnd*>(pUser);
}

// Lets QImage* arguments cross queued connections; Sig_UpdateThumbnail carries one and is emitted
// from the decode callback on a library thread.
void RegisterPlaybackMetaTypes()
{
    qRegisterMetaType<QImage*>("QImage*");
    RegisterPlaylistMetaTypes();
}

} // namespace

// m_lPort -1 means no library port yet (EnsurePort gets one); m_rcPartZoom starts as an empty
// rectangle, right and bottom below left and top.
CPlayWnd::CPlayWnd(int nSubWndIndex, QWidget* parent)
    : QWidget(parent), m_nSubWndIndex(nSubWndIndex), m_pDlgShow(qobject_cast<CDlgShow*>(parent)),
      m_pConCapThread(nullptr), m_lPort(-1), m_lClientId(-1), m_nMediaType(MEDIA_SOURCE_NONE),
      m_nPlayState(PLAY_STATE_CLOSED), m_nTransmitMode(0), m_nNetPort(0), m_bFileRefCreated(false), m_bSyncGroup(false),
      m_nFrameRate(0), m_nPicWidth(0), m_nPicHeight(0), m_pDisplayWnd(nullptr), m_nPlaySpeed(PLAY_SPEED_NORMAL),
      m_bBackPlay(false), m_nThrowBFrameNum(0), m_nSoundState(-1), m_bRepeatPointA(false), m_nRepeatPointA(0),
      m_bRepeatPointB(false), m_nRepeatPointB(0), m_pRepeatABTimer(nullptr), m_nRefreshTimer(0),
      m_bShowCapPicPath(false), m_nDisplayInfoHeight(0), m_nDelayDisplayInfoTimer(0), m_nLowFrameRateTimer(0),
      m_bThumbnailDone(false), m_pThumbYuvBuf(nullptr), m_nThumbYuvBufSize(0), m_pThumbBmpBuf(nullptr),
      m_nThumbBmpBufSize(0), m_nThumbFailCount(0), m_nImageScaleMode(IMAGE_SCALE_ORIGINAL),
      m_nPlayWndPrecentMode(PLAYWND_PRECENT_NONE), m_nRotateAngle(IMG_TURN_0),
      m_nRenderPrivateData(VIDR_RENDER_ANA_INTEL_DATA | VIDR_RENDER_MD | VIDR_RENDER_ADD_POS),
      m_nMotionFlow(MOTION_FLOW_NO), m_nNetStreamTimer(0), m_bNetStreamAlive(false), m_nNetConnGen(0),
      m_nNetDisconnectGen(-1), m_bPartZoom(false), m_nZoomPicWidth(0), m_nZoomPicHeight(0), m_rcPartZoom{0, 0, -1, -1},
      m_bSelecting(false), m_pPartZoomWnd(nullptr), m_nPartZoomTimer(0), m_nPartZoomWndTimer(0), m_nCapPicWidth(0),
      m_nCapPicHeight(0), m_pCapPicBuf(nullptr), m_nCapPicBufSize(0), m_bConCapPic(false), m_nConCapPicMode(0),
      m_nConCapPicGap(0), m_nMaxConCapPicNum(100),
      // Every run names its folder; this is only where an unconfigured one would go.
      m_strConCapPicFolder(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)), m_nConCapPicSaveType(1),
      m_nConCapBufPos(0), m_nConCapPicCount(0), m_nConCapFrameCount(-1), m_nConCapLastStamp(0),
      m_bConCapSkipLogged(false)
{
    RegisterPlaybackMetaTypes();
    // A zeroed record means a first callback with an all-empty record compares equal in
    // SetWatermarkInfo and emits nothing.
    std::memset(&m_stWatermarkInfo, 0, sizeof(m_stWatermarkInfo));
    InitDisplayWnd();
    setAcceptDrops(false);
    setMouseTracking(true);
}

CPlayWnd::~CPlayWnd()
{
    Release();
}

// Can run more than once: an existing label is reused, and false comes only from a failed
// allocation.
bool CPlayWnd::InitDisplayWnd()
{
    if (!m_pDisplayWnd) {
        m_pDisplayWnd = new (std::nothrow) QLabel(this);
        if (!m_pDisplayWnd)
            return false;
    }
    m_pDisplayWnd->show();
    m_pDisplayWnd->setObjectName("m_pDisplayWnd");
    m_pDisplayWnd->setStyleSheet("#m_pDisplayWnd{background-color: rgb(15, 15, 15);}");
    // The library paints every picture over the whole label, and the style sheet fills it
    // otherwise: a repaint of the label must not repaint the window under it (which would
    // redraw the picture again from paintEvent).
    m_pDisplayWnd->setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves over the picture reach the window (and the main window) without a button held.
    m_pDisplayWnd->setMouseTracking(true);
    // Installed before the library's own filter, so it paints only when the library does not.
    m_pDisplayWnd->installEventFilter(this);
    // Every connection is unique, so a second InitDisplayWnd adds no duplicate handlers.
    ConnectSignals();
    setAttribute(Qt::WA_OpaquePaintEvent);
    return true;
}

void CPlayWnd::ConnectSignals()
{
    // These signals are emitted from library threads (display and decode callbacks); with the
    // default automatic connection Qt queues them, so the slots, which start timers, run on the
    // GUI thread.
    connect(this, &CPlayWnd::Sig_WidthHeightChange, this, &CPlayWnd::On_WidthHeightChange, Qt::UniqueConnection);
    connect(this, &CPlayWnd::Sig_DelayDisplayInfoTimer, this, &CPlayWnd::On_DelayDisplayInfoTimer,
            Qt::UniqueConnection);
    connect(this, &CPlayWnd::Sig_FileDecLowFrameRate, this, &CPlayWnd::On_FileDecLowFrameRate, Qt::UniqueConnection);
    // Emitted on the stream client's threads as well: always handled later, on the GUI thread.
    connect(this, &CPlayWnd::Sig_NetStreamDisconnect, this, &CPlayWnd::On_NetStreamDisconnect,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
}

// Only the pointer is stored; Release does not delete the thread.
bool CPlayWnd::SetConCapThread(CConCapThread* pThread)
{
    m_pConCapThread = pThread;
    return true;
}

// Close frees the port and at once gets a new one, so Release must still free that fresh port
// afterwards.
void CPlayWnd::Release()
{
    Close();
    if (m_lPort >= 0) {
        Vidr_FreePort(m_lPort);
        m_lPort = -1;
    }
    if (m_pRepeatABTimer) {
        m_pRepeatABTimer->stop();
        delete m_pRepeatABTimer;
        m_pRepeatABTimer = nullptr;
    }
    delete[] m_pCapPicBuf;
    m_pCapPicBuf = nullptr;
    m_nCapPicBufSize = 0;
    {
        // Jobs still queued keep their pictures: they share the ring.
        QMutexLocker lock(&m_mutexConCap);
        m_bConCapPic = false;
        m_pConCapBuf.reset();
        m_nConCapBufPos = 0;
    }
    // The overview window is owned here and is deleted before the thumbnail buffers are freed.
    if (m_pPartZoomWnd) {
        delete m_pPartZoomWnd;
        m_pPartZoomWnd = nullptr;
    }
    // No callback runs once the port is freed, so the decode thread's buffers can go.
    delete[] m_pThumbYuvBuf;
    m_pThumbYuvBuf = nullptr;
    m_nThumbYuvBufSize = 0;
    delete[] m_pThumbBmpBuf;
    m_pThumbBmpBuf = nullptr;
    m_nThumbBmpBufSize = 0;
}

// Null when the parent is not a CDlgShow, since the constructor's qobject_cast then gave null.
QWidget* CPlayWnd::MessageBoxParent() const
{
    return m_pDlgShow ? m_pDlgShow->GetMainDlg() : nullptr;
}

bool CPlayWnd::IsPlayingOrPaused() const
{
    // Reads the state once so both comparisons test the same value.
    const int nState = m_nPlayState;
    return nState == PLAY_STATE_PLAYING || nState == PLAY_STATE_PAUSED;
}

bool CPlayWnd::IsGridSyncPlay() const
{
    return m_pDlgShow && m_pDlgShow->IsSyncPlay();
}

// ---------------------------------------------------------------------------------------------------
// Opening and closing

bool CPlayWnd::OpenMedia(OpenInfo* pOpenInfo)
{
    // A null request is refused before Close, so the current media keeps playing.
    if (!pOpenInfo)
        return false;
    // Closing first leaves the window closed if the new open then fails.
    Close();
    if (CPlayLogic::OpenKindOf(pOpenInfo->MediaType, pOpenInfo->FilePath) == MEDIA_SOURCE_NET_STREAM)
        return OpenStream(pOpenInfo->FilePath, pOpenInfo->TransmitMode, pOpenInfo->Port);
    return OpenFile(pOpenInfo->FilePath, pOpenInfo->DecryptKey);
}

// Reuses the port that Close already got back; only a window without one asks the library, and the
// message box appears only inside a grid.
bool CPlayWnd::EnsurePort()
{
    if (m_lPort >= 0)
        return true;
    int nPort = -1;
    if (!Vidr_GetPort(&nPort)) {
        if (m_pDlgShow) {
            QString strText, strTitle;
            CLanguageParser::FindString("IDS_PlayWnd_GetPortFail", strText, "Get port fail!");
            CLanguageParser::FindString("IDS_Global_Information", strTitle, "Information");
            NonModalMessageBox::MsgBox(MessageBoxParent(), strText, strTitle);
        }
        return false;
    }
    m_lPort = nPort;
    return true;
}

bool CPlayWnd::OpenFile(QString strFilePath, QString strKey)
{
    // Cleared first so that a failure for any other reason does not report the previous file's
    // refused key.
    m_bKeyRefused = false;
    if (!EnsurePort())
        return false;

    // The library forgets every registration with its port, so each open registers anew.
    SetDisplayCallBack();
    SetDrawCallBack();
    SetFileRefCallBack();
    SetWatermarkCallBack();
    SetDecCallBack();
    SetFileEndCallBack();
    SetEncTypeChangeCallBack();

    // Stored before opening; GetMediaInfo and the thumbnail signal report this native-separator
    // form.
    m_strFilePath = QDir::toNativeSeparators(strFilePath);
    // An empty key hands nothing over, so the port keeps whatever key state it has.
    if (!strKey.isEmpty())
        SetDecryptKey(strKey);

    // The open mode must be set on the port before Vidr_OpenFile.
    if (Vidr_SetStreamOpenMode(m_lPort, STREAME_FILE) != 1) {
        qCWarning(lcPlayer, "Vidr_SetStreamOpenMode() STREAME_FILE Fail GetLastError()=%d",
                  int(Vidr_GetLastError(m_lPort)));
        return false;
    }

    char szPath[PATH_BUF_SIZE] = {0};
    // A path that does not convert fails the open with the port kept and the state unchanged.
    if (!CPlayHelper::UnicodeToAscii(m_strFilePath.utf16(), szPath, PATH_BUF_SIZE))
        return false;

    if (!Vidr_OpenFile(m_lPort, szPath)) {
        qCWarning(lcPlayer, "Vidr_OpenFile() Fail GetLastError()=%d", int(Vidr_GetLastError(m_lPort)));
        // Closing after a failed open leaves the port with no half-open file.
        Vidr_CloseFile(m_lPort);
        return false;
    }
    // An encrypted recording that the window's key does not open would play as an empty window
    // while its entry looked valid; refusing it lets the caller mark the entry invalid.
    VIDR_ENCRYPT_INFO stEncrypt = {};
    // Passes when the info cannot be read or the file is not encrypted; only an encrypted file
    // with a key state other than VIDR_KEY_OK is refused.
    if (Vidr_GetEncryptInfo(m_lPort, &stEncrypt) && stEncrypt.nEncrypted && stEncrypt.nKeyState != VIDR_KEY_OK) {
        qCWarning(lcPlayer, "CPlayWnd::OpenFile() the key does not open the recording, nKeyState=%d",
                  int(stEncrypt.nKeyState));
        // Only a wrong key counts as refused; other key states fail the open without marking it.
        m_bKeyRefused = stEncrypt.nKeyState == VIDR_KEY_WRONG;
        Vidr_CloseFile(m_lPort);
        return false;
    }
    Vidr_SkipErrorData(m_lPort, 0);
    // Opened, not playing: the transport code starts playback later.
    m_nPlayState = PLAY_STATE_OPENED;
    m_nMediaType = MEDIA_SOURCE_FILE;
    return true;
}

void CPlayWnd::SetDecryptKey(QString strKey)
{
    // Without a port there is nowhere to set the key; more than 16 characters is rejected before
    // any conversion.
    if (m_lPort < 0 || strKey.length() > 16)
        return;
    unsigned char byKey[16] = {0};
    // A key of 16 characters or fewer can still need more than 16 bytes in the key encoding; a cut
    // key would silently be a wrong key, so it is not handed over at all.
    if (!CPlayHelper::DecryptKeyToBytes(strKey, byKey)) {
        qCWarning(lcPlayer) << "CPlayWnd::SetDecryptKey() the key does not fit 16 bytes, m_nSubWndIndex="
                            << m_nSubWndIndex;
        return;
    }
    // Remembered only when the key was actually handed to the library.
    m_strDecryptKey = strKey;
    Vidr_SetSecretKey(m_lPort, 1, reinterpret_cast<char*>(byKey), 128);
}

// False without a port. The media type picks the library close call; the state and media type are
// reset only after a fresh port has been obtained.
bool CPlayWnd::Close()
{
    if (m_lPort < 0)
        return false;
    // Playback stops before the file or stream is closed.
    Stop();
    m_bFileRefCreated = false;
    if (m_nMediaType == MEDIA_SOURCE_FILE) {
        if (!Vidr_CloseFile(m_lPort))
            qCWarning(lcPlayer, "Vidr_CloseFile() Fail GetLastError()=%d", int(Vidr_GetLastError(m_lPort)));
    } else if (m_nMediaType == MEDIA_SOURCE_NET_STREAM) {
        // A stopped stream has no connection left; any other still has one.
        KillTimerId(m_nNetStreamTimer);
        DisconnectNetStream();
        if (!Vidr_CloseStream(m_lPort))
            qCWarning(lcPlayer, "Vidr_CloseStream() Fail GetLastError()=%d", int(Vidr_GetLastError(m_lPort)));
    }
    m_strFilePath.clear();
    m_bSyncGroup = false;
    // Freeing drops every callback registration, which is why OpenFile registers them all again on
    // the new port.
    if (!Vidr_FreePort(m_lPort)) {
        qCWarning(lcPlayer, "Vidr_FreePort() Fail GetLastError()=%d", int(Vidr_GetLastError(m_lPort)));
        return false;
    }
    m_lPort = -1;
    int nPort = -1;
    if (!Vidr_GetPort(&nPort)) {
        qCWarning(lcPlayer, "Vidr_GetPort() Fail m_nSubWndIndex=%d", m_nSubWndIndex);
        return false;
    }
    m_lPort = nPort;
    m_nPlayState = PLAY_STATE_CLOSED;
    m_nMediaType = MEDIA_SOURCE_NONE;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Queries

unsigned int CPlayWnd::GetFileTime()
{
    // All four queries return 0 without a port, when neither playing nor paused, or for a network
    // stream, so 0 does not tell these apart from the start of a file.
    if (m_lPort < 0 || !IsPlayingOrPaused() || m_nMediaType == MEDIA_SOURCE_NET_STREAM)
        return 0;
    return Vidr_GetFileTime(m_lPort);
}

unsigned int CPlayWnd::GetFileTotalFrames()
{
    if (m_lPort < 0 || !IsPlayingOrPaused() || m_nMediaType == MEDIA_SOURCE_NET_STREAM)
        return 0;
    return Vidr_GetFileTotalFrames(m_lPort);
}

unsigned int CPlayWnd::GetPlayedTime()
{
    if (m_lPort < 0 || !IsPlayingOrPaused() || m_nMediaType == MEDIA_SOURCE_NET_STREAM)
        return 0;
    return Vidr_GetPlayedTime(m_lPort);
}

unsigned int CPlayWnd::GetCurrentFrameNum()
{
    if (m_lPort < 0 || !IsPlayingOrPaused() || m_nMediaType == MEDIA_SOURCE_NET_STREAM)
        return 0;
    return Vidr_GetCurrentFrameNum(m_lPort);
}

bool CPlayWnd::GetCurGlobalTime(VIDR_SYSTEM_TIME* pstTime)
{
    if (m_lPort < 0 || !pstTime) {
        qCDebug(lcPlayer, "CPlayWnd::GetCurGlobalTime (m_lPort < 0) || (pGlobalTime == NULL)");
        return false;
    }
    // Filled through a zeroed local, so the caller's structure is only written when the library
    // call succeeds.
    VIDR_SYSTEM_TIME stTime;
    std::memset(&stTime, 0, sizeof(stTime));
    if (!Vidr_GetSystemTime(m_lPort, &stTime)) {
        qCWarning(lcPlayer, "Vidr_GetSystemTime dwErr=%d", int(Vidr_GetLastError(m_lPort)));
        return false;
    }
    *pstTime = stTime;
    return true;
}

// Asks the library on each call, unlike m_nPicWidth and m_nPicHeight, which the display callback
// caches.
bool CPlayWnd::GetImageSize(int* pWidth, int* pHeight)
{
    if (m_lPort < 0)
        return false;
    if (!pWidth || !pHeight) {
        qCWarning(lcPlayer, "GetImageSize fail 1");
        return false;
    }
    if (!Vidr_GetPictureSize(m_lPort, pWidth, pHeight)) {
        qCWarning(lcPlayer, "GetImageSize fail 2");
        return false;
    }
    return true;
}

// Reports cached values: the frame rate from the decode callback and the size from the display
// callback, both 0 until those callbacks have run.
bool CPlayWnd::GetMediaInfo(MediaInfo* pInfo)
{
    if (!pInfo)
        return false;
    pInfo->FilePath = m_strFilePath;
    pInfo->FrameRate = m_nFrameRate;
    pInfo->Width = m_nPicWidth;
    pInfo->Height = m_nPicHeight;
    return true;
}

bool CPlayWnd::GetWatermarkInfo(WatermarkInfo* pOut)
{
    if (!pOut)
        return false;
    // Locked because the watermark callback writes the record on a library thread.
    QMutexLocker lock(&m_mutexWatermark);
    std::memcpy(pOut, &m_stWatermarkInfo, sizeof(WatermarkInfo));
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Callback registrations

bool CPlayWnd::SetDisplayCallBack()
{
    // Each registration gives false without a port and passes this as the user pointer that WndOf
    // casts back.
    return m_lPort >= 0 && Vidr_SetDisplayCallBackEx(m_lPort, &CPlayWnd::DisplayCallBack, this);
}

bool CPlayWnd::SetDrawCallBack()
{
    // Slot 0 draws the text and selection frame, slot 1 the zoom mark; short-circuiting skips slot
    // 1 when slot 0 fails.
    return m_lPort >= 0 && Vidr_RegisterDrawFunEx(m_lPort, 0, &CPlayWnd::DrawCallBack, this)
        && Vidr_RegisterDrawFunEx(m_lPort, 1, &CPlayWnd::ZoomDrawCallBack, this);
}

bool CPlayWnd::SetFileRefCallBack()
{
    return m_lPort >= 0 && Vidr_SetFileRefCallBack(m_lPort, &CPlayWnd::FileRefCallBack, this);
}

bool CPlayWnd::SetWatermarkCallBack()
{
    return m_lPort >= 0 && Vidr_SetCheckWatermarkCallBack(m_lPort, &CPlayWnd::WatermarkCallBack, this);
}

bool CPlayWnd::SetDecCallBack()
{
    return m_lPort >= 0 && Vidr_SetDecCallBackExMend(m_lPort, &CPlayWnd::DecCallBack, nullptr, 0, this);
}

bool CPlayWnd::SetFileEndCallBack()
{
    return m_lPort >= 0 && Vidr_SetFileEndCallback(m_lPort, &CPlayWnd::FileEndCallback, this);
}

bool CPlayWnd::SetEncTypeChangeCallBack()
{
    return m_lPort >= 0 && Vidr_SetEncTypeChangeCallBack(m_lPort, &CPlayWnd::EncTypeChangeCallBack, this);
}

// ---------------------------------------------------------------------------------------------------
// Callbacks (library threads; the draw callback inside the label's paint)

void CPlayWnd::DisplayCallBack(VIDR_DISPLAY_INFO* pstDisplayInfo)
{
    // Runs on a library thread for each shown picture. A size change, for example from 0 x 0 to
    // 1920 x 1080, updates the cache and raises Notify(103).
    if (!pstDisplayInfo || !pstDisplayInfo->pUser)
        return;
    CPlayWnd* pWnd = WndOf(pstDisplayInfo->pUser);
    if (pstDisplayInfo->nWidth != pWnd->m_nPicWidth || pstDisplayInfo->nHeight != pWnd->m_nPicHeight) {
        pWnd->m_nPicWidth = pstDisplayInfo->nWidth;
        pWnd->m_nPicHeight = pstDisplayInfo->nHeight;
        pWnd->Notify(103);
    }
    // Continuous capture copies a picture only while the flag is set; Release clears it under
    // m_mutexConCap.
    if (pWnd->m_bConCapPic)
        pWnd->PostConCapData(pstDisplayInfo);
}

// Runs inside the label's paint: the on-screen text first, then the selection frame drawn over it.
void CPlayWnd::DrawCallBack(int /*nPort*/, HDC hDc, void* pUser)
{
    if (!pUser)
        return;
    CPlayWnd* pWnd = WndOf(pUser);
    const QString strText = pWnd->GetDisplayInfo();
    if (!strText.isEmpty())
        pWnd->DrawOSDText(hDc, strText);
    pWnd->DrawSelectRect(hDc);
}

void CPlayWnd::ZoomDrawCallBack(int /*nPort*/, HDC hDc, void* pUser)
{
    if (pUser)
        WndOf(pUser)->DrawZoomRect(hDc);
}

void CPlayWnd::FileRefCallBack(int /*nPort*/, void* pUser)
{
    if (pUser)
        WndOf(pUser)->SetFileRefCreated(true);
}

void CPlayWnd::WatermarkCallBack(int /*nPort*/, VIDR_WATERMARK_REC* pWatermark, void* pUser)
{
    if (!pUser || !pWatermark || !pWatermark->pData)
        return;
    // Caps the record length at WATERMARK_DATA_BYTES before copying; a longer record is cut to the
    // cap.
    const int nLen = pWatermark->nLen < DWORD(WATERMARK_DATA_BYTES) ? int(pWatermark->nLen) : WATERMARK_DATA_BYTES;
    WndOf(pUser)->SetWatermarkInfo(pWatermark->pData, nLen);
}

void CPlayWnd::DecCallBack(int /*nPort*/, char* pBuf, int nSize, VIDR_FRAME_INFO* pFrameInfo, void* pUser,
                           int /*nReserved*/)
{
    if (!pUser || !pFrameInfo)
        return;
    // All other frame types are ignored, for both the frame-rate check and the thumbnail.
    if (pFrameInfo->nType != 1 && pFrameInfo->nType != 3 && pFrameInfo->nType != 7)
        return;
    CPlayWnd* pWnd = WndOf(pUser);
    const int nRate = pFrameInfo->nFrameRate;
    // exchange stores the new rate and returns the old, so the signal fires only on a change: a
    // rate of 1 sends true and starts the 40 ms refresh, a later 25 sends false and stops it.
    if (nRate != pWnd->m_nFrameRate.exchange(nRate))
        emit pWnd->Sig_FileDecLowFrameRate(nRate < 2);
    pWnd->MakeStreamThumbnail(pBuf, nSize, pFrameInfo);
}

void CPlayWnd::FileEndCallback(int /*nPort*/, void* pUser)
{
    if (!pUser)
        return;
    CPlayWnd* pWnd = WndOf(pUser);
    // A file that ends while paused or stopped raises no end notice.
    if (pWnd->m_nPlayState == PLAY_STATE_PLAYING)
        pWnd->Notify(102);
}

void CPlayWnd::EncTypeChangeCallBack(int /*nPort*/, void* /*pUser*/) {}

void CPlayWnd::Notify(int nMsg)
{
    // With both A and B set the end of the file is not reported, so the A-B loop is not ended by
    // it.
    if (nMsg == 102) {
        if (!(m_bRepeatPointA && m_bRepeatPointB))
            emit Sig_FileEnd(m_nSubWndIndex);
    } else if (nMsg == 103) {
        emit Sig_WidthHeightChange();
    }
}

// Called from the library thread; only a created reference is announced, never a reset.
void CPlayWnd::SetFileRefCreated(bool bCreated)
{
    m_bFileRefCreated = bCreated;
    if (bCreated)
        emit Sig_FileRefCreated(m_nSubWndIndex);
}

void CPlayWnd::SetWatermarkInfo(const unsigned char* pData, int nLen)
{
    // The record is zeroed first, so bytes past nLen compare as zero; nLen relies on the caller's
    // cap.
    WatermarkInfo info;
    std::memset(&info, 0, sizeof(info));
    if (pData && nLen > 0)
        std::memcpy(&info, pData, static_cast<size_t>(nLen));
    {
        QMutexLocker lock(&m_mutexWatermark);
        // Compared and replaced under the same lock; an unchanged record returns without a signal.
        if (std::memcmp(&info, &m_stWatermarkInfo, sizeof(info)) == 0)
            return;
        m_stWatermarkInfo = info;
    }
    // The library hands a key picture's record out before the picture itself, so this news is queued
    // ahead of the picture's repaint: a reader that follows it changes with the picture.
    emit Sig_WatermarkChanged(m_nSubWndIndex);
}

// Runs on the decode thread. Works only for network streams, at most once per window, and gives up
// after THUMB_MAX_FAILURES failed tries.
void CPlayWnd::MakeStreamThumbnail(char* pBuf, int nSize, const VIDR_FRAME_INFO* pFrameInfo)
{
    if (m_nMediaType != MEDIA_SOURCE_NET_STREAM || m_bThumbnailDone || m_nThumbFailCount >= THUMB_MAX_FAILURES)
        return;
    // A YV12 frame needs w*h*3/2 bytes: 704 x 576 needs 608 256, and a shorter buffer is skipped
    // without counting as a failure.
    if (!pBuf || nSize < pFrameInfo->nWidth * pFrameInfo->nHeight * 3 / 2)
        return;
    // Allocated on first use and kept across frames; Release frees it once no callback can run.
    if (m_nThumbYuvBufSize < THUMB_YUV_CAPACITY) {
        delete[] m_pThumbYuvBuf;
        m_pThumbYuvBuf = new (std::nothrow) unsigned char[THUMB_YUV_CAPACITY];
        m_nThumbYuvBufSize = m_pThumbYuvBuf ? THUMB_YUV_CAPACITY : 0;
        if (!m_pThumbYuvBuf)
            return;
    }
    TRELDS_DownSmpParam stParam = {reinterpret_cast<uint8_t*>(pBuf),
                                   pFrameInfo->nWidth,
                                   pFrameInfo->nHeight,
                                   m_pThumbYuvBuf,
                                   THUMB_WIDTH,
                                   THUMB_HEIGHT};
    const int nRet = TRELDS_DownSmpOneFrame(&stParam);
    if (nRet != TRELDS_OK) {
        // Logs only the first failure and the one that reaches the limit, the 25th.
        if (++m_nThumbFailCount == 1 || m_nThumbFailCount == THUMB_MAX_FAILURES)
            qCWarning(
                lcPlayer,
                "CPlayWnd::MakeStreamThumbnail() TRELDS_DownSmpOneFrame Fail ret=0x%x width=%d height=%d tries=%d",
                unsigned(nRet), int(pFrameInfo->nWidth), int(pFrameInfo->nHeight), m_nThumbFailCount);
        return;
    }
    if (m_nThumbBmpBufSize < THUMB_BMP_CAPACITY) {
        delete[] m_pThumbBmpBuf;
        m_pThumbBmpBuf = new (std::nothrow) unsigned char[THUMB_BMP_CAPACITY];
        m_nThumbBmpBufSize = m_pThumbBmpBuf ? THUMB_BMP_CAPACITY : 0;
        if (!m_pThumbBmpBuf)
            return;
    }
    int nBmpLen = 0;
    // The input is 9 216 bytes of YV12; nBmpLen receives the BMP length, which loadFromData reads
    // next.
    if (!Vidr_ConvertToBmp(reinterpret_cast<char*>(m_pThumbYuvBuf), THUMB_WIDTH * THUMB_HEIGHT * 3 / 2, THUMB_WIDTH,
                           THUMB_HEIGHT, VIDR_T_YV12, reinterpret_cast<char*>(m_pThumbBmpBuf), THUMB_BMP_CAPACITY,
                           &nBmpLen)) {
        // Counted on every failure but logged only when it is the window's first failure.
        if (++m_nThumbFailCount == 1)
            qCWarning(lcPlayer, "CPlayWnd::MakeStreamThumbnail() Vidr_ConvertToBmp Fail");
        return;
    }
    QImage* pImage = new (std::nothrow) QImage;
    if (!pImage)
        return;
    if (!pImage->loadFromData(m_pThumbBmpBuf, nBmpLen, "BMP")) {
        delete pImage;
        ++m_nThumbFailCount;
        return;
    }
    // The receiver owns the picture.
    emit Sig_UpdateThumbnail(m_strFilePath, pImage, nullptr);
    // Set only after the picture has been handed over; the failure count is left as it is.
    m_bThumbnailDone = true;
}

// ---------------------------------------------------------------------------------------------------
// On-screen text

QString CPlayWnd::GetDisplayInfo() const
{
    // Returns a copy under the lock, because the draw callback reads while ShowDisplayInfo writes
    // from the GUI thread.
    QMutexLocker lock(&m_mutexDisplayInfo);
    return m_strDisplayInfo;
}

void CPlayWnd::ShowDisplayInfo(const QString& strText, const QString& strCapPicPath)
{
    {
        QMutexLocker lock(&m_mutexDisplayInfo);
        m_strDisplayInfo = strText;
        m_strCapPicPath = strCapPicPath;
        // A click opens a path only while the text still ends with it.
        m_bShowCapPicPath = !strCapPicPath.isEmpty();
    }
    // Drawn at once, playing or not: a paused window shows no new picture, and neither does one that
    // plays but has none to show (in synchronous play, before its recording begins).
    RefreshPlayEx(0);
    // Restarts the clearing timer, so each new text stays for the full nDisplayInfoMs.
    On_DelayDisplayInfoTimer(true);
}

void CPlayWnd::DrawOSDText(HDC hDc, const QString& strText)
{
    if (!hDc || !m_pDisplayWnd)
        return;
    // The text box starts 5 pixels in and ends at the label's right and bottom edges.
    RECT rc = {5, 5, m_pDisplayWnd->width(), m_pDisplayWnd->height()};
    // The text reaches the device context in a buffer of 1024 wide characters, terminator included.
    const QString strShown = strText.left(1023);
    SetBkMode(hDc, TRANSPARENT);
    SetTextColor(hDc, RGB(255, 255, 0));
    const bool bChinese = CLanguageParser::GetInstance()->CurrentLanguageType() == 1;
    HFONT hFont = CreateFontW(14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, 0, 0, 2, 49,
                              bChinese ? u"\u5b8b\u4f53" : u"Arial");
    HGDIOBJ hOldFont = SelectObject(hDc, hFont);
    if (m_bShowCapPicPath) {
        RECT rcCalc = rc;
        // DT_CALCRECT only measures the wrapped text; its height is kept while a capture path is
        // shown and is 0 otherwise.
        DrawTextW(hDc, strShown, &rcCalc, DT_EDITCONTROL | DT_WORDBREAK | DT_CALCRECT);
        m_nDisplayInfoHeight = rcCalc.bottom - rcCalc.top;
    } else {
        m_nDisplayInfoHeight = 0;
    }
    DrawTextW(hDc, strShown, &rc, DT_EDITCONTROL | DT_WORDBREAK);
    // The old font is selected back before the created font is deleted, since a font still
    // selected in the device context must not be deleted.
    SelectObject(hDc, hOldFont);
    DeleteObject(hFont);
}

// False only stops the timer; true starts it again from zero.
void CPlayWnd::On_DelayDisplayInfoTimer(bool bStart)
{
    KillTimerId(m_nDelayDisplayInfoTimer);
    if (bStart)
        m_nDelayDisplayInfoTimer = startTimer(m_timings.nDisplayInfoMs);
}

void CPlayWnd::On_FileDecLowFrameRate(bool bLow)
{
    KillTimerId(m_nLowFrameRateTimer);
    // Refreshes every 40 ms, 25 times a second, while the decoded rate is below 2.
    if (bLow)
        m_nLowFrameRateTimer = startTimer(40);
}

void CPlayWnd::RestartTimer(int& nTimerId, int nIntervalMs)
{
    KillTimerId(nTimerId);
    nTimerId = startTimer(nIntervalMs);
}

void CPlayWnd::KillTimerId(int& nTimerId)
{
    // Zero means no timer, which is also what startTimer returns on failure.
    if (nTimerId != 0) {
        killTimer(nTimerId);
        nTimerId = 0;
    }
}

void CPlayWnd::timerEvent(QTimerEvent* event)
{
    const int nId = event->timerId();
    // Unset timer fields hold 0, so an event with id 0 would otherwise match the first of them.
    if (nId == 0)
        return;
    // One-shot: the text and path are cleared and the label is redrawn without them.
    if (nId == m_nDelayDisplayInfoTimer) {
        KillTimerId(m_nDelayDisplayInfoTimer);
        {
            QMutexLocker lock(&m_mutexDisplayInfo);
            m_strDisplayInfo.clear();
            m_strCapPicPath.clear();
        }
        m_bShowCapPicPath = false;
        RefreshPlayEx(0); // as when it was shown
    } else if (nId == m_nRefreshTimer) {
        KillTimerId(m_nRefreshTimer);
        RefreshPlayEx(0);
    } else if (nId == m_nLowFrameRateTimer) {
        RefreshPlayEx(0);
    } else if (nId == m_nPartZoomWndTimer) {
        KillTimerId(m_nPartZoomWndTimer);
        if (m_pPartZoomWnd)
            m_pPartZoomWnd->hide();
    } else if (nId == m_nNetStreamTimer) {
        OnNetStreamWatchdog();
    } else if (nId == m_nPartZoomTimer) {
        if (m_nPlayState == PLAY_STATE_PAUSED)
            RefreshPlayEx(1);
    }
}
