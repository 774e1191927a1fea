// What the files of the fisheye window share (internal to the library).
#pragma once

#include "CLanguageParser.h"

#include <QString>

namespace orbiscope {

// How long the PTZ outlines stay shown once something shows them (a view change, steering, play).
constexpr int kOutlineMs = 5000;

// "Volume: 50%" in the current language.
inline QString VolumeText(int nVolume)
{
    return QString::asprintf("%s: %d%%", Language::Text("IDS_Global_SoundVolume", "Volume").toUtf8().constData(),
                             nVolume);
}

} // namespace orbiscope
