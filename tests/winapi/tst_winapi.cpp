// The Win32 shims: GDI drawing into a picture, programs and documents, the file manager over
// D-Bus, language ids, stay-on-top, local address and port test.
#include "WinApi.h"

#include <QApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QNetworkInterface>
#include <QPainter>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QWidget>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The private session bus the test runs against, or none.
QString g_strBusAddress;

// Background colour for most tests; a pixel still equal to it was never painted.
const QRgb WHITE = qRgb(255, 255, 255);

// Counts the pixels exactly equal to rgb inside rcArea, right and bottom edges included, since
// QRect::right() is left + width - 1. For example, QRect(18, 10, 5, 1) covers x 18..22 on row 10.
// Only exact matches count, so anti-aliased edge pixels in a blended colour are not counted.
int CountPixels(const QImage& image, QRgb rgb, const QRect& rcArea)
{
    int nCount = 0;
    for (int y = rcArea.top(); y <= rcArea.bottom(); ++y) {
        for (int x = rcArea.left(); x <= rcArea.right(); ++x) {
            if (image.pixel(x, y) == rgb) {
                ++nCount;
            }
        }
    }
    return nCount;
}

// Format_RGB32 makes pixel() return opaque values, so they compare equal to qRgb() colours.
QImage MakeImage(QRgb rgbFill, int nWidth = 60, int nHeight = 60)
{
    QImage image(nWidth, nHeight, QImage::Format_RGB32);
    image.fill(rgbFill);
    return image;
}

} // namespace

// Stands in for the desktop: records what QDesktopServices was asked to open.
class CUrlRecorder : public QObject {
    Q_OBJECT
public:
    // The URLs in the order they were asked for; the object lives as long as the test, so each
    // test that checks it clears it first.
    QList<QUrl> m_lstUrls;
public slots:
    // The slot name must stay "Open": initTestCase registers it by that string and
    // QDesktopServices calls it by name.
    void Open(const QUrl& url) { m_lstUrls.append(url); }
};

// A file manager on the private session bus.
class CFakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList m_lstShown;
public slots:
    // Exported with ExportAllSlots under the interface named in Q_CLASSINFO. URIs from every call
    // add up, so a test can count how many items were shown.
    void ShowItems(const QStringList& lstUris, const QString& strStartupId)
    {
        Q_UNUSED(strStartupId);
        m_lstShown += lstUris;
    }
};

// QTest runs the private slots in the order they are declared. Fixtures shared by all of them live
// in m_recorder and m_dir.
class TestWinApi : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void rectangleOutlineAndFill();
    void ellipseWithHollowBrush();
    void filledHandleCoversItsBox();
    void selectReturnsPreviousObject();
    void deletedSelectedObjectIsHarmless();
    void painterStateRestored();
    void drawTextWrapsAndClips();
    void drawTextCalcRect_data();
    void drawTextCalcRect();
    void drawTextBackgroundMode();
    void textAsUtf16AndWide();
    void createFontSizesAndFaces();
    void nullDeviceContext();

    void urlFromText_data();
    void urlFromText();
    void openGoesToDesktop();
    void startProgramPassesArgumentsVerbatim();
    void startProgramFailures();
    void showInFolderOverDBus();
    void showInFolderFallsBackToFolder();

    void langIdFromLocale_data();
    void langIdFromLocale();
    void topMostKeepsVisibility();
    void localAddressIsBindable();
    void portFreeTest();

private:
    // Receives every file and https open requested during the whole run.
    CUrlRecorder m_recorder;
    // Scratch directory for the whole run, removed when the test object is destroyed; files a test
    // creates stay there for later tests.
    QTemporaryDir m_dir;
};

void TestWinApi::initTestCase()
{
    // With these handlers, file and https opens go to the recorder instead of a real desktop
    // application. Other schemes are not routed.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_recorder, "Open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_recorder, "Open");
}

void TestWinApi::cleanupTestCase()
{
    // Unregistered before m_recorder is destroyed, so QDesktopServices keeps no handler pointing
    // at a dead object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

// ---- GDI

void TestWinApi::rectangleOutlineAndFill()
{
    QImage image = MakeImage(WHITE);
    QPainter painter(&image);
    CWinDC dc(&painter);
    HDC hDC = dc.GetHDC();
    HPEN hPen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HBRUSH hBrush = CreateSolidBrush(RGB(0, 0, 255));
    // The previous objects are kept so they can be selected back before the created pen and brush
    // are deleted.
    HGDIOBJ hOldPen = SelectObject(hDC, hPen);
    HGDIOBJ hOldBrush = SelectObject(hDC, hBrush);
    // The box runs from 10 to 20; pixels 10..19 are drawn on each side.
    QVERIFY(Rectangle(hDC, 10, 10, 20, 20));
    SelectObject(hDC, hOldPen);
    SelectObject(hDC, hOldBrush);
    QVERIFY(DeleteObject(hPen));
    QVERIFY(DeleteObject(hBrush));
    painter.end();

    const QRgb RED = qRgb(255, 0, 0), BLUE = qRgb(0, 0, 255);
    // The outline runs on left..right-1 and top..bottom-1; right and bottom stay out.
    QCOMPARE(image.pixel(10, 10), RED);
    QCOMPARE(image.pixel(19, 19), RED);
    QCOMPARE(image.pixel(10, 15), RED);
    QCOMPARE(image.pixel(19, 15), RED);
    QCOMPARE(image.pixel(15, 15), BLUE);
    QCOMPARE(image.pixel(20, 15), WHITE);
    QCOMPARE(image.pixel(15, 20), WHITE);
    QCOMPARE(image.pixel(9, 9), WHITE);
    // The outline of a 10 x 10 square is 4 * 10 - 4 = 36 pixels. The fill inside is 8 x 8 = 64
    // pixels.
    QCOMPARE(CountPixels(image, RED, image.rect()), 36);
    QCOMPARE(CountPixels(image, BLUE, image.rect()), 64);
}

void TestWinApi::ellipseWithHollowBrush()
{
    QImage image = MakeImage(WHITE);
    QPainter painter(&image);
    CWinDC dc(&painter);
    HDC hDC = dc.GetHDC();
    HPEN hPen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    SelectObject(hDC, hPen);
    SelectObject(hDC, GetStockObject(HOLLOW_BRUSH));
    // The box covers x and y 10..30 with its centre at 20. Each side probe looks at five pixels,
    // 18..22, across where the curve meets the box.
    QVERIFY(Ellipse(hDC, 10, 10, 31, 31));
    DeleteObject(hPen);
    painter.end();

    const QRgb RED = qRgb(255, 0, 0);
    QVERIFY(CountPixels(image, RED, QRect(18, 10, 5, 1)) > 0);  // top
    QVERIFY(CountPixels(image, RED, QRect(18, 30, 5, 1)) > 0);  // bottom
    QVERIFY(CountPixels(image, RED, QRect(10, 18, 1, 5)) > 0);  // left
    QVERIFY(CountPixels(image, RED, QRect(30, 18, 1, 5)) > 0);  // right
    QCOMPARE(image.pixel(20, 20), WHITE);                       // hollow
    QCOMPARE(image.pixel(10, 10), WHITE);                       // corners of the box stay out
    // Rows 31..59 and, on the next line, columns 31..59: the box's exclusive right and bottom
    // edges stay unpainted.
    QCOMPARE(CountPixels(image, RED, QRect(0, 31, 60, 29)), 0); // nothing past the box
    QCOMPARE(CountPixels(image, RED, QRect(31, 0, 29, 60)), 0);
}

void TestWinApi::filledHandleCoversItsBox()
{
    // The calibration dialog's handles: brush and pen of one colour, a 10 x 10 box.
    QImage image = MakeImage(qRgb(0, 0, 0));
    QPainter painter(&image);
    CWinDC dc(&painter);
    HDC hDC = dc.GetHDC();
    const COLORREF crGreen = RGB(84, 209, 87);
    HPEN hPen = CreatePen(PS_SOLID, 1, crGreen);
    HBRUSH hBrush = CreateSolidBrush(crGreen);
    SelectObject(hDC, hPen);
    SelectObject(hDC, hBrush);
    const int cx = 30, top = 20;
    // The box is (25, 15)..(35, 25). Because the outline and the fill share one colour, they form
    // a solid 10 x 10 = 100 pixel block. The second count shows all 100 pixels lie inside the box.
    QVERIFY(Rectangle(hDC, cx - 5, top - 5, cx + 5, top + 5));
    DeleteObject(hPen);
    DeleteObject(hBrush);
    painter.end();
    const QRgb GREEN = qRgb(84, 209, 87);
    QCOMPARE(CountPixels(image, GREEN, image.rect()), 100);
    QCOMPARE(CountPixels(image, GREEN, QRect(cx - 5, top - 5, 10, 10)), 100);
}

void TestWinApi::selectReturnsPreviousObject()
{
    QImage image = MakeImage(WHITE);
    QPainter painter(&image);
    CWinDC dc(&painter);
    HDC hDC = dc.GetHDC();
    HPEN hPen = CreatePen(PS_DASH, 1, RGB(1, 2, 3));
    HFONT hFont = CreateFontW(14, 0, 0, 0, 400, 0, 0, 0, 134, 0, 0, 2, 49, L"Arial");
    QVERIFY(hPen != nullptr && hFont != nullptr);

    // A fresh device context starts with the stock black pen, and SelectObject returns that stock
    // handle itself.
    QCOMPARE(SelectObject(hDC, hPen), GetStockObject(BLACK_PEN));
    QCOMPARE(dc.CurrentPen().style(), Qt::DashLine);
    QCOMPARE(dc.CurrentPen().color(), QColor(1, 2, 3));
    // The initial font is the stock DEFAULT_GUI_FONT.
    QCOMPARE(SelectObject(hDC, hFont), GetStockObject(DEFAULT_GUI_FONT));
    QCOMPARE(SelectObject(hDC, GetStockObject(NULL_PEN)), HGDIOBJ(hPen));
    QCOMPARE(dc.CurrentPen().style(), Qt::NoPen);
    // The initial brush is the stock white brush, so selecting it returns itself.
    QCOMPARE(SelectObject(hDC, GetStockObject(WHITE_BRUSH)), GetStockObject(WHITE_BRUSH));
    QCOMPARE(SelectObject(hDC, nullptr), HGDIOBJ(nullptr));
    QCOMPARE(SelectObject(nullptr, hPen), HGDIOBJ(nullptr));

    // The text colour starts black, and each call returns the previous colour.
    QCOMPARE(SetTextColor(hDC, RGB(255, 255, 0)), RGB(0, 0, 0));
    QCOMPARE(SetTextColor(hDC, RGB(1, 1, 1)), RGB(255, 255, 0));
    // The background mode starts OPAQUE.
    QCOMPARE(SetBkMode(hDC, TRANSPARENT), OPAQUE);
    QCOMPARE(SetBkMode(hDC, OPAQUE), TRANSPARENT);
    // A mode other than OPAQUE or TRANSPARENT returns 0 and leaves the mode as it was.
    QCOMPARE(SetBkMode(hDC, 7), 0);
    QCOMPARE(dc.BkMode(), OPAQUE);

    // Both objects are deselected by now, so these deletes free objects that are no longer in use.
    QVERIFY(DeleteObject(hPen));
    QVERIFY(DeleteObject(hFont));
    // Stock objects survive a delete and stay usable.
    QVERIFY(DeleteObject(GetStockObject(BLACK_PEN)));
    QCOMPARE(SelectObject(hDC, GetStockObject(BLACK_PEN)), GetStockObject(NULL_PEN));
    QVERIFY(!DeleteObject(nullptr));
    // An unknown stock index gives null, as does a negative pen width on the next line.
    QCOMPARE(GetStockObject(99), HGDIOBJ(nullptr));
    QCOMPARE(CreatePen(PS_SOLID, -1, 0), HPEN(nullptr));
}

void TestWinApi::deletedSelectedObjectIsHarmless()
{
    QImage image = MakeImage(WHITE);
    QPainter painter(&image);
    CWinDC dc(&painter);
    HDC hDC = dc.GetHDC();
    HBRUSH hBrush = CreateSolidBrush(RGB(0, 128, 0));
    SelectObject(hDC, hBrush);
    SelectObject(hDC, GetStockObject(NULL_PEN));
    // The brush is deleted while it is still selected; the draw below must still succeed and use
    // its colour.
    QVERIFY(DeleteObject(hBrush));
    // The box is 0..11 wide; with a null pen the fill covers 0..9, so 10 x 10 = 100 pixels.
    QVERIFY(Rectangle(hDC, 0, 0, 11, 11));
    painter.end();
    // A null pen leaves the brush one pixel short on the right and bottom, as GDI does.
    QCOMPARE(CountPixels(image, qRgb(0, 128, 0), image.rect()), 100);
}

void TestWinApi::painterStateRestored()
{
    QImage image = MakeImage(WHITE);
    QPainter painter(&image);
    // The caller's painter state is set before CWinDC wraps it. The checks below show that GDI
    // drawing leaves the pen, brush, hint and clipping as they were.
    painter.setPen(QPen(Qt::magenta, 3));
    painter.setBrush(Qt::cyan);
    painter.setRenderHint(QPainter::Antialiasing, true);
    CWinDC dc(&painter);
    QVERIFY(Rectangle(dc.GetHDC(), 1, 1, 5, 5));
    RECT rc = {0, 0, 50, 20};
    QVERIFY(DrawTextW(dc.GetHDC(), QStringLiteral("x"), &rc, DT_NOCLIP) > 0);
    QCOMPARE(painter.pen().color(), QColor(Qt::magenta));
    QCOMPARE(painter.pen().width(), 3);
    QCOMPARE(painter.brush().color(), QColor(Qt::cyan));
    QVERIFY(painter.testRenderHint(QPainter::Antialiasing));
    QVERIFY(!painter.hasClipping());
}

void TestWinApi::drawTextWrapsAndClips()
{
    QImage image = MakeImage(qRgb(0, 0, 0), 120, 120);
    QPainter painter(&image);
    CWinDC dc(&painter);
    HDC hDC = dc.GetHDC();
    // Transparent mode paints only the glyphs, so every yellow pixel comes from the text.
    SetBkMode(hDC, TRANSPARENT);
    SetTextColor(hDC, RGB(255, 255, 0));
    HFONT hFont = CreateFontW(14, 0, 0, 0, 400, 0, 0, 0, 134, 0, 0, 3, 49, L"Arial");
    HGDIOBJ hOldFont = SelectObject(hDC, hFont);
    // The rectangle covers 5..64 on both axes. The probes check a band for the first line (y
    // 5..18) and one lower (y 35..48).
    RECT rc = {5, 5, 65, 65};
    // A length of -1 reads up to the terminator.
    const int nHeight = DrawTextW(hDC, L"Hello World Hello World Hello World Hello World Hello World", -1, &rc,
                                  DT_EDITCONTROL | DT_WORDBREAK);
    SelectObject(hDC, hOldFont);
    DeleteObject(hFont);
    painter.end();

    const QRgb YELLOW = qRgb(255, 255, 0);
    // With a 14-pixel cell, a height over 40 needs at least three lines.
    QVERIFY(nHeight > 40); // several lines
    // Text in the first and in a lower line, nothing outside the rectangle.
    QVERIFY(CountPixels(image, YELLOW, QRect(5, 5, 60, 14)) > 0);
    QVERIFY(CountPixels(image, YELLOW, QRect(5, 35, 60, 14)) > 0);
    // These three regions surround the rectangle on the right, bottom and left. Any yellow in them
    // would mean clipping failed.
    QCOMPARE(CountPixels(image, YELLOW, QRect(65, 0, 55, 120)), 0);
    QCOMPARE(CountPixels(image, YELLOW, QRect(0, 65, 120, 55)), 0);
    QCOMPARE(CountPixels(image, YELLOW, QRect(0, 0, 5, 120)), 0);
}

void TestWinApi::drawTextCalcRect_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("format");
    QTest::addColumn<int>("minLines");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<bool>("widerThanRect");
    // A path with no blanks: only edit-control breaking can split it inside a word.
    const QString strPath = QStringLiteral("/home/user/Ostrana/Screenshot/picture20240501_100000123.jpeg");
    QTest::newRow("one short line") << "Speed x2" << uint(DT_EDITCONTROL | DT_WORDBREAK) << 1 << 1 << false;
    QTest::newRow("path broken like an edit control")
        << strPath << uint(DT_EDITCONTROL | DT_WORDBREAK | DT_CALCRECT) << 2 << 10 << false;
    // Plain word break never splits a word, so the measured rectangle grows wider than 130.
    QTest::newRow("plain word break keeps a long word")
        << "picture_20240501_100000123_taken_by_the_gate_camera" << uint(DT_WORDBREAK) << 1 << 1 << true;
    // "\n" and "\r\n" each start a new line.
    QTest::newRow("line breaks") << "one\ntwo\r\nthree" << uint(DT_WORDBREAK) << 3 << 3 << false;
    QTest::newRow("single line ignores breaks") << "one\ntwo" << uint(DT_SINGLELINE) << 1 << 1 << false;
}

void TestWinApi::drawTextCalcRect()
{
    QFETCH(QString, text);
    QFETCH(uint, format);
    QFETCH(int, minLines);
    QFETCH(int, maxLines);
    QFETCH(bool, widerThanRect);
    QImage image = MakeImage(WHITE, 200, 200);
    const QImage imageBefore = image;
    QPainter painter(&image);
    CWinDC dc(&painter);
    HDC hDC = dc.GetHDC();
    HFONT hFont = CreateFontW(14, 0, 0, 0, 400, 0, 0, 0, 134, 0, 0, 2, 49, L"Arial");
    SelectObject(hDC, hFont);
    // The line height comes from the font the device context now holds, so the limits follow
    // whatever face is installed.
    const int nLineHeight = QFontMetrics(dc.CurrentFont()).height();
    // A 120-wide, 5-tall rectangle: the height it reports comes from the text, not from the
    // rectangle.
    RECT rc = {10, 20, 130, 25};
    // DT_CALCRECT is added to every row; one row already has it, and adding it again changes
    // nothing.
    const int nHeight = DrawTextW(hDC, text, &rc, format | DT_CALCRECT);
    DeleteObject(hFont);
    painter.end();

    QCOMPARE(image, imageBefore); // measuring draws nothing
    QCOMPARE(rc.left, 10);
    QCOMPARE(rc.top, 20);
    QCOMPARE(rc.bottom - rc.top, nHeight);
    // One pixel of slack each way. For example, a 17-pixel line over three lines must give a
    // height from 50 to 52.
    QVERIFY2(nHeight >= minLines * nLineHeight - 1 && nHeight <= maxLines * nLineHeight + 1,
             qPrintable(QStringLiteral("height %1, line %2").arg(nHeight).arg(nLineHeight)));
    // rc.right only goes past 130 when a word cannot be broken to fit.
    QCOMPARE(rc.right > 130, widerThanRect);
}

void TestWinApi::drawTextBackgroundMode()
{
    // A fresh image and device context for each mode keeps the two results apart.
    for (int nMode : {OPAQUE, TRANSPARENT}) {
        QImage image = MakeImage(qRgb(0, 0, 0), 100, 40);
        QPainter painter(&image);
        CWinDC dc(&painter);
        HDC hDC = dc.GetHDC();
        SetBkMode(hDC, nMode);
        SetBkColor(hDC, RGB(0, 0, 255));
        SetTextColor(hDC, RGB(255, 255, 255));
        RECT rc = {0, 0, 100, 40};
        QVERIFY(DrawTextW(hDC, QStringLiteral("Paused"), &rc, DT_SINGLELINE) > 0);
        painter.end();
        const int nBlue = CountPixels(image, qRgb(0, 0, 255), image.rect());
        // Opaque mode fills behind the glyphs with the blue background colour; transparent mode
        // leaves no blue at all.
        QVERIFY2(nMode == OPAQUE ? nBlue > 50 : nBlue == 0, qPrintable(QString::number(nBlue)));
    }
}

void TestWinApi::textAsUtf16AndWide()
{
    QImage image = MakeImage(WHITE);
    QPainter painter(&image);
    CWinDC dc(&painter);
    HDC hDC = dc.GetHDC();
    // The on-screen text arrives as a UTF-16 buffer; wide literals are UTF-32 here.
    const QString strText = QString::fromUtf8("已暂停 Paused");
    // The buffer is zero-filled. The copy of size + 1 units brings the terminator along, and the
    // text's 10 units fit easily in 64.
    ushort aBuffer[64] = {};
    memcpy(aBuffer, strText.utf16(), size_t(strText.size() + 1) * sizeof(ushort));
    RECT rcUtf16 = {0, 0, 500, 10};
    RECT rcWide = rcUtf16;
    RECT rcCount = rcUtf16;
    RECT rcShort = rcUtf16;
    // Four measurements of the same text: the UTF-16 buffer read to its terminator, the wide
    // literal, the buffer with an explicit count, and only its first three units, which are the
    // Chinese characters.
    DrawTextW(hDC, aBuffer, -1, &rcUtf16, DT_CALCRECT | DT_SINGLELINE);
    DrawTextW(hDC, L"已暂停 Paused", -1, &rcWide, DT_CALCRECT | DT_SINGLELINE);
    DrawTextW(hDC, aBuffer, strText.size(), &rcCount, DT_CALCRECT | DT_SINGLELINE);
    DrawTextW(hDC, aBuffer, 3, &rcShort, DT_CALCRECT | DT_SINGLELINE);
    painter.end();
    QCOMPARE(rcUtf16.right, rcWide.right);
    QCOMPARE(rcUtf16.right, rcCount.right);
    QVERIFY(rcShort.right < rcUtf16.right);
    // Guards against every measurement being zero, which would make the equal widths above prove
    // nothing.
    QVERIFY(rcUtf16.right > 20);
}

void TestWinApi::createFontSizesAndFaces()
{
    QImage image = MakeImage(WHITE);
    QPainter painter(&image);
    CWinDC dc(&painter);
    HDC hDC = dc.GetHDC();

    // A positive height is the whole cell, a negative one the character height.
    HFONT hCell = CreateFontW(14, 0, 0, 0, 400, 0, 0, 0, 134, 0, 0, 2, 49, L"Arial");
    SelectObject(hDC, hCell);
    const QFontMetricsF fmCell(dc.CurrentFont());
    // For a 14-pixel cell, ascent + descent must fall between 11 and 14.5.
    QVERIFY2(fmCell.ascent() + fmCell.descent() <= 14.5, qPrintable(QString::number(fmCell.height())));
    QVERIFY(fmCell.ascent() + fmCell.descent() >= 11);
    QCOMPARE(dc.CurrentFont().weight(), int(QFont::Normal));
    // Either Arial itself or a Liberation family standing in for it is accepted.
    QVERIFY(QFontInfo(dc.CurrentFont()).family().contains(QLatin1String("Liberation"), Qt::CaseInsensitive)
            || QFontInfo(dc.CurrentFont()).family() == QLatin1String("Arial"));

    // A height of -20 becomes pixel size 20. The sixth argument, 1, turns on italic, and FW_BOLD
    // maps to QFont::Bold. The u"" literal exercises the char16_t overload.
    HFONT hEm = CreateFontW(-20, 0, 0, 0, FW_BOLD, 1, 0, 0, 0, 0, 0, 0, 0, u"Arial");
    SelectObject(hDC, hEm);
    QCOMPARE(dc.CurrentFont().pixelSize(), 20);
    QCOMPARE(dc.CurrentFont().weight(), int(QFont::Bold));
    QVERIFY(dc.CurrentFont().italic());

    // The Windows Song face becomes an installed Chinese family.
    HFONT hSong = CreateFontW(14, 0, 0, 0, 400, 0, 0, 0, 134, 0, 0, 2, 49, L"宋体");
    SelectObject(hDC, hSong);
    // Only checked as a member of the font's family list, which also holds fallbacks.
    QVERIFY(dc.CurrentFont().families().contains(QStringLiteral("Noto Sans CJK SC")));
    // The default font is selected back before the three created fonts are deleted.
    SelectObject(hDC, GetStockObject(DEFAULT_GUI_FONT));
    DeleteObject(hCell);
    DeleteObject(hEm);
    DeleteObject(hSong);
    painter.end();
}

void TestWinApi::nullDeviceContext()
{
    RECT rc = {0, 0, 10, 10};
    QVERIFY(!Rectangle(nullptr, 0, 0, 5, 5));
    QVERIFY(!Ellipse(nullptr, 0, 0, 5, 5));
    QCOMPARE(DrawTextW(nullptr, L"x", -1, &rc, 0), 0);
    // A null device context gives CLR_INVALID for the colour and 0 for the mode.
    QCOMPARE(SetTextColor(nullptr, 0), CLR_INVALID);
    QCOMPARE(SetBkMode(nullptr, TRANSPARENT), 0);
    // A device context whose paint has ended draws nothing.
    QImage image = MakeImage(WHITE);
    QPainter painter(&image);
    CWinDC dc(&painter);
    // The painter is ended while the device context still wraps it.
    painter.end();
    QVERIFY(!Rectangle(dc.GetHDC(), 0, 0, 5, 5));
    QCOMPARE(DrawTextW(dc.GetHDC(), L"x", -1, &rc, 0), 0);
}

// ---- Shell

void TestWinApi::urlFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("localFile");
    // Blanks in a file path must stay in the local file name.
    QTest::newRow("manual with blanks") << "/opt/ostrana/Ostrana Player V7.2.0_EN.pdf"
                                        << "file"
                                        << "/opt/ostrana/Ostrana Player V7.2.0_EN.pdf";
    // "#" and "?" stay part of the file name and do not turn into a fragment or query.
    QTest::newRow("hash and question mark are file name") << "/data/a#1?.mp4"
                                                          << "file"
                                                          << "/data/a#1?.mp4";
    QTest::newRow("non-ASCII and quotes")
        << QString::fromUtf8("/数据/\"录像\" 'x'") << "file" << QString::fromUtf8("/数据/\"录像\" 'x'");
    QTest::newRow("leading blank") << "/tmp/ lead"
                                   << "file"
                                   << "/tmp/ lead";
    // Addresses with a scheme keep that scheme and must convert back to the exact same text.
    QTest::newRow("web address") << "https://example.org/help?x=1#top"
                                 << "https"
                                 << "";
    QTest::newRow("stream address") << "rtsp://10.0.0.5:554/live/ch1"
                                    << "rtsp"
                                    << "";
}

void TestWinApi::urlFromText()
{
    QFETCH(QString, text);
    QFETCH(QString, scheme);
    QFETCH(QString, localFile);
    const QUrl url = ShellUrlFromText(text);
    QVERIFY(url.isValid());
    QCOMPARE(url.scheme(), scheme);
    // File URLs are compared by their decoded local path; other URLs by their text.
    if (scheme == QLatin1String("file")) {
        QCOMPARE(url.toLocalFile(), localFile);
    } else {
        QCOMPARE(url.toString(), text);
    }
}

void TestWinApi::openGoesToDesktop()
{
    // The recorder is shared by all tests, so earlier opens are cleared.
    m_recorder.m_lstUrls.clear();
    // The folder is never created, so this success does not depend on the path existing.
    const QString strFolder = m_dir.filePath(QString::fromUtf8("out dir 录像"));
    QVERIFY(ShellOpen(strFolder));
    QVERIFY(ShellOpen(QStringLiteral("https://example.org/manual")));
    QCOMPARE(m_recorder.m_lstUrls.size(), 2);
    QCOMPARE(m_recorder.m_lstUrls.at(0).toLocalFile(), strFolder);
    QCOMPARE(m_recorder.m_lstUrls.at(1), QUrl(QStringLiteral("https://example.org/manual")));
    // An empty path fails and reaches no handler: the count stays at 2.
    QVERIFY(!ShellOpen(QString()));
    QCOMPARE(m_recorder.m_lstUrls.size(), 2);
}

void TestWinApi::startProgramPassesArgumentsVerbatim()
{
    const QString strShell = QStandardPaths::findExecutable(QStringLiteral("sh"));
    QVERIFY(!strShell.isEmpty());
    const QString strOut = m_dir.filePath(QStringLiteral("args.txt"));
    const QString strTrap = m_dir.filePath(QStringLiteral("trap"));
    // Quotes, $(...), ";", blanks and "*" would each change or run something if a shell read them.
    // The trap file appears only if one of them was run.
    const QStringList lstArgs = {
        QStringLiteral("2"),
        QString::fromUtf8("/data/录像 01/\"gate\".mp4"),
        QStringLiteral("$(touch %1)").arg(strTrap),
        QStringLiteral("; touch %1").arg(strTrap),
        QStringLiteral("  leading and trailing  "),
        QStringLiteral("*"),
    };
    // The script writes each argument it got on a line of its own, then marks the end.
    QStringList lstShellArgs = {QStringLiteral("-c"),
                                QStringLiteral("printf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0\""), strOut};
    // For sh -c, strOut becomes $0 and the listed arguments become "$@". The script writes to
    // $0.tmp and then renames it, so once strOut exists its content is complete.
    lstShellArgs += lstArgs;
    // The call does not wait for the program, so the test polls for the output for up to 10 s.
    QVERIFY(ShellStartProgram(strShell, lstShellArgs));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(strOut), 10000);
    QFile file(strOut);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString strGot = QString::fromUtf8(file.readAll());
    // One line per argument, exactly as given: blanks kept, "*" not expanded, nothing substituted.
    QCOMPARE(strGot, lstArgs.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    QVERIFY(!QFile::exists(strTrap));
}

void TestWinApi::startProgramFailures()
{
    // An empty program, a missing file and a file with no execute permission all fail.
    QVERIFY(!ShellStartProgram(QString(), {}));
    QVERIFY(!ShellStartProgram(m_dir.filePath(QStringLiteral("no such program")), {QStringLiteral("2")}));
    const QString strNotExecutable = m_dir.filePath(QStringLiteral("plain.txt"));
    QFile file(strNotExecutable);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(!ShellStartProgram(strNotExecutable, {}));
}

void TestWinApi::showInFolderOverDBus()
{
    // Skipped when main could not start a private bus.
    if (g_strBusAddress.isEmpty()) {
        QSKIP("no dbus-daemon to run a private session bus");
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.isConnected());
    CFakeFileManager fileManager;
    // The object and then the service name are registered on the private bus, and
    // ShellShowInFolder finds it there.
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    // A blank, "#" and non-ASCII in the name test that the URI sent over D-Bus decodes back to the
    // same path.
    const QString strFile = m_dir.filePath(QString::fromUtf8("picture 录像#1.jpeg"));
    QFile file(strFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    m_recorder.m_lstUrls.clear();
    QVERIFY(ShellShowInFolder(strFile));
    QCOMPARE(fileManager.m_lstShown.size(), 1);
    QCOMPARE(QUrl(fileManager.m_lstShown.first()).toLocalFile(), strFile);
    // When the file manager answers, nothing goes to the folder-open fallback.
    QVERIFY(m_recorder.m_lstUrls.isEmpty());

    // Removing the service leaves no file manager for showInFolderFallsBackToFolder, which runs
    // next.
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

void TestWinApi::showInFolderFallsBackToFolder()
{
    // No file manager on the bus (or no bus at all): the folder opens instead.
    const QString strFile = m_dir.filePath(QStringLiteral("snap shot.bmp"));
    QFile file(strFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    m_recorder.m_lstUrls.clear();
    QVERIFY(ShellShowInFolder(strFile));
    QCOMPARE(m_recorder.m_lstUrls.size(), 1);
    // The fallback opens the file's absolute folder.
    QCOMPARE(m_recorder.m_lstUrls.first().toLocalFile(), QFileInfo(strFile).absolutePath());

    m_recorder.m_lstUrls.clear();
    // A missing file and an empty path fail without opening anything.
    QVERIFY(!ShellShowInFolder(m_dir.filePath(QStringLiteral("missing.bmp"))));
    QVERIFY(!ShellShowInFolder(QString()));
    QVERIFY(m_recorder.m_lstUrls.isEmpty());
}

// ---- System

void TestWinApi::langIdFromLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("langId");
    // Chinese locales map to one of two ids depending on the territory; every other locale, C
    // included, gets 1033.
    QTest::newRow("zh_CN") << "zh_CN" << 2052;
    QTest::newRow("zh_SG") << "zh_SG" << 2052;
    QTest::newRow("zh alone") << "zh" << 2052;
    QTest::newRow("zh_TW") << "zh_TW" << 1028;
    QTest::newRow("zh_HK") << "zh_HK" << 1028;
    QTest::newRow("en_US") << "en_US" << 1033;
    QTest::newRow("en_GB") << "en_GB" << 1033;
    QTest::newRow("de_DE") << "de_DE" << 1033;
    QTest::newRow("C") << "C" << 1033;
}

void TestWinApi::langIdFromLocale()
{
    QFETCH(QString, locale);
    QFETCH(int, langId);
    QCOMPARE(int(LangIdFromLocale(QLocale(locale))), langId);
}

void TestWinApi::topMostKeepsVisibility()
{
    QWidget shown;
    shown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown));
    // Making a shown window topmost, repeating it, and clearing it again all succeed, and the
    // window stays visible throughout.
    QVERIFY(SetWindowTopMost(&shown, true));
    QVERIFY(IsWindowTopMost(&shown));
    QVERIFY(shown.isVisible());
    QVERIFY(SetWindowTopMost(&shown, true)); // again: no change
    QVERIFY(SetWindowTopMost(&shown, false));
    QVERIFY(!IsWindowTopMost(&shown));
    QVERIFY(shown.isVisible());

    QWidget hidden;
    // A hidden widget takes the flag without being shown.
    QVERIFY(SetWindowTopMost(&hidden, true));
    QVERIFY(IsWindowTopMost(&hidden));
    QVERIFY(!hidden.isVisible());
    QVERIFY(!SetWindowTopMost(nullptr, true));
    QVERIFY(!IsWindowTopMost(nullptr));
}

void TestWinApi::localAddressIsBindable()
{
    // Preset to a non-address, so the checks below prove the value was written.
    QString strAddress = QStringLiteral("stale");
    QVERIFY(GetLocalIPv4Address(strAddress));
    const QHostAddress address(strAddress);
    QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
    // The address must belong to this machine.
    QVERIFY(QNetworkInterface::allAddresses().contains(address));
    // Not the loopback while the machine has another running IPv4 interface.
    bool bOtherAddress = false;
    for (const QNetworkInterface& netInterface : QNetworkInterface::allInterfaces()) {
        if (!netInterface.flags().testFlag(QNetworkInterface::IsUp)
            || !netInterface.flags().testFlag(QNetworkInterface::IsRunning)) {
            continue;
        }
        for (const QNetworkAddressEntry& entry : netInterface.addressEntries()) {
            // Looks for any IPv4 address, other than loopback, on an interface that is up and
            // running.
            bOtherAddress |= entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback();
        }
    }
    // Loopback is returned only when no such address exists.
    QCOMPARE(!address.isLoopback(), bOtherAddress);
    QUdpSocket socket;
    // Binding port 0 on it shows the address can be used.
    QVERIFY(socket.bind(address, 0));
}

void TestWinApi::portFreeTest()
{
    QTcpServer serverAll;
    // Port 0 lets the system choose a free port, which is then checked as taken.
    QVERIFY(serverAll.listen(QHostAddress::AnyIPv4, 0));
    const quint16 nPort = serverAll.serverPort();
    QVERIFY(!IsTcpPortFree(nPort));
    serverAll.close();
    // After close, with no connection made, the same port counts as free.
    QVERIFY(IsTcpPortFree(nPort));

    // A server on the loopback only also takes the port away from 0.0.0.0.
    QTcpServer serverLocal;
    QVERIFY(serverLocal.listen(QHostAddress::LocalHost, 0));
    QVERIFY(!IsTcpPortFree(serverLocal.serverPort()));
}

// Runs the suite against a private session bus of its own (so the file-manager call is
// tested without touching the desktop's), or against none when dbus-daemon is missing.
int main(int argc, char** argv)
{
    pid_t nBusPid = -1;
    const QByteArray baDaemon = QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")));
    int aPipe[2] = {-1, -1};
    // The pipe carries the address the daemon prints.
    if (!baDaemon.isEmpty() && ::pipe(aPipe) == 0) {
        nBusPid = ::fork();
        // In the child, stdout goes into the pipe so that --print-address=1 writes the address
        // there. --nofork keeps the daemon in this process, so its pid is the one killed later.
        // _exit(127) ends the child if exec fails, without running the parent's cleanup.
        if (nBusPid == 0) {
            ::dup2(aPipe[1], STDOUT_FILENO);
            ::close(aPipe[0]);
            ::close(aPipe[1]);
            ::execl(baDaemon.constData(), baDaemon.constData(), "--session", "--nofork", "--print-address=1",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(aPipe[1]);
        // fdopen takes over the read end, and fclose closes it. If fdopen fails, the descriptor is
        // closed by hand.
        FILE* pRead = ::fdopen(aPipe[0], "r");
        char szAddress[1024] = {};
        // Reads only the first line. Since the parent closed its write end, this returns at EOF if
        // the daemon exits without printing.
        if (pRead != nullptr && std::fgets(szAddress, sizeof(szAddress), pRead) != nullptr) {
            // trimmed() drops the newline.
            g_strBusAddress = QString::fromLocal8Bit(szAddress).trimmed();
        }
        if (pRead != nullptr) {
            std::fclose(pRead);
        } else {
            ::close(aPipe[0]);
        }
    }
    // Must be set before the first session bus connection. Without a daemon, it points at a socket
    // that does not exist, so the tests never reach the desktop's own bus and the file-manager
    // test is skipped.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            g_strBusAddress.isEmpty() ? QByteArray("unix:path=/nonexistent/ostrana-test-bus")
                                      : g_strBusAddress.toLocal8Bit());
    int nResult = 0;
    {
        // The scope ends the application and the test object before the daemon is stopped.
        QApplication app(argc, argv);
        TestWinApi test;
        nResult = QTest::qExec(&test, argc, argv);
    }
    // The daemon is killed and reaped only when fork succeeded.
    if (nBusPid > 0) {
        ::kill(nBusPid, SIGTERM);
        ::waitpid(nBusPid, nullptr, 0);
    }
    // The QTest result becomes the exit status.
    return nResult;
}

#include "tst_winapi.moc"
