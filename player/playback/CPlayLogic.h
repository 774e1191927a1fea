// The play windows' and the grid's decisions that need no widget: label rectangles, wheel steps,
// on-screen texts, volume values, the A-B jump, open dispatch, grid cells and hit-testing.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

#include "WinTypes.h" // RECT: the library's source rectangle (right and bottom exclusive)

class QDateTime;

class CPlayLogic {
public:
    // ---- Picture geometry (window rectangle at 0,0 of size W x H)

    // The label rectangle of an aspect-ratio mode; false for an empty window or, in the original
    // ratio, an unknown picture size. Covered and unknown modes give the whole window.
    static bool GetScaleModeRect(int nMode, const QRect& rcWnd, int nPicWidth, int nPicHeight, QRect* pRect);
    // The label rectangle of a size mode for a picture of pw x ph (already shaped by the aspect-ratio
    // mode); shrunk to the window keeping its ratio. Mode 0 gives true without a rectangle (pRect
    // left alone); false for an empty window or picture.
    static bool GetPrecentModeRect(int nMode, const QRect& rcWnd, int nPicWidth, int nPicHeight, QRect* pRect);
    // The picture size as the aspect-ratio mode shapes it: height w*3/4 (4:3), w*9/16 (16:9), else h.
    static bool GetPicSizeByWHRatio(int nScaleMode, int nPicWidth, int nPicHeight, int* pWidth, int* pHeight);
    // A rectangle of the given size centred in the window (integer halving).
    static QRect CentredRect(const QSize& szWnd, const QSize& szLabel);
    // Zoom steps of one wheel turn: (delta / 8) / 15, truncated towards zero.
    static int WheelZoomSteps(int nDelta);

    // ---- Transport

    // The speed level's on-screen text from the current language table.
    static QString SpeedOsdText(int nLevel);
    // "Volume: 100%" with the volume-up hint appended at exactly 100.
    static QString VolumeOsdText(int nVolume, const QString& strVolumeUpHotKey);
    static int ClampVolume(int nVolume);
    // The library's 16-bit volume for 0..200 percent, and the gain above 100 percent.
    static unsigned short VolumeToLibrary(int nVolume);
    static int WaveAmplification(int nVolume);
    // Whether the A-B timer must jump, and where. nTotalFrames is the file's frame count.
    static bool RepeatABJump(bool bBackPlay, unsigned int nA, unsigned int nB, unsigned int nCur,
                             unsigned int nTotalFrames, unsigned int* pnTarget);
    // MEDIA_SOURCE_FILE or MEDIA_SOURCE_NET_STREAM for an open request's type and path.
    static int OpenKindOf(int nMediaType, const QString& strPath);

    // ---- Grid

    static bool IsValidWndNum(int nWndNum);
    static bool IsValidWndIndex(int nWndIndex);
    // Rows (= columns) of a layout: 1, 2, 3 or 4; 0 for any other count.
    static int GridSide(int nWndNum);
    // (row, column) of window i, row-major.
    static QPoint GridCell(int nWndIndex, int nWndNum);
    // The first rectangle that contains the point; null rectangles stand for hidden windows. -1: none.
    static int FindWindowAt(const QVector<QRect>& vecRects, const QPoint& pt);
    // The border drawn around a window: its geometry grown by one pixel on every side.
    static QRect BorderRect(const QRect& rcWnd);
    // The start page covers a one-window layout while window 0 neither plays nor is paused.
    static bool IsStartPageShown(int nWndNum, int nWnd0State);

    // ---- Partial zoom. Zoom rectangles are in picture pixels (after rotation), right and bottom
    // exclusive: the whole W x H picture is (0, 0, W, H).

    // The overview's place in a play window of the given size: about 29 % of each side, clamped to
    // 80..226 x 60..170, 3 pixels from the bottom-right corner.
    static QRect PartZoomWndRect(const QSize& szPlayWnd);
    // A window position already mapped into the label, pulled inside it: below 0 gives 1, beyond the
    // width (height) gives width - 1 (height - 1).
    static QPoint ClampToLabel(const QPoint& pt, const QSize& szLabel);
    // The selection frame drawn in the label: corners ordered, left/top at least 1, right/bottom at
    // most the label's size.
    static QRect SelectFrameRect(const QPoint& ptStart, const QPoint& ptEnd, const QSize& szLabel);
    // The zoom rectangle that a selection (label coordinates) cuts from the shown rectangle rcZoom;
    // false for an empty label or a result narrower or lower than 16 picture pixels.
    static bool SelectionToZoomRect(const QPoint& ptStart, const QPoint& ptEnd, const QSize& szLabel,
                                    const RECT& rcZoom, RECT* pOut);
    // The current zoom in percent: the smaller of the two sides' ratios; 0 for an empty rectangle.
    static float PartZoomPercent(int nZoomWidth, int nZoomHeight, const RECT& rcZoom);
    // The rectangle of fPercent zoom around the centre of rcCur in a w x h picture, pulled inside it;
    // false when a side would be 15 pixels or less.
    static bool ScalePartZoomRect(int w, int h, const RECT& rcCur, bool bPlus, float fPercent, RECT* pOut);
    // rcCur moved by (dx, dy); false (pOut untouched) when it would leave 0..W-1 x 0..H-1.
    static bool MovePartZoomRect(const RECT& rcCur, int dx, int dy, int W, int H, RECT* pOut);
    // The zoom mark in an overview picture of ow x oh for a W x H picture, kept inside it when bClamp
    // (left/top at least 1, right/bottom at most ow/oh); nOffset is added to every side (the margin).
    static RECT ZoomMarkRect(const RECT& rcZoom, int W, int H, int ow, int oh, int nOffset, bool bClamp);

    // ---- Snapshots and continuous capture

    // "pictureYYYYMMDD_hhmmssmmm.bmp" for save type 0, ".jpeg" for any other.
    static QString CapPicFileName(const QDateTime& dtLocal, int nSaveType);
    // Room for one encoded picture: w*h*10 for 704 x 288 and 704 x 240, else w*h*5; 0 without a size.
    static quint64 CapPicBufSize(int nWidth, int nHeight);
    // Ring of continuous capture: at least 15 raw pictures and at least 10 MiB.
    static quint64 ConCapRingSize(int nWidth, int nHeight);
};
