/*
 * Holds the state that the normal and full-screen synchronous-play rulers share, and draws both of
 * their pictures. LoadSyncFiles or ResetData sets the ranges, records, bars, day count and scale
 * 1; DrawRuler then paints the ruler and bars into two SyncRulerPicture widgets at m_nRulerWidth.
 * ScrollToPointer, SnapRows and FollowHScroll keep the ruler's scroll area in step with the bars'
 * scroll area and the current play time.
 */
#include "SyncPlayRulerBase.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

#include "CLanguageParser.h"
#include "CPlayHelper.h"
#include "IPlayAreaHost.h"

void SyncRulerPicture::SetPicture(const QPixmap& pix)
{
    m_pix = pix;
    // The widget takes the picture's size, so the scroll area around it can scroll over the whole
    // ruler.
    resize(pix.size());
    update();
}

void SyncRulerPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_pix);
}

SyncPlayRulerBase::SyncPlayRulerBase(QWidget* parent, const SyncPlayRuler::RulerLook& look)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), m_look(look),
      m_stSyncRangeA(SyncPlayRuler::EmptyRange()), m_stSyncRangeB(SyncPlayRuler::EmptyRange()),
      m_pixRuler(20, look.nRulerHeight), m_pixBars(20, 20)
{
    // A strip beside the main window: the keyboard stays with the main window and its hot keys. Nothing
    // in it is typed into, so it declines the focus outright: a window manager that focuses what is
    // clicked (a drag of the pointer, the zoom) would otherwise leave the keys with a strip that has no
    // use for them.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

SyncPlayRulerBase::~SyncPlayRulerBase() = default;

const QStringList& SyncPlayRulerBase::GetLabels(int nGrade) const
{
    switch (nGrade) {
    case SyncPlayRuler::GRADE_30MIN: return m_list30MinLabels;
    case SyncPlayRuler::GRADE_10MIN: return m_list10MinLabels;
    case SyncPlayRuler::GRADE_5MIN: return m_list5MinLabels;
    default: return m_listHourLabels;
    }
}

bool SyncPlayRulerBase::GetSpan(VIDR_SYSTEM_TIME* pS, VIDR_SYSTEM_TIME* pE) const
{
    return SyncPlayRuler::GetSyncSpan(m_stSyncRangeA, m_stSyncRangeB, pS, pE);
}

int SyncPlayRulerBase::BarsViewportWidth() const
{
    // The viewport width, or 0 while the bars' scroll area does not exist yet.
    return m_pScrollAreaTimes ? m_pScrollAreaTimes->maximumViewportSize().width() : 0;
}

bool SyncPlayRulerBase::LoadSyncFiles(const std::vector<SyncPlayInfo>* pVecInfo, const FILE_INFO_SYNC* pRangeA,
                                      const FILE_INFO_SYNC* pRangeB)
{
    if (!pVecInfo || !pRangeA || !pRangeB)
        return false;
    // The copies are kept even when BuildBars then fails; in that case the day count, width, grade
    // and scale keep their old values.
    m_vecSyncPlayInfo = *pVecInfo;
    m_stSyncRangeA = *pRangeA;
    m_stSyncRangeB = *pRangeB;
    if (!SyncPlayRuler::BuildBars(m_vecSyncPlayInfo, m_stSyncRangeA, m_stSyncRangeB, &m_vecSyncPlayBar))
        return false;
    // Both times on the same date give 1 day.
    m_nDays = CPlayHelper::GetTimeSpan_Day(m_stSyncRangeA.stStartTime, m_stSyncRangeB.stEndTime) + 1;
    m_nHours = m_nDays * 24;
    // A fresh load starts at scale 1, where the ruler is exactly as wide as the viewport.
    m_nBaseWidth = m_nRulerWidth = BarsViewportWidth();
    m_nRulerGrade = SyncPlayRuler::GRADE_HOUR;
    m_nRulerScale = 1;
    return true;
}

void SyncPlayRulerBase::ResetData()
{
    m_stSyncRangeA = SyncPlayRuler::EmptyRange();
    m_stSyncRangeB = SyncPlayRuler::EmptyRange();
    m_vecSyncPlayInfo.clear();
    m_vecSyncPlayBar.clear();
    m_nDays = 1;
    m_nHours = 24;
    m_nBaseWidth = m_nRulerWidth = BarsViewportWidth();
    m_nRulerGrade = SyncPlayRuler::GRADE_HOUR;
    m_nRulerScale = 1;
    BuildRulerLabels(m_nDays);
}

void SyncPlayRulerBase::BuildRulerLabels(int nDays)
{
    m_listHourLabels = SyncPlayRuler::BuildRulerLabels(nDays, SyncPlayRuler::GRADE_HOUR);
    m_list30MinLabels = SyncPlayRuler::BuildRulerLabels(nDays, SyncPlayRuler::GRADE_30MIN);
    m_list10MinLabels = SyncPlayRuler::BuildRulerLabels(nDays, SyncPlayRuler::GRADE_10MIN);
    m_list5MinLabels = SyncPlayRuler::BuildRulerLabels(nDays, SyncPlayRuler::GRADE_5MIN);
}

bool SyncPlayRulerBase::DrawRuler()
{
    // At least one record is needed; with none, the pictures keep whatever they last showed.
    if (!m_pMainDlg || m_vecSyncPlayInfo.empty() || !m_pWndTimeRuler || !m_pWndPlayTimes)
        return false;
    const QString strFamily = CLanguageParser::GetInstance()->CurrentLanguageTypeStr();
    m_pixRuler = SyncPlayRuler::DrawRulerPixmap(m_look, m_nRulerWidth, GetLabels(m_nRulerGrade), m_nRulerGrade, m_nDays,
                                                strFamily);
    m_pWndTimeRuler->SetPicture(m_pixRuler);
    m_pixBars = SyncPlayRuler::DrawBarsPixmap(m_look, m_nRulerWidth, m_vecSyncPlayInfo, m_vecSyncPlayBar,
                                              m_pMainDlg->GetSelWndIndex());
    m_pWndPlayTimes->SetPicture(m_pixBars);
    return true;
}

bool SyncPlayRulerBase::ScrollToPointer(const VIDR_SYSTEM_TIME& stTime, bool bCentre, int* pnOffset)
{
    if (!pnOffset || !m_pWndTimeRuler || !m_pScrollAreaTimes || !m_pScrollAreaRuler)
        return false;
    QScrollBar* pBar = m_pScrollAreaTimes->horizontalScrollBar();
    if (!pBar)
        return false;
    VIDR_SYSTEM_TIME stS, stE;
    double f = 0.0;
    if (!GetSpan(&stS, &stE) || !CPlayHelper::GetPrecentByGlobalTime(stTime, f, stS, stE))
        return false;
    // Example: a 3000-pixel ruler at fraction 0.5 puts the pointer at x 1500; in a 600-pixel
    // viewport, centring asks for the value 1200.
    const int x = int(m_nRulerWidth * f);
    const int nViewport = m_pScrollAreaTimes->viewport()->width();
    if (bCentre) {
        const int v = x - nViewport / 2;
        // A centred value outside the bar's range is not set; ScrollToShow then only brings the
        // pointer into view.
        if (v >= pBar->minimum() && v <= pBar->maximum())
            pBar->setValue(v);
    }
    pBar->setValue(SyncPlayRuler::ScrollToShow(x, pBar->value(), nViewport, pBar->minimum(), pBar->maximum()));
    // The value the bar really took: near the ends the bar stops short of what was asked.
    *pnOffset = x - pBar->value();
    return true;
}

void SyncPlayRulerBase::GrowToViewport()
{
    const int nViewport = BarsViewportWidth();
    // The width only ever grows here; the base grows with it, so later zoom scales multiply the
    // new width.
    if (m_nRulerWidth < nViewport) {
        m_nRulerWidth = nViewport;
        m_nBaseWidth = nViewport;
    }
}

bool SyncPlayRulerBase::SnapRows()
{
    if (!m_pScrollAreaTimes || !m_pScrollAreaTimes->verticalScrollBar())
        return false;
    QScrollBar* pBar = m_pScrollAreaTimes->verticalScrollBar();
    // Rounds down to a whole row; for example, with 33-pixel rows a value of 50 becomes 33, so a
    // row starts at the top.
    pBar->setValue(pBar->value() / m_look.nRowHeight * m_look.nRowHeight);
    return true;
}

bool SyncPlayRulerBase::FollowHScroll(int nValue)
{
    if (!m_pScrollAreaRuler || !m_pScrollAreaRuler->horizontalScrollBar() || !m_pScrollAreaTimes)
        return false;
    QScrollBar* pBar = m_pScrollAreaTimes->horizontalScrollBar();
    // The value is checked against the bars' range, and on a match the ruler is set to the same
    // value so the two scroll together.
    if (nValue < pBar->minimum() || nValue > pBar->maximum())
        return false;
    m_pScrollAreaRuler->horizontalScrollBar()->setValue(nValue);
    return true;
}
