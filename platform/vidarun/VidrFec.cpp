/*
 * Turns decoded pictures into de-warped fisheye views for one port. A presenter thread hands each
 * picture to onFrame, which holds at most one pending picture. A render thread takes it, converts
 * it to 4:2:0 planar when needed and keeps it as the last picture. It then renders every visible
 * sub-port: remap tables whose generation or size changed are rebuilt in row bands on a FecPool,
 * half-size plane copies are made once if any table reads them, and the rows are remapped into
 * recycled pictures that are presented to each sub-port's view. Sub-port state sits under m_mutex,
 * the handoff under m_frameMutex and the last picture under m_lastMutex; API calls change
 * sub-ports, bump their generations and ask for a redraw.
 */
#include "VidrFec.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>

#include "VidrFecRemap.h"
#include "VidrPicture.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace vidr {

// Splits a job into tasks over a few worker threads; the calling thread works too.
class FecPool {
public:
    // Starts nThreads workers, each running loop(). With zero workers run() still works: the
    // calling thread does every task and the wait for finished workers passes at once.
    explicit FecPool(int nThreads)
    {
        for (int i = 0; i < nThreads; ++i)
            m_threads.emplace_back([this] { loop(); });
    }

    // Quit is set under the lock so a worker waiting on m_cv cannot miss it; a worker busy with a
    // job finishes its tasks before it sees the flag and exits.
    ~FecPool()
    {
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_bQuit = true;
        }
        m_cv.notify_all();
        for (auto& t : m_threads)
            t.join();
    }

    // Publishes the job, then bumps the epoch so each worker takes it exactly once. The caller
    // draws tasks as well, then waits until every worker has left its work loop. Only then have
    // all indices been handed out and finished, so fn may be a reference to a temporary lambda of
    // the caller.
    void run(int nTasks, const std::function<void(int)>& fn)
    {
        // Nothing to do, so the workers are not woken; renderFrame passes an empty build list on
        // most pictures.
        if (nTasks <= 0)
            return;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_pJob = &fn;
            m_nTasks = nTasks;
            m_nNext = 0;
            m_nFinished = 0;
            ++m_nEpoch;
        }
        m_cv.notify_all();
        work(fn, nTasks);
        std::unique_lock<std::mutex> lk(m_mutex);
        // m_nFinished counts workers, not tasks: a worker that wakes after the caller drew the
        // last index still passes through work(), finds nothing and reports, so the count always
        // reaches the thread count.
        m_doneCv.wait(lk, [&] { return m_nFinished == static_cast<int>(m_threads.size()); });
        // Cleared so no pointer to the caller's function stays behind once run() returns.
        m_pJob = nullptr;
    }

private:
    // Each post-increment of the shared atomic hands out one index, so every index from 0 to
    // nTasks-1 runs exactly once across all threads. Example: 5 tasks over 3 threads may run as
    // 0,3 on one, 1,4 on another and 2 on the caller.
    void work(const std::function<void(int)>& fn, int nTasks)
    {
        for (int i = m_nNext++; i < nTasks; i = m_nNext++)
            fn(i);
    }

    // A worker sleeps until the epoch differs from the last one it served or quit is set. Since
    // run() waits for all workers before the next epoch can start, no worker ever skips an epoch.
    void loop()
    {
        // Starts equal to the initial m_nEpoch, so a worker started before the first run() waits
        // instead of reading a null job.
        uint64_t nSeen = 0;
        for (;;) {
            const std::function<void(int)>* pJob;
            int nTasks;
            {
                std::unique_lock<std::mutex> lk(m_mutex);
                // Quit is tested first, so at shutdown a job published alongside the flag is
                // dropped.
                m_cv.wait(lk, [&] { return m_bQuit || m_nEpoch != nSeen; });
                if (m_bQuit)
                    return;
                nSeen = m_nEpoch;
                pJob = m_pJob;
                nTasks = m_nTasks;
            }
            work(*pJob, nTasks);
            {
                std::lock_guard<std::mutex> lk(m_mutex);
                ++m_nFinished;
            }
            m_doneCv.notify_all();
        }
    }

    std::mutex m_mutex; // everything below but m_nNext
    std::condition_variable m_cv, m_doneCv;
    const std::function<void(int)>* m_pJob = nullptr;
    int m_nTasks = 0;
    int m_nFinished = 0;
    uint64_t m_nEpoch = 0;
    bool m_bQuit = false;
    // Atomic because work() draws indices without holding m_mutex.
    std::atomic<int> m_nNext{0};
    std::vector<std::thread> m_threads;
};

namespace {

// Example: an output 100 rows high gives bands starting at rows 0, 32, 64 and 96, so four tasks,
// the last covering rows 96 to 99.
constexpr int kBand = 32; // rows per task

// Where the half copies of a picture's planes lie in one buffer: luma, then u, then v.
struct HalfLayout {
    // The chroma size is taken from the luma size rounded up, so a 641 by 361 picture gives 321 by
    // 181 chroma planes.
    fec::HalfSize y, c;
    size_t uAt = 0, vAt = 0, size = 0;
    explicit HalfLayout(const AVFrame* f)
        : y(fec::halfLuma(f->width, f->height)), c(fec::halfLuma((f->width + 1) / 2, (f->height + 1) / 2))
    {
        // Offsets and size are in bytes of the one buffer. Example: a luma copy of stride 320 and
        // 180 rows puts the u copy at 57600.
        uAt = static_cast<size_t>(y.stride) * y.h;
        vAt = uAt + static_cast<size_t>(c.stride) * c.h;
        size = vAt + static_cast<size_t>(c.stride) * c.h;
    }
    // The copies are made in bands of kBand rows: the luma's, then the u and v planes' in turn.
    int bands() const { return (y.h + kBand - 1) / kBand + 2 * ((c.h + kBand - 1) / kBand); }
    // Task k maps to luma band k, then alternates between u and v bands. Example: 180 luma rows
    // give 6 luma bands; k=6 is u band 0, k=7 v band 0, k=8 u band 1.
    void makeBand(const AVFrame* f, uint8_t* buf, int k) const
    {
        const int nLuma = (y.h + kBand - 1) / kBand;
        if (k < nLuma) {
            fec::makeHalfRows(f->data[0], f->linesize[0], y, buf, k * kBand, (k + 1) * kBand);
            return;
        }
        const int plane = (k - nLuma) % 2, band = (k - nLuma) / 2;
        fec::makeHalfRows(f->data[1 + plane], f->linesize[1 + plane], c, buf + (plane ? vAt : uAt), band * kBand,
                          (band + 1) * kBand);
    }
};

// The picture's planes, with the half copies in pHalf (HalfLayout) when they were made.
fec::Planes planesOf(const AVFrame* f, const uint8_t* pHalf)
{
    fec::Planes p;
    p.y = f->data[0];
    p.u = f->data[1];
    p.v = f->data[2];
    // One chroma stride serves both u and v: planar() only passes pictures whose u and v line
    // sizes are equal.
    p.lumaStride = f->linesize[0];
    p.chromaStride = f->linesize[1];
    // Without a half buffer the half pointers and strides keep the Planes defaults.
    if (pHalf) {
        const HalfLayout l(f);
        p.yHalf = pHalf;
        p.halfStride = l.y.stride;
        p.uHalf = pHalf + l.uAt;
        p.vHalf = pHalf + l.vAt;
        p.chromaHalfStride = l.c.stride;
    }
    return p;
}

// Either the YUVJ format or a JPEG range tag counts as full range; remapRows gets the flag for
// every row.
bool isFullRange(const AVFrame* f)
{
    return f->format == AV_PIX_FMT_YUVJ420P || f->color_range == AVCOL_RANGE_JPEG;
}

// A table stores the strides it was built for, so it is reused only if the output size and both
// source line sizes still match; a null table never fits.
bool tableFits(const fec::Table* t, int w, int h, const AVFrame* f)
{
    return t && t->outW == w && t->outH == h && t->lumaStride == f->linesize[0] && t->chromaStride == f->linesize[1];
}

// Only the size and the strides of this picture are set here; the rows are filled by buildRows, in
// bands or all at once.
std::shared_ptr<fec::Table> newTable(int w, int h, const AVFrame* f)
{
    auto t = std::make_shared<fec::Table>();
    t->resize(w, h);
    t->lumaStride = f->linesize[0];
    t->chromaStride = f->linesize[1];
    const HalfLayout l(f);
    t->halfStride = l.y.stride;
    t->chromaHalfStride = l.c.stride;
    return t;
}

// Rejects unknown update bits, and non-finite values only in the fields the bits select. Example:
// ZOOM with a NaN zoom is rejected, while COLOR alone with a NaN zoom passes, since the zoom is
// then never copied.
bool validParam(const FEC_PARAM& p)
{
    if (p.nUpType
        & ~uint32_t(FEC_UPDATE_CIRCLE | FEC_UPDATE_ZOOM | FEC_UPDATE_WIDESCAN | FEC_UPDATE_PTZPOS | FEC_UPDATE_COLOR))
        return false;
    if ((p.nUpType & FEC_UPDATE_ZOOM) && !std::isfinite(p.fZoom))
        return false;
    if ((p.nUpType & FEC_UPDATE_WIDESCAN) && !std::isfinite(p.fWideScanOffset))
        return false;
    if ((p.nUpType & FEC_UPDATE_PTZPOS) && !(std::isfinite(p.fPTZPositionX) && std::isfinite(p.fPTZPositionY)))
        return false;
    return true;
}

} // namespace

FecPort::FecPort(int nPort, std::shared_ptr<CallbackHub> pHub) : m_nPort(nPort), m_pHub(std::move(pHub))
{
    // hardware_concurrency() may return 0, hence the floor of 1.
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    // The render thread works too; a busy machine shares the cores out anyway.
    m_pPool = std::make_unique<FecPool>(static_cast<int>(std::min(7u, std::max(1u, hw - 1))));
    // Started last, after the pool exists, since every render uses it.
    m_renderThread = std::thread([this] { renderLoop(); });
}

FecPort::~FecPort()
{
    shutdown();
}

// Setting quit ends the render loop and releases a presenter blocked in onFrame. Calling shutdown
// again only repeats these steps on an empty map.
void FecPort::shutdown()
{
    {
        std::lock_guard<std::mutex> lk(m_frameMutex);
        m_bQuit = true;
    }
    m_frameCv.notify_all();
    // Joining from the render thread itself would throw std::system_error, so that case only
    // leaves the loop to end.
    if (m_renderThread.joinable() && m_renderThread.get_id() != std::this_thread::get_id())
        m_renderThread.join();
    std::map<int, SubPort> subs;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        subs.swap(m_subs);
    }
    // The views go here, outside the lock: their paints take it.
}

// Blocks the presenter while an earlier picture is still pending, so pictures are never queued
// behind one another; during shutdown the picture is dropped.
void FecPort::onFrame(const AVFrame* pFrame)
{
    std::unique_lock<std::mutex> lk(m_frameMutex);
    m_frameCv.wait(lk, [&] { return m_bQuit || !m_pPending; });
    if (m_bQuit)
        return;
    m_pPending = refFrame(pFrame);
    lk.unlock();
    m_frameCv.notify_all();
}

// True once nothing is pending, being rendered or asked for, or on quit; false if the timeout
// passes first.
bool FecPort::waitIdle(int nTimeoutMs)
{
    std::unique_lock<std::mutex> lk(m_frameMutex);
    return m_frameCv.wait_for(lk, std::chrono::milliseconds(nTimeoutMs),
                              [&] { return m_bQuit || (!m_pPending && !m_bBusy && !m_bRedraw); });
}

// Taking the pending picture and clearing the redraw flag in one locked step means a redraw asked
// for while this pass runs triggers another pass instead of being lost.
void FecPort::renderLoop()
{
    for (;;) {
        mediakit::AvFramePtr f;
        {
            std::unique_lock<std::mutex> lk(m_frameMutex);
            m_frameCv.wait(lk, [&] { return m_bQuit || m_pPending || m_bRedraw; });
            if (m_bQuit)
                break;
            f = std::move(m_pPending);
            m_bRedraw = false;
            // Busy keeps waitIdle from reporting idle between taking the picture and finishing it.
            m_bBusy = true;
        }
        m_frameCv.notify_all(); // the presenter may hand over the next picture
        // A picture that cannot be made planar, for instance one smaller than 4 by 4, clears the
        // last picture, so redraws show nothing until a usable one arrives.
        if (f) {
            const AVFrame* p = planar(f.get());
            std::lock_guard<std::mutex> lk(m_lastMutex);
            m_pLast = p ? refFrame(p) : nullptr;
        }
        // The render uses its own reference to the last picture, so capture can read m_pLast under
        // m_lastMutex at the same time.
        mediakit::AvFramePtr last;
        {
            std::lock_guard<std::mutex> lk(m_lastMutex);
            if (m_pLast)
                last = refFrame(m_pLast.get());
        }
        if (last)
            renderFrame(last.get());
        // Counts new pictures only; a redraw without a new picture re-renders the last one and is
        // not counted.
        if (f)
            ++m_nRendered;
        {
            std::lock_guard<std::mutex> lk(m_frameMutex);
            m_bBusy = false;
        }
        m_frameCv.notify_all();
    }
}

// Returns the picture itself when it is already 4:2:0 planar with positive line sizes and equal u
// and v line sizes; otherwise converts it with swscale into a freshly allocated picture kept in
// m_pConv. Returns null for pictures under 4 by 4 or on any allocation failure.
const AVFrame* FecPort::planar(const AVFrame* pFrame)
{
    if (pFrame->width < 4 || pFrame->height < 4)
        return nullptr;
    if ((pFrame->format == AV_PIX_FMT_YUV420P || pFrame->format == AV_PIX_FMT_YUVJ420P)
        && pFrame->linesize[1] == pFrame->linesize[2] && pFrame->linesize[0] > 0 && pFrame->linesize[1] > 0)
        return pFrame;
    // A new picture each time: captures on other threads may still hold the previous one.
    m_pConv.reset(av_frame_alloc());
    if (!m_pConv)
        return nullptr;
    m_pConv->format = AV_PIX_FMT_YUV420P;
    m_pConv->width = pFrame->width;
    m_pConv->height = pFrame->height;
    if (av_frame_get_buffer(m_pConv.get(), 0) < 0)
        return nullptr;
    // The current context is handed over to cachedSwsContext and m_pSws takes ownership of
    // whatever it returns.
    m_pSws.reset(cachedSwsContext(m_pSws.release(), pFrame->width, pFrame->height, pFrame->format, pFrame->width,
                                  pFrame->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR));
    if (!m_pSws)
        return nullptr;
    sws_scale(m_pSws.get(), pFrame->data, pFrame->linesize, 0, pFrame->height, m_pConv->data, m_pConv->linesize);
    return m_pConv.get();
}

// Used when a sub-port has no window or its window has no size. Example: a panorama gets 1280 by
// 320, a fisheye 640 by 640.
void FecPort::defaultSize(int nKind, int& w, int& h)
{
    switch (nKind) {
    case fec::kPtz: w = 640, h = 360; break;
    case fec::kPano: w = 1280, h = 320; break;
    case fec::kDual180: w = 1280, h = 640; break;
    default: w = 640, h = 640; break;
    }
}

// A zero or negative window dimension replaces both dimensions with the defaults of the kind.
// Sizes are then held to 1..4096, so a 5000 by 300 window renders at 4096 by 300.
void FecPort::outSizeLocked(const SubPort& s, int& w, int& h) const
{
    w = h = 0;
    if (s.pView)
        s.pView->size(w, h);
    if (w <= 0 || h <= 0)
        defaultSize(s.nKind, w, h);
    w = std::clamp(w, 1, 4096);
    h = std::clamp(h, 1, 4096);
}

// The source size is floored at 1, so lensFromBox never sees a zero size before the first picture.
fec::Lens FecPort::lensLocked() const
{
    return fec::lensFromBox(m_circle.fLeft, m_circle.fRight, m_circle.fTop, m_circle.fBottom, std::max(1, m_nSrcW),
                            std::max(1, m_nSrcH));
}

fec::View FecPort::viewLocked(const SubPort& s, int outW, int outH) const
{
    fec::View v;
    v.nKind = s.nKind;
    v.nMount = s.nMount;
    v.lens = lensLocked();
    v.srcW = std::max(1, m_nSrcW);
    v.srcH = std::max(1, m_nSrcH);
    v.outW = outW;
    v.outH = outH;
    // Non-finite offsets count as 0: validParam only checks the offset when WIDESCAN is set.
    v.wideScan = std::isfinite(s.param.fWideScanOffset) ? s.param.fWideScanOffset : 0.0;
    // The PTZ position is a fraction of the source picture; at 0.5 on a 1920-wide source the
    // camera aims at x=960.
    if (s.nKind == fec::kPtz)
        v.cam = fec::ptzCamera(s.nMount, v.lens, s.param.fPTZPositionX * v.srcW, s.param.fPTZPositionY * v.srcH,
                               s.param.fZoom);
    return v;
}

// Works in phases: snapshot the jobs under m_mutex, rebuild changed tables, make half copies,
// remap rows, publish results under m_mutex, then present outside it. Only the first and fifth
// phases hold the lock, so API calls are not held up by rendering.
void FecPort::renderFrame(const AVFrame* f)
{
    struct Job {
        int nId;
        uint64_t nGen;
        fec::View view;
        std::shared_ptr<const fec::Table> pTable;
        std::shared_ptr<fec::Table> pBuild;
        std::shared_ptr<FecPicture> pPic;
        std::shared_ptr<FecView> pView;
    };
    std::vector<Job> jobs;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        // A new source size bumps every sub-port's generation, so all their tables are rebuilt.
        if (m_nSrcW != f->width || m_nSrcH != f->height) {
            m_nSrcW = f->width;
            m_nSrcH = f->height;
            for (auto& kv : m_subs)
                touchLocked(kv.second);
        }
        for (auto& kv : m_subs) {
            SubPort& s = kv.second;
            // A hidden widget shows nothing: its sub-port is rendered again when it is shown.
            if (s.pView && s.pView->hidden())
                continue;
            int w, h;
            outSizeLocked(s, w, h);
            // The generation is captured so the publish step can tell whether settings changed
            // while rendering.
            Job j{s.nId, s.nGen, viewLocked(s, w, h), s.pTable, nullptr, nullptr, s.pView};
            // Rebuilt when the settings moved since the table was built, or when output size or
            // source strides no longer fit.
            if (s.nTableGen != s.nGen || !tableFits(s.pTable.get(), w, h, f))
                j.pBuild = newTable(w, h, f);
            // A spare is reused only when the spare list holds its sole reference. The picture the
            // sub-port shows, or a view still holds, has more references and is never overwritten
            // while on screen.
            for (auto& pic : s.spare)
                if (pic.use_count() == 1 && pic->w == w && pic->h == h) {
                    j.pPic = pic;
                    break;
                }
            if (!j.pPic) {
                j.pPic = std::make_shared<FecPicture>();
                j.pPic->w = w;
                j.pPic->h = h;
                j.pPic->px.resize(static_cast<size_t>(w) * h);
                // At most three spares are kept; dropping the oldest removes only the list's
                // reference.
                if (s.spare.size() >= 3)
                    s.spare.erase(s.spare.begin());
                s.spare.push_back(j.pPic);
            }
            jobs.push_back(std::move(j));
        }
    }
    if (jobs.empty())
        return;
    // Tasks: bands of rows of every sub-port. Tables changed since the last picture are rebuilt
    // first: only then is it known whether a view reads the half copy.
    std::vector<std::pair<int, int>> bands, builds;
    // Example: two jobs 100 and 64 rows high give six remap tasks, (0,0), (0,32), (0,64), (0,96),
    // (1,0), (1,32); build tasks are the same pairs for jobs with a new table only.
    for (size_t i = 0; i < jobs.size(); ++i)
        for (int y = 0; y < jobs[i].view.outH; y += kBand) {
            bands.emplace_back(static_cast<int>(i), y);
            if (jobs[i].pBuild)
                builds.emplace_back(static_cast<int>(i), y);
        }
    // Tables are finished before any remap, since the remap reads every row of its table.
    m_pPool->run(static_cast<int>(builds.size()), [&](int k) {
        Job& j = jobs[static_cast<size_t>(builds[static_cast<size_t>(k)].first)];
        const int y0 = builds[static_cast<size_t>(k)].second;
        fec::buildRows(j.view, *j.pBuild, y0, std::min(j.view.outH, y0 + kBand));
    });
    bool bHalf = false;
    // The new table replaces the job's copy only; whether any table reads the half copy is known
    // only now, after the builds.
    for (Job& j : jobs) {
        if (j.pBuild)
            j.pTable = j.pBuild;
        bHalf = bHalf || j.pTable->usesHalf();
    }
    // The half copies of this picture's planes, made once for every view that reads them.
    if (bHalf) {
        const HalfLayout l(f);
        // m_half is reused from picture to picture and only grows or shrinks to this layout; only
        // the render thread touches it.
        m_half.resize(l.size);
        m_pPool->run(l.bands(), [&](int k) { l.makeBand(f, m_half.data(), k); });
    }
    const fec::Planes planes = planesOf(f, bHalf ? m_half.data() : nullptr);
    const bool bFull = isFullRange(f);
    // Each task writes its own rows of its own picture, so the tasks never write the same pixels.
    m_pPool->run(static_cast<int>(bands.size()), [&](int k) {
        Job& j = jobs[static_cast<size_t>(bands[static_cast<size_t>(k)].first)];
        const int y0 = bands[static_cast<size_t>(k)].second, y1 = std::min(j.view.outH, y0 + kBand);
        fec::remapRows(*j.pTable, planes, bFull, j.pPic->px.data(), y0, y1);
    });
    {
        // A sub-port deleted during the render is skipped. The picture is always published, but a
        // new table is cached only if the generation is unchanged: a setParam that bumped it
        // mid-render leaves the old table, so the next pass rebuilds with the new settings.
        std::lock_guard<std::mutex> lk(m_mutex);
        for (Job& j : jobs) {
            SubPort* s = findLocked(j.nId);
            if (!s)
                continue;
            s->pPic = j.pPic;
            if (j.pBuild && s->nGen == j.nGen) {
                s->pTable = j.pBuild;
                s->nTableGen = j.nGen;
            }
        }
    }
    // Presented outside m_mutex; the job's reference keeps the view alive even if setWnd replaced
    // or delPort removed it meanwhile.
    for (Job& j : jobs)
        if (j.pView)
            j.pView->present(j.pPic);
}

// Requests coalesce: several before the render loop wakes give one pass over the last picture.
void FecPort::requestRedraw()
{
    {
        std::lock_guard<std::mutex> lk(m_frameMutex);
        m_bRedraw = true;
    }
    m_frameCv.notify_all();
}

// Only the first known size is taken, so scan, ptzToWindow and outlines work before any picture is
// rendered; after that renderFrame keeps the size current.
void FecPort::noteSourceSize(int w, int h)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    if (m_nSrcW <= 0 && w > 0 && h > 0) {
        m_nSrcW = w;
        m_nSrcH = h;
    }
}

// The caller holds m_mutex; the pointer stays valid while the lock is held and the entry is not
// erased, since map nodes do not move.
FecPort::SubPort* FecPort::findLocked(int nSub)
{
    auto it = m_subs.find(nSub);
    return it == m_subs.end() ? nullptr : &it->second;
}

// Generations come from one port-wide counter, so each bump yields a value no table was built for.
void FecPort::touchLocked(SubPort& s)
{
    s.nGen = ++m_nGenSeq;
}

// Non-PTZ views are the ones that draw PTZ outlines and need refreshing when those change.
std::vector<std::shared_ptr<FecView>> FecPort::overviewViewsLocked() const
{
    std::vector<std::shared_ptr<FecView>> views;
    for (const auto& kv : m_subs)
        if (kv.second.pView && kv.second.nKind != fec::kPtz)
            views.push_back(kv.second.pView);
    return views;
}

// Prefers a panorama, then a dual 180 view, then a fisheye; within a kind the lowest id wins.
const FecPort::SubPort* FecPort::overviewLocked() const
{
    for (int kind : {fec::kPano, fec::kDual180, fec::kFish})
        for (const auto& kv : m_subs)
            if (kv.second.nKind == kind)
                return &kv.second;
    return nullptr;
}

// Empty when the sub-port is missing or a PTZ view, when outlines are off or no source size is
// known. Each PTZ view adds the polylines outlineIn finds in the overview, in its own colour, 3
// wide for the current PTZ in mode 2 and 1 wide otherwise.
std::vector<FecLine> FecPort::outlinesFor(int nSub)
{
    std::vector<FecLine> out;
    std::lock_guard<std::mutex> lk(m_mutex);
    const SubPort* pOver = findLocked(nSub);
    if (!pOver || pOver->nKind == fec::kPtz || m_nOutlineMode == 0 || m_nSrcW <= 0)
        return out;
    int ow, oh;
    outSizeLocked(*pOver, ow, oh);
    const fec::View over = viewLocked(*pOver, ow, oh);
    for (const auto& kv : m_subs) {
        const SubPort& s = kv.second;
        if (s.nKind != fec::kPtz)
            continue;
        int w, h;
        outSizeLocked(s, w, h);
        for (auto& pts : fec::outlineIn(viewLocked(s, w, h), over)) {
            FecLine l;
            std::memcpy(l.rgba, s.param.byPTZColor, 4);
            l.nWidth = (m_nOutlineMode == 2 && s.nId == m_nCurrentPtz) ? 3 : 1;
            l.pts = std::move(pts);
            out.push_back(std::move(l));
        }
    }
    return out;
}

// The hub's recursive mutex is held for the whole callback, so setCallBack waits for a call in
// progress to end. The callback pointer is read under m_mutex, which is released before the call.
void FecPort::drawFor(int nSub, HDC hDc, int w, int h)
{
    auto pHub = m_pHub.lock();
    if (!pHub)
        return;
    // The gate: no draw callback after Stop/Close/FreePort, none after its registration is cleared.
    std::lock_guard<std::recursive_mutex> g(pHub->mutex);
    if (!pHub->bOn)
        return;
    VIDR_FECDrawFun pfn = nullptr;
    void* pUser = nullptr;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (const SubPort* s = findLocked(nSub)) {
            pfn = s->pfnDraw;
            pUser = s->pDrawUser;
        }
    }
    if (pfn)
        pfn(pUser, m_nPort, nSub, hDc, w, h);
}

// Takes the lowest free id: with ids 0, 1 and 3 in use the new one is 2. The PTZ position starts
// centred with a red outline, and a fresh generation makes the first render build its table.
DWORD FecPort::getPort(int* pSub, int nPlace, int nType)
{
    if (!pSub || nPlace < fec::kWall || nPlace > fec::kCeiling)
        return VIDR_ERR_PARA_OVER;
    if (nType != fec::kFish && nType != fec::kPtz && nType != fec::kDual180 && nType != fec::kPano)
        return VIDR_ERR_PARA_OVER;
    if (nPlace == fec::kWall && nType == fec::kDual180)
        return VIDR_ERR_NOT_SUPPORT; // a wall lens sees a half sphere: its panorama is already 180 degrees
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (static_cast<int>(m_subs.size()) >= kMaxSubPorts)
            return VIDR_ERR_ALLOC_MEMORY;
        int nId = 0;
        while (m_subs.count(nId))
            ++nId;
        SubPort& s = m_subs[nId];
        s.nId = nId;
        s.nMount = nPlace;
        s.nKind = nType;
        s.param.fPTZPositionX = 0.5f;
        s.param.fPTZPositionY = 0.5f;
        const uint8_t red[4] = {255, 0, 0, 255};
        std::memcpy(s.param.byPTZColor, red, 4);
        touchLocked(s);
        *pSub = nId;
    }
    // The new sub-port is rendered from the last picture without waiting for a new one.
    requestRedraw();
    return VIDR_ERR_NOERROR;
}

// A render in progress keeps its own references and skips the missing id when it publishes.
DWORD FecPort::delPort(int nSub)
{
    SubPort old;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        auto it = m_subs.find(nSub);
        if (it == m_subs.end())
            return VIDR_ERR_PARA_OVER;
        old = std::move(it->second);
        m_subs.erase(it);
        if (m_nCurrentPtz == nSub)
            m_nCurrentPtz = -1;
    }
    return VIDR_ERR_NOERROR; // the view goes with old, outside the lock
}

// Reserved fields are copied whatever nUpType says. A changed circle, compared byte by byte, bumps
// every sub-port; other fields bump only this one, and only when a value really changed. Example:
// ZOOM with the same zoom bumps nothing but still asks for a redraw and refreshes the overview
// views.
DWORD FecPort::setParam(int nSub, const FEC_PARAM& p)
{
    if (!validParam(p))
        return VIDR_ERR_PARA_OVER;
    std::vector<std::shared_ptr<FecView>> views;
    bool bGeometry = false;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        SubPort* s = findLocked(nSub);
        if (!s)
            return VIDR_ERR_PARA_OVER;
        s->param.nReserved0 = p.nReserved0;
        std::memcpy(s->param.byReserved, p.byReserved, sizeof p.byReserved);
        // Only a real change of what a view shows rebuilds its table; the picture is rendered
        // again for any geometry field set.
        bGeometry = (p.nUpType & ~uint32_t(FEC_UPDATE_COLOR)) != 0;
        if ((p.nUpType & FEC_UPDATE_CIRCLE) && std::memcmp(&m_circle, &p.stCycleParam, sizeof m_circle) != 0) {
            m_circle = p.stCycleParam;
            for (auto& kv : m_subs)
                touchLocked(kv.second);
        }
        const FEC_PARAM old = s->param;
        if (p.nUpType & FEC_UPDATE_ZOOM)
            s->param.fZoom = p.fZoom;
        if (p.nUpType & FEC_UPDATE_WIDESCAN)
            s->param.fWideScanOffset = p.fWideScanOffset;
        if (p.nUpType & FEC_UPDATE_PTZPOS) {
            s->param.fPTZPositionX = p.fPTZPositionX;
            s->param.fPTZPositionY = p.fPTZPositionY;
        }
        if (p.nUpType & FEC_UPDATE_COLOR)
            std::memcpy(s->param.byPTZColor, p.byPTZColor, 4);
        if (old.fZoom != s->param.fZoom || old.fWideScanOffset != s->param.fWideScanOffset
            || old.fPTZPositionX != s->param.fPTZPositionX || old.fPTZPositionY != s->param.fPTZPositionY)
            touchLocked(*s);
        views = overviewViewsLocked();
    }
    if (bGeometry)
        requestRedraw();
    for (auto& v : views)
        v->refresh(); // the outlines moved or changed colour
    return VIDR_ERR_NOERROR;
}

// nUpType comes back as 0, and the circle is the port-wide one shared by all sub-ports.
DWORD FecPort::getParam(int nSub, FEC_PARAM& p)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    const SubPort* s = findLocked(nSub);
    if (!s)
        return VIDR_ERR_PARA_OVER;
    p = s->param;
    p.nUpType = 0;
    p.stCycleParam = m_circle;
    return VIDR_ERR_NOERROR;
}

// The sub-port is checked before a view is created and again after, since it may be deleted while
// the view is made outside the lock. pOld and pNew are declared before the lock, so a replaced or
// unused view is destroyed after m_mutex is released. A null hWnd detaches the view.
DWORD FecPort::setWnd(int nSub, HWND hWnd)
{
    std::shared_ptr<FecView> pOld;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (!findLocked(nSub))
            return VIDR_ERR_PARA_OVER;
    }
    std::shared_ptr<FecView> pNew;
    if (hWnd) {
        // The overlay callbacks hold only a weak reference, so a view never keeps the port alive
        // and does nothing once the port is gone.
        std::weak_ptr<FecPort> self = weak_from_this();
        FecOverlay overlay;
        overlay.lines = [self, nSub]() {
            auto p = self.lock();
            return p ? p->outlinesFor(nSub) : std::vector<FecLine>();
        };
        overlay.draw = [self, nSub](HDC hDc, int w, int h) {
            if (auto p = self.lock())
                p->drawFor(nSub, hDc, w, h);
        };
        overlay.shown = [self] {
            if (auto p = self.lock())
                p->requestRedraw();
        };
        pNew = createFecView(hWnd, std::move(overlay));
        if (!pNew)
            return VIDR_ERR_CREATE_OBJ;
    }
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        SubPort* s = findLocked(nSub);
        if (!s)
            return VIDR_ERR_PARA_OVER;
        pOld = std::move(s->pView);
        s->pView = std::move(pNew);
        s->hWnd = hWnd;
        // The new view shows the current picture at once instead of staying blank until the next
        // render.
        if (s->pView && s->pPic)
            s->pView->present(s->pPic);
    }
    requestRedraw();
    return VIDR_ERR_NOERROR;
}

// The hub mutex is taken before m_mutex, the same order drawFor uses. A null callback also clears
// the user pointer.
DWORD FecPort::setCallBack(int nSub, VIDR_FECDrawFun pfn, void* pUser)
{
    auto pHub = m_pHub.lock();
    if (!pHub)
        return VIDR_ERR_ORDER;
    std::lock_guard<std::recursive_mutex> g(pHub->mutex); // waits for a draw callback in progress
    std::lock_guard<std::mutex> lk(m_mutex);
    SubPort* s = findLocked(nSub);
    if (!s)
        return VIDR_ERR_PARA_OVER;
    s->pfnDraw = pfn;
    s->pDrawUser = pfn ? pUser : nullptr;
    return VIDR_ERR_NOERROR;
}

// Computes the next PTZ position without storing it; only the wall sweep direction is kept. An
// nPlace outside the mount range is ignored, while a valid one must match the mount. Example: a
// wall mount at fSpeed 0.01 moves a by 1.8 degrees per call, reversing at 80 degrees; ceiling and
// floor mounts move 3.6 degrees.
DWORD FecPort::scan(int nSub, float fSpeed, float* pPan, float* pTilt, int nPlace)
{
    if (!pPan || !pTilt || !std::isfinite(fSpeed))
        return VIDR_ERR_PARA_OVER;
    std::lock_guard<std::mutex> lk(m_mutex);
    SubPort* s = findLocked(nSub);
    if (!s || s->nKind != fec::kPtz || (nPlace != s->nMount && nPlace >= fec::kWall && nPlace <= fec::kCeiling))
        return VIDR_ERR_PARA_OVER;
    if (m_nSrcW <= 0 || m_nSrcH <= 0)
        return VIDR_ERR_NO_PICTURE;
    const fec::Lens lens = lensLocked();
    const double kPi = 3.14159265358979323846;
    fec::Angles a = fec::anglesOf(
        s->nMount, fec::pixelToDir(lens, s->param.fPTZPositionX * m_nSrcW, s->param.fPTZPositionY * m_nSrcH));
    if (s->nMount == fec::kWall) {
        // A wall lens sees a half circle of pans: sweep to and fro, turning short of its edges.
        const double limit = 80.0 * kPi / 180.0;
        a.a += kPi * fSpeed * s->nScanDir;
        if (a.a > limit || a.a < -limit) {
            a.a = std::clamp(a.a, -limit, limit);
            s->nScanDir = -s->nScanDir;
        }
    } else {
        // The view turns to its right: a growing azimuth for a ceiling lens, a falling one for a floor lens.
        a.a += 2 * kPi * fSpeed * (s->nMount == fec::kFloor ? -1 : 1);
    }
    a = fec::clampAngles(s->nMount, a);
    double px, py;
    // The result is a fraction of the source size, like fPTZPositionX and fPTZPositionY.
    if (!fec::dirToPixel(lens, fec::dirOf(s->nMount, a), px, py))
        return VIDR_ERR_PARA_OVER;
    *pPan = static_cast<float>(px / m_nSrcW);
    *pTilt = static_cast<float>(py / m_nSrcH);
    return VIDR_ERR_NOERROR;
}

// f[0] and f[1] are the PTZ position when the drag began, f[2] and f[3] the press point, f[4] and
// f[5] the pointer now, all as fractions. The result is returned, not stored.
DWORD FecPort::ptzToWindow(int nPtzSub, int nViewSub, const float f[6], float* pX, float* pY)
{
    if (!pX || !pY)
        return VIDR_ERR_PARA_OVER;
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(f[i]))
            return VIDR_ERR_PARA_OVER;
    std::lock_guard<std::mutex> lk(m_mutex);
    const SubPort* p = findLocked(nPtzSub);
    const SubPort* v = findLocked(nViewSub);
    // The view sub-port is either the PTZ sub-port itself or a non-PTZ view.
    if (!p || !v || p->nKind != fec::kPtz || (v != p && v->nKind == fec::kPtz))
        return VIDR_ERR_PARA_OVER;
    if (m_nSrcW <= 0 || m_nSrcH <= 0)
        return VIDR_ERR_NO_PICTURE;
    const int nMount = p->nMount;
    const fec::Lens lens = lensLocked();
    const double sx = f[0] * m_nSrcW, sy = f[1] * m_nSrcH;
    fec::Angles next;
    if (v->nKind == fec::kFish) {
        // The overview shows the source picture as it is: the centre follows the pointer.
        const double nx = (f[0] + f[4] - f[2]) * m_nSrcW, ny = (f[1] + f[5] - f[3]) * m_nSrcH;
        next = fec::anglesOf(nMount, fec::pixelToDir(lens, nx, ny));
    } else {
        int w, h;
        outSizeLocked(*v, w, h);
        fec::View view = viewLocked(*v, w, h);
        if (v == p) // the camera as it was when the drag began
            view.cam = fec::ptzCamera(nMount, lens, sx, sy, p->param.fZoom);
        fec::Vec3 dp, dc;
        if (!fec::viewToDir(view, f[2], f[3], dp) || !fec::viewToDir(view, f[4], f[5], dc)) {
            *pX = f[0];
            *pY = f[1];
            return VIDR_ERR_NOERROR; // pressed or moved outside the lens: no move
        }
        const fec::Angles a0 = fec::anglesOf(nMount, fec::pixelToDir(lens, sx, sy));
        const fec::Angles ap = fec::anglesOf(nMount, dp), ac = fec::anglesOf(nMount, dc);
        const double kTwoPi = 2 * 3.14159265358979323846;
        // Inside the PTZ view the picture is grabbed (the scene follows the pointer, so the camera
        // turns the other way); in a panorama the outline follows the pointer.
        const double sign = v == p ? -1.0 : 1.0;
        // std::remainder wraps the difference of a into plus or minus pi, so crossing the seam
        // does not jump: 350 degrees becomes -10.
        next.a = a0.a + sign * std::remainder(ac.a - ap.a, kTwoPi);
        next.b = a0.b + sign * (ac.b - ap.b);
    }
    next = fec::clampAngles(nMount, next);
    double px, py;
    if (!fec::dirToPixel(lens, fec::dirOf(nMount, next), px, py))
        return VIDR_ERR_PARA_OVER;
    *pX = static_cast<float>(px / m_nSrcW);
    *pY = static_cast<float>(py / m_nSrcH);
    return VIDR_ERR_NOERROR;
}

// Finds the PTZ view under a point of the preferred overview, not of any particular window.
// Returns success with -1 when there is no overview, no source size, or the point lies outside the
// lens.
DWORD FecPort::currentPtzAt(float fX, float fY, int* pSub)
{
    if (!pSub || !std::isfinite(fX) || !std::isfinite(fY))
        return VIDR_ERR_PARA_OVER;
    std::lock_guard<std::mutex> lk(m_mutex);
    *pSub = -1;
    const SubPort* pOver = overviewLocked();
    if (!pOver || m_nSrcW <= 0)
        return VIDR_ERR_NOERROR;
    int ow, oh;
    outSizeLocked(*pOver, ow, oh);
    fec::Vec3 d;
    if (!fec::viewToDir(viewLocked(*pOver, ow, oh), fX, fY, d))
        return VIDR_ERR_NOERROR;
    // The starting distance is larger than any expected, so the first containing view always wins.
    double best = 1e9;
    for (const auto& kv : m_subs) {
        if (kv.second.nKind != fec::kPtz)
            continue;
        int w, h;
        outSizeLocked(kv.second, w, h);
        double dist;
        // Overlapping views: the one whose centre is nearest wins.
        if (fec::ptzContains(viewLocked(kv.second, w, h), d, &dist) && dist < best) {
            best = dist;
            *pSub = kv.first;
        }
    }
    return VIDR_ERR_NOERROR;
}

// The overview views are refreshed so the highlighted outline moves in mode 2.
DWORD FecPort::setCurrentPtz(int nSub)
{
    std::vector<std::shared_ptr<FecView>> views;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        const SubPort* s = findLocked(nSub);
        if (!s || s->nKind != fec::kPtz)
            return VIDR_ERR_PARA_OVER;
        m_nCurrentPtz = nSub;
        views = overviewViewsLocked();
    }
    for (auto& v : views)
        v->refresh();
    return VIDR_ERR_NOERROR;
}

// Per outlinesFor: 0 shows no outlines, 1 all one pixel wide, 2 the current PTZ three wide.
DWORD FecPort::setOutlineMode(int nMode)
{
    if (nMode < 0 || nMode > 2)
        return VIDR_ERR_PARA_OVER;
    std::vector<std::shared_ptr<FecView>> views;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_nOutlineMode = nMode;
        views = overviewViewsLocked();
    }
    for (auto& v : views)
        v->refresh();
    return VIDR_ERR_NOERROR;
}

// Renders on the calling thread with a table and half buffer of its own, so the render thread's
// cached tables and m_half are never touched. A missing sub-port is reported before a missing
// picture. The size follows the sub-port's window, as rendered.
DWORD FecPort::capture(int nSub, int nFormat, const char* sPath)
{
    if (!sPath || !*sPath || (nFormat != 0 && nFormat != 1))
        return VIDR_ERR_PARA_OVER;
    mediakit::AvFramePtr last;
    {
        std::lock_guard<std::mutex> lk(m_lastMutex);
        if (m_pLast)
            last = refFrame(m_pLast.get());
    }
    fec::View view;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        const SubPort* s = findLocked(nSub);
        if (!s)
            return VIDR_ERR_PARA_OVER;
        if (!last)
            return VIDR_ERR_NO_PICTURE;
        int w, h;
        outSizeLocked(*s, w, h);
        view = viewLocked(*s, w, h);
    }
    // Rendered afresh from the shown picture with the settings in force, as the next paint would show it.
    auto pTable = newTable(view.outW, view.outH, last.get());
    fec::buildRows(view, *pTable, 0, view.outH);
    std::vector<uint8_t> half;
    if (pTable->usesHalf()) {
        const HalfLayout l(last.get());
        half.resize(l.size);
        for (int k = 0; k < l.bands(); ++k)
            l.makeBand(last.get(), half.data(), k);
    }
    std::vector<uint32_t> px(static_cast<size_t>(view.outW) * view.outH);
    fec::remapRows(*pTable, planesOf(last.get(), half.empty() ? nullptr : half.data()), isFullRange(last.get()),
                   px.data(), 0, view.outH);
    // The picture only points at px, which must outlive encodePicture; the frame does not own that
    // buffer.
    mediakit::AvFramePtr pic(av_frame_alloc());
    if (!pic)
        return VIDR_ERR_ALLOC_MEMORY;
    pic->format = AV_PIX_FMT_BGRA; // 0xffRRGGBB in memory order on a little-endian machine
    pic->width = view.outW;
    pic->height = view.outH;
    pic->data[0] = reinterpret_cast<uint8_t*>(px.data());
    // Four bytes per 32-bit pixel, with no row padding.
    pic->linesize[0] = view.outW * 4;
    std::vector<uint8_t> bytes;
    if (!encodePicture(pic.get(), nFormat == 0, bytes))
        return VIDR_ERR_ENCODE;
    return writeFileBytes(sPath, bytes) ? VIDR_ERR_NOERROR : VIDR_ERR_OPEN_FILE;
}

// Null when the engine has no frame tap or its tap is not a FecPort.
std::shared_ptr<FecPort> fecOf(Engine& e)
{
    return std::dynamic_pointer_cast<FecPort>(e.frameTap());
}

} // namespace vidr
