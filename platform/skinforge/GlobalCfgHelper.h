// The suite-wide settings file "GlobalConfig.xml": the interface language, shared by the
// player (which writes it at exit) and the companion programs (which read it).
//
//   <?xml version="1.0" encoding="UTF-8" ?>
//   <GlobalConfig>
//       <Language>2</Language>
//   </GlobalConfig>
#pragma once

#include "SkinforgeTypes.h"

#include <QString>

class GlobalCfgHelper {
public:
    GlobalCfgHelper() = default;

    // Fills pConfig from the file. False, leaving *pConfig untouched, when the file is
    // missing, unreadable, not this layout, or names a language other than 1 or 2.
    static bool ReadConfigFile(const QString& strPath, AllGlobalConfig* pConfig);
    // Writes pConfig to the file, replacing it only once the new text is complete.
    static bool WriteConfigFile(const QString& strPath, AllGlobalConfig* pConfig);
    // The companion programs' language when the command line names none: the one of "GlobalConfig.xml"
    // in ConfigFolder(), else Simplified Chinese when nSystemLangId is 2052, else English.
    static int ReadLanguageOrSystem(int nSystemLangId);
};
