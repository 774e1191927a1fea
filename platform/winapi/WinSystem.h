// System language and window stacking, in place of GetSystemDefaultLangID and SetWindowPos.
#pragma once

#include "WinTypes.h"

class QLocale;
class QWidget;

typedef WORD LANGID;

constexpr LANGID LANGID_ZH_CN = 2052; // Simplified Chinese
constexpr LANGID LANGID_ZH_TW = 1028; // Traditional Chinese
constexpr LANGID LANGID_EN_US = 1033; // English, and every other language

// The language of the user's locale (LANG / LC_*): 2052 for Simplified Chinese,
// 1028 for Traditional Chinese, 1033 for anything else.
LANGID GetSystemDefaultLangID();
LANGID LangIdFromLocale(const QLocale& locale);

// Keeps a top-level window above the others (or stops doing so) through
// Qt::WindowStaysOnTopHint; a visible window stays visible. False for null.
bool SetWindowTopMost(QWidget* pWnd, bool bTopMost);
bool IsWindowTopMost(const QWidget* pWnd);
