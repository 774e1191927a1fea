/*
 * Builds and fills the drag banner: a fixed 494×56 frameless tool window whose background label
 * carries an inner row of layout icon, wrapping prompt text, fixed-width layout name and a
 * trailing spacer. The constructor only sets the window's flags and attributes. Init must run
 * next: SetupUI makes the widgets, and ReTranslateUI then writes the texts into them. SetShowType
 * picks the icon and background pictures from the layout count, stores that count and re-runs the
 * text pass, so the name label follows the stored type.
 */
#include "AutoExpandWnd.h"

#include "PlayerResources.h"

#include "CLanguageParser.h"
#include "TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>

#include <new>

AutoExpandWnd::AutoExpandWnd(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint), m_nShowType(0), m_pOuterLayout(nullptr), m_pLabelBkg(nullptr),
      horizontalLayout(nullptr), m_pLabelThumb(nullptr), m_pLabelTextInfo1(nullptr), m_pLabelTextInfo2(nullptr),
      m_pSpacer(nullptr)
{
    InitPlayerResources();
    // The hint floats over the play area during a drag: the window system must hand the drag moves and
    // the drop to the main window under it, and showing it must not take the focus.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAcceptDrops(false);
    setFocusPolicy(Qt::NoFocus);
}

AutoExpandWnd::~AutoExpandWnd()
{
    // Only the three labels in the inner row are deleted by hand, each taken out of the layout
    // first so the layout holds no item for a widget that is gone; the inner layout goes after
    // them.
    if (horizontalLayout) {
        QWidget* apLabels[] = {m_pLabelThumb, m_pLabelTextInfo1, m_pLabelTextInfo2};
        for (QWidget* pLabel : apLabels) {
            if (!pLabel)
                continue;
            horizontalLayout->removeWidget(pLabel);
            delete pLabel;
        }
        // Cleared so the null checks in ReTranslateUI and SetShowType treat the labels as gone.
        m_pLabelThumb = nullptr;
        m_pLabelTextInfo1 = nullptr;
        m_pLabelTextInfo2 = nullptr;
        delete horizontalLayout;
        horizontalLayout = nullptr;
    }
}

// The order matters: ReTranslateUI writes into labels that only exist after SetupUI, and it skips
// any label SetupUI could not make.
bool AutoExpandWnd::Init()
{
    SetupUI();
    ReTranslateUI();
    setObjectName(QStringLiteral("m_pAutoExpandWnd"));
    return true;
}

bool AutoExpandWnd::SetupUI()
{
    // Minimum and maximum equal the initial size, so the banner stays 494×56 whatever the layout
    // asks for.
    resize(494, 56);
    setMinimumSize(494, 56);
    setMaximumSize(494, 56);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHeightForWidth(sizePolicy().hasHeightForWidth());
    setSizePolicy(policy);
    // Each piece is made only while its pointer is null. A repeated call adds nothing twice. After
    // an allocation failure the pieces made so far stay, and a later call resumes at the first
    // missing one.
    if (!m_pOuterLayout) {
        m_pOuterLayout = new (std::nothrow) QHBoxLayout(this);
        if (!m_pOuterLayout)
            return false;
        m_pOuterLayout->setContentsMargins(0, 0, 0, 0);
    }
    if (!m_pLabelBkg) {
        m_pLabelBkg = new (std::nothrow) QLabel(this);
        if (!m_pLabelBkg)
            return false;
        m_pOuterLayout->addWidget(m_pLabelBkg);
    }
    if (!horizontalLayout) {
        // The inner row is laid out on the background label itself, so the icon and texts sit on
        // top of the background picture.
        horizontalLayout = new (std::nothrow) QHBoxLayout(m_pLabelBkg);
        if (!horizontalLayout)
            return false;
        horizontalLayout->setSpacing(10);
        // 80 px on the left clears the background's own artwork, and 30 px on the right. A value
        // of -1 keeps the style's default top and bottom margins.
        horizontalLayout->setContentsMargins(80, -1, 30, -1);
    }
    if (!m_pLabelThumb) {
        m_pLabelThumb = new (std::nothrow) QLabel(m_pLabelBkg);
        if (!m_pLabelThumb)
            return false;
        m_pLabelThumb->setFixedSize(33, 33);
        horizontalLayout->addWidget(m_pLabelThumb);
    }
    if (!m_pLabelTextInfo1) {
        m_pLabelTextInfo1 = new (std::nothrow) TextLabel(m_pLabelBkg);
        if (!m_pLabelTextInfo1)
            return false;
        // The English text is longer than the room beside the icon and the layout's name: it takes two
        // lines rather than being cut off.
        m_pLabelTextInfo1->setWordWrap(true);
        // Expanding with stretch 1 gives the prompt the width that the 33 px icon and the 80 px
        // name leave over.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHorizontalStretch(1);
        m_pLabelTextInfo1->setSizePolicy(policy);
        horizontalLayout->addWidget(m_pLabelTextInfo1);
    }
    if (!m_pLabelTextInfo2) {
        m_pLabelTextInfo2 = new (std::nothrow) TextLabel(m_pLabelBkg);
        if (!m_pLabelTextInfo2)
            return false;
        // Minimum and maximum width are both 80, so a long layout name cannot push the prompt
        // aside.
        m_pLabelTextInfo2->setMinimumSize(80, 0);
        m_pLabelTextInfo2->setMaximumSize(80, QWIDGETSIZE_MAX);
        horizontalLayout->addWidget(m_pLabelTextInfo2);
    }
    if (!m_pSpacer) {
        m_pSpacer = new (std::nothrow) QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        if (!m_pSpacer)
            return false;
        horizontalLayout->addItem(m_pSpacer);
    }
    return true;
}

bool AutoExpandWnd::ReTranslateUI()
{
    CLanguageParser* pParser = CLanguageParser::GetInstance();
    // Without a parser instance the family is an empty string.
    const QString strFamily = pParser ? pParser->CurrentLanguageTypeStr() : QString();
    QString strTextA;
    CLanguageParser::FindString("IDS_AutoExpandWnd_Info1", strTextA, QStringLiteral("Drag the file here, expand to"));
    if (m_pLabelTextInfo1) {
        m_pLabelTextInfo1->SetFontCfg(QColor(242, 242, 242), strFamily, 12, false);
        m_pLabelTextInfo1->setText(strTextA);
    }
    QString strTextB;
    // The name follows the stored type. For example, 9 gives the "9-window" string. Before any
    // SetShowType the type is 0, so the name label repeats the prompt.
    switch (m_nShowType) {
    case 4: CLanguageParser::FindString("IDS_PlayWnd_4PlayWnd", strTextB, QStringLiteral("4-window")); break;
    case 9: CLanguageParser::FindString("IDS_PlayWnd_9PlayWnd", strTextB, QStringLiteral("9-window")); break;
    case 16: CLanguageParser::FindString("IDS_PlayWnd_16PlayWnd", strTextB, QStringLiteral("16-window")); break;
    default: strTextB = strTextA; break;
    }
    if (m_pLabelTextInfo2) {
        m_pLabelTextInfo2->SetFontCfg(QColor(237, 209, 24), strFamily, 14, false);
        m_pLabelTextInfo2->setText(strTextB);
    }
    return true;
}

bool AutoExpandWnd::SetShowType(int nType, bool bHighlighted)
{
    // Any other count returns before anything is touched, so the pictures and the stored type stay
    // as they were.
    if (nType != 4 && nType != 9 && nType != 16)
        return false;
    // The count is part of the file name, so 16 picks the icon ending in _16.png.
    m_strThumbPicture = QStringLiteral(":/Resources/tuozhaipingmu_bg_icon_%1.png").arg(nType);
    if (m_pLabelThumb)
        m_pLabelThumb->setPixmap(QPixmap(m_strThumbPicture));
    m_nShowType = nType;
    m_strBkgPicture = bHighlighted ? QStringLiteral(":/Resources/tuozhaipingmu_bg_f.png")
                                   : QStringLiteral(":/Resources/tuozhaipingmu_bg_n.png");
    if (m_pLabelBkg)
        m_pLabelBkg->setPixmap(QPixmap(m_strBkgPicture));
    // Set so that the transparent parts of the background picture show through.
    setAttribute(Qt::WA_TranslucentBackground, true);
    // Re-run so the name label matches the type that was just stored.
    ReTranslateUI();
    return true;
}
