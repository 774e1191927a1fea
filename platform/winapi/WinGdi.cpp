/*
 * Emulates part of Win32 GDI on a QPainter. Pens, brushes and fonts are heap CGdiObject records
 * handed out as opaque handles and checked by a magic field on each use. A CWinDC holds the
 * selected handles along with copies of their Qt pen, brush and font; SelectObject swaps these
 * copies, and the drawing calls use them. Each drawing call saves and restores the painter around
 * its work. Stock objects are built once, on first use, and survive DeleteObject.
 */
#include "WinGdi.h"

#include <QGuiApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QStringList>

#include <cmath>
#include <cwchar>

namespace {

enum EGdiKind { GDI_KIND_PEN = 1, GDI_KIND_BRUSH = 2, GDI_KIND_FONT = 3 };

const quint32 GDI_OBJECT_MAGIC = 0x47444931; // "GDI1"

// Every handle we give out points at one of these.
struct CGdiObject {
    // DeleteObject clears this before freeing the record.
    quint32 nMagic = GDI_OBJECT_MAGIC;
    int nKind = 0;
    // DeleteObject never frees a stock object.
    bool bStock = false;
    // Only the member that matches nKind is used.
    QPen pen;
    QBrush brush;
    QFont font;
};

CGdiObject* ToObject(HGDIOBJ hObject)
{
    CGdiObject* pObject = static_cast<CGdiObject*>(hObject);
    // Null, or a record whose magic does not match, gives null, and callers turn that into
    // failure.
    if (pObject == nullptr || pObject->nMagic != GDI_OBJECT_MAGIC) {
        return nullptr;
    }
    return pObject;
}

QColor ToQColor(COLORREF cr)
{
    return QColor(GetRValue(cr), GetGValue(cr), GetBValue(cr));
}

QPen MakePen(int nStyle, int nWidth, COLORREF crColor)
{
    if (nStyle == PS_NULL) {
        return QPen(Qt::NoPen);
    }
    // Styles not listed below fall back to a solid line.
    Qt::PenStyle eStyle = Qt::SolidLine;
    switch (nStyle) {
    case PS_DASH: eStyle = Qt::DashLine; break;
    case PS_DOT: eStyle = Qt::DotLine; break;
    case PS_DASHDOT: eStyle = Qt::DashDotLine; break;
    case PS_DASHDOTDOT: eStyle = Qt::DashDotDotLine; break;
    default: break;
    }
    // GDI draws width 0 as one pixel; Qt's width 0 is the cosmetic one-pixel pen.
    QPen pen(ToQColor(crColor), nWidth <= 1 ? 0 : nWidth, eStyle, Qt::RoundCap, Qt::RoundJoin);
    return pen;
}

CGdiObject* MakeStock(int nKind)
{
    CGdiObject* pObject = new CGdiObject;
    pObject->nKind = nKind;
    pObject->bStock = true;
    return pObject;
}

// GDI's stock objects; built once, never freed.
CGdiObject* StockObject(int nIndex)
{
    // The array is indexed by stock number. Slots with no stock object stay null and are returned
    // as null.
    static CGdiObject* s_aStock[DEFAULT_GUI_FONT + 1] = {};
    // A function-local static is initialised once and thread-safely, so the lambda runs only on
    // the first call.
    static const bool s_bBuilt = [] {
        const int aGreys[] = {255, 192, 128, 64, 0}; // WHITE .. BLACK brushes
        for (int i = WHITE_BRUSH; i <= BLACK_BRUSH; ++i) {
            s_aStock[i] = MakeStock(GDI_KIND_BRUSH);
            s_aStock[i]->brush = QBrush(QColor(aGreys[i], aGreys[i], aGreys[i]));
        }
        s_aStock[NULL_BRUSH] = MakeStock(GDI_KIND_BRUSH);
        s_aStock[NULL_BRUSH]->brush = QBrush(Qt::NoBrush);
        s_aStock[WHITE_PEN] = MakeStock(GDI_KIND_PEN);
        s_aStock[WHITE_PEN]->pen = MakePen(PS_SOLID, 0, RGB(255, 255, 255));
        s_aStock[BLACK_PEN] = MakeStock(GDI_KIND_PEN);
        s_aStock[BLACK_PEN]->pen = MakePen(PS_SOLID, 0, RGB(0, 0, 0));
        s_aStock[NULL_PEN] = MakeStock(GDI_KIND_PEN);
        s_aStock[NULL_PEN]->pen = QPen(Qt::NoPen);
        s_aStock[DEFAULT_GUI_FONT] = MakeStock(GDI_KIND_FONT);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setStyleHint(QFont::SansSerif);
        // The stock GUI font uses 13 pixels, the same size CreateFont uses for height 0.
        font.setPixelSize(13);
        s_aStock[DEFAULT_GUI_FONT]->font = font;
        return true;
    }();
    Q_UNUSED(s_bBuilt);
    if (nIndex < 0 || nIndex > DEFAULT_GUI_FONT) {
        return nullptr;
    }
    return s_aStock[nIndex];
}

// Windows face names that no Debian desktop has, with installed stand-ins.
QStringList FontFamiliesForFace(const QString& strFace)
{
    static const QString s_strSimSun = QString::fromUtf8("\xe5\xae\x8b\xe4\xbd\x93");              // 宋体
    static const QString s_strNSimSun = QString::fromUtf8("\xe6\x96\xb0\xe5\xae\x8b\xe4\xbd\x93"); // 新宋体
    static const QString s_strSimHei = QString::fromUtf8("\xe9\xbb\x91\xe4\xbd\x93");              // 黑体
    static const QString s_strYaHei = QString::fromUtf8("\xe5\xbe\xae\xe8\xbd\xaf\xe9\x9b\x85\xe9\xbb\x91"); // 微软雅黑
    // CJK names are matched exactly, and Latin names case-insensitively after trimming. Any other
    // non-empty face passes through unchanged. An empty face gives an empty list, which leaves the
    // choice to the family hint.
    const QString strLower = strFace.trimmed().toLower();
    if (strFace == s_strSimSun || strFace == s_strNSimSun || strLower == QLatin1String("simsun")
        || strLower == QLatin1String("nsimsun")) {
        return {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")};
    }
    if (strFace == s_strSimHei || strFace == s_strYaHei || strLower == QLatin1String("simhei")
        || strLower == QLatin1String("microsoft yahei")) {
        return {QStringLiteral("Noto Sans CJK SC")};
    }
    if (strLower == QLatin1String("arial")) {
        return {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")};
    }
    if (strFace.isEmpty()) {
        return {};
    }
    return {strFace};
}

int QtWeightFromGdi(int nWeight)
{
    if (nWeight <= 0) {
        return QFont::Normal;
    }
    static const int s_aWeights[] = {QFont::Thin,     QFont::ExtraLight, QFont::Light,     QFont::Normal, QFont::Medium,
                                     QFont::DemiBold, QFont::Bold,       QFont::ExtraBold, QFont::Black};
    // Rounds to the nearest hundred and maps that onto Qt's nine weights. Example: 400 gives
    // 450/100-1 = 3, which is Normal; 700 gives 6, which is Bold; 1000 gives 9, clamped to 8.
    int nIndex = (nWeight + 50) / 100 - 1;
    nIndex = qBound(0, nIndex, 8);
    return s_aWeights[nIndex];
}

HFONT CreateFontFromFace(int nHeight, int nWeight, DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD nQuality,
                         DWORD nPitchAndFamily, const QString& strFace)
{
    QFont font;
    const QStringList lstFamilies = FontFamiliesForFace(strFace);
    if (!lstFamilies.isEmpty()) {
        // setFamily names the first choice, and setFamilies adds the fallbacks after it.
        font.setFamily(lstFamilies.first());
        font.setFamilies(lstFamilies);
    } else {
        // Only the high four bits of nPitchAndFamily pick a generic style hint; the pitch bits are
        // ignored.
        switch (nPitchAndFamily & 0xF0) {
        case 0x10: font.setStyleHint(QFont::Serif); break;
        case 0x20: font.setStyleHint(QFont::SansSerif); break;
        case 0x30: font.setStyleHint(QFont::TypeWriter); break;
        case 0x40: font.setStyleHint(QFont::Cursive); break;
        case 0x50: font.setStyleHint(QFont::Decorative); break;
        default: break;
        }
    }
    font.setWeight(QtWeightFromGdi(nWeight));
    font.setItalic(bItalic != 0);
    font.setUnderline(bUnderline != 0);
    font.setStrikeOut(bStrikeOut != 0);
    if (nQuality == 3) { // NONANTIALIASED_QUALITY
        font.setStyleStrategy(QFont::NoAntialias);
    }
    // A negative height is the character (em) height, a positive one the whole cell
    // (ascent + descent); 0 asks for a default size.
    if (nHeight < 0) {
        font.setPixelSize(-nHeight);
    } else if (nHeight == 0) {
        font.setPixelSize(13);
    } else {
        font.setPixelSize(nHeight);
        // Font metrics need a GUI application; without one, the cell height is used as the pixel
        // size as it stands.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
            const qreal dCell = QFontMetricsF(font).ascent() + QFontMetricsF(font).descent();
            if (dCell > nHeight) {
                // Scales the em size so the cell fits. Example: height 20 with a measured cell of
                // 23.3 gives floor(400/23.3) = 17 pixels.
                font.setPixelSize(qMax(1, int(std::floor(nHeight * nHeight / dCell))));
            }
        }
    }
    // The caller owns the handle and frees it with DeleteObject.
    CGdiObject* pObject = new CGdiObject;
    pObject->nKind = GDI_KIND_FONT;
    pObject->font = font;
    return reinterpret_cast<HFONT>(pObject);
}

// Restores the engine's painter state after each GDI call.
class CPainterStateGuard {
public:
    // Every pen, brush, clip and render hint set while the guard is in scope is undone when the
    // scope ends.
    explicit CPainterStateGuard(QPainter* pPainter) : m_pPainter(pPainter) { m_pPainter->save(); }
    ~CPainterStateGuard() { m_pPainter->restore(); }

private:
    QPainter* m_pPainter;
};

// Drawing needs an active painter. Calls that only set state use FromHDC alone and work without
// one.
CWinDC* ValidDC(HDC hDC)
{
    CWinDC* pDC = CWinDC::FromHDC(hDC);
    if (pDC == nullptr || pDC->Painter() == nullptr || !pDC->Painter()->isActive()) {
        return nullptr;
    }
    return pDC;
}

// GDI's shape box excludes right and bottom; a 1-pixel outline then lies on left..right-1.
QRect ShapeRect(int nLeft, int nTop, int nRight, int nBottom)
{
    // The corners may come in either order. Example: 10,10,20,20 gives a 9x9 QRect at 10,10, whose
    // outline covers pixels 10 to 19.
    const int l = qMin(nLeft, nRight), r = qMax(nLeft, nRight);
    const int t = qMin(nTop, nBottom), b = qMax(nTop, nBottom);
    return QRect(l, t, r - l - 1, b - t - 1);
}

} // namespace

// Starts like a fresh GDI DC: black pen, white brush, default GUI font, black text on white, and
// an opaque background. The Qt copies are taken from the stock records.
CWinDC::CWinDC(QPainter* pPainter)
    : m_pPainter(pPainter), m_hPen(GetStockObject(BLACK_PEN)), m_hBrush(GetStockObject(WHITE_BRUSH)),
      m_hFont(GetStockObject(DEFAULT_GUI_FONT)), m_crText(RGB(0, 0, 0)), m_crBk(RGB(255, 255, 255)), m_nBkMode(OPAQUE)
{
    m_pen = ToObject(m_hPen)->pen;
    m_brush = ToObject(m_hBrush)->brush;
    m_font = ToObject(m_hFont)->font;
}

CWinDC::~CWinDC() = default;

// Width, escapement, orientation, charset and the precision arguments are ignored.
HFONT CreateFontW(int nHeight, int /*nWidth*/, int /*nEscapement*/, int /*nOrientation*/, int nWeight, DWORD bItalic,
                  DWORD bUnderline, DWORD bStrikeOut, DWORD /*nCharSet*/, DWORD /*nOutPrecision*/,
                  DWORD /*nClipPrecision*/, DWORD nQuality, DWORD nPitchAndFamily, LPCWSTR pszFaceName)
{
    const QString strFace =
        pszFaceName != nullptr ? QString::fromWCharArray(pszFaceName, int(std::wcslen(pszFaceName))) : QString();
    return CreateFontFromFace(nHeight, nWeight, bItalic, bUnderline, bStrikeOut, nQuality, nPitchAndFamily, strFace);
}

HFONT CreateFontW(int nHeight, int /*nWidth*/, int /*nEscapement*/, int /*nOrientation*/, int nWeight, DWORD bItalic,
                  DWORD bUnderline, DWORD bStrikeOut, DWORD /*nCharSet*/, DWORD /*nOutPrecision*/,
                  DWORD /*nClipPrecision*/, DWORD nQuality, DWORD nPitchAndFamily, const ushort* pszFaceName)
{
    const QString strFace = pszFaceName != nullptr ? QString::fromUtf16(pszFaceName) : QString();
    return CreateFontFromFace(nHeight, nWeight, bItalic, bUnderline, bStrikeOut, nQuality, nPitchAndFamily, strFace);
}

HFONT CreateFontW(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, DWORD bItalic,
                  DWORD bUnderline, DWORD bStrikeOut, DWORD nCharSet, DWORD nOutPrecision, DWORD nClipPrecision,
                  DWORD nQuality, DWORD nPitchAndFamily, const char16_t* pszFaceName)
{
    // char16_t and ushort have the same size, so the cast forwards to the UTF-16 overload.
    return CreateFontW(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline, bStrikeOut, nCharSet,
                       nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily,
                       reinterpret_cast<const ushort*>(pszFaceName));
}

HPEN CreatePen(int nStyle, int nWidth, COLORREF crColor)
{
    // Styles outside PS_SOLID to PS_NULL, and negative widths, fail with null.
    if (nStyle < PS_SOLID || nStyle > PS_NULL || nWidth < 0) {
        return nullptr;
    }
    CGdiObject* pObject = new CGdiObject;
    pObject->nKind = GDI_KIND_PEN;
    pObject->pen = MakePen(nStyle, nWidth, crColor);
    return reinterpret_cast<HPEN>(pObject);
}

HBRUSH CreateSolidBrush(COLORREF crColor)
{
    CGdiObject* pObject = new CGdiObject;
    pObject->nKind = GDI_KIND_BRUSH;
    pObject->brush = QBrush(ToQColor(crColor));
    return reinterpret_cast<HBRUSH>(pObject);
}

HGDIOBJ GetStockObject(int nIndex)
{
    return StockObject(nIndex);
}

HGDIOBJ SelectObject(HDC hDC, HGDIOBJ hObject)
{
    CWinDC* pDC = CWinDC::FromHDC(hDC);
    CGdiObject* pObject = ToObject(hObject);
    // An unknown DC or handle returns null and changes nothing.
    if (pDC == nullptr || pObject == nullptr) {
        return nullptr;
    }
    HGDIOBJ hOld = nullptr;
    // The DC keeps its own copy of the Qt object, so drawing never reads the handle's record
    // again.
    switch (pObject->nKind) {
    case GDI_KIND_PEN:
        hOld = pDC->m_hPen;
        pDC->m_hPen = hObject;
        pDC->m_pen = pObject->pen;
        break;
    case GDI_KIND_BRUSH:
        hOld = pDC->m_hBrush;
        pDC->m_hBrush = hObject;
        pDC->m_brush = pObject->brush;
        break;
    case GDI_KIND_FONT:
        hOld = pDC->m_hFont;
        pDC->m_hFont = hObject;
        pDC->m_font = pObject->font;
        break;
    default: break;
    }
    return hOld;
}

BOOL DeleteObject(HGDIOBJ hObject)
{
    CGdiObject* pObject = ToObject(hObject);
    if (pObject == nullptr) {
        return FALSE;
    }
    // Stock objects report success but stay allocated, so the pointers in the stock table remain
    // usable.
    if (!pObject->bStock) {
        pObject->nMagic = 0;
        delete pObject;
    }
    return TRUE;
}

COLORREF SetTextColor(HDC hDC, COLORREF crColor)
{
    CWinDC* pDC = CWinDC::FromHDC(hDC);
    if (pDC == nullptr) {
        return CLR_INVALID;
    }
    const COLORREF crOld = pDC->m_crText;
    // The top byte is dropped, so only the RGB part is stored.
    pDC->m_crText = crColor & 0x00FFFFFF;
    return crOld;
}

COLORREF SetBkColor(HDC hDC, COLORREF crColor)
{
    CWinDC* pDC = CWinDC::FromHDC(hDC);
    if (pDC == nullptr) {
        return CLR_INVALID;
    }
    const COLORREF crOld = pDC->m_crBk;
    pDC->m_crBk = crColor & 0x00FFFFFF;
    return crOld;
}

int SetBkMode(HDC hDC, int nMode)
{
    CWinDC* pDC = CWinDC::FromHDC(hDC);
    // Any mode other than TRANSPARENT or OPAQUE is rejected with 0, and the old mode is kept.
    if (pDC == nullptr || (nMode != TRANSPARENT && nMode != OPAQUE)) {
        return 0;
    }
    const int nOld = pDC->m_nBkMode;
    pDC->m_nBkMode = nMode;
    return nOld;
}

BOOL Ellipse(HDC hDC, int nLeft, int nTop, int nRight, int nBottom)
{
    CWinDC* pDC = ValidDC(hDC);
    if (pDC == nullptr) {
        return FALSE;
    }
    QPainter* pPainter = pDC->Painter();
    CPainterStateGuard guard(pPainter);
    pPainter->setRenderHint(QPainter::Antialiasing, false);
    pPainter->setPen(pDC->CurrentPen());
    pPainter->setBrush(pDC->CurrentBrush());
    pPainter->drawEllipse(ShapeRect(nLeft, nTop, nRight, nBottom));
    return TRUE;
}

BOOL Rectangle(HDC hDC, int nLeft, int nTop, int nRight, int nBottom)
{
    CWinDC* pDC = ValidDC(hDC);
    if (pDC == nullptr) {
        return FALSE;
    }
    QPainter* pPainter = pDC->Painter();
    CPainterStateGuard guard(pPainter);
    pPainter->setRenderHint(QPainter::Antialiasing, false);
    pPainter->setPen(pDC->CurrentPen());
    pPainter->setBrush(pDC->CurrentBrush());
    pPainter->drawRect(ShapeRect(nLeft, nTop, nRight, nBottom));
    return TRUE;
}

// Measuring with DT_CALCRECT works on any known DC, but drawing needs an active painter. The
// return value is the text height measured from the rect top, including any vertical offset.
int DrawTextW(HDC hDC, const QString& strText, RECT* pRect, UINT uFormat)
{
    CWinDC* pDC = CWinDC::FromHDC(hDC);
    if (pDC == nullptr || pRect == nullptr) {
        return 0;
    }
    const bool bCalcOnly = (uFormat & DT_CALCRECT) != 0;
    if (!bCalcOnly && ValidDC(hDC) == nullptr) {
        return 0;
    }
    const bool bSingleLine = (uFormat & DT_SINGLELINE) != 0;
    const bool bWrap = !bSingleLine && (uFormat & DT_WORDBREAK) != 0;

    // '&' is always shown as it stands: the on-picture texts are paths and messages, not labels.
    QString strLayout = strText;
    // CRLF is handled first so that the pair becomes one break, not two.
    strLayout.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    strLayout.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Single-line mode joins the lines with spaces. Otherwise the Unicode line separator makes
    // QTextLayout start a new line inside one paragraph.
    strLayout.replace(QLatin1Char('\n'), bSingleLine ? QChar(QLatin1Char(' ')) : QChar(QChar::LineSeparator));

    const int nRectWidth = pRect->right - pRect->left;
    const int nRectHeight = pRect->bottom - pRect->top;
    QTextOption option;
    if (bWrap) {
        // An edit control breaks a word that is wider than the line; plain word breaking does not.
        option.setWrapMode((uFormat & DT_EDITCONTROL) != 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                                           : QTextOption::WordWrap);
    } else {
        option.setWrapMode(QTextOption::NoWrap);
    }
    QTextLayout layout(strLayout, pDC->CurrentFont());
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    qreal dHeight = 0;
    qreal dWidth = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // Without wrapping, each line gets a practically unlimited width so it is never broken.
        // When wrapping, the width is kept at 1 or more.
        line.setLineWidth(bWrap ? qMax(1, nRectWidth) : 1.0e6);
        qreal dX = 0;
        const qreal dLineWidth = line.naturalTextWidth();
        if ((uFormat & DT_CENTER) != 0) {
            // Alignment is worked out per line. Example: a 60-pixel line in a 100-pixel rect
            // starts at 20 when centred and at 40 when right-aligned.
            dX = (nRectWidth - dLineWidth) / 2.0;
        } else if ((uFormat & DT_RIGHT) != 0) {
            dX = nRectWidth - dLineWidth;
        }
        line.setPosition(QPointF(dX, dHeight));
        dHeight += line.height();
        dWidth = qMax(dWidth, dLineWidth);
    }
    layout.endLayout();
    const int nTextHeight = int(std::ceil(dHeight));

    if (bCalcOnly) {
        // Only right and bottom change, and the width becomes that of the widest line.
        pRect->right = pRect->left + int(std::ceil(dWidth));
        pRect->bottom = pRect->top + nTextHeight;
        return nTextHeight;
    }

    qreal dTop = pRect->top;
    // Vertical centring and bottom alignment are applied only together with DT_SINGLELINE.
    if (bSingleLine && (uFormat & DT_VCENTER) != 0) {
        dTop = pRect->top + (nRectHeight - dHeight) / 2.0;
    } else if (bSingleLine && (uFormat & DT_BOTTOM) != 0) {
        dTop = pRect->bottom - dHeight;
    }
    QPainter* pPainter = pDC->Painter();
    CPainterStateGuard guard(pPainter);
    if ((uFormat & DT_NOCLIP) == 0) {
        // IntersectClip keeps any clip the caller has set, and the guard drops this one
        // afterwards.
        pPainter->setClipRect(QRect(pRect->left, pRect->top, nRectWidth, nRectHeight), Qt::IntersectClip);
    }
    const QPointF ptOrigin(pRect->left, dTop);
    if (pDC->BkMode() == OPAQUE) {
        // In opaque mode only each line's text box is filled, not the whole rectangle.
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            QRectF rcLine(line.position() + ptOrigin, QSizeF(line.naturalTextWidth(), line.height()));
            pPainter->fillRect(rcLine, ToQColor(pDC->BkColor()));
        }
    }
    pPainter->setPen(ToQColor(pDC->TextColor()));
    layout.draw(pPainter, ptOrigin);
    // Example: a single 16-pixel line centred in a 40-pixel rect starts 12 below the top, so 28 is
    // returned.
    return int(std::ceil(dTop - pRect->top + dHeight));
}

int DrawTextW(HDC hDC, LPCWSTR pszText, int nCount, RECT* pRect, UINT uFormat)
{
    if (pszText == nullptr) {
        return 0;
    }
    // A negative count means the string ends at its terminating zero.
    const int nLength = nCount < 0 ? int(std::wcslen(pszText)) : nCount;
    return DrawTextW(hDC, QString::fromWCharArray(pszText, nLength), pRect, uFormat);
}

int DrawTextW(HDC hDC, const ushort* pszText, int nCount, RECT* pRect, UINT uFormat)
{
    if (pszText == nullptr) {
        return 0;
    }
    // A size of -1 makes fromUtf16 read up to the terminating zero.
    return DrawTextW(hDC, QString::fromUtf16(pszText, nCount < 0 ? -1 : nCount), pRect, uFormat);
}

int DrawTextW(HDC hDC, const char16_t* pszText, int nCount, RECT* pRect, UINT uFormat)
{
    return DrawTextW(hDC, reinterpret_cast<const ushort*>(pszText), nCount, pRect, uFormat);
}
