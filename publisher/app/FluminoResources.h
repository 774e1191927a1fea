// Flumino's compiled-in pictures live in a static library: register them before the first use.
#pragma once

void InitFluminoResources();
