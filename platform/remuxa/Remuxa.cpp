#include "Remuxa.h"

#include "DemuxIngest.h"
#include "InputQueue.h"
#include "MediaHeader.h"
#include "RtpIngest.h"
#include "RtpOutput.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace mediakit;
using namespace remuxa;

namespace {

constexpr size_t kDefaultQueueBytes = 0x80000;

// One transform: the input queue the callers fill, the thread that reads it through the ingest for
// the header's system format, and the output that calls back.
class CTransform : public std::enable_shared_from_this<CTransform> {
public:
    // rawStart: for input without a media header, its first 40 bytes (they are data, and they
    // mark each new start of the input); empty otherwise.
    CTransform(const STMEDIAHEADER& header, std::vector<uint8_t> rawStart, size_t nQueueBytes)
        : m_header(header), m_rawStart(std::move(rawStart)), m_queue(nQueueBytes ? nQueueBytes : kDefaultQueueBytes),
          m_output(header, m_queue)
    {}

    void SetCallBack(REMUXA_DetailDataCallBack pfn, void* pUser) { m_output.SetCallBack(pfn, pUser); }

    int Start()
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_bStarted)
            return REMUXA_ERR_ORDER;
        m_bStarted = true;
        m_queue.Open();
        try {
            // The thread keeps its transform alive: a release from inside the callback leaves the
            // freeing to the thread's end.
            std::shared_ptr<CTransform> self = shared_from_this();
            m_thread = std::thread([self] { self->Run(); });
        } catch (...) {
            m_queue.Close();
            return REMUXA_ERR_RESOURCE;
        }
        return REMUXA_OK;
    }

    int Input(const uint8_t* p, size_t len, bool bWhole)
    {
        bool bRestart = false;
        if (!m_rawStart.empty()) {
            // The file's own first bytes: the same bytes again mean it was read from the start again.
            bRestart = len >= m_rawStart.size() && memcmp(p, m_rawStart.data(), m_rawStart.size()) == 0;
        } else if (len >= MK_MEDIAHEADER_SIZE && HasMediaHeaderMagic(p, len)) {
            bRestart = true;
            p += MK_MEDIAHEADER_SIZE;
            len -= MK_MEDIAHEADER_SIZE;
        }
        // The transform's own thread never waits for room: it is the one that makes room.
        return m_queue.Push(p, len, bRestart, bWhole, !OnWorker()) ? REMUXA_OK : REMUXA_ERR_DROPPED;
    }

    // From inside the callback the thread is only told to end; from outside it is joined.
    int Stop()
    {
        m_queue.Stop();
        if (OnWorker())
            return REMUXA_OK;
        std::lock_guard<std::mutex> jl(m_joinMutex);
        if (m_thread.joinable())
            m_thread.join();
        return REMUXA_OK;
    }

    // From inside the callback the thread cannot be joined: it is let go and ends on its own.
    void Release()
    {
        Stop();
        if (!OnWorker())
            return;
        std::lock_guard<std::mutex> jl(m_joinMutex);
        if (m_thread.joinable())
            m_thread.detach();
    }

private:
    // The worker sets its id as it begins, so the id is read under the same lock.
    bool OnWorker()
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        return std::this_thread::get_id() == m_workerId;
    }

    void Run()
    {
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_workerId = std::this_thread::get_id();
        }
        if (m_header.wSystemFormat == SYSFMT_RTP)
            CRtpIngest(m_queue, m_output).Run();
        else
            CDemuxIngest(m_header, m_queue, m_output).Run();
        m_queue.Close();
    }

    // Set at construction, read by any thread.
    const STMEDIAHEADER m_header;
    const std::vector<uint8_t> m_rawStart;

    CInputQueue m_queue; // the callers' threads fill it, the transform thread reads it
    CRtpOutput m_output; // its callback pair any thread, the rest the transform thread

    std::mutex m_mutex; // guards the two fields below; never held with another of the transform's locks
    bool m_bStarted = false;
    std::thread::id m_workerId; // set by the worker as it begins

    std::mutex m_joinMutex; // guards m_thread: Stop and Release may come from two caller threads
    std::thread m_thread;   // set once by Start, then joined or let go under m_joinMutex
};

// The container a byte stream starts with: a pack header (PS), a sync byte every 188 bytes as far
// as the bytes go (TS), a RIFF AVI header; 0 for anything else.
uint16_t SniffSystemFormat(const uint8_t* p, size_t len)
{
    if (len >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0xBA)
        return SYSFMT_PS;
    if (len >= 12 && memcmp(p, "RIFF", 4) == 0 && memcmp(p + 8, "AVI ", 4) == 0)
        return SYSFMT_AVI;
    if (len >= 4 && p[0] == 0x47 && (p[1] & 0x80) == 0)
        return SYSFMT_TS;
    return 0;
}

std::mutex g_liveMutex; // guards g_live; taken alone, never while a transform's lock is held
std::map<REMUXA_HANDLE, std::shared_ptr<CTransform>> g_live; // handles not yet released

// A call in progress keeps the transform alive even if another thread releases the handle meanwhile.
std::shared_ptr<CTransform> Find(REMUXA_HANDLE h)
{
    std::lock_guard<std::mutex> lk(g_liveMutex);
    auto it = g_live.find(h);
    return it == g_live.end() ? nullptr : it->second;
}

} // namespace

int REMUXA_Create(REMUXA_HANDLE* phHandle, STTRANSPARAM* pParam)
{
    if (!phHandle || !pParam || !pParam->pHeader || pParam->nHeaderLen < MK_MEDIAHEADER_SIZE)
        return REMUXA_ERR_PARAM;
    STMEDIAHEADER header;
    std::vector<uint8_t> rawStart;
    if (!ReadMediaHeader(pParam->pHeader, pParam->nHeaderLen, &header)) {
        // A file without the media header starts with its container: the header is its first bytes.
        const uint16_t sys = SniffSystemFormat(pParam->pHeader, MK_MEDIAHEADER_SIZE);
        if (!sys)
            return REMUXA_ERR_PARAM;
        header = MakeMediaHeader(sys, 0, 0);
        rawStart.assign(pParam->pHeader, pParam->pHeader + MK_MEDIAHEADER_SIZE);
    }
    if (pParam->nTargetType != REMUXA_TARGET_RTP)
        return REMUXA_ERR_PARAM;
    switch (header.wSystemFormat) {
    case SYSFMT_PS:
    case SYSFMT_TS:
    case SYSFMT_AVI:
    case SYSFMT_RTP: break;
    default: return REMUXA_ERR_SYSTEM;
    }
    std::shared_ptr<CTransform> t;
    try {
        t = std::make_shared<CTransform>(header, std::move(rawStart), pParam->nBufferSize);
    } catch (...) {
        return REMUXA_ERR_RESOURCE;
    }
    std::lock_guard<std::mutex> lk(g_liveMutex);
    g_live[t.get()] = t;
    *phHandle = t.get();
    return REMUXA_OK;
}

int REMUXA_RegisterDetailDataCallBack(REMUXA_HANDLE hHandle, REMUXA_DetailDataCallBack pfn, void* pUser)
{
    auto t = Find(hHandle);
    if (!t)
        return REMUXA_ERR_PARAM;
    t->SetCallBack(pfn, pUser);
    return REMUXA_OK;
}

int REMUXA_Start(REMUXA_HANDLE hHandle, int, int)
{
    auto t = Find(hHandle);
    return t ? t->Start() : REMUXA_ERR_PARAM;
}

int REMUXA_InputData(REMUXA_HANDLE hHandle, int nType, const uint8_t* pData, int nLen)
{
    if (!pData || nLen <= 0)
        return REMUXA_ERR_PARAM;
    auto t = Find(hHandle);
    return t ? t->Input(pData, size_t(nLen), nType == REMUXA_INPUT_WHOLE) : REMUXA_ERR_PARAM;
}

int REMUXA_Stop(REMUXA_HANDLE hHandle)
{
    auto t = Find(hHandle);
    return t ? t->Stop() : REMUXA_ERR_PARAM;
}

int REMUXA_Release(REMUXA_HANDLE hHandle)
{
    std::shared_ptr<CTransform> t;
    {
        std::lock_guard<std::mutex> lk(g_liveMutex);
        auto it = g_live.find(hHandle);
        if (it == g_live.end())
            return REMUXA_ERR_PARAM;
        t = std::move(it->second);
        g_live.erase(it);
    }
    t->Release();
    return REMUXA_OK;
}
