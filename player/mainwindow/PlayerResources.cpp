#include "PlayerResources.h"

#include <QtGlobal>

#include <atomic>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterPlayerPictures()
{
    Q_INIT_RESOURCE(PlayerPictures);
}

void InitPlayerResources()
{
    static std::atomic<bool> s_bDone{false};
    if (!s_bDone.exchange(true))
        RegisterPlayerPictures();
}
