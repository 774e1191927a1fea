// The player's settings: three pages chosen by picture buttons — General (stay on top, locate mode,
// keep the playlist), Capture (snapshot format and folder, continuous capture) and Hot Keys (19
// fields). The main window hands a PlayerSetInfo in before each showing and reads it back when the
// dialog emits ApplyPlayerSetting (Apply, or OK). Nothing is applied before that; the Restore
// buttons only fill the fields.
#pragma once

#include "CustomDialog.h"
#include "PlayerSetInfo.h"

class CHotKeyEdit;
class CSkinButton;
class QAbstractButton;
class QButtonGroup;
class QCheckBoxEx;
class QComboBoxEx;
class QDoubleSpinBoxEx;
class QHBoxLayout;
class QLineEditEx;
class QRadioButtonEx;
class QScrollArea;
class QVBoxLayout;
class TextLabel;

class CPlayerSetDlg : public CustomDialog {
    Q_OBJECT
public:
    explicit CPlayerSetDlg(QWidget* pParent = nullptr);
    ~CPlayerSetDlg() override;

    // Builds the dialog and shows the General page; false when the form or a group is missing.
    bool Init();
    void UnInit() {}

    // Fields into the widgets, clamped to what they can show; false for null.
    bool SetPlayerSetInfo(const PlayerSetInfo* pInfo);
    // Everything but the hot keys as last handed in or applied; the hot keys as the fields show them.
    bool GetPlayerSetInfo(PlayerSetInfo* pInfo) const;

    // 2 Capture, 3 Hot Keys, any other the General page.
    void ShowPage(int nPage);

    bool ConnectSignals() override;
    bool InitBkgs() override;

    // For tests.
    int CurrentPage() const;
    CSkinButton* PageButton(int nPage) const;
    CHotKeyEdit* HotKeyEdit(int nIndex) const
    {
        return nIndex >= 0 && nIndex < HOT_KEY_COUNT ? m_apHotKeys[nIndex] : nullptr;
    }
    QRadioButtonEx* TopRadio(int nMode) const;
    QRadioButtonEx* LocateRadio(int nMode) const;
    QCheckBoxEx* KeepPlaylistCheck() const { return m_pCheckExitSavePlaylistFiles; }
    QComboBoxEx* SaveTypeCombo() const { return m_pComboSaveType; }
    QComboBoxEx* ConCapModeCombo() const { return m_pComboConCapMode; }
    QLineEditEx* CapPicFolderEdit() const { return m_pEditCapPicFolder; }
    QDoubleSpinBoxEx* GapSpin() const { return m_pSpinConCapGap; }
    QDoubleSpinBoxEx* MaxNumSpin() const { return m_pSpinConCapMaxNum; }
    TextLabel* ConCapUnitLabel() const { return m_pLabelConCapUnit; }
    CSkinButton* ResetButton(int nPage) const;
    CSkinButton* BrowseButton() const { return m_pBtnCapSaveFolder; }

signals:
    void ApplyPlayerSetting();

public slots:
    bool On_OK() override;
    bool On_Cancel() override;
    bool On_Apply() override;
    bool On_ShowPage(QAbstractButton* pButton);
    bool On_BrowserCapPicFolder();
    bool On_ResetCommon();
    bool On_ResetCapPic();
    bool On_ResetHotKeys();
    // A combination another field already shows is refused: the sender goes back to its saved key.
    bool On_NewHotKey(CHotKeyEdit* pSender, int nKey, int nUnused);
    bool On_ConCapModeChanged(int nIndex);

protected:
    using CustomDialog::ReTranslateUI;
    using CustomDialog::SetupUI;
    bool SetupUI(QWidget* pContent);
    bool InitGroups();
    void ReTranslateUI(QWidget* pContent);
    // The folder chooser; virtual so a test can answer it.
    virtual QString BrowseFolder(const QString& strTitle, const QString& strStart);

private:
    bool SetupCommonPage();
    bool SetupCapPicPage();
    bool SetupHotKeysPage();
    void ReTranslateHotKeys();

    PlayerSetInfo m_SetInfo;
    QButtonGroup* m_pPageGroup = nullptr;
    QButtonGroup* m_pTopModeGroup = nullptr;
    QButtonGroup* m_pLocateModeGroup = nullptr;

    QVBoxLayout* verticalLayout = nullptr;
    QWidget* m_pConfigPageHead = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    CSkinButton* m_pBtnCommonConfig = nullptr;
    CSkinButton* m_pBtnCapPic = nullptr;
    CSkinButton* m_pBtnHotKeys = nullptr;
    QWidget* m_pConfigPageBody = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;

    QWidget* m_pCommonConfigPage = nullptr;
    TextLabel* m_pLabelTopMode = nullptr;
    QRadioButtonEx* m_pRadioPlayTop = nullptr;
    QRadioButtonEx* m_pRadioNeverTop = nullptr;
    QRadioButtonEx* m_pRadioAlwaysTop = nullptr;
    TextLabel* m_pLabelPlayLocateMode = nullptr;
    QRadioButtonEx* m_pRadioTimeStampLocate = nullptr;
    QRadioButtonEx* m_pRadioFrameLocate = nullptr;
    QCheckBoxEx* m_pCheckExitSavePlaylistFiles = nullptr;
    // Never shown: they only carry their flags through the dialog.
    QCheckBoxEx* m_pCheckExitSavePlayProgress = nullptr;
    QCheckBoxEx* m_pCheckAutoShowGuide = nullptr;
    QCheckBoxEx* m_pCheckAutoAddSimilarFiles = nullptr;
    CSkinButton* m_pBtnResetCommon = nullptr;

    QWidget* m_pCapPicPage = nullptr;
    TextLabel* m_pLabelOutputType = nullptr;
    TextLabel* m_pLabelSaveType = nullptr;
    QComboBoxEx* m_pComboSaveType = nullptr;
    TextLabel* m_pLabelSaveFolder = nullptr;
    QLineEditEx* m_pEditCapPicFolder = nullptr;
    CSkinButton* m_pBtnCapSaveFolder = nullptr;
    TextLabel* m_pLabelConCapSet = nullptr;
    TextLabel* m_pLabelConCapMode = nullptr;
    QComboBoxEx* m_pComboConCapMode = nullptr;
    TextLabel* m_pLabelConCapSpace = nullptr;
    QDoubleSpinBoxEx* m_pSpinConCapGap = nullptr;
    TextLabel* m_pLabelConCapUnit = nullptr;
    TextLabel* m_pLabelConCapMaxNum = nullptr;
    QDoubleSpinBoxEx* m_pSpinConCapMaxNum = nullptr;
    CSkinButton* m_pBtnResetCapPic = nullptr;

    QScrollArea* m_pHotKeysPage = nullptr;
    QWidget* m_pHotKeysContainer = nullptr;
    // In EHotKeyIndex order.
    TextLabel* m_apHotKeyLabels[HOT_KEY_COUNT] = {};
    CHotKeyEdit* m_apHotKeys[HOT_KEY_COUNT] = {};
    CSkinButton* m_pBtnResetHotKeys = nullptr;
};
