// The player's compiled-in pictures (":/Resources/...") live in the static library PlayerCore; a static
// library's resources register only when something asks for them, so every widget that loads one
// calls this first. Cheap after the first call.
#pragma once

void InitPlayerResources();
