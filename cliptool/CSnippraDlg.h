// Snippra's only window: open a recording, preview it, choose a range in whole seconds and cut it into
// a new file on the clip thread, with progress, stop and a result panel.
//
// Panels under the preview: 0 ready (range bar, trims, source and destination), 1 cutting (progress and
// Stop), 2 after (result, Open Dir, OK). Every way the window closes (Exit, the window manager, Escape,
// the end of the application) stops a running cut and waits for the clip thread first.
#pragma once

#include "CCutFileThread.h"
#include "CVidarunTrel.h"
#include "Clipwright.h"
#include "CustomDialog.h"

#include <QString>

#include <atomic>
#include <functional>

class CSkinButton;
class CutAdjustBar;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBarEx;
class QVBoxLayout;
class TextLabel;

class CSnippraDlg : public CustomDialog {
    Q_OBJECT
public:
    // Result codes of Sig_CutFinish.
    enum { CUT_SUCCEEDED = 4, CUT_FAILED = 5 };

    CSnippraDlg();
    ~CSnippraDlg() override;

    // Builds the window in the language given on the command line (bLangValid), else the one of
    // "GlobalConfig.xml", else the system's. False when the window cannot be built.
    bool Init(bool bLangValid, int nLanguage);
    bool ReadGlobalConfig();
    bool ShowPanel(int nPanel);
    static QString TimeToString(unsigned nSeconds);

    bool OpenSrcFile(const QString& strPath);
    // The clip routine, run on the clip thread.
    bool CutFile();

    int GetLanguage() const { return m_nLanguage; }
    unsigned GetBeginTime() const { return m_nBeginTime; }
    unsigned GetEndTime() const { return m_nEndTime; }
    QString GetSrcFilePath() const { return m_strSrcFilePath; }
    // The extension of the container a clip of the open recording is written in (its own: the
    // library keeps it); empty with nothing open.
    QString GetDstExtension() const { return m_strDstExt; }
    // The save dialog's filter: the files of that container, or every file with nothing open.
    QString DstFileFilter() const;
    bool IsCutRunning() const { return m_CutThread.isRunning(); }
    CVidarunBase* PlayControl() { return &m_PreviewCtrl; }

    // Seams: how a message is shown (the modal skinned box by default: every message of the tool is a
    // plain warning, with OK alone), how a folder is opened (the desktop's file manager), and the
    // system's language id (the locale's).
    static std::function<void(QWidget*, const QString& strText, const QString& strTitle)> s_showMessage;
    static std::function<bool(const QString& strFolder)> s_openFolder;
    static std::function<int()> s_systemLangId;

Q_SIGNALS:
    void Sig_CutFinish(int nErr);

public Q_SLOTS:
    bool On_Exit() override;
    bool On_TrimLastSecond();
    bool On_TrimNextSecond();
    bool On_Preview();
    bool On_CutBtnClick();
    bool On_Stop();
    bool On_CutFinish(int nErr);
    bool On_BrowseSrcFilePath();
    bool On_BrowseDstFilePath();
    bool On_OpenDstFileFolder();
    bool On_CutSuccOK();
    bool On_DecCallBack();
    bool On_CutProgressChangeValue(bool bBeginOrEnd, int nValue);

    void done(int nResult) override;

protected:
    bool ConnectSignals() override;
    bool InitBkgs() override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool InitForm(QWidget* pContent);
    bool ReTranslateUI();
    void ReleaseUI();
    void ShowMessage(const char* pszKey, const QString& strDefault);
    void SetPreviewButtonText(bool bPlaying);
    // Moves the range bar's selected cursor one second back or on.
    bool TrimSelectedCursor(bool bNext);
    // Stops a running cut and waits for the clip thread: the one path every close takes.
    void StopCutAndWait();
    void KillTimers();

    int m_nLanguage = 2;
    CLIPWRIGHT_HANDLE m_lClipHandle = 0;
    unsigned m_nBeginTime = 0;
    unsigned m_nEndTime = 0; // seconds
    int m_nPreviewTimerId = 0;
    int m_nProgressTimerId = 0;
    QString m_strSrcFilePath;
    QString m_strDstFilePath;
    QString m_strDstExt; // see GetDstExtension
    CCutFileThread m_CutThread;
    std::atomic<bool> m_bStopCut{false}; // written on the GUI thread, read on the clip thread
    QString m_strSrcFolder;
    QString m_strDstFolder;
    CVidarunTrel m_PreviewCtrl;
    bool m_bFirstFrameShown = false;

    QVBoxLayout* verticalLayout = nullptr;
    QWidget* m_pDisplayWnd = nullptr;
    QWidget* m_pStartPageContainer = nullptr;
    QLabel* m_pStartIcon = nullptr;
    CSkinButton* m_pBtnStartOpenFile = nullptr;
    QWidget* m_pCtrlBarContainer_Brfore = nullptr;
    TextLabel* m_pLabelBeginTime = nullptr;
    CutAdjustBar* m_pRulerContainer = nullptr;
    TextLabel* m_pLabelEndTime = nullptr;
    CSkinButton* m_pBtnTrimLast = nullptr;
    TextLabel* m_pLabelTrim = nullptr;
    CSkinButton* m_pBtnTrimNext = nullptr;
    CSkinButton* m_pBtnPreview = nullptr;
    CSkinButton* m_pBtnSave = nullptr;
    QFrame* m_pLineSplit = nullptr;
    TextLabel* m_pLabelBeforeName = nullptr;
    TextLabel* m_pLabelBeforeFileName = nullptr;
    CSkinButton* m_pBtnSrcPathBrowse = nullptr;
    TextLabel* m_pLabelBeforeTime = nullptr;
    TextLabel* m_pLabelBeforeFileTime = nullptr;
    TextLabel* m_pLabelDst = nullptr;
    QLineEdit* m_pEditDstFilePath = nullptr;
    CSkinButton* m_pBtnDstPathBrowse = nullptr;
    QWidget* m_pCtrlBarContainer_Cutting = nullptr;
    QGridLayout* m_pCuttingLayout = nullptr;
    TextLabel* m_pLabelCutting = nullptr;
    QProgressBarEx* m_pProgressCutting = nullptr;
    CSkinButton* m_pBtnStopCutting = nullptr;
    TextLabel* m_pLabelCuttingName = nullptr;
    TextLabel* m_pLabelCuttingFileName = nullptr;
    TextLabel* m_pLabelCuttingTime = nullptr;
    TextLabel* m_pLabelCuttingFileTime = nullptr;
    QWidget* m_pCtrlBarContainer_After = nullptr;
    QLabel* m_pLabelCutSuccessIcon = nullptr;
    TextLabel* m_pLabelCutSuccessText = nullptr;
    CSkinButton* m_pBtnOpenDstFolder = nullptr;
    CSkinButton* m_pBtnCutOK = nullptr;
};
