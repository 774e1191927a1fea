#include "Flumino.h"

#include "CDeskTopFileDlg.h"
#include "CLanguageParser.h"
#include "QtTranslation.h"
#include "CLocalFileDlg.h"
#include "CProtocol.h"
#include "CStreamFileDlg.h"
#include "CThread.h"
#include "FluminoResources.h"
#include "FluminoTexts.h"
#include "GlobalCfgHelper.h"
#include "MessageBoxes.h"
#include "ServerConfig.h"
#include "SkinButtons.h"
#include "TextLabel.h"
#include "WidgetCtrlArea.h"
#include "WidgetDataArea.h"
#include "WinSystem.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Title and text of the box a result code brings; false for codes that bring none.
bool DetRetMessage(int nCode, QString* pstrTitle, QString* pstrText)
{
    struct Row {
        int nCode;
        const char* pszText;
        const char* pszDefault;
    };
    static const Row kRows[] = {
        {DET_AUDIO_NSUPPORT, "IDS_TRS_PUB_D_AUDIO_NSUPPORT", "Audio not Support"},
        {DET_VIDEO_NSUPPORT, "IDS_TRS_PUB_D_VIDEO_NSUPPORT", "Vedio not Support"},
        {DET_PROTOCOL_INVALID, "IDS_TRS_PUB_D_VIDEO_NSUPPORT", "Vedio not Support"},
        {DET_FAILED, "IDS_TRS_PUB_D_DET_FAILED", "Error"},
        {DET_NET_OPEN_FAILED, "IDS_TRS_PUB_D_URL_INVALID", "Url Invalid"},
        {DET_ENCODER_FAILED, "IDS_TRS_PUB_D_DESKTOP_INVALID", "Desktop Invalid"},
        {DET_PUBLISH_ERROR, "IDS_TRS_PUB_D_ERROR", "Error"},
        {DET_FILE_OPEN_FAILED, "IDS_TRS_PUB_D_FILE_INVALID", "File Invalid"},
        {DET_SYS_NSUPPORT, "IDS_TRS_PUB_D_SYS_NSUPPORT", "Error"},
    };
    for (const Row& row : kRows) {
        if (row.nCode != nCode)
            continue;
        // Only the silent publication is a success; every other code ended the task.
        *pstrTitle = nCode == DET_AUDIO_NSUPPORT ? FluminoText("IDS_TRS_PUB_SUCCESS", QStringLiteral("Successed"))
                                                 : FluminoText("IDS_TRS_PUB_FAILED", QStringLiteral("Failed"));
        *pstrText = FluminoText(row.pszText, QLatin1String(row.pszDefault));
        return true;
    }
    return false;
}

} // namespace

std::function<int()> Flumino::s_systemLangId = [] { return int(GetSystemDefaultLangID()); };

Flumino::Flumino(QWidget* parent) : CustomDialog(parent)
{
    InitFluminoResources();
    // Task reports cross threads by value; the type must be known before the first task reports.
    qRegisterMetaType<STTASKINFO>("STTASKINFO");
}

Flumino::~Flumino()
{
    ReleaseWidgets();
}

bool Flumino::Init(bool bLangValid, int nLanguage)
{
    if (bLangValid && nLanguage > 0)
        m_nLanguage = nLanguage;
    else
        ReadGlobalConfig();

    CLanguageParser* pParser = CLanguageParser::GetInstance();
    if (!pParser)
        return false;
    // Without its table the program still works, in its built-in texts.
    pParser->LoadStringFile(m_nLanguage);
    // Before the first widget, so the file choosers and standard buttons are in the same language.
    InstallQtTranslator(m_nLanguage);

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    resize(729, 486);
    if (!CreateWidgets() || !InitBkgs() || !CreateLayout() || !ConnectWidgets()) {
        ReleaseWidgets();
        return false;
    }
    ReTranslateUI(this);
    SetAllowEscClose(false);
    return true;
}

bool Flumino::ReadGlobalConfig()
{
    m_nLanguage = GlobalCfgHelper::ReadLanguageOrSystem(s_systemLangId ? s_systemLangId() : 0);
    return true;
}

bool Flumino::CreateWidgets()
{
    if (!CustomDialog::SetupUI(this))
        return false;
    QWidget* pClient = GetClientContainer();
    if (!pClient)
        return false;
    m_pWidgetCtrlArea = new WidgetCtrlArea(pClient);
    m_pWidgetDataArea = new WidgetDataArea(pClient);

    m_pLocalFileDlg = new CLocalFileDlg(this);
    m_pStreamFileDlg = new CStreamFileDlg(this);
    m_pDeskTopFileDlg = new CDeskTopFileDlg(this);
    if (!m_pLocalFileDlg->Init() || !m_pStreamFileDlg->Init() || !m_pDeskTopFileDlg->Init())
        return false;
    m_pLocalFileDlg->setFixedSize(500, 280);
    m_pStreamFileDlg->setFixedSize(500, 280);
    m_pDeskTopFileDlg->setFixedSize(650, 280);
    m_pLocalFileDlg->hide();
    m_pStreamFileDlg->hide();
    m_pDeskTopFileDlg->hide();

    if (!m_pWidgetCtrlArea->Init() || !m_pWidgetDataArea->Init())
        return false;
    // One window with no dialog buttons: the frame's maximise control and button bar are not used.
    if (!GetMaxButton() || !GetButtonBar())
        return false;
    GetMaxButton()->hide();
    GetButtonBar()->hide();
    return true;
}

bool Flumino::InitBkgs()
{
    if (!CustomDialog::InitBkgs())
        return false;
    QWidget* pClient = GetClientContainer();
    pClient->setObjectName(QStringLiteral("m_pClientContainer"));
    pClient->setStyleSheet(QStringLiteral("#m_pClientContainer{\nbackground-color: rgb(223, 230, 233);\n}"));
    const QString strTitle = FluminoText("IDS_Global_Flumino", QStringLiteral("Fluminocast"));
    if (GetTitleLabel())
        GetTitleLabel()->setText(strTitle);
    setWindowTitle(strTitle);
    if (QLabel* pIcon = GetTitleIconLabel()) {
        const QPixmap icon(QStringLiteral(":/Resources/Trs_TitleIcon.png"));
        if (!icon.isNull())
            pIcon->setPixmap(icon.scaled(18, 18, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return true;
}

bool Flumino::CreateLayout()
{
    m_pLayoutClient = new QVBoxLayout(GetClientContainer());
    m_pLayoutClient->setSpacing(0);
    m_pLayoutClient->addSpacing(11);
    m_pLayoutClient->addWidget(m_pWidgetCtrlArea);
    m_pLayoutClient->addSpacing(19);
    m_pLayoutClient->addWidget(m_pWidgetDataArea, 1);
    m_pLayoutClient->addSpacing(15);
    m_pLayoutClient->setContentsMargins(1, 0, 1, 0);
    return true;
}

bool Flumino::ConnectWidgets()
{
    if (!CustomDialog::ConnectSignals())
        return false;
    const bool bOk = connect(m_pWidgetCtrlArea, &WidgetCtrlArea::SigAddTask, this, &Flumino::OnShowDlg)
        && connect(m_pWidgetCtrlArea, &WidgetCtrlArea::SigDel, m_pWidgetDataArea, &WidgetDataArea::OnDelItem)
        && connect(m_pWidgetCtrlArea, &WidgetCtrlArea::SigClear, m_pWidgetDataArea, &WidgetDataArea::OnClear)
        && connect(m_pLocalFileDlg, &CLocalFileDlg::SigPublic, this, &Flumino::OnPublic)
        && connect(m_pDeskTopFileDlg, &CDeskTopFileDlg::SigPublic, this, &Flumino::OnPublic)
        && connect(m_pStreamFileDlg, &CStreamFileDlg::SigPublic, this, &Flumino::OnPublic)
        && connect(m_pWidgetDataArea, &WidgetDataArea::SigStartTask, this, &Flumino::OnStartTask)
        && connect(m_pWidgetDataArea, &WidgetDataArea::SigStopTask, this, &Flumino::OnStopTask)
        && connect(this, &Flumino::SigUpdateTaskState, m_pWidgetDataArea, &WidgetDataArea::OnUpdateTable)
        && connect(this, &Flumino::SigAddItem, m_pWidgetDataArea, &WidgetDataArea::OnAddItem)
        && connect(m_pWidgetDataArea, &WidgetDataArea::SigTaskCountZero, m_pWidgetCtrlArea,
                   &WidgetCtrlArea::OnCtrlDisable);
    return bOk;
}

void Flumino::ReleaseWidgets()
{
    // The program's own way out (closeEvent) has removed every task already; a task still here is
    // ended now, its destructor waiting for its run.
    m_bStoppingAll = false;
    FinishRemovals();
    for (STTASKENTRY& entry : m_mapTask) {
        delete entry.pThread;
        entry.pThread = nullptr;
    }
    m_mapTask.clear();
    delete m_pLocalFileDlg;
    m_pLocalFileDlg = nullptr;
    delete m_pStreamFileDlg;
    m_pStreamFileDlg = nullptr;
    delete m_pDeskTopFileDlg;
    m_pDeskTopFileDlg = nullptr;
    delete m_pLayoutClient;
    m_pLayoutClient = nullptr;
    delete m_pWidgetCtrlArea;
    m_pWidgetCtrlArea = nullptr;
    delete m_pWidgetDataArea;
    m_pWidgetDataArea = nullptr;
}

void Flumino::ReTranslateUI(QDialog* pDlg)
{
    if (pDlg)
        CustomDialog::ReTranslateUI(pDlg);
}

template <typename Dlg> void Flumino::RunTaskDlg(Dlg* pDlg)
{
    if (!pDlg || pDlg->isVisible())
        return;
    pDlg->ResetDlg();
    // The dialogs are made once and run again and again. One the user has moved (its title dragged a
    // pixel is enough) would otherwise open where it was left, however far the window has gone since:
    // it opens over the window every time.
    pDlg->setAttribute(Qt::WA_Moved, false);
    pDlg->exec();
}

void Flumino::OnShowDlg(EFILEITEMTYPE eFileType)
{
    switch (eFileType) {
    case FILE_ITEM_LOCAL: RunTaskDlg(m_pLocalFileDlg); break;
    case FILE_ITEM_STREAM: RunTaskDlg(m_pStreamFileDlg); break;
    case FILE_ITEM_DESKTOP:
        // The screen has one encoder: a second desktop task is refused.
        for (const STTASKENTRY& entry : qAsConst(m_mapTask)) {
            if (entry.iType == FILE_ITEM_DESKTOP) {
                ShowMessage(QString(), FluminoText("IDS_ONE_DESKTASK_SUPPORT", QStringLiteral("Not Support")));
                return;
            }
        }
        RunTaskDlg(m_pDeskTopFileDlg);
        break;
    }
}

CThread* Flumino::NewTaskThread(int nType)
{
    switch (nType) {
    case FILE_ITEM_LOCAL: return new CThreadLocalFile;
    case FILE_ITEM_STREAM: return new CThreadNetStream;
    case FILE_ITEM_DESKTOP: return new CThreadDesktop;
    default: return nullptr;
    }
}

void Flumino::OnPublic(int iType, int iProtocolType, QString strTaskName, QString strFileName, QString strUrlTail)
{
    const int nTaskId = NewTaskId();
    Q_EMIT SigAddItem(iType, nTaskId, strTaskName, iProtocolType, strUrlTail);
    CThread* pThread = NewTaskThread(iType);
    if (!pThread)
        return;
    // Reports made on the task's threads arrive queued on this (GUI) thread.
    if (!connect(pThread, &CThread::SigUpdateTask, this, &Flumino::OnUpdateTaskTable)
        || !connect(pThread, &CThread::SigDetRet, this, &Flumino::OnDetRet)) {
        delete pThread;
        return;
    }
    m_mapTask.insert(nTaskId, STTASKENTRY{pThread, iType});
    pThread->SetTaskAndStart(strTaskName, strFileName, strUrlTail, iProtocolType, nTaskId);
}

void Flumino::OnStartTask(int nTaskId)
{
    const auto it = m_mapTask.constFind(nTaskId);
    if (it == m_mapTask.constEnd() || !it->pThread)
        return;
    // The thread keeps what its first start gave it; only the id counts here.
    it->pThread->SetTaskAndStart(QString(), QString(), QString(), 0, nTaskId);
}

void Flumino::OnStopTask(int nTaskId, bool bRemove)
{
    auto it = m_mapTask.find(nTaskId);
    if (it == m_mapTask.end() || !it->pThread)
        return;
    CThread* pThread = it->pThread;
    // Only a run sends the final report that takes the task off the map and the table.
    const bool bRunning = pThread->isRunning();
    pThread->StopTask(nTaskId, bRemove);
    if (!bRemove)
        return;
    it->pThread = nullptr;
    m_removing.append(STREMOVAL{pThread, nTaskId, bRunning});
    if (!m_bStoppingAll)
        FinishRemovals();
}

void Flumino::FinishRemovals()
{
    const QList<STREMOVAL> removing = m_removing;
    m_removing.clear();
    for (const STREMOVAL& r : removing) {
        delete r.pThread; // waits until the run has ended
        if (!r.bRunning) {
            // A task whose thread never ran would otherwise stay listed for good.
            const int nTaskId = r.nTaskId;
            QMetaObject::invokeMethod(
                this,
                [this, nTaskId] {
                    OnUpdateTaskTable(STTASKINFO{PUBLISH_STOPPED, nTaskId, true});
                },
                Qt::QueuedConnection);
        }
    }
}

void Flumino::OnUpdateTaskTable(STTASKINFO info)
{
    Q_EMIT SigUpdateTaskState(info);
    if (!info.bRemove)
        return;
    const auto it = m_mapTask.find(info.nTaskId);
    if (it == m_mapTask.end())
        return;
    const bool bDesktop = it->iType == FILE_ITEM_DESKTOP;
    delete it->pThread; // null unless the report came without a stop from here
    m_mapTask.erase(it);
    if (bDesktop)
        Q_EMIT SigDelDeskTask();
}

void Flumino::OnDetRet(int nCode)
{
    QString strTitle, strText;
    if (DetRetMessage(nCode, &strTitle, &strText))
        ShowMessage(strTitle, strText);
}

void Flumino::ShowMessage(const QString& strTitle, const QString& strText)
{
    NonModalMessageBox::MsgBox(this, strText, strTitle);
}

void Flumino::StopServers()
{
    StopHlsServer();
    StopRtspServer();
}

void Flumino::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
    // Every task is asked to stop before any is waited for: their stops (a transform to join, a
    // connection to close, a publication to unmount) then overlap, and closing takes about as long
    // as the slowest task instead of the sum of them all.
    m_bStoppingAll = true;
    if (m_pWidgetDataArea)
        m_pWidgetDataArea->StopAllTasks();
    m_bStoppingAll = false;
    FinishRemovals();
    StopServers();
}

void Flumino::mouseReleaseEvent(QMouseEvent* event)
{
    CustomDialog::mouseReleaseEvent(event);
}
