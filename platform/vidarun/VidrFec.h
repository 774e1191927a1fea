// Fisheye correction of one playback port: its sub-ports, each a de-warped view of the port's shown
// picture, rendered through a remap table that is rebuilt only when the view changes.
//
// Threads: control calls (Vidr_FEC_*) from any thread, under m_mutex. Rendering runs on the
// correction's own render thread, fed by the presenter through a one-picture hand-over (the presenter
// waits while the previous picture is still being taken, so every shown picture is corrected), with
// a small pool splitting the rows. Paints run on the GUI thread (VidrFecDisplay.cpp).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Vidarun.h"
#include "VidrEngine.h"
#include "VidrFecGeometry.h"
#include "VidrFecView.h"
#include "VidrSink.h"

namespace vidr {

class FecPool;

class FecPort : public FrameTap, public std::enable_shared_from_this<FecPort> {
public:
    static constexpr int kMaxSubPorts = 32;

    FecPort(int nPort, std::shared_ptr<CallbackHub> pHub);
    ~FecPort() override;
    FecPort(const FecPort&) = delete;
    FecPort& operator=(const FecPort&) = delete;

    // Presenter thread: hands the picture to the render thread (waits while the previous one has not
    // been taken yet).
    void onFrame(const AVFrame* pFrame) override;
    // Stops the render thread; further pictures are ignored. Idempotent.
    void shutdown();

    // The calls; each returns a Vidarun last-error code, VIDR_ERR_NOERROR on success.
    DWORD getPort(int* pSub, int nPlace, int nType);
    DWORD delPort(int nSub);
    DWORD setParam(int nSub, const FEC_PARAM& p);
    DWORD getParam(int nSub, FEC_PARAM& p);
    DWORD setWnd(int nSub, HWND hWnd);
    DWORD setCallBack(int nSub, VIDR_FECDrawFun pfn, void* pUser);
    DWORD scan(int nSub, float fSpeed, float* pPan, float* pTilt, int nPlace);
    DWORD ptzToWindow(int nPtzSub, int nViewSub, const float f[6], float* pX, float* pY);
    DWORD currentPtzAt(float fX, float fY, int* pSub);
    DWORD setCurrentPtz(int nSub);
    DWORD capture(int nSub, int nFormat, const char* sPath);
    DWORD setOutlineMode(int nMode);

    // Renders the last picture again with the settings in force (any thread).
    void requestRedraw();

    // The picture size known from the open, until the first picture arrives.
    void noteSourceSize(int w, int h);

    // Pictures corrected so far (all sub-ports of one shown picture count once); for the benchmark.
    int64_t renderedFrames() const { return m_nRendered.load(); }
    // Waits until every picture handed over has been corrected; false on time-out.
    bool waitIdle(int nTimeoutMs);

    // Render size of a sub-port without a window.
    static void defaultSize(int nKind, int& w, int& h);

private:
    struct SubPort {
        int nId = -1;
        int nMount = 0, nKind = 0;
        FEC_PARAM param{}; // the block as last set (reserved bytes included)
        int nScanDir = 1;  // wall cruise: +1 right, -1 left
        uint64_t nGen = 0; // bumps with every change of what the picture shows
        HWND hWnd = nullptr;
        std::shared_ptr<FecView> pView;
        VIDR_FECDrawFun pfnDraw = nullptr;
        void* pDrawUser = nullptr;
        std::shared_ptr<const fec::Table> pTable; // render thread builds; m_mutex to swap
        uint64_t nTableGen = ~0ull;
        std::shared_ptr<const FecPicture> pPic; // latest corrected picture
        // Pictures made before, reused once nobody else holds them (no allocation per frame).
        std::vector<std::shared_ptr<FecPicture>> spare;
    };

    // Caller holds m_mutex.
    SubPort* findLocked(int nSub);
    fec::Lens lensLocked() const;
    fec::View viewLocked(const SubPort& s, int outW, int outH) const;
    void outSizeLocked(const SubPort& s, int& w, int& h) const;
    void touchLocked(SubPort& s);
    const SubPort* overviewLocked() const;
    // The widgets that draw PTZ outlines (they repaint when an outline changes).
    std::vector<std::shared_ptr<FecView>> overviewViewsLocked() const;
    std::vector<FecLine> outlinesFor(int nSub);
    void drawFor(int nSub, HDC hDc, int w, int h);

    void renderLoop();
    void renderFrame(const AVFrame* pFrame);
    // A 4:2:0 8-bit picture with equal chroma strides (converted when the source is not one).
    const AVFrame* planar(const AVFrame* pFrame);

    const int m_nPort;
    std::weak_ptr<CallbackHub> m_pHub;

    mutable std::mutex m_mutex; // the sub-ports and the settings below
    std::map<int, SubPort> m_subs;
    CYCLEPARAM m_circle{};  // one lens per port: a circle set on any sub-port serves all
    int m_nOutlineMode = 0; // 0 hidden, 1 every PTZ outline, 2 every outline, the current one bold
    int m_nCurrentPtz = -1;
    int m_nSrcW = 0, m_nSrcH = 0; // size of the last picture
    uint64_t m_nGenSeq = 0;

    // Hand-over from the presenter; guarded by m_frameMutex.
    std::mutex m_frameMutex;
    std::condition_variable m_frameCv;
    mediakit::AvFramePtr m_pPending;
    bool m_bRedraw = false; // settings changed: render the last picture again
    bool m_bBusy = false;   // the render thread is correcting a picture
    bool m_bQuit = false;
    std::thread m_renderThread;

    // The last source picture, corrected again on a redraw: the render thread writes it and
    // captures read it from other threads, both under m_lastMutex.
    mediakit::AvFramePtr m_pLast;
    std::mutex m_lastMutex;

    // Render thread only.
    mediakit::AvFramePtr m_pConv;
    mediakit::SwsContextPtr m_pSws;
    std::unique_ptr<FecPool> m_pPool;
    std::vector<uint8_t> m_half; // the shown picture's half-size planes, when a view reads them
    std::atomic<int64_t> m_nRendered{0};
};

// The correction of a port, or null when it is off.
std::shared_ptr<FecPort> fecOf(Engine& e);
// The same by port number (VidrApi.cpp); for the benchmark.
std::shared_ptr<FecPort> fecOfPort(int nPort);

} // namespace vidr
