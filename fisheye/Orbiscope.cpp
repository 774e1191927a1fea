// The fisheye window: construction, the wiring of its controls, texts, opening and the probes the
// tests read.
#include "Orbiscope.h"
#include "OrbiscopeLog.h"

#include "AdjustDlg.h"
#include "CPanoramaControl.h"
#include "CPlayDlg.h"
#include "CPlayHelper.h"
#include "FecWidgets.h"
#include "OperatingArea.h"
#include "OrbiscopeShared.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>

using Language::Text;
using orbiscope::VolumeText;

namespace {

// Interval of the schedule timer that StartPlay starts, which calls SlotGetScheduleTimer twice a
// second.
constexpr int kScheduleMs = 500;
// Interval of the refresh timer that StartPlay starts, which calls SlotRefreshTimer every 10 ms.
constexpr int kRefreshMs = 10;

} // namespace

// The constructor only makes the frameless dialog. Every widget, the engine and the timers stay
// null until InitOrbiscope runs, which is why the destructor, StartPlay and the probes below test
// their pointers first.
Orbiscope::Orbiscope(QWidget* pParent) : QDialog(pParent, Qt::FramelessWindowHint)
{
    // This is the default snapshot folder, under the application directory and ending in a slash.
    // InitOrbiscope sets the same value again, and StartPlay replaces it only when the host passes
    // a non-empty folder.
    m_strCapPicFolder = QCoreApplication::applicationDirPath() + "/Screenshot/";
}

Orbiscope::~Orbiscope()
{
    // Every timer is stopped before anything is freed, so no timeout slot can reach the engine
    // while it is being torn down. The pointers are null when InitOrbiscope never reached the
    // point where the timers are created.
    for (QTimer* pTimer : {m_pScheduleTimer, m_pRefreshTimer, m_pHintsTimer, m_pOutlineTimer})
        if (pTimer)
            pTimer->stop();
    // Sound is stopped while the engine is still whole, before its unique_ptr is reset below.
    if (m_pPanoramaControl)
        m_pPanoramaControl->StopSound();
    m_pAdjustDlg.reset();
    // The engine joins its cruise thread and ends playback before the sub-windows it renders into go.
    m_pPanoramaControl.reset();
    // Deletes the menu and its sub-menus and actions, then clears the raw pointers that refer to
    // them.
    ReleaseRightMenu();
}

// The order matters here. BuildForm copies the panel's and play bar's widgets into this window's
// fields, and InitConnecter connects the signals of the engine, the calibration dialog and the
// timers. So the form, engine, dialog and timers must all exist before InitConnecter runs.
bool Orbiscope::InitOrbiscope()
{
    if (!BuildForm() || !InitRightMenu(this))
        return false;
    m_pPanoramaControl = std::make_unique<CPanoramaControl>();
    m_pAdjustDlg = std::make_unique<AdjustDlg>(this);
    m_pScheduleTimer = new QTimer(this);
    m_pRefreshTimer = new QTimer(this);
    m_pHintsTimer = new QTimer(this);
    m_pOutlineTimer = new QTimer(this);
    InitConnecter();

    // These are the starting states: ceiling mount, source view, source sub-window selected, play
    // status 1, snapshot format 1, and every PTZ speed and the zoom step at 1.
    m_nInstallStyle = INSTALL_STYLE_CEILING;
    m_nView = FEC_VIEW_SOURCE;
    m_nSelWnd = SUBWND_SOURCE;
    m_nPlayStatus = 1;
    m_nCapPicSaveType = 1;
    m_strCapPicFolder = QCoreApplication::applicationDirPath() + "/Screenshot/";
    m_nCruiseSpeed = m_nPanSpeed = m_nTiltSpeed = m_nZoomStep = 1;
    m_strHints = Text("IDS_Global_Play", "Play");

    // A failed engine init is only logged. The window goes on, and InitOrbiscope still returns
    // true.
    if (!m_pPanoramaControl->InitPanoramaControl())
        qCWarning(lcOrbiscope) << "InitPanoramaControl Fail";
    // The engine gets the native window ids of the play grid's sub-windows. The PTZ windows are
    // the grid's sub-windows 0 to kPtzCount-1.
    m_pPanoramaControl->SetFisheyeWnd(m_widgetPlayDlg->GetWinId(SUBWND_FISHEYE));
    m_pPanoramaControl->SetPanoramaWnd(m_widgetPlayDlg->GetWinId(SUBWND_PANORAMA));
    m_pPanoramaControl->SetDual180Wnd(m_widgetPlayDlg->GetWinId(SUBWND_180));
    for (int i = 0; i < CPanoramaControl::kPtzCount; ++i)
        m_pPanoramaControl->SetPTZWnd(i, m_widgetPlayDlg->GetWinId(i));
    // The buffer holds 4 bytes per sub-window and starts zero-filled, so any entry the engine does
    // not write stays 0. After the texts are set, the buffer goes to the play grid as the outline
    // colours.
    uchar colors[SUBWND_COUNT * 4] = {};
    m_pPanoramaControl->GetColors(colors, SUBWND_COUNT);
    InitLanguage();
    m_widgetPlayDlg->SetOutlineColors(colors, SUBWND_COUNT);
    // The circle parameters are reset, and the grid is laid out for the source view set above.
    m_cycleParam = CYCLEPARAM{};
    m_widgetPlayDlg->LayoutForView(m_nView);
    return true;
}

void Orbiscope::InitConnecter()
{
    OperatingArea* pPanel = m_operatingarea;
    // Each mount button gets the engine's mount code as its group id, so idClicked hands that code
    // straight to SlotSetInstallStyle.
    m_btnGInstallStyle->addButton(pPanel->m_btnCeiling, INSTALL_STYLE_CEILING);
    m_btnGInstallStyle->addButton(pPanel->m_btnWall, INSTALL_STYLE_WALL);
    m_btnGInstallStyle->addButton(pPanel->m_btnFloor, INSTALL_STYLE_FLOOR);
    // m_btnGView is indexed by mount code, and slot 0 is never filled. Each view button's id is
    // the view number from the panel's table, and idClicked delivers it to SlotChangeView.
    for (int nMount : {INSTALL_STYLE_CEILING, INSTALL_STYLE_WALL, INSTALL_STYLE_FLOOR})
        for (const OperatingArea::ViewButton& v : pPanel->ViewButtons(nMount))
            m_btnGView[nMount]->addButton(v.pBtn, v.nView);
    // The eight arrow buttons get direction ids for SlotDealWithPTZControl. The auto-cruise button
    // sits in the same grid but is not in this group; it is connected to SlotAutoCruise on its
    // own.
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
    // The cruise speed is reported only on a press and while dragging, so a setValue call does not
    // reach the slot. Pan and tilt use valueChanged instead, so every change reaches their slots,
    // including one made by code.
    connect(m_sliderCruiseSpeed, &ProgressSlider::SignalMousePressed, this, &Orbiscope::SlotOnSliderChangeCruiseSpeed);
    connect(m_sliderCruiseSpeed, &QSlider::sliderMoved, this, &Orbiscope::SlotOnSliderChangeCruiseSpeed);
    connect(m_sliderPanSpeed, &QSlider::valueChanged, this, &Orbiscope::SlotOnSliderChangePanSpeed);
    connect(m_sliderTiltSpeed, &QSlider::valueChanged, this, &Orbiscope::SlotOnSliderChangeTiltSpeed);
    // Each sub-window's mouse move, press and release go to the slots that handle dragging inside
    // the pictures.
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
    // Each mount's view slot is connected to its own view buttons and to the other two mount
    // buttons. For example, clicking Wall runs SlotSetCeilingIcon and SlotSetFloorIcon. Those two
    // pages find no sender among their own buttons, so each falls back to the look of its view 0,
    // while the wall page keeps its look.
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
    // Closing the dialog ends the host's modal exec.
    connect(m_btnClose, &QAbstractButton::clicked, this, &QDialog::close);
    // Circle parameters confirmed in the calibration dialog reach the window as a pointer.
    connect(m_pAdjustDlg.get(), &AdjustDlg::SignalSetCirclePrama, this, &Orbiscope::SlotSetCirclePrama);
    connect(m_btnOperWiget, &QAbstractButton::clicked, this, &Orbiscope::SlotShowOperWidget);
    connect(m_btnVoice, &QAbstractButton::clicked, this, &Orbiscope::SlotSetVoiceState);
    // Like the cruise speed, the volume is reported only on a press and while dragging.
    connect(m_sliderVoice, &ProgressSlider::SignalMousePressed, this, &Orbiscope::SlotOnVoiceBarMove);
    connect(m_sliderVoice, &QSlider::sliderMoved, this, &Orbiscope::SlotOnVoiceBarMove);
    connect(m_pScheduleTimer, &QTimer::timeout, this, &Orbiscope::SlotGetScheduleTimer);
    connect(m_pRefreshTimer, &QTimer::timeout, this, &Orbiscope::SlotRefreshTimer);
    // Press, drag and release of the progress bar each have their own slot, and m_bProgBarPressed
    // is the flag for the press in progress.
    connect(m_sliderProgressBar, &ProgressSlider::SignalMousePressed, this, &Orbiscope::SlotOnProgBarPressed);
    connect(m_sliderProgressBar, &QSlider::sliderMoved, this, &Orbiscope::SlotOnProgBarMove);
    connect(m_sliderProgressBar, &ProgressSlider::SignalMouseRelessed, this, &Orbiscope::SlotOnProgBarRelease);
    connect(m_btnFullScreen, &QAbstractButton::clicked, this, &Orbiscope::SlotSetFullScreen);
    connect(m_widgetPlayDlg, &CPlayDlg::SignalSetFullScreen, this, &Orbiscope::SlotSetFullScreen);
    // Every sub-window reports zoom requests with its own index and a delta, and all of them go to
    // one slot.
    for (int i = 0; i < SUBWND_COUNT; ++i)
        connect(m_widgetPlayDlg->SubWnd(i), &CSubWnd::SignalSetPTZZoom, this, &Orbiscope::SlotSetPTZZoom);
    connect(m_btnEnlarge, &QAbstractButton::clicked, this, &Orbiscope::SlotOnBtnEnlarge);
    connect(m_btnShrink, &QAbstractButton::clicked, this, &Orbiscope::SlotOnBtnShrink);
    connect(m_btnCapture, &QAbstractButton::clicked, this, &Orbiscope::SlotOnBtnCapture);
    connect(m_pHintsTimer, &QTimer::timeout, this, &Orbiscope::SlotPlayHintsOntimer);
    connect(m_pOutlineTimer, &QTimer::timeout, this, &Orbiscope::SlotHideOutlineByTimer);
    // The connection is queued, so SlotCruiseStopped always runs later from the GUI thread's event
    // loop, whichever thread emits the signal.
    connect(m_pPanoramaControl.get(), &CPanoramaControl::SignalSetHideOutlionTimer, this, &Orbiscope::SlotCruiseStopped,
            Qt::QueuedConnection);
    // The play grid's hot-key signals go to the same slots as the play bar buttons, so a key and a
    // click take the same path.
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
    // The window font is named after the current language's type string.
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
    // Every caption in the table is replaced by its text in the current language, or by the
    // default when the key has none.
    for (const auto& c : kCaptions)
        c.pLabel->setText(Text(c.pszKey, c.pszDefault));
    // The zoom caption sits in a fixed square between its two buttons: a longer word gets a smaller font.
    QLabel* pZoom = pPanel->m_labZoom;
    // The zoom label is polished first so its style is applied before its width is read.
    pZoom->ensurePolished();
    QFont zoomFont = font();
    // The font shrinks one point at a time until the text fits the label or reaches 6 pt. For
    // example, at 9 pt with text 40 px wide in a 32 px label, it steps to 8 and then 7, stopping
    // as soon as the text fits. A pixel-sized font reports a point size of -1, so the loop does
    // not run.
    while (zoomFont.pointSize() > 6 && QFontMetrics(zoomFont).horizontalAdvance(pZoom->text()) > pZoom->width())
        zoomFont.setPointSize(zoomFont.pointSize() - 1);
    pZoom->setFont(zoomFont);
    // The hint is reset to "Play" in the current language and shown.
    m_strHints = Text("IDS_Global_Play", "Play");
    m_labelHints->setText(m_strHints);
    // One string serves as both the calibration dialog's title and its opening button's tool tip.
    const QString strCalib = Text("IDS_FEC_CircleCenterCalibration", "Circle Center Calibration");
    m_pAdjustDlg->Title()->setText(strCalib);
    m_btnAdjustDlgOpen->setToolTip(strCalib);
    m_pAdjustDlg->OkButton()->setText(Text("IDS_Global_OK", "OK"));
    m_pAdjustDlg->CancelButton()->setText(Text("IDS_Global_Cancel", "Cancel"));
    pPanel->m_btnCeiling->setToolTip(Text("IDS_FEC_CelingMounting", "Ceiling Mounting"));
    pPanel->m_btnWall->setToolTip(Text("IDS_FEC_WallMounting", "Wall Mounting"));
    pPanel->m_btnFloor->setToolTip(Text("IDS_FEC_TableMounting", "Table Mounting"));
    // Each view button's tool tip comes from the panel's table, with the default read as UTF-8.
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

// An empty file or folder keeps the value already held; on the first call that is an empty path
// for the file. The snapshot format is always replaced.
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
    // The buffer is zero-filled and one byte longer than the 16 key bytes, so it always ends in a
    // terminator. The key is passed only for an encrypted file.
    CPlayHelper::DecryptKeyToBytes(strKey, reinterpret_cast<unsigned char*>(key));
    m_pPanoramaControl->OpenFile(&m_strFilePath, bEncrypted, bEncrypted ? key : nullptr);
    // The flag and key are stored even if playback then fails.
    m_bEncrypt = bEncrypted;
    m_strDecryptKey = strKey;
    m_labelFileName->setText(QFileInfo(m_strFilePath).fileName());

    // Playback goes into the source sub-window. On failure the method returns false with the file
    // opened and no timers started.
    if (!m_pPanoramaControl->Play(m_widgetPlayDlg->GetWinId(SUBWND_SOURCE)))
        return false;
    // A negative count or a missing array is no keys; more than fit is refused, the start goes on.
    const int nKeys = pHotKeys ? std::max(nHotKeyCount, 0) : 0;
    // More than kMaxHotKeys (20) entries are ignored as a whole. For example, with 25 keys none
    // are copied, and the grid keeps the hot keys it had.
    if (nKeys <= kMaxHotKeys) {
        for (int i = 0; i < nKeys; ++i)
            m_nHotKeys[i] = pHotKeys[i];
        m_widgetPlayDlg->SetHotkey(m_nHotKeys, nKeys);
    }
    // Fisheye correction is enabled after playback starts. If enabling fails, the method returns
    // false while playback runs and the timers stay stopped.
    if (!m_pPanoramaControl->EnableFEC())
        return false;
    int nWidth = 0;
    int nHeight = 0;
    if (!m_pPanoramaControl->GetPictureSize(&nWidth, &nHeight))
        return false;
    // The ratio is an integer division: 1920x1080 gives 1, 2560x1280 gives 2, and a height of 0
    // gives 1.
    m_nAspectRatio = nHeight > 0 ? nWidth / nHeight : 1;
    m_nPlayStatus = 1;
    // The source view is chosen through the same slot the view buttons use, before the timers
    // start.
    SlotChangeView(FEC_VIEW_SOURCE);
    m_pScheduleTimer->start(kScheduleMs);
    m_pRefreshTimer->start(kRefreshMs);
    // Focus moves to the window so its key handler gets the keys.
    setFocus();
    return true;
}

bool Orbiscope::TimersActive() const
{
    // Null timers, as before InitOrbiscope, count as stopped.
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
    // The direction ids are those set in InitConnecter. An unknown id or a missing group gives
    // null.
    return m_btnGPTZDirection ? m_btnGPTZDirection->button(nDirection) : nullptr;
}

QAbstractButton* Orbiscope::ViewButton(int nMount, int nView) const
{
    // The mount code is range-checked before it indexes the four-entry group array.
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
    // Whether the PTZ controls are usable is judged by the auto-cruise button's enabled state
    // alone.
    return m_btnAutoCruise && m_btnAutoCruise->isEnabled();
}
