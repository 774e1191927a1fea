/*
 * Shows a borderless pop-up holding four picture buttons, laid out left to right inside a white
 * container framed by a grey one-pixel border, for choosing 1, 4, 9 or 16 play windows. Init has
 * to run after construction: it builds the widgets, styles them, connects the button group and
 * sets texts, then fixes the size at 210 by 62. A click on any grouped button reaches
 * On_ChangePlayWndNum, which maps the button back to its count through Button and emits
 * Sig_ChangePlayWndNum. SetCurPlayWndNum marks one button as selected. Showing the pop-up
 * re-places the captions, and losing focus hides it.
 */
#include "CPlayWndLayoutMenu.h"

#include "PlayerResources.h"
#include "PopupHelpers.h"

#include "CLanguageParser.h"
#include "SkinButtons.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QHBoxLayout>

#include <new>

// Every widget pointer starts null, because SetupUI creates only the pieces whose pointer is still
// null.
CPlayWndLayoutMenu::CPlayWndLayoutMenu(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint), m_pBtnGroup(nullptr), m_pMainHLayout(nullptr),
      m_pClientContainer(nullptr), m_pClientHLayout(nullptr), m_pBtn1Wnd(nullptr), m_pBtn4Wnd(nullptr),
      m_pBtn9Wnd(nullptr), m_pBtn16Wnd(nullptr)
{
    InitPlayerResources();
    MakeSkinPopup(this);
}

// The order matters: InitBkgs, ConnectSignals and ReTranslateUI work only on pieces SetupUI has
// already created, and each of them skips a piece that is still null.
bool CPlayWndLayoutMenu::Init()
{
    SetupUI();
    InitBkgs();
    ConnectSignals();
    ReTranslateUI();
    setFixedSize(210, 62);
    return true;
}

// Returns false at the first failed allocation. Pieces built before that stay, owned by their Qt
// parents, and a later call resumes with the first missing piece instead of duplicating any.
bool CPlayWndLayoutMenu::SetupUI()
{
    if (!m_pBtnGroup) {
        m_pBtnGroup = new (std::nothrow) QButtonGroup(this);
        if (!m_pBtnGroup)
            return false;
    }
    if (!m_pMainHLayout) {
        m_pMainHLayout = new (std::nothrow) QHBoxLayout(this);
        if (!m_pMainHLayout)
            return false;
        m_pMainHLayout->setObjectName(QStringLiteral("m_pMainHLayout"));
        m_pMainHLayout->setSpacing(0);
        m_pMainHLayout->setContentsMargins(1, 1, 1, 1);
    }
    if (!m_pClientContainer) {
        m_pClientContainer = new (std::nothrow) QWidget(this);
        if (!m_pClientContainer)
            return false;
        m_pClientContainer->setObjectName(QStringLiteral("m_pClientContainer"));
        m_pClientContainer->setAttribute(Qt::WA_StyledBackground, true);
        m_pMainHLayout->addWidget(m_pClientContainer);
    }
    if (!m_pClientHLayout) {
        m_pClientHLayout = new (std::nothrow) QHBoxLayout(m_pClientContainer);
        if (!m_pClientHLayout)
            return false;
        m_pClientHLayout->setObjectName(QStringLiteral("m_pClientHLayout"));
        m_pClientHLayout->setSpacing(24);
        m_pClientHLayout->setContentsMargins(15, 15, 16, 12);
    }
    // The two arrays run in parallel. Holding the members' addresses lets the loop store each new
    // button back into its member, and the order here is the left-to-right order in the layout.
    CSkinButton** apButtons[] = {&m_pBtn1Wnd, &m_pBtn4Wnd, &m_pBtn9Wnd, &m_pBtn16Wnd};
    const char* apszNames[] = {"m_pBtn1Wnd", "m_pBtn4Wnd", "m_pBtn9Wnd", "m_pBtn16Wnd"};
    for (int i = 0; i < 4; ++i) {
        if (*apButtons[i])
            continue;
        CSkinButton* pButton = new (std::nothrow) CSkinButton(m_pClientContainer);
        if (!pButton)
            return false;
        pButton->setObjectName(QString::fromLatin1(apszNames[i]));
        // A button that takes no focus leaves focus where it was when clicked.
        pButton->setFocusPolicy(Qt::NoFocus);
        pButton->setMinimumSize(0, 0);
        pButton->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        m_pClientHLayout->addWidget(pButton);
        // Adding the button to the group is what routes its clicks to On_ChangePlayWndNum, through
        // the connection made in ConnectSignals.
        m_pBtnGroup->addButton(pButton);
        *apButtons[i] = pButton;
    }
    return true;
}

void CPlayWndLayoutMenu::InitBkgs()
{
    // The style sheet below picks its target by this object name. The container is matched the
    // same way, by the name SetupUI gave it.
    setObjectName(QStringLiteral("CPlayWndLayoutMenu"));
    setStyleSheet(QStringLiteral("#CPlayWndLayoutMenu {border: 1px solid rgb(117, 117, 117);}"));
    if (m_pClientContainer)
        m_pClientContainer->setStyleSheet(
            QStringLiteral("#m_pClientContainer{\nbackground-color: rgb(255, 255, 255);\n}"));
    const struct {
        CSkinButton* pButton;
        const char* pszPicture;
    } aPictures[] = {
        {m_pBtn1Wnd, ":/Resources/multiple_screen_1.png"},
        {m_pBtn4Wnd, ":/Resources/multiple_screen_4.png"},
        {m_pBtn9Wnd, ":/Resources/multiple_screen_9.png"},
        {m_pBtn16Wnd, ":/Resources/multiple_screen_16.png"},
    };
    for (const auto& item : aPictures)
        if (item.pButton)
            item.pButton->SetBitmap(QString::fromLatin1(item.pszPicture), true, false);
}

void CPlayWndLayoutMenu::ConnectSignals()
{
    // QOverload chooses the buttonClicked signal that carries the button, which Qt also declares
    // with an int argument.
    if (m_pBtnGroup)
        connect(m_pBtnGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
                &CPlayWndLayoutMenu::On_ChangePlayWndNum);
}

void CPlayWndLayoutMenu::ReTranslateUI()
{
    CLanguageParser* pParser = CLanguageParser::GetInstance();
    // The font family is named by the parser's current language string, and the size is fixed at 8
    // points for every caption.
    QFont font(pParser ? pParser->CurrentLanguageTypeStr() : QString());
    font.setPointSize(8);
    const struct {
        CSkinButton* pButton;
        const char* pszKey;
        const char* pszDefault;
        const char* pszCaption;
    } aTexts[] = {
        {m_pBtn1Wnd, "IDS_PlayWnd_1PlayWnd", "1 window", "1x1"},
        {m_pBtn4Wnd, "IDS_PlayWnd_4PlayWnd", "4 window", "2x2"},
        {m_pBtn9Wnd, "IDS_PlayWnd_9PlayWnd", "9 window", "3x3"},
        {m_pBtn16Wnd, "IDS_PlayWnd_16PlayWnd", "16 window", "4x4"},
    };
    for (const auto& item : aTexts) {
        if (!item.pButton)
            continue;
        QString strTip;
        CLanguageParser::FindString(item.pszKey, strTip, QString::fromLatin1(item.pszDefault));
        item.pButton->SetToolTipText(strTip);
        // The caption's rectangle is the button's own rectangle with its top moved to y = 25. For
        // a 40-pixel-high button the caption fills rows 25 to the bottom, under the picture. It
        // depends on the button's current size, which is why showEvent runs this again.
        QRect rcText = item.pButton->rect();
        rcText.setTop(25);
        item.pButton->SetBottomWndText(QString::fromLatin1(item.pszCaption), rcText, font, QColor(88, 88, 88),
                                       QColor(215, 148, 25), QColor(215, 148, 25), QColor(88, 88, 88), Qt::AlignCenter);
    }
}

// Clearing every button first leaves at most one selected. A count other than 1, 4, 9 or 16 leaves
// none selected. The result is always true.
bool CPlayWndLayoutMenu::SetCurPlayWndNum(int nWndNum)
{
    CSkinButton* apButtons[] = {m_pBtn1Wnd, m_pBtn4Wnd, m_pBtn9Wnd, m_pBtn16Wnd};
    for (CSkinButton* pButton : apButtons)
        if (pButton)
            pButton->SetSelected(false);
    if (CSkinButton* pButton = Button(nWndNum))
        pButton->SetSelected(true);
    return true;
}

// Returns null for any other count, and also for a button SetupUI has not created.
CSkinButton* CPlayWndLayoutMenu::Button(int nWndNum) const
{
    switch (nWndNum) {
    case 1: return m_pBtn1Wnd;
    case 4: return m_pBtn4Wnd;
    case 9: return m_pBtn9Wnd;
    case 16: return m_pBtn16Wnd;
    default: return nullptr;
    }
}

// Finds the count by comparing the clicked pointer with each of the four buttons. A button that
// matches none of them emits nothing.
void CPlayWndLayoutMenu::On_ChangePlayWndNum(QAbstractButton* pButton)
{
    if (!pButton)
        return;
    for (int nWndNum : {1, 4, 9, 16}) {
        if (pButton == Button(nWndNum)) {
            emit Sig_ChangePlayWndNum(nWndNum);
            return;
        }
    }
}

void CPlayWndLayoutMenu::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The captions sit in the buttons' rectangles, which are final only once the pop-up is laid out.
    ReTranslateUI();
}

void CPlayWndLayoutMenu::focusOutEvent(QFocusEvent* event)
{
    QDialog::focusOutEvent(event);
    // A pop-up that opened a menu of its own keeps showing; every other loss of focus closes it.
    if (event->reason() != Qt::PopupFocusReason)
        hide();
}
