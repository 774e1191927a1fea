// The merge dialog's construction, texts and pictures; what it does with its table is in
// CJointraDlg_Table.cpp.
#include "CJointraDlg.h"

#include "Clipwright.h"

#include "CClipwrightHandle.h"
#include "CLanguageParser.h"
#include "CPlayHelper.h"
#include "ConfigLocation.h"
#include "GlobalCfgHelper.h"
#include "MergeWidgets.h"
#include "MessageBoxes.h"
#include "QtTranslation.h"
#include "SkinButtons.h"
#include "SkinforgeTypes.h"
#include "TextLabel.h"
#include "WinSystem.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using Language::Text;

// The language parser's current language string, which FamilyFont and the label font
// configurations take as a font family; empty when there is no parser.
QString Family()
{
    CLanguageParser* pParser = CLanguageParser::GetInstance();
    return pParser ? pParser->CurrentLanguageTypeStr() : QString();
}

// A default font whose family is replaced only by a non-empty Family(), so without a parser only
// the point size changes.
QFont FamilyFont(int nPointSize)
{
    QFont font;
    const QString strFamily = Family();
    if (!strFamily.isEmpty())
        font.setFamily(strFamily);
    font.setPointSize(nPointSize);
    return font;
}

// The one grey of the Browse, Open Dir and Add texts, passed for each of the four colours of the
// first two.
const QColor kGreyText(193, 196, 200);

} // namespace

// The pictures live in JointraCore, a static library: they are registered by hand, once.
static void RegisterJointraPictures()
{
    // Q_INIT_RESOURCE cannot be expanded inside a namespace, so the call sits in a file-level
    // function outside the anonymous one.
    Q_INIT_RESOURCE(JointraPictures);
}

CJointraDlg::CJointraDlg(QWidget* parent) : CustomDialog(parent)
{
    // The comma expression runs the registration once, when the first dialog is built; later
    // dialogs reuse the initialised static.
    static const bool s_bRegistered = (RegisterJointraPictures(), true);
    Q_UNUSED(s_bRegistered);
}

CJointraDlg::~CJointraDlg()
{
    // ReleaseUI nulls every pointer it frees, so a second run here, after Init already released a
    // failed form, deletes nothing twice.
    ReleaseUI();
}

bool CJointraDlg::Init(bool bLangValid, int nLanguage)
{
    // Init(true, 3) takes language 3; Init(false, 3) and Init(true, 0) both fall back to
    // ReadGlobalConfig.
    if (bLangValid && nLanguage > 0)
        m_nLanguage = nLanguage;
    else
        ReadGlobalConfig();

    CLanguageParser* pParser = CLanguageParser::GetInstance();
    // Without a parser nothing is built, and the false return leaves every widget pointer null.
    if (!pParser)
        return false;
    // Without its table the tool still works, in its built-in texts.
    pParser->LoadStringFile(m_nLanguage);
    // Before the first widget, so the file choosers and standard buttons are in the same language.
    InstallQtTranslator(m_nLanguage);

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    SetAllowEscClose(false);
    // A failed build is torn down at once, so the dialog never keeps half a form.
    if (!InitForm()) {
        ReleaseUI();
        return false;
    }
    InitStyles();
    // Import is built, styled and connected but kept hidden.
    m_pBtnImport->hide();
    return true;
}

bool CJointraDlg::ReadGlobalConfig()
{
    // ReadLanguageOrSystem gets the system's default language ID as its fallback; this method
    // returns true in every case.
    m_nLanguage = GlobalCfgHelper::ReadLanguageOrSystem(GetSystemDefaultLangID());
    return true;
}

bool CJointraDlg::InitForm()
{
    // The frame's setup must succeed first: its content widget is the parent of both panels built
    // below.
    if (!CustomDialog::SetupUI(this))
        return false;
    QWidget* pContent = GetContentWidget();
    if (!pContent)
        return false;

    m_pTopWidget = new QWidget(pContent);
    m_pBottomWidget = new QWidget(pContent);

    m_pLayoutTop = new QVBoxLayout(m_pTopWidget);
    m_pLayoutTop->addSpacing(5);

    m_pLayoutButtons = new QHBoxLayout;
    m_pBtnAdd = new Jointra::SkinMergeButton(m_pTopWidget);
    m_pBtnImport = new CSkinButton(m_pTopWidget);
    m_pBtnDel = new CSkinButton(m_pTopWidget);
    m_pBtnUp = new CSkinButton(m_pTopWidget);
    m_pBtnDown = new CSkinButton(m_pTopWidget);
    m_pBtnAdd->setObjectName(QStringLiteral("m_pBtnAdd"));
    m_pBtnImport->setObjectName(QStringLiteral("m_pBtnImport"));
    m_pBtnDel->setObjectName(QStringLiteral("m_pBtnDel"));
    m_pBtnUp->setObjectName(QStringLiteral("m_pBtnUp"));
    m_pBtnDown->setObjectName(QStringLiteral("m_pBtnDown"));
    m_pLayoutButtons->addWidget(m_pBtnAdd);
    m_pLayoutButtons->addWidget(m_pBtnImport);
    m_pLayoutButtons->addStretch();
    m_pLayoutButtons->addWidget(m_pBtnDel);
    m_pLayoutButtons->addWidget(m_pBtnUp);
    m_pLayoutButtons->addWidget(m_pBtnDown);
    m_pLayoutTop->addLayout(m_pLayoutButtons);

    // No rows yet; the four columns match aColumns, and rows are picked whole, several at a time,
    // and never edited in place.
    m_pTableFiles = new QTableWidget(0, 4, m_pTopWidget);
    m_pTableFiles->setObjectName(QStringLiteral("m_pTableFiles"));
    m_pTableFiles->verticalHeader()->hide();
    m_pTableFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTableFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pTableFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const struct {
        const char* pszKey;
        const char* pszDefault;
        int nWidth;
    } aColumns[] = {{"IDS_JointraDlg_Status", "Status", 50},
                    {"IDS_JointraDlg_FileName2", "File Name", 270},
                    {"IDS_JointraDlg_FileTimeLen", "File Length", 95},
                    {"IDS_FileInfoDlg_FileSize", "File Size", 100}};
    // The four widths add to 515 pixels, inside the 540-pixel fixed width set below.
    for (int i = 0; i < 4; ++i) {
        // Each header is the language table's text for its key, with the built-in English as the
        // default.
        auto* pHeader = new QTableWidgetItem(Text(aColumns[i].pszKey, QLatin1String(aColumns[i].pszDefault)));
        pHeader->setFont(FamilyFont(10));
        m_pTableFiles->setHorizontalHeaderItem(i, pHeader);
        m_pTableFiles->setColumnWidth(i, aColumns[i].nWidth);
    }
    m_pLayoutTop->addWidget(m_pTableFiles);

    m_pLayoutHint = new QHBoxLayout;
    m_pLabelHint = new TextLabel(m_pTopWidget);
    m_pLabelHint->setObjectName(QStringLiteral("m_pLabelHint"));
    m_pLayoutHint->addWidget(m_pLabelHint);
    m_pLayoutTop->addLayout(m_pLayoutHint);
    m_pLayoutTop->addSpacing(10);

    m_pLabelOutput = new TextLabel(m_pTopWidget);
    m_pLabelOutput->setObjectName(QStringLiteral("m_pLabelOutput"));
    m_pLayoutTop->addWidget(m_pLabelOutput);

    m_pLayoutOutput = new QVBoxLayout;
    m_pLabelFormat = new TextLabel(m_pTopWidget);
    m_pLabelFormat->setObjectName(QStringLiteral("m_pLabelFormat"));
    m_pLayoutOutput->addWidget(m_pLabelFormat);
    m_pLayoutSavePath = new QHBoxLayout;
    m_pLabelSavePath = new TextLabel(m_pTopWidget);
    m_pLabelSavePath->setObjectName(QStringLiteral("m_pLabelSavePath"));
    m_pEditSavePath = new Jointra::QMergeLineEditEx(m_pTopWidget);
    // Read-only and without a context menu, so the user cannot type or paste a path into it.
    m_pEditSavePath->setReadOnly(true);
    // 23 pixels high, the height InitStyles gives the Browse button beside it.
    m_pEditSavePath->setFixedHeight(23);
    m_pEditSavePath->setContextMenuPolicy(Qt::NoContextMenu);
    m_pBtnBrowse = new StretchSkinButton(m_pTopWidget);
    m_pBtnBrowse->setObjectName(QStringLiteral("m_pBtnBrowse"));
    m_pBtnOpenDir = new CSkinButton(m_pTopWidget);
    m_pBtnOpenDir->setObjectName(QStringLiteral("m_pBtnOpenDir"));
    m_pLayoutSavePath->addWidget(m_pLabelSavePath);
    m_pLayoutSavePath->addWidget(m_pEditSavePath);
    // Qt lays a negative spacing out as none: Browse sits beside the edit instead of over its border.
    m_pLayoutSavePath->addSpacing(-7);
    m_pLayoutSavePath->addWidget(m_pBtnBrowse);
    m_pLayoutSavePath->addSpacing(5);
    m_pLayoutSavePath->addWidget(m_pBtnOpenDir);
    m_pLayoutOutput->addLayout(m_pLayoutSavePath);
    m_pLayoutTop->addLayout(m_pLayoutOutput);

    m_pLayoutBottom = new QHBoxLayout(m_pBottomWidget);
    m_pBtnStart = new CSkinButton(m_pBottomWidget);
    m_pBtnStart->setObjectName(QStringLiteral("m_pBtnStart"));
    m_pLayoutBottom->addStretch();
    m_pLayoutBottom->addWidget(m_pBtnStart);

    // Set on the content widget: the top panel above the bottom one, one pixel in from each side.
    m_pLayoutContent = new QVBoxLayout(pContent);
    m_pLayoutContent->setContentsMargins(1, 0, 1, 0);
    m_pLayoutContent->addWidget(m_pTopWidget);
    m_pLayoutContent->addWidget(m_pBottomWidget);

    // The thread has no Qt parent, so ReleaseUI stops and deletes it; with no handle set, each run
    // uses CClipwrightHandle::GetInstance.
    m_pThread = new CClipwrightProThread;

    setFixedSize(540, 540);
    CustomDialog::ReTranslateUI(this);
    if (TextLabel* pTitle = GetTitleLabel())
        pTitle->setText(Text("IDS_Global_Merge", QStringLiteral("Merge")));
    // The tool's own Start replaces the frame's button row; a fixed-size window has nothing to maximise.
    if (GetMaxButton())
        GetMaxButton()->hide();
    if (GetButtonBar())
        GetButtonBar()->hide();
    CustomDialog::ConnectSignals();

    // The close control ends in On_Exit (virtual), which asks before stopping a running merge.
    bool bOk = connect(m_pBtnAdd, &QAbstractButton::clicked, this, &CJointraDlg::OnBtnAddFileClicked);
    bOk = bOk && connect(m_pBtnImport, &QAbstractButton::clicked, this, &CJointraDlg::OnBtnImportListClicked);
    bOk = bOk && connect(m_pBtnDel, &QAbstractButton::clicked, this, &CJointraDlg::OnBtnDelFileClicked);
    bOk = bOk && connect(m_pBtnUp, &QAbstractButton::clicked, this, &CJointraDlg::OnBtnUpClicked);
    bOk = bOk && connect(m_pBtnDown, &QAbstractButton::clicked, this, &CJointraDlg::OnBtnDownClicked);
    bOk = bOk && connect(m_pBtnBrowse, &QAbstractButton::clicked, this, &CJointraDlg::OnBtnDirSelectClicked);
    bOk = bOk && connect(m_pBtnOpenDir, &QAbstractButton::clicked, this, &CJointraDlg::OnBtnDirOpenClicked);
    bOk = bOk && connect(m_pBtnStart, &QAbstractButton::clicked, this, &CJointraDlg::OnBtnMergeClicked);
    // The signal is emitted on the merge thread, so Qt's automatic connection queues it and
    // OnProThreadFinished runs on the GUI thread.
    bOk = bOk && connect(m_pThread, &CClipwrightProThread::SigMergeFinish, this, &CJointraDlg::OnProThreadFinished);
    // && stops at the first failed connect, skipping the rest, and the false makes Init release
    // the form.
    return bOk;
}

bool CJointraDlg::InitStyles()
{
    CustomDialog::InitBkgs();

    const QString strTitle = Text("IDS_Global_Merge", QStringLiteral("Merge"));
    if (TextLabel* pTitle = GetTitleLabel())
        pTitle->setText(strTitle);
    setWindowTitle(strTitle);
    if (QLabel* pIcon = GetTitleIconLabel())
        pIcon->setPixmap(QPixmap(QStringLiteral(":/Resources/Jointra_TitleIcon.png"))
                             .scaled(18, 18, Qt::IgnoreAspectRatio, Qt::FastTransformation));

    // A plain QWidget paints its palette's Window colour only with autoFillBackground on, so both
    // steps are needed for the top panel's colour.
    QPalette pal = m_pTopWidget->palette();
    pal.setColor(QPalette::Window, QColor(218, 223, 226));
    m_pTopWidget->setPalette(pal);
    m_pTopWidget->setAutoFillBackground(true);

    // The button starts as Start; SetStartText(false) turns it into Stop.
    SetStartText(true);
    m_pBtnStart->SetBitmap(QStringLiteral(":/Resources/btns_1.png"), false, false);
    m_pBtnBrowse->SetCenterWndText(Text("IDS_Global_Browse", QStringLiteral("Browse")), FamilyFont(10), kGreyText,
                                   kGreyText, kGreyText, kGreyText);
    m_pBtnBrowse->SetBitmap(QStringLiteral(":/Resources/btns_5_select.png"), false, false);
    m_pBtnBrowse->setFixedSize(50, 23);
    m_pBtnOpenDir->SetCenterWndText(Text("IDS_JointraDlg_OPENDIR", QStringLiteral("Open Dir")), FamilyFont(10),
                                    kGreyText, kGreyText, kGreyText, kGreyText);
    m_pBtnOpenDir->SetBitmap(QStringLiteral(":/Resources/btns_2.png"), false, false);
    m_pBtnDel->SetBitmap(QStringLiteral(":/Resources/combine_remove.png"), false, false);
    m_pBtnDown->SetBitmap(QStringLiteral(":/Resources/combine_move_down.png"), false, false);
    m_pBtnUp->SetBitmap(QStringLiteral(":/Resources/combine_move_up.png"), false, false);
    m_pBtnImport->SetCenterWndText(Text("IDS_Global_ImportFilelist", QStringLiteral("Import")), FamilyFont(10),
                                   QColor(85, 91, 94), Qt::black, Qt::black, Qt::black);
    m_pBtnImport->SetBitmap(QStringLiteral(":/Resources/BtnTransBkg.png"), false, false);

    m_pBtnAdd->SetText(Text("IDS_JointraDlg_AddFile", QStringLiteral("Add")), kGreyText, FamilyFont(10));
    m_pBtnAdd->SetBackground(QStringLiteral(":/Resources/btns_2.png"), false, false);
    m_pBtnAdd->SetBitmap(QStringLiteral(":/Resources/transcoding_add.png"), false, false);

    m_pLabelOutput->setText(Text("IDS_JointraDlg_OutputSetting", QStringLiteral("Output Setting")));
    m_pLabelOutput->hide();

    // The label's size is 10: the font configuration's sheet would win over a plain setFont.
    m_pLabelFormat->SetFontCfg(Qt::black, Family(), 10, false);
    // Passing the stored source skips the probe and only relabels the line with the extension
    // already known, which is empty on a new dialog.
    UpdateOutputFormat(m_strOutputExtSource);
    m_pLabelSavePath->SetFontCfg(Qt::black, Family(), 13, false);
    m_pLabelSavePath->setText(Text("IDS_PlaySetDlg_SavePath", QStringLiteral("Save Path\uFF1A")));

    m_pTableFiles->horizontalHeader()->setFixedHeight(32);
    m_pTableFiles->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { border: 1px solid #d6d6d6;"
                       " background-image: url(:/Resources/transcoding_list_bg.png); }"));

    // Opaque red: the stopping hint has to be seen (a transparent pen would hide it).
    m_pLabelHint->SetFontCfg(QColor(255, 0, 0), Family(), 12, false);

    // With an empty table, Delete, Up, Down and Start begin disabled; Add, Browse and Open Dir
    // stay usable.
    m_pBtnDel->setEnabled(false);
    m_pBtnDown->setEnabled(false);
    m_pBtnUp->setEnabled(false);
    m_pBtnStart->setEnabled(false);
    return true;
}

void CJointraDlg::SetStartText(bool bStart)
{
    // bStart true gives the Start text, false the Stop text, both in the language's 10-point font.
    const QString strText = bStart ? Text("IDS_JointraDlg_Start", QStringLiteral("Start"))
                                   : Text("IDS_JointraDlg_Stop", QStringLiteral("Stop"));
    m_pBtnStart->SetCenterWndText(strText, FamilyFont(10), Qt::white, Qt::white, Qt::white, QColor(103, 108, 111));
}

void CJointraDlg::ReleaseUI()
{
    // Only the pool's items are deleted; the merge-item and icon lists are emptied without
    // deleting what they point to.
    qDeleteAll(m_lstItemPool);
    m_lstItemPool.clear();
    m_lstMergeItems.clear();
    m_lstMergeIcons.clear();
    if (m_pThread) {
        // Deleting the thread waits for its merge: make that merge return first (through the handle the
        // merge runs on; no virtual call from a destructor).
        StopThread(m_pThread);
        delete m_pThread;
        m_pThread = nullptr;
    }
    // The widgets and layouts belong to the two panels (and the panels to the content widget).
    delete m_pTopWidget;
    delete m_pBottomWidget;
    delete m_pLayoutContent;
    // Each pointer is nulled, so HintText, UpdateOutputFormat and a second ReleaseUI find no
    // widgets.
    m_pTopWidget = m_pBottomWidget = nullptr;
    m_pLayoutContent = nullptr;
    m_pBtnAdd = nullptr;
    m_pBtnImport = m_pBtnDel = m_pBtnUp = m_pBtnDown = m_pBtnOpenDir = m_pBtnStart = nullptr;
    m_pBtnBrowse = nullptr;
    m_pTableFiles = nullptr;
    m_pLabelOutput = m_pLabelFormat = m_pLabelSavePath = m_pLabelHint = nullptr;
    m_pEditSavePath = nullptr;
    m_pLayoutTop = m_pLayoutOutput = nullptr;
    m_pLayoutButtons = m_pLayoutSavePath = m_pLayoutBottom = m_pLayoutHint = nullptr;
}

void CJointraDlg::UpdateOutputFormat(const QByteArray& firstPath)
{
    // The probe runs only when firstPath differs from the last path asked; a new dialog holds an
    // empty source, so an empty list never probes.
    if (firstPath != m_strOutputExtSource) {
        // A probe of the file: asked again only when another file heads the list.
        char szExt[16] = {};
        // An empty path or a result other than CLIPWRIGHT_OK gives no extension; the zeroed
        // 16-byte buffer keeps a shorter answer terminated for fromLatin1.
        m_strOutputExt = !firstPath.isEmpty()
                && CLIPWRIGHT_GetOutputExtension(firstPath.constData(), szExt, sizeof(szExt)) == CLIPWRIGHT_OK
            ? QString::fromLatin1(szExt)
            : QString();
        // Recorded even after a failed probe, so that file is not asked again until another one
        // heads the list.
        m_strOutputExtSource = firstPath;
    }
    // Before InitForm or after ReleaseUI there is no label, but the extension above is still kept.
    if (!m_pLabelFormat)
        return;
    QString strText = Text("IDS_PlaySetDlg_Format_2", QStringLiteral("Format"));
    // With the extension "mp4" the line reads "Format      MP4" in the built-in texts; with none,
    // just "Format".
    if (!m_strOutputExt.isEmpty())
        strText += QStringLiteral("      ") + m_strOutputExt.toUpper();
    m_pLabelFormat->setText(strText);
}

QString CJointraDlg::SaveFileFilter() const
{
    // An empty extension, as while the list is empty, lets the save dialog show every file; "mp4"
    // gives "Media File (*.mp4)".
    if (m_strOutputExt.isEmpty())
        return tr("ALL File (*)");
    return tr("Media File (*.%1)").arg(m_strOutputExt);
}

QString CJointraDlg::HintText() const
{
    // Empty once ReleaseUI has run.
    return m_pLabelHint ? m_pLabelHint->text() : QString();
}

int CJointraDlg::ShowMessage(const QString& strText, bool bQuestion)
{
    // Titled with the table's Information text; bQuestion switches the box to the question style,
    // and the box's result is returned unchanged.
    return CustomMessageBox::MsgBox(this, strText, Text("IDS_Global_Information", QStringLiteral("Information")),
                                    bQuestion ? CustomMessageBox::STYLE_QUESTION : CustomMessageBox::STYLE_INFORMATION);
}

void CJointraDlg::ShowKeyMessage(const char* pszKey, const QString& strDefault)
{
    // Always the information style; the box's result is dropped.
    ShowMessage(Text(pszKey, strDefault), false);
}

CClipwrightHandle* CJointraDlg::Handle()
{
    // Virtual: a subclass may return another handle object; here it is the process-wide one.
    return CClipwrightHandle::GetInstance();
}
