// Time arithmetic and drawing shared by synchronous play and its two time rulers: the span of whole
// days every fraction is measured against, where a seek lands in one recording, the bars, the label
// lists and the ruler pictures. Plain functions, so they are tested without windows.
//
// GUI thread (the pictures are QPixmaps).
#pragma once

#include <QFontMetrics>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

#include "PlayRecords.h"
#include "VidarunTypes.h"

// One bar of the rulers: its ends as fractions 0..1 of the span.
struct SyncPlayBar {
    float fStart = 0.0f;
    float fEnd = 0.0f;
};

namespace SyncPlayRuler {

constexpr int kMinScale = 1;
constexpr int kMaxScale = 50;
constexpr int kMaxRulerWidth = 30000;

// Label grades of the ruler: the step between two labels.
enum ERulerGrade { GRADE_HOUR = 0, GRADE_30MIN = 1, GRADE_10MIN = 2, GRADE_5MIN = 3 };

// The span S..E of synchronous play: 00:00:00 of the date of A's start to 23:59:59 of the date of
// B's end (milliseconds 0). False when either time is no valid calendar time.
bool GetSyncSpan(const FILE_INFO_SYNC& stRangeA, const FILE_INFO_SYNC& stRangeB, VIDR_SYSTEM_TIME* pS,
                 VIDR_SYSTEM_TIME* pE);

// Where a seek to T lands in a recording of range s..e. A time equal to the start parks the
// recording at its first frame and a time at or after its end parks it at its last, so every
// recording of the group is placed by every seek (compared to the millisecond).
enum ESeekPlace { SEEK_AT_START, SEEK_INSIDE, SEEK_AT_END };
ESeekPlace PlaceInRange(const VIDR_SYSTEM_TIME& stT, const FILE_INFO_SYNC& stRange);

// The bars of the records over the span of the two ranges; false (no bars) for a span of zero
// seconds or invalid times.
bool BuildBars(const std::vector<SyncPlayInfo>& vecInfo, const FILE_INFO_SYNC& stRangeA, const FILE_INFO_SYNC& stRangeB,
               std::vector<SyncPlayBar>* pBars);

// The labels of one grade for nDays days: the running hour "0".."47" for hours, else the clock text
// "hh:mm:ss" of a time that starts at 00:00:00 and wraps at midnight. Empty for fewer than one day.
QStringList BuildRulerLabels(int nDays, int nGrade);

// The grade a zoom scale 1..50 shows: 1..3 hours, 4..11 30 minutes, 12..45 10 minutes, 46..50 5.
int GradeForScale(int nScale);
// The ruler's width at a scale, never above kMaxRulerWidth.
int RulerWidthForScale(int nBaseWidth, int nScale);

// The scroll value that keeps a pointer at x (ruler pixels) in a viewport of nViewport pixels that
// shows from nValue on, within the scroll bar's range nMin..nMax.
int ScrollToShow(int x, int nValue, int nViewport, int nMin, int nMax);

// The sizes that set the two rulers apart.
struct RulerLook {
    int nRulerHeight;  // ruler picture
    int nTextHeight;   // label rectangles, at y 5
    int nMajorTickTop; // major ticks run from here to the ruler's bottom
    int nMinorTickTop; // minor ticks likewise
    int nRowHeight;    // one bar row
    int nMinRows;      // rows drawn even without records
    int nBarTop;       // bar's top within its row
    int nBarHeight;
    int nSeparatorOffset; // separator of row r at nRowHeight * r + nSeparatorOffset
};
// The ruler under the main window and the full-screen one.
extern const RulerLook kNormalLook;
extern const RulerLook kFullScreenLook;

// Where the ruler's labels go: each label drawn, its index and the rectangle its text is centred in (wide
// enough for the text in the font). Over a long span the labels are thinned to a regular step (2, 3, 6, 12
// hours, then whole days, weeks, months) so that no two rectangles touch; the first label sits at the
// ruler's left edge.
struct RulerLabelPlace {
    int nIndex;
    QRect rcText;
};
std::vector<RulerLabelPlace> PlaceRulerLabels(int nWidth, const QStringList& lstLabels, int nGrade, int nTextHeight,
                                              const QFontMetrics& fm);

// The ruler picture of a width, with the labels of a grade, for nDays days; the font family is the
// current language's. The major ticks thin out with the labels where they would run together.
QPixmap DrawRulerPixmap(const RulerLook& look, int nWidth, const QStringList& lstLabels, int nGrade, int nDays,
                        const QString& strFontFamily);
// The bars picture: one row per record (at least the look's minimum), the bar of the selected
// window lighter.
QPixmap DrawBarsPixmap(const RulerLook& look, int nWidth, const std::vector<SyncPlayInfo>& vecInfo,
                       const std::vector<SyncPlayBar>& vecBars, int nSelWndIndex);

// "  %d.  " with the window's number (index + 1), then the file name.
QString RowLabelText(const SyncPlayInfo& info);
// "%d/%02d/%02d %02d:%02d:%02d".
QString TimeLabelText(const VIDR_SYSTEM_TIME& stTime);

// A range with every time at 1998-01-01 00:00:00, what the rulers hold while empty.
FILE_INFO_SYNC EmptyRange();

} // namespace SyncPlayRuler
