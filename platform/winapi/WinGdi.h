// GDI drawing for the playback library's draw callbacks, over the QPainter of the paint in progress.
//
// The engine wraps its painter in a CWinDC for the time of one paint and hands
// CWinDC::GetHDC() to the draw callbacks; they use the familiar GDI calls below.
// Pens, brushes and fonts are heap objects owned by whoever created them (DeleteObject);
// a device context copies what is selected into it, so deleting a selected object is harmless.
//
// Text: UTF-16 buffers (const ushort*, char16_t) and wide literals (L"...", UTF-32 on Linux)
// both work; pass a UTF-16 buffer without casting it to LPCWSTR.
#pragma once

#include "WinTypes.h"

#include <QColor>
#include <QFont>
#include <QPen>
#include <QBrush>
#include <QString>

class QPainter;

typedef DWORD COLORREF;
typedef void* HGDIOBJ;
typedef struct HPEN__* HPEN;
typedef struct HBRUSH__* HBRUSH;
typedef struct HFONT__* HFONT;
typedef const wchar_t* LPCWSTR;
typedef wchar_t* LPWSTR;

constexpr COLORREF RGB(int r, int g, int b)
{
    return COLORREF((r & 0xff) | ((g & 0xff) << 8) | ((b & 0xff) << 16));
}
constexpr int GetRValue(COLORREF c)
{
    return int(c & 0xff);
}
constexpr int GetGValue(COLORREF c)
{
    return int((c >> 8) & 0xff);
}
constexpr int GetBValue(COLORREF c)
{
    return int((c >> 16) & 0xff);
}

// Background modes (SetBkMode).
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Pen styles (CreatePen).
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;

// Stock objects (GetStockObject).
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int DEFAULT_GUI_FONT = 17;

// Font weights and character sets (CreateFontW).
constexpr int FW_DONTCARE = 0;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr DWORD ANSI_CHARSET = 0;
constexpr DWORD DEFAULT_CHARSET = 1;
constexpr DWORD GB2312_CHARSET = 134;

// DrawTextW formats.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_EDITCONTROL = 0x2000;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

// The device context of one paint. Not thread-safe: it lives on the thread that paints.
// State starts as GDI's: black 1-pixel pen, white brush, default font, black text,
// white background drawn behind text (OPAQUE).
class CWinDC {
public:
    explicit CWinDC(QPainter* pPainter);
    ~CWinDC();
    CWinDC(const CWinDC&) = delete;
    CWinDC& operator=(const CWinDC&) = delete;

    HDC GetHDC() { return reinterpret_cast<HDC>(this); }
    // Null for a null handle.
    static CWinDC* FromHDC(HDC hDC) { return reinterpret_cast<CWinDC*>(hDC); }

    QPainter* Painter() const { return m_pPainter; }
    const QPen& CurrentPen() const { return m_pen; }
    const QBrush& CurrentBrush() const { return m_brush; }
    const QFont& CurrentFont() const { return m_font; }
    COLORREF TextColor() const { return m_crText; }
    COLORREF BkColor() const { return m_crBk; }
    int BkMode() const { return m_nBkMode; }

private:
    friend HGDIOBJ SelectObject(HDC, HGDIOBJ);
    friend COLORREF SetTextColor(HDC, COLORREF);
    friend COLORREF SetBkColor(HDC, COLORREF);
    friend int SetBkMode(HDC, int);

    QPainter* m_pPainter;
    QPen m_pen;
    QBrush m_brush;
    QFont m_font;
    HGDIOBJ m_hPen; // handles last selected, returned by the next SelectObject of the kind
    HGDIOBJ m_hBrush;
    HGDIOBJ m_hFont;
    COLORREF m_crText;
    COLORREF m_crBk;
    int m_nBkMode;
};

// Objects. Null on a bad argument.
HFONT CreateFontW(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, DWORD bItalic,
                  DWORD bUnderline, DWORD bStrikeOut, DWORD nCharSet, DWORD nOutPrecision, DWORD nClipPrecision,
                  DWORD nQuality, DWORD nPitchAndFamily, LPCWSTR pszFaceName);
HFONT CreateFontW(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, DWORD bItalic,
                  DWORD bUnderline, DWORD bStrikeOut, DWORD nCharSet, DWORD nOutPrecision, DWORD nClipPrecision,
                  DWORD nQuality, DWORD nPitchAndFamily, const ushort* pszFaceName);
HFONT CreateFontW(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, DWORD bItalic,
                  DWORD bUnderline, DWORD bStrikeOut, DWORD nCharSet, DWORD nOutPrecision, DWORD nClipPrecision,
                  DWORD nQuality, DWORD nPitchAndFamily, const char16_t* pszFaceName);
HPEN CreatePen(int nStyle, int nWidth, COLORREF crColor);
HBRUSH CreateSolidBrush(COLORREF crColor);
// Stock objects are shared and never deleted; null for an unknown index.
HGDIOBJ GetStockObject(int nIndex);
// Returns the object of the same kind that was selected before, null on failure.
HGDIOBJ SelectObject(HDC hDC, HGDIOBJ hObject);
// FALSE for null; stock objects are left alone (TRUE).
BOOL DeleteObject(HGDIOBJ hObject);

// State. Each returns the previous value (CLR_INVALID / 0 without a device context).
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
COLORREF SetTextColor(HDC hDC, COLORREF crColor);
COLORREF SetBkColor(HDC hDC, COLORREF crColor);
int SetBkMode(HDC hDC, int nMode);

// Shapes within (left, top) - (right, bottom), right and bottom excluded, outlined with the
// pen and filled with the brush.
BOOL Ellipse(HDC hDC, int nLeft, int nTop, int nRight, int nBottom);
BOOL Rectangle(HDC hDC, int nLeft, int nTop, int nRight, int nBottom);

// Draws (or with DT_CALCRECT only measures, widening/heightening *pRect) the text in the
// selected font and text colour; nCount -1 means up to the terminator.
// Returns the height of the text, 0 on failure.
int DrawTextW(HDC hDC, LPCWSTR pszText, int nCount, RECT* pRect, UINT uFormat);
int DrawTextW(HDC hDC, const ushort* pszText, int nCount, RECT* pRect, UINT uFormat);
int DrawTextW(HDC hDC, const char16_t* pszText, int nCount, RECT* pRect, UINT uFormat);
int DrawTextW(HDC hDC, const QString& strText, RECT* pRect, UINT uFormat);
