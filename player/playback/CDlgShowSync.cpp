// CDlgShow: synchronous play. The windows that play or are paused are reopened into the playback
// library's group 0, whose one clock of absolute time drives them all; the grid keeps a record per
// window that joined and measures and seeks in fractions of the whole days the recordings span, the
// scale of the time rulers. GUI thread only.
#include "CDlgShow.h"
#include "PlayerLog.h"

#include <QDebug>

#include "CLanguageParser.h"
#include "CPlayHelper.h"
#include "CPlayLogic.h"
#include "CPlayWnd.h"
#include "MessageBoxes.h"
#include "SyncPlayRuler.h"

namespace {

// A window joins synchronous play only while it plays or is paused; a null slot or a stopped
// window never counts.
bool IsActive(const CPlayWnd* pWnd)
{
    return pWnd && (pWnd->GetPlayState() == PLAY_STATE_PLAYING || pWnd->GetPlayState() == PLAY_STATE_PAUSED);
}

} // namespace

// Toggles synchronous play. Switching on collects the active windows' file paths in index order
// and asks for their common ranges. It closes the stopped windows and reopens each active one into
// the group with its picture settings restored. It records one SyncPlayInfo per window that
// joined, then starts only those windows.
bool CDlgShow::SyncPlay()
{
    // A call while synchronous play is on turns it off and still returns true.
    if (m_bSyncPlay) {
        SetSyncPlay(false);
        emit Sig_UpdateCtrlStatus();
        return true;
    }

    // Shows a non-modal notice and returns false; every refusal happens before SetSyncPlay(true),
    // so no window has been touched yet.
    const auto refuse = [this] {
        QString strText, strTitle;
        CLanguageParser::FindString("IDS_PlayWnd_FilesHasNoSyncTime", strText,
                                    "Files has no synchronous time, can not play!");
        CLanguageParser::FindString("IDS_Global_Information", strTitle, "Information");
        NonModalMessageBox::MsgBox(GetMainDlg(), strText, strTitle);
        return false;
    };

    // The paths are pushed in window index order, and the reopen loop below relies on this: the
    // k-th range belongs to the k-th active window.
    std::vector<QString> vecPaths;
    for (CPlayWnd* pWnd : m_pPlayWnd) {
        if (!IsActive(pWnd))
            continue;
        // A single active stream or non-file source refuses the whole synchronous play.
        if (pWnd->GetMediaType() != MEDIA_SOURCE_FILE)
            return refuse();
        vecPaths.push_back(pWnd->GetFilePath());
    }
    // Ranges into locals first: a refusal leaves the ranges of the last synchronous play as they were.
    FILE_INFO_SYNC stRangeA, stRangeB;
    std::vector<FILE_INFO_SYNC> vecRanges;
    if (!CPlayHelper::IsSynchronizeFiles(vecPaths, &stRangeA, &stRangeB, vecRanges)
        || vecRanges.size() != vecPaths.size())
        return refuse();
    m_stSyncRangeA = stRangeA;
    m_stSyncRangeB = stRangeB;

    SetSyncPlay(true);
    // Cleared for every slot, so a window that does not rejoin reads as inactive to
    // IsSyncWndActive and the seek code.
    for (bool& bActive : m_bSyncWndActive)
        bActive = false;
    // Stopped windows are closed so that nothing outside the group keeps content that could play
    // out of step.
    for (CPlayWnd* pWnd : m_pPlayWnd) {
        if (pWnd && pWnd->GetPlayState() == PLAY_STATE_STOPPED)
            pWnd->Close();
    }
    m_vecSyncPlayInfo.clear();

    size_t k = 0;
    // k advances only on active windows, exactly as the collecting loop did. A window whose reopen
    // fails has still used its range, so later windows keep their own ranges.
    for (int i = 0; i < MAX_PLAY_WND && k < vecRanges.size(); ++i) {
        CPlayWnd* pWnd = m_pPlayWnd[i];
        if (!IsActive(pWnd))
            continue;
        const FILE_INFO_SYNC& stRange = vecRanges[k++];
        const QString strPath = pWnd->GetFilePath();
        const QString strKey = pWnd->GetDecryptKey();
        // A reopen resets the window's picture settings; the ones the user chose for this window
        // come back after it (colour is the main window's and is applied by it).
        const int nRotateAngle = pWnd->GetRotateAngle();
        // A bit mask of render types. Each of the three types below is re-enabled only if its bit
        // was set before the reopen.
        const int nRenderBits = pWnd->GetRenderPrivateData();
        pWnd->Close();
        // On failure the window is closed and left out: its m_bSyncWndActive flag stays false and
        // it gets no SyncPlayInfo.
        if (!pWnd->OpenFile(strPath, strKey)) {
            qCWarning(lcPlayer) << "CDlgShow::SyncPlay() OpenFile fail nSubIndex=" << i;
            pWnd->Close();
            continue;
        }
        // A window outside the group must not play on its own while the others play in step.
        if (!pWnd->SetSyncGroup(true)) {
            pWnd->Close();
            continue;
        }
        // The angle is set only when the reopen left it different from the user's choice.
        if (nRotateAngle != pWnd->GetRotateAngle())
            pWnd->SetRotateAngle(nRotateAngle);
        for (int nType : {VIDR_RENDER_ANA_INTEL_DATA, VIDR_RENDER_MD, VIDR_RENDER_ADD_POS})
            pWnd->RenderPrivateData(nType, (nRenderBits & nType) != 0);

        m_bSyncWndActive[i] = true;
        SyncPlayInfo info;
        info.nWndIndex = i;
        info.lPort = pWnd->GetPort();
        info.strFilePath = pWnd->GetFilePath();
        info.stFileTime = stRange;
        // The window's own file range as global timestamps, kept beside stFileTime for the callers
        // of GetSyncPlayInfo.
        info.u64StartTimeStamp = CPlayHelper::GetGlobalTimeStamp(stRange.stStartTime);
        info.u64EndTimeStamp = CPlayHelper::GetGlobalTimeStamp(stRange.stEndTime);
        m_vecSyncPlayInfo.push_back(info);
    }

    // Only the windows of the group start: any other window that holds something would play out of
    // step with them.
    for (const SyncPlayInfo& info : m_vecSyncPlayInfo) {
        // WndAt may give null, which is skipped; windows that hold content but are not in
        // m_vecSyncPlayInfo are not started.
        if (CPlayWnd* pWnd = WndAt(info.nWndIndex))
            pWnd->PlayNotSync(false);
    }
    emit Sig_UpdateCtrlStatus();
    return true;
}

// Reports the position of the window furthest behind, as a fraction of the span GetSyncSpan gives,
// with that window's time. dPrecent starts at 1.0 and keeps the minimum. For example, windows at
// 0.30 and 0.42 give 0.30 and the first window's time. Windows that are neither playing nor
// paused, or whose flag is off, are skipped.
bool CDlgShow::GetSyncPlayPrecent(double* pdPrecent, VIDR_SYSTEM_TIME* pstTime)
{
    if (!m_bSyncPlay || !pdPrecent || !pstTime)
        return false;
    VIDR_SYSTEM_TIME stS, stE;
    if (!SyncPlayRuler::GetSyncSpan(m_stSyncRangeA, m_stSyncRangeB, &stS, &stE))
        return false;

    double dPrecent = 1.0;
    for (const SyncPlayInfo& info : m_vecSyncPlayInfo) {
        CPlayWnd* pWnd = WndAt(info.nWndIndex);
        if (!pWnd) {
            qCDebug(lcPlayer, "CDlgShow::GetSyncPlayPrecent() m_pPlayWnd[i] == NULL");
            continue;
        }
        if (!IsActive(pWnd) || !m_bSyncWndActive[info.nWndIndex])
            continue;
        VIDR_SYSTEM_TIME stTime;
        if (!pWnd->GetCurGlobalTime(&stTime)) {
            qCDebug(lcPlayer, "!m_pPlayWnd[i]->GetCurGlobalTime()");
            continue;
        }
        double d = 0.0;
        if (!CPlayHelper::GetPrecentByGlobalTime(stTime, d, stS, stE)) {
            qCDebug(lcPlayer, "!CPlayHelper::GetPrecentByGlobalTime");
            continue;
        }
        if (d < dPrecent) {
            dPrecent = d;
            *pstTime = stTime;
        }
    }
    // Reached when no window reported less than 1.0, including when none reported at all. The time
    // becomes the end of range B, and its fraction is recomputed from it.
    if (dPrecent == 1.0) {
        *pstTime = m_stSyncRangeB.stEndTime;
        CPlayHelper::GetPrecentByGlobalTime(*pstTime, dPrecent, stS, stE);
    }
    *pdPrecent = dPrecent;
    return true;
}

// Seeks the group to a fraction of the span. The fraction becomes one absolute time, every playing
// window is paused, and each paused window is placed by where that time falls in its own file.
// Only then are the active ones resumed, and only if the grid was playing.
bool CDlgShow::SetSyncPlayPrecent(double dPrecent)
{
    if (!m_bSyncPlay)
        return false;
    VIDR_SYSTEM_TIME stS, stE, stT;
    if (!SyncPlayRuler::GetSyncSpan(m_stSyncRangeA, m_stSyncRangeB, &stS, &stE)
        || !CPlayHelper::GetGlobalTimeByPrecent(dPrecent, stT, stS, stE))
        return false;
    const quint64 t = CPlayHelper::GetGlobalTimeStamp(stT);
    // Strict bounds: a fraction that maps exactly onto the first start or the last end returns
    // false before any window is paused.
    if (t <= CPlayHelper::GetGlobalTimeStamp(m_stSyncRangeA.stStartTime)
        || t >= CPlayHelper::GetGlobalTimeStamp(m_stSyncRangeB.stEndTime))
        return false;

    // Read before the pause loop below changes the windows' states, so resuming follows what the
    // grid was doing before the seek.
    const int nGridState = GetPlayState();
    for (const SyncPlayInfo& info : m_vecSyncPlayInfo) {
        CPlayWnd* pWnd = WndAt(info.nWndIndex);
        if (pWnd && pWnd->GetPlayState() == PLAY_STATE_PLAYING)
            pWnd->Pause();
    }
    for (const SyncPlayInfo& info : m_vecSyncPlayInfo) {
        const int i = info.nWndIndex;
        CPlayWnd* pWnd = WndAt(i);
        // Only windows that are paused after the first loop are moved; stopped ones keep their
        // place.
        if (!pWnd || pWnd->GetPlayState() != PLAY_STATE_PAUSED)
            continue;
        switch (SyncPlayRuler::PlaceInRange(stT, info.stFileTime)) {
        case SyncPlayRuler::SEEK_INSIDE: {
            double f = 0.0;
            // The frame is the window's total frames times the target's fraction within its own
            // file. For example, f = 0.25 with 4000 frames gives frame 1000.
            const unsigned int nTotal = pWnd->GetFileTotalFrames();
            if (!CPlayHelper::GetPrecentByGlobalTime(stT, f, info.stFileTime.stStartTime, info.stFileTime.stEndTime)
                || nTotal == 0) {
                qCWarning(lcPlayer, "CDlgShow::SetSyncPlayPrecent() CPlayHelper::GetPrecentByGlobalTime() fail");
                break;
            }
            qCDebug(lcPlayer,
                    "CDlgShow::SetSyncPlayPrecent() SetFramePos() nSubIndex=%d, lPort=%d, stPosTime.dwHour=%d, "
                    "stPosTime.dwMin=%d, stPosTime.dwSec=%d",
                    i, info.lPort, stT.dwHour, stT.dwMin, stT.dwSec);
            pWnd->SetFramePos(int(double(nTotal) * f));
            m_bSyncWndActive[i] = true;
            break;
        }
        // The target lies before this file starts, so it waits at its first frame and stays active
        // to be resumed.
        case SyncPlayRuler::SEEK_AT_START:
            qCDebug(lcPlayer, "CDlgShow::SetSyncPlayPrecent() GoToStart() nSubIndex=%d, lPort=%d", i, info.lPort);
            pWnd->GoToStart();
            m_bSyncWndActive[i] = true;
            break;
        // The target lies past this file's end. It is parked at the end and marked inactive, so it
        // is not resumed and GetSyncPlayPrecent ignores it.
        case SyncPlayRuler::SEEK_AT_END:
            qCDebug(lcPlayer, "CDlgShow::SetSyncPlayPrecent() GoToEnd() nSubIndex=%d, lPort=%d", i, info.lPort);
            pWnd->GoToEnd();
            m_bSyncWndActive[i] = false;
            break;
        }
    }
    // A paused grid leaves every window paused at its new position.
    if (nGridState == PLAY_STATE_PLAYING) {
        for (const SyncPlayInfo& info : m_vecSyncPlayInfo) {
            CPlayWnd* pWnd = WndAt(info.nWndIndex);
            if (pWnd && m_bSyncWndActive[info.nWndIndex])
                pWnd->PlayNotSync(false);
        }
    }
    return true;
}

// Appends to the caller's vector rather than replacing its content; the ranges are overwritten.
bool CDlgShow::GetSyncPlayInfo(std::vector<SyncPlayInfo>* pVecInfo, FILE_INFO_SYNC* pRangeA, FILE_INFO_SYNC* pRangeB)
{
    if (!pVecInfo || !pRangeA || !pRangeB)
        return false;
    pVecInfo->insert(pVecInfo->end(), m_vecSyncPlayInfo.begin(), m_vecSyncPlayInfo.end());
    *pRangeA = m_stSyncRangeA;
    *pRangeB = m_stSyncRangeB;
    return true;
}

// Rejects out-of-range indexes before reading the flag array.
bool CDlgShow::IsSyncWndActive(int nWndIndex) const
{
    return CPlayLogic::IsValidWndIndex(nWndIndex) && m_bSyncWndActive[nWndIndex];
}
