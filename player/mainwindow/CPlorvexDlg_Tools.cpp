// Companion programs and the fisheye view.
#include "CPlorvexDlg.h"
#include "PlayerLog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>

#include <algorithm>
#include <iterator>

#include "CDlgShow.h"
#include "CLanguageParser.h"
#include "CPlayHelper.h"
#include "CPlaylist.h"
#include "CompanionPrograms.h"
#include "MessageBoxes.h"
#include "Orbiscope.h"
#include "PlayerSetInfo.h"
#include "PlaylistTypes.h"
#include "PlayerCtrlState.h"
#include "WinShell.h"

namespace {

// Empty means the companions sit in the application's own folder (see CompanionFolder).
QString g_strCompanionFolder;

// The companions' names beside the player (the converter lives in a folder of its own).
const char* const kSnippra = "Snippra";
const char* const kJointra = "Jointra";
const char* const kFlumino = "Flumino";
// The converter's name carries its subfolder, so the path joined in StartTool reaches into that
// folder.
const char* const kVartelin = "Vartelin/Vartelin";

// The selected window plays or is paused on something that is no network stream.
bool SelWndHoldsLocalFile(CDlgShow* pDlgShow)
{
    // Looks only at the selected window, not at the grid as a whole.
    const int nSel = pDlgShow->GetSelWndIndex();
    return IsActivePlayState(pDlgShow->GetPlayStateByWndIndex(nSel))
        && pDlgShow->GetMediaTypeByWndIndex(nSel) != MEDIA_SOURCE_NET_STREAM;
}

} // namespace

QString CompanionFolder()
{
    return g_strCompanionFolder.isEmpty() ? QCoreApplication::applicationDirPath() : g_strCompanionFolder;
}

void SetCompanionFolder(const QString& strFolder)
{
    g_strCompanionFolder = strFolder;
}

// The language number always comes first, and the file follows only when given. For example,
// language 2 with no file gives {"2"}, and with a file gives {"2", file}.
QStringList CompanionArguments(int nLanguage, const QString& strFile)
{
    QStringList lstArgs{QString::number(nLanguage)};
    if (!strFile.isEmpty())
        lstArgs << strFile;
    return lstArgs;
}

// Joins the companion folder and the name. A missing program shows a non-modal "Need <name>"
// notice and returns false. Otherwise the program is started with the current file when bWithFile
// is set, and the call returns true whatever becomes of the start.
bool CPlorvexDlg::StartTool(const QString& strExeName, bool bWithFile)
{
    if (strExeName.isEmpty())
        return false;
    const QString strPath = CPlayHelper::LinkFolderAndFileName(CompanionFolder(), strExeName);
    if (!QFile::exists(strPath)) {
        QString strNeed;
        QString strTitle;
        CLanguageParser::FindString("IDS_MainWnd_Need", strNeed, "Need");
        CLanguageParser::FindString("IDS_Global_Information", strTitle, "Information");
        NonModalMessageBox::MsgBox(this, strNeed + " " + strExeName, strTitle);
        return false;
    }
    // Whether the companion really started is not the player's business: it runs on its own.
    ShellStartProgram(strPath, CompanionArguments(m_PlayerConfig.Language, bWithFile ? GetCurFilePath() : QString()));
    return true;
}

bool CPlorvexDlg::On_ShowFileConvertDlg(bool bWithFile)
{
    return StartTool(kVartelin, bWithFile);
}

bool CPlorvexDlg::On_ShowJointraDlg(bool bWithFile)
{
    return StartTool(kJointra, bWithFile);
}

bool CPlorvexDlg::On_ShowSnippraDlg(bool bWithFile)
{
    return StartTool(kSnippra, bWithFile);
}

bool CPlorvexDlg::On_ShowFluminoDlg(bool bWithFile)
{
    return StartTool(kFlumino, bWithFile);
}

bool CPlorvexDlg::On_RightMenuSnippraClick()
{
    if (!m_pDlgShow)
        return false;
    // The companion gets the current file only when the selected window plays or pauses a local
    // file. The result of the launch is ignored, so this returns true whenever a play area exists.
    On_ShowSnippraDlg(SelWndHoldsLocalFile(m_pDlgShow));
    return true;
}

bool CPlorvexDlg::On_RightMenuFileConvertClick()
{
    if (!m_pDlgShow)
        return false;
    On_ShowFileConvertDlg(SelWndHoldsLocalFile(m_pDlgShow));
    return true;
}

bool CPlorvexDlg::On_RightMenuJointraClick()
{
    if (!m_pDlgShow)
        return false;
    On_ShowJointraDlg(SelWndHoldsLocalFile(m_pDlgShow));
    return true;
}

bool CPlorvexDlg::On_RightMenuTrsStreamClick()
{
    if (!m_pDlgShow)
        return false;
    On_ShowFluminoDlg(SelWndHoldsLocalFile(m_pDlgShow));
    return true;
}

// The closed check uses the grid's state, while the media type is taken from the selected window.
bool CPlorvexDlg::On_OpenFEC()
{
    if (!m_pDlgShow)
        return false;
    const int nSel = m_pDlgShow->GetSelWndIndex();
    const int nState = m_pDlgShow->GetPlayState();
    if (nState == PLAY_STATE_CLOSED)
        return false;
    // A window that has stopped (at its end, or by Stop) still holds its recording: the fisheye window opens
    // on it as while it played. A stopped stream has nothing to show.
    if (nState == PLAY_STATE_STOPPED
        && (m_pDlgShow->GetMediaTypeByWndIndex(nSel) != MEDIA_SOURCE_FILE || GetCurFilePath().isEmpty()))
        return false;
    On_ShowPanoDlg(SelWndHoldsLocalFile(m_pDlgShow));
    return true;
}

bool CPlorvexDlg::On_ShowPanoDlg(bool)
{
    QString strTitle;
    QString strFailed;
    CLanguageParser::FindString("IDS_Global_Information", strTitle, "Information");
    CLanguageParser::FindString("IDS_FEC_FisheyeExpansionFailed", strFailed, "Fisheye Expansion Failed");

    // A new fisheye window is made on each call and lives only until it is closed below. In
    // between, m_pOrbiscope points at it.
    m_pOrbiscope = new Orbiscope(this);
    if (!m_pOrbiscope->InitOrbiscope()) {
        qCWarning(lcPlayer) << "InitOrbiscope Fail";
        NonModalMessageBox::MsgBox(this, strFailed, strTitle);
        delete m_pOrbiscope;
        m_pOrbiscope = nullptr;
        return false;
    }

    const QString strPath = GetCurFilePath();
    // The fisheye window always gets the default keys: its own bindings are not configurable.
    int anHotKeys[HOT_KEY_COUNT];
    std::copy(std::begin(g_DefaultHotKeys), std::end(g_DefaultHotKeys), std::begin(anHotKeys));
    bool bEncrypt = false;
    QString strKey;
    int nRenderFlags = 0;
    if (m_pPlaylist) {
        m_pPlaylist->GetFileEncrypt(strPath, &bEncrypt);
        OpenInfo info;
        // When the file is not found in the playlist the lookup fails and the key stays empty.
        if (m_pPlaylist->GetOpenInfoByIndex(m_pPlaylist->FindIndexByFilePath(strPath), &info))
            strKey = info.DecryptKey;
    }
    int nStateBefore = 0;
    if (m_pDlgShow) {
        nRenderFlags = m_pDlgShow->GetRenderPrivateData(m_pDlgShow->GetSelWndIndex());
        nStateBefore = m_pDlgShow->GetPlayState();
    }

    if (m_pOrbiscope->StartPlay(strPath, m_PlayerConfig.CapPicFolder, m_PlayerConfig.CapPicSaveType, anHotKeys,
                                HOT_KEY_COUNT, bEncrypt, strKey, nRenderFlags)) {
        // Main playback is paused only when it was playing and the toggle succeeded. bPaused
        // records this, so the toggle after exec resumes only what was paused here.
        const bool bPaused = nStateBefore == PLAY_STATE_PLAYING && On_PlayOrPauseWhenFECOpen();
        qCDebug(lcPlayer) << "StartPlay Succ";
        // exec blocks until the fisheye window closes.
        m_pOrbiscope->exec();
        if (bPaused)
            On_PlayOrPauseWhenFECOpen();
    } else {
        qCWarning(lcPlayer) << "StartPlay Fail";
        NonModalMessageBox::MsgBox(this, strFailed, strTitle);
    }
    // The window is deleted after both success and failure. The call returns true even when
    // StartPlay failed, since the failure has already been shown.
    delete m_pOrbiscope;
    m_pOrbiscope = nullptr;
    return true;
}

// Toggles global pause and returns false without a play area.
bool CPlorvexDlg::On_PlayOrPauseWhenFECOpen()
{
    return m_pDlgShow && m_pDlgShow->SwitchGlobalPause();
}
