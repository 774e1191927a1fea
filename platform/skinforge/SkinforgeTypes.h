// Plain types shared by every program of the suite.
#pragma once

#include <stdint.h>

// The user-interface language of every deliverable.
enum ELanguageType {
    LANGUAGE_TYPE_CHS = 1, // Simplified Chinese
    LANGUAGE_TYPE_EN = 2,  // English, the default
};

// The suite-wide settings kept in "GlobalConfig.xml".
struct AllGlobalConfig {
    int32_t nLanguage = LANGUAGE_TYPE_EN;
    // Megabytes of decoded pictures the playback library may keep for stepping back, for all of a
    // program's windows together; 0 when the file sets none (or none that can be used): the library's
    // own default.
    int32_t nDecodedFrameBudgetMb = 0;
};
