// Synchronous play: the command that switches it on and off, the time ruler under the window and
// its full-screen twin, and the seek a drag on the ruler asks for. Grouping, reopening and seeking the
// windows together is the play area's work (CDlgShowSync.cpp). GUI thread only.
#include "CPlorvexDlg.h"

#include <QPoint>
#include <QScreen>

#include <new>
#include <vector>

#include "CDlgShow.h"
#include "PlayTypes.h"
#include "SyncPlayProgressDlg.h"
#include "SyncPlayProgressFullScreenDlg.h"

namespace {

// A ruler of the main window, hidden, asking pOwner; null when it cannot be made.
template <typename TRuler> TRuler* CreateRuler(CPlorvexDlg* pOwner)
{
    TRuler* pRuler = new (std::nothrow) TRuler(pOwner);
    if (!pRuler)
        return nullptr;
    pRuler->hide();
    if (!pRuler->SetMainDlg(pOwner) || !pRuler->Init()) {
        delete pRuler;
        return nullptr;
    }
    return pRuler;
}

} // namespace

bool CPlorvexDlg::On_SyncPlay()
{
    if (!m_pDlgShow)
        return false;
    // Both ways: a stream cannot join, and a group cannot be left while a stream plays beside it.
    for (int i = 0; i < MAX_PLAY_WND; ++i) {
        const int nState = m_pDlgShow->GetPlayStateByWndIndex(i);
        if ((nState == PLAY_STATE_PLAYING || nState == PLAY_STATE_PAUSED)
            && m_pDlgShow->GetMediaTypeByWndIndex(i) == MEDIA_SOURCE_NET_STREAM) {
            ShowInformation("IDS_MainWnd_UnSupportInOpenNetStream",
                            "The operation is not supported in open net stream.");
            return false;
        }
    }

    if (IsSyncPlay()) {
        m_pDlgShow->SyncPlay();
        if (m_bFullScreen) {
            // The ruler slides out and goes once it is out (CFullScreenBars).
            ShowFullScreenSyncProgress(false);
            m_FullScreenBars.ShowCtrlBar(true);
        } else {
            ShowSyncPlayProgress(false);
        }
        if (m_pSyncPlayProgressDlg)
            m_pSyncPlayProgressDlg->Reset();
        if (m_pSyncPlayProgressFullScreenDlg)
            m_pSyncPlayProgressFullScreenDlg->Reset();
    } else {
        int nActive = 0;
        for (int i = 0; i < MAX_PLAY_WND; ++i) {
            const int nState = m_pDlgShow->GetPlayStateByWndIndex(i);
            if (nState == PLAY_STATE_PLAYING || nState == PLAY_STATE_PAUSED)
                ++nActive;
        }
        if (nActive < 2 || !m_pDlgShow->SyncPlay())
            return false;

        const int nSel = m_pDlgShow->GetSelWndIndex();
        if (m_bMute)
            m_pDlgShow->SetVolume(nSel, false, 0, false);
        else
            m_pDlgShow->SetVolume(nSel, true, m_nVolume, false);
        // The reopened windows start with neutral colour: the window's adjustment applies again.
        m_pDlgShow->SetColor(m_nBrightness, m_nContrast, m_nSaturation, m_nHue);

        if (m_bFullScreen) {
            ShowSyncPlayProgress(false);
            // Over the picture, as when synchronous play was on before full screen began.
            TieFullScreenRuler();
            m_FullScreenBars.ShowCtrlBar(false);
            ShowFullScreenSyncProgress(true);
        } else {
            ShowSyncPlayProgress(true);
        }
        std::vector<SyncPlayInfo> vecInfo;
        FILE_INFO_SYNC stRangeA, stRangeB;
        if (m_pDlgShow->GetSyncPlayInfo(&vecInfo, &stRangeA, &stRangeB)) {
            if (m_pSyncPlayProgressDlg)
                m_pSyncPlayProgressDlg->SetSyncFiles(&vecInfo, &stRangeA, &stRangeB);
            if (m_pSyncPlayProgressFullScreenDlg)
                m_pSyncPlayProgressFullScreenDlg->SetSyncFiles(&vecInfo, &stRangeA, &stRangeB);
        }
    }

    // A maximised window takes its height again, with or without room for the ruler below it.
    if (m_bMaximized) {
        On_ShowMaximized();
        On_ShowMaximized();
    }
    On_UpdateCtrlsState();
    return true;
}

bool CPlorvexDlg::ShowSyncPlayProgress(bool bShow)
{
    if (!m_pCtrlBarContainer)
        return false;
    if (!m_pSyncPlayProgressDlg) {
        if (!(m_pSyncPlayProgressDlg = CreateRuler<SyncPlayProgressDlg>(this)))
            return false;
        connect(m_pSyncPlayProgressDlg, &SyncPlayProgressDlg::Sig_SyncPlayLocate, this,
                &CPlorvexDlg::On_SyncPlayLocate);
    }
    if (!m_pSyncPlayProgressFullScreenDlg) {
        if (!(m_pSyncPlayProgressFullScreenDlg = CreateRuler<SyncPlayProgressFullScreenDlg>(this)))
            return false;
        connect(m_pSyncPlayProgressFullScreenDlg, &SyncPlayProgressFullScreenDlg::Sig_CancelSyncPlay, this,
                &CPlorvexDlg::On_SyncPlay);
    }
    if (m_bFullScreen)
        m_FullScreenBars.CreateSyncProgressSlides(m_pSyncPlayProgressFullScreenDlg, this);

    if (bShow) {
        if (!m_bFullScreen) {
            const QPoint ptBelow = mapToGlobal(QPoint(0, height()));
            // Every window's row when the screen holds them below this window, else as many as it does.
            const QScreen* pScreen = screen();
            if (pScreen)
                m_pSyncPlayProgressDlg->SetRoomHeight(pScreen->availableGeometry().bottom() + 1 - ptBelow.y());
            m_pSyncPlayProgressDlg->resize(width(), m_pSyncPlayProgressDlg->height());
            m_pSyncPlayProgressDlg->move(ptBelow);
            m_pSyncPlayProgressFullScreenDlg->hide();
            const bool bWasActive = isActiveWindow();
            m_pSyncPlayProgressDlg->show();
            // Some window managers activate every window that maps; the hot keys must go on reaching this one.
            if (bWasActive)
                activateWindow();
        }
    } else {
        m_pSyncPlayProgressDlg->hide();
        m_pSyncPlayProgressFullScreenDlg->hide();
    }
    return true;
}

bool CPlorvexDlg::ShowFullScreenSyncProgress(bool bShow)
{
    if (!m_pSyncPlayProgressFullScreenDlg || !m_FullScreenBars.HasSyncProgressSlides())
        return false;
    return m_FullScreenBars.ShowSyncProgress(m_pSyncPlayProgressFullScreenDlg, bShow);
}

void CPlorvexDlg::UpdateSyncPlayRulers(bool bRedraw)
{
    const bool bNormal = m_pSyncPlayProgressDlg && m_pSyncPlayProgressDlg->isVisible();
    const bool bFull = m_pSyncPlayProgressFullScreenDlg && m_pSyncPlayProgressFullScreenDlg->isVisible();
    if (bRedraw) {
        if (bNormal)
            m_pSyncPlayProgressDlg->DrawRuler();
        if (bFull)
            m_pSyncPlayProgressFullScreenDlg->DrawRuler();
        return;
    }
    if (!m_pDlgShow || !IsSyncPlay())
        return;
    double dPrecent = 0.0;
    VIDR_SYSTEM_TIME stTime;
    if (!m_pDlgShow->GetSyncPlayPrecent(&dPrecent, &stTime))
        return;
    if (bNormal)
        m_pSyncPlayProgressDlg->SetCurrentTime(&stTime);
    if (bFull)
        m_pSyncPlayProgressFullScreenDlg->SetCurrentTime(&stTime);
}

bool CPlorvexDlg::On_SyncPlayLocate(double dPrecent, VIDR_SYSTEM_TIME* pTime)
{
    if (!pTime || !m_pDlgShow || dPrecent < 0.0 || dPrecent > 1.0)
        return false;
    return m_pDlgShow->SetSyncPlayPrecent(dPrecent);
}
