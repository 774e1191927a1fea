/*
 * Builds a start page with two corner pictures and a centred panel. The panel holds an Open File
 * button and, beside it, a button that drops down a two-entry menu for a folder or a URL. Init
 * builds the widgets, sets their texts and connects each button that exists to a signal or slot.
 * The menu hides on any page press, when the mouse leaves, on resize and after an entry is chosen.
 * Each entry emits its own request signal.
 */
#include "StartPageWnd.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QVBoxLayout>

#include "CLanguageParser.h"
#include "SkinButtons.h"

namespace {

// The pictures' sizes; the widgets keep them even while a picture is missing.
constexpr int LEFT_CORNER_W = 148, LEFT_CORNER_H = 44;
constexpr int RIGHT_CORNER_W = 202, RIGHT_CORNER_H = 44;
constexpr int PANEL_W = 520, PANEL_H = 328;
constexpr int OPEN_FILE_W = 171, OPEN_FILE_H = 38;        // one of three states of 171 x 114
constexpr int OPEN_MENU_BTN_W = 33, OPEN_MENU_BTN_H = 38; // one of three states of 33 x 114
constexpr int MENU_W = 204, MENU_H = 64;
constexpr int MENU_ENTRY_H = 32; // one of three states of 204 x 96

} // namespace

StartPageWnd::StartPageWnd(QWidget* parent)
    : QWidget(parent), m_pOpenMenu(nullptr), m_pOpenMenuLayout(nullptr), m_pBtnOpenFolder(nullptr),
      m_pBtnOpenURL(nullptr), m_pLabelLeftCorner(nullptr), m_pLabelRightCorner(nullptr), m_pCenterPanel(nullptr),
      m_pBtnOpenFile(nullptr), m_pBtnOpenMenu(nullptr)
{}

bool StartPageWnd::Init()
{
    // A widget that could not be built is skipped; the others still work.
    SetupUI();
    // SetupUI stops at its first failure, leaving every later member null, which is why each text
    // and connect below checks its own button.
    ReTranslateUI();
    if (m_pBtnOpenFile)
        connect(m_pBtnOpenFile, &QAbstractButton::clicked, this, &StartPageWnd::Sig_OpenFiles);
    if (m_pBtnOpenMenu)
        connect(m_pBtnOpenMenu, &QAbstractButton::clicked, this, &StartPageWnd::On_ShowOpenMenu);
    if (m_pBtnOpenFolder)
        connect(m_pBtnOpenFolder, &QAbstractButton::clicked, this, &StartPageWnd::On_OpenFolder);
    if (m_pBtnOpenURL)
        connect(m_pBtnOpenURL, &QAbstractButton::clicked, this, &StartPageWnd::On_OpenURL);
    return true;
}

bool StartPageWnd::SetupUI()
{
    // The page background is a solid dark colour; autoFillBackground makes the palette's Window
    // colour actually paint.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0, 12, 17));
    setPalette(pal);
    setAutoFillBackground(true);

    m_pLabelLeftCorner = new (std::nothrow) QLabel(this);
    if (!m_pLabelLeftCorner)
        return false;
    m_pLabelLeftCorner->setPixmap(QPixmap(":/Resources/chushihuamian_bg_3.png"));
    m_pLabelLeftCorner->setFixedSize(LEFT_CORNER_W, LEFT_CORNER_H);

    m_pLabelRightCorner = new (std::nothrow) QLabel(this);
    if (!m_pLabelRightCorner)
        return false;
    m_pLabelRightCorner->setPixmap(QPixmap(":/Resources/chushihuamian_bg_2.png"));
    m_pLabelRightCorner->setFixedSize(RIGHT_CORNER_W, RIGHT_CORNER_H);

    m_pCenterPanel = new (std::nothrow) QWidget(this);
    if (!m_pCenterPanel)
        return false;
    QPalette palPanel = m_pCenterPanel->palette();
    // The panel's picture is a palette brush filling the fixed 520 x 328 panel.
    palPanel.setBrush(QPalette::Window, QBrush(QPixmap(":/Resources/chushihuamian_bg_1.png")));
    m_pCenterPanel->setPalette(palPanel);
    m_pCenterPanel->setAutoFillBackground(true);
    m_pCenterPanel->setFixedSize(PANEL_W, PANEL_H);

    m_pBtnOpenFile = new (std::nothrow) CSkinButton(m_pCenterPanel);
    if (!m_pBtnOpenFile)
        return false;
    m_pBtnOpenFile->SetBitmap(":/Resources/chushihuamian_btn_open_2.png", true, false);
    m_pBtnOpenFile->resize(OPEN_FILE_W, OPEN_FILE_H);
    // Open File starts at x 171 and is 171 pixels wide, so it ends at 342, exactly where the menu
    // button is placed.
    m_pBtnOpenFile->move(171, 268);

    m_pBtnOpenMenu = new (std::nothrow) CSkinButton(m_pCenterPanel);
    if (!m_pBtnOpenMenu)
        return false;
    m_pBtnOpenMenu->setGeometry(270, 270, 31, 23);
    m_pBtnOpenMenu->SetBitmap(":/Resources/chushihuamian_btn_open_2_2.png", true, false);
    m_pBtnOpenMenu->resize(OPEN_MENU_BTN_W, OPEN_MENU_BTN_H);
    m_pBtnOpenMenu->move(342, 268);

    // The menu is a child of the page rather than the panel, so it can extend past the panel;
    // ShowOpenMenu maps its position into page coordinates.
    m_pOpenMenu = new (std::nothrow) QWidget(this);
    if (!m_pOpenMenu)
        return false;
    m_pOpenMenu->resize(MENU_W, MENU_H);
    m_pOpenMenu->hide();

    m_pOpenMenuLayout = new (std::nothrow) QVBoxLayout(m_pOpenMenu);
    if (!m_pOpenMenuLayout)
        return false;
    m_pOpenMenuLayout->setContentsMargins(0, 0, 0, 0);
    m_pOpenMenuLayout->setSpacing(0);

    m_pBtnOpenFolder = new (std::nothrow) CSkinButton(m_pOpenMenu);
    if (!m_pBtnOpenFolder)
        return false;
    m_pBtnOpenFolder->SetBitmap(":/Resources/chushihuamian_btn_open_2_3_pop_1.png", true, false);
    // Two 32-pixel entries with no margins or spacing fill the 204 x 64 menu exactly.
    m_pBtnOpenFolder->setFixedSize(MENU_W, MENU_ENTRY_H);
    m_pOpenMenuLayout->addWidget(m_pBtnOpenFolder, 0);

    m_pBtnOpenURL = new (std::nothrow) CSkinButton(m_pOpenMenu);
    if (!m_pBtnOpenURL)
        return false;
    m_pBtnOpenURL->SetBitmap(":/Resources/chushihuamian_btn_open_2_3_pop_2.png", true, false);
    m_pBtnOpenURL->setFixedSize(MENU_W, MENU_ENTRY_H);
    m_pOpenMenuLayout->addWidget(m_pBtnOpenURL, 0);
    return true;
}

bool StartPageWnd::ReTranslateUI()
{
    // The language type string serves as the font family name for every text set here.
    const QString strFamily = CLanguageParser::GetInstance()->CurrentLanguageTypeStr();
    QString strText;
    if (m_pBtnOpenFile) {
        CLanguageParser::FindString("IDS_Global_OpenFile", strText, "Open File");
        QFont font(strFamily, 12, QFont::Normal, false);
        m_pBtnOpenFile->SetCenterWndText(strText, font, Qt::white, Qt::white, Qt::white, Qt::white);
    }
    QFont fontMenu(strFamily, 10);
    const QColor clrMenu(166, 169, 171);
    if (m_pBtnOpenFolder) {
        CLanguageParser::FindString("IDS_Global_OpenFolder", strText, "Open Folder");
        QRect rcText = m_pBtnOpenFolder->rect();
        // Entry text starts 15 pixels in from the entry's left edge and is vertically centred.
        rcText.setLeft(15);
        m_pBtnOpenFolder->SetBottomWndText(strText, rcText, fontMenu, clrMenu, clrMenu, clrMenu, clrMenu,
                                           Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (m_pBtnOpenURL && m_pBtnOpenFolder) {
        CLanguageParser::FindString("IDS_Global_OpenURL", strText, "Open URL");
        // The URL entry reuses the folder entry's rectangle; both are fixed at 204 x 32, which is
        // why the folder button must exist too.
        QRect rcText = m_pBtnOpenFolder->rect();
        rcText.setLeft(15);
        m_pBtnOpenURL->SetBottomWndText(strText, rcText, fontMenu, clrMenu, clrMenu, clrMenu, clrMenu,
                                        Qt::AlignLeft | Qt::AlignVCenter);
    }
    return true;
}

bool StartPageWnd::ShowOpenMenu(bool bShow)
{
    // Texts are refreshed on every call, hides included, before the menu is touched.
    ReTranslateUI();
    if (!m_pOpenMenu)
        return false;
    if (!bShow) {
        m_pOpenMenu->hide();
        return true;
    }
    if (!m_pBtnOpenFile)
        return false;
    // The menu opens 1 pixel below Open File's bottom edge, mapped from panel to page coordinates.
    // Example: Open File at (171, 268) in a panel at (240, 136) puts the menu at (411, 443). Raise
    // keeps it above the panel.
    m_pOpenMenu->move(m_pBtnOpenFile->mapTo(this, QPoint(0, m_pBtnOpenFile->height() + 1)));
    m_pOpenMenu->show();
    m_pOpenMenu->raise();
    return true;
}

bool StartPageWnd::UpdateLayout()
{
    if (!m_pLabelLeftCorner || !m_pLabelRightCorner || !m_pCenterPanel)
        return false;
    m_pLabelLeftCorner->move(0, 0);
    // Example: a 1000 x 600 page puts the right corner at x 797 and the panel at (240, 136).
    m_pLabelRightCorner->move(width() - m_pLabelRightCorner->width() - 1, 0);
    m_pCenterPanel->move((width() - m_pCenterPanel->width()) / 2, (height() - m_pCenterPanel->height()) / 2);
    return true;
}

void StartPageWnd::On_ShowOpenMenu()
{
    if (m_pBtnOpenFile)
        ShowOpenMenu(true);
}

void StartPageWnd::On_OpenFolder()
{
    ShowOpenMenu(false);
    emit Sig_OpenFolder();
}

void StartPageWnd::On_OpenURL()
{
    ShowOpenMenu(false);
    emit Sig_OpenURL();
}

void StartPageWnd::mousePressEvent(QMouseEvent* event)
{
    ShowOpenMenu(false);
    // The event pointer is valid only during this handler, so receivers must use it before
    // returning, as a direct connection does.
    emit Sig_MousePressEvent(event);
}

void StartPageWnd::leaveEvent(QEvent* event)
{
    ShowOpenMenu(false);
    QWidget::leaveEvent(event);
}

void StartPageWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateLayout();
    // The menu's position was taken from the old layout, so a resize closes it.
    ShowOpenMenu(false);
}
