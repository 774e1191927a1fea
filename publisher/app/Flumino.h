// Flumino's one window: the control strip and the task table, the three new-task dialogs, and one
// publishing task (a source thread) per accepted dialog. The threads' reports reach the table through
// this dialog; closing it stops every task and then both servers.
#pragma once

#include "CustomDialog.h"
#include "FluminoTypes.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>

class CThread;
class CLocalFileDlg;
class CStreamFileDlg;
class CDeskTopFileDlg;
class QVBoxLayout;
class WidgetCtrlArea;
class WidgetDataArea;

// A task of the map: its source thread (owned; null once the task is being removed) and its kind.
struct STTASKENTRY {
    CThread* pThread;
    int iType; // EFILEITEMTYPE
};

class Flumino : public CustomDialog {
    Q_OBJECT
public:
    explicit Flumino(QWidget* parent = nullptr);
    ~Flumino() override;

    // Language: nLanguage when bLangValid and positive, else GlobalConfig.xml, else the system's.
    // False (nothing left built) when the window cannot be built.
    bool Init(bool bLangValid, int nLanguage);

    void ReTranslateUI(QDialog* pDlg) override;
    bool InitBkgs() override;

    int Language() const { return m_nLanguage; }
    WidgetCtrlArea* GetCtrlArea() const { return m_pWidgetCtrlArea; }
    WidgetDataArea* GetDataArea() const { return m_pWidgetDataArea; }
    CLocalFileDlg* GetLocalFileDlg() const { return m_pLocalFileDlg; }
    CStreamFileDlg* GetStreamFileDlg() const { return m_pStreamFileDlg; }
    CDeskTopFileDlg* GetDeskTopFileDlg() const { return m_pDeskTopFileDlg; }
    const QMap<int, STTASKENTRY>& Tasks() const { return m_mapTask; }

    // The system language identifier (2052 Simplified Chinese) used when GlobalConfig.xml cannot be
    // read; tests replace it.
    static std::function<int()> s_systemLangId;

Q_SIGNALS:
    void SigUpdateTaskState(STTASKINFO info);
    void SigActionDeskVisable(bool bVisible);
    void SigAddItem(int nType, int nTaskId, QString strTaskName, int nProtocol, QString strUrlTail);
    void SigDelDeskTask();

public Q_SLOTS:
    void OnShowDlg(EFILEITEMTYPE eFileType);
    void OnUpdateTaskTable(STTASKINFO info);
    void OnStartTask(int nTaskId);
    void OnStopTask(int nTaskId, bool bRemove);
    void OnPublic(int iType, int iProtocolType, QString strTaskName, QString strFileName, QString strUrlTail);
    void OnDetRet(int nCode);

protected:
    // The source thread of a new task of the kind; null for an unknown kind.
    virtual CThread* NewTaskThread(int nType);
    // Stops the HLS server, then the RTSP server (each destroyed only when its stop succeeded).
    virtual void StopServers();
    // Shows a box that does not wait for the user.
    virtual void ShowMessage(const QString& strTitle, const QString& strText);

    void closeEvent(QCloseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool ReadGlobalConfig();
    bool CreateWidgets();
    bool CreateLayout();
    bool ConnectWidgets();
    void ReleaseWidgets();
    // Prepares a new-task dialog and runs it, unless it is already open.
    template <typename Dlg> void RunTaskDlg(Dlg* pDlg);
    // Deletes the threads of the tasks asked to stop for removal (each destructor waits for its run).
    void FinishRemovals();

    // A thread asked to stop for removal, until it is deleted.
    struct STREMOVAL {
        CThread* pThread;
        int nTaskId;
        bool bRunning; // its run was going on when asked: the run sends the final report
    };

    WidgetCtrlArea* m_pWidgetCtrlArea = nullptr;
    WidgetDataArea* m_pWidgetDataArea = nullptr;
    QVBoxLayout* m_pLayoutClient = nullptr;
    CLocalFileDlg* m_pLocalFileDlg = nullptr;
    CStreamFileDlg* m_pStreamFileDlg = nullptr;
    CDeskTopFileDlg* m_pDeskTopFileDlg = nullptr;
    int m_nLanguage = 2;
    QMap<int, STTASKENTRY> m_mapTask;
    QList<STREMOVAL> m_removing;
    bool m_bStoppingAll = false; // closing: removals are only asked for, then waited for together
};
