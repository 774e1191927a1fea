/*
 * Builds a three-page settings dialog (general, capture, hot keys) whose header buttons switch the
 * visible page through ShowPage. SetPlayerSetInfo copies a PlayerSetInfo into m_SetInfo and into
 * the widgets. On_Apply reads the widgets back into m_SetInfo and emits ApplyPlayerSetting; OK
 * applies and then closes, while Cancel only closes. Hot keys bypass m_SetInfo: GetPlayerSetInfo
 * reads them from the fields at call time, so they include edits never applied. Init builds,
 * groups, skins, connects and translates in that order, since each step uses what the earlier ones
 * created.
 */
#include "CPlayerSetDlg.h"

#include "CHotKeyEdit.h"
#include "CPlayHelper.h"
#include "DialogCommon.h"
#include "SkinButtons.h"
#include "TextLabel.h"
#include "WidgetsEx.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using DialogCommon::Text;

namespace {

// Grey for the page headings and, through SetCaptionsFontCfg, for every caption beside a field.
const QColor kPageText(150, 157, 163);
const QColor kHotKeyText(20, 34, 40);
// All three pages share this height, so switching pages never resizes the body; the hot-key page
// scrolls its taller content inside it.
constexpr int kPageHeight = 320;
// Upper limits of the gap and max-number spin boxes. SetPlayerSetInfo clamps stored values to the
// same bounds, so a stored gap of 250 shows as 100.
constexpr int kMaxConCapGap = 100;
constexpr int kMaxConCapNum = 200;

// One hot-key row. The field names differ in case from EHotKeyIndex (GoToEnd and GotoEnd), so the
// mapping is this table, never a name built from the other.
struct HotKeyRow {
    // Slot in m_apHotKeys and m_apHotKeyLabels, which is also the index into
    // PlayerSetInfo::HotKeys. pszField and pszLabel are object names; pszKey and pszDefault are
    // the translation key and its fallback caption.
    int nIndex;
    const char* pszField;
    const char* pszLabel;
    const char* pszKey;
    const char* pszDefault;
};

// One column of rows, in this order, each field wide enough for any key it takes: a key with all its
// modifiers is far wider than half the page.
constexpr int kPageWidth = 540;
// Height of each hot-key field. Rows are 30 apart (RowY), leaving 9 pixels between fields.
constexpr int kRowHeight = 21;
constexpr int kMargin = 10;
// Gap between a caption's right edge and the left edge of its field.
constexpr int kCaptionToField = 4;

// Top of row n on the hot-key page: row 0 at 20, row 3 at 110. RowY(HOT_KEY_COUNT) is the first
// free line below the rows, where the Restore button goes.
int RowY(int nRow)
{
    return 20 + 30 * nRow;
}

// Array order is display order (row i sits at RowY(i)), while nIndex picks the storage slot. Rows
// can therefore be reordered without changing which slot a key is saved in.
const HotKeyRow* HotKeyRows()
{
    static const HotKeyRow aRows[HOT_KEY_COUNT] = {
        {EHotKeyIndex::OpenFiles, "m_pHotKey_OpenFiles", "m_pLabelOpenFiles", "IDS_Global_OpenFile_2", "Open File"},
        {EHotKeyIndex::OpenFolder, "m_pHotKey_OpenFolder", "m_pLabelOpenFolder", "IDS_Global_OpenFolder_2",
         "Open Folder"},
        {EHotKeyIndex::OpenURL, "m_pHotKey_OpenURL", "m_pLabelOpenURL", "IDS_Global_OpenURL_2", "Open URL"},
        {EHotKeyIndex::PlayOrPause, "m_pHotKey_PlayOrPause", "m_pLabelPlayOrPause", "IDS_Global_PlayOrPause_2",
         "play Or Pause"},
        {EHotKeyIndex::Stop, "m_pHotKey_Stop", "m_pLabelStop", "IDS_Global_Stop_2", "Stop"},
        {EHotKeyIndex::FrameForward, "m_pHotKey_FrameForward", "m_pLabelNextFrame", "IDS_Global_NextFrame_2",
         "Next Frame"},
        {EHotKeyIndex::FrameBackward, "m_pHotKey_FrameBackward", "m_pLabelLastFrame", "IDS_Global_LastFrame_2",
         "Last Frame"},
        {EHotKeyIndex::VolumeUp, "m_pHotKey_VolumeUp", "m_pLabelSoundUp", "IDS_Global_SoundUp_2", "Volume Up"},
        {EHotKeyIndex::VolumeDown, "m_pHotKey_VolumeDown", "m_pLabelSoundDown", "IDS_Global_SoundDown_2",
         "Volume Down"},
        {EHotKeyIndex::FisheyeExpansion, "m_pHotKey_FisheyeExpansion", "m_pLabelFEC", "IDS_FEC_FisheyeExpansion_2",
         "Fisheye Expansion"},
        {EHotKeyIndex::Fast, "m_pHotKey_Fast", "m_pLabelFast", "IDS_Global_SpeedUp_2", "Fast"},
        {EHotKeyIndex::Slow, "m_pHotKey_Slow", "m_pLabelSlow", "IDS_Global_SpeedDown_2", "Slow"},
        {EHotKeyIndex::RestoreSpeed, "m_pHotKey_RestoreSpeed", "m_pLabelRestoreSpeed",
         "IDS_Global_RestoreCommonSpeed_2", "Restore Common Speed"},
        {EHotKeyIndex::GotoEnd, "m_pHotKey_GoToEnd", "m_pLabelGoToEnd", "IDS_Global_GotoEnd_2", "Go To End"},
        {EHotKeyIndex::GotoBegin, "m_pHotKey_GoToBegin", "m_pLabelGoToStart", "IDS_Global_GotoStart_2", "Go To Start"},
        {EHotKeyIndex::CapPic, "m_pHotKey_CapPic", "m_pLabelCapPic", "IDS_Global_Capture_2", "Capture"},
        {EHotKeyIndex::FullScreen, "m_pHotKey_FullScreen", "m_pLabelFullScreen", "IDS_PlaySetDlg_NormalOrScreen_2",
         "Nomal/Full Screen"},
        {EHotKeyIndex::RepeatAB, "m_pHotKey_RepeatAB", "m_pLabelRepeatAB", "IDS_MainWnd_ABRepeat_2",
         "Repeat A-B Segment"},
        {EHotKeyIndex::Exit, "m_pHotKey_Exit", "m_pLabelExit", "IDS_Global_Exit_2", "Exit"},
    };
    return aRows;
}

// A label aligned right through the right-to-left trick the form has always used.
TextLabel* RightLabel(QWidget* pParent, const QRect& rc)
{
    // The fixed height of 20 overrides the height given in rc, so a 21-high hot-key row still gets
    // a 20-high caption.
    auto* pLabel = new TextLabel(pParent);
    pLabel->setGeometry(rc);
    pLabel->setFixedHeight(20);
    pLabel->setLayoutDirection(Qt::RightToLeft);
    pLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return pLabel;
}

QFont LanguageFont(const QString& strFamily, int nPointSize)
{
    QFont font(strFamily, nPointSize);
    font.setWeight(QFont::Normal);
    return font;
}

int Clamp(int nValue, int nMin, int nMax)
{
    // Brings nValue into [nMin, nMax]: Clamp(0, 1, 100) is 1 and Clamp(250, 1, 100) is 100.
    return std::min(std::max(nValue, nMin), nMax);
}

} // namespace

CPlayerSetDlg::CPlayerSetDlg(QWidget* pParent) : CustomDialog(pParent) {}

CPlayerSetDlg::~CPlayerSetDlg()
{
    // The groups are parentless and hold the buttons without owning them.
    delete m_pPageGroup;
    delete m_pTopModeGroup;
    delete m_pLocateModeGroup;
}

// A failure in the frame, the pages or the groups stops Init before skinning and connecting.
// ConnectSignals needs the m_pPageGroup that InitGroups creates. The dialog opens on the general
// page.
bool CPlayerSetDlg::Init()
{
    if (!CustomDialog::SetupUI(this) || !SetupUI(GetContentWidget()) || !InitGroups())
        return false;
    InitBkgs();
    ConnectSignals();
    CustomDialog::ReTranslateUI(this);
    ReTranslateUI(GetContentWidget());
    ShowPage(1);
    return true;
}

bool CPlayerSetDlg::SetupUI(QWidget* pContent)
{
    if (!pContent)
        return false;
    // A body that is already built is kept: a repeat call returns true without creating the pages
    // again.
    if (verticalLayout)
        return true;
    verticalLayout = new QVBoxLayout(pContent);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout->setSpacing(0);

    m_pConfigPageHead = new QWidget(pContent);
    m_pConfigPageHead->setObjectName(QStringLiteral("m_pConfigPageHead"));
    m_pConfigPageHead->setFixedHeight(85);
    horizontalLayout_3 = new QHBoxLayout(m_pConfigPageHead);
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    // The three page buttons are 64x64, in the order general, capture, hot keys. They take no
    // focus, so the keyboard stays on the page fields.
    for (CSkinButton** ppButton : {&m_pBtnCommonConfig, &m_pBtnCapPic, &m_pBtnHotKeys}) {
        *ppButton = new CSkinButton(m_pConfigPageHead);
        (*ppButton)->setFixedSize(64, 64);
        (*ppButton)->setFocusPolicy(Qt::NoFocus);
        horizontalLayout_3->addWidget(*ppButton);
    }
    m_pBtnCommonConfig->setObjectName(QStringLiteral("m_pBtnCommonConfig"));
    m_pBtnCapPic->setObjectName(QStringLiteral("m_pBtnCapPic"));
    m_pBtnHotKeys->setObjectName(QStringLiteral("m_pBtnHotKeys"));
    verticalLayout->addWidget(m_pConfigPageHead);

    m_pConfigPageBody = new QWidget(pContent);
    m_pConfigPageBody->setObjectName(QStringLiteral("m_pConfigPageBody"));
    verticalLayout_3 = new QVBoxLayout(m_pConfigPageBody);
    verticalLayout_3->setSpacing(3);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    verticalLayout->addWidget(m_pConfigPageBody);
    // Short-circuits: a false from one page skips building the pages after it.
    return SetupCommonPage() && SetupCapPicPage() && SetupHotKeysPage();
}

bool CPlayerSetDlg::SetupCommonPage()
{
    m_pCommonConfigPage = new QWidget(m_pConfigPageBody);
    m_pCommonConfigPage->setObjectName(QStringLiteral("m_pCommonConfigPage"));
    m_pCommonConfigPage->setFixedHeight(kPageHeight);
    // The radio buttons and check boxes take the captions' grey; the default text would vanish on the
    // dark page.
    m_pCommonConfigPage->setStyleSheet(QStringLiteral("QRadioButton, QCheckBox{color: rgb(150, 157, 163);}"));
    QWidget* p = m_pCommonConfigPage;
    m_pLabelTopMode = new TextLabel(p);
    m_pLabelTopMode->setGeometry(80, 16, 300, 20);
    // The first three radios are the top-display choices under the heading at y 16; the last two
    // are the locate choices under the heading at y 126. InitGroups puts each set in its own
    // exclusive group.
    const struct {
        QRadioButtonEx** pp;
        QRect rc;
    } aRadios[] = {{&m_pRadioPlayTop, QRect(100, 40, 200, 16)},
                   {&m_pRadioNeverTop, QRect(100, 70, 200, 16)},
                   {&m_pRadioAlwaysTop, QRect(100, 100, 200, 16)},
                   {&m_pRadioTimeStampLocate, QRect(100, 160, 200, 16)},
                   {&m_pRadioFrameLocate, QRect(100, 190, 200, 16)}};
    for (const auto& r : aRadios) {
        *r.pp = new QRadioButtonEx(p);
        (*r.pp)->setGeometry(r.rc);
        (*r.pp)->setFocusPolicy(Qt::NoFocus);
    }
    m_pLabelPlayLocateMode = new TextLabel(p);
    m_pLabelPlayLocateMode->setGeometry(80, 126, 300, 20);
    const struct {
        QCheckBoxEx** pp;
        QRect rc;
    } aChecks[] = {{&m_pCheckExitSavePlaylistFiles, QRect(80, 220, 200, 16)},
                   {&m_pCheckExitSavePlayProgress, QRect(80, 160, 250, 16)},
                   {&m_pCheckAutoShowGuide, QRect(80, 190, 200, 16)},
                   {&m_pCheckAutoAddSimilarFiles, QRect(80, 220, 200, 16)}};
    // Each time the page is shown, ShowPage(1) hides the boxes for play progress, guide and
    // similar files. Only the playlist box at y 220 stays in view; the hidden boxes are still read
    // by On_Apply and set by Restore.
    for (const auto& c : aChecks) {
        *c.pp = new QCheckBoxEx(p);
        (*c.pp)->setGeometry(c.rc);
        (*c.pp)->setFocusPolicy(Qt::NoFocus);
    }
    // Restore sits at the same spot on the general and capture pages.
    m_pBtnResetCommon = new CSkinButton(p);
    m_pBtnResetCommon->setGeometry(380, 260, 75, 23);
    m_pBtnResetCommon->setFocusPolicy(Qt::NoFocus);
    verticalLayout_3->addWidget(m_pCommonConfigPage);
    return true;
}

bool CPlayerSetDlg::SetupCapPicPage()
{
    m_pCapPicPage = new QWidget(m_pConfigPageBody);
    m_pCapPicPage->setObjectName(QStringLiteral("m_pCapPicPage"));
    m_pCapPicPage->setFixedHeight(kPageHeight);
    QWidget* p = m_pCapPicPage;
    m_pLabelOutputType = new TextLabel(p);
    m_pLabelOutputType->setGeometry(90, 14, 300, 20);
    m_pLabelSaveType = RightLabel(p, QRect(85, 40, 80, 20));
    m_pComboSaveType = new QComboBoxEx(p);
    m_pComboSaveType->setGeometry(190, 40, 101, 22);
    m_pLabelSaveFolder = RightLabel(p, QRect(85, 80, 80, 20));
    m_pEditCapPicFolder = new QLineEditEx(p);
    m_pEditCapPicFolder->setGeometry(190, 80, 161, 24);
    // Read-only: the path changes only through Browse, the capture Restore, or SetPlayerSetInfo.
    m_pEditCapPicFolder->setReadOnly(true);
    m_pEditCapPicFolder->setContextMenuPolicy(Qt::NoContextMenu);
    m_pBtnCapSaveFolder = new CSkinButton(p);
    m_pBtnCapSaveFolder->setGeometry(350, 80, 61, 24);
    m_pBtnCapSaveFolder->setFocusPolicy(Qt::NoFocus);
    m_pLabelConCapSet = new TextLabel(p);
    m_pLabelConCapSet->setGeometry(90, 114, 300, 20);
    m_pLabelConCapMode = RightLabel(p, QRect(65, 150, 100, 20));
    m_pComboConCapMode = new QComboBoxEx(p);
    m_pComboConCapMode->setGeometry(190, 150, 101, 22);
    m_pLabelConCapSpace = RightLabel(p, QRect(85, 190, 80, 20));
    m_pSpinConCapGap = new QDoubleSpinBoxEx(p);
    m_pSpinConCapGap->setGeometry(190, 190, 101, 22);
    // Zero decimals make the double spin box act as an integer field; On_Apply casts its value to
    // int.
    m_pSpinConCapGap->setDecimals(0);
    m_pSpinConCapGap->setMinimum(1);
    // Set, not left to the spin box's default of 99.99 rounded by zero decimals.
    m_pSpinConCapGap->setMaximum(kMaxConCapGap);
    m_pSpinConCapGap->setContextMenuPolicy(Qt::NoContextMenu);
    m_pLabelConCapUnit = new TextLabel(p);
    m_pLabelConCapUnit->setGeometry(300, 192, 100, 20);
    m_pLabelConCapUnit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pLabelConCapMaxNum = RightLabel(p, QRect(15, 230, 150, 20));
    m_pSpinConCapMaxNum = new QDoubleSpinBoxEx(p);
    m_pSpinConCapMaxNum->setGeometry(190, 230, 101, 22);
    m_pSpinConCapMaxNum->setDecimals(0);
    // 1 to 200 frames, showing 100 until SetPlayerSetInfo or Restore sets a value.
    m_pSpinConCapMaxNum->setRange(1, kMaxConCapNum);
    m_pSpinConCapMaxNum->setValue(100);
    m_pSpinConCapMaxNum->setContextMenuPolicy(Qt::NoContextMenu);
    // The input fields take focus by tab and click, unlike the buttons and radios set to NoFocus.
    for (QWidget* pWidget : std::initializer_list<QWidget*>{m_pEditCapPicFolder, m_pComboSaveType, m_pComboConCapMode,
                                                            m_pSpinConCapGap, m_pSpinConCapMaxNum})
        pWidget->setFocusPolicy(Qt::StrongFocus);
    m_pBtnResetCapPic = new CSkinButton(p);
    m_pBtnResetCapPic->setGeometry(380, 260, 75, 23);
    m_pBtnResetCapPic->setFocusPolicy(Qt::NoFocus);
    verticalLayout_3->addWidget(m_pCapPicPage);
    return true;
}

bool CPlayerSetDlg::SetupHotKeysPage()
{
    // A scroll area because the rows need more height than the page. With 19 rows the container is
    // 590 + 23 + 10 = 623 pixels high, against a page of 320.
    m_pHotKeysPage = new QScrollArea(m_pConfigPageBody);
    m_pHotKeysPage->setObjectName(QStringLiteral("m_pHotKeysPage"));
    m_pHotKeysPage->setFixedHeight(kPageHeight);
    m_pHotKeysPage->setFrameShape(QFrame::NoFrame);
    m_pHotKeysPage->setStyleSheet(QStringLiteral("#m_pHotKeysPage{background: transparent;}"));
    m_pHotKeysPage->viewport()->setAutoFillBackground(false);
    m_pHotKeysPage->verticalScrollBar()->setStyleSheet(DialogCommon::DarkScrollBarSheet());
    m_pHotKeysPage->horizontalScrollBar()->setStyleSheet(DialogCommon::DarkScrollBarSheet());
    // Created without a parent; setWidget below hands it to the scroll area.
    m_pHotKeysContainer = new QWidget();
    m_pHotKeysContainer->setObjectName(QStringLiteral("m_pHotKeysContainer"));
    constexpr int kResetHeight = 23;
    m_pHotKeysContainer->setFixedSize(kPageWidth, RowY(HOT_KEY_COUNT) + kResetHeight + kMargin);
    m_pHotKeysContainer->setStyleSheet(QStringLiteral("#m_pHotKeysContainer{background: transparent;}"));
    const HotKeyRow* pRows = HotKeyRows();
    for (int i = 0; i < HOT_KEY_COUNT; ++i) {
        const HotKeyRow& row = pRows[i];
        // The row is split with the fields' font (ReTranslateHotKeys): the field takes what any key
        // needs, the caption the rest.
        TextLabel* pLabel = RightLabel(m_pHotKeysContainer, QRect(kMargin, RowY(i), 0, kRowHeight));
        pLabel->setObjectName(QLatin1String(row.pszLabel));
        auto* pEdit = new CHotKeyEdit(m_pHotKeysContainer);
        pEdit->setObjectName(QLatin1String(row.pszField));
        pEdit->setStyleSheet(QStringLiteral("background-color: rgb(168, 168, 168);"));
        // Stored by nIndex, not by loop position, so m_apHotKeys[k] is the field for hot key k
        // whatever the table order.
        m_apHotKeyLabels[row.nIndex] = pLabel;
        m_apHotKeys[row.nIndex] = pEdit;
    }
    m_pBtnResetHotKeys = new CSkinButton(m_pHotKeysContainer);
    // Right-aligned on the page margin, on the line below the last row.
    m_pBtnResetHotKeys->setGeometry(kPageWidth - kMargin - 75, RowY(HOT_KEY_COUNT), 75, kResetHeight);
    m_pBtnResetHotKeys->setFocusPolicy(Qt::NoFocus);
    m_pHotKeysPage->setWidget(m_pHotKeysContainer);
    verticalLayout_3->addWidget(m_pHotKeysPage);
    return true;
}

bool CPlayerSetDlg::InitGroups()
{
    // Returns false until SetupUI has made the page buttons and the base frame has its minimise
    // button.
    if (!m_pBtnCommonConfig || !GetMinButton())
        return false;
    DialogCommon::HideFrameParts(this, DialogCommon::FRAME_MIN | DialogCommon::FRAME_MAX);
    // Each group is created once, so a repeat call adds no button twice.
    if (!m_pPageGroup) {
        m_pPageGroup = new QButtonGroup();
        m_pPageGroup->addButton(m_pBtnCommonConfig);
        m_pPageGroup->addButton(m_pBtnCapPic);
        m_pPageGroup->addButton(m_pBtnHotKeys);
    }
    if (!m_pTopModeGroup) {
        m_pTopModeGroup = new QButtonGroup();
        m_pTopModeGroup->setExclusive(true);
        m_pTopModeGroup->addButton(m_pRadioPlayTop);
        m_pTopModeGroup->addButton(m_pRadioNeverTop);
        m_pTopModeGroup->addButton(m_pRadioAlwaysTop);
    }
    if (!m_pLocateModeGroup) {
        m_pLocateModeGroup = new QButtonGroup();
        m_pLocateModeGroup->setExclusive(true);
        m_pLocateModeGroup->addButton(m_pRadioTimeStampLocate);
        m_pLocateModeGroup->addButton(m_pRadioFrameLocate);
    }
    // Filled only while empty. Index 0 is BMP and 1 is JPEG, matching CapPicSaveType 0 and
    // non-zero in SetPlayerSetInfo and On_Apply.
    if (m_pComboSaveType->count() == 0)
        m_pComboSaveType->addItems({QStringLiteral("BMP"), QStringLiteral("JPEG")});
    // Index 0 is by time and 1 is by frame; ReTranslateUI later replaces these texts with the
    // current language's.
    if (m_pComboConCapMode->count() == 0)
        m_pComboConCapMode->addItems({Text("IDS_MainWnd_ConCapPicMode_ByTime", "By time"),
                                      Text("IDS_MainWnd_ConCapPicMode_ByFrame", "By frame index")});
    return true;
}

bool CPlayerSetDlg::InitBkgs()
{
    if (!CustomDialog::InitBkgs() || !m_pBtnCommonConfig)
        return false;
    // The dialog has OK, Cancel and Apply and nothing to maximise: the title bar keeps only Close.
    DialogCommon::HideFrameParts(this, DialogCommon::FRAME_TITLE_ICON);
    if (GetTitleBarContainer()) {
        GetTitleBarContainer()->setObjectName(QStringLiteral("m_pTitleBarContainer"));
        GetTitleBarContainer()->setStyleSheet(QStringLiteral("#m_pTitleBarContainer{background: rgb(5, 33, 43);}"));
    }
    m_pConfigPageHead->setStyleSheet(QStringLiteral("#m_pConfigPageHead{background: rgb(5, 33, 43);}"));
    m_pBtnCommonConfig->SetBitmap(QStringLiteral(":/Resources/settings_general.png"), true, false);
    m_pBtnCapPic->SetBitmap(QStringLiteral(":/Resources/settings_snapshot.png"), true, false);
    m_pBtnHotKeys->SetBitmap(QStringLiteral(":/Resources/settings_hotkey.png"), true, false);
    for (CSkinButton* pButton : {m_pBtnResetCommon, m_pBtnResetCapPic, m_pBtnResetHotKeys})
        pButton->SetBitmap(QStringLiteral(":/Resources/BtnTransBkg_3.png"), true, false);
    m_pBtnCapSaveFolder->SetBitmap(QStringLiteral(":/Resources/btns_5_select.png"), false, false);
    return true;
}

bool CPlayerSetDlg::ConnectSignals()
{
    if (!CustomDialog::ConnectSignals() || !m_pPageGroup)
        return false;
    // Init may run the hooks again: connect each source once.
    const auto kType = Qt::UniqueConnection;
    // Each connect is evaluated before && bOk, so every connection is attempted even after one
    // fails. On a repeat call Qt::UniqueConnection finds each connection already present and
    // returns an invalid one. The result is then false, while each source stays connected once.
    bool bOk = connect(m_pPageGroup, qOverload<QAbstractButton*>(&QButtonGroup::buttonClicked), this,
                       &CPlayerSetDlg::On_ShowPage, kType);
    bOk = connect(m_pBtnCapSaveFolder, &QAbstractButton::clicked, this, &CPlayerSetDlg::On_BrowserCapPicFolder, kType)
        && bOk;
    bOk = connect(m_pBtnResetCommon, &QAbstractButton::clicked, this, &CPlayerSetDlg::On_ResetCommon, kType) && bOk;
    bOk = connect(m_pBtnResetCapPic, &QAbstractButton::clicked, this, &CPlayerSetDlg::On_ResetCapPic, kType) && bOk;
    bOk = connect(m_pBtnResetHotKeys, &QAbstractButton::clicked, this, &CPlayerSetDlg::On_ResetHotKeys, kType) && bOk;
    bOk = connect(m_pComboConCapMode, qOverload<int>(&QComboBox::currentIndexChanged), this,
                  &CPlayerSetDlg::On_ConCapModeChanged, kType)
        && bOk;
    // Every hot-key field reports new keys to On_NewHotKey for the duplicate check.
    for (CHotKeyEdit* pEdit : m_apHotKeys)
        bOk = connect(pEdit, &CHotKeyEdit::Sig_NewHotKey, this, &CPlayerSetDlg::On_NewHotKey, kType) && bOk;
    return bOk;
}

void CPlayerSetDlg::ReTranslateUI(QWidget*)
{
    CustomDialog::ReTranslateUI(this);
    // Before SetupUI the page widgets are missing, so only the base texts are set.
    if (!m_pBtnCommonConfig)
        return;
    const QString strFamily = DialogCommon::LanguageFamily();
    DialogCommon::SetTitle(this, Text("IDS_PlaySetDlg_PlayerSetting", "Player Setting"));

    const struct {
        CSkinButton* pButton;
        const char* pszKey;
        const char* pszDefault;
    } aPages[] = {{m_pBtnCommonConfig, "IDS_PlaySetDlg_Basic", "General"},
                  {m_pBtnCapPic, "IDS_Global_Capture", "Capture"},
                  {m_pBtnHotKeys, "IDS_PlaySetDlg_HotKeys", "HotKey"}};
    for (const auto& page : aPages) {
        const QString strText = Text(page.pszKey, page.pszDefault);
        page.pButton->SetToolTipText(strText);
        // Each page caption is drawn from y 36 to the bottom of the 64-high button.
        QRect rcText = page.pButton->rect();
        rcText.setTop(36);
        page.pButton->SetBottomWndText(strText, rcText, LanguageFont(strFamily, 10), QColor(88, 88, 88),
                                       QColor(215, 148, 25), QColor(215, 148, 25), QColor(88, 88, 88));
    }

    // General page.
    m_pLabelTopMode->setText(Text("IDS_MainWnd_TopDiaplay", "Top Display") + QStringLiteral(" :"));
    m_pLabelPlayLocateMode->setText(Text("IDS_PlaySetDlg_PlayLocateMode", "Play Locate Mode") + QStringLiteral(" :"));
    for (TextLabel* pLabel : {m_pLabelTopMode, m_pLabelPlayLocateMode})
        pLabel->SetFontCfg(kPageText, strFamily, 12, true);
    m_pRadioPlayTop->setText(Text("IDS_MainWnd_PlayTop", "Play Top"));
    m_pRadioNeverTop->setText(Text("IDS_MainWnd_NeverTop", "Never Top"));
    m_pRadioAlwaysTop->setText(Text("IDS_MainWnd_AlwaysTop", "Always Top"));
    m_pRadioTimeStampLocate->setText(Text("IDS_PlaySetDlg_TimeStampLocate", "Locate Time Stamp"));
    m_pRadioFrameLocate->setText(Text("IDS_PlaySetDlg_FrameLocate", "Locate Frame"));
    m_pCheckExitSavePlaylistFiles->setText(Text("IDS_PlaySetDlg_ExitSavePlaylistFiles", "Exit Save Playlist Files"));
    m_pCheckExitSavePlayProgress->setText(Text("IDS_PlaySetDlg_ExitSavePlayProgress", "Exit Save Play Progress"));
    m_pCheckAutoAddSimilarFiles->setText(Text("IDS_PlaySetDlg_AutoAddSimilarFiles", "Auto Add Similar Files"));
    m_pCheckAutoShowGuide->setText(Text("IDS_PlaySetDlg_AutoShowGuide", "Auto Show Guide"));
    for (QWidget* pWidget : std::initializer_list<QWidget*>{m_pRadioPlayTop, m_pRadioNeverTop, m_pRadioAlwaysTop,
                                                            m_pRadioTimeStampLocate, m_pRadioFrameLocate,
                                                            m_pCheckExitSavePlaylistFiles, m_pCheckExitSavePlayProgress,
                                                            m_pCheckAutoAddSimilarFiles, m_pCheckAutoShowGuide})
        pWidget->setFont(LanguageFont(strFamily, 10));
    const QString strRestore = Text("IDS_PlaySetDlg_ResetDefaultSetting", "Restore");
    for (CSkinButton* pButton : {m_pBtnResetCommon, m_pBtnResetCapPic, m_pBtnResetHotKeys})
        DialogCommon::SetGoldButtonText(pButton, strRestore, 9);

    // Capture page.
    m_pLabelOutputType->setText(Text("IDS_PlaySetDlg_OutputConfig_2", "Output Config"));
    m_pLabelSaveType->setText(Text("IDS_PlaySetDlg_Format_2", "Format"));
    m_pLabelSaveFolder->setText(Text("IDS_PlaySetDlg_SavePath", "Save Path"));
    m_pLabelConCapSet->setText(Text("IDS_PlaySetDlg_ConCapConfig_2", "Continuous Capture Config"));
    m_pLabelConCapMode->setText(Text("IDS_MainWnd_ConCapPicMode_2", "Mode"));
    m_pLabelConCapSpace->setText(Text("IDS_PlaySetDlg_ConCapGap_2", "Gap"));
    m_pLabelConCapMaxNum->setText(Text("IDS_PlaySetDlg_ConCapMaxNum_2", "Max Frame Number"));
    QFont fontBrowse = LanguageFont(strFamily, 8);
    const QColor clrBrowse(193, 196, 200);
    m_pBtnCapSaveFolder->SetCenterWndText(Text("IDS_Global_Browse", "Browse"), fontBrowse, clrBrowse, clrBrowse,
                                          clrBrowse, clrBrowse);
    // The mode list is refilled in the new language; the index it had would be lost with the items,
    // so it is kept across the refill.
    const int nMode = std::max(0, m_pComboConCapMode->currentIndex());
    // With signals blocked, clear and refill do not call On_ConCapModeChanged with -1 and 0. The
    // explicit call below then sets the unit text in the new language.
    m_pComboConCapMode->blockSignals(true);
    m_pComboConCapMode->clear();
    m_pComboConCapMode->addItems({Text("IDS_MainWnd_ConCapPicMode_ByTime", "By time"),
                                  Text("IDS_MainWnd_ConCapPicMode_ByFrame", "By frame index")});
    m_pComboConCapMode->setCurrentIndex(nMode);
    m_pComboConCapMode->blockSignals(false);
    On_ConCapModeChanged(nMode);
    for (TextLabel* pLabel : {m_pLabelOutputType, m_pLabelConCapSet})
        DialogCommon::SetFittingFontCfg(pLabel, kPageText, strFamily, 12, true);
    for (QWidget* pWidget : std::initializer_list<QWidget*>{m_pEditCapPicFolder, m_pComboSaveType, m_pComboConCapMode,
                                                            m_pSpinConCapGap, m_pSpinConCapMaxNum})
        pWidget->setFont(LanguageFont(strFamily, 10));

    // The hot-key captions get their texts and widths here, before the shared caption font below
    // is applied to them.
    ReTranslateHotKeys();
    // Every caption of every page in one font: shrinking only those that would not fit set a few
    // of them apart from their neighbours.
    QList<TextLabel*> lstCaptions = {m_pLabelSaveType,    m_pLabelSaveFolder,   m_pLabelConCapMode,
                                     m_pLabelConCapSpace, m_pLabelConCapMaxNum, m_pLabelConCapUnit};
    for (int i = 0; i < HOT_KEY_COUNT; ++i)
        lstCaptions << m_apHotKeyLabels[i];
    DialogCommon::SetCaptionsFontCfg(lstCaptions, kPageText, strFamily, 12, false);
}

void CPlayerSetDlg::ReTranslateHotKeys()
{
    // Dark text: the page's grey on the fields' light grey could hardly be read.
    for (CHotKeyEdit* pEdit : m_apHotKeys)
        pEdit->SetFontCfg(kHotKeyText, QStringLiteral("Arial"), 10, false);
    // All fields received the same font just above, so any one of them measures the widest key
    // text for all.
    CHotKeyEdit* pAny = m_apHotKeys[0];
    const int nFieldWidth = DialogCommon::EditWidthFor(pAny, CHotKeyEdit::WidestKeyText(pAny->font()));
    // Fields line up on the right margin and captions take what is left. For example, a 200-pixel
    // field starts at x 330 and leaves a 316-pixel caption.
    const int nFieldX = kPageWidth - kMargin - nFieldWidth;
    const HotKeyRow* pRows = HotKeyRows();
    for (int i = 0; i < HOT_KEY_COUNT; ++i) {
        m_apHotKeys[pRows[i].nIndex]->setGeometry(nFieldX, RowY(i), nFieldWidth, kRowHeight);
        TextLabel* pLabel = m_apHotKeyLabels[pRows[i].nIndex];
        pLabel->setText(Text(pRows[i].pszKey, pRows[i].pszDefault));
        // The caption keeps the fixed height of 20 set by RightLabel.
        pLabel->setGeometry(kMargin, RowY(i), nFieldX - kCaptionToField - kMargin, pLabel->height());
    }
}

QString CPlayerSetDlg::BrowseFolder(const QString& strTitle, const QString& strStart)
{
    return CPlayHelper::BrowseDirectory(this, strTitle, strStart);
}

// Any number other than 2 or 3 shows the general page. All pages are hidden and all buttons
// deselected first, so exactly one page and one button end up shown and selected.
void CPlayerSetDlg::ShowPage(int nPage)
{
    if (!m_pCommonConfigPage)
        return;
    m_pCommonConfigPage->hide();
    m_pCapPicPage->hide();
    m_pHotKeysPage->hide();
    for (CSkinButton* pButton : {m_pBtnCommonConfig, m_pBtnCapPic, m_pBtnHotKeys})
        pButton->SetSelected(false);
    if (nPage == 2) {
        m_pCapPicPage->show();
        m_pBtnCapPic->SetSelected(true);
    } else if (nPage == 3) {
        m_pHotKeysPage->show();
        m_pBtnHotKeys->SetSelected(true);
    } else {
        m_pCommonConfigPage->show();
        m_pBtnCommonConfig->SetSelected(true);
        // These three boxes are hidden again on every visit to the general page.
        m_pCheckAutoAddSimilarFiles->hide();
        m_pCheckAutoShowGuide->hide();
        m_pCheckExitSavePlayProgress->hide();
    }
}

// isHidden reads the explicit hide flag, so the answer holds even before the dialog is shown. 1 is
// the fallback when neither of the other pages is shown.
int CPlayerSetDlg::CurrentPage() const
{
    if (m_pCapPicPage && !m_pCapPicPage->isHidden())
        return 2;
    if (m_pHotKeysPage && !m_pHotKeysPage->isHidden())
        return 3;
    return 1;
}

// Page numbers as in ShowPage; anything but 2 or 3 maps to the general page.
CSkinButton* CPlayerSetDlg::PageButton(int nPage) const
{
    return nPage == 2 ? m_pBtnCapPic : nPage == 3 ? m_pBtnHotKeys : m_pBtnCommonConfig;
}

CSkinButton* CPlayerSetDlg::ResetButton(int nPage) const
{
    return nPage == 2 ? m_pBtnResetCapPic : nPage == 3 ? m_pBtnResetHotKeys : m_pBtnResetCommon;
}

// Any mode other than play or always maps to the never-top radio.
QRadioButtonEx* CPlayerSetDlg::TopRadio(int nMode) const
{
    return nMode == TOP_DISPLAY_PLAY  ? m_pRadioPlayTop
        : nMode == TOP_DISPLAY_ALWAYS ? m_pRadioAlwaysTop
                                      : m_pRadioNeverTop;
}

// Any mode other than time stamp maps to the frame radio.
QRadioButtonEx* CPlayerSetDlg::LocateRadio(int nMode) const
{
    return nMode == LOCATE_TYPE_TIME_STAMP ? m_pRadioTimeStampLocate : m_pRadioFrameLocate;
}

bool CPlayerSetDlg::On_ShowPage(QAbstractButton* pButton)
{
    // Compared as buttons: the page buttons are no push buttons, a cast to one would find nothing.
    if (pButton == m_pBtnCommonConfig)
        ShowPage(1);
    else if (pButton == m_pBtnCapPic)
        ShowPage(2);
    else if (pButton == m_pBtnHotKeys)
        ShowPage(3);
    // A button outside the page group leaves the current page as it is.
    return true;
}

bool CPlayerSetDlg::SetPlayerSetInfo(const PlayerSetInfo* pInfo)
{
    if (!pInfo || !m_pRadioPlayTop)
        return false;
    // This copy is the base that On_Apply overwrites field by field and GetPlayerSetInfo returns.
    m_SetInfo = *pInfo;
    // Unknown top modes show as never top. For the locate mode, only LOCATE_TYPE_FRAME checks the
    // frame radio; any other value checks the time-stamp one.
    TopRadio(pInfo->TopMode)->setChecked(true);
    (pInfo->PlayLocateMode == LOCATE_TYPE_FRAME ? m_pRadioFrameLocate : m_pRadioTimeStampLocate)->setChecked(true);
    m_pCheckExitSavePlaylistFiles->setChecked(pInfo->ExitKeepPlaylistFiles);
    m_pCheckExitSavePlayProgress->setChecked(pInfo->KeepPlayProgress);
    m_pCheckAutoAddSimilarFiles->setChecked(pInfo->AutoAddSimilarFileName);
    m_pCheckAutoShowGuide->setChecked(pInfo->AutoShowGuide);
    // Any non-zero save type or capture mode selects index 1.
    m_pComboSaveType->setCurrentIndex(pInfo->CapPicSaveType != 0 ? 1 : 0);
    m_pEditCapPicFolder->setText(pInfo->CapPicFolder);
    m_pComboConCapMode->setCurrentIndex(pInfo->ConCapPicMode != 0 ? 1 : 0);
    // Called directly because setCurrentIndex emits nothing when the index does not change, and
    // the unit text must still match the mode.
    On_ConCapModeChanged(m_pComboConCapMode->currentIndex());
    // Out-of-range stored values are clamped before they reach the spin boxes, so a gap of 0 shows
    // as 1 and a maximum of 500 as 200.
    m_pSpinConCapGap->setValue(Clamp(pInfo->ConCapPicGap, 1, kMaxConCapGap));
    m_pSpinConCapMaxNum->setValue(Clamp(pInfo->MaxConCapPicNum, 1, kMaxConCapNum));
    // HotKeys[i] goes to the field in slot i, the same slot GetPlayerSetInfo reads back.
    for (int i = 0; i < HOT_KEY_COUNT; ++i)
        m_apHotKeys[i]->SetKey(pInfo->HotKeys[i]);
    return true;
}

bool CPlayerSetDlg::GetPlayerSetInfo(PlayerSetInfo* pInfo) const
{
    if (!pInfo)
        return false;
    *pInfo = m_SetInfo;
    // Everything except the hot keys comes from the last SetPlayerSetInfo or Apply. The hot keys
    // are read live, and a missing field gives 0.
    for (int i = 0; i < HOT_KEY_COUNT; ++i)
        pInfo->HotKeys[i] = m_apHotKeys[i] ? m_apHotKeys[i]->GetKey() : 0;
    return true;
}

bool CPlayerSetDlg::On_Apply()
{
    if (!m_pRadioPlayTop)
        return false;
    // With no top radio checked the mode falls back to never top; an unchecked time-stamp radio
    // means frame locate.
    m_SetInfo.TopMode = m_pRadioPlayTop->isChecked() ? TOP_DISPLAY_PLAY
        : m_pRadioAlwaysTop->isChecked()             ? TOP_DISPLAY_ALWAYS
                                                     : TOP_DISPLAY_NEVER;
    m_SetInfo.PlayLocateMode = m_pRadioTimeStampLocate->isChecked() ? LOCATE_TYPE_TIME_STAMP : LOCATE_TYPE_FRAME;
    m_SetInfo.ExitKeepPlaylistFiles = m_pCheckExitSavePlaylistFiles->isChecked();
    m_SetInfo.KeepPlayProgress = m_pCheckExitSavePlayProgress->isChecked();
    m_SetInfo.AutoAddSimilarFileName = m_pCheckAutoAddSimilarFiles->isChecked();
    m_SetInfo.AutoShowGuide = m_pCheckAutoShowGuide->isChecked();
    m_SetInfo.CapPicSaveType = m_pComboSaveType->currentIndex() != 0 ? 1 : 0;
    m_SetInfo.CapPicFolder = m_pEditCapPicFolder->text();
    m_SetInfo.ConCapPicMode = m_pComboConCapMode->currentIndex() != 0 ? 1 : 0;
    m_SetInfo.ConCapPicGap = int(m_pSpinConCapGap->value());
    m_SetInfo.MaxConCapPicNum = int(m_pSpinConCapMaxNum->value());
    // Emitted once m_SetInfo is complete, so a receiver calling GetPlayerSetInfo sees the new
    // values. The hot keys in it come from the fields, not from m_SetInfo.
    emit ApplyPlayerSetting();
    return true;
}

bool CPlayerSetDlg::On_OK()
{
    // OK applies even when nothing changed, then closes the dialog as accepted.
    On_Apply();
    done(QDialog::Accepted);
    return true;
}

bool CPlayerSetDlg::On_Cancel()
{
    // Closes without reading the widgets. m_SetInfo keeps whatever an earlier Apply stored, so
    // Apply followed by Cancel keeps the applied values.
    done(QDialog::Rejected);
    return true;
}

bool CPlayerSetDlg::On_ResetCommon()
{
    if (!m_pRadioNeverTop)
        return false;
    // Only the widgets change; nothing is stored until Apply or OK.
    m_pRadioNeverTop->setChecked(true);
    m_pRadioFrameLocate->setChecked(true);
    m_pCheckExitSavePlaylistFiles->setChecked(true);
    // The three boxes nobody sees are cleared too, so Restore and Apply turn their flags off.
    m_pCheckExitSavePlayProgress->setChecked(false);
    m_pCheckAutoShowGuide->setChecked(false);
    m_pCheckAutoAddSimilarFiles->setChecked(false);
    return true;
}

bool CPlayerSetDlg::On_ResetCapPic()
{
    if (!m_pComboSaveType)
        return false;
    // Defaults: JPEG, the Screenshot folder beside the executable with native separators, capture
    // by time, gap 1, at most 100 frames.
    m_pComboSaveType->setCurrentIndex(1);
    m_pEditCapPicFolder->setText(
        QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QStringLiteral("/Screenshot/")));
    m_pComboConCapMode->setCurrentIndex(0);
    // setCurrentIndex(0) emits nothing when the index is already 0, so the unit label is set
    // directly.
    On_ConCapModeChanged(0);
    m_pSpinConCapGap->setValue(1);
    m_pSpinConCapMaxNum->setValue(100);
    return true;
}

bool CPlayerSetDlg::On_ResetHotKeys()
{
    // Null slots are skipped; g_DefaultHotKeys is read in slot order.
    for (int i = 0; i < HOT_KEY_COUNT; ++i)
        if (m_apHotKeys[i])
            m_apHotKeys[i]->SetKey(g_DefaultHotKeys[i]);
    return true;
}

bool CPlayerSetDlg::On_NewHotKey(CHotKeyEdit* pSender, int nKey, int)
{
    if (!pSender)
        return false;
    // Each other field already holding nKey triggers SetSaveKey on the sender, so two such fields
    // call it twice. The sender's own field is never compared with itself.
    for (CHotKeyEdit* pEdit : m_apHotKeys) {
        if (pEdit && pEdit != pSender && pEdit->GetCurKey() == nKey)
            pSender->SetSaveKey();
    }
    return true;
}

bool CPlayerSetDlg::On_BrowserCapPicFolder()
{
    // The browser starts at the process's current directory, not at the folder in the field. An
    // empty result leaves the field unchanged and returns false.
    const QString strFolder = BrowseFolder(Text("IDS_Global_OpenFolder", "Open Folder"), QDir::currentPath());
    if (strFolder.isEmpty())
        return false;
    m_pEditCapPicFolder->setText(QDir::toNativeSeparators(strFolder));
    return true;
}

bool CPlayerSetDlg::On_ConCapModeChanged(int nIndex)
{
    if (!m_pLabelConCapUnit)
        return false;
    // Index 0 means seconds and 1 frames; any other index, such as -1 on an empty list, leaves the
    // unit text as it was.
    if (nIndex == 0)
        m_pLabelConCapUnit->setText(Text("IDS_MainWnd_Locate_UnitSecond", "Second"));
    else if (nIndex == 1)
        m_pLabelConCapUnit->setText(Text("IDS_MainWnd_Locate_UnitFrameIndex", "Frame"));
    return true;
}
