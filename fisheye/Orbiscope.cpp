#include "Orbiscope.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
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

#include <cmath>

#include "AdjustDlg.h"
#include "CLanguageParser.h"
#include "CPanoramaControl.h"
#include "CPlayDlg.h"
#include "CPlayHelper.h"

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

// The view buttons of each mount's page: (view id, text key, default text).
struct ViewEntry {
    int nView;
    const char* pszKey;
    const char* pszDefault;
};

const QVector<ViewEntry>& ViewsOfMount(int nMount)
{
    static const QVector<ViewEntry> kCeiling = {
        {0, "IDS_FEC_Fisheye", "Fisheye"},
        {1, "IDS_FEC_Dual180Panorama", "Dual-180 Panorama"},
        {2, "IDS_FEC_Dual360Panorama", "Dual-360 Panorama"},
        {3, "IDS_FEC_Dual360Panorama1PTZ", "Dual-360 Panorama+1PTZ"},
        {4, "IDS_FEC_Dual360Panorama3PTZ", "Dual-360 Panorama+3PTZ"},
        {5, "IDS_FEC_Dual360Panorama6PTZ", "Dual-360 Panorama+6PTZ"},
        {6, "IDS_FEC_Dual360Panorama8PTZ", "Dual-360 Panorama+8PTZ"},
        {7, "IDS_FEC_2PTZ", "2PTZ"},
        {8, "IDS_FEC_4PTZ", "4PTZ"},
        {9, "IDS_FEC_Fisheye3PTZ", "Fisheye+3PTZ"},
        {10, "IDS_FEC_Fisheye8PTZ", "Fisheye+8PTZ"},
    };
    static const QVector<ViewEntry> kWall = {
        {0, "IDS_FEC_Fisheye", "Fisheye"},
        {2, "IDS_FEC_Panorama", "Panorama"},
        {4, "IDS_FEC_Panorama3PTZ", "Panorama+3PTZ"},
        {6, "IDS_FEC_Panorama8PTZ", "Panorama+8PTZ"},
        {8, "IDS_FEC_4PTZ", "4PTZ"},
        {9, "IDS_FEC_Fisheye3PTZ", "Fisheye+3PTZ"},
        {10, "IDS_FEC_Fisheye8PTZ", "Fisheye+8PTZ"},
    };
    static QVector<ViewEntry> kFloor;
    if (kFloor.isEmpty()) {
        for (const ViewEntry& e : kCeiling)
            if (e.nView != FEC_VIEW_2PTZ)
                kFloor.append(e);
    }
    return nMount == INSTALL_STYLE_WALL ? kWall : nMount == INSTALL_STYLE_FLOOR ? kFloor : kCeiling;
}

// The panel's page of a mount.
int PageOfMount(int nMount)
{
    return nMount == INSTALL_STYLE_WALL ? 1 : nMount == INSTALL_STYLE_FLOOR ? 2 : 0;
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

QPushButton* MakeButton(const QString& strText, QWidget* pParent)
{
    auto* pBtn = new QPushButton(strText, pParent);
    pBtn->setFocusPolicy(Qt::NoFocus);
    return pBtn;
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
}

bool Orbiscope::InitOrbiscope()
{
    if (!BuildForm())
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
    m_pPanoramaControl->SetFisheyeWnd(m_pPlayDlg->GetWinId(SUBWND_FISHEYE));
    m_pPanoramaControl->SetPanoramaWnd(m_pPlayDlg->GetWinId(SUBWND_PANORAMA));
    m_pPanoramaControl->SetDual180Wnd(m_pPlayDlg->GetWinId(SUBWND_180));
    for (int i = 0; i < CPanoramaControl::kPtzCount; ++i)
        m_pPanoramaControl->SetPTZWnd(i, m_pPlayDlg->GetWinId(i));
    uchar colors[SUBWND_COUNT * 4] = {};
    m_pPanoramaControl->GetColors(colors, SUBWND_COUNT);
    InitLanguage();
    m_pPlayDlg->SetOutlineColors(colors, SUBWND_COUNT);
    m_cycleParam = CYCLEPARAM{};
    m_pPlayDlg->LayoutForView(m_nView);
    return true;
}

bool Orbiscope::BuildForm()
{
    setMinimumSize(900, 600);
    setStyleSheet("QDialog{background:#263035;} QLabel{color:#d8dde0;}");
    auto* pMain = new QVBoxLayout(this);
    pMain->setContentsMargins(1, 1, 1, 1);
    pMain->setSpacing(0);

    m_pTitleBar = new QWidget(this);
    m_pTitleBar->setFixedHeight(30);
    m_pTitleBar->setStyleSheet("background:#1b2a31;");
    auto* pTitle = new QHBoxLayout(m_pTitleBar);
    pTitle->setContentsMargins(8, 0, 4, 0);
    m_labelFileName = new QLabel(m_pTitleBar);
    m_btnClose = MakeButton(QStringLiteral("\u2715"), m_pTitleBar);
    m_btnClose->setObjectName("m_btnClose");
    m_btnClose->setFixedSize(26, 22);
    pTitle->addWidget(m_labelFileName, 1);
    pTitle->addWidget(m_btnClose);
    pMain->addWidget(m_pTitleBar);

    auto* pBody = new QHBoxLayout;
    pBody->setSpacing(4);
    m_pPlayDlg = new CPlayDlg;
    pBody->addWidget(m_pPlayDlg, 1);

    // The control panel: mounting, display mode, PTZ.
    auto* pPanel = new QWidget(this);
    pPanel->setFixedWidth(220);
    auto* pPanelLayout = new QVBoxLayout(pPanel);
    auto* pMounts = new QHBoxLayout;
    m_btnGInstallStyle = new QButtonGroup(this);
    for (int nMount : {INSTALL_STYLE_CEILING, INSTALL_STYLE_WALL, INSTALL_STYLE_FLOOR}) {
        QPushButton* pBtn = MakeButton(QString(), pPanel);
        pBtn->setCheckable(true);
        pBtn->setChecked(nMount == INSTALL_STYLE_CEILING);
        m_btnGInstallStyle->addButton(pBtn, nMount);
        pMounts->addWidget(pBtn);
    }
    pPanelLayout->addLayout(pMounts);
    m_pViewPages = new QStackedWidget(pPanel);
    for (int nMount : {INSTALL_STYLE_CEILING, INSTALL_STYLE_WALL, INSTALL_STYLE_FLOOR}) {
        auto* pPage = new QWidget(m_pViewPages);
        auto* pGrid = new QGridLayout(pPage);
        m_btnGView[nMount] = new QButtonGroup(this);
        int n = 0;
        for (const ViewEntry& e : ViewsOfMount(nMount)) {
            QPushButton* pBtn = MakeButton(QString::number(e.nView), pPage);
            pBtn->setCheckable(true);
            pBtn->setChecked(e.nView == FEC_VIEW_SOURCE);
            pBtn->setFixedSize(36, 32);
            m_btnGView[nMount]->addButton(pBtn, e.nView);
            pGrid->addWidget(pBtn, n / 4, n % 4);
            ++n;
        }
        m_pViewPages->insertWidget(PageOfMount(nMount), pPage);
    }
    pPanelLayout->addWidget(m_pViewPages);

    auto* pSteer = new QGridLayout;
    m_btnGPTZDirection = new QButtonGroup(this);
    const struct {
        int nDir, nRow, nCol;
        const char* pszText;
    } kDirs[] = {{PTZ_LEFT_UP, 0, 0, "\u2196"}, {PTZ_UP, 0, 1, "\u2191"},        {PTZ_RIGHT_UP, 0, 2, "\u2197"},
                 {PTZ_LEFT, 1, 0, "\u2190"},    {PTZ_RIGHT, 1, 2, "\u2192"},     {PTZ_LEFT_DOWN, 2, 0, "\u2199"},
                 {PTZ_DOWN, 2, 1, "\u2193"},    {PTZ_RIGHT_DOWN, 2, 2, "\u2198"}};
    for (const auto& d : kDirs) {
        QPushButton* pBtn = MakeButton(QString::fromUtf8(d.pszText), pPanel);
        pBtn->setFixedSize(32, 32);
        m_btnGPTZDirection->addButton(pBtn, d.nDir);
        pSteer->addWidget(pBtn, d.nRow, d.nCol);
    }
    m_btnAutoCruise = MakeButton(QStringLiteral("\u27f3"), pPanel);
    m_btnAutoCruise->setFixedSize(32, 32);
    pSteer->addWidget(m_btnAutoCruise, 1, 1);
    m_btnEnlarge = MakeButton("+", pPanel);
    m_btnShrink = MakeButton("-", pPanel);
    pSteer->addWidget(m_btnEnlarge, 0, 3);
    pSteer->addWidget(m_btnShrink, 2, 3);
    pPanelLayout->addLayout(pSteer);
    for (QSlider** ppSlider : {&m_sliderCruiseSpeed, &m_sliderPanSpeed, &m_sliderTiltSpeed}) {
        *ppSlider = new QSlider(Qt::Horizontal, pPanel);
        (*ppSlider)->setRange(1, 10);
        (*ppSlider)->setFocusPolicy(Qt::NoFocus);
        pPanelLayout->addWidget(*ppSlider);
    }
    pPanelLayout->addStretch(1);
    pBody->addWidget(pPanel);
    pMain->addLayout(pBody, 1);

    // The play bar.
    auto* pBar = new QHBoxLayout;
    pBar->setContentsMargins(6, 4, 6, 4);
    m_btnPlayPlayPause = MakeButton(QString(), this);
    m_btnPlayStop = MakeButton(QString(), this);
    m_btnPlayStepBack = MakeButton("|<", this);
    m_btnPlayStep = MakeButton(">|", this);
    m_btnPlaySlow = MakeButton("<<", this);
    m_btnPlayFast = MakeButton(">>", this);
    m_btnCapture = MakeButton(QString(), this);
    m_btnAdjustDlgOpen = MakeButton(QString(), this);
    m_btnFullScreen = MakeButton(QString(), this);
    m_btnFullScreen->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
    for (QPushButton* pBtn :
         {m_btnPlayPlayPause, m_btnPlayStop, m_btnPlaySlow, m_btnPlayStepBack, m_btnPlayStep, m_btnPlayFast})
        pBar->addWidget(pBtn);
    m_sliderProgressBar = new QSlider(Qt::Horizontal, this);
    m_sliderProgressBar->setFocusPolicy(Qt::NoFocus);
    m_sliderProgressBar->setRange(0, 1000);
    m_sliderProgressBar->setMinimumWidth(160);
    pBar->addWidget(m_sliderProgressBar, 1);
    m_labelTime = new QLabel(this);
    m_labelTime->setMinimumWidth(m_labelTime->fontMetrics().horizontalAdvance("00:00:00 / 00:00:00") + 8);
    pBar->addWidget(m_labelTime);
    m_labelHints = new QLabel(this);
    m_labelHints->setMinimumWidth(120);
    pBar->addWidget(m_labelHints);
    pBar->addWidget(m_btnAdjustDlgOpen);
    pBar->addWidget(m_btnCapture);
    pBar->addWidget(m_btnFullScreen);
    pMain->addLayout(pBar);
    return true;
}

void Orbiscope::InitConnecter()
{
    connect(m_btnClose, &QAbstractButton::clicked, this, &QDialog::close);
    connect(m_btnGInstallStyle, &QButtonGroup::idClicked, this, &Orbiscope::SlotSetInstallStyle);
    for (int nMount : {INSTALL_STYLE_CEILING, INSTALL_STYLE_WALL, INSTALL_STYLE_FLOOR})
        connect(m_btnGView[nMount], &QButtonGroup::idClicked, this, &Orbiscope::SlotChangeView);
    connect(m_btnGPTZDirection, &QButtonGroup::idClicked, this, &Orbiscope::SlotDealWithPTZControl);
    connect(m_btnAutoCruise, &QAbstractButton::clicked, this, &Orbiscope::SlotAutoCruise);
    connect(m_btnEnlarge, &QAbstractButton::clicked, this, &Orbiscope::SlotOnBtnEnlarge);
    connect(m_btnShrink, &QAbstractButton::clicked, this, &Orbiscope::SlotOnBtnShrink);
    connect(m_sliderCruiseSpeed, &QSlider::valueChanged, this, &Orbiscope::SlotOnSliderChangeCruiseSpeed);
    connect(m_sliderPanSpeed, &QSlider::valueChanged, this, &Orbiscope::SlotOnSliderChangePanSpeed);
    connect(m_sliderTiltSpeed, &QSlider::valueChanged, this, &Orbiscope::SlotOnSliderChangeTiltSpeed);
    for (int i = 0; i < SUBWND_COUNT; ++i) {
        CSubWnd* pWnd = m_pPlayDlg->SubWnd(i);
        connect(pWnd, &CSubWnd::SignalMouseMove, this, &Orbiscope::SlotSubWndMoveMouse);
        connect(pWnd, &CSubWnd::SignalLeftBtnDown, this, &Orbiscope::SlotSubWndLeftBtnDown);
        connect(pWnd, &CSubWnd::SignalLeftBtnUp, this, &Orbiscope::SlotSubWndLeftBtnUp);
        connect(pWnd, &CSubWnd::SignalSetPTZZoom, this, &Orbiscope::SlotSetPTZZoom);
    }
    connect(m_btnPlayPlayPause, &QAbstractButton::clicked, this, &Orbiscope::SlotPlayPause);
    connect(m_btnPlayStop, &QAbstractButton::clicked, this, &Orbiscope::SlotPlayStop);
    connect(m_btnPlayStep, &QAbstractButton::clicked, this, &Orbiscope::SlotPlayStep);
    connect(m_btnPlayStepBack, &QAbstractButton::clicked, this, &Orbiscope::SlotPlayStepback);
    connect(m_btnPlayFast, &QAbstractButton::clicked, this, &Orbiscope::SlotPlayFast);
    connect(m_btnPlaySlow, &QAbstractButton::clicked, this, &Orbiscope::SlotPlaySlow);
    connect(m_btnCapture, &QAbstractButton::clicked, this, &Orbiscope::SlotOnBtnCapture);
    connect(m_btnAdjustDlgOpen, &QAbstractButton::clicked, this, &Orbiscope::SlotOpenAdjustDlg);
    connect(m_pAdjustDlg, &AdjustDlg::SignalSetCirclePrama, this, &Orbiscope::SlotSetCirclePrama);
    connect(m_btnFullScreen, &QAbstractButton::clicked, this, &Orbiscope::SlotSetFullScreen);
    connect(m_sliderProgressBar, &QSlider::sliderPressed, this,
            [this] { SlotOnProgBarPressed(m_sliderProgressBar->value()); });
    connect(m_sliderProgressBar, &QSlider::sliderMoved, this, &Orbiscope::SlotOnProgBarMove);
    connect(m_sliderProgressBar, &QSlider::sliderReleased, this, &Orbiscope::SlotOnProgBarRelease);
    connect(m_pScheduleTimer, &QTimer::timeout, this, &Orbiscope::SlotGetScheduleTimer);
    connect(m_pRefreshTimer, &QTimer::timeout, this, &Orbiscope::SlotRefreshTimer);
    connect(m_pHintsTimer, &QTimer::timeout, this, &Orbiscope::SlotPlayHintsOntimer);
    connect(m_pOutlineTimer, &QTimer::timeout, this, &Orbiscope::SlotHideOutlineByTimer);
    connect(m_pPanoramaControl, &CPanoramaControl::SignalSetHideOutlionTimer, this, &Orbiscope::SlotCruiseStopped,
            Qt::QueuedConnection);
    connect(m_pPlayDlg, &CPlayDlg::SignalSetFullScreen, this, &Orbiscope::SlotSetFullScreen);
    connect(m_pPlayDlg, &CPlayDlg::HK_SignalPlayPause, this, &Orbiscope::SlotPlayPause);
    connect(m_pPlayDlg, &CPlayDlg::HK_SignalPlayStop, this, &Orbiscope::SlotPlayStop);
    connect(m_pPlayDlg, &CPlayDlg::HK_SignalPlayStep, this, &Orbiscope::SlotPlayStep);
    connect(m_pPlayDlg, &CPlayDlg::HK_SignalStepback, this, &Orbiscope::SlotPlayStepback);
    connect(m_pPlayDlg, &CPlayDlg::HK_SignalPlayFast, this, &Orbiscope::SlotPlayFast);
    connect(m_pPlayDlg, &CPlayDlg::HK_SignalPlaySlow, this, &Orbiscope::SlotPlaySlow);
    connect(m_pPlayDlg, &CPlayDlg::HK_SignalCapture, this, &Orbiscope::SlotOnBtnCapture);
    connect(m_pPlayDlg, &CPlayDlg::HK_SignalFullScreen, this, &Orbiscope::SlotSetFullScreen);
    connect(m_pPlayDlg, &CPlayDlg::HK_SignalExit, this, &Orbiscope::SlotExit);
}

void Orbiscope::InitLanguage()
{
    setFont(QFont(CLanguageParser::GetInstance()->CurrentLanguageTypeStr()));
    const char* const kMountKeys[] = {nullptr, "IDS_FEC_WallMounting", "IDS_FEC_TableMounting",
                                      "IDS_FEC_CelingMounting"};
    const char* const kMountDefaults[] = {nullptr, "Wall Mounting", "Table Mounting", "Ceiling Mounting"};
    for (int nMount : {INSTALL_STYLE_WALL, INSTALL_STYLE_FLOOR, INSTALL_STYLE_CEILING}) {
        const QString strText = Text(kMountKeys[nMount], kMountDefaults[nMount]);
        m_btnGInstallStyle->button(nMount)->setText(strText.section(' ', 0, 0));
        m_btnGInstallStyle->button(nMount)->setToolTip(strText);
        for (const ViewEntry& e : ViewsOfMount(nMount))
            m_btnGView[nMount]->button(e.nView)->setToolTip(Text(e.pszKey, e.pszDefault));
    }
    m_btnAutoCruise->setToolTip(Text("IDS_FEC_AutoScan", "Auto-Scan"));
    m_btnEnlarge->setToolTip(Text("IDS_FEC_FoucusIn", "Focus in(+)"));
    m_btnShrink->setToolTip(Text("IDS_FEC_FoucusOut", "Focus out(-)"));
    m_sliderCruiseSpeed->setToolTip(Text("IDS_FEC_PatrolSpeed", "Auto-Scan Speed"));
    m_sliderPanSpeed->setToolTip(Text("IDS_FEC_PanSpeed", "Pan Speed"));
    m_sliderTiltSpeed->setToolTip(Text("IDS_FEC_TiltSpeed", "Tilt Speed"));
    m_btnPlayPlayPause->setText(Text("IDS_Global_Pause", "Pause"));
    m_btnPlayStop->setText(Text("IDS_Global_Stop", "Stop"));
    m_btnCapture->setText(Text("IDS_Global_Capture", "Capture"));
    m_btnClose->setToolTip(Text("IDS_Global_Close", "Close"));
    m_btnAdjustDlgOpen->setText(Text("IDS_FEC_Calibrate", "Calibrate"));
    m_pAdjustDlg->Title()->setText(Text("IDS_FEC_CircleCenterCalibration", "Circle Center Calibration"));
    m_pAdjustDlg->OkButton()->setText(Text("IDS_Global_OK", "OK"));
    m_pAdjustDlg->CancelButton()->setText(Text("IDS_Global_Cancel", "Cancel"));
    setWindowTitle(Text("IDS_FEC_FisheyeExpansion", "Fisheye Expansion"));
}

bool Orbiscope::StartPlay(QString strFile, QString strCapFolder, int nCapFormat, int* pHotKeys, int nHotKeyCount,
                          bool bEncrypted, QString strKey, int)
{
    if (!m_pPanoramaControl || !m_pPlayDlg)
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

    if (!m_pPanoramaControl->Play(m_pPlayDlg->GetWinId(SUBWND_SOURCE)))
        return false;
    // A negative count or a missing array is no keys; more than fit is refused, the start goes on.
    const int nKeys = pHotKeys ? std::max(nHotKeyCount, 0) : 0;
    if (nKeys <= kMaxHotKeys) {
        for (int i = 0; i < nKeys; ++i)
            m_nHotKeys[i] = pHotKeys[i];
        m_pPlayDlg->SetHotkey(m_nHotKeys, nKeys);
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
        m_pViewPages->setCurrentIndex(PageOfMount(nStyle));
        m_btnGView[nStyle]->button(FEC_VIEW_SOURCE)->setChecked(true);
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
    m_pPlayDlg->ClearEnlarged();
    m_pPlayDlg->LayoutForView(nView);
    m_pPlayDlg->SetSelectedWnd(m_nSelWnd);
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
    CSubWnd* pWnd = m_pPlayDlg->SubWnd(nIndex);
    return pWnd ? pWnd->Label()->size() : QSize();
}

bool Orbiscope::SlotSubWndLeftBtnDown(int nIndex, QPointF* pPos)
{
    if (nIndex < 0 || nIndex >= SUBWND_COUNT || !pPos)
        return false;
    m_nSelWnd = nIndex;
    m_pPlayDlg->SetSelectedWnd(nIndex);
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
    // In floating point: a drag shorter than the width still turns the view.
    return float(std::fabs(ptOff.x()) / nWidth * 3.1415927 * 4);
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
    return true;
}

bool Orbiscope::SlotOnSliderChangePanSpeed(int nValue)
{
    m_nPanSpeed = nValue;
    return true;
}

bool Orbiscope::SlotOnSliderChangeTiltSpeed(int nValue)
{
    m_nTiltSpeed = nValue;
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
    m_bAutoCruise = m_pPanoramaControl->IsCruising(m_nSelWnd);
    m_btnAutoCruise->setDown(m_bAutoCruise);
    return true;
}

bool Orbiscope::SlotCruiseStopped()
{
    m_pOutlineTimer->start(kOutlineMs);
    m_bAutoCruise = false;
    m_btnAutoCruise->setDown(false);
    return true;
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
        m_pPlayDlg->setEnabled(true);
        if (!m_pPanoramaControl->Play(m_pPlayDlg->GetWinId(SUBWND_SOURCE)))
            return false;
        m_nPlayStatus = 1;
        // A speed chosen while stopped takes effect now (the new playback starts at normal speed).
        if (m_bSpeedPending)
            ApplySpeedSteps(m_nSpeedLevel, false);
        break;
    case 4:
        if (!m_pPanoramaControl->Play(m_pPlayDlg->GetWinId(SUBWND_SOURCE)))
            return false;
        m_nPlayStatus = 1;
        ApplySpeedSteps(m_nSpeedLevel, false);
        break;
    default: break;
    }
    m_bSpeedPending = false;
    m_btnPlayPlayPause->setText(m_nPlayStatus == 1 ? Text("IDS_Global_Pause", "Pause")
                                                   : Text("IDS_Global_Play", "Play"));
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
    m_btnPlayPlayPause->setText(Text("IDS_Global_Play", "Play"));
    m_pPlayDlg->RefreshSubWnds();
    if (CSubWnd* pWnd = m_pPlayDlg->SubWnd(m_nSelWnd))
        pWnd->SetSelected(false);
    SetBtnsState(false);
    m_nSpeedLevel = m_nPauseSpeedLevel = 0;
    m_bSpeedPending = false;
    SetPTZControlState(false);
    m_strHints = Text("IDS_Global_Play", "Play");
    SlotPlayHintsOntimer();
    m_pPlayDlg->setEnabled(false);
    return true;
}

bool Orbiscope::SlotPlayStep()
{
    if (!m_pPanoramaControl->OneByOne())
        return false;
    m_nPlayStatus = 4;
    m_btnPlayPlayPause->setText(Text("IDS_Global_Play", "Play"));
    SlotPlayHintsOntimer();
    return true;
}

bool Orbiscope::SlotPlayStepback()
{
    if (!m_pPanoramaControl->OneByOneBack())
        return false;
    m_nPlayStatus = 4;
    m_btnPlayPlayPause->setText(Text("IDS_Global_Play", "Play"));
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
    if (m_bProgBarPressed)
        return true;
    m_nFileTime = m_pPanoramaControl->GetFileTime();
    m_nPlayedTime = m_nPlayStatus == 3 ? 0 : m_pPanoramaControl->GetPlayedTime();
    const auto clock = [](int nMs) { return QTime(0, 0).addMSecs(std::max(nMs, 0)).toString("HH:mm:ss"); };
    m_labelTime->setText(clock(m_nPlayedTime) + " / " + clock(m_nFileTime));
    m_sliderProgressBar->setValue(m_nFileTime > 0 ? int(qint64(m_nPlayedTime) * 1000 / m_nFileTime) : 0);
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
    m_sliderProgressBar->setValue(nValue);
    return true;
}

bool Orbiscope::SlotOnProgBarMove(int nValue)
{
    m_sliderProgressBar->setValue(nValue);
    return true;
}

bool Orbiscope::SlotOnProgBarRelease()
{
    m_bProgBarPressed = false;
    if (m_nPlayStatus == 3)
        return false;
    // Every release seeks, also to the place of the last seek: the picture has moved on since.
    return m_pPanoramaControl->SeekPlayPos(int(qint64(m_sliderProgressBar->value()) * m_nFileTime / 1000));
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
    m_pPlayDlg->SwitchFullScreen();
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
    if (event->button() == Qt::LeftButton && m_pTitleBar && m_pTitleBar->geometry().contains(event->pos())) {
        m_bDragging = true;
        m_ptDragOffset = event->globalPos() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void Orbiscope::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPos() - m_ptDragOffset);
    QDialog::mouseMoveEvent(event);
}

void Orbiscope::mouseReleaseEvent(QMouseEvent* event)
{
    m_bDragging = false;
    QDialog::mouseReleaseEvent(event);
}
