/*
 * Maps the user's locale to one of three Windows language IDs, and switches a widget's stay-on-top
 * flag while keeping it visible.
 */
#include "WinSystem.h"

#include <QLocale>
#include <QWidget>

LANGID LangIdFromLocale(const QLocale& locale)
{
    // Every language but Chinese maps to English, 1033.
    if (locale.language() != QLocale::Chinese) {
        return LANGID_EN_US;
    }
    // Chinese in Traditional Han script, e.g. zh_TW, gives 1028; Chinese in any other script gives
    // 2052.
    if (locale.script() == QLocale::TraditionalHanScript) {
        return LANGID_ZH_TW;
    }
    return LANGID_ZH_CN;
}

LANGID GetSystemDefaultLangID()
{
    return LangIdFromLocale(QLocale::system());
}

bool SetWindowTopMost(QWidget* pWnd, bool bTopMost)
{
    if (pWnd == nullptr) {
        return false;
    }
    // Returning early keeps an unchanged window from being shown again.
    if (IsWindowTopMost(pWnd) == bTopMost) {
        return true;
    }
    // Changing a window flag hides the window; show it again as it was.
    const bool bVisible = pWnd->isVisible();
    pWnd->setWindowFlag(Qt::WindowStaysOnTopHint, bTopMost);
    if (bVisible) {
        pWnd->show();
    }
    return true;
}

bool IsWindowTopMost(const QWidget* pWnd)
{
    return pWnd != nullptr && pWnd->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}
