/*
 * Shows the synchronous-play ruler strip: a title and one name label per visible row on the left,
 * a day ruler above a scrolling area of bars on the right, and a zoom slider with minus and plus
 * buttons below the names. Init builds and styles the form and adds a pointer and a time label as
 * free overlays. SetSyncFiles loads records through the base class and refits rows, names and
 * ruler. SetCurrentTime, resizes and zoom changes all end in MovePointer, which scrolls the ruler
 * and places both overlays. FitRows ties the strip's height, the visible rows, the vertical scroll
 * bar and the pointer's length to the record count and the room the owner reports. A drag that
 * starts on the pointer's top blocks time updates until release, then emits the chosen fraction
 * and time.
 */
#include "SyncPlayProgressDlg.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

#include <algorithm>
#include <new>

#include "CLanguageParser.h"
#include "CPlayHelper.h"
#include "IPlayAreaHost.h"
#include "SkinButtons.h"

namespace {

// Shared by the title and every name label (Init), so the names column reads as one block.
const char* const kNameLabelSheet = "QLabel {\n\tbackground: rgb(13, 34, 42);\n\tfont-size: 14px;   \n\tcolor: "
                                    "rgb(166,169,171);   \n}";

// The dark scroll bars of the bars area: 14 pixels thick, 13-pixel arrows with their own pictures.
QString BarsScrollSheet()
{
    QString s = "QScrollBar:vertical{border: 2px solid rgb(13, 34, 42); background: rgb(13, 34, 42); width: 14px; "
                "margin: 13px 0 13px 0;}"
                "QScrollBar:horizontal{border: 2px solid rgb(13, 34, 42); background: rgb(13, 34, 42); height: 14px; "
                "margin: 0 13px 0 13px;}"
                "QScrollBar::handle:vertical{background: rgb(53, 72, 80); min-height: 20px;}"
                "QScrollBar::handle:horizontal{background: rgb(53, 72, 80); min-width: 20px;}"
                "QScrollBar::add-page, QScrollBar::sub-page{background: none;}"
                "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical{height: 13px; "
                "background: rgb(13, 34, 42); subcontrol-origin: margin;}"
                "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal{width: 13px; "
                "background: rgb(13, 34, 42); subcontrol-origin: margin;}"
                "QScrollBar::add-line:vertical{subcontrol-position: bottom;}"
                "QScrollBar::sub-line:vertical{subcontrol-position: top;}"
                "QScrollBar::add-line:horizontal{subcontrol-position: right;}"
                "QScrollBar::sub-line:horizontal{subcontrol-position: left;}";
    // Each direction gets a normal, hover and pressed picture; %1 fills both the selector and the
    // file name, so the four directions need matching resource names.
    for (const char* pszDir : {"up", "down", "left", "right"}) {
        s += QString("QScrollBar::%1-arrow{image: url(:/Resources/tongbubofang_scroll_%1_n.png);}"
                     "QScrollBar::%1-arrow:hover{image: url(:/Resources/tongbubofang_scroll_%1_h.png);}"
                     "QScrollBar::%1-arrow:pressed{image: url(:/Resources/tongbubofang_scroll_%1_p.png);}")
                 .arg(QLatin1String(pszDir));
    }
    return s;
}

// The least width of the time label; MovePointer widens it when the text needs more.
constexpr int kTimeLabelWidth = 98;
constexpr int kPointerHeight = 120; // from the ruler's foot to the bars' scroll bar, with three rows

// The pointer picture reaching nHeight pixels down: its line drawn on below the picture's end.
QPixmap PointerPicture(int nHeight)
{
    const QPixmap pix(":/Resources/tongbubofang_pointer_1.png");
    // A missing picture, or one already tall enough, comes back unchanged; a taller picture is not
    // cropped.
    if (pix.isNull() || nHeight <= pix.height())
        return pix;
    QPixmap pixLong(pix.width(), nHeight);
    pixLong.fill(Qt::transparent);
    QPainter painter(&pixLong);
    painter.drawPixmap(0, 0, pix);
    // Stretches the picture by repeating its bottom pixel row. For example, a 40-pixel picture
    // asked for 120 gets 80 copies of row 39 below it.
    painter.drawTiledPixmap(0, pix.height(), pix.width(), nHeight - pix.height(),
                            pix.copy(0, pix.height() - 1, pix.width(), 1));
    return pixLong;
}

// The negative handle margin lets the 10-pixel handle overhang the 2-pixel groove.
const char* const kSliderSheet =
    "QSlider::groove:horizontal{height: 2px; border-image: url(:/Resources/progress_volume_bg.png);}"
    "QSlider::sub-page:horizontal{border-image: url(:/Resources/progress_volume_bg_sel.png);}"
    "QSlider::handle:horizontal{image: url(:/Resources/tongbubofang_point_sel.png); width: 10px; margin: -5px 0;}";

} // namespace

SyncPlayProgressDlg::SyncPlayProgressDlg(QWidget* parent) : SyncPlayRulerBase(parent, SyncPlayRuler::kNormalLook) {}

SyncPlayProgressDlg::~SyncPlayProgressDlg() = default;

bool SyncPlayProgressDlg::SetMainDlg(IPlayAreaHost* pMainDlg)
{
    // A null host is refused and the old one is kept; SetCurrentTime refuses every time until a
    // host is set.
    if (!pMainDlg)
        return false;
    m_pMainDlg = pMainDlg;
    return true;
}

bool SyncPlayProgressDlg::SetupUI()
{
    setObjectName("SyncPlayProgressDlg");
    setFixedHeight(kHeight);
    // Every part is created with nothrow, and any failed allocation turns into a false return.
    gridLayout = new (std::nothrow) QGridLayout(this);
    m_pLabelSyncPlayTitle = new (std::nothrow) QLabel(this);
    m_pScrollAreaRulerContainer = new (std::nothrow) QWidget(this);
    m_pScrollAreaRuler = new (std::nothrow) QScrollArea(m_pScrollAreaRulerContainer);
    // Created without a parent; setWidget below gives the ruler picture to the scroll area.
    m_pWndTimeRuler = new (std::nothrow) SyncRulerPicture(nullptr);
    m_pLabelSpace = new (std::nothrow) QLabel(m_pScrollAreaRulerContainer);
    // Name labels are checked as they are made, so a failure returns before the later parts exist.
    for (QLabel*& pName : m_apLabelFileName) {
        if (!(pName = new (std::nothrow) QLabel(this)))
            return false;
    }
    m_pScrollAreaTimes = new (std::nothrow) QScrollArea(this);
    m_pWndPlayTimes = new (std::nothrow) SyncRulerPicture(nullptr);
    m_pSliderRulerContainer = new (std::nothrow) QWidget(this);
    m_pBtnRulerMinus = new (std::nothrow) CSkinButton(m_pSliderRulerContainer);
    m_pSliderRulerScale = new (std::nothrow) QSlider(Qt::Horizontal, m_pSliderRulerContainer);
    m_pBtnRulerPlus = new (std::nothrow) CSkinButton(m_pSliderRulerContainer);
    if (!gridLayout || !m_pLabelSyncPlayTitle || !m_pScrollAreaRulerContainer || !m_pScrollAreaRuler || !m_pWndTimeRuler
        || !m_pLabelSpace || !m_pScrollAreaTimes || !m_pWndPlayTimes || !m_pSliderRulerContainer || !m_pBtnRulerMinus
        || !m_pSliderRulerScale || !m_pBtnRulerPlus)
        return false;
    horizontalLayout_2 = new (std::nothrow) QHBoxLayout(m_pScrollAreaRulerContainer);
    horizontalLayout = new (std::nothrow) QHBoxLayout(m_pSliderRulerContainer);
    if (!horizontalLayout_2 || !horizontalLayout)
        return false;

    gridLayout->setSpacing(1);
    gridLayout->setContentsMargins(0, 0, 0, 0);

    m_pLabelSyncPlayTitle->setObjectName("m_pLabelSyncPlayTitle");
    m_pLabelSyncPlayTitle->setFixedSize(180, 32);
    gridLayout->addWidget(m_pLabelSyncPlayTitle, 0, 0);

    m_pScrollAreaRulerContainer->setObjectName("m_pScrollAreaRulerContainer");
    m_pScrollAreaRulerContainer->setFixedHeight(32);
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    m_pScrollAreaRuler->setObjectName("m_pScrollAreaRuler");
    m_pScrollAreaRuler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The ruler has no scroll bars of its own, so only code moves its view.
    m_pScrollAreaRuler->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pScrollAreaRuler->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pScrollAreaRuler->setWidgetResizable(false);
    m_pWndTimeRuler->setObjectName("m_pWndTimeRuler");
    m_pWndTimeRuler->setGeometry(0, 0, 442, 69);
    m_pScrollAreaRuler->setWidget(m_pWndTimeRuler);
    m_pLabelSpace->setObjectName("m_pLabelSpace");
    m_pLabelSpace->setFixedWidth(15);
    horizontalLayout_2->addWidget(m_pScrollAreaRuler);
    horizontalLayout_2->addWidget(m_pLabelSpace);
    gridLayout->addWidget(m_pScrollAreaRulerContainer, 0, 1);

    // One row of the grid per row of bars, as high as the row less the grid's spacing, so each name
    // stays beside its bar whatever the font's height.
    for (int i = 0; i < kMaxShownRows; ++i) {
        m_apLabelFileName[i]->setObjectName(QString("m_pLabelFileName_%1").arg(i));
        // Each label is one pixel less than a row because the grid adds one pixel of spacing. With
        // 30-pixel rows, labels are 29 high and the row pitch stays 30.
        m_apLabelFileName[i]->setFixedSize(180, m_look.nRowHeight - gridLayout->spacing());
        // Until the first FitRows, the default m_nShownRows decides how many names show.
        m_apLabelFileName[i]->setVisible(i < m_nShownRows);
        gridLayout->addWidget(m_apLabelFileName[i], i + 1, 0);
    }

    m_pScrollAreaTimes->setObjectName("m_pScrollAreaTimes");
    m_pScrollAreaTimes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The vertical one only while rows are out of view (FitRows).
    m_pScrollAreaTimes->setWidgetResizable(false);
    m_pWndPlayTimes->setObjectName("m_pWndPlayTimes");
    m_pWndPlayTimes->setGeometry(0, 0, 467, 133);
    m_pScrollAreaTimes->setWidget(m_pWndPlayTimes);
    // The bars span rows 1 to kMaxShownRows+1, so their horizontal scroll bar sits in the same
    // grid row as the slider container. Hidden name rows take no height.
    gridLayout->addWidget(m_pScrollAreaTimes, 1, 1, kMaxShownRows + 1, 1);

    m_pSliderRulerContainer->setObjectName("m_pSliderRulerContainer");
    // 14 or 15 high: the pixel that lets the rows' view be whole rows high while they scroll (FitRows).
    m_pSliderRulerContainer->setFixedWidth(180);
    m_pSliderRulerContainer->setMinimumHeight(14);
    m_pSliderRulerContainer->setMaximumHeight(15);
    horizontalLayout->setSpacing(10);
    horizontalLayout->setContentsMargins(10, 0, 10, 0);
    m_pBtnRulerMinus->setObjectName("m_pBtnRulerMinus");
    m_pBtnRulerMinus->setFixedSize(8, 8);
    m_pSliderRulerScale->setObjectName("m_pSliderRulerScale");
    m_pSliderRulerScale->setFixedWidth(120);
    m_pSliderRulerScale->setMinimumHeight(14);
    m_pSliderRulerScale->setMaximumHeight(15);
    m_pBtnRulerPlus->setObjectName("m_pBtnRulerPlus");
    m_pBtnRulerPlus->setFixedSize(8, 8);
    for (QWidget* p : {static_cast<QWidget*>(m_pBtnRulerMinus), static_cast<QWidget*>(m_pSliderRulerScale),
                       static_cast<QWidget*>(m_pBtnRulerPlus)}) {
        // Without focus, clicks on the zoom controls leave keyboard focus where it was.
        p->setFocusPolicy(Qt::NoFocus);
        horizontalLayout->addWidget(p);
    }
    gridLayout->addWidget(m_pSliderRulerContainer, kMaxShownRows + 1, 0);
    // With no records yet and the room unlimited, this shows the least number of rows.
    FitRows();
    return true;
}

bool SyncPlayProgressDlg::ConnectSignals()
{
    if (!m_pScrollAreaTimes || !m_pScrollAreaTimes->verticalScrollBar() || !m_pScrollAreaTimes->horizontalScrollBar())
        return false;
    QScrollBar* pV = m_pScrollAreaTimes->verticalScrollBar();
    QScrollBar* pH = m_pScrollAreaTimes->horizontalScrollBar();
    // Value changes move the name labels with the rows; releasing the handle snaps the view to a
    // row.
    connect(pV, &QScrollBar::valueChanged, this, &SyncPlayProgressDlg::On_VScrollBarValueChange);
    connect(pV, &QScrollBar::sliderReleased, this, &SyncPlayProgressDlg::On_VScrollBarSliderRelease);
    connect(pH, &QScrollBar::valueChanged, this, &SyncPlayProgressDlg::On_HScrollBarValueChange);
    connect(m_pSliderRulerScale, &QSlider::valueChanged, this, &SyncPlayProgressDlg::On_RulerScaleChange);
    // The plus and minus buttons only step the slider, so every scale change reaches SetRulerScale
    // through On_RulerScaleChange.
    connect(m_pBtnRulerPlus, &CSkinButton::clicked, this, &SyncPlayProgressDlg::On_RulerScalePlus);
    connect(m_pBtnRulerMinus, &CSkinButton::clicked, this, &SyncPlayProgressDlg::On_RulerScaleMinus);
    return true;
}

bool SyncPlayProgressDlg::Init()
{
    // The signals need the widgets that SetupUI makes, and ReTranslateUI needs the title label.
    if (!SetupUI() || !ConnectSignals())
        return false;
    ReTranslateUI();
    {
        // The blocker keeps setting up the range and value from calling On_RulerScaleChange before
        // any records are loaded.
        const QSignalBlocker block(m_pSliderRulerScale);
        m_pSliderRulerScale->setRange(SyncPlayRuler::kMinScale, SyncPlayRuler::kMaxScale);
        m_pSliderRulerScale->setValue(1);
    }
    setStyleSheet("QDialog {\n\tbackground: rgb(37, 54, 61);\n}");
    m_pSliderRulerContainer->setStyleSheet(QString("#m_pSliderRulerContainer{background: rgb(13, 34, 42);}")
                                           + kSliderSheet);
    m_pScrollAreaRulerContainer->setStyleSheet("background: rgb(13, 34, 42); border: none;");
    m_pScrollAreaTimes->setStyleSheet("QScrollArea{border: none; background: rgb(10, 25, 31);}");
    // On the bars themselves: the area's sheet does not reach its scroll bars.
    m_pScrollAreaTimes->verticalScrollBar()->setStyleSheet(BarsScrollSheet());
    m_pScrollAreaTimes->horizontalScrollBar()->setStyleSheet(BarsScrollSheet());
    m_pLabelSyncPlayTitle->setStyleSheet(kNameLabelSheet);
    for (QLabel* p : m_apLabelFileName)
        p->setStyleSheet(kNameLabelSheet);
    m_pBtnRulerMinus->SetBitmap(":/Resources/tongbubofang_point_pinch.png", true, true);
    m_pBtnRulerPlus->SetBitmap(":/Resources/tongbubofang_point_spread.png", true, true);

    QScrollBar* pV = m_pScrollAreaTimes->verticalScrollBar();
    pV->setValue(0);
    // Single and page steps of one row keep scrolling in whole rows, which ShowRowNames relies on
    // when it divides the value by the row height.
    pV->setSingleStep(m_look.nRowHeight);
    pV->setPageStep(m_look.nRowHeight);

    // The time label and pointer are children of the dialog but not of the grid, so MovePointer
    // places them by hand over the other parts.
    m_pLabelPlayPosSysTime = new (std::nothrow) QLabel(this);
    m_pLabelPointer = new (std::nothrow) QLabel(this);
    if (!m_pLabelPlayPosSysTime || !m_pLabelPointer)
        return false;
    m_pLabelPlayPosSysTime->setObjectName("m_pLabelPlayPosSysTime");
    m_pLabelPlayPosSysTime->setFixedSize(kTimeLabelWidth, 14);
    m_pLabelPlayPosSysTime->setAlignment(Qt::AlignCenter);
    m_pLabelPlayPosSysTime->setStyleSheet("#m_pLabelPlayPosSysTime {\n\tbackground: rgb(56,79,88);\n\tfont-size: "
                                          "10px;   \n\tcolor: rgb(230,192,19);   \n}");
    m_pLabelPointer->setObjectName("m_pLabelPointer");
    // Sizes the pointer to the strip's current height before it is first shown.
    FitPointer();
    m_pLabelPlayPosSysTime->show();
    m_pLabelPointer->show();
    return true;
}

bool SyncPlayProgressDlg::ReTranslateUI()
{
    if (!m_pLabelSyncPlayTitle)
        return false;
    // The language string is used as the font's family name.
    QFont font(CLanguageParser::GetInstance()->CurrentLanguageTypeStr());
    font.setPointSize(10);
    font.setWeight(QFont::Normal);
    m_pLabelSyncPlayTitle->setFont(font);
    for (QLabel* p : m_apLabelFileName) {
        if (p)
            p->setFont(font);
    }
    QString strSync;
    CLanguageParser::FindString("IDS_MainWnd_SyncPlay", strSync, "Synchronous Play");
    // The title shows the record count in brackets; four records give "  Synchronous Play(4)" when
    // the lookup falls back to the default text.
    m_pLabelSyncPlayTitle->setText(QString("  %1(%2)").arg(strSync).arg(m_vecSyncPlayInfo.size()));
    return true;
}

void SyncPlayProgressDlg::ShowRowNames(int nFirst)
{
    for (int k = 0; k < kMaxShownRows; ++k) {
        QLabel* pName = m_apLabelFileName[k];
        if (!pName)
            continue;
        // Label k shows record nFirst+k. Labels past the last record, or before the first, are
        // emptied together with their tooltips.
        const size_t r = size_t(nFirst + k);
        if (nFirst + k >= 0 && r < m_vecSyncPlayInfo.size()) {
            pName->setText(SyncPlayRuler::RowLabelText(m_vecSyncPlayInfo[r]));
            pName->setToolTip(
                CPlayHelper::DisplayText(CPlayHelper::GetFileNameFormPath(m_vecSyncPlayInfo[r].strFilePath)));
        } else {
            pName->clear();
            pName->setToolTip(QString());
        }
    }
}

void SyncPlayProgressDlg::SetRoomHeight(int nRoomHeight)
{
    // An unchanged room skips FitRows and its relayout.
    if (nRoomHeight == m_nRoomHeight)
        return;
    m_nRoomHeight = nRoomHeight;
    FitRows();
}

void SyncPlayProgressDlg::FitRows()
{
    if (!gridLayout || !m_pScrollAreaTimes || !m_pLabelSpace)
        return;
    const int nRecords = int(m_vecSyncPlayInfo.size());
    // For example, with 30-pixel rows and three rows at least, the fixed part is 147-90=57. Ten
    // records and a room of 240 give nWanted 10 and nFit (240-57)/30 = 6. That is short of 10, so
    // RowsIn(56) gives 6 and min(6, 9) gives 6. Six rows show and the rest scroll.
    const int nWanted = std::clamp(nRecords, m_look.nMinRows, int(kMaxShownRows));
    const int nFixed = kHeight - m_look.nMinRows * m_look.nRowHeight;
    const auto RowsIn = [this](int nFixedPart) {
        return m_nRoomHeight > nFixedPart ? (m_nRoomHeight - nFixedPart) / m_look.nRowHeight : 0;
    };
    int nFit = RowsIn(nFixed);
    // Rows that scroll take a pixel less (below), so a room of the strip's own height keeps its rows.
    if (nFit < nWanted)
        nFit = std::min(RowsIn(nFixed - 1), nWanted - 1);
    // The one-pixel retry is capped at nWanted-1 because a result of nWanted would stop the
    // scrolling that frees that pixel. The clamp keeps the count between the least rows and the
    // rows wanted, even when the room is too small.
    m_nShownRows = std::clamp(nFit, m_look.nMinRows, nWanted);
    // The rows' scroll bar only when rows are out of view; the ruler's end keeps above it so that ruler
    // and bars stay the same width.
    const bool bScroll = m_nShownRows < nRecords;
    m_pScrollAreaTimes->setVerticalScrollBarPolicy(bScroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_pLabelSpace->setVisible(bScroll);
    for (int k = 0; k < kMaxShownRows; ++k) {
        if (m_apLabelFileName[k])
            m_apLabelFileName[k]->setVisible(k < m_nShownRows);
    }
    // Each row beyond the least adds one row height. Six rows of 30 pixels give 147+90 = 237.
    setFixedHeight(kHeight + (m_nShownRows - m_look.nMinRows) * m_look.nRowHeight);
    // Rows that scroll need a view of whole rows, so that a scroll snapped to a row shows the last one
    // whole and the names beside them stay in step; a style whose scroll bar is thicker than the sheet
    // asks would take a row's last pixels.
    gridLayout->activate();
    // activate applies the new height now, so the viewport's height is current. A short view
    // always grows. A taller view shrinks only while rows scroll, because only then must it be
    // whole rows high.
    const int nMissing = m_nShownRows * m_look.nRowHeight - m_pScrollAreaTimes->viewport()->height();
    if (nMissing > 0 || (bScroll && nMissing < 0))
        setFixedHeight(height() + nMissing);
    if (!bScroll)
        m_pScrollAreaTimes->verticalScrollBar()->setValue(0);
    FitPointer();
}

void SyncPlayProgressDlg::FitPointer()
{
    if (!m_pLabelPointer)
        return;
    // The pointer grows with the strip. A 237-pixel strip gives 120+90 = 210 pixels.
    const int nHeight = kPointerHeight + height() - kHeight;
    const QPixmap pix = PointerPicture(nHeight);
    m_pLabelPointer->setPixmap(pix);
    m_pLabelPointer->setFixedSize(pix.isNull() ? QSize(15, nHeight) : pix.size());
}

bool SyncPlayProgressDlg::SetSyncFiles(std::vector<SyncPlayInfo>* pVecInfo, FILE_INFO_SYNC* pRangeA,
                                       FILE_INFO_SYNC* pRangeB)
{
    if (!pVecInfo || !pRangeA || !pRangeB || !m_pLabelPlayPosSysTime || !m_pLabelPointer)
        return false;
    if (!LoadSyncFiles(pVecInfo, pRangeA, pRangeB))
        return false;
    // FitRows runs first because the visible rows and the scroll bar depend on the new record
    // count.
    FitRows();
    if (m_pSliderRulerScale) {
        // Resets the slider without signalling, so loading does not run On_RulerScaleChange.
        const QSignalBlocker block(m_pSliderRulerScale);
        m_pSliderRulerScale->setValue(1);
    }
    ReTranslateUI();
    if (m_pScrollAreaTimes)
        m_pScrollAreaTimes->verticalScrollBar()->setValue(0);
    ShowRowNames(0);
    // Labels come before DrawRuler so the ruler draws with the new days.
    BuildRulerLabels(m_nDays);
    DrawRuler();
    m_pLabelPlayPosSysTime->show();
    m_pLabelPointer->show();
    // A copy, because SetCurrentTime takes a non-const pointer and keeps what it points to.
    VIDR_SYSTEM_TIME stStart = m_stSyncRangeA.stStartTime;
    SetCurrentTime(&stStart);
    return true;
}

bool SyncPlayProgressDlg::SetCurrentTime(VIDR_SYSTEM_TIME* pstTime)
{
    if (!m_pMainDlg || !pstTime)
        return false;
    // The time is stored even during a drag, so the next resize or zoom replays the latest play
    // time.
    m_stCurTime = *pstTime;
    if (m_bDragging)
        return false;
    return MovePointer(m_stCurTime);
}

bool SyncPlayProgressDlg::Reset()
{
    if (!m_pLabelPlayPosSysTime || !m_pLabelPointer)
        return false;
    ResetData();
    if (m_pSliderRulerScale) {
        const QSignalBlocker block(m_pSliderRulerScale);
        m_pSliderRulerScale->setValue(1);
    }
    // Clearing the drag flag keeps a reset during a drag from blocking later SetCurrentTime calls.
    m_bDragging = false;
    m_bScaleChanged = false;
    FitRows();
    DrawRuler();
    m_pLabelPlayPosSysTime->hide();
    m_pLabelPointer->hide();
    return true;
}

bool SyncPlayProgressDlg::SetRulerScale(int nScale)
{
    if (nScale < SyncPlayRuler::kMinScale || nScale > SyncPlayRuler::kMaxScale)
        return false;
    // The same scale counts as success but skips the redraw and leaves the centring flag unset.
    if (nScale == m_nRulerScale)
        return true;
    m_nRulerScale = nScale;
    m_nRulerWidth = SyncPlayRuler::RulerWidthForScale(m_nBaseWidth, nScale);
    m_nRulerGrade = SyncPlayRuler::GradeForScale(nScale);
    DrawRuler();
    // The flag is read and cleared by the next MovePointer.
    m_bScaleChanged = true;
    return true;
}

bool SyncPlayProgressDlg::MovePointer(const VIDR_SYSTEM_TIME& stTime)
{
    if (!m_pWndTimeRuler || !m_pLabelPlayPosSysTime || !m_pLabelPointer || !m_pScrollAreaRuler || !m_pScrollAreaTimes)
        return false;
    int nOffset = 0;
    // Only the first move after a scale change passes true to ScrollToPointer; later moves pass
    // false.
    const bool bCentre = m_bScaleChanged;
    m_bScaleChanged = false;
    if (!ScrollToPointer(stTime, bCentre, &nOffset))
        return false;
    // The ruler viewport's left edge in dialog coordinates. The pointer and label are placed from
    // it plus the offset ScrollToPointer returns.
    const QPoint P = m_pScrollAreaRuler->mapTo(this, QPoint(0, 0));
    m_pLabelPointer->move(P.x() + nOffset - 6, 13);
    const QString strTime = SyncPlayRuler::TimeLabelText(stTime);
    m_pLabelPlayPosSysTime->setText(strTime);
    // 98 pixels, unless the font of this system needs more for the whole date and time; the label
    // stays centred over the pointer either way.
    const int nLabelWidth =
        std::max(kTimeLabelWidth, m_pLabelPlayPosSysTime->fontMetrics().horizontalAdvance(strTime) + 6);
    m_pLabelPlayPosSysTime->setFixedWidth(nLabelWidth);
    int xLabel = P.x() + nOffset - nLabelWidth / 2;
    // Past the right edge, the label is pulled back to one pixel inside the dialog.
    if (xLabel + nLabelWidth > width())
        xLabel = width() - nLabelWidth - 1;
    // Near the span's start it stays over the ruler rather than over the title beside it.
    if (xLabel < P.x())
        xLabel = P.x();
    m_pLabelPlayPosSysTime->move(xLabel, 1);
    // Both overlays are raised over the grid's widgets, the label above the pointer.
    m_pLabelPointer->raise();
    m_pLabelPlayPosSysTime->raise();
    m_pLabelPointer->update();
    m_pLabelPlayPosSysTime->update();
    return true;
}

bool SyncPlayProgressDlg::On_VScrollBarValueChange(int nValue)
{
    if (!m_pScrollAreaTimes)
        return false;
    const QScrollBar* pBar = m_pScrollAreaTimes->verticalScrollBar();
    // Values outside the scroll bar's range are ignored and leave the names as they are.
    if (nValue < pBar->minimum() || nValue > pBar->maximum())
        return false;
    // The first record in view is the value divided by the row height; a value of 60 with 30-pixel
    // rows starts the names at record 2.
    ShowRowNames(nValue / m_look.nRowHeight);
    return true;
}

bool SyncPlayProgressDlg::On_VScrollBarSliderRelease()
{
    return SnapRows();
}

bool SyncPlayProgressDlg::On_HScrollBarValueChange(int nValue)
{
    return FollowHScroll(nValue);
}

bool SyncPlayProgressDlg::On_RulerScaleChange(int nValue)
{
    if (!m_pSliderRulerScale || !SetRulerScale(nValue))
        return false;
    // Replaying the stored time places the pointer on the new scale, centred because SetRulerScale
    // set the flag.
    SetCurrentTime(&m_stCurTime);
    return true;
}

bool SyncPlayProgressDlg::On_RulerScalePlus()
{
    // At the top of the range this returns false without touching the slider; otherwise the
    // slider's valueChanged runs On_RulerScaleChange.
    if (!m_pSliderRulerScale || m_pSliderRulerScale->value() + 1 > SyncPlayRuler::kMaxScale)
        return false;
    m_pSliderRulerScale->setValue(m_pSliderRulerScale->value() + 1);
    return true;
}

bool SyncPlayProgressDlg::On_RulerScaleMinus()
{
    if (!m_pSliderRulerScale || m_pSliderRulerScale->value() - 1 < SyncPlayRuler::kMinScale)
        return false;
    m_pSliderRulerScale->setValue(m_pSliderRulerScale->value() - 1);
    return true;
}

bool SyncPlayProgressDlg::TimeAtPos(const QPoint& pos, double* pdPrecent, VIDR_SYSTEM_TIME* pTime)
{
    // The ruler viewport's rectangle in dialog coordinates; points outside it, or a ruler of zero
    // width, give no time.
    const QRect rcRuler(m_pScrollAreaRuler->mapTo(this, QPoint(0, 0)), m_pScrollAreaRuler->size());
    if (!rcRuler.contains(pos) || m_nRulerWidth <= 0)
        return false;
    // The bars' horizontal scroll value is used as the ruler's scroll offset. A 2000-pixel ruler
    // scrolled by 500, pressed 100 pixels in, gives 600/2000 = 0.3 of the span.
    const int x = m_pScrollAreaTimes->horizontalScrollBar()->value() + pos.x() - rcRuler.x();
    const double f = qBound(0.0, double(x) / m_nRulerWidth, 1.0);
    VIDR_SYSTEM_TIME stS, stE;
    if (!GetSpan(&stS, &stE) || !CPlayHelper::GetGlobalTimeByPrecent(f, *pTime, stS, stE))
        return false;
    *pdPrecent = f;
    return true;
}

void SyncPlayProgressDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pLabelPointer && m_pLabelPointer->isVisible()) {
        // Only the top 20 pixels of the pointer start a drag; global coordinates are used because
        // the pointer is a separate child widget.
        const QRect rcHandle(m_pLabelPointer->mapToGlobal(QPoint(0, 0)), QSize(m_pLabelPointer->width(), 20));
        if (rcHandle.contains(event->globalPos()))
            m_bDragging = true;
    }
    QDialog::mousePressEvent(event);
}

void SyncPlayProgressDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pScrollAreaRuler)
        return;
    double f = 0.0;
    VIDR_SYSTEM_TIME stTime;
    // The pointer follows the mouse only while the left button is held and the mouse is over the
    // ruler; time updates stay blocked meanwhile.
    if (m_bDragging && (event->buttons() & Qt::LeftButton) && TimeAtPos(event->pos(), &f, &stTime))
        MovePointer(stTime);
    QDialog::mouseMoveEvent(event);
}

void SyncPlayProgressDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pScrollAreaRuler)
        return;
    if (m_bDragging) {
        m_bDragging = false;
        double f = 0.0;
        VIDR_SYSTEM_TIME stTime;
        if (TimeAtPos(event->pos(), &f, &stTime)) {
            MovePointer(stTime);
            // A release off the ruler ends the drag without seeking.
            emit Sig_SyncPlayLocate(f, &stTime);
        }
    }
    QDialog::mouseReleaseEvent(event);
}

void SyncPlayProgressDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The ruler's geometry changes with the size, so the ruler is redrawn and the stored time
    // replayed to place the pointer again.
    GrowToViewport();
    DrawRuler();
    SetCurrentTime(&m_stCurTime);
}
