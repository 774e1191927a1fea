// Snippra's window: construction, form, texts, pictures, panels and the ways out.
#include "CSnippraDlg.h"

#include "CLanguageParser.h"
#include "CPlayHelper.h"
#include "ConfigLocation.h"
#include "CutAdjustBar.h"
#include "GlobalCfgHelper.h"
#include "MessageBoxes.h"
#include "QtTranslation.h"
#include "QProgressBarEx.h"
#include "SkinButtons.h"
#include "SnippraResources.h"
#include "TextLabel.h"
#include "WinSystem.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

using Language::Text;

namespace {
// Colour of the grey button texts (stop, open, OK, open file and preview) set in ReTranslateUI and
// SetPreviewButtonText.
const QColor kButtonGrey(193, 196, 200);
// Colour of every TextLabel's text; ReTranslateUI gives both label groups this one colour.
const QColor kLabelGrey(152, 158, 160);

// Every widget and layout of the form carries its member's name as object name.
template <typename T> T* Named(T* p, const char* pszName)
{
    // Sets the object name and hands back the same pointer, so one line both creates and names a
    // widget; the display window's style sheet selects by that name.
    p->setObjectName(QString::fromLatin1(pszName));
    return p;
}
} // namespace

// Default message seam: the skinned information box, modal over pParent; ShowMessage checks it
// first, so an empty function silences its messages.
std::function<void(QWidget*, const QString&, const QString&)> CSnippraDlg::s_showMessage =
    [](QWidget* pParent, const QString& strText, const QString& strTitle) {
        CustomMessageBox::MsgBox(pParent, strText, strTitle, CustomMessageBox::STYLE_INFORMATION);
    };
// Returns whether the desktop accepted the URL; On_OpenDstFileFolder ignores this result.
std::function<bool(const QString&)> CSnippraDlg::s_openFolder = [](const QString& strFolder) {
    // A file URL, never a command line: a typed path cannot add switches or split at a blank.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(strFolder));
};
// Wraps the Windows call; ReadGlobalConfig passes its value to GlobalCfgHelper as the fallback
// language.
std::function<int()> CSnippraDlg::s_systemLangId = [] { return int(GetSystemDefaultLangID()); };

CSnippraDlg::CSnippraDlg()
{
    // Only registers the resources; no widget exists until Init runs.
    InitSnippraResources();
}

CSnippraDlg::~CSnippraDlg()
{
    // The application may end (quit) with a cut running: stop it before the thread member goes.
    StopCutAndWait();
    // ReleaseUI deletes the panels after the cut has stopped, so the clip thread cannot reach a
    // deleted widget.
    ReleaseUI();
    // Zero means no clip handle; it is reset so that no later code destroys it a second time.
    if (m_lClipHandle) {
        CLIPWRIGHT_DestroyHandle(m_lClipHandle);
        m_lClipHandle = 0;
    }
}

void CSnippraDlg::ShowMessage(const char* pszKey, const QString& strDefault)
{
    // The key is looked up in the loaded string table with strDefault as the fallback, and the
    // title always uses the information key.
    if (s_showMessage)
        s_showMessage(this, Text(pszKey, strDefault), Text("IDS_Global_Information", "Information"));
}

bool CSnippraDlg::Init(bool bLangValid, int nLanguage)
{
    // A language from the command line counts only when flagged valid and above zero; otherwise
    // the config file or the system decides. The result is then folded to 1 or 2, e.g. 3 or 0 from
    // the config becomes 2.
    if (bLangValid && nLanguage > 0)
        m_nLanguage = nLanguage;
    else
        ReadGlobalConfig();
    // Only 1 has a table of its own; any other number is English.
    if (m_nLanguage != 1)
        m_nLanguage = 2;
    // Before the first widget, so the file choosers and standard buttons are in the same language.
    InstallQtTranslator(m_nLanguage);
    // SetupUI must supply the content widget, since the whole form is built inside it; without one
    // Init fails before any member widget exists.
    if (!CustomDialog::SetupUI(this) || !GetContentWidget())
        return false;
    // InitForm comes before ReTranslateUI and InitBkgs because both refuse to run if any widget
    // they need is still null.
    if (!InitForm(GetContentWidget()))
        return false;
    // ReTranslateUI also loads the string table, so every Text call after this line, such as the
    // title below, sees the chosen language.
    if (!ReTranslateUI())
        return false;
    // ConnectSignals runs only after the bitmaps are set; a failed connection fails Init.
    if (!InitBkgs() || !ConnectSignals())
        return false;
    // Frameless: the dialog draws its own title bar, whose label and icon are filled just below.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    const QString strTitle = Text("IDS_Global_Cut", "Cut");
    // Without the base dialog's title widgets, Init fails here rather than dereferencing null.
    if (!GetTitleLabel() || !GetTitleIconLabel())
        return false;
    GetTitleLabel()->setText(strTitle);
    setWindowTitle(strTitle);
    GetTitleIconLabel()->setPixmap(
        QPixmap(":/Resources/Snippra_TitleIcon.png").scaled(18, 18, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    // Fixed 657 by 627: the three panels are each 140 high and the preview has stretch 1, so the
    // preview takes whatever height remains.
    setFixedSize(657, 627);
    // Opens on the ready panel with the other two hidden.
    ShowPanel(0);
    // Hidden on its own as well as with its panel, so showing panel 1 later does not by itself
    // make this text visible.
    m_pLabelCutting->hide();
    // The range bar starts idle until a recording is loaded.
    m_pRulerContainer->Init();
    m_pRulerContainer->SetIdle(true);
    // Zero seconds formatted the way TimeToString writes them, so the labels keep one width before
    // a file is open.
    for (QLabel* pLabel : {m_pLabelBeginTime, m_pLabelBeforeFileTime, m_pLabelCuttingFileTime, m_pLabelEndTime})
        pLabel->setText("00:00:00");
    SetAllowEscClose(false);
    return true;
}

bool CSnippraDlg::ReadGlobalConfig()
{
    // With the seam cleared, 0 is passed as the system language; the method itself always returns
    // true.
    m_nLanguage = GlobalCfgHelper::ReadLanguageOrSystem(s_systemLangId ? s_systemLangId() : 0);
    return true;
}

bool CSnippraDlg::InitForm(QWidget* pContent)
{
    // Every form widget is parented to pContent, so without it nothing can be built.
    if (!pContent)
        return false;
    // The vertical stack, top to bottom: preview, then the ready, cutting and result panels, of
    // which ShowPanel keeps one visible.
    verticalLayout = Named(new QVBoxLayout(pContent), "verticalLayout");
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    // The preview area with its start page.
    m_pDisplayWnd = Named(new QWidget(pContent), "m_pDisplayWnd");
    // Keeps some preview visible even when the window is at its smallest.
    m_pDisplayWnd->setMinimumHeight(150);
    // The selector matches the object name set by Named, so the black background stays on this
    // widget and does not cascade to its children.
    m_pDisplayWnd->setStyleSheet("QWidget#m_pDisplayWnd { background-color: rgb(0, 0, 0); }");
    // A plain QWidget paints a style-sheet background only with this attribute set.
    m_pDisplayWnd->setAttribute(Qt::WA_StyledBackground, true);
    auto* pDisplayLayout = Named(new QVBoxLayout(m_pDisplayWnd), "pDisplayLayout");
    m_pStartPageContainer = Named(new QWidget(m_pDisplayWnd), "m_pStartPageContainer");
    auto* pStartLayout = Named(new QVBoxLayout(m_pStartPageContainer), "pStartLayout");
    // Stretches above and below centre the icon and the open button vertically on the start page.
    pStartLayout->addStretch();
    m_pStartIcon = Named(new QLabel(m_pStartPageContainer), "m_pStartIcon");
    pStartLayout->addWidget(m_pStartIcon, 0, Qt::AlignHCenter);
    m_pBtnStartOpenFile = Named(new CSkinButton(m_pStartPageContainer), "m_pBtnStartOpenFile");
    m_pBtnStartOpenFile->setMinimumWidth(80);
    m_pBtnStartOpenFile->setFixedHeight(30);
    pStartLayout->addWidget(m_pBtnStartOpenFile, 0, Qt::AlignHCenter);
    pStartLayout->addStretch();
    pDisplayLayout->addWidget(m_pStartPageContainer);
    // Stretch 1 gives the preview all the height the fixed 140-high panels leave.
    verticalLayout->addWidget(m_pDisplayWnd, 1);

    // Panel 0: range, trims, source and destination.
    m_pCtrlBarContainer_Brfore = Named(new QWidget(pContent), "m_pCtrlBarContainer_Brfore");
    // All three panels share this height, so switching panels never moves the preview.
    m_pCtrlBarContainer_Brfore->setFixedHeight(140);
    auto* pBeforeLayout = Named(new QVBoxLayout(m_pCtrlBarContainer_Brfore), "pBeforeLayout");
    pBeforeLayout->setContentsMargins(10, 0, 10, 6);
    pBeforeLayout->setSpacing(4);
    // Row of begin time, range bar and end time; the bar takes the spare width (stretch 1).
    auto* pProgressRow = Named(new QHBoxLayout(), "pProgressRow");
    m_pLabelBeginTime = Named(new TextLabel(m_pCtrlBarContainer_Brfore), "m_pLabelBeginTime");
    // A minimum, not a fixed width, so the 00:00:00 text is never clipped.
    m_pLabelBeginTime->setMinimumWidth(55); // grows for a wider substitute of the font
    m_pRulerContainer = new CutAdjustBar(m_pCtrlBarContainer_Brfore);
    m_pLabelEndTime = Named(new TextLabel(m_pCtrlBarContainer_Brfore), "m_pLabelEndTime");
    m_pLabelEndTime->setMinimumWidth(55);
    pProgressRow->addWidget(m_pLabelBeginTime);
    pProgressRow->addWidget(m_pRulerContainer, 1);
    pProgressRow->addWidget(m_pLabelEndTime);
    pBeforeLayout->addLayout(pProgressRow);
    auto* pTrimRow = Named(new QHBoxLayout(), "pTrimRow");
    m_pBtnTrimLast = Named(new CSkinButton(m_pCtrlBarContainer_Brfore), "m_pBtnTrimLast");
    m_pBtnTrimLast->setFixedSize(24, 24);
    m_pLabelTrim = Named(new TextLabel(m_pCtrlBarContainer_Brfore), "m_pLabelTrim");
    m_pBtnTrimNext = Named(new CSkinButton(m_pCtrlBarContainer_Brfore), "m_pBtnTrimNext");
    m_pBtnTrimNext->setFixedSize(24, 24);
    m_pBtnPreview = Named(new CSkinButton(m_pCtrlBarContainer_Brfore), "m_pBtnPreview");
    m_pBtnPreview->setFixedSize(80, 26);
    m_pBtnSave = Named(new CSkinButton(m_pCtrlBarContainer_Brfore), "m_pBtnSave");
    m_pBtnSave->setFixedSize(80, 26);
    pTrimRow->addWidget(m_pBtnTrimLast);
    pTrimRow->addWidget(m_pLabelTrim);
    pTrimRow->addWidget(m_pBtnTrimNext);
    pTrimRow->addStretch();
    pTrimRow->addWidget(m_pBtnPreview);
    pTrimRow->addWidget(m_pBtnSave);
    pBeforeLayout->addLayout(pTrimRow);
    m_pLineSplit = Named(new QFrame(m_pCtrlBarContainer_Brfore), "m_pLineSplit");
    m_pLineSplit->setFixedHeight(1);
    m_pLineSplit->setStyleSheet("background-color: rgb(0, 0, 0);");
    pBeforeLayout->addWidget(m_pLineSplit);
    auto* pInfoGrid = Named(new QGridLayout(), "pInfoGrid");
    pInfoGrid->setHorizontalSpacing(6);
    pInfoGrid->setVerticalSpacing(2);
    m_pLabelBeforeName = Named(new TextLabel(m_pCtrlBarContainer_Brfore), "m_pLabelBeforeName");
    m_pLabelBeforeFileName = Named(new TextLabel(m_pCtrlBarContainer_Brfore), "m_pLabelBeforeFileName");
    // A minimum width of 1 lets a long file name shrink inside the grid instead of widening the
    // fixed-size window.
    m_pLabelBeforeFileName->setMinimumWidth(1);
    m_pBtnSrcPathBrowse = Named(new CSkinButton(m_pCtrlBarContainer_Brfore), "m_pBtnSrcPathBrowse");
    m_pBtnSrcPathBrowse->setFixedSize(22, 22);
    m_pLabelBeforeTime = Named(new TextLabel(m_pCtrlBarContainer_Brfore), "m_pLabelBeforeTime");
    m_pLabelBeforeFileTime = Named(new TextLabel(m_pCtrlBarContainer_Brfore), "m_pLabelBeforeFileTime");
    m_pLabelDst = Named(new TextLabel(m_pCtrlBarContainer_Brfore), "m_pLabelDst");
    m_pEditDstFilePath = Named(new QLineEdit(m_pCtrlBarContainer_Brfore), "m_pEditDstFilePath");
    m_pEditDstFilePath->setFixedHeight(24);
    // Focus only on a click, so tabbing through the form skips the destination path.
    m_pEditDstFilePath->setFocusPolicy(Qt::ClickFocus);
    // No right-click menu on the destination path.
    m_pEditDstFilePath->setContextMenuPolicy(Qt::NoContextMenu);
    m_pBtnDstPathBrowse = Named(new CSkinButton(m_pCtrlBarContainer_Brfore), "m_pBtnDstPathBrowse");
    m_pBtnDstPathBrowse->setFixedSize(70, 24);
    pInfoGrid->addWidget(m_pLabelBeforeName, 0, 0);
    pInfoGrid->addWidget(m_pLabelBeforeFileName, 0, 1);
    pInfoGrid->addWidget(m_pBtnSrcPathBrowse, 0, 2);
    pInfoGrid->addWidget(m_pLabelBeforeTime, 1, 0);
    // The file time spans two columns, reaching under the browse button of the row above.
    pInfoGrid->addWidget(m_pLabelBeforeFileTime, 1, 1, 1, 2);
    pInfoGrid->addWidget(m_pLabelDst, 2, 0);
    pInfoGrid->addWidget(m_pEditDstFilePath, 2, 1);
    pInfoGrid->addWidget(m_pBtnDstPathBrowse, 2, 2);
    // Column 1 (names, time, destination path) takes all spare width; columns 0 and 2 stay at
    // their natural size.
    pInfoGrid->setColumnStretch(1, 1);
    pBeforeLayout->addLayout(pInfoGrid);
    verticalLayout->addWidget(m_pCtrlBarContainer_Brfore);

    // Panel 1: cutting.
    m_pCtrlBarContainer_Cutting = Named(new QWidget(pContent), "m_pCtrlBarContainer_Cutting");
    m_pCtrlBarContainer_Cutting->setFixedHeight(140);
    m_pCuttingLayout = Named(new QGridLayout(m_pCtrlBarContainer_Cutting), "m_pCuttingLayout");
    // Wide margins centre the progress block inside the 140-high panel.
    m_pCuttingLayout->setContentsMargins(55, 36, 55, 36);
    m_pLabelCutting = Named(new TextLabel(m_pCtrlBarContainer_Cutting), "m_pLabelCutting");
    m_pProgressCutting = Named(new QProgressBarEx(m_pCtrlBarContainer_Cutting), "m_pProgressCutting");
    m_pProgressCutting->setFixedHeight(12);
    m_pBtnStopCutting = Named(new CSkinButton(m_pCtrlBarContainer_Cutting), "m_pBtnStopCutting");
    m_pBtnStopCutting->setFixedSize(120, 26);
    m_pLabelCuttingName = Named(new TextLabel(m_pCtrlBarContainer_Cutting), "m_pLabelCuttingName");
    m_pLabelCuttingFileName = Named(new TextLabel(m_pCtrlBarContainer_Cutting), "m_pLabelCuttingFileName");
    m_pLabelCuttingFileName->setMinimumWidth(1);
    m_pLabelCuttingTime = Named(new TextLabel(m_pCtrlBarContainer_Cutting), "m_pLabelCuttingTime");
    m_pLabelCuttingFileTime = Named(new TextLabel(m_pCtrlBarContainer_Cutting), "m_pLabelCuttingFileTime");
    // The waiting text spans all three columns; the progress bar takes two and the Stop button the
    // third.
    m_pCuttingLayout->addWidget(m_pLabelCutting, 0, 0, 1, 3);
    m_pCuttingLayout->addWidget(m_pProgressCutting, 1, 0, 1, 2);
    m_pCuttingLayout->addWidget(m_pBtnStopCutting, 1, 2);
    m_pCuttingLayout->addWidget(m_pLabelCuttingName, 2, 0);
    m_pCuttingLayout->addWidget(m_pLabelCuttingFileName, 2, 1, 1, 2);
    // Row 5 after row 2: rows 3 and 4 have no widgets.
    m_pCuttingLayout->addWidget(m_pLabelCuttingTime, 5, 0);
    m_pCuttingLayout->addWidget(m_pLabelCuttingFileTime, 5, 1, 1, 2);
    m_pCuttingLayout->setColumnStretch(1, 1);
    verticalLayout->addWidget(m_pCtrlBarContainer_Cutting);

    // Panel 2: the result.
    m_pCtrlBarContainer_After = Named(new QWidget(pContent), "m_pCtrlBarContainer_After");
    m_pCtrlBarContainer_After->setFixedHeight(140);
    auto* pAfterLayout = Named(new QHBoxLayout(m_pCtrlBarContainer_After), "pAfterLayout");
    pAfterLayout->setContentsMargins(55, 36, 55, 36);
    m_pLabelCutSuccessIcon = Named(new QLabel(m_pCtrlBarContainer_After), "m_pLabelCutSuccessIcon");
    m_pLabelCutSuccessText = Named(new TextLabel(m_pCtrlBarContainer_After), "m_pLabelCutSuccessText");
    m_pBtnOpenDstFolder = Named(new CSkinButton(m_pCtrlBarContainer_After), "m_pBtnOpenDstFolder");
    m_pBtnOpenDstFolder->setFixedSize(90, 26);
    m_pBtnCutOK = Named(new CSkinButton(m_pCtrlBarContainer_After), "m_pBtnCutOK");
    m_pBtnCutOK->setFixedSize(90, 26);
    pAfterLayout->addWidget(m_pLabelCutSuccessIcon);
    pAfterLayout->addWidget(m_pLabelCutSuccessText, 1);
    pAfterLayout->addWidget(m_pBtnOpenDstFolder);
    pAfterLayout->addWidget(m_pBtnCutOK);
    verticalLayout->addWidget(m_pCtrlBarContainer_After);
    return true;
}

bool CSnippraDlg::ReTranslateUI()
{
    // Every widget written to below; one null entry, e.g. if InitForm did not run, fails the
    // method before any text is set.
    const QWidget* aNeeded[] = {m_pBtnPreview,
                                m_pBtnSave,
                                m_pLabelTrim,
                                m_pLabelBeforeName,
                                m_pLabelCuttingName,
                                m_pLabelBeforeTime,
                                m_pLabelCuttingTime,
                                m_pLabelDst,
                                m_pBtnSrcPathBrowse,
                                m_pBtnDstPathBrowse,
                                m_pBtnStartOpenFile,
                                m_pLabelCutting,
                                m_pBtnStopCutting,
                                m_pLabelCutSuccessText,
                                m_pBtnOpenDstFolder,
                                m_pBtnCutOK,
                                m_pEditDstFilePath,
                                m_pLabelBeginTime,
                                m_pLabelEndTime,
                                m_pLabelBeforeFileTime,
                                m_pLabelCuttingFileTime,
                                m_pLabelBeforeFileName,
                                m_pLabelCuttingFileName};
    for (const QWidget* p : aNeeded)
        if (!p)
            return false;
    // Loads the string table for m_nLanguage; a missing parser or table fails the method.
    CLanguageParser* pParser = CLanguageParser::GetInstance();
    if (!pParser || !pParser->LoadStringFile(m_nLanguage))
        return false;
    // The base dialog's own texts come first, then this form's.
    CustomDialog::ReTranslateUI(this);
    // The language's font family, shared by the edit, the text labels and every button below.
    const QString family = pParser->CurrentLanguageTypeStr();
    QFont fontEdit(family, 10);
    // Weight 50 with point size 10 for the destination path edit.
    fontEdit.setWeight(50);
    m_pEditDstFilePath->setFont(fontEdit);
    // Times and the file name being cut use Arial whatever the language; the remaining labels use
    // the language's family.
    for (TextLabel* p :
         {m_pLabelBeginTime, m_pLabelEndTime, m_pLabelBeforeFileTime, m_pLabelCuttingFileTime, m_pLabelCuttingFileName})
        p->SetFontCfg(kLabelGrey, "Arial", 12, false);
    for (TextLabel* p : {m_pLabelTrim, m_pLabelBeforeName, m_pLabelCuttingName, m_pLabelBeforeTime, m_pLabelCuttingTime,
                         m_pLabelDst, m_pLabelCutting, m_pLabelCutSuccessText, m_pLabelBeforeFileName})
        p->SetFontCfg(kLabelGrey, family, 12, false);
    // Gives one colour to all four colour arguments, so a button's text keeps a single colour, and
    // builds the font from the language's family.
    auto button = [&](CSkinButton* p, const QString& text, int size, const QColor& c) {
        p->SetCenterWndText(text, QFont(family, size), c, c, c, c);
    };
    // State 1 counts as playing, so after a language switch the button shows Stop during playback
    // and Preview otherwise.
    SetPreviewButtonText(m_PreviewCtrl.GetPlayState() == 1);
    button(m_pBtnSave, Text("IDS_Global_Cut", "Cut"), 10, Qt::white);
    m_pLabelTrim->setText(Text("IDS_SnippraDlg_Trimming", "Trim"));
    const QString strPath = Text("IDS_FileInfoDlg_FilePath_2", "File Path:");
    m_pLabelBeforeName->setText(strPath);
    m_pLabelCuttingName->setText(strPath);
    const QString strTime = Text("IDS_FileInfoDlg_FileTime_2", "File Time:");
    m_pLabelBeforeTime->setText(strTime);
    m_pLabelCuttingTime->setText(strTime);
    m_pLabelDst->setText(Text("IDS_PlaySetDlg_SavePath", "Saving Path:"));
    m_pBtnSrcPathBrowse->SetToolTipText(Text("IDS_Global_Browse", "Browse"));
    button(m_pBtnDstPathBrowse, Text("IDS_Global_Browse", "Browse"), 10, Qt::white);
    button(m_pBtnStartOpenFile, Text("IDS_Global_OpenFile", "Open File"), 11, kButtonGrey);
    m_pLabelCutting->setText(Text("IDS_SnippraDlg_SnippraWait", "File cutting,please wait......"));
    button(m_pBtnStopCutting, Text("IDS_Global_Stop", "Stop"), 10, kButtonGrey);
    // One built-in text for this key wherever it shows (the result panel sets it again per result).
    m_pLabelCutSuccessText->setText(Text("IDS_SnippraDlg_CutSucc", "Clipping completed."));
    button(m_pBtnOpenDstFolder, Text("IDS_JointraDlg_OPENDIR", "Open Dir"), 10, kButtonGrey);
    button(m_pBtnCutOK, Text("IDS_Global_OK", "OK"), 10, kButtonGrey);
    return true;
}

void CSnippraDlg::SetPreviewButtonText(bool bPlaying)
{
    // Returns early when called before InitForm or after ReleaseUI.
    if (!m_pBtnPreview)
        return;
    // Font family read again from the parser here, so the button matches the other texts.
    const QString family = CLanguageParser::GetInstance()->CurrentLanguageTypeStr();
    const QString text = bPlaying ? Text("IDS_Global_Stop", "Stop") : Text("IDS_SnippraDlg_Preview", "Preview");
    m_pBtnPreview->SetCenterWndText(text, QFont(family, 10), kButtonGrey, kButtonGrey, kButtonGrey, kButtonGrey);
    // Marks the button selected while playing, in step with its Stop text.
    m_pBtnPreview->SetSelected(bPlaying);
}

bool CSnippraDlg::InitBkgs()
{
    CSkinButton* aButtons[] = {m_pBtnStartOpenFile, m_pBtnTrimLast,      m_pBtnTrimNext,      m_pBtnPreview,
                               m_pBtnSave,          m_pBtnSrcPathBrowse, m_pBtnDstPathBrowse, m_pBtnStopCutting,
                               m_pBtnOpenDstFolder, m_pBtnCutOK};
    for (CSkinButton* p : aButtons)
        if (!p)
            return false;
    // All the base dialog's title-bar buttons and the widgets styled below must exist, or no
    // background is set.
    if (!GetMinButton() || !GetMaxButton() || !GetButtonBar() || !m_pEditDstFilePath || !m_pProgressCutting
        || !m_pStartIcon)
        return false;
    // Base backgrounds first; the hides and bitmaps below come after them.
    if (!CustomDialog::InitBkgs())
        return false;
    // The window is fixed in size and has its own buttons: only the close control stays.
    GetMinButton()->hide();
    GetMaxButton()->hide();
    GetButtonBar()->hide();
    // One image per button; the open-dir and OK buttons share the same image.
    m_pBtnTrimLast->SetBitmap(":/Resources/Snippra_TrimLast.png", false, false);
    m_pBtnTrimNext->SetBitmap(":/Resources/Snippra_TrimNext.png", false, false);
    m_pBtnPreview->SetBitmap(":/Resources/btns_2.png", false, false);
    m_pBtnSave->SetBitmap(":/Resources/btns_1.png", false, false);
    m_pBtnSrcPathBrowse->SetBitmap(":/Resources/file.png", false, false);
    m_pBtnDstPathBrowse->SetBitmap(":/Resources/btns_5_extra.png", false, false);
    m_pBtnStopCutting->SetBitmap(":/Resources/stop_btns.png", false, false);
    m_pBtnOpenDstFolder->SetBitmap(":/Resources/open_ok_btns.png", false, false);
    m_pBtnCutOK->SetBitmap(":/Resources/open_ok_btns.png", false, false);
    m_pBtnStartOpenFile->SetBitmap(":/Resources/btns_5_extra_2.png", false, false);
    // Border images for normal and for focused or hovered state; the plain border and background
    // are set alongside them.
    m_pEditDstFilePath->setStyleSheet(
        "QLineEdit { background-color: rgb(0, 28, 39); border: 2px solid gray;"
        " border-image: url(:/Resources/LineEdit_Normal.png); selection-background-color: rgb(51, 153, 255);"
        " selection-color: white; color: rgb(37, 37, 37); }"
        " QLineEdit:focus, QLineEdit:hover { border-image: url(:/Resources/LineEdit_Hover.png); }");
    // Two pixmaps for the cutting progress bar.
    m_pProgressCutting->SetPixmaps(":/Resources/cut_progress2.png", ":/Resources/cut_progress1.png");
    const QPixmap pixIcon(":/Resources/MainWndIcon.png");
    m_pStartIcon->setPixmap(pixIcon);
    // Sized to the pixmap so the label shows it whole.
    m_pStartIcon->resize(pixIcon.size());
    return true;
}

bool CSnippraDlg::ConnectSignals()
{
    // Connects the base dialog's own buttons first; its result is not checked.
    CustomDialog::ConnectSignals();
    // The chain stops at the first failed connect: later connections are then never made and Init
    // fails.
    const bool ok = connect(m_pBtnTrimLast, &QAbstractButton::clicked, this, &CSnippraDlg::On_TrimLastSecond)
        && connect(m_pBtnTrimNext, &QAbstractButton::clicked, this, &CSnippraDlg::On_TrimNextSecond)
        && connect(m_pBtnPreview, &QAbstractButton::clicked, this, &CSnippraDlg::On_Preview)
        && connect(m_pBtnSave, &QAbstractButton::clicked, this, &CSnippraDlg::On_CutBtnClick)
        && connect(m_pBtnStopCutting, &QAbstractButton::clicked, this, &CSnippraDlg::On_Stop)
        && connect(m_pBtnStartOpenFile, &QAbstractButton::clicked, this, &CSnippraDlg::On_BrowseSrcFilePath)
        && connect(m_pBtnSrcPathBrowse, &QAbstractButton::clicked, this, &CSnippraDlg::On_BrowseSrcFilePath)
        && connect(m_pBtnDstPathBrowse, &QAbstractButton::clicked, this, &CSnippraDlg::On_BrowseDstFilePath)
        && connect(m_pBtnOpenDstFolder, &QAbstractButton::clicked, this, &CSnippraDlg::On_OpenDstFileFolder)
        && connect(m_pBtnCutOK, &QAbstractButton::clicked, this, &CSnippraDlg::On_CutSuccOK)
        && connect(this, &CSnippraDlg::Sig_CutFinish, this, &CSnippraDlg::On_CutFinish)
        && connect(&m_PreviewCtrl, &CVidarunTrel::Sig_DecCallBack, this, &CSnippraDlg::On_DecCallBack)
        && connect(m_pRulerContainer, &CutAdjustBar::Sig_ChangeValue, this, &CSnippraDlg::On_CutProgressChangeValue);
    return ok;
}

bool CSnippraDlg::ShowPanel(int nPanel)
{
    // Returns false only before the form exists or after ReleaseUI.
    if (!m_pCtrlBarContainer_Brfore || !m_pCtrlBarContainer_Cutting || !m_pCtrlBarContainer_After)
        return false;
    // All three are hidden first, so any number other than 0, 1 or 2 leaves no panel shown yet
    // still returns true.
    m_pCtrlBarContainer_Brfore->hide();
    m_pCtrlBarContainer_Cutting->hide();
    m_pCtrlBarContainer_After->hide();
    if (nPanel == 0) {
        m_pCtrlBarContainer_Brfore->show();
    } else if (nPanel == 1) {
        // Each entry into the cutting panel restarts the bar at 0 of 100.
        m_pProgressCutting->SetMaximum(100);
        m_pProgressCutting->SetValue(0);
        m_pCtrlBarContainer_Cutting->show();
    } else if (nPanel == 2) {
        m_pCtrlBarContainer_After->show();
    }
    return true;
}

QString CSnippraDlg::TimeToString(unsigned nSeconds)
{
    // Hours are not wrapped: 3725 gives 01:02:05 and 360000 gives 100:00:00.
    return QString::asprintf("%02u:%02u:%02u", nSeconds / 3600, (nSeconds % 3600) / 60, nSeconds % 60);
}

bool CSnippraDlg::On_CutSuccOK()
{
    // OK on the result panel returns to the ready panel and keeps the range and paths as they
    // were.
    return ShowPanel(0);
}

bool CSnippraDlg::On_OpenDstFileFolder()
{
    // Nothing to open before a destination has been chosen.
    if (m_strDstFilePath.isEmpty())
        return false;
    // The folder part of the destination path; an empty folder is treated as failure.
    const QString strFolder = CPlayHelper::GetFolderFromPath(m_strDstFilePath);
    if (strFolder.isEmpty())
        return false;
    // With the seam cleared nothing opens, yet the method still reports true.
    if (s_openFolder)
        s_openFolder(strFolder);
    // True once the folder was handed to the seam, whether or not it opened.
    return true;
}

void CSnippraDlg::StopCutAndWait()
{
    // On_Stop is skipped when no cut runs, so a close with nothing running does no stop work.
    if (m_CutThread.isRunning())
        On_Stop();
}

void CSnippraDlg::KillTimers()
{
    // Kills each live timer and zeroes both ids, so a second call kills nothing twice.
    for (int* pId : {&m_nPreviewTimerId, &m_nProgressTimerId}) {
        // Zero means the timer is not running.
        if (*pId)
            killTimer(*pId);
        *pId = 0;
    }
}

bool CSnippraDlg::On_Exit()
{
    // Timers go first, so no tick runs while the cut is stopped.
    KillTimers();
    // Unlike StopCutAndWait, this calls On_Stop even with no cut running.
    On_Stop();
    // The base exit runs only after the cut has been stopped.
    return CustomDialog::On_Exit();
}

void CSnippraDlg::done(int nResult)
{
    // Accept, reject and Escape end in done, so the clip thread has stopped before the dialog
    // finishes.
    StopCutAndWait();
    CustomDialog::done(nResult);
}

void CSnippraDlg::closeEvent(QCloseEvent* event)
{
    // Covers a close from the window manager before the base dialog handles it.
    StopCutAndWait();
    CustomDialog::closeEvent(event);
}

void CSnippraDlg::mousePressEvent(QMouseEvent* event)
{
    // Press, move and release go to CustomDialog, which handles the frameless window's mouse
    // input.
    CustomDialog::mousePressEvent(event);
}

void CSnippraDlg::mouseMoveEvent(QMouseEvent* event)
{
    CustomDialog::mouseMoveEvent(event);
}

void CSnippraDlg::mouseReleaseEvent(QMouseEvent* event)
{
    CustomDialog::mouseReleaseEvent(event);
}

void CSnippraDlg::resizeEvent(QResizeEvent* event)
{
    // Calls QDialog directly rather than CustomDialog's handler, as showEvent does below.
    QDialog::resizeEvent(event);
}

void CSnippraDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
}

void CSnippraDlg::ReleaseUI()
{
    // Timers stop before their widgets go, so no tick touches a deleted widget.
    KillTimers();
    // The panels own their widgets: deleting a panel deletes its children first.
    delete m_pCtrlBarContainer_After;
    delete m_pCtrlBarContainer_Cutting;
    delete m_pCtrlBarContainer_Brfore;
    // The preview area takes its start page, icon and open button with it.
    delete m_pDisplayWnd;
    // Widgets are deleted before the layout; deleting the layout leaves the content widget itself
    // in place.
    delete verticalLayout;
    // Every pointer is nulled, including children already deleted with their panel, so the null
    // checks in ShowPanel and SetPreviewButtonText see the form as gone and a second call deletes
    // only null pointers.
    m_pCtrlBarContainer_After = m_pCtrlBarContainer_Cutting = m_pCtrlBarContainer_Brfore = nullptr;
    m_pDisplayWnd = m_pStartPageContainer = nullptr;
    verticalLayout = nullptr;
    m_pStartIcon = m_pLabelCutSuccessIcon = nullptr;
    m_pBtnStartOpenFile = m_pBtnTrimLast = m_pBtnTrimNext = m_pBtnPreview = m_pBtnSave = m_pBtnSrcPathBrowse =
        m_pBtnDstPathBrowse = m_pBtnStopCutting = m_pBtnOpenDstFolder = m_pBtnCutOK = nullptr;
    // Every label went with its panel; these are just the dangling pointers being cleared.
    m_pLabelBeginTime = m_pLabelEndTime = m_pLabelTrim = m_pLabelBeforeName = m_pLabelBeforeFileName =
        m_pLabelBeforeTime = m_pLabelBeforeFileTime = m_pLabelDst = m_pLabelCutting = m_pLabelCuttingName =
            m_pLabelCuttingFileName = m_pLabelCuttingTime = m_pLabelCuttingFileTime = m_pLabelCutSuccessText = nullptr;
    m_pRulerContainer = nullptr;
    m_pLineSplit = nullptr;
    m_pEditDstFilePath = nullptr;
    m_pCuttingLayout = nullptr;
    m_pProgressCutting = nullptr;
}
