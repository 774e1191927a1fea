// The play windows' and the grid's decisions that need no widget: label rectangles, wheel steps,
// on-screen texts, volume values, the A-B jump, open dispatch, grid cells and hit-testing.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

class CPlayLogic
{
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
};
