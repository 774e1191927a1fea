// Until the file-edit library is built: no handle, so nothing can be merged.
#include "CClipwrightHandle.h"

const ClipwrightApi& ClipwrightLibraryApi()
{
    static const ClipwrightApi api{};
    return api;
}
