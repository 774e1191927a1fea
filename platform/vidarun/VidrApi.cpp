// The exported Vidr_ calls: port table, argument checks, last errors; the work is in Engine.
#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "Vidarun.h"
#include "VidrEngine.h"
#include "VidrFec.h"
#include "VidrFrameStore.h"
#include "VidrPicture.h"
#include "VidrSound.h"

extern "C" {
#include <libavutil/frame.h>
}

using vidr::Engine;

namespace {

std::mutex g_portMutex; // guards g_ports
// One slot per port number, and an empty slot is a free port. Calls copy the shared_ptr out under
// g_portMutex and use it unlocked, so an engine whose slot Vidr_FreePort has emptied stays alive
// until the last such call returns.
std::array<std::shared_ptr<Engine>, VIDR_MAX_PORT> g_ports;
std::atomic<DWORD> g_nGlobalError{VIDR_ERR_NOERROR}; // last error of calls without a valid port

// Gives the port's engine, or null with the global error set to VIDR_ERR_INVALID_PORT when nPort
// is out of range or its slot is empty. The range is checked before taking the lock because it
// needs no table.
std::shared_ptr<Engine> engineOf(int nPort)
{
    if (nPort < 0 || nPort >= VIDR_MAX_PORT) {
        g_nGlobalError = VIDR_ERR_INVALID_PORT;
        return nullptr;
    }
    std::lock_guard<std::mutex> lk(g_portMutex);
    auto p = g_ports[static_cast<size_t>(nPort)];
    if (!p)
        g_nGlobalError = VIDR_ERR_INVALID_PORT;
    return p;
}

BOOL result(bool b)
{
    return b ? 1 : 0;
}

// Runs f on the port's callback registrations under the hub's recursive mutex, which the same
// thread may take again. f cannot fail, so the result is 1 for any port engineOf finds.
template <class F> BOOL withHub(int nPort, F f)
{
    auto e = engineOf(nPort);
    if (!e)
        return 0;
    vidr::CallbackHub& hub = e->callbacks();
    std::lock_guard<std::recursive_mutex> g(hub.mutex); // waits for a callback in progress
    f(hub);
    return 1;
}

std::mutex g_fecMutex; // serialises turning a port's correction on and off

// Runs a correction call on the port's correction; VIDR_ERR_ORDER when correction is off.
template <class F> BOOL withFec(int nPort, F f)
{
    auto e = engineOf(nPort);
    if (!e)
        return 0;
    // Null means correction is off; Vidr_FEC_Enable sets it up through setFrameTap.
    auto p = vidr::fecOf(*e);
    if (!p) {
        e->setError(VIDR_ERR_ORDER);
        return 0;
    }
    // The source size is passed on before every call when the engine knows it. This keeps the
    // correction on the current picture size even if it was enabled before the first picture.
    int w = 0, h = 0;
    if (e->pictureSize(&w, &h))
        p->noteSourceSize(w, h);
    // f returns a VIDR_ERR code, not a BOOL: any code but VIDR_ERR_NOERROR becomes the port's last
    // error and a result of 0.
    const DWORD nErr = f(*p);
    if (nErr != VIDR_ERR_NOERROR)
        e->setError(nErr);
    return result(nErr == VIDR_ERR_NOERROR);
}

// Raw YV12 picture checks shared by the conversions.
bool validRaw(const char* pBuf, int nSize, int nWidth, int nHeight, int nType)
{
    // nSize is checked for being negative before it is cast, so a negative size cannot pass as a
    // huge unsigned one. Sides above 16384 are refused.
    return pBuf && nWidth > 0 && nHeight > 0 && nWidth <= 16384 && nHeight <= 16384 && nType == VIDR_T_YV12
        && nSize >= 0 && static_cast<size_t>(nSize) >= vidr::yv12Size(nWidth, nHeight);
}

bool encodeRaw(char* pBuf, int nWidth, int nHeight, bool bJpeg, std::vector<uint8_t>& out)
{
    // bJpeg false gives the bitmap encoding the Bmp calls use; a frame that cannot be made counts
    // as an encoding failure.
    mediakit::AvFramePtr f = vidr::wrapYv12(reinterpret_cast<const uint8_t*>(pBuf), nWidth, nHeight);
    if (!f)
        return false;
    return vidr::encodePicture(f.get(), bJpeg, out);
}

BOOL convertToFile(char* pBuf, int nSize, int nWidth, int nHeight, int nType, const char* sFileName, bool bJpeg)
{
    // No port is involved, so errors go to the global slot. Bad arguments or an empty file name
    // give VIDR_ERR_PARA_OVER, and a failed encode or write gives VIDR_ERR_ENCODE.
    if (!validRaw(pBuf, nSize, nWidth, nHeight, nType) || !sFileName || !*sFileName) {
        g_nGlobalError = VIDR_ERR_PARA_OVER;
        return 0;
    }
    std::vector<uint8_t> bytes;
    if (!encodeRaw(pBuf, nWidth, nHeight, bJpeg, bytes) || !vidr::writeFileBytes(sFileName, bytes)) {
        g_nGlobalError = VIDR_ERR_ENCODE;
        return 0;
    }
    return 1;
}

} // namespace

extern "C" {

BOOL Vidr_GetPort(int* pPort)
{
    if (!pPort) {
        g_nGlobalError = VIDR_ERR_PARA_OVER;
        return 0;
    }
    // The whole search runs under the port lock, so two callers never get the same number. The
    // lowest free slot is taken: after ports 0 to 2 are handed out and 1 is freed, the next call
    // gets 1.
    std::lock_guard<std::mutex> lk(g_portMutex);
    for (int i = 0; i < VIDR_MAX_PORT; ++i) {
        if (!g_ports[static_cast<size_t>(i)]) {
            g_ports[static_cast<size_t>(i)] = std::make_shared<Engine>(i);
            *pPort = i;
            return 1;
        }
    }
    // Every one of the VIDR_MAX_PORT slots is taken.
    g_nGlobalError = VIDR_ERR_CREATE_OBJ;
    return 0;
}

BOOL Vidr_FreePort(int nPort)
{
    // The slot is emptied under the lock, but the engine is shut down after the lock is dropped,
    // so calls on other ports are not held up while it stops.
    std::shared_ptr<Engine> e;
    {
        if (nPort < 0 || nPort >= VIDR_MAX_PORT) {
            g_nGlobalError = VIDR_ERR_INVALID_PORT;
            return 0;
        }
        std::lock_guard<std::mutex> lk(g_portMutex);
        auto& slot = g_ports[static_cast<size_t>(nPort)];
        if (slot && slot->onOwnThread()) {
            slot->setError(VIDR_ERR_ORDER); // from inside one of its callbacks: it cannot wait for itself
            return 0;
        }
        e.swap(slot);
    }
    // An empty slot leaves e null after the swap: the port was never taken or was already freed.
    if (!e) {
        g_nGlobalError = VIDR_ERR_INVALID_PORT;
        return 0;
    }
    e->shutdown();
    return 1;
}

// The wrappers from here on return 0 with the global error set when the port is unknown, and
// otherwise turn the engine's own bool into 1 or 0.
BOOL Vidr_SetStreamOpenMode(int nPort, DWORD nMode)
{
    auto e = engineOf(nPort);
    return e ? result(e->setStreamMode(nMode)) : 0;
}

BOOL Vidr_OpenFile(int nPort, const char* sFileName)
{
    auto e = engineOf(nPort);
    return e ? result(e->openFile(sFileName)) : 0;
}

BOOL Vidr_CloseFile(int nPort)
{
    auto e = engineOf(nPort);
    return e ? result(e->closeFile()) : 0;
}

BOOL Vidr_SkipErrorData(int nPort, BOOL bSkip)
{
    auto e = engineOf(nPort);
    return e ? result(e->skipErrorData(bSkip != 0)) : 0;
}

BOOL Vidr_OpenStreamAdvanced(int nPort, int nProtocolType, VIDR_STREAM_DESC* pstStreamDesc, DWORD nBufPoolSize)
{
    auto e = engineOf(nPort);
    if (!e)
        return 0;
    // Only protocol type 1 with a description of kind 1 is accepted; anything else is recorded on
    // the port as VIDR_ERR_PARA_OVER without reaching the engine.
    if (nProtocolType != 1 || !pstStreamDesc || pstStreamDesc->nKind != 1) {
        e->setError(VIDR_ERR_PARA_OVER);
        return 0;
    }
    return result(e->openStream(pstStreamDesc, nBufPoolSize));
}

BOOL Vidr_InputData(int nPort, PBYTE pBuf, DWORD nSize)
{
    auto e = engineOf(nPort);
    return e ? result(e->inputData(pBuf, nSize)) : 0;
}

BOOL Vidr_CloseStream(int nPort)
{
    auto e = engineOf(nPort);
    return e ? result(e->closeStream()) : 0;
}

BOOL Vidr_SetSecretKey(int nPort, int nKeyType, char* pSecretKey, int nKeyLen)
{
    auto e = engineOf(nPort);
    return e ? result(e->setKey(pSecretKey, nKeyType, nKeyLen)) : 0;
}

BOOL Vidr_Play(int nPort, HWND hWnd)
{
    auto e = engineOf(nPort);
    return e ? result(e->play(hWnd)) : 0;
}

BOOL Vidr_Pause(int nPort, DWORD nPause)
{
    auto e = engineOf(nPort);
    // Any nonzero nPause is passed on as true.
    return e ? result(e->pause(nPause != 0)) : 0;
}

BOOL Vidr_Stop(int nPort)
{
    auto e = engineOf(nPort);
    return e ? result(e->stop()) : 0;
}

BOOL Vidr_Fast(int nPort)
{
    auto e = engineOf(nPort);
    return e ? result(e->fast()) : 0;
}

BOOL Vidr_Slow(int nPort)
{
    auto e = engineOf(nPort);
    return e ? result(e->slow()) : 0;
}

BOOL Vidr_ThrowBFrameNum(int nPort, DWORD nNum)
{
    auto e = engineOf(nPort);
    return e ? result(e->throwBFrames(nNum)) : 0;
}

BOOL Vidr_OneByOne(int nPort)
{
    auto e = engineOf(nPort);
    return e ? result(e->stepForward()) : 0;
}

BOOL Vidr_OneByOneBack(int nPort)
{
    auto e = engineOf(nPort);
    return e ? result(e->stepBack()) : 0;
}

BOOL Vidr_ReversePlay(int nPort)
{
    auto e = engineOf(nPort);
    return e ? result(e->reversePlay()) : 0;
}

BOOL Vidr_SetCurrentFrameNum(int nPort, DWORD nFrameNum)
{
    auto e = engineOf(nPort);
    return e ? result(e->seekFrame(nFrameNum)) : 0;
}

BOOL Vidr_SetPlayedTimeEx(int nPort, DWORD nTime)
{
    auto e = engineOf(nPort);
    return e ? result(e->seekMs(nTime)) : 0;
}

BOOL Vidr_SetPlayedTimeFrom(int nPort, DWORD nTime)
{
    auto e = engineOf(nPort);
    return e ? result(e->seekFromMs(nTime)) : 0;
}

BOOL Vidr_SetPlayPos(int nPort, float fRelativePos)
{
    auto e = engineOf(nPort);
    return e ? result(e->seekFraction(fRelativePos)) : 0;
}

BOOL Vidr_RefreshPlay(int nPort)
{
    auto e = engineOf(nPort);
    // Region 0; Vidr_RefreshPlayEx names the region.
    return e ? result(e->refresh(0)) : 0;
}

BOOL Vidr_RefreshPlayEx(int nPort, DWORD nRegionNum)
{
    auto e = engineOf(nPort);
    return e ? result(e->refresh(static_cast<int>(nRegionNum))) : 0;
}

DWORD Vidr_GetFileTime(int nPort)
{
    auto e = engineOf(nPort);
    // 0 also stands for an unknown port, so a caller tells it apart from a zero length by
    // Vidr_GetLastError.
    return e ? e->fileTimeSec() : 0;
}

DWORD Vidr_GetPlayedTime(int nPort)
{
    auto e = engineOf(nPort);
    // Milliseconds cut down to whole seconds: 2999 ms gives 2.
    return e ? e->playedTimeMs() / 1000 : 0;
}

DWORD Vidr_GetPlayedTimeEx(int nPort)
{
    auto e = engineOf(nPort);
    return e ? e->playedTimeMs() : 0;
}

DWORD Vidr_GetFileTotalFrames(int nPort)
{
    auto e = engineOf(nPort);
    return e ? e->totalFrames() : 0;
}

DWORD Vidr_GetCurrentFrameNum(int nPort)
{
    auto e = engineOf(nPort);
    return e ? e->currentFrame() : 0;
}

BOOL Vidr_GetPictureSize(int nPort, int* pWidth, int* pHeight)
{
    auto e = engineOf(nPort);
    return e ? result(e->pictureSize(pWidth, pHeight)) : 0;
}

BOOL Vidr_GetSystemTime(int nPort, VIDR_SYSTEM_TIME* pstSystemTime)
{
    auto e = engineOf(nPort);
    return e ? result(e->systemTime(pstSystemTime)) : 0;
}

BOOL Vidr_PlaySound(int nPort)
{
    auto e = engineOf(nPort);
    // The second flag is true here and false for Vidr_PlaySoundShare, while Vidr_StopSoundShare
    // passes false for both.
    return e ? result(e->setSound(true, true)) : 0;
}

BOOL Vidr_StopSound(void)
{
    // Acts on sound::mixer() rather than on a port, so there is no port to check and the result is
    // always 1.
    vidr::sound::mixer().stopExclusive();
    vidr::sound::updateOutput();
    return 1;
}

BOOL Vidr_PlaySoundShare(int nPort)
{
    auto e = engineOf(nPort);
    return e ? result(e->setSound(true, false)) : 0;
}

BOOL Vidr_StopSoundShare(int nPort)
{
    auto e = engineOf(nPort);
    return e ? result(e->setSound(false, false)) : 0;
}

BOOL Vidr_SetVolume(int nPort, WORD nVolume)
{
    auto e = engineOf(nPort);
    return e ? result(e->setVolume(nVolume)) : 0;
}

BOOL Vidr_AdjustWaveAudio(int nPort, int nCoefficient)
{
    auto e = engineOf(nPort);
    return e ? result(e->setWaveGain(nCoefficient)) : 0;
}

BOOL Vidr_SetDisplayRegion(int nPort, DWORD nRegionNum, RECT* pSrcRect, HWND hDestWnd, BOOL bEnable)
{
    auto e = engineOf(nPort);
    return e ? result(e->setDisplayRegion(static_cast<int>(nRegionNum), pSrcRect, hDestWnd, bEnable != 0)) : 0;
}

BOOL Vidr_SetRotateAngle(int nPort, DWORD nRegionNum, int nType)
{
    auto e = engineOf(nPort);
    return e ? result(e->setRotate(static_cast<int>(nRegionNum), nType)) : 0;
}

BOOL Vidr_SetColor(int nPort, DWORD nRegionNum, int nBrightness, int nContrast, int nSaturation, int nHue)
{
    auto e = engineOf(nPort);
    return e ? result(e->setColor(static_cast<int>(nRegionNum), nBrightness, nContrast, nSaturation, nHue)) : 0;
}

BOOL Vidr_RenderPrivateData(int nPort, int nIntelType, BOOL bTrue)
{
    auto e = engineOf(nPort);
    return e ? result(e->setRenderPrivate(nIntelType, bTrue != 0)) : 0;
}

BOOL Vidr_MotionFlow(int nPort, DWORD dwAdjustType)
{
    auto e = engineOf(nPort);
    if (!e)
        return 0;
    // Only the range is checked: a type up to MOTION_FLOW_GPU returns 1, and nothing else is done
    // with it.
    if (dwAdjustType > MOTION_FLOW_GPU) {
        e->setError(VIDR_ERR_PARA_OVER);
        return 0;
    }
    return 1;
}

BOOL Vidr_GetBMP(int nPort, PBYTE pBitmap, DWORD nBufSize, DWORD* pBmpSize)
{
    auto e = engineOf(nPort);
    // false asks the engine for a bitmap and true, in Vidr_GetJPEG, for a JPEG. Both write into
    // the caller's buffer of nBufSize bytes.
    return e ? result(e->capturePicture(false, pBitmap, nBufSize, pBmpSize)) : 0;
}

BOOL Vidr_GetJPEG(int nPort, PBYTE pJpeg, DWORD nBufSize, DWORD* pJpegSize)
{
    auto e = engineOf(nPort);
    return e ? result(e->capturePicture(true, pJpeg, nBufSize, pJpegSize)) : 0;
}

BOOL Vidr_ConvertToBmp(char* pBuf, int nSize, int nWidth, int nHeight, int nType, char* pDest, int nDestSize,
                       int* pBmpSize)
{
    if (!validRaw(pBuf, nSize, nWidth, nHeight, nType) || !pDest || nDestSize <= 0 || !pBmpSize) {
        g_nGlobalError = VIDR_ERR_PARA_OVER;
        return 0;
    }
    std::vector<uint8_t> bytes;
    // Encoded in full before the size check. When the result exceeds nDestSize, VIDR_ERR_BUF_OVER
    // is set, nothing is copied and *pBmpSize stays as it was.
    if (!encodeRaw(pBuf, nWidth, nHeight, false, bytes)) {
        g_nGlobalError = VIDR_ERR_ENCODE;
        return 0;
    }
    if (bytes.size() > static_cast<size_t>(nDestSize)) {
        g_nGlobalError = VIDR_ERR_BUF_OVER;
        return 0;
    }
    std::copy(bytes.begin(), bytes.end(), pDest);
    *pBmpSize = static_cast<int>(bytes.size());
    return 1;
}

BOOL Vidr_ConvertToBmpFile(char* pBuf, int nSize, int nWidth, int nHeight, int nType, const char* sFileName)
{
    return convertToFile(pBuf, nSize, nWidth, nHeight, nType, sFileName, false);
}

BOOL Vidr_ConvertToJpegFile(char* pBuf, int nSize, int nWidth, int nHeight, int nType, const char* sFileName)
{
    return convertToFile(pBuf, nSize, nWidth, nHeight, nType, sFileName, true);
}

BOOL Vidr_SetDisplayCallBackEx(int nPort, VIDR_DisplayCBFun pfn, void* pUser)
{
    return withHub(nPort, [&](vidr::CallbackHub& h) {
        h.pfnDisplay = pfn;
        // The user pointer is dropped along with a null callback, so clearing a registration
        // leaves no stale pointer behind; the setters below do the same.
        h.pDisplayUser = pfn ? pUser : nullptr;
    });
}

BOOL Vidr_RegisterDrawFunEx(int nPort, int nRegionNum, VIDR_DrawFun pfn, void* pUser)
{
    // Two draw regions, 0 and 1. A bad region is recorded on the port if it exists; for an unknown
    // port, engineOf sets the global VIDR_ERR_INVALID_PORT instead.
    if (nRegionNum < 0 || nRegionNum > 1) {
        if (auto e = engineOf(nPort))
            e->setError(VIDR_ERR_PARA_OVER);
        return 0;
    }
    return withHub(nPort, [&](vidr::CallbackHub& h) {
        h.pfnDraw[nRegionNum] = pfn;
        h.pDrawUser[nRegionNum] = pfn ? pUser : nullptr;
    });
}

BOOL Vidr_RegisterDrawFun(int nPort, VIDR_DrawFun pfn, void* pUser)
{
    // Region 0.
    return Vidr_RegisterDrawFunEx(nPort, 0, pfn, pUser);
}

BOOL Vidr_RegisterIVSDrawFunCB(int nPort, VIDR_IVSDrawFun pfn, void* pUser)
{
    return withHub(nPort, [&](vidr::CallbackHub& h) {
        h.pfnIvs = pfn;
        h.pIvsUser = pfn ? pUser : nullptr;
    });
}

BOOL Vidr_SetFileRefCallBack(int nPort, VIDR_FileRefCBFun pfn, void* pUser)
{
    const BOOL b = withHub(nPort, [&](vidr::CallbackHub& h) {
        h.pfnFileRef = pfn;
        h.pFileRefUser = pfn ? pUser : nullptr;
    });
    // The engine is told only when a callback was set, and only after the hub lock is released. It
    // is looked up again, so a port freed in between is simply not told while the result stays 1.
    if (b && pfn) {
        if (auto e = engineOf(nPort))
            e->onFileRefRegistered();
    }
    return b;
}

BOOL Vidr_SetCheckWatermarkCallBack(int nPort, VIDR_WatermarkCBFun pfn, void* pUser)
{
    return withHub(nPort, [&](vidr::CallbackHub& h) {
        h.pfnWatermark = pfn;
        h.pWatermarkUser = pfn ? pUser : nullptr;
    });
}

BOOL Vidr_SetDecCallBackExMend(int nPort, VIDR_DecCBFun pfn, char*, int, void* pUser)
{
    // The unnamed buffer and length arguments are not used; only the callback and user pointer are
    // kept.
    return withHub(nPort, [&](vidr::CallbackHub& h) {
        h.pfnDec = pfn;
        h.pDecUser = pfn ? pUser : nullptr;
    });
}

BOOL Vidr_SetFileEndCallback(int nPort, VIDR_FileEndCBFun pfn, void* pUser)
{
    return withHub(nPort, [&](vidr::CallbackHub& h) {
        h.pfnFileEnd = pfn;
        h.pFileEndUser = pfn ? pUser : nullptr;
    });
}

BOOL Vidr_SetEncTypeChangeCallBack(int nPort, VIDR_EncTypeChangeCBFun pfn, void* pUser)
{
    return withHub(nPort, [&](vidr::CallbackHub& h) {
        h.pfnEncChange = pfn;
        h.pEncChangeUser = pfn ? pUser : nullptr;
    });
}

BOOL Vidr_GetEncryptInfo(int nPort, VIDR_ENCRYPT_INFO* pInfo)
{
    auto e = engineOf(nPort);
    if (!e)
        return 0;
    if (!pInfo) {
        e->setError(VIDR_ERR_PARA_OVER);
        return 0;
    }
    return result(e->encryptInfo(pInfo));
}

BOOL Vidr_SetEncryptTypeCallBack(int nPort, int nType, VIDR_EncryptTypeCBFun pfn, void* pUser)
{
    // Only type 1 is accepted; otherwise the error takes the same path as in
    // Vidr_RegisterDrawFunEx.
    if (nType != 1) {
        if (auto e = engineOf(nPort))
            e->setError(VIDR_ERR_PARA_OVER);
        return 0;
    }
    return withHub(nPort, [&](vidr::CallbackHub& h) {
        h.pfnEncrypt = pfn;
        h.pEncryptUser = pfn ? pUser : nullptr;
    });
}

BOOL Vidr_SetSycGroup(int nPort, int nGroup)
{
    auto e = engineOf(nPort);
    return e ? result(e->setSyncGroup(nGroup)) : 0;
}

} // extern "C"

std::shared_ptr<vidr::FecPort> vidr::fecOfPort(int nPort)
{
    // Lets code outside this file reach a port's correction by number: null for an unknown port or
    // while correction is off.
    auto e = engineOf(nPort);
    return e ? fecOf(*e) : nullptr;
}

extern "C" {

BOOL Vidr_FEC_Enable(int nPort)
{
    auto e = engineOf(nPort);
    if (!e)
        return 0;
    // Serialised with Vidr_FEC_Disable, so two enables cannot install two corrections. A port
    // already corrected keeps its correction, and the call returns 1.
    std::lock_guard<std::mutex> lk(g_fecMutex);
    if (vidr::fecOf(*e))
        return 1;
    auto p = std::make_shared<vidr::FecPort>(nPort, e->callbackHub());
    int w = 0, h = 0;
    // Seeded with the size known now; withFec refreshes it before each later call.
    if (e->pictureSize(&w, &h))
        p->noteSourceSize(w, h);
    e->setFrameTap(p);
    return 1;
}
BOOL Vidr_FEC_Disable(int nPort)
{
    auto e = engineOf(nPort);
    if (!e)
        return 0;
    std::shared_ptr<vidr::FecPort> p;
    {
        std::lock_guard<std::mutex> lk(g_fecMutex);
        p = vidr::fecOf(*e);
        if (!p) {
            // Disabling twice, or without enabling, gives VIDR_ERR_ORDER.
            e->setError(VIDR_ERR_ORDER);
            return 0;
        }
        // The tap is removed under the lock and the correction is shut down after it, so a
        // concurrent enable is not kept waiting. A call inside withFec that already holds p keeps
        // the object alive meanwhile.
        e->setFrameTap(nullptr);
    }
    p->shutdown();
    return 1;
}
BOOL Vidr_FEC_GetPort(int nPort, int* pSubPort, int nPlaceType, int nCorrectType)
{
    // Sub-port numbers come from the correction, not from g_ports, and only mean something
    // together with this nPort.
    return withFec(nPort, [&](vidr::FecPort& f) { return f.getPort(pSubPort, nPlaceType, nCorrectType); });
}
BOOL Vidr_FEC_DelPort(int nPort, int nSubPort)
{
    return withFec(nPort, [&](vidr::FecPort& f) { return f.delPort(nSubPort); });
}
BOOL Vidr_FEC_SetParam(int nPort, int nSubPort, FEC_PARAM* pPara)
{
    // A null pPara becomes VIDR_ERR_PARA_OVER without calling the correction, and is recorded like
    // any error the correction returns.
    return withFec(nPort,
                   [&](vidr::FecPort& f) { return pPara ? f.setParam(nSubPort, *pPara) : DWORD(VIDR_ERR_PARA_OVER); });
}
BOOL Vidr_FEC_GetParam(int nPort, int nSubPort, FEC_PARAM* pPara)
{
    return withFec(nPort,
                   [&](vidr::FecPort& f) { return pPara ? f.getParam(nSubPort, *pPara) : DWORD(VIDR_ERR_PARA_OVER); });
}
BOOL Vidr_FEC_SetWnd(int nPort, int nSubPort, HWND hWnd)
{
    return withFec(nPort, [&](vidr::FecPort& f) { return f.setWnd(nSubPort, hWnd); });
}
BOOL Vidr_FEC_SetCallBack(int nPort, int nSubPort, VIDR_FECDrawFun pfnDraw, void* pUser)
{
    return withFec(nPort, [&](vidr::FecPort& f) { return f.setCallBack(nSubPort, pfnDraw, pUser); });
}
BOOL Vidr_FEC_Scan(int nPort, int nSubPort, float fSpeed, float* pPan, float* pTilt, int nPlaceType)
{
    return withFec(nPort, [&](vidr::FecPort& f) { return f.scan(nSubPort, fSpeed, pPan, pTilt, nPlaceType); });
}
BOOL Vidr_FEC_PTZ2WindowEx(int nPort, int nPTZSubPort, int nViewSubPort, float fPTZX, float fPTZY, float fPressX,
                           float fPressY, float fCurX, float fCurY, float* pOutX, float* pOutY)
{
    // Six coordinates in order: PTZ x and y, press x and y, current x and y.
    const float f6[6] = {fPTZX, fPTZY, fPressX, fPressY, fCurX, fCurY};
    return withFec(nPort, [&](vidr::FecPort& f) { return f.ptzToWindow(nPTZSubPort, nViewSubPort, f6, pOutX, pOutY); });
}
BOOL Vidr_FEC_GetCurrentPTZPort(int nPort, float fX, float fY, int* pSubPort)
{
    return withFec(nPort, [&](vidr::FecPort& f) { return f.currentPtzAt(fX, fY, pSubPort); });
}
BOOL Vidr_FEC_SetCurrentPTZPort(int nPort, int nSubPort)
{
    return withFec(nPort, [&](vidr::FecPort& f) { return f.setCurrentPtz(nSubPort); });
}
BOOL Vidr_FEC_Capture(int nPort, int nSubPort, int nFormat, const char* sFileName)
{
    return withFec(nPort, [&](vidr::FecPort& f) { return f.capture(nSubPort, nFormat, sFileName); });
}
BOOL Vidr_FEC_SetPTZOutLineShowMode(int nPort, int nMode)
{
    return withFec(nPort, [&](vidr::FecPort& f) { return f.setOutlineMode(nMode); });
}

BOOL Vidr_SetDecodedFrameBudget(DWORD nMegabytes)
{
    // Widened to size_t before the shift by 20, so megabytes become bytes: 512 gives 536870912.
    // The budget belongs to the frame store instance, not to a port.
    vidr::FrameStore::instance().setBudget(size_t(nMegabytes) << 20);
    return 1;
}

DWORD Vidr_GetSdkVersion(void)
{
    // One byte per part, highest first: 7, 2, 0, 1 packs as 0x07020001.
    return (7u << 24) | (2u << 16) | (0u << 8) | 1u;
}

DWORD Vidr_GetLastError(int nPort)
{
    // An out-of-range port, or one whose slot is empty, gives the error of the last call that had
    // no valid port.
    if (nPort < 0 || nPort >= VIDR_MAX_PORT)
        return g_nGlobalError.load();
    std::shared_ptr<Engine> e;
    {
        // Copied under the lock and read outside it, as engineOf does.
        std::lock_guard<std::mutex> lk(g_portMutex);
        e = g_ports[static_cast<size_t>(nPort)];
    }
    return e ? e->lastError() : g_nGlobalError.load();
}

} // extern "C"
