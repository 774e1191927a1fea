// The merge tool's calls bound to the real file-edit library.
#include "CClipwrightHandle.h"

#include "Clipwright.h"

const ClipwrightApi& ClipwrightLibraryApi()
{
    // Each entry converts the long handle back to the library's handle type before calling the
    // library.
    static const ClipwrightApi api{
        []() { return long(CLIPWRIGHT_CreateHandle()); },
        [](long lHandle) { return CLIPWRIGHT_ClearMergeList(CLIPWRIGHT_HANDLE(lHandle)); },
        [](long lHandle, const char* szPath, int nBegin, int nEnd) {
            // Negative times are clamped to 0 before the unsigned conversion, so -5 becomes 0
            // instead of wrapping.
            return CLIPWRIGHT_AddToMergeList(CLIPWRIGHT_HANDLE(lHandle), szPath, uint32_t(qMax(nBegin, 0)),
                                             uint32_t(qMax(nEnd, 0)));
        },
        [](long lHandle, const char* szDst) { return CLIPWRIGHT_MergeFileInList(CLIPWRIGHT_HANDLE(lHandle), szDst); },
        [](long lHandle, int* pnPercent) { return CLIPWRIGHT_GetPercent(CLIPWRIGHT_HANDLE(lHandle), pnPercent); },
        [](long lHandle) { return CLIPWRIGHT_Stop(CLIPWRIGHT_HANDLE(lHandle)); },
    };
    // The table is built once, on the first call, and the same object is returned every time.
    return api;
}
