// Texts and fonts of the main window in the configured language, and the language switch.
#include "CPlorvexDlg.h"

#include "CDlgShow.h"
#include "SyncPlayProgressDlg.h"
#include "SyncPlayProgressFullScreenDlg.h"
#include "CPlayWndLayoutMenu.h"
#include "CPlaylist.h"
#include "PlayListSearchBar.h"
#include "CToolsMenu.h"
#include "CustomPlayerSlider.h"

#include "CLanguageParser.h"
#include "QtTranslation.h"
#include "SkinforgeTypes.h"
#include "TextLabel.h"
#include "WidgetsEx.h"

#include <QAction>
#include <QCoreApplication>
#include <QFontMetrics>

// Loads the string file and the Qt translator for the configured language, then restyles the
// labels, resets their texts and menus, and has each existing child window translate itself.
// Returns false only when there is no language parser; the children's results are ignored.
bool CPlorvexDlg::ReTranslateUI()
{
    CLanguageParser* pParser = CLanguageParser::GetInstance();
    if (!pParser)
        return false;
    pParser->LoadStringFile(m_PlayerConfig.Language);
    InstallQtTranslator(m_PlayerConfig.Language);
    const QString strFamily = pParser->CurrentLanguageTypeStr();
    const QString strArial = QStringLiteral("Arial");

    // Each row gives a label's colour, point size and weight, and whether it uses the language's
    // own font family or Arial. A row whose label is null is skipped.
    const struct {
        TextLabel* pLabel;
        QColor clr;
        bool bLanguageFamily;
        int nPointSize;
        bool bBold;
    } aFonts[] = {
        {m_pLabelTitle, QColor(208, 211, 222), false, 14, true},
        {m_pLabelPlaylist, QColor(206, 207, 208), true, 12, true},
        {m_pLabelPlayedTime, QColor(163, 167, 169), false, 10, false},
        {m_pLabelTotalTime, QColor(163, 167, 169), false, 10, false},
        {m_pLabelPlayState, QColor(141, 147, 150), true, 12, false},
        {m_pLabelFileName, QColor(141, 147, 150), true, 12, false},
        {m_pLabelFrameNum, QColor(88, 99, 104), false, 12, false},
    };
    for (const auto& item : aFonts)
        if (item.pLabel)
            item.pLabel->SetFontCfg(item.clr, item.bLanguageFamily ? strFamily : strArial, item.nPointSize, item.bBold);

    // The time labels are 50 pixels wide; where the font's digits are wider than that (the Arial
    // substitutes on Linux are), they widen just enough that "00:00:00" is not clipped.
    for (TextLabel* pLabel : {m_pLabelPlayedTime, m_pLabelTotalTime}) {
        if (!pLabel)
            continue;
        // If "00:00:00" measures 52 px, the width becomes 56; if it measures 40 px, the 50 px
        // floor wins. Setting the minimum and maximum to the same value fixes the width.
        const int nWidth = qMax(50, QFontMetrics(pLabel->font()).horizontalAdvance(QStringLiteral("00:00:00")) + 4);
        pLabel->setMinimumWidth(nWidth);
        pLabel->setMaximumWidth(nWidth);
    }

    // The window title and the title label share this one translated string.
    const QString strTitle = QCoreApplication::translate("pThis", "Ostrana Player");
    setWindowTitle(strTitle);
    if (m_pLabelTitle)
        m_pLabelTitle->setText(strTitle);
    if (m_pLabelPlaylist) {
        QString strPlaylist;
        // "Playlist" is passed as the default text for this key.
        CLanguageParser::FindString("IDS_Global_Playlist", strPlaylist, QStringLiteral("Playlist"));
        m_pLabelPlaylist->setText(strPlaylist);
    }

    ReTranslateButtonTips();
    ReTranslateMenus();

    // The menus get the language's font family at 10 points, regular weight and not italic. This
    // is set after ReTranslateMenus has rebuilt their texts.
    QFont menuFont(strFamily);
    menuFont.setPointSize(10);
    menuFont.setWeight(QFont::Normal);
    menuFont.setItalic(false);
    m_Menus.SetFont(menuFont);

    // The children that exist now; the settings, watermark and ruler windows come with later parts.
    if (m_pToolsMenu)
        m_pToolsMenu->ReTranslateUI();
    if (m_pPlayWndLayoutMenu)
        m_pPlayWndLayoutMenu->ReTranslateUI();
    if (m_pSyncPlayProgressDlg)
        m_pSyncPlayProgressDlg->ReTranslateUI();
    if (m_pSyncPlayProgressFullScreenDlg)
        m_pSyncPlayProgressFullScreenDlg->ReTranslateUI();
    if (m_pDlgShow)
        m_pDlgShow->ReTranslateUI();
    if (m_pPlaylist)
        m_pPlaylist->ReTranslateUI();
    if (m_pPlayListSearchBar)
        m_pPlayListSearchBar->ReTranslateUI();
    if (m_pSliderTips)
        m_pSliderTips->ReTranslateUI();
    return true;
}

bool CPlorvexDlg::On_ChangeLanguageCN_EN()
{
    // Only Chinese and English swap with each other. Any other language stays as it is, but the UI
    // is still re-translated.
    if (m_PlayerConfig.Language == LANGUAGE_TYPE_CHS)
        m_PlayerConfig.Language = LANGUAGE_TYPE_EN;
    else if (m_PlayerConfig.Language == LANGUAGE_TYPE_EN)
        m_PlayerConfig.Language = LANGUAGE_TYPE_CHS;
    ReTranslateUI();
    return true;
}

bool CPlorvexDlg::On_SwitchLanguage(QAction* pAction)
{
    int nLanguage = 0;
    // Only the two language actions are recognised; any other action returns false and changes
    // nothing.
    if (pAction == m_Menus.m_pActLangChinese)
        nLanguage = LANGUAGE_TYPE_CHS;
    else if (pAction == m_Menus.m_pActLangEnglish)
        nLanguage = LANGUAGE_TYPE_EN;
    else
        return false;
    // Choosing the language already in use returns true without translating again.
    if (nLanguage == m_PlayerConfig.Language)
        return true;
    m_PlayerConfig.Language = nLanguage;
    ReTranslateUI();
    return true;
}
