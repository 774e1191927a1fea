#include "FluminoResources.h"

#include <QtGlobal>

#include <atomic>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterFluminoPictures()
{
    Q_INIT_RESOURCE(FluminoPictures);
}

void InitFluminoResources()
{
    static std::atomic<bool> s_bDone{false};
    if (!s_bDone.exchange(true))
        RegisterFluminoPictures();
}
