/*
 * Builds the playlist's search bar and turns its input into search signals. Init runs SetupUI,
 * InitBkgs, ReTranslateUI, ConnectSignals and SetSearchMode(SEARCH_MODE_NAME) in that order;
 * SetupUI must run first, because the later steps return false when the widgets they need are
 * missing. SetSearchMode shows either the name row or the time row, never both. The two search
 * slots read the visible field and emit what it holds. keyPressEvent and hideEvent take the
 * keyboard back from the bar's fields, so the window's hot keys work again.
 */
#include "PlayListSearchBar.h"

#include <QDate>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyleOption>
#include <QTime>
#include <QVBoxLayout>

#include "CLanguageParser.h"
#include "MessageBoxes.h"
#include "SkinButtons.h"

// Only nulls the pointers; the widgets come from Init. The mode starts at SEARCH_MODE_NONE so that
// Init's SetSearchMode(SEARCH_MODE_NAME) is not skipped by that method's same-mode early return.
PlayListSearchBar::PlayListSearchBar(QWidget* pParent)
    : QWidget(pParent, Qt::FramelessWindowHint), verticalLayout(nullptr), m_pSearchTitleBar(nullptr),
      horizontalLayout(nullptr), m_pBtnShowNameBar(nullptr), m_pBtnShowTimeBar(nullptr), m_pSearchNameBar(nullptr),
      horizontalLayout_2(nullptr), m_pEditSearchName(nullptr), m_pBtnSearchName(nullptr), m_pSearchTimeBar(nullptr),
      horizontalLayout_3(nullptr), m_pSearchTimeEdit(nullptr), m_pBtnSearchTime(nullptr),
      m_pLabelBottomShadows(nullptr), m_nSearchMode(SEARCH_MODE_NONE)
{}

PlayListSearchBar::~PlayListSearchBar()
{
    // Children and layouts go with the bar; the pointers are cleared so that nothing reaches them after.
    delete verticalLayout;
    verticalLayout = nullptr;
    // The three row layouts were created on the bar or on its child widgets, so Qt deletes them
    // with their owners; only the pointers are cleared here.
    horizontalLayout = nullptr;
    horizontalLayout_2 = nullptr;
    horizontalLayout_3 = nullptr;
    delete m_pSearchTitleBar;
    m_pSearchTitleBar = nullptr;
    m_pBtnShowNameBar = nullptr;
    m_pBtnShowTimeBar = nullptr;
    delete m_pSearchNameBar;
    m_pSearchNameBar = nullptr;
    m_pEditSearchName = nullptr;
    m_pBtnSearchName = nullptr;
    delete m_pSearchTimeBar;
    m_pSearchTimeBar = nullptr;
    m_pSearchTimeEdit = nullptr;
    m_pBtnSearchTime = nullptr;
    delete m_pLabelBottomShadows;
    m_pLabelBottomShadows = nullptr;
}

bool PlayListSearchBar::Init()
{
    // The chain stops at the first step that returns false. In that case the validator, the
    // shortcuts and the context-menu policies below are never set.
    if (!SetupUI() || !InitBkgs() || !ReTranslateUI() || !ConnectSignals() || !SetSearchMode(SEARCH_MODE_NAME))
        return false;
    // The characters a file name cannot hold here: backslash, vertical bar, slash, colon, quote, < and >.
    m_pEditSearchName->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[^\\\\|/:\"<>]*"), m_pEditSearchName));
    // Only the visible bar's button is active, so the two Return shortcuts never clash.
    m_pBtnSearchName->setShortcut(QKeySequence(Qt::Key_Return));
    m_pBtnSearchTime->setShortcut(QKeySequence(Qt::Key_Return));
    m_pEditSearchName->setContextMenuPolicy(Qt::NoContextMenu);
    m_pSearchTimeEdit->setContextMenuPolicy(Qt::NoContextMenu);
    return true;
}

bool PlayListSearchBar::SetupUI()
{
    // A fixed height of 71 fits the 33-pixel title row, plus one 35-pixel field row (a 24-pixel
    // field with 7 above and 4 below), plus the 3-pixel shadow, with spacing 0. Only one field row
    // is shown at a time.
    setMinimumSize(0, 71);
    setMaximumSize(QWIDGETSIZE_MAX, 71);
    // Each widget is created only while its pointer is null, so calling SetupUI again adds no
    // duplicate children.
    if (!verticalLayout) {
        verticalLayout = new QVBoxLayout(this);
        verticalLayout->setObjectName("verticalLayout");
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
    }
    if (!m_pSearchTitleBar) {
        m_pSearchTitleBar = new QWidget(this);
        m_pSearchTitleBar->setObjectName("m_pSearchTitleBar");
        m_pSearchTitleBar->setFixedHeight(33);
        m_pSearchTitleBar->setFocusPolicy(Qt::NoFocus);
        verticalLayout->addWidget(m_pSearchTitleBar);
    }
    if (!horizontalLayout) {
        horizontalLayout = new QHBoxLayout(m_pSearchTitleBar);
        horizontalLayout->setObjectName("horizontalLayout");
        horizontalLayout->setContentsMargins(20, 9, 20, 0);
    }
    if (!m_pBtnShowNameBar) {
        m_pBtnShowNameBar = new CSkinButton(m_pSearchTitleBar);
        m_pBtnShowNameBar->setObjectName("m_pBtnShowNameBar");
        m_pBtnShowNameBar->setFocusPolicy(Qt::NoFocus);
        horizontalLayout->addWidget(m_pBtnShowNameBar);
    }
    if (!m_pBtnShowTimeBar) {
        m_pBtnShowTimeBar = new CSkinButton(m_pSearchTitleBar);
        m_pBtnShowTimeBar->setObjectName("m_pBtnShowTimeBar");
        m_pBtnShowTimeBar->setFocusPolicy(Qt::NoFocus);
        horizontalLayout->addWidget(m_pBtnShowTimeBar);
    }
    if (!m_pSearchNameBar) {
        m_pSearchNameBar = new QWidget(this);
        m_pSearchNameBar->setObjectName("m_pSearchNameBar");
        m_pSearchNameBar->setFocusPolicy(Qt::NoFocus);
        verticalLayout->addWidget(m_pSearchNameBar);
    }
    if (!horizontalLayout_2) {
        horizontalLayout_2 = new QHBoxLayout(m_pSearchNameBar);
        horizontalLayout_2->setObjectName("horizontalLayout_2");
        horizontalLayout_2->setSpacing(0);
        horizontalLayout_2->setContentsMargins(3, 7, 3, 4);
    }
    if (!m_pEditSearchName) {
        m_pEditSearchName = new QLineEdit(m_pSearchNameBar);
        m_pEditSearchName->setObjectName("m_pEditSearchName");
        m_pEditSearchName->setFixedHeight(24);
        m_pEditSearchName->setFocusPolicy(Qt::ClickFocus);
        horizontalLayout_2->addWidget(m_pEditSearchName);
    }
    if (!m_pBtnSearchName) {
        m_pBtnSearchName = new CSkinButton(m_pSearchNameBar);
        m_pBtnSearchName->setObjectName("m_pBtnSearchName");
        m_pBtnSearchName->setFocusPolicy(Qt::NoFocus);
        horizontalLayout_2->addWidget(m_pBtnSearchName);
    }
    if (!m_pSearchTimeBar) {
        m_pSearchTimeBar = new QWidget(this);
        m_pSearchTimeBar->setObjectName("m_pSearchTimeBar");
        m_pSearchTimeBar->setFocusPolicy(Qt::NoFocus);
        verticalLayout->addWidget(m_pSearchTimeBar);
    }
    if (!horizontalLayout_3) {
        horizontalLayout_3 = new QHBoxLayout(m_pSearchTimeBar);
        horizontalLayout_3->setObjectName("horizontalLayout_3");
        horizontalLayout_3->setSpacing(0);
        horizontalLayout_3->setContentsMargins(3, 7, 3, 4);
    }
    if (!m_pSearchTimeEdit) {
        m_pSearchTimeEdit = new QDateTimeEdit(m_pSearchTimeBar);
        m_pSearchTimeEdit->setObjectName("m_pSearchTimeEdit");
        m_pSearchTimeEdit->setFixedHeight(24);
        m_pSearchTimeEdit->setFocusPolicy(Qt::ClickFocus);
        // The display format shows seconds but no milliseconds, which matches the 0 that
        // On_SearchByGlobalTime writes into dwMs.
        m_pSearchTimeEdit->setCalendarPopup(true);
        m_pSearchTimeEdit->setDisplayFormat("yyyy/M/d HH:mm:ss");
        horizontalLayout_3->addWidget(m_pSearchTimeEdit);
    }
    if (!m_pBtnSearchTime) {
        m_pBtnSearchTime = new CSkinButton(m_pSearchTimeBar);
        m_pBtnSearchTime->setObjectName("m_pBtnSearchTime");
        m_pBtnSearchTime->setFocusPolicy(Qt::NoFocus);
        horizontalLayout_3->addWidget(m_pBtnSearchTime);
    }
    if (!m_pLabelBottomShadows) {
        // The 3-pixel strip at the bottom; its colours and borders come from the sheet in
        // InitBkgs.
        m_pLabelBottomShadows = new QLabel(this);
        m_pLabelBottomShadows->setObjectName("m_pLabelBottomShadows");
        m_pLabelBottomShadows->setFixedHeight(3);
        verticalLayout->addWidget(m_pLabelBottomShadows);
    }
    return true;
}

bool PlayListSearchBar::InitBkgs()
{
    // Every selector in this sheet matches an object name set here or in SetupUI. Renaming a
    // widget there silently drops its styling.
    setObjectName("PlayListSearchBar");
    setStyleSheet("#PlayListSearchBar{background: rgb(82, 99, 107); border-left: 1px solid rgb(19,22,24);}"
                  "#m_pLabelBottomShadows{background: rgb(28,36,40); border-top: 1px solid rgb(19,22,24); "
                  "border-bottom: 1px solid rgb(35,44,49);}"
                  "#m_pEditSearchName{color: black; border-image: url(:/Resources/filter_input_n.png);}"
                  "#m_pEditSearchName:hover{border-image: url(:/Resources/filter_input_h.png);}"
                  "#m_pEditSearchName:focus{border-image: url(:/Resources/filter_input_p.png);}"
                  "#m_pSearchTimeEdit{color: black; border-image: url(:/Resources/filter_input_n.png);}"
                  "#m_pSearchTimeEdit:hover{border-image: url(:/Resources/filter_input_h.png);}"
                  "#m_pSearchTimeEdit::drop-down{width: 20px; border: none;}"
                  "#m_pSearchTimeEdit::down-arrow{image: url(:/Resources/search_dropdown_n.png);}"
                  "#m_pSearchTimeEdit::down-arrow:hover{image: url(:/Resources/search_dropdown_h.png);}"
                  "#m_pSearchTimeEdit::down-arrow:pressed{image: url(:/Resources/search_dropdown_p.png);}");
    // Each button is checked on its own, so InitBkgs always returns true, even before SetupUI has
    // run.
    if (m_pBtnShowNameBar)
        m_pBtnShowNameBar->SetBitmap(":/Resources/filter_selected.png", true, true);
    if (m_pBtnShowTimeBar)
        m_pBtnShowTimeBar->SetBitmap(":/Resources/filter_selected.png", true, true);
    if (m_pBtnSearchName)
        m_pBtnSearchName->SetBitmap(":/Resources/filter_search.png", false, false);
    if (m_pBtnSearchTime)
        m_pBtnSearchTime->SetBitmap(":/Resources/filter_search.png", false, false);
    return true;
}

bool PlayListSearchBar::ReTranslateUI()
{
    // Only the four buttons are required here; the two edits are checked separately below and just
    // skipped when missing.
    if (!m_pBtnShowNameBar || !m_pBtnShowTimeBar || !m_pBtnSearchName || !m_pBtnSearchTime)
        return false;
    // Both fonts below take their family from the language parser's current-language string.
    const QString strFamily = CLanguageParser::GetInstance()->CurrentLanguageTypeStr();
    QFont fontTab(strFamily);
    fontTab.setPointSize(9);
    const QColor clrText(227, 229, 230);
    QString strText;
    CLanguageParser::FindString("IDS_FileInfoDlg_FileName", strText, "File Name");
    m_pBtnShowNameBar->SetCenterWndText(strText, fontTab, clrText, clrText, QColor(255, 255, 255), clrText);
    CLanguageParser::FindString("IDS_Global_GlobalTime", strText, "Global Time");
    m_pBtnShowTimeBar->SetCenterWndText(strText, fontTab, clrText, clrText, QColor(255, 255, 255), clrText);
    CLanguageParser::FindString("IDS_Global_Search", strText, "Search");
    m_pBtnSearchName->SetToolTipText(strText);
    m_pBtnSearchTime->SetToolTipText(strText);

    QFont fontEdit(strFamily);
    fontEdit.setPointSize(10);
    fontEdit.setBold(false);
    if (m_pEditSearchName)
        m_pEditSearchName->setFont(fontEdit);
    if (m_pSearchTimeEdit)
        m_pSearchTimeEdit->setFont(fontEdit);
    return true;
}

bool PlayListSearchBar::ConnectSignals()
{
    if (!m_pBtnShowNameBar || !m_pBtnShowTimeBar || !m_pBtnSearchName || !m_pBtnSearchTime)
        return false;
    bool bOk = true;
    bOk &= bool(connect(m_pBtnShowNameBar, &CSkinButton::clicked, this, &PlayListSearchBar::On_ShowSearchNameBar));
    bOk &= bool(connect(m_pBtnShowTimeBar, &CSkinButton::clicked, this, &PlayListSearchBar::On_ShowSearchTimeBar));
    bOk &= bool(connect(m_pBtnSearchName, &CSkinButton::clicked, this, &PlayListSearchBar::On_SearchByFileName));
    bOk &= bool(connect(m_pBtnSearchTime, &CSkinButton::clicked, this, &PlayListSearchBar::On_SearchByGlobalTime));
    return bOk;
}

bool PlayListSearchBar::SetSearchMode(int nMode)
{
    // All six widgets are touched by one mode or the other, so a missing one fails the call before
    // anything changes.
    if (!m_pSearchNameBar || !m_pSearchTimeBar || !m_pBtnShowNameBar || !m_pBtnShowTimeBar || !m_pEditSearchName
        || !m_pSearchTimeEdit)
        return false;
    // Choosing the mode already shown returns at once: no field is reset and
    // Sig_SearchShowAllFiles is not emitted, so the current filter stays.
    if (nMode == m_nSearchMode)
        return true;
    if (nMode == SEARCH_MODE_NAME) {
        m_pSearchNameBar->show();
        m_pSearchTimeBar->hide();
        m_pBtnShowNameBar->SetSelected(true);
        m_pBtnShowTimeBar->SetSelected(false);
        // Entering name mode starts from an empty keyword. Entering time mode (below) starts from
        // the current date and time.
        m_pEditSearchName->clear();
    } else if (nMode == SEARCH_MODE_TIME) {
        m_pSearchNameBar->hide();
        m_pSearchTimeBar->show();
        m_pBtnShowNameBar->SetSelected(false);
        m_pBtnShowTimeBar->SetSelected(true);
        m_pSearchTimeEdit->setDate(QDate::currentDate());
        m_pSearchTimeEdit->setTime(QTime::currentTime());
    }
    // Emitted before m_nSearchMode is stored, so a slot that calls GetSearchMode during the
    // emission still sees the previous mode.
    emit Sig_SearchShowAllFiles();
    m_nSearchMode = nMode;
    return true;
}

bool PlayListSearchBar::On_ShowSearchNameBar()
{
    return SetSearchMode(SEARCH_MODE_NAME);
}

bool PlayListSearchBar::On_ShowSearchTimeBar()
{
    return SetSearchMode(SEARCH_MODE_TIME);
}

bool PlayListSearchBar::On_SearchByFileName()
{
    if (!m_pEditSearchName)
        return false;
    const QString strText = m_pEditSearchName->text();
    // The validator accepts an empty string, so this check is what keeps an empty keyword from
    // being emitted; the user gets a non-modal message over the window instead.
    if (strText.isEmpty()) {
        QString strMsg, strTitle;
        CLanguageParser::FindString("IDS_MainWnd_PleaseEnterSearchKeywords", strMsg, "Please enter search keywords!");
        CLanguageParser::FindString("IDS_Global_Information", strTitle, "Information");
        NonModalMessageBox::MsgBox(window(), strMsg, strTitle);
        return false;
    }
    emit Sig_SearchByFileName(strText);
    return true;
}

bool PlayListSearchBar::On_SearchByGlobalTime()
{
    if (!m_pSearchTimeEdit)
        return false;
    // Copies the edited date and time field by field. Milliseconds are set to 0 because the edit
    // cannot show them.
    const QDateTime dt = m_pSearchTimeEdit->dateTime();
    VIDR_SYSTEM_TIME stTime;
    stTime.dwYear = dt.date().year();
    stTime.dwMon = dt.date().month();
    stTime.dwDay = dt.date().day();
    stTime.dwHour = dt.time().hour();
    stTime.dwMin = dt.time().minute();
    stTime.dwSec = dt.time().second();
    stTime.dwMs = 0;
    emit Sig_SearchByGlobalTime(&stTime);
    return true;
}

void PlayListSearchBar::FocusField()
{
    // Any mode other than SEARCH_MODE_TIME, including SEARCH_MODE_NONE, picks the name edit. A
    // hidden field is left alone, so the focus never lands on a row that is not shown.
    QWidget* pField = m_nSearchMode == SEARCH_MODE_TIME ? static_cast<QWidget*>(m_pSearchTimeEdit) : m_pEditSearchName;
    if (pField && pField->isVisible())
        pField->setFocus(Qt::OtherFocusReason);
}

void PlayListSearchBar::LetGoOfKeyboard()
{
    QWidget* pWindow = window();
    QWidget* pFocus = pWindow ? pWindow->focusWidget() : nullptr;
    // Acts only when the focus is inside the bar and not already on the window; focus anywhere
    // else is left where it is.
    if (pFocus && pFocus != pWindow && isAncestorOf(pFocus))
        pWindow->setFocus(Qt::OtherFocusReason);
}

void PlayListSearchBar::keyPressEvent(QKeyEvent* event)
{
    // The fields leave Esc to their parents; past the bar it would reach the window's hot keys.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        LetGoOfKeyboard();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PlayListSearchBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A minimised window keeps its focus for when it comes back.
    if (event->spontaneous())
        return;
    // Qt hands the focus of a hidden widget to the next one that takes Tab, and the player's window has
    // none: the field would keep the focus and swallow every hot key. Whether the bar or an ancestor
    // (the playlist panel) was hidden, its window takes the keys again.
    LetGoOfKeyboard();
}

// A plain QWidget subclass draws no style-sheet background by itself; drawing PE_Widget is what
// paints the #PlayListSearchBar colour and left border.
void PlayListSearchBar::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QStyleOption opt;
    opt.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &painter, this);
}
