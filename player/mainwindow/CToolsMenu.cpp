/*
 * Builds the frameless tool-box pop-up as a title strip over a row of four picture buttons, and
 * turns each button's click into a signal for the owner. The constructor only loads resources and
 * applies the pop-up style. Init must follow: SetupUI creates the nested containers and layouts,
 * InitBkgs styles them by object name and loads the pictures, ConnectSignals wires the clicks and
 * ReTranslateUI sets the captions, and then the size is fixed at 270 x 142. Captions are redone
 * every time the pop-up is shown, and losing focus hides it.
 */
#include "CToolsMenu.h"

#include "PlayerResources.h"
#include "PopupHelpers.h"

#include "CLanguageParser.h"
#include "SkinButtons.h"
#include "TextLabel.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

#include <new>

namespace {

// Creates a widget into pMember unless one already exists, so repeated setup only fills gaps. The
// object name set here is what InitBkgs' style sheets select with '#'. Returns false only when
// allocation fails.
template <typename T> bool Create(T*& pMember, QWidget* pParent, const char* pszName)
{
    if (pMember)
        return true;
    pMember = new (std::nothrow) T(pParent);
    if (!pMember)
        return false;
    pMember->setObjectName(QString::fromLatin1(pszName));
    return true;
}

} // namespace

CToolsMenu::CToolsMenu(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint), m_pMainVLayout(nullptr), m_pClientContainer(nullptr),
      m_pClientVLayout(nullptr), m_pTitleContainer(nullptr), m_pTitleContainerHLayout(nullptr), m_pLabelTitle(nullptr),
      m_pBtnsContainer(nullptr), m_pBtnsContainerHLayout(nullptr), m_pBtnCut(nullptr), m_pBtnConvert(nullptr),
      m_pBtnMerge(nullptr), m_pBtnTrs(nullptr)
{
    InitPlayerResources();
    MakeSkinPopup(this);
}

bool CToolsMenu::Init()
{
    // The steps' results are not checked; each later step tests its own pointers, so it still runs
    // if SetupUI stopped early.
    SetupUI();
    InitBkgs();
    ConnectSignals();
    ReTranslateUI();
    setFixedSize(270, 142);
    return true;
}

// Nesting: the dialog's layout holds the client container, whose layout holds a 30-pixel title
// strip and the button row. Every block is skipped when its member already exists, so a second
// call creates nothing new.
bool CToolsMenu::SetupUI()
{
    if (!m_pMainVLayout) {
        m_pMainVLayout = new (std::nothrow) QVBoxLayout(this);
        if (!m_pMainVLayout)
            return false;
        m_pMainVLayout->setObjectName(QStringLiteral("m_pMainVLayout"));
        m_pMainVLayout->setSpacing(0);
        // The one-pixel margin leaves room for the dialog's black border set in InitBkgs.
        m_pMainVLayout->setContentsMargins(1, 1, 1, 1);
    }
    if (!m_pClientContainer) {
        if (!Create(m_pClientContainer, this, "m_pClientContainer"))
            return false;
        m_pClientContainer->setAttribute(Qt::WA_StyledBackground, true);
        m_pMainVLayout->addWidget(m_pClientContainer);
    }
    if (!m_pClientVLayout) {
        m_pClientVLayout = new (std::nothrow) QVBoxLayout(m_pClientContainer);
        if (!m_pClientVLayout)
            return false;
        m_pClientVLayout->setObjectName(QStringLiteral("m_pClientVLayout"));
        m_pClientVLayout->setSpacing(0);
        m_pClientVLayout->setContentsMargins(1, 1, 1, 1);
    }
    if (!m_pTitleContainer) {
        if (!Create(m_pTitleContainer, m_pClientContainer, "m_pTitleContainer"))
            return false;
        m_pTitleContainer->setAttribute(Qt::WA_StyledBackground, true);
        m_pTitleContainer->setMinimumSize(0, 30);
        m_pTitleContainer->setMaximumSize(QWIDGETSIZE_MAX, 30);
        m_pClientVLayout->addWidget(m_pTitleContainer);
    }
    if (!m_pTitleContainerHLayout) {
        m_pTitleContainerHLayout = new (std::nothrow) QHBoxLayout(m_pTitleContainer);
        if (!m_pTitleContainerHLayout)
            return false;
        m_pTitleContainerHLayout->setObjectName(QStringLiteral("m_pTitleContainerHLayout"));
        m_pTitleContainerHLayout->setSpacing(0);
        m_pTitleContainerHLayout->setContentsMargins(0, 0, 0, 0);
    }
    if (!m_pLabelTitle) {
        if (!Create(m_pLabelTitle, m_pTitleContainer, "m_pLabelTitle"))
            return false;
        m_pLabelTitle->setAlignment(Qt::AlignCenter);
        m_pTitleContainerHLayout->addWidget(m_pLabelTitle);
    }
    if (!m_pBtnsContainer) {
        if (!Create(m_pBtnsContainer, m_pClientContainer, "m_pBtnsContainer"))
            return false;
        m_pBtnsContainer->setAttribute(Qt::WA_StyledBackground, true);
        m_pClientVLayout->addWidget(m_pBtnsContainer);
    }
    if (!m_pBtnsContainerHLayout) {
        m_pBtnsContainerHLayout = new (std::nothrow) QHBoxLayout(m_pBtnsContainer);
        if (!m_pBtnsContainerHLayout)
            return false;
        m_pBtnsContainerHLayout->setObjectName(QStringLiteral("m_pBtnsContainerHLayout"));
        m_pBtnsContainerHLayout->setContentsMargins(12, 20, 12, 16);
        m_pBtnsContainerHLayout->setSpacing(1);
    }
    // The table order is the buttons' left-to-right order: Clip, Convert, Merge, Streaming.
    const struct {
        CSkinButton** ppButton;
        const char* pszName;
    } aButtons[] = {
        {&m_pBtnCut, "m_pBtnCut"},
        {&m_pBtnConvert, "m_pBtnConvert"},
        {&m_pBtnMerge, "m_pBtnMerge"},
        {&m_pBtnTrs, "m_pBtnTrs"},
    };
    for (const auto& item : aButtons) {
        if (*item.ppButton)
            continue;
        if (!Create(*item.ppButton, m_pBtnsContainer, item.pszName))
            return false;
        CSkinButton* pButton = *item.ppButton;
        pButton->setFocusPolicy(Qt::NoFocus);
        // Only the Clip button keeps the size limits CSkinButton gives it; the other three are
        // opened to any size.
        if (pButton != m_pBtnCut) {
            pButton->setMinimumSize(0, 0);
            pButton->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
        // The four share the row equally: an 80-pixel picture is drawn scaled into a narrower button.
        pButton->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_pBtnsContainerHLayout->addWidget(pButton);
    }
    return true;
}

void CToolsMenu::InitBkgs()
{
    // The dialog's own name is set here so that its border rule matches; the children's rules
    // match the names given in SetupUI. A button that was never created is skipped.
    setObjectName(QStringLiteral("CToolsMenu"));
    setStyleSheet(QStringLiteral("#CToolsMenu {border: 1px solid rgb(0, 0, 0);}"));
    if (m_pClientContainer)
        m_pClientContainer->setStyleSheet(QStringLiteral("#m_pClientContainer {border: 1px solid rgb(33, 58, 68);}"));
    if (m_pTitleContainer)
        m_pTitleContainer->setStyleSheet(QStringLiteral(
            "#m_pTitleContainer{\nbackground-color: rgb(0, 45, 62);\nborder-bottom: 1px solid rgb(19, 22, 24); \n}"));
    if (m_pBtnsContainer)
        m_pBtnsContainer->setStyleSheet(QStringLiteral("#m_pBtnsContainer{\nbackground-color: rgb(255, 255, 255);\n}"));
    const struct {
        CSkinButton* pButton;
        const char* pszPicture;
    } aPictures[] = {
        {m_pBtnConvert, ":/Resources/tools_transcoding.png"},
        {m_pBtnMerge, ":/Resources/tools_combine.png"},
        {m_pBtnCut, ":/Resources/tools_clip.png"},
        {m_pBtnTrs, ":/Resources/tools_Trs.png"},
    };
    for (const auto& item : aPictures)
        if (item.pButton)
            item.pButton->SetBitmap(QString::fromLatin1(item.pszPicture), true, false);
}

void CToolsMenu::ConnectSignals()
{
    if (m_pBtnConvert)
        connect(m_pBtnConvert, &QAbstractButton::clicked, this, &CToolsMenu::On_ShowFileConvertDlg);
    if (m_pBtnMerge)
        connect(m_pBtnMerge, &QAbstractButton::clicked, this, &CToolsMenu::On_ShowJointraDlg);
    if (m_pBtnCut)
        connect(m_pBtnCut, &QAbstractButton::clicked, this, &CToolsMenu::On_ShowSnippraDlg);
    if (m_pBtnTrs)
        connect(m_pBtnTrs, &QAbstractButton::clicked, this, &CToolsMenu::On_ShowTrsDlg);
}

// Sets the title, plus each button's tooltip and caption, in the current language. An English
// default is passed to FindString with each key, and the font family follows the current language.
void CToolsMenu::ReTranslateUI()
{
    CLanguageParser* pParser = CLanguageParser::GetInstance();
    const QString strFamily = pParser ? pParser->CurrentLanguageTypeStr() : QString();
    if (m_pLabelTitle) {
        QString strTitle;
        CLanguageParser::FindString("IDS_Global_ToolBox", strTitle, QStringLiteral("Toolbox"));
        m_pLabelTitle->SetFontCfg(QColor(255, 254, 254), strFamily, 12, true);
        m_pLabelTitle->setText(strTitle);
    }
    QFont font(strFamily);
    font.setPointSize(10);
    const QColor clr(97, 111, 116);
    const struct {
        CSkinButton* pButton;
        const char* pszKey;
        const char* pszDefault;
    } aTexts[] = {
        {m_pBtnConvert, "IDS_Global_Convert", "Convert"},
        {m_pBtnMerge, "IDS_Global_Merge", "Merge"},
        {m_pBtnTrs, "IDS_GLOBE_TRS", "Streaming"},
        {m_pBtnCut, "IDS_Global_Cut", "Clip"},
    };
    for (const auto& item : aTexts) {
        if (!item.pButton)
            continue;
        QString strText;
        CLanguageParser::FindString(item.pszKey, strText, QString::fromLatin1(item.pszDefault));
        item.pButton->SetToolTipText(strText);
        // The caption area runs from y = 49 to the button's bottom, across its current width. That
        // width is only final after layout, hence the repeat in showEvent.
        QRect rcText = item.pButton->rect();
        rcText.setTop(49);
        // The four share 270 pixels; a caption wider than its button steps down a point or two
        // instead of being cut at both ends.
        QFont fontFit = font;
        // Example: 270 less 2 + 2 pixels of layout margins, 24 of row margins and 3 of spacing
        // leaves 239, about 59 per button. A caption wider than that at 10 points tries 9, then 8,
        // and is drawn at 8 even if still too wide.
        while (fontFit.pointSize() > 8 && QFontMetrics(fontFit).horizontalAdvance(strText) > rcText.width())
            fontFit.setPointSize(fontFit.pointSize() - 1);
        item.pButton->SetBottomWndText(strText, rcText, fontFit, clr, clr, clr, clr, Qt::AlignCenter);
    }
}

bool CToolsMenu::On_ShowFileConvertDlg()
{
    emit Sig_ShowFileConvertDlg(false);
    return true;
}

bool CToolsMenu::On_ShowJointraDlg()
{
    emit Sig_ShowJointraDlg(false);
    return true;
}

bool CToolsMenu::On_ShowSnippraDlg()
{
    emit Sig_ShowSnippraDlg(false);
    return true;
}

bool CToolsMenu::On_ShowTrsDlg()
{
    emit Sig_ShowTrsDlg(false);
    return true;
}

void CToolsMenu::paintEvent(QPaintEvent*)
{
    // Has the style draw the widget's own background and frame, so the style sheet's rule for
    // #CToolsMenu is painted.
    QStyleOption opt;
    opt.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &painter, this);
}

void CToolsMenu::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The captions sit in the buttons' rectangles, which are final only once the pop-up is laid out.
    ReTranslateUI();
}

void CToolsMenu::focusOutEvent(QFocusEvent* event)
{
    QDialog::focusOutEvent(event);
    // Hides on any focus loss except one caused by a popup opening (Qt::PopupFocusReason).
    // Clicking elsewhere therefore closes the tool box, while a popup opened over it does not.
    if (event->reason() != Qt::PopupFocusReason)
        hide();
}
