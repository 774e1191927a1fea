#include "SnippraResources.h"

#include <QtGlobal>

#include <atomic>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterSnippraPictures()
{
    Q_INIT_RESOURCE(SnippraPictures);
}

void InitSnippraResources()
{
    static std::atomic<bool> s_bDone{false};
    if (!s_bDone.exchange(true))
        RegisterSnippraPictures();
}
