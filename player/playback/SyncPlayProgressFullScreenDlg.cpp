/*
 * Shows the full-screen form of the synchronous-play ruler: a tab holding play/pause and exit
 * buttons, a 25-pixel ruler and a 45-pixel bars area, with no names, zoom or dragging. Init builds
 * the form, styles it and adds a fixed pointer picture as a free child. SetSyncFiles loads records
 * through the base class, redraws the ruler and places the pointer at the first range's start. A
 * window mask leaves only the tab picture and everything below the title bar visible; it is
 * rebuilt after a load and on each resize. Button clicks go to the host or out through
 * Sig_CancelSyncPlay, and the play/pause picture is refreshed from the host's play state.
 */
#include "SyncPlayProgressFullScreenDlg.h"

#include <QBitmap>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <new>

#include "CLanguageParser.h"
#include "IPlayAreaHost.h"
#include "PlayTypes.h"
#include "SkinButtons.h"

namespace {

// Used both as the buttons container's border image and as the mask's shape, so the visible tab
// matches the drawn one.
const char* const kTabPicture = ":/Resources/tongbubofang_btn_bg_fullscreen.png";

} // namespace

SyncPlayProgressFullScreenDlg::SyncPlayProgressFullScreenDlg(QWidget* parent)
    : SyncPlayRulerBase(parent, SyncPlayRuler::kFullScreenLook)
{}

SyncPlayProgressFullScreenDlg::~SyncPlayProgressFullScreenDlg() = default;

bool SyncPlayProgressFullScreenDlg::SetMainDlg(IPlayAreaHost* pMainDlg)
{
    // A null host is accepted. SetCurrentTime then refuses every time, and the play/pause button
    // shows the pause picture.
    m_pMainDlg = pMainDlg;
    return true;
}

bool SyncPlayProgressFullScreenDlg::SetupUI()
{
    setObjectName("SyncPlayProgressFullScreenDlg");
    setFixedHeight(kHeight);
    // Every part is created with nothrow, and any failed allocation turns into a false return.
    verticalLayout = new (std::nothrow) QVBoxLayout(this);
    m_pTitleBarContainer = new (std::nothrow) QWidget(this);
    m_pBtnsContainer = new (std::nothrow) QWidget(m_pTitleBarContainer);
    m_pBtnPlayPause = new (std::nothrow) CSkinButton(m_pBtnsContainer);
    m_pBtnExitSync = new (std::nothrow) CSkinButton(m_pBtnsContainer);
    m_pScrollAreaRulerContainer = new (std::nothrow) QWidget(this);
    m_pScrollAreaRuler = new (std::nothrow) QScrollArea(m_pScrollAreaRulerContainer);
    // Created without a parent; setWidget below gives the ruler picture to the scroll area.
    m_pWndTimeRuler = new (std::nothrow) SyncRulerPicture(nullptr);
    m_pLabelSpace = new (std::nothrow) QLabel(m_pScrollAreaRulerContainer);
    m_pScrollAreaTimes = new (std::nothrow) QScrollArea(this);
    m_pWndPlayTimes = new (std::nothrow) SyncRulerPicture(nullptr);
    if (!verticalLayout || !m_pTitleBarContainer || !m_pBtnsContainer || !m_pBtnPlayPause || !m_pBtnExitSync
        || !m_pScrollAreaRulerContainer || !m_pScrollAreaRuler || !m_pWndTimeRuler || !m_pLabelSpace
        || !m_pScrollAreaTimes || !m_pWndPlayTimes)
        return false;
    horizontalLayout = new (std::nothrow) QHBoxLayout(m_pTitleBarContainer);
    horizontalLayout_3 = new (std::nothrow) QHBoxLayout(m_pBtnsContainer);
    horizontalLayout_2 = new (std::nothrow) QHBoxLayout(m_pScrollAreaRulerContainer);
    if (!horizontalLayout || !horizontalLayout_3 || !horizontalLayout_2)
        return false;

    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    m_pTitleBarContainer->setObjectName("m_pTitleBarContainer");
    m_pTitleBarContainer->setFixedHeight(45);
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 5);
    m_pBtnsContainer->setObjectName("m_pBtnsContainer");
    m_pBtnsContainer->setFixedSize(142, 40);
    m_pBtnsContainer->setStyleSheet(QString("#m_pBtnsContainer{border-image: url(%1);}").arg(kTabPicture));
    horizontalLayout_3->setSpacing(0);
    // The 38-pixel left margin places the play/pause button inside the tab picture; the spacer
    // pushes the exit button to the right end.
    horizontalLayout_3->setContentsMargins(38, 0, 7, 0);
    m_pBtnPlayPause->setObjectName("m_pBtnPlayPause");
    m_pBtnPlayPause->setFixedSize(26, 26);
    m_pBtnPlayPause->setFocusPolicy(Qt::NoFocus);
    m_pBtnExitSync->setObjectName("m_pBtnExitSync");
    m_pBtnExitSync->setFixedSize(26, 26);
    m_pBtnExitSync->setFocusPolicy(Qt::NoFocus);
    horizontalLayout_3->addWidget(m_pBtnPlayPause);
    horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout_3->addWidget(m_pBtnExitSync);
    horizontalLayout->addWidget(m_pBtnsContainer);
    verticalLayout->addWidget(m_pTitleBarContainer);

    m_pScrollAreaRulerContainer->setObjectName("m_pScrollAreaRulerContainer");
    m_pScrollAreaRulerContainer->setFixedHeight(25);
    m_pScrollAreaRulerContainer->setStyleSheet("background: rgb(13, 34, 42); border: none;");
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    m_pScrollAreaRuler->setObjectName("m_pScrollAreaRuler");
    // The ruler has no scroll bars of its own, so only code moves its view.
    m_pScrollAreaRuler->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pScrollAreaRuler->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pScrollAreaRuler->setWidgetResizable(false);
    m_pWndTimeRuler->setObjectName("m_pWndTimeRuler");
    m_pScrollAreaRuler->setWidget(m_pWndTimeRuler);
    m_pLabelSpace->setObjectName("m_pLabelSpace");
    m_pLabelSpace->setFixedWidth(15);
    horizontalLayout_2->addWidget(m_pScrollAreaRuler);
    horizontalLayout_2->addWidget(m_pLabelSpace);
    verticalLayout->addWidget(m_pScrollAreaRulerContainer);

    m_pScrollAreaTimes->setObjectName("m_pScrollAreaTimes");
    m_pScrollAreaTimes->setFixedHeight(45);
    // The vertical bar is always shown and its arrow lines are zero high, so the bars area never
    // changes width. The 15-pixel spacer above it keeps the ruler's end in line with the bars.
    m_pScrollAreaTimes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pScrollAreaTimes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pScrollAreaTimes->setWidgetResizable(false);
    m_pScrollAreaTimes->setStyleSheet("QScrollArea{border: none; background: rgb(10, 25, 31);}");
    m_pScrollAreaTimes->verticalScrollBar()->setStyleSheet(
        "QScrollBar:vertical{border: 2px solid rgb(13, 34, 42); background: rgb(13, 34, 42); width: 14px;}"
        "QScrollBar::handle:vertical{background: rgb(53, 72, 80); min-height: 20px;}"
        "QScrollBar::add-line, QScrollBar::sub-line{height: 0px;}"
        "QScrollBar::add-page, QScrollBar::sub-page{background: none;}");
    m_pWndPlayTimes->setObjectName("m_pWndPlayTimes");
    m_pWndPlayTimes->setGeometry(0, 0, 467, 133);
    m_pScrollAreaTimes->setWidget(m_pWndPlayTimes);
    verticalLayout->addWidget(m_pScrollAreaTimes);
    return true;
}

bool SyncPlayProgressFullScreenDlg::ConnectSignals()
{
    if (!m_pScrollAreaTimes || !m_pScrollAreaTimes->verticalScrollBar() || !m_pScrollAreaTimes->horizontalScrollBar())
        return false;
    QScrollBar* pV = m_pScrollAreaTimes->verticalScrollBar();
    // Only the handle's release snaps rows; value changes are only checked, since no names follow
    // them here.
    connect(pV, &QScrollBar::valueChanged, this, &SyncPlayProgressFullScreenDlg::On_VScrollBarValueChange);
    connect(pV, &QScrollBar::sliderReleased, this, &SyncPlayProgressFullScreenDlg::On_VScrollBarSliderRelease);
    connect(m_pScrollAreaTimes->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &SyncPlayProgressFullScreenDlg::On_HScrollBarValueChange);
    connect(m_pBtnPlayPause, &CSkinButton::clicked, this, &SyncPlayProgressFullScreenDlg::On_PlayOrPause);
    connect(m_pBtnExitSync, &CSkinButton::clicked, this, &SyncPlayProgressFullScreenDlg::On_ExitSyncPlay);
    return true;
}

bool SyncPlayProgressFullScreenDlg::Init()
{
    if (!SetupUI() || !ConnectSignals())
        return false;
    setStyleSheet("QDialog {\n\tbackground: rgb(37, 54, 61);\n}");
    QScrollBar* pV = m_pScrollAreaTimes->verticalScrollBar();
    pV->setValue(0);
    // Single and page steps of one row keep the bars scrolling in whole rows.
    pV->setSingleStep(m_look.nRowHeight);
    pV->setPageStep(m_look.nRowHeight);
    UpdatePlayPauseButton();
    QString strExit;
    CLanguageParser::FindString("IDS_MainWnd_SyncPlayCancel", strExit, "Cancel Synchronous Play");
    m_pBtnExitSync->SetBitmap(":/Resources/zhugongjulan_play_sync_fullscreen_shutdown.png", false, false);
    m_pBtnExitSync->SetToolTipText(strExit);

    // The pointer is a free child of the dialog, placed by MovePointer over the ruler and the
    // bars.
    m_pLabelPointer = new (std::nothrow) QLabel(this);
    if (!m_pLabelPointer)
        return false;
    m_pLabelPointer->setObjectName("m_pLabelPointer");
    const QPixmap pixPointer(":/Resources/tongbubofang_pointer_fullscreen.png");
    m_pLabelPointer->setPixmap(pixPointer);
    // Without its picture the pointer still gets a 12 by 70 size, so it keeps its place.
    m_pLabelPointer->setFixedSize(pixPointer.isNull() ? QSize(12, 70) : pixPointer.size());
    m_pLabelPointer->show();
    return true;
}

void SyncPlayProgressFullScreenDlg::UpdatePlayPauseButton()
{
    if (!m_pBtnPlayPause)
        return;
    // The picture shows what a click does; the tooltip names the state the grid is in.
    const bool bPaused = m_pMainDlg && m_pMainDlg->GetPlayState() == PLAY_STATE_PAUSED;
    QString strTip;
    if (bPaused) {
        m_pBtnPlayPause->SetBitmap(":/Resources/zhugongjulan_play_sync_fullscreen_play.png", false, false);
        CLanguageParser::FindString("IDS_Global_Pause", strTip, "Pause");
    } else {
        m_pBtnPlayPause->SetBitmap(":/Resources/zhugongjulan_play_sync_fullscreen_pause.png", false, false);
        CLanguageParser::FindString("IDS_Global_Play", strTip, "Play");
    }
    m_pBtnPlayPause->SetToolTipText(strTip);
}

bool SyncPlayProgressFullScreenDlg::SetSyncFiles(std::vector<SyncPlayInfo>* pVecInfo, FILE_INFO_SYNC* pRangeA,
                                                 FILE_INFO_SYNC* pRangeB)
{
    if (!pVecInfo || !pRangeA || !pRangeB || !m_pLabelPointer)
        return false;
    // The mask is built first from the dialog's current size; later resizes rebuild it.
    UpdateMask();
    if (!LoadSyncFiles(pVecInfo, pRangeA, pRangeB))
        return false;
    if (m_pScrollAreaTimes)
        m_pScrollAreaTimes->verticalScrollBar()->setValue(0);
    // Labels come before DrawRuler so the ruler draws with the new days.
    BuildRulerLabels(m_nDays);
    DrawRuler();
    m_pLabelPointer->show();
    // A copy, because SetCurrentTime takes a non-const pointer.
    VIDR_SYSTEM_TIME stStart = m_stSyncRangeA.stStartTime;
    SetCurrentTime(&stStart);
    UpdatePlayPauseButton();
    return true;
}

bool SyncPlayProgressFullScreenDlg::SetCurrentTime(VIDR_SYSTEM_TIME* pstTime)
{
    if (!m_pMainDlg || !pstTime)
        return false;
    m_stCurTime = *pstTime;
    // There is no drag here, so every accepted time moves the pointer.
    return MovePointer(m_stCurTime);
}

bool SyncPlayProgressFullScreenDlg::Reset()
{
    if (!m_pLabelPointer)
        return false;
    ResetData();
    DrawRuler();
    m_pLabelPointer->hide();
    return true;
}

bool SyncPlayProgressFullScreenDlg::MovePointer(const VIDR_SYSTEM_TIME& stTime)
{
    if (!m_pLabelPointer || !m_pScrollAreaRuler)
        return false;
    int nOffset = 0;
    // Never centres, since this form has no zoom to recentre after.
    if (!ScrollToPointer(stTime, false, &nOffset))
        return false;
    const QPoint P = m_pScrollAreaRuler->mapTo(this, QPoint(0, 0));
    // y 45 is the title bar's height, so the pointer starts at the top of the ruler.
    m_pLabelPointer->move(P.x() + nOffset - 4, 45);
    m_pLabelPointer->raise();
    m_pLabelPointer->update();
    return true;
}

bool SyncPlayProgressFullScreenDlg::UpdateMask()
{
    // A dialog with no size yet, or no title bar, gets no mask.
    if (!m_pTitleBarContainer || width() <= 0 || height() <= 0)
        return false;
    const QPixmap pixTab(kTabPicture);
    QPixmap pix(size());
    pix.fill(Qt::transparent);
    {
        QPainter painter(&pix);
        // Everything below the title bar stays visible. Above it, only the opaque pixels of the
        // tab picture drawn at the top centre survive the mask; the rest of the title strip is cut
        // out.
        painter.fillRect(QRect(QPoint(0, m_pTitleBarContainer->height()), QPoint(width() - 1, height() - 1)),
                         Qt::white);
        painter.drawPixmap(width() / 2 - pixTab.width() / 2, 0, pixTab);
    }
    // The pixmap's alpha becomes the mask, so transparent pixels are cut from the window's shape.
    setMask(pix.mask());
    return true;
}

bool SyncPlayProgressFullScreenDlg::On_VScrollBarValueChange(int nValue)
{
    if (!m_pScrollAreaTimes)
        return false;
    const QScrollBar* pBar = m_pScrollAreaTimes->verticalScrollBar();
    // Only checks the value against the scroll bar's range.
    return nValue >= pBar->minimum() && nValue <= pBar->maximum();
}

bool SyncPlayProgressFullScreenDlg::On_VScrollBarSliderRelease()
{
    return SnapRows();
}

bool SyncPlayProgressFullScreenDlg::On_HScrollBarValueChange(int nValue)
{
    return FollowHScroll(nValue);
}

bool SyncPlayProgressFullScreenDlg::On_PlayOrPause()
{
    if (!m_pMainDlg || !m_pBtnPlayPause)
        return false;
    // The host toggles the play; the button is then refreshed from the state the host reports.
    m_pMainDlg->On_PlayOrPause();
    UpdatePlayPauseButton();
    return true;
}

bool SyncPlayProgressFullScreenDlg::On_ExitSyncPlay()
{
    if (!m_pMainDlg)
        return false;
    // Outside a synchronous play the click does nothing but still returns true.
    if (m_pMainDlg->IsSyncPlay())
        emit Sig_CancelSyncPlay();
    return true;
}

void SyncPlayProgressFullScreenDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A new size needs the ruler redrawn, the stored time replayed to place the pointer, and the
    // mask rebuilt for the new width.
    GrowToViewport();
    DrawRuler();
    SetCurrentTime(&m_stCurTime);
    UpdateMask();
}
