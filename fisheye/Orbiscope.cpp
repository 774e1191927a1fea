#include "Orbiscope.h"

#include <QButtonGroup>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFontMetrics>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "AdjustDlg.h"
#include "CLanguageParser.h"
#include "CPanoramaControl.h"
#include "CPlayDlg.h"
#include "CPlayHelper.h"
#include "FecWidgets.h"
#include "MultimediaArea.h"
#include "OperatingArea.h"

namespace {

constexpr int kScheduleMs = 500;
constexpr int kRefreshMs = 10;
constexpr int kHintsMs = 1000;
constexpr int kOutlineMs = 5000;
constexpr int kMaxSpeedLevel = 4;

QString Text(const char* pszKey, const QString& strDefault)
{
    QString str;
    CLanguageParser::FindString(pszKey, str, strDefault);
    return str;
}

// The sub-window a view selects first.
int DefaultSelWnd(int nView)
{
    if (nView == FEC_VIEW_SOURCE)
        return SUBWND_SOURCE;
    if (nView == FEC_VIEW_2P180)
        return SUBWND_180;
    if (nView <= FEC_VIEW_1P_8PTZ)
        return SUBWND_PANORAMA;
    return SUBWND_FISHEYE;
}

QPushButton* MakeButton(const char* pszName, QWidget* pParent)
{
    auto* pBtn = new QPushButton(pParent);
    pBtn->setObjectName(pszName);
    pBtn->setFocusPolicy(Qt::NoFocus);
    return pBtn;
}

QLabel* MakeLabel(const char* pszName, const QString& strText, const char* pszColour, QWidget* pParent)
{
    auto* pLabel = new QLabel(strText, pParent);
    pLabel->setObjectName(pszName);
    pLabel->setStyleSheet(QStringLiteral("color:%1;").arg(QLatin1String(pszColour)));
    return pLabel;
}

const char* const kArrowUp = "QPushButton{border-image: url(:/images/other/up.png);}";
const char* const kArrowDown = "QPushButton{border-image: url(:/images/other/down.png);}";

// "hh:mm:ss" of a time in milliseconds.
QString ClockText(int nMs)
{
    const int nHours = nMs / 3600000;
    return QString::asprintf("%02d:%02d:%02d", nHours, nMs / 60000 - 60 * nHours, nMs / 1000 - 60 * (nMs / 60000));
}

// "Volume: 50%" in the current language.
QString VolumeText(int nVolume)
{
    return QString::asprintf("%s: %d%%", Text("IDS_Global_SoundVolume", "Volume").toUtf8().constData(), nVolume);
}

} // namespace

Orbiscope::Orbiscope(QWidget* pParent) : QDialog(pParent, Qt::FramelessWindowHint)
{
    m_strCapPicFolder = QCoreApplication::applicationDirPath() + "/Screenshot/";
}

Orbiscope::~Orbiscope()
{
    for (QTimer* pTimer : {m_pScheduleTimer, m_pRefreshTimer, m_pHintsTimer, m_pOutlineTimer})
        if (pTimer)
            pTimer->stop();
    if (m_pPanoramaControl)
        m_pPanoramaControl->StopSound();
    delete m_pAdjustDlg;
    m_pAdjustDlg = nullptr;
    // The engine joins its cruise thread and ends playback before the sub-windows it renders into go.
    delete m_pPanoramaControl;
    m_pPanoramaControl = nullptr;
    ReleaseRightMenu();
}

bool Orbiscope::InitOrbiscope()
{
    if (!BuildForm() || !InitRightMenu(this))
        return false;
    m_pPanoramaControl = new CPanoramaControl;
    m_pAdjustDlg = new AdjustDlg(this);
    m_pScheduleTimer = new QTimer(this);
    m_pRefreshTimer = new QTimer(this);
    m_pHintsTimer = new QTimer(this);
    m_pOutlineTimer = new QTimer(this);
    InitConnecter();

    m_nInstallStyle = INSTALL_STYLE_CEILING;
    m_nView = FEC_VIEW_SOURCE;
    m_nSelWnd = SUBWND_SOURCE;
    m_nPlayStatus = 1;
    m_nCapPicSaveType = 1;
    m_strCapPicFolder = QCoreApplication::applicationDirPath() + "/Screenshot/";
    m_nCruiseSpeed = m_nPanSpeed = m_nTiltSpeed = m_nZoomStep = 1;
    m_strHints = Text("IDS_Global_Play", "Play");

    if (!m_pPanoramaControl->InitPanoramaControl())
        qDebug() << "InitPanoramaControl Fail";
    m_pPanoramaControl->SetFisheyeWnd(m_widgetPlayDlg->GetWinId(SUBWND_FISHEYE));
    m_pPanoramaControl->SetPanoramaWnd(m_widgetPlayDlg->GetWinId(SUBWND_PANORAMA));
    m_pPanoramaControl->SetDual180Wnd(m_widgetPlayDlg->GetWinId(SUBWND_180));
    for (int i = 0; i < CPanoramaControl::kPtzCount; ++i)
        m_pPanoramaControl->SetPTZWnd(i, m_widgetPlayDlg->GetWinId(i));
    uchar colors[SUBWND_COUNT * 4] = {};
    m_pPanoramaControl->GetColors(colors, SUBWND_COUNT);
    InitLanguage();
    m_widgetPlayDlg->SetOutlineColors(colors, SUBWND_COUNT);
    m_cycleParam = CYCLEPARAM{};
    m_widgetPlayDlg->LayoutForView(m_nView);
    return true;
}

bool Orbiscope::BuildForm()
{
    setObjectName("Orbiscope");
    resize(986, 582);
    setStyleSheet("QDialog#Orbiscope{background-color:#001c27;border:1px solid #0b3445;color:#cecfd0;}"
                  "QWidget#m_headline,QWidget#widget{background-color:#001c27;color:#cecfd0;}"
                  "QWidget#m_headline{border:1px solid #0b3445;}");
    auto* pMain = new QVBoxLayout(this);
    pMain->setSpacing(0);
    pMain->setContentsMargins(0, 0, 0, 0);

    // Title bar.
    m_headline = new QWidget(this);
    m_headline->setObjectName("m_headline");
    m_headline->setAttribute(Qt::WA_StyledBackground);
    m_headline->setFixedHeight(35);
    auto* pTitle = new QHBoxLayout(m_headline);
    pTitle->setContentsMargins(9, 0, 9, 1);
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
    m_widgetPlayDlg->setFocusPolicy(Qt::WheelFocus);
    pPicturesLayout->addWidget(m_widgetPlayDlg);
    m_multimediaarea = new MultimediaArea;
    m_multimediaarea->setAutoFillBackground(true);
    pPicturesLayout->addWidget(m_multimediaarea);
    pDisplay->addWidget(pPictures);
    pMain->addWidget(m_pClientWnd);

    // The panel's and the bar's widgets, as the slots reach them.
    OperatingArea* pPanel = m_operatingarea;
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
    qDebug() << "setupUi Succ";
    return true;
}

bool Orbiscope::InitRightMenu(QWidget* pParent)
{
    m_pRightMenu = new QMenu(pParent);
    int n = 0;
    m_pRightActions[n++] = m_pRightMenu->addAction(QString());
    const int kSubCounts[2] = {6, 4};
    for (int i = 0; i < 2; ++i) {
        m_pRightSubMenu[i] = new QMenu(m_pRightMenu);
        m_pRightMenu->addMenu(m_pRightSubMenu[i]);
        for (int j = 0; j < kSubCounts[i]; ++j)
            m_pRightActions[n++] = m_pRightSubMenu[i]->addAction(QString());
    }
    return true;
}

void Orbiscope::ReleaseRightMenu()
{
    for (QAction*& pAction : m_pRightActions) {
        delete pAction;
        pAction = nullptr;
    }
    for (QMenu*& pMenu : m_pRightSubMenu) {
        delete pMenu;
        pMenu = nullptr;
    }
    delete m_pRightMenu;
    m_pRightMenu = nullptr;
}

void Orbiscope::InitConnecter()
{
    OperatingArea* pPanel = m_operatingarea;
    m_btnGInstallStyle->addButton(pPanel->m_btnCeiling, INSTALL_STYLE_CEILING);
    m_btnGInstallStyle->addButton(pPanel->m_btnWall, INSTALL_STYLE_WALL);
    m_btnGInstallStyle->addButton(pPanel->m_btnFloor, INSTALL_STYLE_FLOOR);
    for (int nMount : {INSTALL_STYLE_CEILING, INSTALL_STYLE_WALL, INSTALL_STYLE_FLOOR})
        for (const OperatingArea::ViewButton& v : pPanel->ViewButtons(nMount))
            m_btnGView[nMount]->addButton(v.pBtn, v.nView);
    const QPair<QPushButton*, int> kDirections[] = {{pPanel->m_btnUp, PTZ_UP},
                                                    {pPanel->m_btnDown, PTZ_DOWN},
                                                    {pPanel->m_btnLeft, PTZ_LEFT},
                                                    {pPanel->m_btnRight, PTZ_RIGHT},
                                                    {pPanel->m_btnLeftUp, PTZ_LEFT_UP},
                                                    {pPanel->m_btnRightUp, PTZ_RIGHT_UP},
                                                    {pPanel->m_btnLeftDown, PTZ_LEFT_DOWN},
                                                    {pPanel->m_btnRightDown, PTZ_RIGHT_DOWN}};
    for (const auto& d : kDirections)
        m_btnGPTZDirection->addButton(d.first, d.second);

    connect(pPanel->btnShowInstallWidget, &QAbstractButton::clicked, this, &Orbiscope::SlotShowInstallWidget);
    connect(pPanel->m_headInstallStyle, &Headline::SignalMousePressed, this, &Orbiscope::SlotShowInstallWidget);
    connect(pPanel->btnShowDisplayWidget, &QAbstractButton::clicked, this, &Orbiscope::SlotShowDisplayWidget);
    connect(pPanel->m_headDisplayMode, &Headline::SignalMousePressed, this, &Orbiscope::SlotShowDisplayWidget);
    connect(pPanel->btnShowCradleHeadWidget, &QAbstractButton::clicked, this, &Orbiscope::SlotShowCradleHeadWidget);
    connect(pPanel->m_headPTZControl, &Headline::SignalMousePressed, this, &Orbiscope::SlotShowCradleHeadWidget);
    connect(m_btnGPTZDirection, &QButtonGroup::idClicked, this, &Orbiscope::SlotDealWithPTZControl);
    connect(m_sliderCruiseSpeed, &ProgressSlider::SignalMousePressed, this, &Orbiscope::SlotOnSliderChangeCruiseSpeed);
    connect(m_sliderCruiseSpeed, &QSlider::sliderMoved, this, &Orbiscope::SlotOnSliderChangeCruiseSpeed);
    connect(m_sliderPanSpeed, &QSlider::valueChanged, this, &Orbiscope::SlotOnSliderChangePanSpeed);
    connect(m_sliderTiltSpeed, &QSlider::valueChanged, this, &Orbiscope::SlotOnSliderChangeTiltSpeed);
    for (int i = 0; i < SUBWND_COUNT; ++i) {
        CSubWnd* pWnd = m_widgetPlayDlg->SubWnd(i);
        connect(pWnd, &CSubWnd::SignalMouseMove, this, &Orbiscope::SlotSubWndMoveMouse);
        connect(pWnd, &CSubWnd::SignalLeftBtnDown, this, &Orbiscope::SlotSubWndLeftBtnDown);
        connect(pWnd, &CSubWnd::SignalLeftBtnUp, this, &Orbiscope::SlotSubWndLeftBtnUp);
    }
    // The selected-look slots are connected before the groups' ids are reported, so a click restyles
    // first and then changes the mount or view.
    for (QAbstractButton* pBtn : m_btnGInstallStyle->buttons())
        connect(pBtn, &QAbstractButton::clicked, this, &Orbiscope::SlotSetInstallIcon);
    const struct {
        int nMount;
        bool (Orbiscope::*pSlot)();
        QPushButton* pOther[2];
    } kPages[] = {{INSTALL_STYLE_CEILING, &Orbiscope::SlotSetCeilingIcon, {pPanel->m_btnWall, pPanel->m_btnFloor}},
                  {INSTALL_STYLE_WALL, &Orbiscope::SlotSetWallIcon, {pPanel->m_btnFloor, pPanel->m_btnCeiling}},
                  {INSTALL_STYLE_FLOOR, &Orbiscope::SlotSetFloorIcon, {pPanel->m_btnCeiling, pPanel->m_btnWall}}};
    for (const auto& page : kPages) {
        for (const OperatingArea::ViewButton& v : pPanel->ViewButtons(page.nMount))
            connect(v.pBtn, &QAbstractButton::clicked, this, page.pSlot);
        for (QPushButton* pOther : page.pOther)
            connect(pOther, &QAbstractButton::clicked, this, page.pSlot);
    }
    connect(m_btnGInstallStyle, &QButtonGroup::idClicked, this, &Orbiscope::SlotSetInstallStyle);
    for (int nMount : {INSTALL_STYLE_CEILING, INSTALL_STYLE_WALL, INSTALL_STYLE_FLOOR})
        connect(m_btnGView[nMount], &QButtonGroup::idClicked, this, &Orbiscope::SlotChangeView);
    connect(m_btnAutoCruise, &QAbstractButton::clicked, this, &Orbiscope::SlotAutoCruise);
    connect(m_btnPlayPlayPause, &QAbstractButton::clicked, this, &Orbiscope::SlotPlayPause);
    connect(m_btnPlayStop, &QAbstractButton::clicked, this, &Orbiscope::SlotPlayStop);
    connect(m_btnPlayStep, &QAbstractButton::clicked, this, &Orbiscope::SlotPlayStep);
    connect(m_btnPlayStepBack, &QAbstractButton::clicked, this, &Orbiscope::SlotPlayStepback);
    connect(m_btnPlayFast, &QAbstractButton::clicked, this, &Orbiscope::SlotPlayFast);
    connect(m_btnPlaySlow, &QAbstractButton::clicked, this, &Orbiscope::SlotPlaySlow);
    connect(m_btnAdjustDlgOpen, &QAbstractButton::clicked, this, &Orbiscope::SlotOpenAdjustDlg);
    connect(m_btnClose, &QAbstractButton::clicked, this, &QDialog::close);
    connect(m_pAdjustDlg, &AdjustDlg::SignalSetCirclePrama, this, &Orbiscope::SlotSetCirclePrama);
    connect(m_btnOperWiget, &QAbstractButton::clicked, this, &Orbiscope::SlotShowOperWidget);
    connect(m_btnVoice, &QAbstractButton::clicked, this, &Orbiscope::SlotSetVoiceState);
    connect(m_sliderVoice, &ProgressSlider::SignalMousePressed, this, &Orbiscope::SlotOnVoiceBarMove);
    connect(m_sliderVoice, &QSlider::sliderMoved, this, &Orbiscope::SlotOnVoiceBarMove);
    connect(m_pScheduleTimer, &QTimer::timeout, this, &Orbiscope::SlotGetScheduleTimer);
    connect(m_pRefreshTimer, &QTimer::timeout, this, &Orbiscope::SlotRefreshTimer);
    connect(m_sliderProgressBar, &ProgressSlider::SignalMousePressed, this, &Orbiscope::SlotOnProgBarPressed);
    connect(m_sliderProgressBar, &QSlider::sliderMoved, this, &Orbiscope::SlotOnProgBarMove);
    connect(m_sliderProgressBar, &ProgressSlider::SignalMouseRelessed, this, &Orbiscope::SlotOnProgBarRelease);
    connect(m_btnFullScreen, &QAbstractButton::clicked, this, &Orbiscope::SlotSetFullScreen);
    connect(m_widgetPlayDlg, &CPlayDlg::SignalSetFullScreen, this, &Orbiscope::SlotSetFullScreen);
    for (int i = 0; i < SUBWND_COUNT; ++i)
        connect(m_widgetPlayDlg->SubWnd(i), &CSubWnd::SignalSetPTZZoom, this, &Orbiscope::SlotSetPTZZoom);
    connect(m_btnEnlarge, &QAbstractButton::clicked, this, &Orbiscope::SlotOnBtnEnlarge);
    connect(m_btnShrink, &QAbstractButton::clicked, this, &Orbiscope::SlotOnBtnShrink);
    connect(m_btnCapture, &QAbstractButton::clicked, this, &Orbiscope::SlotOnBtnCapture);
    connect(m_pHintsTimer, &QTimer::timeout, this, &Orbiscope::SlotPlayHintsOntimer);
    connect(m_pOutlineTimer, &QTimer::timeout, this, &Orbiscope::SlotHideOutlineByTimer);
    connect(m_pPanoramaControl, &CPanoramaControl::SignalSetHideOutlionTimer, this, &Orbiscope::SlotCruiseStopped,
            Qt::QueuedConnection);
    connect(m_widgetPlayDlg, &CPlayDlg::HK_SignalPlayPause, this, &Orbiscope::SlotPlayPause);
    connect(m_widgetPlayDlg, &CPlayDlg::HK_SignalPlayStop, this, &Orbiscope::SlotPlayStop);
    connect(m_widgetPlayDlg, &CPlayDlg::HK_SignalPlayStep, this, &Orbiscope::SlotPlayStep);
    connect(m_widgetPlayDlg, &CPlayDlg::HK_SignalStepback, this, &Orbiscope::SlotPlayStepback);
    connect(m_widgetPlayDlg, &CPlayDlg::HK_SignalPlayFast, this, &Orbiscope::SlotPlayFast);
    connect(m_widgetPlayDlg, &CPlayDlg::HK_SignalPlaySlow, this, &Orbiscope::SlotPlaySlow);
    connect(m_widgetPlayDlg, &CPlayDlg::HK_SignalCapture, this, &Orbiscope::SlotOnBtnCapture);
    connect(m_widgetPlayDlg, &CPlayDlg::HK_SignalFullScreen, this, &Orbiscope::SlotSetFullScreen);
    connect(m_widgetPlayDlg, &CPlayDlg::HK_SignalVoiceUp, this, &Orbiscope::SlotVoiceUp);
    connect(m_widgetPlayDlg, &CPlayDlg::HK_SignalVoiceDown, this, &Orbiscope::SlotVoiceDown);
    connect(m_widgetPlayDlg, &CPlayDlg::HK_SignalExit, this, &Orbiscope::SlotExit);
    connect(m_btnMaxSize, &QAbstractButton::clicked, this, &Orbiscope::SlotSetMaxSize);
}

void Orbiscope::InitLanguage()
{
    setFont(QFont(CLanguageParser::GetInstance()->CurrentLanguageTypeStr()));
    OperatingArea* pPanel = m_operatingarea;
    const struct {
        QLabel* pLabel;
        const char* pszKey;
        const char* pszDefault;
    } kCaptions[] = {{pPanel->m_labMountType, "IDS_FEC_MountingType", "Mounting"},
                     {pPanel->m_labDisplayMode, "IDS_FEC_DisplayMode", "Display Mode"},
                     {pPanel->m_labPTZControl, "IDS_FEC_PTZControl", "PTZ Control"},
                     {pPanel->m_labelCruiseSpeed, "IDS_FEC_PatrolSpeed", "Patrol Speed"},
                     {pPanel->m_labelPanSpeed, "IDS_FEC_PanSpeed", "Pan Speed"},
                     {pPanel->m_labelTiltSpeed, "IDS_FEC_TiltSpeed", "Tilt Speed"},
                     {pPanel->m_labZoom, "IDS_FEC_Zoom", "Zoom"},
                     {m_labFisheyeExp, "IDS_FEC_FisheyeExpansion", "Fisheye Expansion"}};
    for (const auto& c : kCaptions)
        c.pLabel->setText(Text(c.pszKey, c.pszDefault));
    // The zoom caption sits in a fixed square between its two buttons: a longer word gets a smaller font.
    QLabel* pZoom = pPanel->m_labZoom;
    pZoom->ensurePolished();
    QFont zoomFont = font();
    while (zoomFont.pointSize() > 6 && QFontMetrics(zoomFont).horizontalAdvance(pZoom->text()) > pZoom->width())
        zoomFont.setPointSize(zoomFont.pointSize() - 1);
    pZoom->setFont(zoomFont);
    m_strHints = Text("IDS_Global_Play", "Play");
    m_labelHints->setText(m_strHints);
    const QString strCalib = Text("IDS_FEC_CircleCenterCalibration", "Circle Center Calibration");
    m_pAdjustDlg->Title()->setText(strCalib);
    m_btnAdjustDlgOpen->setToolTip(strCalib);
    m_pAdjustDlg->OkButton()->setText(Text("IDS_Global_OK", "OK"));
    m_pAdjustDlg->CancelButton()->setText(Text("IDS_Global_Cancel", "Cancel"));
    pPanel->m_btnCeiling->setToolTip(Text("IDS_FEC_CelingMounting", "Ceiling Mounting"));
    pPanel->m_btnWall->setToolTip(Text("IDS_FEC_WallMounting", "Wall Mounting"));
    pPanel->m_btnFloor->setToolTip(Text("IDS_FEC_TableMounting", "Table Mounting"));
    for (int nMount : {INSTALL_STYLE_CEILING, INSTALL_STYLE_WALL, INSTALL_STYLE_FLOOR})
        for (const OperatingArea::ViewButton& v : pPanel->ViewButtons(nMount))
            v.pBtn->setToolTip(Text(v.pszKey, QString::fromUtf8(v.pszDefault)));
    const struct {
        QAbstractButton* pBtn;
        const char* pszKey;
        const char* pszDefault;
    } kTips[] = {{m_btnAutoCruise, "IDS_FEC_AutoScan", "Auto-Scan"},
                 {m_btnEnlarge, "IDS_FEC_FoucusIn", "Focus in(+)"},
                 {m_btnShrink, "IDS_FEC_FoucusOut", "Focus out(-)"},
                 {m_btnCapture, "IDS_Global_Capture", "Capture"},
                 {m_btnFullScreen, "IDS_MainWnd_FullScreen", "Full Screen"},
                 {m_btnPlayStepBack, "IDS_Global_LastFrame", "Frame Backward"},
                 {m_btnPlayStep, "IDS_Global_NextFrame", "Frame Forward"},
                 {m_btnPlaySlow, "IDS_Global_SpeedDown", "Slow Forward"},
                 {m_btnPlayFast, "IDS_Global_SpeedUp", "Fast Forward"},
                 {m_btnPlayStop, "IDS_Global_Stop", "Stop"},
                 {m_btnPlayPlayPause, "IDS_Global_Pause", "Pause"},
                 {m_btnVoice, "IDS_Global_SoundVolume", "Volume"},
                 {m_btnOperWiget, "IDS_MainWnd_HidePlaylist", "Hide Control List"}};
    for (const auto& t : kTips)
        t.pBtn->setToolTip(Text(t.pszKey, t.pszDefault));
    // The tool tip shows the slider's starting volume until the first volume change.
    m_sliderVoice->setToolTip(VolumeText(50));
}

bool Orbiscope::StartPlay(QString strFile, QString strCapFolder, int nCapFormat, int* pHotKeys, int nHotKeyCount,
                          bool bEncrypted, QString strKey, int)
{
    if (!m_pPanoramaControl || !m_widgetPlayDlg)
        return false;
    if (!strFile.isEmpty())
        m_strFilePath = strFile;
    if (!strCapFolder.isEmpty())
        m_strCapPicFolder = strCapFolder;
    m_nCapPicSaveType = nCapFormat;

    // The same 16 key bytes the player hands the library, so a key that opens the file there opens it here.
    char key[17] = {};
    CPlayHelper::DecryptKeyToBytes(strKey, reinterpret_cast<unsigned char*>(key));
    m_pPanoramaControl->OpenFile(&m_strFilePath, bEncrypted, bEncrypted ? key : nullptr);
    m_bEncrypt = bEncrypted;
    m_strDecryptKey = strKey;
    m_labelFileName->setText(QFileInfo(m_strFilePath).fileName());

    if (!m_pPanoramaControl->Play(m_widgetPlayDlg->GetWinId(SUBWND_SOURCE)))
        return false;
    // A negative count or a missing array is no keys; more than fit is refused, the start goes on.
    const int nKeys = pHotKeys ? std::max(nHotKeyCount, 0) : 0;
    if (nKeys <= kMaxHotKeys) {
        for (int i = 0; i < nKeys; ++i)
            m_nHotKeys[i] = pHotKeys[i];
        m_widgetPlayDlg->SetHotkey(m_nHotKeys, nKeys);
    }
    if (!m_pPanoramaControl->EnableFEC())
        return false;
    int nWidth = 0;
    int nHeight = 0;
    if (!m_pPanoramaControl->GetPictureSize(&nWidth, &nHeight))
        return false;
    m_nAspectRatio = nHeight > 0 ? nWidth / nHeight : 1;
    m_nPlayStatus = 1;
    SlotChangeView(FEC_VIEW_SOURCE);
    m_pScheduleTimer->start(kScheduleMs);
    m_pRefreshTimer->start(kRefreshMs);
    setFocus();
    return true;
}

bool Orbiscope::TimersActive() const
{
    for (QTimer* pTimer : {m_pScheduleTimer, m_pRefreshTimer, m_pHintsTimer, m_pOutlineTimer})
        if (pTimer && pTimer->isActive())
            return true;
    return false;
}

QString Orbiscope::HintText() const
{
    return m_labelHints ? m_labelHints->text() : QString();
}

QAbstractButton* Orbiscope::CloseButton() const
{
    return m_btnClose;
}

QAbstractButton* Orbiscope::PTZButton(int nDirection) const
{
    return m_btnGPTZDirection ? m_btnGPTZDirection->button(nDirection) : nullptr;
}

QAbstractButton* Orbiscope::ViewButton(int nMount, int nView) const
{
    return nMount >= 1 && nMount <= 3 && m_btnGView[nMount] ? m_btnGView[nMount]->button(nView) : nullptr;
}

QAbstractButton* Orbiscope::MaxSizeButton() const
{
    return m_btnMaxSize;
}

QAbstractButton* Orbiscope::MountButton(int nMount) const
{
    return m_btnGInstallStyle ? m_btnGInstallStyle->button(nMount) : nullptr;
}

bool Orbiscope::PTZControlsEnabled() const
{
    return m_btnAutoCruise && m_btnAutoCruise->isEnabled();
}

// ---- Mountings and views

bool Orbiscope::SlotSetInstallStyle(int nStyle)
{
    if (nStyle == m_nInstallStyle)
        return false;
    m_nInstallStyle = nStyle;
    // The circle found for the old mount does not fit the new one: it goes before the new view uses it.
    m_pAdjustDlg->ResetCircle();
    m_cycleParam = CYCLEPARAM{};
    if (nStyle >= INSTALL_STYLE_WALL && nStyle <= INSTALL_STYLE_CEILING) {
        m_pViewPages->setCurrentIndex(OperatingArea::PageOfMount(nStyle));
        SlotChangeView(FEC_VIEW_SOURCE);
    }
    m_nSelWnd = SUBWND_FISHEYE;
    m_pPanoramaControl->StopAllCruise();
    SetPTZControlState(false);
    return true;
}

bool Orbiscope::SlotChangeView(int nView)
{
    if (nView < 0 || nView >= FEC_VIEW_COUNT)
        return false;
    m_nView = nView;
    m_pPanoramaControl->ChangeView(m_nInstallStyle, nView);
    m_nSelWnd = DefaultSelWnd(nView);
    // An enlarged mark left from the last view would swallow the first double click in this one.
    m_widgetPlayDlg->ClearEnlarged();
    m_widgetPlayDlg->LayoutForView(nView);
    m_widgetPlayDlg->SetSelectedWnd(m_nSelWnd);
    m_pOutlineTimer->start(kOutlineMs);
    m_pPanoramaControl->StopAllCruise();
    SetPTZControlState(false);
    return m_pPanoramaControl->SetCircleParam(m_nInstallStyle, nView, &m_cycleParam);
}

bool Orbiscope::SlotOpenAdjustDlg()
{
    m_pAdjustDlg->SetFilePath(m_strFilePath);
    m_pAdjustDlg->PlayPreview(m_bEncrypt, m_strDecryptKey);
    m_pAdjustDlg->exec();
    return true;
}

bool Orbiscope::SlotSetCirclePrama(CYCLEPARAM* pCircle)
{
    if (!m_pPanoramaControl || !pCircle)
        return false;
    m_cycleParam = *pCircle;
    return m_pPanoramaControl->SetCircleParam(m_nInstallStyle, m_nView, &m_cycleParam);
}

void Orbiscope::SetPTZControlState(bool bEnable)
{
    for (QAbstractButton* pBtn : m_btnGPTZDirection->buttons())
        pBtn->setEnabled(bEnable);
    m_btnAutoCruise->setEnabled(bEnable);
    m_btnEnlarge->setEnabled(bEnable);
    m_btnShrink->setEnabled(bEnable);
}

// ---- PTZ steering

bool Orbiscope::SlotDealWithPTZControl(int nDirection)
{
    if (!m_pPanoramaControl
        || !m_pPanoramaControl->MovePTZ(m_nInstallStyle, m_nSelWnd, nDirection, m_nPanSpeed, m_nTiltSpeed))
        return false;
    m_pPanoramaControl->SetOutlineShowMode(m_nView);
    m_pOutlineTimer->start(kOutlineMs);
    return true;
}

QSize Orbiscope::PictureArea(int nIndex) const
{
    CSubWnd* pWnd = m_widgetPlayDlg->SubWnd(nIndex);
    return pWnd ? pWnd->Label()->size() : QSize();
}

bool Orbiscope::SlotSubWndLeftBtnDown(int nIndex, QPointF* pPos)
{
    if (nIndex < 0 || nIndex >= SUBWND_COUNT || !pPos)
        return false;
    m_nSelWnd = nIndex;
    m_widgetPlayDlg->SetSelectedWnd(nIndex);
    m_ptPress = *pPos;
    m_pPanoramaControl->SetOutlineShowMode(m_nView);
    m_pOutlineTimer->stop();
    const QSize area = PictureArea(nIndex);
    const float fx = area.width() > 0 ? float(pPos->x() / area.width()) : 0.0f;
    const float fy = area.height() > 0 ? float(pPos->y() / area.height()) : 0.0f;
    if (m_nView == FEC_VIEW_2P180 && nIndex == SUBWND_180) {
        m_pPanoramaControl->FEC_GetStart180WideScanOff(m_nInstallStyle, &m_f180WideScanOff);
    } else if (m_nView == FEC_VIEW_1P360 && nIndex == SUBWND_PANORAMA) {
        m_pPanoramaControl->FEC_GetStart360WideScanOff(m_nInstallStyle, &m_f360WideScanOff);
    } else if (m_nView >= FEC_VIEW_1P_PTZ) {
        if (nIndex <= SUBWND_PTZ7) {
            m_pfPressPos[0] = fx;
            m_pfPressPos[1] = fy;
            m_pPanoramaControl->GetPTZPos(m_nInstallStyle, nIndex, m_pfStartPTZPos);
            m_pPanoramaControl->SetCurrentPTZPort(m_nInstallStyle, nIndex);
            SetPTZControlState(true);
        } else if (nIndex != SUBWND_180) {
            SetPTZControlState(false);
            if (!m_pPanoramaControl->GetCurrentPTZWindow(fx, fy, m_nInstallStyle, &m_nSelPTZWnd))
                return false;
            qDebug("Selected Window %d", m_nSelPTZWnd);
            m_pfPressPos[0] = fx;
            m_pfPressPos[1] = fy;
            m_pPanoramaControl->GetPTZPos(m_nInstallStyle, m_nSelPTZWnd, m_pfStartPTZPos);
        }
    }
    return true;
}

bool Orbiscope::SlotSubWndMoveMouse(QPointF* pPos)
{
    if (!pPos || m_nPlayStatus == 3)
        return false;
    const QPointF ptOff = *pPos - m_ptPress;
    if (ptOff.x() == 0 && ptOff.y() == 0)
        return false;
    const int nSpeed = int(GetSpeedByPtOff(ptOff));
    const int nDirection = int(GetCommandByPtOff(ptOff));
    const float fAngle = GetAngleByPtOff(ptOff);
    if (m_nView == FEC_VIEW_2P180 && m_nSelWnd == SUBWND_180)
        return m_pPanoramaControl->Set180WideScanOff(m_nInstallStyle, nDirection, nSpeed, m_f180WideScanOff, fAngle);
    if (m_nView == FEC_VIEW_1P360 && m_nSelWnd == SUBWND_PANORAMA)
        return m_pPanoramaControl->Set360WideScanOff(m_nInstallStyle, nDirection, nSpeed, m_f360WideScanOff, fAngle);
    // Press and move are both measured against the picture area, so the centre does not jump at the
    // first move by the frame's width.
    const QSize area = PictureArea(m_nSelWnd);
    if (area.width() <= 0 || area.height() <= 0)
        return true;
    m_pfMovePos[0] = float(pPos->x() / area.width());
    m_pfMovePos[1] = float(pPos->y() / area.height());
    float centre[2] = {};
    if (m_nSelWnd <= SUBWND_PTZ7) {
        return m_pPanoramaControl->PTZ2WindowEx(m_nInstallStyle, m_nSelWnd, m_nSelWnd, m_pfStartPTZPos[0],
                                                m_pfStartPTZPos[1], m_pfPressPos[0], m_pfPressPos[1], m_pfMovePos[0],
                                                m_pfMovePos[1], &centre[0], &centre[1])
            && m_pPanoramaControl->SetPTZPos(m_nInstallStyle, m_nSelWnd, centre);
    }
    if (m_nSelPTZWnd < 0 || (m_nSelWnd != SUBWND_FISHEYE && m_nSelWnd != SUBWND_PANORAMA))
        return true;
    if (m_nSelWnd == SUBWND_FISHEYE) {
        centre[0] = m_pfStartPTZPos[0] + m_pfMovePos[0] - m_pfPressPos[0];
        centre[1] = m_pfStartPTZPos[1] + m_pfMovePos[1] - m_pfPressPos[1];
    } else if (!m_pPanoramaControl->PTZ2WindowEx(m_nInstallStyle, m_nSelPTZWnd, SUBWND_PANORAMA, m_pfStartPTZPos[0],
                                                 m_pfStartPTZPos[1], m_pfPressPos[0], m_pfPressPos[1], m_pfMovePos[0],
                                                 m_pfMovePos[1], &centre[0], &centre[1])) {
        return false;
    }
    return m_pPanoramaControl->SetPTZPos(m_nInstallStyle, m_nSelPTZWnd, centre);
}

bool Orbiscope::SlotSubWndLeftBtnUp()
{
    for (float* p : {m_pfPressPos, m_pfMovePos, m_pfStartPTZPos})
        p[0] = p[1] = 0;
    m_nSelPTZWnd = -1;
    if (!m_bAutoCruise)
        m_pOutlineTimer->start(kOutlineMs);
    return true;
}

unsigned long Orbiscope::GetCommandByPtOff(const QPointF& ptOff) const
{
    const double x = ptOff.x();
    const double y = ptOff.y();
    if (x > 0)
        return y > 0 ? PTZ_LEFT_DOWN : y == 0 ? PTZ_LEFT : PTZ_LEFT_UP;
    if (x < 0)
        return y > 0 ? PTZ_RIGHT_DOWN : y == 0 ? PTZ_RIGHT : PTZ_RIGHT_UP;
    return y > 0 ? PTZ_DOWN : PTZ_UP;
}

unsigned long Orbiscope::GetSpeedByPtOff(const QPointF& ptOff) const
{
    const QSize area = PictureArea(m_nSelWnd);
    const unsigned long nDistance = static_cast<unsigned long>(std::hypot(std::fabs(ptOff.x()), std::fabs(ptOff.y())));
    const unsigned long nDiagonal = static_cast<unsigned long>(std::hypot(double(area.width()), double(area.height())));
    if (nDiagonal == 0)
        return 1;
    const unsigned long nSpeed = nDistance * 10 / nDiagonal;
    return nSpeed == 0 ? 1 : std::min(nSpeed, 10UL);
}

float Orbiscope::GetAngleByPtOff(const QPointF& ptOff) const
{
    const int nWidth = PictureArea(m_nSelWnd).width();
    if (nWidth == 0)
        return 0.1f;
    // The content follows the hand pixel for pixel: the panorama's width is a full turn, each of the two
    // halves' rows half a turn. In floating point, so a drag shorter than the width still turns the view.
    const double fTurnOfWidth = m_nView == FEC_VIEW_2P180 && m_nSelWnd == SUBWND_180 ? M_PI : 2 * M_PI;
    return float(std::fabs(ptOff.x()) / nWidth * fTurnOfWidth);
}

bool Orbiscope::SlotSetPTZZoom(int nIndex, int nDelta)
{
    if (!m_pPanoramaControl || nIndex != m_nSelWnd)
        return false;
    return m_pPanoramaControl->ZoomPTZ(m_nInstallStyle, m_nSelWnd, -nDelta / 120, m_nZoomStep);
}

bool Orbiscope::SlotOnBtnEnlarge()
{
    return m_pPanoramaControl && m_pPanoramaControl->ZoomPTZ(m_nInstallStyle, m_nSelWnd, -1, m_nZoomStep);
}

bool Orbiscope::SlotOnBtnShrink()
{
    return m_pPanoramaControl && m_pPanoramaControl->ZoomPTZ(m_nInstallStyle, m_nSelWnd, 1, m_nZoomStep);
}

bool Orbiscope::SlotOnSliderChangeCruiseSpeed(int nValue)
{
    m_nCruiseSpeed = nValue;
    m_pPanoramaControl->SetCruiseSpeed(nValue);
    m_operatingarea->m_labelCruiseSpeedNum->setText(QString::number(nValue));
    return true;
}

bool Orbiscope::SlotOnSliderChangePanSpeed(int nValue)
{
    m_nPanSpeed = nValue;
    m_operatingarea->m_labelPanSpeedNum->setText(QString::number(nValue));
    return true;
}

bool Orbiscope::SlotOnSliderChangeTiltSpeed(int nValue)
{
    m_nTiltSpeed = nValue;
    m_operatingarea->m_labelTiltSpeedNum->setText(QString::number(nValue));
    return true;
}

bool Orbiscope::SlotAutoCruise()
{
    if (m_nSelWnd < 0 || m_nSelWnd > SUBWND_PTZ7 || !m_pPanoramaControl || m_nView >= FEC_VIEW_COUNT)
        return false;
    m_pOutlineTimer->stop();
    m_pPanoramaControl->SetOutlineShowMode(m_nView);
    if (!m_pPanoramaControl->AutoCruise(m_nInstallStyle, m_nView, m_nSelWnd))
        return false;
    // A second click on the cruising window ends its cruise, and the button looks normal again.
    m_bAutoCruise = m_pPanoramaControl->IsCruising(m_nSelWnd);
    SetCruiseLook(m_bAutoCruise);
    return true;
}

bool Orbiscope::SlotCruiseStopped()
{
    m_pOutlineTimer->start(kOutlineMs);
    m_bAutoCruise = false;
    SetCruiseLook(false);
    return true;
}

void Orbiscope::SetCruiseLook(bool bCruising)
{
    if (!bCruising) {
        fecpictures::SetPictures(m_btnAutoCruise, "CradleHead/ptz", true);
        return;
    }
    m_btnAutoCruise->setStyleSheet(
        "QPushButton#m_btnAutoCruise,QPushButton#m_btnAutoCruise:pressed{border-image:url(:/images/CradleHead/"
        "ptz_click.png);}"
        "QPushButton#m_btnAutoCruise:hover{border-image:url(:/images/CradleHead/ptz_hov.png);}"
        "QPushButton#m_btnAutoCruise:disabled{border-image:url(:/images/CradleHead/ptz_dis.png);}");
}

bool Orbiscope::SlotHideOutlineByTimer()
{
    return m_pPanoramaControl->SetOutlineShowMode(FEC_VIEW_SOURCE);
}

// ---- Playback

void Orbiscope::ApplySpeedSteps(int nLevel, bool bUndo)
{
    const bool bFast = (nLevel > 0) != bUndo;
    for (int i = 0; i < std::abs(nLevel); ++i)
        bFast ? m_pPanoramaControl->Fast() : m_pPanoramaControl->Slow();
}

bool Orbiscope::SlotPlayPause()
{
    switch (m_nPlayStatus) {
    case 1:
        if (!m_pPanoramaControl->Pause())
            return false;
        fecpictures::SetPictures(m_btnPlayPlayPause, "PlayComponent/play", false);
        m_nPlayStatus = 2;
        m_nPauseSpeedLevel = m_nSpeedLevel;
        break;
    case 2:
        if (!m_pPanoramaControl->Resume())
            return false;
        ApplySpeedSteps(m_nPauseSpeedLevel, true);
        ApplySpeedSteps(m_nSpeedLevel, false);
        m_nPlayStatus = 1;
        break;
    case 3:
        m_widgetPlayDlg->setEnabled(true);
        if (!m_pPanoramaControl->Play(m_widgetPlayDlg->GetWinId(SUBWND_SOURCE)))
            return false;
        KeepSoundSettings();
        m_nPlayStatus = 1;
        // A speed chosen while stopped takes effect now (the new playback starts at normal speed).
        if (m_bSpeedPending)
            ApplySpeedSteps(m_nSpeedLevel, false);
        break;
    case 4:
        if (!m_pPanoramaControl->Play(m_widgetPlayDlg->GetWinId(SUBWND_SOURCE)))
            return false;
        KeepSoundSettings();
        m_nPlayStatus = 1;
        ApplySpeedSteps(m_nSpeedLevel, false);
        break;
    default: break;
    }
    m_bSpeedPending = false;
    if (m_nPlayStatus == 1)
        fecpictures::SetPictures(m_btnPlayPlayPause, "PlayComponent/pause", false);
    m_pPanoramaControl->SetOutlineShowMode(m_nView);
    m_pOutlineTimer->start(kOutlineMs);
    SetBtnsState(true);
    SlotPlayHintsOntimer();
    return true;
}

bool Orbiscope::SlotPlayStop()
{
    if (!m_pPanoramaControl->Stop())
        return false;
    m_nPlayStatus = 3;
    m_pPanoramaControl->StopAllCruise();
    fecpictures::SetPictures(m_btnPlayPlayPause, "PlayComponent/play", false);
    m_widgetPlayDlg->RefreshSubWnds();
    if (CSubWnd* pWnd = m_widgetPlayDlg->SubWnd(m_nSelWnd))
        pWnd->SetSelected(false);
    SetBtnsState(false);
    m_nSpeedLevel = m_nPauseSpeedLevel = 0;
    m_bSpeedPending = false;
    SetPTZControlState(false);
    m_strHints = Text("IDS_Global_Play", "Play");
    SlotPlayHintsOntimer();
    m_widgetPlayDlg->setEnabled(false);
    return true;
}

bool Orbiscope::SlotPlayStep()
{
    if (!m_pPanoramaControl->OneByOne())
        return false;
    m_nPlayStatus = 4;
    fecpictures::SetPictures(m_btnPlayPlayPause, "PlayComponent/play", false);
    SlotPlayHintsOntimer();
    return true;
}

bool Orbiscope::SlotPlayStepback()
{
    if (!m_pPanoramaControl->OneByOneBack())
        return false;
    m_nPlayStatus = 4;
    fecpictures::SetPictures(m_btnPlayPlayPause, "PlayComponent/play", false);
    SlotPlayHintsOntimer();
    return true;
}

bool Orbiscope::SlotPlayFast()
{
    if (m_nSpeedLevel < kMaxSpeedLevel)
        ++m_nSpeedLevel;
    HintsOnLabel("Speed");
    if (m_nPlayStatus == 1)
        return m_pPanoramaControl->Fast();
    m_bSpeedPending = m_nPlayStatus == 3;
    return true;
}

bool Orbiscope::SlotPlaySlow()
{
    if (m_nSpeedLevel > -kMaxSpeedLevel)
        --m_nSpeedLevel;
    HintsOnLabel("Speed");
    if (m_nPlayStatus == 1)
        return m_pPanoramaControl->Slow();
    m_bSpeedPending = m_nPlayStatus == 3;
    return true;
}

void Orbiscope::SetBtnsState(bool bEnable)
{
    for (QPushButton* pBtn : {m_btnPlaySlow, m_btnPlayStepBack, m_btnPlayStep, m_btnPlayFast, m_btnPlayStop,
                              m_btnAdjustDlgOpen, m_btnCapture, m_btnFullScreen})
        pBtn->setEnabled(bEnable);
}

bool Orbiscope::SlotGetScheduleTimer()
{
    if (!m_pPanoramaControl)
        return false;
    m_nFileTime = m_pPanoramaControl->GetFileTime();
    if (m_nFileTime > 0 && !m_bProgBarPressed) {
        m_nPlayedTime = m_nPlayStatus == 3 ? 0 : m_pPanoramaControl->GetPlayedTime();
        m_labCurrTime->setText(ClockText(m_nPlayedTime));
        m_labFileTime->setText(ClockText(m_nFileTime));
        m_sliderProgressBar->setValue(int(qint64(m_nPlayedTime) * 1000 / m_nFileTime));
    }
    m_labelFrame->setText(
        QString::asprintf("%d/%d", m_pPanoramaControl->GetCurrentFrameNum(), m_pPanoramaControl->GetFileTotalFrames()));
    return true;
}

bool Orbiscope::SlotRefreshTimer()
{
    if (m_nPlayStatus == 2 || m_nPlayStatus == 4)
        m_pPanoramaControl->RefreshPlay();
    return true;
}

bool Orbiscope::SlotOnProgBarPressed(int nValue)
{
    m_bProgBarPressed = true;
    return SeekToProgress(nValue);
}

bool Orbiscope::SlotOnProgBarMove(int nValue)
{
    if (m_nFileTime <= 0 || !m_pPanoramaControl)
        return false;
    return SeekToProgress(nValue);
}

bool Orbiscope::SlotOnProgBarRelease()
{
    m_bProgBarPressed = false;
    return true;
}

bool Orbiscope::SeekToProgress(int nValue)
{
    if (!m_pPanoramaControl || m_nPlayStatus == 3)
        return false;
    m_nPlayedTime = int(qint64(nValue) * m_nFileTime / 1000);
    // Every press seeks, also to the place of the last seek: the picture has moved on since.
    if (!m_pPanoramaControl->SeekPlayPos(m_nPlayedTime))
        return false;
    m_labCurrTime->setText(ClockText(m_nPlayedTime));
    return true;
}

// ---- Capture and hints

QString Orbiscope::CaptureFileName(const QDateTime& when) const
{
    return QDir::toNativeSeparators(m_strCapPicFolder + "/picture" + when.toString("yyyyMMdd") + "_"
                                    + when.toString("HHmmss") + (m_nCapPicSaveType == 0 ? ".bmp" : ".jpg"));
}

bool Orbiscope::SlotOnBtnCapture()
{
    m_strCapPicFile = CaptureFileName(QDateTime::currentDateTime());
    QDir().mkpath(m_strCapPicFolder);
    const QByteArray path = QFile::encodeName(m_strCapPicFile);
    const bool bOk =
        m_pPanoramaControl->Capture(m_nInstallStyle, m_nSelWnd, m_nCapPicSaveType == 0 ? 1 : 0, path.constData());
    HintsOnLabel(bOk ? "Capture" : "CapFail");
    return bOk;
}

bool Orbiscope::HintsOnLabel(const QString& strKind)
{
    if (strKind == "Capture") {
        m_labelHints->setText(Text("IDS_MainWnd_CaptureSuccess", "Capture Success") + ":" + m_strCapPicFile);
    } else if (strKind == "CapFail") {
        m_labelHints->setText(Text("IDS_MainWnd_CaptureFail", "Capture Fail"));
    } else if (strKind == "Speed") {
        if (m_nSpeedLevel == 0)
            m_strHints = Text("IDS_Global_Play", "Play");
        else if (m_nSpeedLevel > 0)
            m_strHints =
                QString::asprintf(Text("IDS_MainWnd_SpeedUp", "Speed Up").toUtf8().constData(), 1 << m_nSpeedLevel);
        else
            m_strHints = QString::asprintf(Text("IDS_MainWnd_SpeedDown", "Speed Down").toUtf8().constData(),
                                           1 << -m_nSpeedLevel);
        m_labelHints->setText(m_strHints);
    } else if (strKind == "Volume") {
        m_labelHints->setText(VolumeText(m_nVolume));
    }
    m_pHintsTimer->start(kHintsMs);
    return true;
}

bool Orbiscope::SlotPlayHintsOntimer()
{
    if (m_nPlayStatus == 1)
        m_labelHints->setText(m_strHints);
    else if (m_nPlayStatus == 3)
        m_labelHints->setText(Text("IDS_MainWnd_Ready", "Ready"));
    else if (m_nPlayStatus == 2 || m_nPlayStatus == 4)
        m_labelHints->setText(Text("IDS_Global_Pause", "Pause"));
    m_pHintsTimer->stop();
    return true;
}

// ---- Window

bool Orbiscope::SlotSetFullScreen()
{
    m_widgetPlayDlg->SwitchFullScreen();
    m_bFullScreen = !m_bFullScreen;
    return true;
}

bool Orbiscope::SlotExit()
{
    return close();
}

void Orbiscope::keyPressEvent(QKeyEvent* event)
{
    // Each entry on its own: a key bound to several entries runs each of them.
    static const struct {
        int nKey;
        bool (Orbiscope::*pSlot)();
    } kActions[] = {{FEC_HK_PLAY_PAUSE, &Orbiscope::SlotPlayPause},
                    {FEC_HK_STOP, &Orbiscope::SlotPlayStop},
                    {FEC_HK_FRAME_FORWARD, &Orbiscope::SlotPlayStep},
                    {FEC_HK_FRAME_BACKWARD, &Orbiscope::SlotPlayStepback},
                    {FEC_HK_FAST, &Orbiscope::SlotPlayFast},
                    {FEC_HK_SLOW, &Orbiscope::SlotPlaySlow},
                    {FEC_HK_CAPTURE, &Orbiscope::SlotOnBtnCapture},
                    {FEC_HK_FULL_SCREEN, &Orbiscope::SlotSetFullScreen},
                    {FEC_HK_VOLUME_UP, &Orbiscope::SlotVoiceUp},
                    {FEC_HK_VOLUME_DOWN, &Orbiscope::SlotVoiceDown},
                    {FEC_HK_EXIT, &Orbiscope::SlotExit}};
    const int nCode = HotKeyCode(event);
    for (const auto& action : kActions) {
        if (nCode == 0 || m_nHotKeys[action.nKey] != nCode)
            continue;
        (this->*action.pSlot)();
        if (action.nKey == FEC_HK_EXIT)
            return;
    }
    setFocus();
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void Orbiscope::mousePressEvent(QMouseEvent* event)
{
    if (m_bMovable && event->button() == Qt::LeftButton && !m_bDragging && InTitleBar(event->globalPos())) {
        m_bDragging = true;
        m_bDragMoved = false;
        m_ptDragOffset = event->globalPos() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void Orbiscope::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bMovable && m_bDragging && event->buttons() != Qt::NoButton) {
        const QPoint ptTo = event->globalPos() - m_ptDragOffset;
        m_bDragMoved = m_bDragMoved || ptTo != frameGeometry().topLeft();
        move(ptTo);
    }
    QDialog::mouseMoveEvent(event);
}

void Orbiscope::mouseReleaseEvent(QMouseEvent* event)
{
    m_bDragging = false;
    QDialog::mouseReleaseEvent(event);
}

void Orbiscope::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only the title bar's double click counts; the base handling does not run. Its second press has
    // already begun a drag, so only a drag that moved the window rules it out.
    if (event->button() != Qt::LeftButton || (m_bDragging && m_bDragMoved) || !InTitleBar(event->globalPos()))
        return;
    m_bDragging = false;
    SlotSetMaxSize();
}

bool Orbiscope::InTitleBar(const QPoint& ptGlobal) const
{
    return m_headline && QRect(m_headline->mapToGlobal(QPoint(0, 0)), m_headline->size()).contains(ptGlobal);
}

bool Orbiscope::SlotSetMaxSize()
{
    if (m_bMaxSize) {
        setGeometry(m_rcNormal);
        fecpictures::SetPictures(m_btnMaxSize, "max", false);
        m_bMovable = true;
    } else {
        m_rcNormal = geometry();
        if (QScreen* pScreen = QGuiApplication::primaryScreen())
            setGeometry(pScreen->availableGeometry());
        fecpictures::SetPictures(m_btnMaxSize, "restore", false);
        m_bMovable = false;
    }
    m_bMaxSize = !m_bMaxSize;
    return true;
}

bool Orbiscope::SlotPopRightMenu(QPoint ptGlobal)
{
    if (!m_pRightMenu)
        return false;
    m_pRightMenu->popup(ptGlobal);
    return true;
}

// ---- Panel sections

bool Orbiscope::ToggleSection(QWidget* pSection, QAbstractButton* pArrow, bool& bShown)
{
    bShown = !pSection->isHidden();
    pSection->setVisible(!bShown);
    pArrow->setStyleSheet(bShown ? kArrowDown : kArrowUp);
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
    if (std::none_of(mounts.begin(), mounts.end(), [pSender](const auto& b) { return b.first == pSender; }))
        return false;
    SelectAmong(mounts, qobject_cast<const QAbstractButton*>(pSender));
    return true;
}

bool Orbiscope::SetViewPageIcon(int nMount)
{
    QVector<QPair<QAbstractButton*, QString>> views;
    const QAbstractButton* pSelected = nullptr;
    for (const OperatingArea::ViewButton& v : m_operatingarea->ViewButtons(nMount)) {
        views.append({v.pBtn, QString::fromLatin1(v.pszSet)});
        if (v.pBtn == sender())
            pSelected = v.pBtn;
    }
    if (views.isEmpty())
        return false;
    // Another mount chosen: the page starts again at its fisheye view.
    SelectAmong(views, pSelected ? pSelected : views.front().first);
    return true;
}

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

// ---- Sound

// Playing again turns the sound on at the port: the user's mute and volume stay as they were.
void Orbiscope::KeepSoundSettings()
{
    m_pPanoramaControl->SetVolume(LibraryVolume(m_nVolume));
    if (!m_bSoundOn)
        m_pPanoramaControl->StopSound();
}

int Orbiscope::LibraryVolume(int nPercent)
{
    const float fVolume = float(nPercent) / 100;
    const int nVolume = fVolume >= 1.0f ? 65535 : int(fVolume * 65535);
    return nVolume & 0xFFFF;
}

bool Orbiscope::SlotSetVoiceState()
{
    if (!m_pPanoramaControl)
        return false;
    if (m_bSoundOn) {
        m_pPanoramaControl->StopSound();
        fecpictures::SetPictures(m_btnVoice, "PlayComponent/silence", false);
        m_sliderVoice->setEnabled(false);
    } else {
        m_pPanoramaControl->PlaySound();
        fecpictures::SetPictures(m_btnVoice, "PlayComponent/voice", false);
        m_sliderVoice->setEnabled(true);
    }
    m_bSoundOn = !m_bSoundOn;
    return true;
}

bool Orbiscope::SlotOnVoiceBarMove(int nValue)
{
    if (!m_pPanoramaControl)
        return false;
    m_pPanoramaControl->SetVolume(LibraryVolume(nValue));
    m_sliderVoice->setToolTip(VolumeText(nValue));
    m_nVolume = nValue;
    HintsOnLabel("Volume");
    return true;
}

bool Orbiscope::SlotVoiceUp()
{
    const int nVolume = m_nVolume <= 90 ? m_nVolume + 10 : 100;
    SlotOnVoiceBarMove(nVolume);
    m_sliderVoice->setValue(nVolume);
    return true;
}

bool Orbiscope::SlotVoiceDown()
{
    const int nVolume = m_nVolume >= 10 ? m_nVolume - 10 : 0;
    SlotOnVoiceBarMove(nVolume);
    m_sliderVoice->setValue(nVolume);
    return true;
}

bool Orbiscope::SlotRestoreSpeed()
{
    if (!m_pPanoramaControl)
        return false;
    // Take back what the engine runs at: the level of the pause while paused, nothing when the level
    // was only chosen while stopped.
    if (m_nPlayStatus == 2)
        ApplySpeedSteps(m_nPauseSpeedLevel, true);
    else if (!m_bSpeedPending && m_nPlayStatus != 3)
        ApplySpeedSteps(m_nSpeedLevel, true);
    m_nSpeedLevel = m_nPauseSpeedLevel = 0;
    m_bSpeedPending = false;
    HintsOnLabel("Speed");
    return true;
}
