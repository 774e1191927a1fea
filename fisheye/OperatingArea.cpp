/*
 * Builds the control panel's three folding sections: mounting, display mode and PTZ control. Each
 * section is a Headline strip with an arrow button, placed over its content widget. Display mode
 * is a stacked widget with one page of view buttons per mounting, filled from static tables. Each
 * button made there is also recorded in m_views with its view code, picture set and text key, and
 * ViewButtons hands these lists out by mounting. PageOfMount maps a mounting to its stack page,
 * both when pages are inserted and when the first page is chosen. No signals are connected here.
 */
#include "OperatingArea.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "FecWidgets.h"
#include "FisheyeCodes.h"

namespace {

// Sets the panel width; the display stack is given the same width.
constexpr int kPanelWidth = 190;

// Every button gets a square minimum of nMinSize and no focus, so clicking it cannot take keyboard
// focus.
QPushButton* MakeButton(const QString& strName, QWidget* pParent, int nMinSize)
{
    auto* pBtn = new QPushButton(pParent);
    pBtn->setObjectName(strName);
    pBtn->setFocusPolicy(Qt::NoFocus);
    pBtn->setMinimumSize(nMinSize, nMinSize);
    return pBtn;
}

QLabel* MakeLabel(const QString& strName, const QString& strText, QWidget* pParent)
{
    auto* pLabel = new QLabel(strText, pParent);
    pLabel->setObjectName(strName);
    return pLabel;
}

// Fills pLabel and pArrow through references, so the caller's members point at the header's
// children; the arrow starts with the up picture, and the stretch pushes it to the right edge.
Headline* MakeHeader(const QString& strName, QLabel*& pLabel, const QString& strLabelName, const QString& strText,
                     QPushButton*& pArrow, const QString& strArrowName, QWidget* pParent)
{
    // The header is created without a parent and then re-parented, because Headline's constructor
    // ignores its argument.
    auto* pHead = new Headline;
    pHead->setParent(pParent);
    pHead->setObjectName(strName);
    pHead->setFixedHeight(35);
    auto* pLayout = new QHBoxLayout(pHead);
    pLayout->setContentsMargins(10, 10, 5, 10);
    pLayout->setSpacing(0);
    pLabel = MakeLabel(strLabelName, strText, pHead);
    pArrow = MakeButton(strArrowName, pHead, 16);
    pArrow->setFixedSize(16, 16);
    pArrow->setStyleSheet(fecpictures::kArrowUp);
    pLayout->addWidget(pLabel);
    pLayout->addStretch(1);
    pLayout->addWidget(pArrow);
    return pHead;
}

} // namespace

OperatingArea::OperatingArea(QWidget* pParent) : QDialog(nullptr, Qt::WindowFlags())
{
    Q_UNUSED(pParent); // the window's layout adopts the panel
    SetupUi();
}

OperatingArea::~OperatingArea() = default;

int OperatingArea::PageOfMount(int nMount)
{
    // Wall goes to page 1, floor to page 2, and ceiling, like any other value, to page 0.
    return nMount == INSTALL_STYLE_WALL ? 1 : nMount == INSTALL_STYLE_FLOOR ? 2 : 0;
}

const QVector<OperatingArea::ViewButton>& OperatingArea::ViewButtons(int nMount) const
{
    // A mounting outside the wall..ceiling range gets this empty list instead of an index into
    // m_views.
    static const QVector<ViewButton> kNone;
    return nMount >= INSTALL_STYLE_WALL && nMount <= INSTALL_STYLE_CEILING ? m_views[nMount] : kNone;
}

void OperatingArea::keyPressEvent(QKeyEvent* event)
{
    event->accept();
}

void OperatingArea::SetupUi()
{
    setObjectName("m_operatingarea");
    setWindowTitle("Form");
    // Equal minimum and maximum widths of 190 pin the panel's width while its height stays free.
    resize(kPanelWidth, 585);
    setMinimumWidth(kPanelWidth);
    setMaximumWidth(kPanelWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setContextMenuPolicy(Qt::NoContextMenu);
    // Headline strips, with their label and arrow, get a darker background than the panel body;
    // the Headline rule shows because Headline paints its style-sheet background.
    setStyleSheet("QWidget{background-color:#263035;color:#cecfd0;}"
                  "OperatingArea#m_operatingarea{border:2px solid #1b2a31;}"
                  "Headline{background-color:#1b2a31;} Headline QLabel{background-color:#1b2a31;}"
                  "Headline QPushButton{background-color:#1b2a31;}");

    // No spacing and only a 5-pixel bottom margin, so each content widget sits flush under its
    // header.
    auto* pMain = new QVBoxLayout(this);
    pMain->setSpacing(0);
    pMain->setContentsMargins(0, 0, 0, 5);

    // Mounting.
    m_headInstallStyle = MakeHeader("m_headInstallStyle", m_labMountType, "m_labMountType",
                                    QString::fromUtf8("安装方式:"), btnShowInstallWidget, "btnShowInstallWidget", this);
    pMain->addWidget(m_headInstallStyle);
    m_widgetInstall = new QWidget(this);
    m_widgetInstall->setObjectName("m_widgetInstall");
    m_widgetInstall->setFixedHeight(60);
    auto* pMounts = new QHBoxLayout(m_widgetInstall);
    pMounts->setSpacing(8);
    pMounts->setContentsMargins(0, 12, 0, 20);
    // The three mounting buttons share a 35-pixel minimum and are centred by stretches on both
    // sides.
    m_btnCeiling = MakeButton("m_btnCeiling", m_widgetInstall, 35);
    m_btnWall = MakeButton("m_btnWall", m_widgetInstall, 35);
    m_btnFloor = MakeButton("m_btnFloor", m_widgetInstall, 35);
    // Ceiling starts in the selected look, matching the ceiling page shown first and the source
    // view selected on each page.
    fecpictures::SetSelectedLook(m_btnCeiling, "Ceiling");
    fecpictures::SetPictures(m_btnWall, "Wall", false);
    fecpictures::SetPictures(m_btnFloor, "Floor", false);
    pMounts->addStretch(1);
    pMounts->addWidget(m_btnCeiling);
    pMounts->addWidget(m_btnWall);
    pMounts->addWidget(m_btnFloor);
    pMounts->addStretch(1);
    pMain->addWidget(m_widgetInstall);
    m_btnGInstallStyle = new QButtonGroup(this);

    // Display mode: one page of view buttons per mounting.
    m_headDisplayMode = MakeHeader("m_headDisplayMode", m_labDisplayMode, "m_labDisplayMode",
                                   QString::fromUtf8("显示方式:"), btnShowDisplayWidget, "btnShowDisplayWidget", this);
    pMain->addWidget(m_headDisplayMode);
    m_widgetDisplay = new QStackedWidget(this);
    m_widgetDisplay->setObjectName("m_widgetDisplay");
    // The 150-pixel height fits three rows of 32-pixel buttons: 3 x 32 + 2 x 5 spacing + 2 x 15
    // margins = 136.
    m_widgetDisplay->setFixedSize(kPanelWidth, 150);
    m_widgetDisplay->setLineWidth(0);
    m_widgetDisplay->setCursor(Qt::ArrowCursor);
    // One view button: grid row and column, view code, picture set, and the text key with its
    // default text, all of which go into m_views.
    struct Entry {
        int nRow, nCol;
        const char* pszName;
        int nView;
        const char* pszSet;
        const char* pszKey;
        const char* pszDefault;
    };
    // Ceiling offers all eleven views over three rows; each table lists its rows in ascending
    // order, which the spacer placement below relies on.
    static const Entry kCeiling[] = {
        {0, 0, "m_btnCeilingViewSource", FEC_VIEW_SOURCE, "FEC", "IDS_FEC_Fisheye", "Fisheye"},
        {0, 1, "m_btnCeilingView_2P180", FEC_VIEW_2P180, "180", "IDS_FEC_Dual180Panorama", "Dual-180°Panorama"},
        {0, 2, "m_btnCeilingView_1P360", FEC_VIEW_1P360, "360", "IDS_FEC_Dual360Panorama", "360°Panorama"},
        {0, 3, "m_btnCeilingView_1P_PTZ", FEC_VIEW_1P_PTZ, "360+ptz", "IDS_FEC_Dual360Panorama1PTZ", "Panorama+1PTZ"},
        {1, 0, "m_btnCeilingView_1P_3PTZ", FEC_VIEW_1P_3PTZ, "360+3ptz", "IDS_FEC_Dual360Panorama3PTZ",
         "Panorama+3PTZ"},
        {1, 1, "m_btnCeilingView_1P_6PTZ", FEC_VIEW_1P_6PTZ, "360+6ptz", "IDS_FEC_Dual360Panorama6PTZ",
         "Panorama+6PTZ"},
        {1, 2, "m_btnCeilingView_1P_8PTZ", FEC_VIEW_1P_8PTZ, "360+8ptz", "IDS_FEC_Dual360Panorama8PTZ",
         "Panorama+8PTZ"},
        {1, 3, "m_btnCeilingView_2PTZ", FEC_VIEW_2PTZ, "2ptz", "IDS_FEC_2PTZ", "2PTZ"},
        {2, 0, "m_btnCeilingView_4PTZ", FEC_VIEW_4PTZ, "4ptz", "IDS_FEC_4PTZ", "4PTZ"},
        {2, 1, "m_btnCeilingView_1O_3PTZ", FEC_VIEW_1O_3PTZ, "FEC+3ptz", "IDS_FEC_Fisheye3PTZ", "Fisheye+3PTZ"},
        {2, 2, "m_btnCeilingView_1O_8PTZ", FEC_VIEW_1O_8PTZ, "FEC+8ptz", "IDS_FEC_Fisheye8PTZ", "Fisheye+8PTZ"},
    };
    // Wall has seven views, lacking 2P180, 1P_PTZ, 1P_6PTZ and 2PTZ, and its panorama buttons use
    // the Wall360 pictures.
    static const Entry kWall[] = {
        {0, 0, "m_btnWallViewSource", FEC_VIEW_SOURCE, "FEC", "IDS_FEC_Fisheye", "Fisheye"},
        {0, 1, "m_btnWallView_1P", FEC_VIEW_1P360, "Wall360", "IDS_FEC_Panorama", "Panorama"},
        {0, 2, "m_btnWallView_1P_3PTZ", FEC_VIEW_1P_3PTZ, "Wall360+3ptz", "IDS_FEC_Panorama3PTZ", "Panorama+3PTZ"},
        {0, 3, "m_btnWallView_1P_8PTZ", FEC_VIEW_1P_8PTZ, "Wall360+8ptz", "IDS_FEC_Panorama8PTZ", "Panorama+8PTZ"},
        {1, 0, "m_btnWallView_4PTZ", FEC_VIEW_4PTZ, "4ptz", "IDS_FEC_4PTZ", "4PTZ"},
        {1, 1, "m_btnWallView_1O_3PTZ", FEC_VIEW_1O_3PTZ, "FEC+3ptz", "IDS_FEC_Fisheye3PTZ", "Fisheye+3PTZ"},
        {1, 2, "m_btnWallView_1O_8PTZ", FEC_VIEW_1O_8PTZ, "FEC+8ptz", "IDS_FEC_Fisheye8PTZ", "Fisheye+8PTZ"},
    };
    // Floor has the ceiling's views except 2PTZ, ten in all.
    static const Entry kFloor[] = {
        {0, 0, "m_btnFloorViewSource", FEC_VIEW_SOURCE, "FEC", "IDS_FEC_Fisheye", "Fisheye"},
        {0, 1, "m_btnFloorView_2P180", FEC_VIEW_2P180, "180", "IDS_FEC_Dual180Panorama", "Dual-180°Panorama"},
        {0, 2, "m_btnFloorView_1P360", FEC_VIEW_1P360, "360", "IDS_FEC_Dual360Panorama", "360°Panorama"},
        {0, 3, "m_btnFloorView_1P_PTZ", FEC_VIEW_1P_PTZ, "360+ptz", "IDS_FEC_Dual360Panorama1PTZ", "Panorama+1PTZ"},
        {1, 0, "m_btnFloorView_1P_3PTZ", FEC_VIEW_1P_3PTZ, "360+3ptz", "IDS_FEC_Dual360Panorama3PTZ", "Panorama+3PTZ"},
        {1, 1, "m_btnFloorView_1P_6PTZ", FEC_VIEW_1P_6PTZ, "360+6ptz", "IDS_FEC_Dual360Panorama6PTZ", "Panorama+6PTZ"},
        {1, 2, "m_btnFloorView_1P_8PTZ", FEC_VIEW_1P_8PTZ, "360+8ptz", "IDS_FEC_Dual360Panorama8PTZ", "Panorama+8PTZ"},
        {1, 3, "m_btnFloorView_4PTZ", FEC_VIEW_4PTZ, "4ptz", "IDS_FEC_4PTZ", "4PTZ"},
        {2, 0, "m_btnFloorView_1O_3PTZ", FEC_VIEW_1O_3PTZ, "FEC+3ptz", "IDS_FEC_Fisheye3PTZ", "Fisheye+3PTZ"},
        {2, 1, "m_btnFloorView_1O_8PTZ", FEC_VIEW_1O_8PTZ, "FEC+8ptz", "IDS_FEC_Fisheye8PTZ", "Fisheye+8PTZ"},
    };
    // Pages are built in ceiling, wall, floor order, whose PageOfMount indices are 0, 1 and 2;
    // each insertWidget index therefore equals the stack's current count, so each page lands where
    // PageOfMount later selects it.
    const struct {
        int nMount;
        const char* pszPage;
        const Entry* pBegin;
        const Entry* pEnd;
    } kPages[] = {{INSTALL_STYLE_CEILING, "page_4", std::begin(kCeiling), std::end(kCeiling)},
                  {INSTALL_STYLE_WALL, "page_3", std::begin(kWall), std::end(kWall)},
                  {INSTALL_STYLE_FLOOR, "page_5", std::begin(kFloor), std::end(kFloor)}};
    for (const auto& page : kPages) {
        auto* pPage = new QWidget(m_widgetDisplay);
        pPage->setObjectName(page.pszPage);
        auto* pGrid = new QGridLayout(pPage);
        pGrid->setSpacing(5);
        pGrid->setContentsMargins(15, 15, 15, 15);
        int nLastRow = 0;
        for (const Entry* e = page.pBegin; e != page.pEnd; ++e) {
            QPushButton* pBtn = MakeButton(e->pszName, pPage, 32);
            pBtn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            // Only the source view starts selected, on every page.
            if (e->nView == FEC_VIEW_SOURCE)
                fecpictures::SetSelectedLook(pBtn, e->pszSet);
            else
                fecpictures::SetPictures(pBtn, e->pszSet, false);
            pGrid->addWidget(pBtn, e->nRow, e->nCol);
            // Because rows ascend, the last entry's row is the bottom row: 2 for ceiling, which
            // puts the spacer in row 3.
            nLastRow = e->nRow;
            // Entries are appended in table order, so ViewButtons(mount)[i] is the i-th entry of
            // that mounting's table.
            m_views[page.nMount].append({pBtn, e->nView, e->pszSet, e->pszKey, e->pszDefault});
        }
        // The expanding spacer below the last row keeps the buttons packed at the top of the page.
        pGrid->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), nLastRow + 1, 1);
        m_widgetDisplay->insertWidget(PageOfMount(page.nMount), pPage);
    }
    // Page 0 is the ceiling page, matching the ceiling button's selected look.
    m_widgetDisplay->setCurrentIndex(PageOfMount(INSTALL_STYLE_CEILING));
    pMain->addWidget(m_widgetDisplay);
    m_btnGCeilingView = new QButtonGroup(this);
    m_btnGWallView = new QButtonGroup(this);
    m_btnGFloorView = new QButtonGroup(this);

    // PTZ control.
    m_headPTZControl =
        MakeHeader("m_headPTZControl", m_labPTZControl, "m_labPTZControl", QString::fromUtf8("云台控制:"),
                   btnShowCradleHeadWidget, "btnShowCradleHeadWidget", this);
    pMain->addWidget(m_headPTZControl);
    m_widgetCradleHead = new QWidget(this);
    m_widgetCradleHead->setObjectName("m_widgetCradleHead");
    m_widgetCradleHead->setFixedHeight(260);
    auto* pPTZ = new QVBoxLayout(m_widgetCradleHead);
    pPTZ->setSpacing(0);
    pPTZ->setContentsMargins(0, 0, 0, 0);

    auto* pSteerRow = new QHBoxLayout;
    pSteerRow->setContentsMargins(0, 10, 0, 10);
    pSteerRow->addSpacing(20);
    // The steering pad is a 3x3 grid with the up buttons in row 0, the down buttons in row 2 and
    // the auto-cruise button in the centre.
    auto* pSteer = new QGridLayout;
    pSteer->setSpacing(0);
    const struct {
        QPushButton** ppBtn;
        const char* pszName;
        const char* pszSet;
        int nRow, nCol;
    } kSteer[] = {{&m_btnLeftUp, "m_btnLeftUp", "CradleHead/upleft", 0, 0},
                  {&m_btnUp, "m_btnUp", "CradleHead/up", 0, 1},
                  {&m_btnRightUp, "m_btnRightUp", "CradleHead/upright", 0, 2},
                  {&m_btnLeft, "m_btnLeft", "CradleHead/left", 1, 0},
                  {&m_btnAutoCruise, "m_btnAutoCruise", "CradleHead/ptz", 1, 1},
                  {&m_btnRight, "m_btnRight", "CradleHead/right", 1, 2},
                  {&m_btnLeftDown, "m_btnLeftDown", "CradleHead/left-down", 2, 0},
                  {&m_btnDown, "m_btnDown", "CradleHead/down", 2, 1},
                  {&m_btnRightDown, "m_btnRightDown", "CradleHead/right-down", 2, 2}};
    // Each button is written through the member pointer in its table entry, so m_btnUp and the
    // others are all set when the loop ends.
    for (const auto& s : kSteer) {
        *s.ppBtn = MakeButton(s.pszName, m_widgetCradleHead, 32);
        (*s.ppBtn)->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Steering buttons carry a _dis picture, like the zoom buttons below.
        fecpictures::SetPictures(*s.ppBtn, s.pszSet, true);
        pSteer->addWidget(*s.ppBtn, s.nRow, s.nCol);
    }
    pSteerRow->addLayout(pSteer);
    pSteerRow->addStretch(1);
    auto* pZoom = new QVBoxLayout;
    pZoom->setSpacing(0);
    m_btnEnlarge = MakeButton("m_btnEnlarge", m_widgetCradleHead, 32);
    m_btnShrink = MakeButton("m_btnShrink", m_widgetCradleHead, 32);
    for (QPushButton* pBtn : {m_btnEnlarge, m_btnShrink})
        pBtn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    fecpictures::SetPictures(m_btnEnlarge, "CradleHead/add", true);
    fecpictures::SetPictures(m_btnShrink, "CradleHead/reduce", true);
    // The zoom column stacks enlarge, this 32-pixel caption and shrink as three rows beside the
    // pad.
    m_labZoom = MakeLabel("m_labZoom", QString::fromUtf8("缩放"), m_widgetCradleHead);
    m_labZoom->setFixedSize(32, 32);
    m_labZoom->setAlignment(Qt::AlignCenter);
    pZoom->addWidget(m_btnEnlarge);
    pZoom->addWidget(m_labZoom);
    pZoom->addWidget(m_btnShrink);
    pSteerRow->addLayout(pZoom);
    pSteerRow->addStretch(1);
    pPTZ->addLayout(pSteerRow);
    m_btnGPTZDirection = new QButtonGroup(this);

    // Each speed row is a caption line over a slider with its number label; cruise runs 1..5,
    // while pan and tilt run 1..7.
    const struct {
        QLabel** ppCaption;
        const char* pszCaptionName;
        const char* pszCaption;
        ProgressSlider** ppSlider;
        const char* pszSliderName;
        QLabel** ppNum;
        const char* pszNumName;
        int nMax;
        bool bTracking;
    } kSpeeds[] = {{&m_labelCruiseSpeed, "m_labelCruiseSpeed", "巡航速度:", &m_sliderCruiseSpeed, "m_sliderCruiseSpeed",
                    &m_labelCruiseSpeedNum, "m_labelCruiseSpeedNum", 5, false},
                   {&m_labelPanSpeed, "m_labelPanSpeed", "平移速度:", &m_sliderPanSpeed, "m_sliderPanSpeed",
                    &m_labelPanSpeedNum, "m_labelPanSpeedNum", 7, true},
                   {&m_labelTiltSpeed, "m_labelTiltSpeed", "俯仰速度:", &m_sliderTiltSpeed, "m_sliderTiltSpeed",
                    &m_labelTiltSpeedNum, "m_labelTiltSpeedNum", 7, true}};
    for (const auto& s : kSpeeds) {
        auto* pCaptionRow = new QHBoxLayout;
        pCaptionRow->setContentsMargins(0, 0, 0, 0);
        pCaptionRow->addSpacing(20);
        *s.ppCaption = MakeLabel(s.pszCaptionName, QString::fromUtf8(s.pszCaption), m_widgetCradleHead);
        pCaptionRow->addWidget(*s.ppCaption);
        pCaptionRow->addStretch(1);
        pPTZ->addLayout(pCaptionRow);

        auto* pSliderRow = new QHBoxLayout;
        pSliderRow->setContentsMargins(0, 0, 5, 0);
        pSliderRow->addSpacing(20);
        // The slider is created without a parent and then re-parented, because ProgressSlider's
        // constructor ignores its argument.
        auto* pSlider = new ProgressSlider;
        pSlider->setParent(m_widgetCradleHead);
        pSlider->setObjectName(s.pszSliderName);
        pSlider->setOrientation(Qt::Horizontal);
        pSlider->setFixedSize(146, 8);
        pSlider->setFocusPolicy(Qt::NoFocus);
        pSlider->setRange(1, s.nMax);
        // Every slider starts at 1, and the number label made below starts at "1" to match.
        pSlider->setValue(1);
        // Without tracking (cruise), valueChanged waits until a drag ends; pan and tilt report
        // every step while dragging.
        pSlider->setTracking(s.bTracking);
        pSlider->setStyleSheet(fecpictures::SliderStyle(s.pszSliderName, 2));
        *s.ppSlider = pSlider;
        *s.ppNum = MakeLabel(s.pszNumName, "1", m_widgetCradleHead);
        pSliderRow->addWidget(pSlider);
        pSliderRow->addStretch(1);
        pSliderRow->addWidget(*s.ppNum);
        pPTZ->addLayout(pSliderRow);
    }
    pMain->addWidget(m_widgetCradleHead);
    // The trailing stretch keeps the sections at the top when the panel is taller than its
    // content.
    pMain->addStretch(1);
}
