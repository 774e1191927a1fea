// The C calls over the job: a table of handles, each with its merge list and the state of its run.
#include "Clipwright.h"

#include "CwInput.h"
#include "CwJob.h"

#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

// The running thread is the caller's (a clip or merge call runs on the thread that makes it); any
// other thread may stop it, read its percent, or destroy the handle.
struct Handle {
    clipwright::RunState state; // atomics; reset under mutex as a run begins
    std::mutex mutex;           // guards the fields below; never held while a run copies
    std::condition_variable idle;
    bool bRunning = false;
    bool bDestroyed = false;
    std::vector<clipwright::Segment> mergeList;
    clipwright::Shape mergeShape; // of the first listed file
    // The last refusal logged: a caller lists the same files again each time its table changes.
    std::string lastMismatch;
};

// Handles live in the table until destroyed; a run keeps its own reference, so destroying a handle
// from another thread never frees what the run is using.
std::mutex g_tableMutex;
std::map<CLIPWRIGHT_HANDLE, std::shared_ptr<Handle>> g_table;
CLIPWRIGHT_HANDLE g_nNext = 1; // under g_tableMutex

std::shared_ptr<Handle> Find(CLIPWRIGHT_HANDLE h)
{
    std::lock_guard<std::mutex> lock(g_tableMutex);
    const auto it = g_table.find(h);
    return it == g_table.end() ? nullptr : it->second;
}

// One run at a time per handle; the stop flag and the percent start afresh with each run.
class RunGuard {
public:
    explicit RunGuard(Handle& h) : m_h(h)
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        if (h.bRunning || h.bDestroyed)
            return;
        h.bRunning = m_bOwned = true;
        h.state.bStop = false;
        h.state.nPercent = 0;
    }
    ~RunGuard()
    {
        if (!m_bOwned)
            return;
        std::lock_guard<std::mutex> lock(m_h.mutex);
        m_h.bRunning = false;
        m_h.state.nPercent = 0;
        m_h.idle.notify_all();
    }
    bool Owned() const { return m_bOwned; }

private:
    Handle& m_h;
    bool m_bOwned = false;
};

// What a user names a file of the container the job writes for an input of this shape: the job
// writes libavformat inputs back with their own muxer (a program stream with ours), the own
// container as the own container.
std::string ExtensionFor(const clipwright::Shape& shape)
{
    if (shape.storage == clipwright::Storage::Own)
        return "own";
    const std::string& name = shape.container; // a demuxer name, possibly a list ("mov,mp4,m4a,...")
    if (name.find("mp4") != std::string::npos)
        return "mp4";
    if (name.find("matroska") != std::string::npos)
        return "mkv";
    if (name == "mpeg")
        return "ps";
    if (name == "mpegts")
        return "ts";
    if (name == "h264")
        return "264";
    if (name == "hevc")
        return "265";
    return name.substr(0, name.find(','));
}

} // namespace

extern "C" {

CLIPWRIGHT_HANDLE CLIPWRIGHT_CreateHandle(void)
{
    auto h = std::make_shared<Handle>();
    std::lock_guard<std::mutex> lock(g_tableMutex);
    // Numbers are not reused while the process lives (until the counter wraps), so a stale handle
    // does not reach a newer one.
    while (g_nNext == 0 || g_table.count(g_nNext))
        ++g_nNext;
    const CLIPWRIGHT_HANDLE id = g_nNext++;
    g_table.emplace(id, std::move(h));
    return id;
}

int CLIPWRIGHT_Clip(CLIPWRIGHT_HANDLE hHandle, const char* pSrc, uint32_t nBeginMs, uint32_t nEndMs, const char* pDst)
{
    const std::shared_ptr<Handle> h = Find(hHandle);
    if (!h)
        return CLIPWRIGHT_E_HANDLE;
    if (!pSrc || !pDst || !*pSrc || !*pDst)
        return CLIPWRIGHT_E_PARAM;
    if (nEndMs <= nBeginMs)
        return CLIPWRIGHT_E_RANGE;
    RunGuard run(*h);
    if (!run.Owned())
        return CLIPWRIGHT_E_BUSY;
    clipwright::Segment seg;
    seg.path = pSrc;
    seg.nBeginMs = nBeginMs;
    seg.nEndMs = nEndMs;
    return clipwright::RunJob({seg}, pDst, h->state);
}

int CLIPWRIGHT_GetPercent(CLIPWRIGHT_HANDLE hHandle, int* pPercent)
{
    const std::shared_ptr<Handle> h = Find(hHandle);
    if (!h)
        return CLIPWRIGHT_E_HANDLE;
    if (!pPercent)
        return CLIPWRIGHT_E_PARAM;
    *pPercent = h->state.nPercent.load();
    return CLIPWRIGHT_OK;
}

int CLIPWRIGHT_Stop(CLIPWRIGHT_HANDLE hHandle)
{
    const std::shared_ptr<Handle> h = Find(hHandle);
    if (!h)
        return CLIPWRIGHT_E_HANDLE;
    std::lock_guard<std::mutex> lock(h->mutex);
    if (h->bRunning)
        h->state.bStop = true;
    return CLIPWRIGHT_OK;
}

int CLIPWRIGHT_DestroyHandle(CLIPWRIGHT_HANDLE hHandle)
{
    std::shared_ptr<Handle> h;
    {
        std::lock_guard<std::mutex> lock(g_tableMutex);
        const auto it = g_table.find(hHandle);
        if (it == g_table.end())
            return CLIPWRIGHT_E_HANDLE;
        h = std::move(it->second);
        g_table.erase(it);
    }
    std::unique_lock<std::mutex> lock(h->mutex);
    h->bDestroyed = true;
    h->state.bStop = true;
    h->idle.wait(lock, [&] { return !h->bRunning; });
    return CLIPWRIGHT_OK;
}

int CLIPWRIGHT_AddToMergeList(CLIPWRIGHT_HANDLE hHandle, const char* pPath, uint32_t nStartMs, uint32_t nLengthMs)
{
    const std::shared_ptr<Handle> h = Find(hHandle);
    if (!h)
        return CLIPWRIGHT_E_HANDLE;
    if (!pPath || !*pPath)
        return CLIPWRIGHT_E_PARAM;
    clipwright::Shape shape;
    bool bEncrypted = false;
    // The file is opened for this look as the merge would open it: what was opened is kept for the
    // merge (see InputLook).
    std::shared_ptr<clipwright::InputLook> look;
    if (!clipwright::ProbeShape(pPath, &shape, &bEncrypted, &look, true))
        return CLIPWRIGHT_E_OPEN;
    if (bEncrypted)
        return CLIPWRIGHT_E_ENCRYPTED;
    if (shape.nDurationMs > 0 && nStartMs >= shape.nDurationMs)
        return CLIPWRIGHT_E_RANGE;
    std::lock_guard<std::mutex> lock(h->mutex);
    if (h->bRunning)
        return CLIPWRIGHT_E_BUSY;
    if (!h->mergeList.empty()) {
        if (const char* what = clipwright::JoinMismatch(h->mergeShape, shape)) {
            const std::string refusal = h->mergeList.front().path + '\n' + pPath + '\n' + what;
            if (refusal != h->lastMismatch)
                clipwright::LogJoinMismatch("CLIPWRIGHT_AddToMergeList()", h->mergeList.front().path, pPath, what);
            h->lastMismatch = refusal;
            return CLIPWRIGHT_E_MISMATCH;
        }
    }
    if (h->mergeList.empty())
        h->mergeShape = shape;
    size_t nKept = 0;
    for (const clipwright::Segment& listed : h->mergeList)
        nKept += listed.pLook && listed.pLook->in ? 1 : 0;
    if (nKept >= clipwright::kMaxKeptInputs) {
        look->in.reset();
        look->ahead.reset();
    }
    clipwright::Segment seg;
    seg.pLook = std::move(look);
    seg.path = pPath;
    seg.nBeginMs = nStartMs;
    seg.nWeightMs = nLengthMs;
    h->mergeList.push_back(std::move(seg));
    return CLIPWRIGHT_OK;
}

int CLIPWRIGHT_ClearMergeList(CLIPWRIGHT_HANDLE hHandle)
{
    const std::shared_ptr<Handle> h = Find(hHandle);
    if (!h)
        return CLIPWRIGHT_E_HANDLE;
    std::lock_guard<std::mutex> lock(h->mutex);
    if (h->bRunning)
        return CLIPWRIGHT_E_BUSY;
    h->mergeList.clear();
    return CLIPWRIGHT_OK;
}

int CLIPWRIGHT_MergeFileInList(CLIPWRIGHT_HANDLE hHandle, const char* pDst)
{
    const std::shared_ptr<Handle> h = Find(hHandle);
    if (!h)
        return CLIPWRIGHT_E_HANDLE;
    if (!pDst || !*pDst)
        return CLIPWRIGHT_E_PARAM;
    RunGuard run(*h);
    if (!run.Owned())
        return CLIPWRIGHT_E_BUSY;
    std::vector<clipwright::Segment> list;
    {
        // The run takes the listed files' opened contexts; a later run opens the files again.
        std::lock_guard<std::mutex> lock(h->mutex);
        list = h->mergeList;
        for (clipwright::Segment& listed : h->mergeList)
            listed.pLook.reset();
    }
    return clipwright::RunJob(list, pDst, h->state);
}

int CLIPWRIGHT_GetOutputExtension(const char* pSrc, char* pExt, uint32_t nSize)
{
    if (!pSrc || !*pSrc || !pExt || nSize == 0)
        return CLIPWRIGHT_E_PARAM;
    *pExt = '\0';
    clipwright::Shape shape;
    bool bEncrypted = false;
    if (!clipwright::ProbeShape(pSrc, &shape, &bEncrypted))
        return CLIPWRIGHT_E_OPEN;
    const std::string ext = ExtensionFor(shape);
    if (ext.empty())
        return CLIPWRIGHT_E_OPEN;
    if (ext.size() + 1 > nSize)
        return CLIPWRIGHT_E_PARAM;
    std::memcpy(pExt, ext.c_str(), ext.size() + 1);
    return CLIPWRIGHT_OK;
}

} // extern "C"
