#include "FluminoResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterFluminoPictures()
{
    Q_INIT_RESOURCE(FluminoPictures);
}

void InitFluminoResources()
{
    static bool s_bDone = false;
    if (!s_bDone) {
        s_bDone = true;
        RegisterFluminoPictures();
    }
}
