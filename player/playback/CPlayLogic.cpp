/*
 * Pure calculations behind the play windows: fitting a picture into a window by scale or size
 * mode, the grid layout and hit testing, speed and volume texts and library values, the A–B repeat
 * jump, the partial-zoom rectangles, and snapshot names and buffer sizes. The functions use only
 * their arguments and the language strings, and a function with an out-pointer writes it only on a
 * true return. The zoom functions share one coordinate system, a RECT in picture pixels.
 * SelectionToZoomRect, ScalePartZoomRect and MovePartZoomRect produce it, and PartZoomPercent and
 * ZoomMarkRect read it back.
 */
#include "CPlayLogic.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

#include "CLanguageParser.h"
#include "PlayTypes.h"

// Fits the picture into the window by the scale mode and gives the result centred at the window's
// own origin, since CentredRect uses only sizes and ignores rcWnd's left and top. For example, an
// 800x600 window and a 1920x1080 picture in original mode gives 800x450 at (0,75). An unknown mode
// fills the window.
bool CPlayLogic::GetScaleModeRect(int nMode, const QRect& rcWnd, int nPicWidth, int nPicHeight, QRect* pRect)
{
    if (!pRect || rcWnd.left() < 0 || rcWnd.top() < 0 || rcWnd.width() < 1 || rcWnd.height() < 1)
        return false;
    const int W = rcWnd.width(), H = rcWnd.height();
    QSize size(W, H);
    switch (nMode) {
    case IMAGE_SCALE_ORIGINAL:
        if (nPicWidth < 1 || nPicHeight < 1)
            return false;
        // If the picture is narrower than the window, height is the limit; otherwise width is. The
        // qint64 product keeps H * nPicWidth from overflowing int before the division.
        if (static_cast<float>(nPicWidth) / nPicHeight <= static_cast<float>(W) / H)
            size = QSize(static_cast<int>(static_cast<qint64>(H) * nPicWidth / nPicHeight), H);
        else
            size = QSize(W, static_cast<int>(static_cast<qint64>(W) * nPicHeight / nPicWidth));
        break;
    case IMAGE_SCALE_4_3:
        // The constant sits just above 4/3, so a window whose float ratio rounds to exactly 4:3
        // takes the width branch. In a 1024x768 window both branches give 1024x768.
        if (static_cast<float>(W) / H >= 1.3333334f)
            size = QSize(H * 4 / 3, H);
        else
            size = QSize(W, W * 3 / 4);
        break;
    case IMAGE_SCALE_16_9:
        if (static_cast<float>(W) / H >= 1.7777778f)
            size = QSize(H * 16 / 9, H);
        else
            size = QSize(W, W * 9 / 16);
        break;
    default: break;
    }
    *pRect = CentredRect(QSize(W, H), size);
    return true;
}

// Sizes the picture at 1x, 2x, 1/2 or 1/4 of its pixels. Only if that overflows the window is it
// shrunk to fit with the picture's aspect kept. For example, a 1280x720 picture doubled to
// 2560x1440 in an 800x600 window becomes 800x450.
bool CPlayLogic::GetPrecentModeRect(int nMode, const QRect& rcWnd, int nPicWidth, int nPicHeight, QRect* pRect)
{
    if (!pRect || rcWnd.left() < 0 || rcWnd.top() < 0 || rcWnd.width() <= 0 || rcWnd.height() <= 0)
        return false;
    if (nPicWidth < 1 || nPicHeight < 1)
        return false;
    const int W = rcWnd.width(), H = rcWnd.height();
    const int pw = nPicWidth, ph = nPicHeight;
    QSize target;
    switch (nMode) {
    case PLAYWND_PRECENT_NORMAL: target = QSize(pw, ph); break;
    case PLAYWND_PRECENT_DOUBLE: target = QSize(pw * 2, ph * 2); break;
    case PLAYWND_PRECENT_HALF: target = QSize(pw / 2, ph / 2); break;
    case PLAYWND_PRECENT_QUARTER: target = QSize(pw / 4, ph / 4); break;
    // Returns true without writing pRect, so the caller's rectangle is left as it was.
    default: return true; // no size mode: no rectangle
    }
    if (target.width() > W || target.height() > H) {
        if (static_cast<float>(W) / H <= static_cast<float>(pw) / ph)
            target = QSize(W, static_cast<int>(static_cast<qint64>(W) * ph / pw));
        else
            target = QSize(static_cast<int>(static_cast<qint64>(H) * pw / ph), H);
    }
    *pRect = CentredRect(QSize(W, H), target);
    return true;
}

// Keeps the width and derives the height from the forced ratio, so 1280 becomes 960 in 4:3 and 720
// in 16:9. Any other mode keeps the picture's own height.
bool CPlayLogic::GetPicSizeByWHRatio(int nScaleMode, int nPicWidth, int nPicHeight, int* pWidth, int* pHeight)
{
    if (!pWidth || !pHeight || nPicWidth < 1 || nPicHeight < 1)
        return false;
    *pWidth = nPicWidth;
    if (nScaleMode == IMAGE_SCALE_4_3)
        *pHeight = static_cast<int>(nPicWidth * 3.0 / 4.0);
    else if (nScaleMode == IMAGE_SCALE_16_9)
        *pHeight = static_cast<int>(nPicWidth * 9.0 / 16.0);
    else
        *pHeight = nPicHeight;
    return true;
}

// Offsets go negative when the label is larger than the window, so the rectangle then overhangs
// equally on both sides.
QRect CPlayLogic::CentredRect(const QSize& szWnd, const QSize& szLabel)
{
    return QRect((szWnd.width() - szLabel.width()) / 2, (szWnd.height() - szLabel.height()) / 2, szLabel.width(),
                 szLabel.height());
}

int CPlayLogic::WheelZoomSteps(int nDelta)
{
    // The delta is divided by 8 and then by 15 as integers, so it truncates toward zero. 120 gives
    // 1, -240 gives -2, and 100 gives 0.
    return (nDelta / 8) / 15;
}

QString CPlayLogic::SpeedOsdText(int nLevel)
{
    QString strFormat;
    if (nLevel > 0) {
        CLanguageParser::FindString("IDS_MainWnd_SpeedUp", strFormat, "Speed * %d");
        // The level is a power of two, so level 2 shows "Speed * 4" and level -3 shows "Speed /
        // 8". Only "%d" in the translated string is replaced.
        return QString(strFormat).replace("%d", QString::number(1 << nLevel));
    }
    if (nLevel < 0) {
        CLanguageParser::FindString("IDS_MainWnd_SpeedDown", strFormat, "Speed / %d");
        return QString(strFormat).replace("%d", QString::number(1 << -nLevel));
    }
    CLanguageParser::FindString("IDS_Global_Play", strFormat, "Playing");
    return strFormat;
}

QString CPlayLogic::VolumeOsdText(int nVolume, const QString& strVolumeUpHotKey)
{
    QString strVolume;
    CLanguageParser::FindString("IDS_Global_SoundVolume", strVolume, "Volume");
    // The text's own format ends in a lone '%', which a printf-style format cannot express.
    QString strText = QString("%1: %2%").arg(strVolume).arg(nVolume);
    // The hint to use the hot key appears only at exactly 100, not above it.
    if (nVolume == 100) {
        QString strHint;
        CLanguageParser::FindString("IDS_Global_PressHotKeyToIncreaseVolume", strHint, "Press %s to increase volume");
        strText += " " + strHint.replace("%s", strVolumeUpHotKey);
    }
    return strText;
}

int CPlayLogic::ClampVolume(int nVolume)
{
    // Volume runs from 0 to 200, where 100 is the library's full volume.
    return nVolume < 0 ? 0 : (nVolume > 200 ? 200 : nVolume);
}

unsigned short CPlayLogic::VolumeToLibrary(int nVolume)
{
    const float v = ClampVolume(nVolume) / 100.0f;
    // 0..100 maps onto 0..65535 with truncation, so 50 gives 32767. Anything from 100 up gives
    // 65535.
    return v >= 1.0f ? 65535 : static_cast<unsigned short>(v * 65535);
}

int CPlayLogic::WaveAmplification(int nVolume)
{
    const int n = ClampVolume(nVolume);
    // Only the part above 100 becomes amplification, so 150 gives 50 and 100 or less gives 0.
    return n > 100 ? n - 100 : 0;
}

// Decides whether the A–B repeat must jump and where to. Forward play stays between nA inclusive
// and nB exclusive, and jumps back to nA once it leaves that range or reaches the last frame.
// Backward play stays above nA up to nB inclusive, and jumps to nB. An nB equal to the frame count
// is taken as the last frame.
bool CPlayLogic::RepeatABJump(bool bBackPlay, unsigned int nA, unsigned int nB, unsigned int nCur,
                              unsigned int nTotalFrames, unsigned int* pnTarget)
{
    // For an empty file nLast is 0 rather than wrapping around below zero.
    const unsigned int nLast = nTotalFrames > 0 ? nTotalFrames - 1 : 0;
    if (!bBackPlay) {
        if (nA <= nCur && nCur < nB && nCur < nLast)
            return false;
        if (pnTarget)
            *pnTarget = nA;
        return true;
    }
    if (nA < nCur && nCur <= nB)
        return false;
    if (pnTarget)
        *pnTarget = nB == nTotalFrames ? nLast : nB;
    return true;
}

int CPlayLogic::OpenKindOf(int nMediaType, const QString& strPath)
{
    if (nMediaType == MEDIA_SOURCE_FILE)
        return MEDIA_SOURCE_FILE;
    if (nMediaType == MEDIA_SOURCE_NET_STREAM)
        return MEDIA_SOURCE_NET_STREAM;
    // A type that is neither file nor network stream is classified by its path: "rtsp:" anywhere
    // in it, in any case, means a network stream.
    return strPath.contains("rtsp:", Qt::CaseInsensitive) ? MEDIA_SOURCE_NET_STREAM : MEDIA_SOURCE_FILE;
}

bool CPlayLogic::IsValidWndNum(int nWndNum)
{
    return GridSide(nWndNum) != 0;
}

bool CPlayLogic::IsValidWndIndex(int nWndIndex)
{
    return nWndIndex >= 0 && nWndIndex < MAX_PLAY_WND;
}

// Only the square layouts of 1, 4, 9 and 16 windows have a side; any other count gives 0 and is
// invalid.
int CPlayLogic::GridSide(int nWndNum)
{
    switch (nWndNum) {
    case 1: return 1;
    case 4: return 2;
    case 9: return 3;
    case 16: return 4;
    default: return 0;
    }
}

QPoint CPlayLogic::GridCell(int nWndIndex, int nWndNum)
{
    const int n = GridSide(nWndNum);
    if (n == 0)
        return QPoint(-1, -1);
    // The quotient goes into x and the remainder into y, so index 5 of 9 gives (1,2). Invalid
    // counts give (-1,-1).
    return QPoint(nWndIndex / n, nWndIndex % n);
}

int CPlayLogic::FindWindowAt(const QVector<QRect>& vecRects, const QPoint& pt)
{
    // The first rectangle containing the point wins, and null rectangles are skipped; -1 means
    // none.
    for (int i = 0; i < vecRects.size(); ++i)
        if (!vecRects[i].isNull() && vecRects[i].contains(pt))
            return i;
    return -1;
}

QRect CPlayLogic::BorderRect(const QRect& rcWnd)
{
    // One pixel larger on every side.
    return rcWnd.adjusted(-1, -1, 1, 1);
}

bool CPlayLogic::IsStartPageShown(int nWndNum, int nWnd0State)
{
    // The start page shows only in the single-window layout while window 0 is neither playing nor
    // paused.
    return nWndNum == 1 && nWnd0State != PLAY_STATE_PLAYING && nWnd0State != PLAY_STATE_PAUSED;
}

// ---------------------------------------------------------------------------------------------------
// Partial zoom

QRect CPlayLogic::PartZoomWndRect(const QSize& szPlayWnd)
{
    // The overview's designed size in the designed play window, averaged over both sides.
    const float f = (226.0f / 910.0f + 170.0f / 512.0f) / 2.0f;
    // About 0.29 of the play window, clamped between 80x60 and 226x170. A 910x512 window gives
    // 264x148, and the width is clamped to 226.
    const int w = std::clamp(static_cast<int>(szPlayWnd.width() * f), 80, 226);
    const int h = std::clamp(static_cast<int>(szPlayWnd.height() * f), 60, 170);
    // Placed in the bottom-right corner with a three-pixel margin, e.g. (681,361) in 910x512.
    return QRect(szPlayWnd.width() - w - 3, szPlayWnd.height() - h - 3, w, h);
}

QPoint CPlayLogic::ClampToLabel(const QPoint& pt, const QSize& szLabel)
{
    QPoint p = pt;
    // A coordinate below zero becomes 1 and one past the size becomes size - 1; zero and the size
    // itself pass unchanged.
    if (p.x() < 0)
        p.setX(1);
    else if (p.x() > szLabel.width())
        p.setX(szLabel.width() - 1);
    if (p.y() < 0)
        p.setY(1);
    else if (p.y() > szLabel.height())
        p.setY(szLabel.height() - 1);
    return p;
}

QRect CPlayLogic::SelectFrameRect(const QPoint& ptStart, const QPoint& ptEnd, const QSize& szLabel)
{
    // Corners are ordered and clipped to 1..size. QRect(QPoint, QPoint) treats the second point as
    // inclusive.
    const int l = std::max(1, std::min(ptStart.x(), ptEnd.x()));
    const int t = std::max(1, std::min(ptStart.y(), ptEnd.y()));
    const int r = std::min(szLabel.width(), std::max(ptStart.x(), ptEnd.x()));
    const int b = std::min(szLabel.height(), std::max(ptStart.y(), ptEnd.y()));
    return QRect(QPoint(l, t), QPoint(r, b));
}

// Maps a selection on the label into the current zoom rectangle's picture coordinates. A 400x300
// label over (0,0,1920,1080) with the selection (100,75)-(200,150) gives (480,270,960,540).
// Selections narrower or shorter than 16 picture pixels are refused.
bool CPlayLogic::SelectionToZoomRect(const QPoint& ptStart, const QPoint& ptEnd, const QSize& szLabel,
                                     const RECT& rcZoom, RECT* pOut)
{
    const int lw = szLabel.width(), lh = szLabel.height();
    if (!pOut || lw == 0 || lh == 0)
        return false;
    const double zw = rcZoom.right - rcZoom.left, zh = rcZoom.bottom - rcZoom.top;
    // Multiplied before divided, so exact multiples stay exact before the truncation.
    RECT rc;
    rc.left = static_cast<LONG>(std::min(ptStart.x(), ptEnd.x()) * zw / lw + rcZoom.left);
    rc.right = static_cast<LONG>(std::max(ptStart.x(), ptEnd.x()) * zw / lw + rcZoom.left);
    rc.top = static_cast<LONG>(std::min(ptStart.y(), ptEnd.y()) * zh / lh + rcZoom.top);
    rc.bottom = static_cast<LONG>(std::max(ptStart.y(), ptEnd.y()) * zh / lh + rcZoom.top);
    if (rc.right - rc.left < 16 || rc.bottom - rc.top < 16)
        return false;
    *pOut = rc;
    return true;
}

// The zoom level in percent, the smaller of the two axes: a 1920x1080 picture shown through a
// 960x540 rectangle gives 200. An empty rectangle gives 0.
float CPlayLogic::PartZoomPercent(int nZoomWidth, int nZoomHeight, const RECT& rcZoom)
{
    const int w = rcZoom.right - rcZoom.left, h = rcZoom.bottom - rcZoom.top;
    if (w == 0 || h == 0)
        return 0.0f;
    return std::min(nZoomWidth * 100.0f / w, nZoomHeight * 100.0f / h);
}

// Resizes the zoom rectangle to fPercent of a w x h picture around its current centre. At 200 on
// 1920x1080, centred at (960,540), it gives (480,270,1440,810). Zooming in rounds the size down
// and zooming out rounds it up, and the size never exceeds the picture.
bool CPlayLogic::ScalePartZoomRect(int w, int h, const RECT& rcCur, bool bPlus, float fPercent, RECT* pOut)
{
    if (!pOut || w < 1 || h < 1)
        return false;
    if (fPercent <= 0.0f)
        fPercent = 0.01f;
    // The cap is the level at which the larger side shrinks to 16; the check below still refuses
    // any side of 15 or less.
    const float fCap = std::max(w * 100.0f / 16.0f, h * 100.0f / 16.0f);
    if (fPercent > fCap)
        fPercent = fCap;
    const double dw = double(w) * 100.0 / fPercent, dh = double(h) * 100.0 / fPercent;
    int nw = static_cast<int>(bPlus ? std::floor(dw) : std::ceil(dw));
    int nh = static_cast<int>(bPlus ? std::floor(dh) : std::ceil(dh));
    nw = std::min(nw, w);
    nh = std::min(nh, h);
    if (nw <= 15 || nh <= 15)
        return false;
    // After centring, the rectangle is pushed back inside the picture, bottom and right first and
    // then top and left, so it keeps its size unless it is larger than the picture.
    const int cx = (rcCur.left + rcCur.right) / 2, cy = (rcCur.top + rcCur.bottom) / 2;
    RECT rc;
    rc.left = cx - nw / 2;
    rc.right = rc.left + nw;
    rc.top = cy - nh / 2;
    rc.bottom = cy + nh - nh / 2;
    if (rc.bottom > h) {
        rc.top = h - nh;
        rc.bottom = h;
    }
    if (rc.right > w) {
        rc.left -= rc.right - w;
        rc.right = w;
    }
    if (rc.top < 0) {
        rc.top = 0;
        rc.bottom = nh;
    }
    if (rc.left < 0) {
        rc.left = 0;
        rc.right = nw;
    }
    *pOut = rc;
    return true;
}

// A drag that would take any edge outside 0..W-1 or 0..H-1 is refused whole, not clamped, so the
// rectangle stays put at the border.
bool CPlayLogic::MovePartZoomRect(const RECT& rcCur, int dx, int dy, int W, int H, RECT* pOut)
{
    if (!pOut || W == 0 || H == 0)
        return false;
    const RECT rc = {rcCur.left + dx, rcCur.top + dy, rcCur.right + dx, rcCur.bottom + dy};
    if (rc.left < 0 || rc.top < 0 || rc.right > W - 1 || rc.bottom > H - 1)
        return false;
    *pOut = rc;
    return true;
}

// Scales a zoom rectangle from the W x H picture onto an ow x oh overview. (480,270,1440,810) from
// 1920x1080 onto 226x127 gives (56,31,169,95). A zero picture size gives an empty rectangle.
RECT CPlayLogic::ZoomMarkRect(const RECT& rcZoom, int W, int H, int ow, int oh, int nOffset, bool bClamp)
{
    RECT rc = {0, 0, 0, 0};
    if (W == 0 || H == 0)
        return rc;
    rc.left = static_cast<LONG>(double(rcZoom.left) * ow / W);
    rc.right = static_cast<LONG>(double(rcZoom.right) * ow / W);
    rc.top = static_cast<LONG>(double(rcZoom.top) * oh / H);
    rc.bottom = static_cast<LONG>(double(rcZoom.bottom) * oh / H);
    if (bClamp) {
        if (rc.left <= 0)
            rc.left = 1;
        if (rc.top <= 0)
            rc.top = 1;
        if (rc.right > ow)
            rc.right = ow;
        if (rc.bottom > oh)
            rc.bottom = oh;
    }
    // The same offset shifts both axes.
    rc.left += nOffset;
    rc.right += nOffset;
    rc.top += nOffset;
    rc.bottom += nOffset;
    return rc;
}

// ---------------------------------------------------------------------------------------------------
// Snapshots and continuous capture

QString CPlayLogic::CapPicFileName(const QDateTime& dtLocal, int nSaveType)
{
    const QDate d = dtLocal.date();
    const QTime t = dtLocal.time();
    // Type 0 gives a .bmp name and any other type a .jpeg one, stamped down to the millisecond, so
    // two snapshots in the same millisecond share a name.
    return QString::asprintf(nSaveType == 0 ? "picture%04d%02d%02d_%02d%02d%02d%03d.bmp"
                                            : "picture%04d%02d%02d_%02d%02d%02d%03d.jpeg",
                             d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

quint64 CPlayLogic::CapPicBufSize(int nWidth, int nHeight)
{
    if (nWidth < 1 || nHeight < 1)
        return 0;
    // Only the widths and heights listed here get 10 bytes per pixel; every other size gets 5.
    const bool bWide = nWidth == 704 && (nHeight == 288 || nHeight == 240);
    return quint64(nWidth) * quint64(nHeight) * (bWide ? 10u : 5u);
}

quint64 CPlayLogic::ConCapRingSize(int nWidth, int nHeight)
{
    // Width times height times 3/2 times 15, with 10485760 as the floor. 1920x1080 gives 46656000,
    // while 352x288 gives 2280960 and so takes the floor.
    const quint64 n = (nWidth > 0 && nHeight > 0) ? quint64(nWidth) * quint64(nHeight) * 3 / 2 * 15 : 0;
    return std::max<quint64>(10485760, n);
}
