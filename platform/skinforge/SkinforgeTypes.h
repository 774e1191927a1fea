// Plain types shared by every program of the suite.
#pragma once

#include <stdint.h>

// The user-interface language of every deliverable.
enum ELanguageType {
    LANGUAGE_TYPE_CHS = 1, // Simplified Chinese
    LANGUAGE_TYPE_EN = 2,  // English, the default
};

// The suite-wide settings kept in "GlobalConfig.xml": only the language.
struct AllGlobalConfig {
    int32_t nLanguage = LANGUAGE_TYPE_EN;
};
