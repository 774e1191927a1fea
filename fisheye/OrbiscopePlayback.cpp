// The fisheye window's playback: play, pause, stop, steps, speed, the progress bar, and sound.
#include "Orbiscope.h"

#include "CPanoramaControl.h"
#include "CPlayDlg.h"
#include "FecWidgets.h"
#include "OrbiscopeShared.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cmath>

using Language::Text;
using orbiscope::kOutlineMs;
using orbiscope::VolumeText;

namespace {

// Speed levels run from -4 to 4; the hint turns level n into 1 << |n|, so either end gives 16.
constexpr int kMaxSpeedLevel = 4;

// "hh:mm:ss" of a time in milliseconds.
QString ClockText(int nMs)
{
    // Each field is cut from the whole milliseconds, hours not wrapped: 3723000 ms gives 1 hour,
    // 62 - 60 = 2 minutes and 3723 - 60 * 62 = 3 seconds, "01:02:03".
    const int nHours = nMs / 3600000;
    return QString::asprintf("%02d:%02d:%02d", nHours, nMs / 60000 - 60 * nHours, nMs / 1000 - 60 * (nMs / 60000));
}

} // namespace

// ---- Playback

void Orbiscope::ApplySpeedSteps(int nLevel, bool bUndo)
{
    // One Fast or Slow call per level; bUndo reverses the direction, so level -2 undone makes two
    // Fast calls, and level 0 makes none.
    const bool bFast = (nLevel > 0) != bUndo;
    for (int i = 0; i < std::abs(nLevel); ++i)
        bFast ? m_pPanoramaControl->Fast() : m_pPanoramaControl->Slow();
}

bool Orbiscope::SlotPlayPause()
{
    // States as this code sets them: 1 playing, 2 paused, 3 stopped, 4 stepping frame by frame;
    // each case leaves the state alone if the engine call fails.
    switch (m_nPlayStatus) {
    case 1:
        if (!m_pPanoramaControl->Pause())
            return false;
        fecpictures::SetPictures(m_btnPlayPlayPause, "PlayComponent/play", false);
        m_nPlayStatus = 2;
        // Kept so the resume can take back what the engine runs at: fast and slow while paused
        // change only m_nSpeedLevel.
        m_nPauseSpeedLevel = m_nSpeedLevel;
        break;
    case 2:
        if (!m_pPanoramaControl->Resume())
            return false;
        // Paused at 2 and raised to 3: two Slow calls then three Fast, a net single Fast.
        ApplySpeedSteps(m_nPauseSpeedLevel, true);
        ApplySpeedSteps(m_nSpeedLevel, false);
        m_nPlayStatus = 1;
        break;
    case 3:
        // The play window was disabled by the stop, and playback goes into the source sub-window.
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
        // After frame steps Play is called again and the whole level is re-sent, not only a
        // pending one.
        ApplySpeedSteps(m_nSpeedLevel, false);
        break;
    default: break;
    }
    m_bSpeedPending = false;
    if (m_nPlayStatus == 1)
        fecpictures::SetPictures(m_btnPlayPlayPause, "PlayComponent/pause", false);
    // Every successful press, pause included, shows the PTZ outlines for kOutlineMs and enables
    // the playback buttons.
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
    // SubWnd can return null for the kept index, so the deselect is guarded.
    if (CSubWnd* pWnd = m_widgetPlayDlg->SubWnd(m_nSelWnd))
        pWnd->SetSelected(false);
    SetBtnsState(false);
    // Speed resets with the stop, so the next Play has no steps to replay unless fast or slow is
    // pressed meanwhile.
    m_nSpeedLevel = m_nPauseSpeedLevel = 0;
    m_bSpeedPending = false;
    SetPTZControlState(false);
    m_strHints = Text("IDS_Global_Play", "Play");
    SlotPlayHintsOntimer();
    // Disabled until case 3 of SlotPlayPause enables it again.
    m_widgetPlayDlg->setEnabled(false);
    return true;
}

bool Orbiscope::SlotPlayStep()
{
    if (!m_pPanoramaControl->OneByOne())
        return false;
    // The button now shows play, so the next press takes case 4.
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
    // Clamped at the limit, yet the hint is still shown.
    if (m_nSpeedLevel < kMaxSpeedLevel)
        ++m_nSpeedLevel;
    HintsOnLabel("Speed");
    // Only a running playback takes the step now; a paused one gets it at resume, a stepping one
    // at the next Play, and a stopped one through m_bSpeedPending.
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
    // Labels and slider stay still while the user holds the slider, so the timer does not pull it
    // back under the hand.
    if (m_nFileTime > 0 && !m_bProgBarPressed) {
        m_nPlayedTime = m_nPlayStatus == 3 ? 0 : m_pPanoramaControl->GetPlayedTime();
        m_labCurrTime->setText(ClockText(m_nPlayedTime));
        m_labFileTime->setText(ClockText(m_nFileTime));
        // The slider counts thousandths of the file, widened to 64 bits so the product cannot
        // overflow: 1800000 of 3600000 ms gives 500.
        m_sliderProgressBar->setValue(int(qint64(m_nPlayedTime) * 1000 / m_nFileTime));
    }
    m_labelFrame->setText(
        QString::asprintf("%d/%d", m_pPanoramaControl->GetCurrentFrameNum(), m_pPanoramaControl->GetFileTotalFrames()));
    return true;
}

bool Orbiscope::SlotRefreshTimer()
{
    // Only paused and stepping playback is asked to refresh.
    if (m_nPlayStatus == 2 || m_nPlayStatus == 4)
        m_pPanoramaControl->RefreshPlay();
    return true;
}

bool Orbiscope::SlotOnProgBarPressed(int nValue)
{
    m_bProgBarPressed = true;
    // The press itself seeks, not just the moves that follow.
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
    // Back from thousandths: 250 of a 3600000 ms file is 900000 ms; with no file time it is 0.
    m_nPlayedTime = int(qint64(nValue) * m_nFileTime / 1000);
    // Every press seeks, also to the place of the last seek: the picture has moved on since.
    if (!m_pPanoramaControl->SeekPlayPos(m_nPlayedTime))
        return false;
    m_labCurrTime->setText(ClockText(m_nPlayedTime));
    return true;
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
    // Percent to the 16-bit scale: 50 gives 32767, 100 or more gives 65535.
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
    // Kept so a new Play restores it and the up and down keys step from it.
    m_nVolume = nValue;
    HintsOnLabel("Volume");
    return true;
}

bool Orbiscope::SlotVoiceUp()
{
    // Steps of 10 kept within 0 to 100: 95 goes to 100.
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
    // Both levels go back to normal speed so later pauses and resumes have nothing to replay.
    m_nSpeedLevel = m_nPauseSpeedLevel = 0;
    m_bSpeedPending = false;
    HintsOnLabel("Speed");
    return true;
}
