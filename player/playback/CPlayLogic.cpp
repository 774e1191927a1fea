#include "CPlayLogic.h"

#include "CLanguageParser.h"
#include "PlayTypes.h"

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
        if (static_cast<float>(nPicWidth) / nPicHeight <= static_cast<float>(W) / H)
            size = QSize(static_cast<int>(static_cast<qint64>(H) * nPicWidth / nPicHeight), H);
        else
            size = QSize(W, static_cast<int>(static_cast<qint64>(W) * nPicHeight / nPicWidth));
        break;
    case IMAGE_SCALE_4_3:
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
    default:
        break;
    }
    *pRect = CentredRect(QSize(W, H), size);
    return true;
}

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
    default: return true;  // no size mode: no rectangle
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

QRect CPlayLogic::CentredRect(const QSize& szWnd, const QSize& szLabel)
{
    return QRect((szWnd.width() - szLabel.width()) / 2, (szWnd.height() - szLabel.height()) / 2, szLabel.width(),
                 szLabel.height());
}

int CPlayLogic::WheelZoomSteps(int nDelta)
{
    return (nDelta / 8) / 15;
}

QString CPlayLogic::SpeedOsdText(int nLevel)
{
    QString strFormat;
    if (nLevel > 0) {
        CLanguageParser::FindString("IDS_MainWnd_SpeedUp", strFormat, "Speed * %d");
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
    if (nVolume == 100) {
        QString strHint;
        CLanguageParser::FindString("IDS_Global_PressHotKeyToIncreaseVolume", strHint, "Press %s to increase volume");
        strText += " " + strHint.replace("%s", strVolumeUpHotKey);
    }
    return strText;
}

int CPlayLogic::ClampVolume(int nVolume)
{
    return nVolume < 0 ? 0 : (nVolume > 200 ? 200 : nVolume);
}

unsigned short CPlayLogic::VolumeToLibrary(int nVolume)
{
    const float v = ClampVolume(nVolume) / 100.0f;
    return v >= 1.0f ? 65535 : static_cast<unsigned short>(v * 65535);
}

int CPlayLogic::WaveAmplification(int nVolume)
{
    const int n = ClampVolume(nVolume);
    return n > 100 ? n - 100 : 0;
}

bool CPlayLogic::RepeatABJump(bool bBackPlay, unsigned int nA, unsigned int nB, unsigned int nCur,
                              unsigned int nTotalFrames, unsigned int* pnTarget)
{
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
    return strPath.contains("rtsp:", Qt::CaseInsensitive) ? MEDIA_SOURCE_NET_STREAM : MEDIA_SOURCE_FILE;
}

bool CPlayLogic::IsValidWndNum(int nWndNum)
{
    return GridSide(nWndNum) != 0;
}

bool CPlayLogic::IsValidWndIndex(int nWndIndex)
{
    return nWndIndex >= 0 && nWndIndex < 16;
}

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
    return QPoint(nWndIndex / n, nWndIndex % n);
}

int CPlayLogic::FindWindowAt(const QVector<QRect>& vecRects, const QPoint& pt)
{
    for (int i = 0; i < vecRects.size(); ++i)
        if (!vecRects[i].isNull() && vecRects[i].contains(pt))
            return i;
    return -1;
}

QRect CPlayLogic::BorderRect(const QRect& rcWnd)
{
    return rcWnd.adjusted(-1, -1, 1, 1);
}

bool CPlayLogic::IsStartPageShown(int nWndNum, int nWnd0State)
{
    return nWndNum == 1 && nWnd0State != PLAY_STATE_PLAYING && nWnd0State != PLAY_STATE_PAUSED;
}
