// The fisheye window's form: the title bar, the panel, the play bar, the right-click menu, the
// panel's folding sections and the selected look of the mount and view buttons.
#include "Orbiscope.h"
#include "OrbiscopeLog.h"

#include "CPlayDlg.h"
#include "FecWidgets.h"
#include "MultimediaArea.h"
#include "OperatingArea.h"
#include "OrbiscopeShared.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

using Language::Text;

namespace {

// Panel and bar buttons never take focus, so clicking them leaves keyboard focus and the hot keys
// where they were.
QPushButton* MakeButton(const char* pszName, QWidget* pParent)
{
    auto* pBtn = new QPushButton(pParent);
    pBtn->setObjectName(pszName);
    pBtn->setFocusPolicy(Qt::NoFocus);
    return pBtn;
}

// The text colour is set through the label's own style sheet.
QLabel* MakeLabel(const char* pszName, const QString& strText, const char* pszColour, QWidget* pParent)
{
    auto* pLabel = new QLabel(strText, pParent);
    pLabel->setObjectName(pszName);
    pLabel->setStyleSheet(QStringLiteral("color:%1;").arg(QLatin1String(pszColour)));
    return pLabel;
}

} // namespace

bool Orbiscope::BuildForm()
{
    setObjectName("Orbiscope");
    resize(986, 582);
    // These selectors match the object names given to the title bar ("m_headline") and the tool
    // row ("widget") below. Renaming either widget drops its colours and border.
    setStyleSheet("QDialog#Orbiscope{background-color:#001c27;border:1px solid #0b3445;color:#cecfd0;}"
                  "QWidget#m_headline,QWidget#widget{background-color:#001c27;color:#cecfd0;}"
                  "QWidget#m_headline{border:1px solid #0b3445;}");
    auto* pMain = new QVBoxLayout(this);
    pMain->setSpacing(0);
    pMain->setContentsMargins(0, 0, 0, 0);

    // Title bar.
    m_headline = new QWidget(this);
    m_headline->setObjectName("m_headline");
    // A plain QWidget paints its style-sheet background only with this attribute set.
    m_headline->setAttribute(Qt::WA_StyledBackground);
    m_headline->setFixedHeight(35);
    auto* pTitle = new QHBoxLayout(m_headline);
    pTitle->setContentsMargins(9, 0, 9, 1);
    // These texts are placeholders: InitLanguage replaces the caption and the hints, and StartPlay
    // replaces the file name.
    m_labFisheyeExp = MakeLabel("m_labFisheyeExp", QString::fromUtf8("鱼眼展开"), "#cecfd0", m_headline);
    m_labelFileName = MakeLabel("m_labelFileName", "fileName", "#8d9396", m_headline);
    m_labelFrame = MakeLabel("m_labelFrame", "frams", "#8d9396", m_headline);
    m_btnMaxSize = MakeButton("m_btnMaxSize", m_headline);
    m_btnMaxSize->setFixedSize(20, 20);
    fecpictures::SetPictures(m_btnMaxSize, "max", false);
    m_btnClose = MakeButton("m_btnClose", m_headline);
    m_btnClose->setFixedSize(20, 20);
    fecpictures::SetPictures(m_btnClose, "other/close", false);
    pTitle->addWidget(m_labFisheyeExp);
    pTitle->addWidget(m_labelFileName);
    pTitle->addWidget(m_labelFrame);
    pTitle->addStretch(1);
    pTitle->addWidget(m_btnMaxSize);
    pTitle->addWidget(m_btnClose);
    pMain->addWidget(m_headline);

    // Panel on the left, pictures over the play bar on the right.
    m_pClientWnd = new QWidget(this);
    m_pClientWnd->setObjectName("m_pClientWnd");
    auto* pClient = new QHBoxLayout(m_pClientWnd);
    pClient->setSpacing(0);
    pClient->setContentsMargins(1, 0, 1, 1);
    // The panel, the play grid and the play bar are made without a parent. Adding them to a layout
    // reparents them into that layout's widget, so the window's children own them.
    m_operatingarea = new OperatingArea;
    m_operatingarea->setAutoFillBackground(true);
    pClient->addWidget(m_operatingarea);
    m_pDisplayArea = new QWidget(m_pClientWnd);
    m_pDisplayArea->setObjectName("m_pDisplayArea");
    auto* pDisplay = new QVBoxLayout(m_pDisplayArea);
    pDisplay->setSpacing(0);
    pDisplay->setContentsMargins(0, 0, 0, 0);
    pClient->addWidget(m_pDisplayArea);

    m_pToolRow = new QWidget(m_pDisplayArea);
    m_pToolRow->setObjectName("widget");
    m_pToolRow->setAttribute(Qt::WA_StyledBackground);
    m_pToolRow->setFixedHeight(35);
    auto* pTools = new QHBoxLayout(m_pToolRow);
    pTools->setContentsMargins(0, 0, 1, 0);
    pTools->addSpacing(10);
    m_labelHints = MakeLabel("m_labelHints", "hints", "#8d9396", m_pToolRow);
    m_labelHints->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_labelHints->setMinimumWidth(10);
    m_labelHints->setMaximumHeight(25);
    pTools->addWidget(m_labelHints);
    pTools->addSpacing(10);
    m_btnAdjustDlgOpen = MakeButton("m_btnAdjustDlgOpen", m_pToolRow);
    m_btnAdjustDlgOpen->setFixedSize(16, 16);
    fecpictures::SetPictures(m_btnAdjustDlgOpen, "other/CircleAdjust", true);
    pTools->addWidget(m_btnAdjustDlgOpen);
    pTools->addSpacing(6);
    m_btnCapture = MakeButton("m_btnCapture", m_pToolRow);
    m_btnCapture->setFixedSize(24, 24);
    fecpictures::SetPictures(m_btnCapture, "other/screen", true);
    pTools->addWidget(m_btnCapture);
    m_btnFullScreen = MakeButton("m_btnFullScreen", m_pToolRow);
    m_btnFullScreen->setFixedSize(24, 24);
    // The full-screen button gets its pictures from its own style sheet, with normal, hover,
    // pressed and disabled states, instead of SetPictures.
    m_btnFullScreen->setStyleSheet("QPushButton#m_btnFullScreen{border-image:url(:/images/other/magnitf_nor.png);}"
                                   "QPushButton#m_btnFullScreen:hover{border-image:url(:/images/other/"
                                   "magnify_hov.png);}"
                                   "QPushButton#m_btnFullScreen:pressed{border-image:url(:/images/other/"
                                   "magnify_click.png);}"
                                   "QPushButton#m_btnFullScreen:disabled{border-image:url(:/images/other/"
                                   "magnify_dis.png);}");
    pTools->addWidget(m_btnFullScreen);
    pDisplay->addWidget(m_pToolRow);

    auto* pPictures = new QWidget(m_pDisplayArea);
    pPictures->setObjectName("widget_2");
    auto* pPicturesLayout = new QVBoxLayout(pPictures);
    pPicturesLayout->setSpacing(0);
    pPicturesLayout->setContentsMargins(0, 0, 0, 0);
    m_widgetPlayDlg = new CPlayDlg;
    m_widgetPlayDlg->setObjectName("m_widgetPlayDlg");
    m_widgetPlayDlg->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // The play grid can take focus by tab, click or wheel.
    m_widgetPlayDlg->setFocusPolicy(Qt::WheelFocus);
    pPicturesLayout->addWidget(m_widgetPlayDlg);
    m_multimediaarea = new MultimediaArea;
    m_multimediaarea->setAutoFillBackground(true);
    pPicturesLayout->addWidget(m_multimediaarea);
    pDisplay->addWidget(pPictures);
    pMain->addWidget(m_pClientWnd);

    // The panel's and the bar's widgets, as the slots reach them.
    OperatingArea* pPanel = m_operatingarea;
    // The window keeps raw pointers to widgets owned by the panel and the bar. These copies must
    // exist before InitConnecter, which connects them.
    m_btnGInstallStyle = pPanel->m_btnGInstallStyle;
    m_btnGView[INSTALL_STYLE_CEILING] = pPanel->m_btnGCeilingView;
    m_btnGView[INSTALL_STYLE_WALL] = pPanel->m_btnGWallView;
    m_btnGView[INSTALL_STYLE_FLOOR] = pPanel->m_btnGFloorView;
    m_pViewPages = pPanel->m_widgetDisplay;
    m_btnGPTZDirection = pPanel->m_btnGPTZDirection;
    m_btnAutoCruise = pPanel->m_btnAutoCruise;
    m_btnEnlarge = pPanel->m_btnEnlarge;
    m_btnShrink = pPanel->m_btnShrink;
    m_sliderCruiseSpeed = pPanel->m_sliderCruiseSpeed;
    m_sliderPanSpeed = pPanel->m_sliderPanSpeed;
    m_sliderTiltSpeed = pPanel->m_sliderTiltSpeed;
    MultimediaArea* pBar = m_multimediaarea;
    m_btnPlayPlayPause = pBar->m_btnPlayPlayPause;
    m_btnPlayStop = pBar->m_btnPlayStop;
    m_btnPlayStep = pBar->m_btnPlayStep;
    m_btnPlayStepBack = pBar->m_btnPlayStepBack;
    m_btnPlayFast = pBar->m_btnPlayFast;
    m_btnPlaySlow = pBar->m_btnPlaySlow;
    m_btnVoice = pBar->m_btnVoice;
    m_btnOperWiget = pBar->m_btnOperWiget;
    m_sliderProgressBar = pBar->m_sliderProgressBar;
    m_sliderVoice = pBar->m_sliderVoice;
    m_labCurrTime = pBar->m_labCurrTime;
    m_labFileTime = pBar->m_labFileTime;
    qCDebug(lcOrbiscope) << "setupUi Succ";
    return true;
}

bool Orbiscope::InitRightMenu(QWidget* pParent)
{
    m_pRightMenu = std::make_unique<QMenu>(pParent);
    int n = 0;
    // The menu has one top entry, then a sub-menu of six and one of four, which fills all 11
    // action slots. Changing the counts must keep the total at 11 or less.
    m_pRightActions[n++] = m_pRightMenu->addAction(QString());
    const int kSubCounts[2] = {6, 4};
    for (int i = 0; i < 2; ++i) {
        // The sub-menus are children of the menu, so they are deleted together with it.
        m_pRightSubMenu[i] = new QMenu(m_pRightMenu.get());
        m_pRightMenu->addMenu(m_pRightSubMenu[i]);
        for (int j = 0; j < kSubCounts[i]; ++j)
            m_pRightActions[n++] = m_pRightSubMenu[i]->addAction(QString());
    }
    return true;
}

void Orbiscope::ReleaseRightMenu()
{
    // Freeing the menu also frees its sub-menus and actions, so both arrays are cleared. A second
    // call finds everything already null.
    m_pRightMenu.reset();
    std::fill(std::begin(m_pRightActions), std::end(m_pRightActions), nullptr);
    std::fill(std::begin(m_pRightSubMenu), std::end(m_pRightSubMenu), nullptr);
}

// ---- Panel sections

bool Orbiscope::ToggleSection(QWidget* pSection, QAbstractButton* pArrow, bool& bShown)
{
    // The flag is recomputed from the section's real visibility, then flipped. For example, with
    // the section visible: bShown becomes true, the section is hidden, the arrow shows kArrowDown,
    // and bShown ends false.
    bShown = !pSection->isHidden();
    pSection->setVisible(!bShown);
    pArrow->setStyleSheet(bShown ? fecpictures::kArrowDown : fecpictures::kArrowUp);
    bShown = !bShown;
    return true;
}

bool Orbiscope::SlotShowInstallWidget()
{
    return ToggleSection(m_operatingarea->m_widgetInstall, m_operatingarea->btnShowInstallWidget, m_bShowInstall);
}

bool Orbiscope::SlotShowDisplayWidget()
{
    return ToggleSection(m_operatingarea->m_widgetDisplay, m_operatingarea->btnShowDisplayWidget, m_bShowDisplay);
}

bool Orbiscope::SlotShowCradleHeadWidget()
{
    return ToggleSection(m_operatingarea->m_widgetCradleHead, m_operatingarea->btnShowCradleHeadWidget,
                         m_bShowCradleHead);
}

bool Orbiscope::SlotShowOperWidget()
{
    // The panel is shown when it was hidden and hidden when it was shown. The button's picture and
    // tool tip then offer the opposite action.
    m_bShowOperWidget = m_operatingarea->isHidden();
    m_operatingarea->setVisible(m_bShowOperWidget);
    if (m_bShowOperWidget) {
        fecpictures::SetPictures(m_btnOperWiget, "PlayComponent/list-hide", false);
        m_btnOperWiget->setToolTip(Text("IDS_MainWnd_HidePlaylist", "Hide Control List"));
    } else {
        fecpictures::SetPictures(m_btnOperWiget, "PlayComponent/list-show", false);
        m_btnOperWiget->setToolTip(Text("IDS_MainWnd_ShowPlaylist", "Show Control List"));
    }
    return true;
}

// ---- Selected look of the mount and view buttons

void Orbiscope::SelectAmong(const QVector<QPair<QAbstractButton*, QString>>& buttons, const QAbstractButton* pSelected)
{
    // The chosen button gets the selected look, and each of the others gets its normal pictures.
    for (const auto& b : buttons) {
        if (b.first == pSelected)
            fecpictures::SetSelectedLook(b.first, b.second);
        else
            fecpictures::SetPictures(b.first, b.second, false);
    }
}

bool Orbiscope::SlotSetInstallIcon()
{
    const QVector<QPair<QAbstractButton*, QString>> mounts = {{m_operatingarea->m_btnCeiling, "Ceiling"},
                                                              {m_operatingarea->m_btnWall, "Wall"},
                                                              {m_operatingarea->m_btnFloor, "Floor"}};
    const QObject* pSender = sender();
    // The slot acts only when one of the three mount buttons sent the click. Called directly, with
    // no sender, it returns false and changes nothing.
    if (std::none_of(mounts.begin(), mounts.end(), [pSender](const auto& b) { return b.first == pSender; }))
        return false;
    SelectAmong(mounts, qobject_cast<const QAbstractButton*>(pSender));
    return true;
}

bool Orbiscope::SetViewPageIcon(int nMount)
{
    QVector<QPair<QAbstractButton*, QString>> views;
    const QAbstractButton* pSelected = nullptr;
    // Builds this page's buttons with their picture sets, and notes the sender if it is one of
    // them.
    for (const OperatingArea::ViewButton& v : m_operatingarea->ViewButtons(nMount)) {
        views.append({v.pBtn, QString::fromLatin1(v.pszSet)});
        if (v.pBtn == sender())
            pSelected = v.pBtn;
    }
    // A page with no view buttons changes nothing and returns false.
    if (views.isEmpty())
        return false;
    // Another mount chosen: the page starts again at its fisheye view.
    SelectAmong(views, pSelected ? pSelected : views.front().first);
    return true;
}

// This slot is connected to the ceiling page's view buttons and to the wall and floor mount
// buttons.
bool Orbiscope::SlotSetCeilingIcon()
{
    return SetViewPageIcon(INSTALL_STYLE_CEILING);
}

bool Orbiscope::SlotSetWallIcon()
{
    return SetViewPageIcon(INSTALL_STYLE_WALL);
}

bool Orbiscope::SlotSetFloorIcon()
{
    return SetViewPageIcon(INSTALL_STYLE_FLOOR);
}
