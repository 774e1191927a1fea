/*
 * Computes the span, seek places, bars, label lists and ruler pictures used by synchronous play,
 * with no window state of its own. The entry points build on each other: GetSyncSpan fixes the
 * whole-day span S..E; BuildBars turns each record into start and end fractions of that span;
 * BuildRulerLabels and GradeForScale choose the label list; PlaceRulerLabels thins the labels so
 * their boxes do not touch; DrawRulerPixmap and DrawBarsPixmap paint at a width taken from
 * RulerWidthForScale. Callers keep the bars and labels and pass them back with each redraw.
 */
#include "SyncPlayRuler.h"

#include <QColor>
#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CPlayHelper.h"

namespace SyncPlayRuler {

// The values follow RulerLook's field order, from nRulerHeight to nSeparatorOffset.
const RulerLook kNormalLook{32, 17, 20, 27, 33, 3, 4, 24, 32};
const RulerLook kFullScreenLook{25, 10, 13, 20, 23, 2, 3, 16, 23};

namespace {

VIDR_SYSTEM_TIME DateAt(const VIDR_SYSTEM_TIME& stTime, int nHour, int nMin, int nSec)
{
    VIDR_SYSTEM_TIME st = stTime;
    st.dwHour = nHour;
    st.dwMin = nMin;
    st.dwSec = nSec;
    st.dwMs = 0;
    return st;
}

int MinutesPerLabel(int nGrade)
{
    switch (nGrade) {
    case GRADE_30MIN: return 30;
    case GRADE_10MIN: return 10;
    case GRADE_5MIN: return 5;
    // GRADE_HOUR and any unknown grade both give one label per hour.
    default: return 60;
    }
}

} // namespace

bool GetSyncSpan(const FILE_INFO_SYNC& stRangeA, const FILE_INFO_SYNC& stRangeB, VIDR_SYSTEM_TIME* pS,
                 VIDR_SYSTEM_TIME* pE)
{
    // Only A's start and B's end are checked, because only those two times make up the span.
    if (!pS || !pE || !CPlayHelper::IsSystemTimeValid(stRangeA.stStartTime)
        || !CPlayHelper::IsSystemTimeValid(stRangeB.stEndTime))
        return false;
    *pS = DateAt(stRangeA.stStartTime, 0, 0, 0);
    *pE = DateAt(stRangeB.stEndTime, 23, 59, 59);
    return true;
}

ESeekPlace PlaceInRange(const VIDR_SYSTEM_TIME& stT, const FILE_INFO_SYNC& stRange)
{
    const quint64 t = CPlayHelper::GetGlobalTimeStamp(stT);
    // A time equal to the start counts as AT_START, not INSIDE, so a seek to the exact first frame
    // parks the recording there.
    if (t <= CPlayHelper::GetGlobalTimeStamp(stRange.stStartTime))
        return SEEK_AT_START;
    if (t >= CPlayHelper::GetGlobalTimeStamp(stRange.stEndTime))
        return SEEK_AT_END;
    return SEEK_INSIDE;
}

bool BuildBars(const std::vector<SyncPlayInfo>& vecInfo, const FILE_INFO_SYNC& stRangeA, const FILE_INFO_SYNC& stRangeB,
               std::vector<SyncPlayBar>* pBars)
{
    if (!pBars)
        return false;
    // The bars are cleared first, so a false return always leaves the vector empty.
    pBars->clear();
    VIDR_SYSTEM_TIME stS, stE;
    if (!GetSyncSpan(stRangeA, stRangeB, &stS, &stE))
        return false;
    const quint64 u64Total = CPlayHelper::GetTimeSpan_Second(stS, stE);
    if (u64Total == 0)
        return false;
    for (const SyncPlayInfo& info : vecInfo) {
        // Example: on a one-day span, a record from 06:00 to 12:00 gives fractions of about 0.25
        // and 0.5.
        const double dStart = double(CPlayHelper::GetTimeSpan_Second(stS, info.stFileTime.stStartTime)) / u64Total;
        const double dLength =
            double(CPlayHelper::GetTimeSpan_Second(info.stFileTime.stStartTime, info.stFileTime.stEndTime)) / u64Total;
        pBars->push_back({float(dStart), float(dStart + dLength)});
    }
    return true;
}

QStringList BuildRulerLabels(int nDays, int nGrade)
{
    QStringList lst;
    if (nDays < 1)
        return lst;
    const int nStep = MinutesPerLabel(nGrade);
    // One label per step with no label for the span's end: one day at 30 minutes gives 48 labels,
    // from 00:00:00 to 23:30:00.
    const int nCount = nDays * 24 * 60 / nStep;
    for (int e = 0; e < nCount; ++e) {
        if (nGrade == GRADE_HOUR) {
            lst << QString::number(e);
        } else {
            // The clock wraps at midnight: at 30 minutes, label 49 gives 1470 % 1440 = 30, so its
            // text is "00:30:00".
            const int nMinutes = (e * nStep) % (24 * 60);
            lst << QString::asprintf("%02d:%02d:%02d", nMinutes / 60, nMinutes % 60, 0);
        }
    }
    return lst;
}

int GradeForScale(int nScale)
{
    if (nScale <= 3)
        return GRADE_HOUR;
    if (nScale <= 11)
        return GRADE_30MIN;
    if (nScale <= 45)
        return GRADE_10MIN;
    return GRADE_5MIN;
}

int RulerWidthForScale(int nBaseWidth, int nScale)
{
    // The product is taken in 64 bits before it is clamped: for example, 1200 * 50 = 60000 is
    // clamped to 30000.
    return int(std::min<qint64>(qint64(nBaseWidth) * nScale, kMaxRulerWidth));
}

int ScrollToShow(int x, int nValue, int nViewport, int nMin, int nMax)
{
    // Within 5 pixels of the left edge, the view scrolls so the pointer sits 5 pixels in, but
    // never below nMin.
    if (x < nValue - 5)
        return x - 5 > nMin ? x - 5 : nMin;
    // Past the right edge less 5 pixels, the view scrolls so the pointer sits 5 pixels inside the
    // right edge; when that value reaches nMax, the 5-pixel margin is dropped.
    if (x > nValue + nViewport - 5)
        return x - nViewport + 5 < nMax ? x - nViewport + 5 : x - nViewport;
    return nValue;
}

namespace {

// The label steps a long ruler is thinned to, in labels: whole parts of an hour, of a day, then days, weeks and
// months.
int NiceLabelStep(int nAtLeast, int nGrade)
{
    // First tries the divisors of one hour's labels; for example, 10-minute labels (6 per hour)
    // with nAtLeast 3 step by 3, which is 30 minutes.
    const int nPerHour = 60 / MinutesPerLabel(nGrade);
    for (int d = 1; d < nPerHour; ++d)
        if (nPerHour % d == 0 && d >= nAtLeast)
            return d;
    static const int aHours[] = {1, 2, 3, 4, 6, 12, 24, 48, 72, 168, 336, 720, 1464, 2184, 4392, 8760, 17520};
    for (int n : aHours)
        if (n * nPerHour >= nAtLeast)
            return n * nPerHour;
    const int nYear = 8760 * nPerHour;
    // Past the table, nAtLeast is rounded up to whole multiples of 8760 hours' worth of labels.
    return (nAtLeast + nYear - 1) / nYear * nYear;
}

QFont RulerFont(const QString& strFontFamily)
{
    QFont font(strFontFamily);
    font.setPointSize(8);
    return font;
}

} // namespace

std::vector<RulerLabelPlace> PlaceRulerLabels(int nWidth, const QStringList& lstLabels, int nGrade, int nTextHeight,
                                              const QFontMetrics& fm)
{
    std::vector<RulerLabelPlace> places;
    const int n = lstLabels.size();
    if (n == 0 || nWidth <= 0)
        return places;
    // w is the width in pixels of one label's interval.
    const double w = double(nWidth) / n;
    int nWidest = 0;
    for (const QString& str : lstLabels)
        nWidest = std::max(nWidest, fm.horizontalAdvance(str));
    // The hour labels keep their 20-pixel boxes, the clock labels their 60, unless the text is wider.
    const int nBox = std::max(nGrade == GRADE_HOUR ? 20 : 60, nWidest + 4);
    // Half a box more than a box apart: the first label's box starts at the edge rather than centred on it.
    const int nStep = NiceLabelStep(int(std::ceil(1.5 * nBox / w)), nGrade);
    for (int e = 0; e < n; e += nStep) {
        if (e == 0 && nGrade != GRADE_HOUR)
            continue; // the day's start needs no clock label
        const int x = int(double(e) * w);
        // Label 0's box starts 5 pixels left of the edge instead of being centred on it, so its
        // text stays mostly on the ruler.
        const int nLeft = e == 0 ? x - 5 : x - nBox / 2;
        places.push_back({e, QRect(nLeft, 5, e == 0 ? std::max(15, nWidest + 4) : nBox, nTextHeight)});
    }
    return places;
}

QPixmap DrawRulerPixmap(const RulerLook& look, int nWidth, const QStringList& lstLabels, int nGrade, int nDays,
                        const QString& strFontFamily)
{
    // The width is at least 1 pixel; with no labels the result is just the filled background.
    QPixmap pix(std::max(nWidth, 1), look.nRulerHeight);
    pix.fill(QColor(13, 34, 42));
    const int n = lstLabels.size();
    if (n == 0)
        return pix;
    QPainter painter(&pix);
    const QFont font = RulerFont(strFontFamily);
    painter.setFont(font);
    const QPen penText(QColor(105, 110, 113));
    const QPen penTick(QColor(134, 145, 149));
    const float w = float(nWidth) / float(n);
    const int nBottom = look.nRulerHeight;
    const std::vector<RulerLabelPlace> places =
        PlaceRulerLabels(nWidth, lstLabels, nGrade, look.nTextHeight, QFontMetrics(font));
    painter.setPen(penText);
    for (const RulerLabelPlace& place : places)
        painter.drawText(place.rcText, Qt::AlignCenter, lstLabels[place.nIndex]);
    painter.setPen(penTick);
    // A tick for every label while they stand 4 pixels apart; closer, only the labelled ones, so the ruler
    // never runs into one grey band.
    const int nTickStep = w >= 4.0f || places.size() < 2 ? 1 : places[1].nIndex - places[0].nIndex;
    for (int e = 0; e < n; e += nTickStep) {
        const int x = int(float(e) * w);
        painter.drawLine(x, look.nMajorTickTop, x, nBottom);
        // Only when an interval is wider than 40 pixels are four minor ticks drawn at fifths of
        // it.
        if (w > 40.0f) {
            for (int l = 1; l <= 4; ++l) {
                const int xm = int(float(x) + w * float(l) / 5.0f);
                painter.drawLine(xm, look.nMinorTickTop, xm, nBottom);
            }
        }
    }
    // The hour list stops at "23", so a one-day hour ruler gets its end label "24" drawn by hand
    // near the right edge.
    if (nDays == 1 && nGrade == GRADE_HOUR && w * 2 >= 20.0f) {
        painter.setPen(penText);
        painter.drawText(QRect(int(24.0f * w) - 15, 5, 20, look.nTextHeight), Qt::AlignCenter, QStringLiteral("24"));
    }
    return pix;
}

QPixmap DrawBarsPixmap(const RulerLook& look, int nWidth, const std::vector<SyncPlayInfo>& vecInfo,
                       const std::vector<SyncPlayBar>& vecBars, int nSelWndIndex)
{
    // Rows beyond the records get only their separator line, which fills the strip to the look's
    // minimum row count.
    const int nRows = std::max<int>(int(vecInfo.size()), look.nMinRows);
    QPixmap pix(std::max(nWidth, 1), nRows * look.nRowHeight);
    pix.fill(QColor(10, 25, 31));
    QPainter painter(&pix);
    for (int r = 0; r < nRows; ++r) {
        const int y = look.nRowHeight * r + look.nSeparatorOffset;
        painter.setPen(QColor(24, 37, 43));
        painter.drawLine(0, y, nWidth, y);
        if (r >= int(vecInfo.size()) || r >= int(vecBars.size()))
            continue;
        // Both ends are rounded up; for example, a bar from 0.25 to 0.5 on 1000 pixels covers x
        // 250 to 500.
        const int x1 = int(std::ceil(double(vecBars[r].fStart) * nWidth));
        int x2 = int(std::ceil(double(vecBars[r].fEnd) * nWidth));
        // A bar that rounds to zero width still gets 1 pixel, so even a very short record stays
        // visible.
        if (x2 == x1)
            x2 = x1 + 1;
        const QColor color = vecInfo[r].nWndIndex == nSelWndIndex ? QColor(140, 215, 245) : QColor(78, 183, 205);
        painter.setPen(color);
        painter.setBrush(color);
        const QRect rcBar(x1, look.nRowHeight * r + look.nBarTop, x2 - x1, look.nBarHeight);
        const int nBarWidth = x2 - x1;
        // Bars of up to 4 pixels are plain rectangles; the rounding radius is 2 up to 12 pixels
        // and 4 beyond that.
        if (nBarWidth <= 4)
            painter.fillRect(rcBar, color);
        else
            painter.drawRoundedRect(rcBar, nBarWidth <= 12 ? 2 : 4, nBarWidth <= 12 ? 2 : 4);
    }
    return pix;
}

QString RowLabelText(const SyncPlayInfo& info)
{
    return QString::asprintf("  %d.  ", info.nWndIndex + 1)
        + CPlayHelper::DisplayText(CPlayHelper::GetFileNameFormPath(info.strFilePath));
}

QString TimeLabelText(const VIDR_SYSTEM_TIME& st)
{
    return QString::asprintf("%d/%02d/%02d %02d:%02d:%02d", st.dwYear, st.dwMon, st.dwDay, st.dwHour, st.dwMin,
                             st.dwSec);
}

FILE_INFO_SYNC EmptyRange()
{
    FILE_INFO_SYNC st;
    // The memset clears every field of the range, including any beyond the two times, before the
    // date is set.
    std::memset(&st, 0, sizeof(st));
    for (VIDR_SYSTEM_TIME* p : {&st.stStartTime, &st.stEndTime}) {
        p->dwYear = 1998;
        p->dwMon = 1;
        p->dwDay = 1;
    }
    return st;
}

} // namespace SyncPlayRuler
