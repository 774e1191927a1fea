// Recording stand-ins for the libraries under the publishers (TorreServer, HLSTorreServer, Remuxa,
// and the two the source threads use), so the suite sees the calls and their order and can play
// the transform's callback itself.
#include "FakeLibraries.h"

#include "Grabix.h"
#include "HLSTorreServer.h"
#include "Remuxa.h"
#include "TorreClient.h"
#include "TorreServer.h"

#include <cstring>

namespace {
// Stand for a transform and a screen encoder handle; only their addresses count.
char g_transform;
char g_screen;
} // namespace

FakeState& Fake()
{
    static FakeState s;
    return s;
}

// Puts the defaults back under the lock: no create failures, publish id 7, no parameter seen,
// screen capture failing and no callbacks held. Anything a test changed stays until this runs.
void FakeState::Reset()
{
    std::lock_guard<std::mutex> lk(mutex);
    calls.clear();
    pfnDetail = nullptr;
    pDetailUser = nullptr;
    nCreateFailures = 0;
    nCreateResult = 0;
    nPublishId = 7;
    // -1 means no SetPublishParam call has been seen yet, since a real call passes its own type
    // and length.
    lastParamType = -1;
    lastParamLen = -1;
    lastHlsParam[0] = lastHlsParam[1] = 0;
    sent.clear();
    inputTypes.clear();
    nInputResult = 0;
    bScreenWorks = false;
    pfnScreen = nullptr;
    pScreenUser = nullptr;
}

void FakeState::Record(const std::string& call)
{
    std::lock_guard<std::mutex> lk(mutex);
    calls.push_back(call);
}

// Counts exact matches only. With calls {"TRS_Start", "TRS_Stop", "TRS_Start"}, Count("TRS_Start")
// gives 2.
int FakeState::Count(const std::string& call)
{
    std::lock_guard<std::mutex> lk(mutex);
    int n = 0;
    for (const std::string& c : calls)
        n += c == call;
    return n;
}

// Plays the transform's detail callback as the transform would. If no callback is registered, or
// REMUXA_Release has cleared it, the data is dropped.
void FakeState::Deliver(uint16_t type, uint16_t frameType, uint32_t ts, std::vector<uint8_t> data)
{
    // d borrows data's buffer, so the bytes are valid only until the callback returns.
    STDETAILDATA d{data.data(), uint32_t(data.size()), type, frameType, ts};
    if (pfnDetail)
        pfnDetail(&d, pDetailUser);
}

extern "C" {

// The call is recorded before the failure check, so failed attempts count too. With
// nCreateFailures at 2, three calls return -4, -4, then 0.
int TRS_Create(int, int)
{
    Fake().Record("TRS_Create");
    if (Fake().nCreateFailures > 0) {
        --Fake().nCreateFailures;
        return -4;
    }
    return 0;
}
int TRS_Start(int)
{
    Fake().Record("TRS_Start");
    return 0;
}
int TRS_Stop(void)
{
    Fake().Record("TRS_Stop");
    return 0;
}
int TRS_Destory(void)
{
    Fake().Record("TRS_Destory");
    return 0;
}
int TRS_CreatePublish(const STPUBLISHINFO*)
{
    Fake().Record("TRS_CreatePublish");
    return Fake().nPublishId;
}
int TRS_SetMsgCallBack(int, TRS_MsgCallBack, void*)
{
    Fake().Record("TRS_SetMsgCallBack");
    return 0;
}
int TRS_SetPublishParam(int, int nType, const void*, int nLen)
{
    Fake().Record("TRS_SetPublishParam");
    Fake().lastParamType = nType;
    Fake().lastParamLen = nLen;
    return 0;
}
int TRS_StartPublish(int)
{
    Fake().Record("TRS_StartPublish");
    return 0;
}
// The bytes are copied into sent in arrival order and not added to calls, so Count never sees data
// input.
int TRS_InputData(int, int, const uint8_t* p, int n)
{
    Fake().sent.push_back(std::vector<uint8_t>(p, p + n));
    return 0;
}
int TRS_StopPublish(int)
{
    Fake().Record("TRS_StopPublish");
    return 0;
}
int TRS_DestoryPublish(int)
{
    Fake().Record("TRS_DestoryPublish");
    return 0;
}
int TRS_GetPort(void)
{
    return 0;
}

int HLS_TRS_Create(int, int)
{
    Fake().Record("HLS_TRS_Create");
    return 0;
}
int HLS_TRS_Start(int)
{
    Fake().Record("HLS_TRS_Start");
    return 0;
}
int HLS_TRS_Stop(void)
{
    Fake().Record("HLS_TRS_Stop");
    return 0;
}
int HLS_TRS_Destory(void)
{
    Fake().Record("HLS_TRS_Destory");
    return 0;
}
int HLS_TRS_CreatePublish(const STPUBLISHINFO*)
{
    Fake().Record("HLS_TRS_CreatePublish");
    return Fake().nPublishId;
}
int HLS_TRS_SetMsgCallBack(int, HLS_TRS_MsgCallBack, void*)
{
    Fake().Record("HLS_TRS_SetMsgCallBack");
    return 0;
}
int HLS_TRS_SetPublishParam(int, int nType, const void* p, int nLen)
{
    Fake().Record("HLS_TRS_SetPublishParam");
    Fake().lastParamType = nType;
    Fake().lastParamLen = nLen;
    // Only an 8-byte parameter is kept. Any other length leaves lastHlsParam as it was.
    if (p && nLen == 8)
        memcpy(Fake().lastHlsParam, p, 8);
    return 0;
}
int HLS_TRS_StartPublish(int)
{
    Fake().Record("HLS_TRS_StartPublish");
    return 0;
}
int HLS_TRS_InputData(int, int, const uint8_t* p, int n)
{
    Fake().sent.push_back(std::vector<uint8_t>(p, p + n));
    return 0;
}
int HLS_TRS_StopPublish(int)
{
    Fake().Record("HLS_TRS_StopPublish");
    return 0;
}
int HLS_TRS_DestoryPublish(int)
{
    Fake().Record("HLS_TRS_DestoryPublish");
    return 0;
}
int HLS_TRS_GetPort(void)
{
    return 0;
}

// Always succeeds and gives out the address of g_transform as the handle.
int REMUXA_Create(REMUXA_HANDLE* ph, STTRANSPARAM*)
{
    Fake().Record("REMUXA_Create");
    *ph = &g_transform;
    return 0;
}
int REMUXA_RegisterDetailDataCallBack(REMUXA_HANDLE, REMUXA_DetailDataCallBack pfn, void* pUser)
{
    Fake().Record("REMUXA_RegisterDetailDataCallBack");
    Fake().pfnDetail = pfn;
    Fake().pDetailUser = pUser;
    return 0;
}
int REMUXA_Start(REMUXA_HANDLE, int, int)
{
    Fake().Record("REMUXA_Start");
    return 0;
}
// Each input goes to both calls and inputTypes. Its result is nInputResult, which lets a test make
// input fail.
int REMUXA_InputData(REMUXA_HANDLE, int nType, const uint8_t*, int)
{
    Fake().Record("REMUXA_InputData");
    std::lock_guard<std::mutex> lk(Fake().mutex);
    Fake().inputTypes.push_back(nType);
    return Fake().nInputResult;
}
int REMUXA_Stop(REMUXA_HANDLE)
{
    Fake().Record("REMUXA_Stop");
    return 0;
}
int REMUXA_Release(REMUXA_HANDLE)
{
    Fake().Record("REMUXA_Release");
    // Clearing the callback makes any later Deliver a no-op, as it would be once a transform is
    // gone.
    Fake().pfnDetail = nullptr;
    return 0;
}

// The source threads' other libraries are not exercised here.
int TRC_Create(const char*, int)
{
    return -1;
}
int TRC_Open(int, TRC_DataCallBack, void*)
{
    return -1;
}
int TRC_SetMsgCallBack(int, TRC_MsgCallBack, void*)
{
    return -1;
}
int TRC_Close(int)
{
    return -1;
}
int TRC_Destroy(int)
{
    return -1;
}
GRABIX_HANDLE Grabix_CreateHandle(void)
{
    Fake().Record("Grabix_CreateHandle");
    // The handle is non-null only while bScreenWorks is set, so a test chooses whether screen
    // capture can be created.
    return Fake().bScreenWorks ? static_cast<GRABIX_HANDLE>(&g_screen) : nullptr;
}
int Grabix_RegisterStreamCallBack(GRABIX_HANDLE, GRABIX_StreamCallBack pfn, void* pUser)
{
    std::lock_guard<std::mutex> lk(Fake().mutex);
    // The callback and user pointer are stored even when the call reports failure.
    Fake().pfnScreen = pfn;
    Fake().pScreenUser = pUser;
    return Fake().bScreenWorks ? 0 : -1;
}
int Grabix_SetStreamPara(GRABIX_HANDLE, const STGRABIXPARAM*)
{
    return Fake().bScreenWorks ? 0 : -1;
}
int Grabix_Start(GRABIX_HANDLE)
{
    Fake().Record("Grabix_Start");
    return Fake().bScreenWorks ? 0 : -1;
}
int Grabix_Stop(GRABIX_HANDLE)
{
    Fake().Record("Grabix_Stop");
    return Fake().bScreenWorks ? 0 : -1;
}
// Unlike create, start and stop, destroying the handle is not recorded.
int Grabix_DestroyHandle(GRABIX_HANDLE)
{
    return Fake().bScreenWorks ? 0 : -1;
}
}
