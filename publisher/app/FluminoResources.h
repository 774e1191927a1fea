// Flumino's compiled-in pictures live in a static library: register them before the first use. Any
// number of calls, from the GUI thread.
#pragma once

void InitFluminoResources();
