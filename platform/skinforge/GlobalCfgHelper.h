// The suite-wide settings file "GlobalConfig.xml": the interface language, shared by the
// player (which writes it at exit) and the companion programs (which read it), and the budget of
// decoded pictures the player's playback library keeps (an optional element, written only when set).
//
//   <?xml version="1.0" encoding="UTF-8" ?>
//   <GlobalConfig>
//       <Language>2</Language>
//       <DecodedFrameBudgetMB>1024</DecodedFrameBudgetMB>
//   </GlobalConfig>
#pragma once

#include "SkinforgeTypes.h"

#include <QString>

class GlobalCfgHelper {
public:
    // The budgets a file may set: below a few pictures of a big recording stepping back would decode
    // the same group over and over; above, a mistyped value would let the caches take the machine.
    static constexpr int kMinDecodedFrameBudgetMb = 64;
    static constexpr int kMaxDecodedFrameBudgetMb = 65536;

    GlobalCfgHelper() = default;

    // Fills pConfig from the file. False, leaving *pConfig untouched, when the file is
    // missing, unreadable, not this layout, or names a language other than 1 or 2. A budget that
    // is missing, not a whole number or out of range reads as 0.
    static bool ReadConfigFile(const QString& strPath, AllGlobalConfig* pConfig);
    // Writes pConfig to the file, replacing it only once the new text is complete.
    static bool WriteConfigFile(const QString& strPath, AllGlobalConfig* pConfig);
    // The companion programs' language when the command line names none: the one of "GlobalConfig.xml"
    // in ConfigFolder(), else Simplified Chinese when nSystemLangId is 2052, else English.
    static int ReadLanguageOrSystem(int nSystemLangId);
};
