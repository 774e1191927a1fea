// Locating, picture settings, A-B repeat with its markers, the time tip over the progress bar, colour
// and captures. The work itself is done by the play area and its windows; these commands only check
// that the selected window can take it and hand it on. GUI thread only; the locate and colour dialogs
// run modally on the stack of their command.
#include "CPlorvexDlg.h"

#include "CDlgShow.h"
#include "CLanguageParser.h"
#include "CLocateDlg.h"
#include "CPlayHelper.h"
#include "CPlaylist.h"
#include "ColorAdjustDlg.h"
#include "CustomPlayerSlider.h"
#include "LocateGlobalTimeDlg.h"
#include "PlayerSetInfo.h"
#include "Vidarun.h"

#include <QAction>
#include <QTimerEvent>

#include <initializer_list>
#include <utility>

namespace {

// The tip vanishes this long after the last mouse move over the bar.
constexpr int kSliderTipsMs = 1000;

} // namespace

// ---------------------------------------------------------------------------------------------------
// Locate

// The shared start of the three locate commands: false when the selected window cannot be located.
static bool CanLocate(CDlgShow* pDlgShow)
{
    const int nState = pDlgShow->GetPlayState();
    return nState == PLAY_STATE_PLAYING || nState == PLAY_STATE_PAUSED;
}

bool CPlorvexDlg::On_ShowTimeStampLocateDlg()
{
    if (!m_pDlgShow || RefuseActiveNetStream() || !CanLocate(m_pDlgShow))
        return false;
    CLocateDlg dlg(this);
    dlg.Init();
    dlg.resize(400, 130);
    connect(&dlg, &CLocateDlg::Sig_PlayLocate, this, &CPlorvexDlg::On_PlayLocate);
    dlg.SetLocateType(LOCATE_TYPE_TIME_STAMP, int(m_pDlgShow->GetFileTime()));
    dlg.exec();
    return true;
}

bool CPlorvexDlg::On_ShowFrameLocateDlg()
{
    if (!m_pDlgShow || RefuseActiveNetStream() || !CanLocate(m_pDlgShow))
        return false;
    CLocateDlg dlg(this);
    dlg.Init();
    dlg.resize(400, 130);
    connect(&dlg, &CLocateDlg::Sig_PlayLocate, this, &CPlorvexDlg::On_PlayLocate);
    dlg.SetLocateType(LOCATE_TYPE_FRAME, int(m_pDlgShow->GetFileTotalFrames()));
    dlg.exec();
    return true;
}

bool CPlorvexDlg::On_ShowGlobalTimeLocateDlg()
{
    if (!m_pDlgShow || RefuseActiveNetStream() || !CanLocate(m_pDlgShow))
        return false;
    FILE_INFO_SYNC range{};
    if (!m_pPlaylist || !m_pPlaylist->GetFileGlobalTimeRange(m_pDlgShow->GetCurFilePath(), &range)) {
        ShowInformation("IDS_MainWnd_FileRefNotDone", "Generate file index,please wait...");
        return false;
    }
    LocateGlobalTimeDlg dlg(this);
    dlg.Init();
    dlg.resize(440, 160);
    connect(&dlg, &LocateGlobalTimeDlg::Sig_PlayLocateByGlobalTime, this, &CPlorvexDlg::On_PlayLocateByGlobalTime);
    dlg.SetTimeRange(&range.stStartTime, &range.stEndTime);
    dlg.exec();
    return true;
}

// A jump starts a window that is neither playing nor paused and gives it its sound first.
static void StartBeforeJump(CDlgShow* pDlgShow, bool bMute, int nVolume)
{
    if (!CanLocate(pDlgShow))
        pDlgShow->PlayOrPause();
    const int nSel = pDlgShow->GetSelWndIndex();
    if (bMute)
        pDlgShow->SetVolume(nSel, false, 0, false);
    else
        pDlgShow->SetVolume(nSel, true, nVolume, false);
}

bool CPlorvexDlg::On_PlayLocate(int nLocateType, int nValue)
{
    if (!m_pDlgShow)
        return false;
    StartBeforeJump(m_pDlgShow, m_bMute, m_nVolume);
    if (nLocateType == LOCATE_TYPE_TIME_STAMP)
        return m_pDlgShow->SetTimePos(nValue);
    if (nLocateType == LOCATE_TYPE_FRAME)
        return m_pDlgShow->SetFramePos(nValue);
    return false;
}

bool CPlorvexDlg::On_PlayLocateByGlobalTime(VIDR_SYSTEM_TIME* pTime)
{
    if (!pTime || !m_pDlgShow || !m_pPlaylist)
        return false;
    if (m_pDlgShow->GetFileTotalFrames() == 0)
        return false;
    StartBeforeJump(m_pDlgShow, m_bMute, m_nVolume);
    FILE_INFO_SYNC range{};
    if (!m_pPlaylist->GetFileGlobalTimeRange(m_pDlgShow->GetCurFilePath(), &range))
        return false;
    // The range starts at the first picture's absolute time, to the millisecond, and each picture lies
    // as far from it as its time stamp from the file's start: the time asked for is a time stamp. The
    // dialog chooses whole seconds; one before the first picture (the first second of a recording that
    // starts past it) is the first picture.
    VIDR_SYSTEM_TIME stTime = *pTime;
    stTime.dwMs = 0;
    const quint64 nTime = CPlayHelper::GetGlobalTimeStamp(stTime);
    const quint64 nStart = CPlayHelper::GetGlobalTimeStamp(range.stStartTime);
    if (nTime == 0 || nStart == 0)
        return false;
    return m_pDlgShow->SetTimePosFrom(nTime > nStart ? qint64(nTime - nStart) : 0);
}

// ---------------------------------------------------------------------------------------------------
// Picture settings of the selected window

// The value a picture-setting action stands for; false for an action of no such group.
static bool ValueOfAction(QAction* pAction, std::initializer_list<std::pair<QAction*, int>> actions, int* pnValue)
{
    for (const auto& a : actions) {
        if (pAction && pAction == a.first) {
            *pnValue = a.second;
            return true;
        }
    }
    return false;
}

bool CPlorvexDlg::On_SwitchImgRotate(QAction* pAction)
{
    if (!m_pDlgShow)
        return false;
    int nAngle = 0;
    if (ValueOfAction(pAction,
                      {{m_Menus.m_pActTurn0, IMG_TURN_0},
                       {m_Menus.m_pActTurnLeft90, IMG_TURN_LEFT90},
                       {m_Menus.m_pActTurnRight90, IMG_TURN_RIGHT90},
                       {m_Menus.m_pActTurn180, IMG_TURN_180}},
                      &nAngle))
        m_pDlgShow->SetRotateAngle(nAngle);
    return true;
}

bool CPlorvexDlg::On_SwitchThrowFrame(QAction* pAction)
{
    if (!m_pDlgShow)
        return false;
    int nNum = 0;
    if (ValueOfAction(pAction, {{m_Menus.m_pActDonotThrowB, 0}, {m_Menus.m_pActThrowB1, 1}, {m_Menus.m_pActThrowB2, 2}},
                      &nNum))
        m_pDlgShow->SetThrowBFrameNum(nNum);
    return true;
}

bool CPlorvexDlg::On_SwitchMotionFlow(QAction* pAction)
{
    if (!m_pDlgShow)
        return false;
    int nMode = 0;
    if (ValueOfAction(pAction,
                      {{m_Menus.m_pActMotionFlowNo, MOTION_FLOW_NO},
                       {m_Menus.m_pActMotionFlowCPU, MOTION_FLOW_CPU},
                       {m_Menus.m_pActMotionFlowGPU, MOTION_FLOW_GPU}},
                      &nMode))
        m_pDlgShow->SetMotionFlow(nMode);
    return true;
}

bool CPlorvexDlg::On_ShowIVSInfo(QAction* pAction)
{
    if (!m_pDlgShow)
        return false;
    int nType = 0;
    if (ValueOfAction(pAction,
                      {{m_Menus.m_pActIVSAnaIntelData, VIDR_RENDER_ANA_INTEL_DATA},
                       {m_Menus.m_pActIVSMD, VIDR_RENDER_MD},
                       {m_Menus.m_pActIVSAddPos, VIDR_RENDER_ADD_POS}},
                      &nType)) {
        const int nSel = m_pDlgShow->GetSelWndIndex();
        const bool bShown = (m_pDlgShow->GetRenderPrivateData(nSel) & nType) != 0;
        m_pDlgShow->RenderPrivateData(nSel, nType, !bShown);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// A-B repeat

bool CPlorvexDlg::SetRepeatPointA(unsigned int nFrame)
{
    if (!m_pDlgShow || m_pDlgShow->IsSyncPlay())
        return false;
    const bool bSet = m_pDlgShow->SetRepeatPointA(nFrame);
    UpdateRepeatMarkers();
    return bSet;
}

bool CPlorvexDlg::SetRepeatPointB(unsigned int nFrame)
{
    if (!m_pDlgShow || m_pDlgShow->IsSyncPlay())
        return false;
    const bool bSet = m_pDlgShow->SetRepeatPointB(nFrame);
    UpdateRepeatMarkers();
    return bSet;
}

bool CPlorvexDlg::On_ABRepeat()
{
    if (!m_pDlgShow || m_pDlgShow->IsSyncPlay())
        return false;
    bool bSetA = false;
    bool bSetB = false;
    unsigned int nA = 0;
    unsigned int nB = 0;
    m_pDlgShow->GetRepeatPointA(&bSetA, &nA);
    m_pDlgShow->GetRepeatPointB(&bSetB, &nB);
    if (bSetA && bSetB) {
        m_pDlgShow->ClearRepeatPoints();
        UpdateRepeatMarkers();
        return true;
    }
    const unsigned int nCurrent = m_pDlgShow->GetCurrentFrameNum();
    const bool bBack = m_pDlgShow->IsBackPlay();
    const unsigned int nPointA = bBack ? 0 : nCurrent;
    const unsigned int nPointB = bBack ? nCurrent : m_pDlgShow->GetFileTotalFrames();
    if (!SetRepeatPointA(nPointA))
        return false;
    if (!SetRepeatPointB(nPointB)) {
        // A refused B (reverse play at the first frame, for one) would leave A alone on the bar,
        // half a segment that nothing repeats: the command then sets nothing.
        m_pDlgShow->ClearRepeatPoints();
        UpdateRepeatMarkers();
        return false;
    }
    return true;
}

bool CPlorvexDlg::On_ChangeRepeatPointValue(bool bPointA, unsigned int nValue)
{
    if (!m_pDlgShow || !m_pPlayProgressSlider)
        return false;
    const unsigned int nTotalFrames = m_pDlgShow->GetFileTotalFrames();
    if (nTotalFrames == 0)
        return false;
    const int nSpan = m_pPlayProgressSlider->GetMaxValue() - m_pPlayProgressSlider->GetMinValue();
    if (nSpan <= 0)
        return false;
    // Frames times bar value passes 32 bits for any file longer than 65,536 frames.
    const unsigned int nFrame = static_cast<unsigned int>(quint64(nTotalFrames) * nValue / quint64(nSpan));
    bool bSetA = false;
    bool bSetB = false;
    unsigned int nA = 0;
    unsigned int nB = 0;
    m_pDlgShow->GetRepeatPointA(&bSetA, &nA);
    m_pDlgShow->GetRepeatPointB(&bSetB, &nB);
    if (bPointA) {
        if (!bSetB || nFrame < nB)
            SetRepeatPointA(nFrame);
        else
            UpdateRepeatMarkers();
    } else {
        if (!bSetA || nFrame > nA)
            SetRepeatPointB(nFrame);
        else
            UpdateRepeatMarkers();
    }
    return true;
}

bool CPlorvexDlg::UpdateRepeatMarkers()
{
    if (!m_pDlgShow || !m_pPlayProgressSlider || m_pDlgShow->IsSyncPlay())
        return false;
    const unsigned int nTotalFrames = m_pDlgShow->GetFileTotalFrames();
    if (nTotalFrames == 0)
        return false;
    bool bSetA = false;
    bool bSetB = false;
    unsigned int nA = 0;
    unsigned int nB = 0;
    m_pDlgShow->GetRepeatPointA(&bSetA, &nA);
    m_pDlgShow->GetRepeatPointB(&bSetB, &nB);
    const int nSpan = m_pPlayProgressSlider->GetMaxValue() - m_pPlayProgressSlider->GetMinValue();
    if (!bSetA && !bSetB) {
        m_pPlayProgressSlider->ClearRepeatPoints();
        return true;
    }
    if (bSetA)
        m_pPlayProgressSlider->SetRepeatPointA(unsigned(nSpan * (float(nA) / float(nTotalFrames))));
    if (bSetB)
        m_pPlayProgressSlider->SetRepeatPointB(unsigned(nSpan * (float(nB) / float(nTotalFrames))));
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Time tip over the progress bar

bool CPlorvexDlg::On_PlayProgressSliderMouseMoveValue(bool bShow, QPoint pt, unsigned int nValue)
{
    if (!m_pSliderTips || !m_pDlgShow || !m_pPlayProgressSlider || !CanLocate(m_pDlgShow))
        return false;
    if (!bShow) {
        m_pSliderTips->hide();
        return true;
    }
    FILE_INFO_SYNC range{};
    if (!m_pPlaylist || !m_pPlaylist->GetFileGlobalTimeRange(m_pDlgShow->GetCurFilePath(), &range))
        return false;
    const int nSpan = m_pPlayProgressSlider->GetMaxValue() - m_pPlayProgressSlider->GetMinValue();
    if (nSpan <= 0)
        return false;
    const float fFraction = float(nValue) / float(nSpan);
    VIDR_SYSTEM_TIME stTime{};
    if (!CPlayHelper::GetGlobalTimeByPrecent(fFraction, &stTime, &range.stStartTime, &range.stEndTime))
        return false;
    m_pSliderTips->SetText(QString::asprintf("%04d/%02d/%02d %02d:%02d:%02d", stTime.dwYear, stTime.dwMon, stTime.dwDay,
                                             stTime.dwHour, stTime.dwMin, stTime.dwSec));
    // Sized to the new text before it is centred on the mouse.
    m_pSliderTips->adjustSize();
    const QPoint ptBar = m_pPlayProgressSlider->mapToGlobal(QPoint(0, 0));
    // Above the bar, not over it: an X server that ignores the tip's input transparency would give
    // the presses meant for the A-B markers to the tip.
    m_pSliderTips->move(pt.x() - m_pSliderTips->width() / 2, ptBar.y() - m_pSliderTips->height());
    m_pSliderTips->show();
    if (m_nSliderTipsTimerId != 0)
        killTimer(m_nSliderTipsTimerId);
    m_nSliderTipsTimerId = startTimer(kSliderTipsMs);
    return true;
}

void CPlorvexDlg::timerEvent(QTimerEvent* event)
{
    if (event && m_nSliderTipsTimerId != 0 && event->timerId() == m_nSliderTipsTimerId) {
        if (m_pSliderTips)
            m_pSliderTips->hide();
        killTimer(m_nSliderTipsTimerId);
        m_nSliderTipsTimerId = 0;
        return;
    }
    QDialog::timerEvent(event);
}

// ---------------------------------------------------------------------------------------------------
// Colour

bool CPlorvexDlg::On_ShowColorAdjustDlg()
{
    if (!m_pDlgShow || !CanLocate(m_pDlgShow))
        return false;
    ColorAdjustDlg dlg(this);
    dlg.Init();
    dlg.resize(410, 260);
    // The kept values go in before the dialog is connected: otherwise each slider moved into place
    // would apply a mix of old and new values to every window.
    dlg.SetColor(m_nBrightness, m_nContrast, m_nSaturation, m_nHue);
    connect(&dlg, &ColorAdjustDlg::Sig_AdjustColor, this, &CPlorvexDlg::On_AdjustSelWndColor);
    dlg.exec();
    return true;
}

bool CPlorvexDlg::On_AdjustSelWndColor(int nBrightness, int nContrast, int nSaturation, int nHue)
{
    if (!m_pDlgShow || !CanLocate(m_pDlgShow))
        return false;
    m_pDlgShow->SetColor(nBrightness, nContrast, nSaturation, nHue);
    m_nBrightness = nBrightness;
    m_nContrast = nContrast;
    m_nSaturation = nSaturation;
    m_nHue = nHue;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Captures and partial zoom

static bool CanCapture(CDlgShow* pDlgShow)
{
    const int nState = pDlgShow->GetPlayState();
    return nState != PLAY_STATE_CLOSED && nState != PLAY_STATE_STOPPED;
}

bool CPlorvexDlg::On_CapPic()
{
    if (!m_pDlgShow || !CanCapture(m_pDlgShow))
        return false;
    // 1 is a written file; 2 (no room) and 3 (not written) are failures the window has shown.
    return m_pDlgShow->CapPic(m_PlayerConfig.CapPicSaveType, m_PlayerConfig.CapPicFolder) == 1;
}

bool CPlorvexDlg::On_ConCapPic()
{
    if (!m_pDlgShow || !CanCapture(m_pDlgShow))
        return false;
    m_pDlgShow->ConCapPic(!m_pDlgShow->IsConCapPic(), m_PlayerConfig.ConCapPicMode, m_PlayerConfig.ConCapPicGap,
                          m_PlayerConfig.MaxConCapPicNum, m_PlayerConfig.CapPicFolder, m_PlayerConfig.CapPicSaveType);
    On_UpdateCtrlsState();
    return true;
}

bool CPlorvexDlg::On_PartZoom()
{
    if (!m_pDlgShow || !CanLocate(m_pDlgShow))
        return false;
    m_pDlgShow->SetPartZoom(!m_pDlgShow->IsPartZoom());
    On_UpdateCtrlsState();
    return true;
}
