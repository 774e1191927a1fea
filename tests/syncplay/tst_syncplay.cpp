// Synchronous play: the span and the ruler arithmetic, the two rulers, the grid's group on recordings
// whose absolute times are known (written by our recording tool), and the main window's command.
#include <QApplication>
#include <QBitmap>
#include <QFile>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include "../mainwindow/MainWindowTestEnv.h"
#include "CDlgShow.h"
#include "CPlayHelper.h"
#include "CPlayWnd.h"
#include "CPlorvexDlg.h"
#include "MessageBoxProbe.h"
#include "PlayTypes.h"
#include "PlaylistTypes.h"
#include "RtspFixtureProcess.h"
#include "SkinButtons.h"
#include "SyncPlayProgressDlg.h"
#include "SyncPlayProgressFullScreenDlg.h"
#include "SyncPlayRuler.h"
#include "TestMain.h"
#include "TestSupport.h"

Q_DECLARE_METATYPE(VIDR_SYSTEM_TIME)

namespace {

VIDR_SYSTEM_TIME At(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return VIDR_SYSTEM_TIME{y, mo, d, h, mi, s, ms};
}

FILE_INFO_SYNC Range(const VIDR_SYSTEM_TIME& a, const VIDR_SYSTEM_TIME& b)
{
    return FILE_INFO_SYNC{a, b};
}

qint64 Ms(const VIDR_SYSTEM_TIME& t)
{
    return qint64(CPlayHelper::GetGlobalTimeStamp(t));
}

SyncPlayInfo Record(int nWnd, const QString& strPath, const FILE_INFO_SYNC& range)
{
    SyncPlayInfo info;
    info.nWndIndex = nWnd;
    info.strFilePath = strPath;
    info.stFileTime = range;
    return info;
}

// The fraction of the span of two ranges at which t lies.
double FractionOf(const VIDR_SYSTEM_TIME& t, const FILE_INFO_SYNC& a, const FILE_INFO_SYNC& b)
{
    VIDR_SYSTEM_TIME s, e;
    double f = -1.0;
    if (!SyncPlayRuler::GetSyncSpan(a, b, &s, &e) || !CPlayHelper::GetPrecentByGlobalTime(t, f, s, e))
        return -1.0;
    return f;
}

// An owner for the rulers and the grid that answers as the test sets it.
struct FakeHost : IPlayAreaHost {
    QWidget window;
    int nSel = 0;
    int nState = PLAY_STATE_PLAYING;
    bool bSync = true;
    int nPlayPauseCalls = 0;
    QWidget* HostWidget() override { return &window; }
    QString GetVolumeUpHotKeyText() override { return QString(); }
    int GetSelWndIndex() override { return nSel; }
    int GetPlayState() override { return nState; }
    bool IsSyncPlay() override { return bSync; }
    void On_PlayOrPause() override
    {
        ++nPlayPauseCalls;
        nState = nState == PLAY_STATE_PAUSED ? PLAY_STATE_PLAYING : PLAY_STATE_PAUSED;
    }
};

QColor PixelAt(const QPixmap& pix, int x, int y)
{
    return pix.toImage().pixelColor(x, y);
}

} // namespace

// ---- The arithmetic shared by the grid and the rulers ----------------------------------------------

class TestSyncRulerMath : public QObject {
    Q_OBJECT
private slots:
    void spanAndFraction_data();
    void spanAndFraction();
    void placeInRange_data();
    void placeInRange();
    void bars();
    void labels_data();
    void labels();
    void scaleAndWidth_data();
    void scaleAndWidth();
    void scrollToShow_data();
    void scrollToShow();
    void minorTicks_data();
    void minorTicks();
    void labelsApartAtAnySpan_data();
    void labelsApartAtAnySpan();
    void barsPicture_data();
    void barsPicture();
};

void TestSyncRulerMath::spanAndFraction_data()
{
    QTest::addColumn<VIDR_SYSTEM_TIME>("time");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    // Recordings of 2024-05-01 10:00-11:00 and 2024-05-02 09:00-10:00: two whole days.
    QTest::newRow("10:00 on the first day") << At(2024, 5, 1, 10, 0, 0) << 10.0 / 48 << 10.01 / 48;
    QTest::newRow("the span's start") << At(2024, 5, 1, 0, 0, 0) << 0.0 << 0.0;
    QTest::newRow("noon of the second day") << At(2024, 5, 2, 12, 0, 0) << 36.0 / 48 << 36.01 / 48;
    QTest::newRow("the span's end") << At(2024, 5, 2, 23, 59, 59) << 1.0 << 1.0;
}

void TestSyncRulerMath::spanAndFraction()
{
    QFETCH(VIDR_SYSTEM_TIME, time);
    QFETCH(double, low);
    QFETCH(double, high);
    const FILE_INFO_SYNC a = Range(At(2024, 5, 1, 10, 0, 0, 500), At(2024, 5, 1, 11, 0, 0));
    const FILE_INFO_SYNC b = Range(At(2024, 5, 2, 9, 0, 0), At(2024, 5, 2, 10, 0, 0, 700));
    VIDR_SYSTEM_TIME s, e;
    QVERIFY(SyncPlayRuler::GetSyncSpan(a, b, &s, &e));
    QCOMPARE(Ms(s), Ms(At(2024, 5, 1, 0, 0, 0)));
    QCOMPARE(Ms(e), Ms(At(2024, 5, 2, 23, 59, 59)));
    const double f = FractionOf(time, a, b);
    QVERIFY2(f >= low && f <= high, qPrintable(QString::number(f, 'g', 10)));
    if (low > 0.0 && low < 1.0)
        QVERIFY(f > low); // "just above": the span ends at 23:59:59, a second short of two days
}

void TestSyncRulerMath::placeInRange_data()
{
    QTest::addColumn<VIDR_SYSTEM_TIME>("time");
    QTest::addColumn<int>("place");
    QTest::newRow("before the start") << At(2024, 5, 1, 9, 59, 59) << int(SyncPlayRuler::SEEK_AT_START);
    QTest::newRow("at the start") << At(2024, 5, 1, 10, 0, 0) << int(SyncPlayRuler::SEEK_AT_START);
    QTest::newRow("a millisecond in") << At(2024, 5, 1, 10, 0, 0, 1) << int(SyncPlayRuler::SEEK_INSIDE);
    QTest::newRow("inside") << At(2024, 5, 1, 10, 30, 0) << int(SyncPlayRuler::SEEK_INSIDE);
    QTest::newRow("at the end") << At(2024, 5, 1, 11, 0, 0) << int(SyncPlayRuler::SEEK_AT_END);
    QTest::newRow("after the end") << At(2024, 5, 2, 0, 0, 0) << int(SyncPlayRuler::SEEK_AT_END);
}

void TestSyncRulerMath::placeInRange()
{
    QFETCH(VIDR_SYSTEM_TIME, time);
    QFETCH(int, place);
    QCOMPARE(int(SyncPlayRuler::PlaceInRange(time, Range(At(2024, 5, 1, 10, 0, 0), At(2024, 5, 1, 11, 0, 0)))), place);
}

void TestSyncRulerMath::bars()
{
    // One day; a recording of 06:00-12:00 and one of 12:00-18:00.
    const FILE_INFO_SYNC a = Range(At(2024, 5, 1, 6, 0, 0), At(2024, 5, 1, 12, 0, 0));
    const FILE_INFO_SYNC b = Range(At(2024, 5, 1, 12, 0, 0), At(2024, 5, 1, 18, 0, 0));
    const std::vector<SyncPlayInfo> vec{Record(0, "/a.mp4", a), Record(3, "/b.mp4", b)};
    std::vector<SyncPlayBar> vecBars;
    QVERIFY(SyncPlayRuler::BuildBars(vec, a, b, &vecBars));
    QCOMPARE(vecBars.size(), size_t(2));
    QCOMPARE(qRound(vecBars[0].fStart * 86399), 6 * 3600);
    QCOMPARE(qRound(vecBars[0].fEnd * 86399), 12 * 3600);
    QCOMPARE(qRound(vecBars[1].fStart * 86399), 12 * 3600);
    QCOMPARE(qRound(vecBars[1].fEnd * 86399), 18 * 3600);
    // Invalid times make no bars.
    QVERIFY(!SyncPlayRuler::BuildBars(vec, Range(At(0, 0, 0, 0, 0, 0), At(0, 0, 0, 0, 0, 0)), b, &vecBars));
    QVERIFY(vecBars.empty());
}

void TestSyncRulerMath::labels_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("grade");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("hours, one day, first") << 1 << 0 << 24 << 0 << "0";
    QTest::newRow("hours, one day, last") << 1 << 0 << 24 << 23 << "23";
    QTest::newRow("hours run on into the second day") << 2 << 0 << 48 << 47 << "47";
    QTest::newRow("30 minutes") << 1 << 1 << 48 << 1 << "00:30:00";
    QTest::newRow("30 minutes wrap at midnight") << 2 << 1 << 96 << 48 << "00:00:00";
    QTest::newRow("10 minutes") << 1 << 2 << 144 << 7 << "01:10:00";
    QTest::newRow("5 minutes, last") << 1 << 3 << 288 << 287 << "23:55:00";
    QTest::newRow("no day") << 0 << 0 << 0 << -1 << "";
}

void TestSyncRulerMath::labels()
{
    QFETCH(int, days);
    QFETCH(int, grade);
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(QString, text);
    const QStringList lst = SyncPlayRuler::BuildRulerLabels(days, grade);
    QCOMPARE(lst.size(), count);
    if (index >= 0)
        QCOMPARE(lst[index], text);
}

void TestSyncRulerMath::scaleAndWidth_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("grade");
    QTest::addColumn<int>("width");
    QTest::newRow("1") << 1 << 0 << 900;
    QTest::newRow("3 still hours") << 3 << 0 << 2700;
    QTest::newRow("4 half hours") << 4 << 1 << 3600;
    QTest::newRow("11") << 11 << 1 << 9900;
    QTest::newRow("12 ten minutes") << 12 << 2 << 10800;
    QTest::newRow("45") << 45 << 2 << 30000;
    QTest::newRow("46 five minutes") << 46 << 3 << 30000;
    QTest::newRow("50 is cut at 30000, not 45000") << 50 << 3 << 30000;
}

void TestSyncRulerMath::scaleAndWidth()
{
    QFETCH(int, scale);
    QFETCH(int, grade);
    QFETCH(int, width);
    QCOMPARE(SyncPlayRuler::GradeForScale(scale), grade);
    QCOMPARE(SyncPlayRuler::RulerWidthForScale(900, scale), width);
}

void TestSyncRulerMath::scrollToShow_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("result");
    // Viewport 500, scroll range 0..1000.
    QTest::newRow("in view stays") << 300 << 100 << 100;
    QTest::newRow("left of view") << 200 << 400 << 195;
    QTest::newRow("left of view near the start") << 3 << 400 << 0;
    QTest::newRow("right of view") << 900 << 100 << 405;
    QTest::newRow("right of view at the very end") << 1500 << 900 << 1000;
}

void TestSyncRulerMath::scrollToShow()
{
    QFETCH(int, x);
    QFETCH(int, value);
    QFETCH(int, result);
    QCOMPARE(SyncPlayRuler::ScrollToShow(x, value, 500, 0, 1000), result);
}

void TestSyncRulerMath::minorTicks_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("minor");
    QTest::newRow("37.5 pixels an hour: none") << 900 << false;
    QTest::newRow("75 pixels an hour: four") << 1800 << true;
}

void TestSyncRulerMath::minorTicks()
{
    QFETCH(int, width);
    QFETCH(bool, minor);
    const QStringList lst = SyncPlayRuler::BuildRulerLabels(1, 0);
    const QPixmap pix = SyncPlayRuler::DrawRulerPixmap(SyncPlayRuler::kNormalLook, width, lst, 0, 1, "Liberation Sans");
    QCOMPARE(pix.size(), QSize(width, 32));
    const QColor tick(134, 145, 149), back(13, 34, 42);
    const float w = float(width) / 24;
    // Major tick of hour 2, minor tick a fifth of an hour later, both low in the ruler.
    QCOMPARE(PixelAt(pix, int(2 * w), 30), tick);
    QCOMPARE(PixelAt(pix, int(2 * w + w / 5), 30), minor ? tick : back);
    QCOMPARE(PixelAt(pix, int(2 * w + w / 5), 22), back); // minor ticks are shorter
}

void TestSyncRulerMath::labelsApartAtAnySpan_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("grade");
    QTest::addColumn<int>("width");

    QTest::newRow("one day, wide") << 1 << 0 << 900;
    QTest::newRow("one day, narrow") << 1 << 0 << 400;
    QTest::newRow("two days") << 2 << 0 << 900;
    QTest::newRow("a week") << 7 << 0 << 900;
    QTest::newRow("two years and a day") << 731 << 0 << 900;
    QTest::newRow("two years zoomed to the widest") << 731 << 0 << 30000;
    QTest::newRow("ten years") << 3653 << 0 << 900;
    QTest::newRow("30 minutes over a month") << 30 << 1 << 30000;
    QTest::newRow("5 minutes over a year") << 365 << 3 << 30000;
}

// Over any span the labels stand apart at a regular step of whole parts of a day or whole days, each in a box
// that holds its text, and not sparser than they need be; the ticks of the picture never merge into a band.
void TestSyncRulerMath::labelsApartAtAnySpan()
{
    QFETCH(int, days);
    QFETCH(int, grade);
    QFETCH(int, width);

    const QStringList lst = SyncPlayRuler::BuildRulerLabels(days, grade);
    QFont font("Liberation Sans");
    font.setPointSize(8);
    const QFontMetrics fm(font);
    const auto places = SyncPlayRuler::PlaceRulerLabels(width, lst, grade, 17, fm);
    QVERIFY(places.size() >= 2);
    const int nStep = places[1].nIndex - places[0].nIndex;
    const int nPerDay = lst.size() / days;
    QVERIFY2(nPerDay % nStep == 0 || nStep % nPerDay == 0, qPrintable(QString::number(nStep)));
    int nWidest = 0;
    for (size_t i = 0; i < places.size(); ++i) {
        const QRect& rc = places[i].rcText;
        nWidest = std::max(nWidest, rc.width());
        QVERIFY2(rc.width() >= fm.horizontalAdvance(lst[places[i].nIndex]),
                 qPrintable(QString("%1 in %2 px").arg(lst[places[i].nIndex]).arg(rc.width())));
        if (i == 0)
            continue;
        QCOMPARE(places[i].nIndex - places[i - 1].nIndex, nStep);
        QVERIFY2(places[i - 1].rcText.right() < rc.left(),
                 qPrintable(QString("labels %1 and %2 touch").arg(places[i - 1].nIndex).arg(places[i].nIndex)));
    }
    QVERIFY2(int(places.size()) >= width / (6 * nWidest),
             qPrintable(QString("%1 labels over %2 px").arg(places.size()).arg(width)));

    if (width > 2000)
        return;
    // Low in the ruler, under the labels: most columns are background, whatever the span.
    const QPixmap pix =
        SyncPlayRuler::DrawRulerPixmap(SyncPlayRuler::kNormalLook, width, lst, grade, days, "Liberation Sans");
    const QImage img = pix.toImage();
    const QColor back(13, 34, 42);
    int nBack = 0;
    for (int x = 0; x < img.width(); ++x)
        if (img.pixelColor(x, 30) == back)
            ++nBack;
    QVERIFY2(nBack > width / 2, qPrintable(QString("%1 of %2 columns free").arg(nBack).arg(width)));
}

void TestSyncRulerMath::barsPicture_data()
{
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("separatorY");
    QTest::newRow("two records, three rows") << false << 2 << 99 << 32;
    QTest::newRow("five records") << false << 5 << 165 << 32;
    QTest::newRow("full screen: two rows of 23") << true << 1 << 46 << 23;
    QTest::newRow("full screen: four records") << true << 4 << 92 << 23;
}

void TestSyncRulerMath::barsPicture()
{
    QFETCH(bool, fullScreen);
    QFETCH(int, records);
    QFETCH(int, height);
    QFETCH(int, separatorY);
    const SyncPlayRuler::RulerLook& look = fullScreen ? SyncPlayRuler::kFullScreenLook : SyncPlayRuler::kNormalLook;
    // A one-minute recording at 12:00 of one day on 900 pixels: a bar of one pixel.
    const FILE_INFO_SYNC r = Range(At(2024, 5, 1, 12, 0, 0), At(2024, 5, 1, 12, 1, 0));
    std::vector<SyncPlayInfo> vec;
    for (int i = 0; i < records; ++i)
        vec.push_back(Record(i, "/r.mp4", r));
    std::vector<SyncPlayBar> vecBars;
    QVERIFY(SyncPlayRuler::BuildBars(vec, r, r, &vecBars));
    const QPixmap pix = SyncPlayRuler::DrawBarsPixmap(look, 900, vec, vecBars, 0);
    QCOMPARE(pix.height(), height);
    QCOMPARE(PixelAt(pix, 10, separatorY), QColor(24, 37, 43));
    const int x1 = int(std::ceil(double(vecBars[0].fStart) * 900));
    const int yBar = look.nBarTop + look.nBarHeight / 2;
    QCOMPARE(PixelAt(pix, x1, yBar), QColor(140, 215, 245));  // the selected window's bar
    QCOMPARE(PixelAt(pix, x1 + 1, yBar), QColor(10, 25, 31)); // one pixel wide
    if (records > 1)
        QCOMPARE(PixelAt(pix, x1, look.nRowHeight + yBar), QColor(78, 183, 205));
}

// ---- The two rulers ------------------------------------------------------------------------------

class TestSyncRulers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { CLanguageParser::GetInstance()->LoadStringFile(LANGUAGE_TYPE_EN); }
    void needsOwner();
    void rowsAndNames();
    void rowsFitTheRoom_data();
    void rowsFitTheRoom();
    void dragSeeks();
    void zoomCentresAndLabelStaysInside();
    void fullScreenButtons();
    void fullScreenRowsAndMask();

private:
    static std::vector<SyncPlayInfo> Records(int n, FILE_INFO_SYNC* pA, FILE_INFO_SYNC* pB,
                                             const QString& strPathPattern = QString("/rec/cam%1.mp4"));
    // Builds the ruler for host, shows it at nWidth and loads nRecords records (none for 0).
    template <typename TRuler> static bool ShowLoaded(TRuler& dlg, FakeHost& host, int nWidth, int nRecords);
};

template <typename TRuler> bool TestSyncRulers::ShowLoaded(TRuler& dlg, FakeHost& host, int nWidth, int nRecords)
{
    if (!dlg.SetMainDlg(&host) || !dlg.Init())
        return false;
    dlg.resize(nWidth, TRuler::kHeight);
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        return false;
    if (nRecords == 0)
        return true;
    FILE_INFO_SYNC a, b;
    std::vector<SyncPlayInfo> vec = Records(nRecords, &a, &b);
    return dlg.SetSyncFiles(&vec, &a, &b);
}

std::vector<SyncPlayInfo> TestSyncRulers::Records(int n, FILE_INFO_SYNC* pA, FILE_INFO_SYNC* pB,
                                                  const QString& strPathPattern)
{
    std::vector<SyncPlayInfo> vec;
    for (int i = 0; i < n; ++i)
        vec.push_back(Record(i, strPathPattern.arg(i + 1),
                             Range(At(2024, 5, 1, 8 + i % 12, 0, 0), At(2024, 5, 1, 9 + i % 12, 30, 0))));
    *pA = vec.front().stFileTime;
    *pB = vec.back().stFileTime;
    return vec;
}

void TestSyncRulers::needsOwner()
{
    SyncPlayProgressDlg dlg(nullptr);
    QVERIFY(dlg.Init());
    VIDR_SYSTEM_TIME t = At(2024, 5, 1, 10, 0, 0);
    QVERIFY(!dlg.SetCurrentTime(&t));
    QVERIFY(!dlg.SetMainDlg(nullptr));
    QVERIFY(!dlg.DrawRuler()); // no owner, no records
    FakeHost host;
    QVERIFY(dlg.SetMainDlg(&host));
    QVERIFY(!dlg.DrawRuler()); // no records
    FILE_INFO_SYNC a, b;
    std::vector<SyncPlayInfo> vec = Records(2, &a, &b);
    QVERIFY(!dlg.SetSyncFiles(&vec, nullptr, &b));
    QVERIFY(!dlg.SetSyncFiles(nullptr, &a, &b));
}

void TestSyncRulers::rowsAndNames()
{
    FakeHost host;
    SyncPlayProgressDlg dlg(nullptr);
    QVERIFY(ShowLoaded(dlg, host, 1100, 0));
    auto* pName0 = dlg.findChild<QLabel*>("m_pLabelFileName_0");
    auto* pName2 = dlg.findChild<QLabel*>("m_pLabelFileName_2");
    auto* pTitle = dlg.findChild<QLabel*>("m_pLabelSyncPlayTitle");
    QScrollBar* pV = dlg.findChild<QScrollArea*>("m_pScrollAreaTimes")->verticalScrollBar();

    FILE_INFO_SYNC a, b;
    std::vector<SyncPlayInfo> vec = Records(2, &a, &b);
    QVERIFY(dlg.SetSyncFiles(&vec, &a, &b));
    QCOMPARE(dlg.GetBarsPixmap().height(), 99);
    QCOMPARE(pName0->text(), QString("  1.  cam1.mp4"));
    QCOMPARE(pName0->toolTip(), QString("cam1.mp4"));
    QVERIFY(pName2->text().isEmpty());
    QCOMPARE(pTitle->text(), QString("  Synchronous Play(2)"));
    QCOMPARE(dlg.GetDays(), 1);
    QCOMPARE(dlg.GetLabels(0).size(), 24);

    QCOMPARE(dlg.height(), SyncPlayProgressDlg::kHeight);
    QVERIFY(!pV->isVisible());

    // Five records with room for four rows: the rows scroll by whole rows and the names follow.
    auto* pName3 = dlg.findChild<QLabel*>("m_pLabelFileName_3");
    dlg.SetRoomHeight(SyncPlayProgressDlg::kHeight + 33);
    vec = Records(5, &a, &b);
    QVERIFY(dlg.SetSyncFiles(&vec, &a, &b));
    QCOMPARE(dlg.GetBarsPixmap().height(), 165);
    QCOMPARE(dlg.findChild<QScrollArea*>("m_pScrollAreaTimes")->viewport()->height(), 4 * 33);
    QCOMPARE(pTitle->text(), QString("  Synchronous Play(5)"));
    QVERIFY(pV->isVisible());
    QVERIFY(pV->maximum() > 0);
    pV->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(pV->value(), 33);
    QCOMPARE(pName0->text(), QString("  2.  cam2.mp4"));
    QCOMPARE(pName2->text(), QString("  4.  cam4.mp4"));
    QCOMPARE(pName3->text(), QString("  5.  cam5.mp4"));
    pV->setValue(std::min(50, pV->maximum()));
    QVERIFY(dlg.On_VScrollBarSliderRelease());
    QCOMPARE(pV->value(), 33);

    QVERIFY(dlg.Reset());
    QVERIFY(dlg.GetRecords().empty());
    QVERIFY(!dlg.findChild<QLabel*>("m_pLabelPointer")->isVisible());
    QVERIFY(!dlg.findChild<QLabel*>("m_pLabelPlayPosSysTime")->isVisible());
}

void TestSyncRulers::rowsFitTheRoom_data()
{
    QTest::addColumn<int>("nLanguage");
    QTest::addColumn<int>("nRecords");
    QTest::addColumn<int>("nRoom"); // what the screen leaves below the main window
    QTest::addColumn<int>("nRows"); // rows in view
    // A 1080-line screen: 250 lines below a 660-line window at 170, half of it beside a maximised one.
    for (const int nLanguage : {int(LANGUAGE_TYPE_CHS), int(LANGUAGE_TYPE_EN)}) {
        const char* pszLang = nLanguage == LANGUAGE_TYPE_CHS ? "Chinese" : "English";
        QTest::addRow("%s, two windows", pszLang) << nLanguage << 2 << 250 << 3;
        QTest::addRow("%s, 2x2", pszLang) << nLanguage << 4 << 250 << 4;
        QTest::addRow("%s, 2x2 with room for three rows only", pszLang) << nLanguage << 4 << 170 << 3;
        QTest::addRow("%s, 3x3", pszLang) << nLanguage << 9 << 400 << 9;
        QTest::addRow("%s, 3x3 under a window low on the screen", pszLang) << nLanguage << 9 << 250 << 6;
        QTest::addRow("%s, 4x4 under a maximised window", pszLang) << nLanguage << 16 << 540 << 14;
        QTest::addRow("%s, 4x4 beside a maximised window, its own height again", pszLang)
            << nLanguage << 16 << 509 << 14;
        QTest::addRow("%s, 4x4 on a tall screen", pszLang) << nLanguage << 16 << 1000 << 16;
        QTest::addRow("%s, 4x4 with the window at the screen's bottom", pszLang) << nLanguage << 16 << 0 << 3;
    }
}

// Every row in view whole, its name beside it in the language's font, the pointer over it, the rows'
// scroll bar only when rows are out of view, and the ruler as wide as the bars.
void TestSyncRulers::rowsFitTheRoom()
{
    QFETCH(int, nLanguage);
    QFETCH(int, nRecords);
    QFETCH(int, nRoom);
    QFETCH(int, nRows);
    CLanguageParser::GetInstance()->LoadStringFile(nLanguage);
    struct BackToEnglish {
        ~BackToEnglish() { CLanguageParser::GetInstance()->LoadStringFile(LANGUAGE_TYPE_EN); }
    } backToEnglish;

    FakeHost host;
    SyncPlayProgressDlg dlg(nullptr);
    QVERIFY(ShowLoaded(dlg, host, 1160, 0));
    dlg.SetRoomHeight(nRoom);
    FILE_INFO_SYNC a, b;
    const QString strPattern = nLanguage == LANGUAGE_TYPE_CHS ? QString::fromUtf8("/rec/\xe5\x8d\x97\xe9\x97\xa8%1.mp4")
                                                              : QString("/rec/cam%1.mp4");
    std::vector<SyncPlayInfo> vec = Records(nRecords, &a, &b, strPattern);
    QVERIFY(dlg.SetSyncFiles(&vec, &a, &b));
    QCOMPARE(dlg.ShownRows(), nRows);
    QVERIFY(dlg.height() <= std::max(nRoom, int(SyncPlayProgressDlg::kHeight)));

    auto* pArea = dlg.findChild<QScrollArea*>("m_pScrollAreaTimes");
    auto* pRuler = dlg.findChild<QScrollArea*>("m_pScrollAreaRuler");
    QWidget* pViewport = pArea->viewport();
    QScrollBar* pV = pArea->verticalScrollBar();
    QTRY_VERIFY(pViewport->height() >= nRows * 33);
    if (nRows < nRecords)
        QCOMPARE(pViewport->height(), nRows * 33);
    QCOMPARE(pV->isVisible(), nRows < nRecords);
    QCOMPARE(pV->maximum() > 0, nRows < nRecords);
    QVERIFY(std::abs(pRuler->viewport()->width() - pViewport->width()) <= 1);

    const int yRows = pViewport->mapTo(&dlg, QPoint(0, 0)).y();
    // The pointer reaches down over the last row in view.
    QVERIFY(dlg.findChild<QLabel*>("m_pLabelPointer")->geometry().bottom() >= yRows + 33 * nRows - 1);
    for (int k = 0; k < SyncPlayProgressDlg::kMaxShownRows; ++k) {
        auto* pName = dlg.findChild<QLabel*>(QString("m_pLabelFileName_%1").arg(k));
        QVERIFY(pName);
        QCOMPARE(pName->isVisible(), k < nRows);
        if (k >= nRows)
            continue;
        const QRect rcRow(0, yRows + 33 * k, 1, 32);
        const QRect rcName = pName->geometry();
        QVERIFY2(rcName.center().y() >= rcRow.top() && rcName.center().y() <= rcRow.bottom(),
                 qPrintable(QString("name %1 at %2..%3, its row at %4..%5")
                                .arg(k)
                                .arg(rcName.top())
                                .arg(rcName.bottom())
                                .arg(rcRow.top())
                                .arg(rcRow.bottom())));
        if (k < nRecords) {
            QVERIFY(pName->text().endsWith(CPlayHelper::GetFileNameFormPath(vec[size_t(k)].strFilePath)));
            const QFontMetrics fm(pName->font());
            QVERIFY2(fm.height() <= rcName.height(), qPrintable(pName->font().family()));
            QVERIFY(fm.horizontalAdvance(pName->text()) <= rcName.width());
        }
    }
    if (nRows < nRecords) {
        // The last record can be scrolled into the last row in view.
        pV->setValue(pV->maximum());
        QVERIFY(dlg.On_VScrollBarSliderRelease());
        auto* pLast = dlg.findChild<QLabel*>(QString("m_pLabelFileName_%1").arg(nRows - 1));
        QVERIFY(pLast->text().endsWith(CPlayHelper::GetFileNameFormPath(vec.back().strFilePath)));
    }
}

void TestSyncRulers::dragSeeks()
{
    FakeHost host;
    SyncPlayProgressDlg dlg(nullptr);
    QVERIFY(ShowLoaded(dlg, host, 1100, 2));
    QSignalSpy spy(&dlg, &SyncPlayProgressDlg::Sig_SyncPlayLocate);

    QLabel* pPointer = dlg.findChild<QLabel*>("m_pLabelPointer");
    QScrollArea* pRuler = dlg.findChild<QScrollArea*>("m_pScrollAreaRuler");
    const QPoint ptHandle = pPointer->geometry().topLeft() + QPoint(pPointer->width() / 2, 5);
    const QRect rcRuler(pRuler->mapTo(&dlg, QPoint(0, 0)), pRuler->size());
    const QPoint ptOnRuler(rcRuler.left() + rcRuler.width() / 2, rcRuler.center().y());

    // Released below the ruler: nothing is sought.
    QTest::mousePress(&dlg, Qt::LeftButton, Qt::NoModifier, ptHandle);
    QVERIFY(dlg.IsDragging());
    QMouseEvent move(QEvent::MouseMove, ptOnRuler, dlg.mapToGlobal(ptOnRuler), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&dlg, &move);
    QCOMPARE(pPointer->x(), ptOnRuler.x() - 6); // the pointer follows the drag
    QTest::mouseRelease(&dlg, Qt::LeftButton, Qt::NoModifier, QPoint(ptOnRuler.x(), dlg.height() - 5));
    QVERIFY(!dlg.IsDragging());
    QCOMPARE(spy.count(), 0);

    // A press beside the handle does not drag.
    QTest::mousePress(&dlg, Qt::LeftButton, Qt::NoModifier, ptHandle + QPoint(60, 0));
    QVERIFY(!dlg.IsDragging());
    QTest::mouseRelease(&dlg, Qt::LeftButton, Qt::NoModifier, ptOnRuler);
    QCOMPARE(spy.count(), 0);

    // Released on the ruler: one seek, at the pointer's place over the ruler's width.
    const QPoint ptHandle2 = pPointer->geometry().topLeft() + QPoint(pPointer->width() / 2, 5);
    QTest::mousePress(&dlg, Qt::LeftButton, Qt::NoModifier, ptHandle2);
    QTest::mouseRelease(&dlg, Qt::LeftButton, Qt::NoModifier, ptOnRuler);
    QCOMPARE(spy.count(), 1);
    const double f = spy.at(0).at(0).toDouble();
    QCOMPARE(f, double(ptOnRuler.x() - rcRuler.x()) / dlg.GetRulerWidth());
    QCOMPARE(pPointer->x(), ptOnRuler.x() - 6);
}

void TestSyncRulers::zoomCentresAndLabelStaysInside()
{
    FakeHost host;
    SyncPlayProgressDlg dlg(nullptr);
    QVERIFY(ShowLoaded(dlg, host, 1100, 2));
    FILE_INFO_SYNC a, b;
    Records(2, &a, &b);
    const int nBase = dlg.GetRulerWidth();
    QVERIFY(nBase > 0);

    // Near the end of the day the time label stays inside the dialog.
    VIDR_SYSTEM_TIME t = At(2024, 5, 1, 23, 59, 0);
    QVERIFY(dlg.SetCurrentTime(&t));
    QLabel* pTime = dlg.findChild<QLabel*>("m_pLabelPlayPosSysTime");
    QCOMPARE(pTime->text(), QString("2024/05/01 23:59:00"));
    QVERIFY(pTime->geometry().right() < dlg.width());
    // At the start of the span it stays over the ruler, clear of the title beside it.
    t = At(2024, 5, 1, 0, 0, 1);
    QVERIFY(dlg.SetCurrentTime(&t));
    const QLabel* pTitle = dlg.findChild<QLabel*>("m_pLabelSyncPlayTitle");
    QVERIFY(pTitle && pTitle->isVisible());
    QVERIFY2(!pTime->geometry().intersects(pTitle->geometry()),
             qPrintable(QString("time at x %1, title to x %2").arg(pTime->x()).arg(pTitle->geometry().right())));

    // Zoom: the slider's plus step; the pointer placed after it centres the view on the pointer.
    t = At(2024, 5, 1, 12, 0, 0);
    QVERIFY(dlg.SetCurrentTime(&t));
    QSlider* pSlider = dlg.findChild<QSlider*>("m_pSliderRulerScale");
    pSlider->setValue(9);
    QVERIFY(dlg.On_RulerScalePlus());
    QCOMPARE(dlg.GetRulerScale(), 10);
    QCOMPARE(dlg.GetRulerGrade(), 1);
    QCOMPARE(dlg.GetRulerWidth(), std::min(nBase * 10, 30000));
    QScrollArea* pTimes = dlg.findChild<QScrollArea*>("m_pScrollAreaTimes");
    const int x = int(dlg.GetRulerWidth() * FractionOf(t, a, b));
    QCOMPARE(pTimes->horizontalScrollBar()->value(), x - pTimes->viewport()->width() / 2);
    // The ruler follows the bars sideways.
    QCOMPARE(dlg.findChild<QScrollArea*>("m_pScrollAreaRuler")->horizontalScrollBar()->value(),
             pTimes->horizontalScrollBar()->value());
    pSlider->setValue(50);
    QVERIFY(!dlg.On_RulerScalePlus());
    QCOMPARE(dlg.GetRulerWidth(), std::min(nBase * 50, 30000));
}

void TestSyncRulers::fullScreenButtons()
{
    FakeHost host;
    SyncPlayProgressFullScreenDlg dlg(nullptr);
    QVERIFY(dlg.SetMainDlg(&host) && dlg.Init());
    QSignalSpy spy(&dlg, &SyncPlayProgressFullScreenDlg::Sig_CancelSyncPlay);
    auto* pPlay = dlg.findChild<CSkinButton*>("m_pBtnPlayPause");
    auto* pExit = dlg.findChild<CSkinButton*>("m_pBtnExitSync");
    QVERIFY(pPlay && pExit);

    // The tooltip names the grid's state: "Pause" while paused, "Play" after the click resumed.
    host.nState = PLAY_STATE_PAUSED;
    FILE_INFO_SYNC a, b;
    std::vector<SyncPlayInfo> vec = Records(2, &a, &b);
    dlg.resize(1000, SyncPlayProgressFullScreenDlg::kHeight);
    QVERIFY(dlg.SetSyncFiles(&vec, &a, &b));
    QCOMPARE(pPlay->toolTip(), QString("Pause"));
    QTest::mouseClick(pPlay, Qt::LeftButton);
    QCOMPARE(host.nPlayPauseCalls, 1);
    QCOMPARE(pPlay->toolTip(), QString("Play"));
    QCOMPARE(pExit->toolTip(), QString("Cancel Synchronous Play"));

    host.bSync = false;
    QVERIFY(dlg.On_ExitSyncPlay());
    QCOMPARE(spy.count(), 0);
    host.bSync = true;
    QTest::mouseClick(pExit, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);

    QVERIFY(dlg.SetMainDlg(nullptr)); // kept, also null
    QVERIFY(!dlg.On_ExitSyncPlay());
    QVERIFY(!dlg.On_PlayOrPause());
}

void TestSyncRulers::fullScreenRowsAndMask()
{
    FakeHost host;
    SyncPlayProgressFullScreenDlg dlg(nullptr);
    QVERIFY(ShowLoaded(dlg, host, 1000, 4));
    QCOMPARE(dlg.GetBarsPixmap().height(), 92);
    QCOMPARE(dlg.GetRulerPixmap().height(), 25);
    QScrollBar* pV = dlg.findChild<QScrollArea*>("m_pScrollAreaTimes")->verticalScrollBar();
    pV->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(pV->value(), 23);
    pV->setValue(std::min(40, pV->maximum()));
    QVERIFY(dlg.On_VScrollBarSliderRelease());
    QCOMPARE(pV->value(), 23);

    // The window is the centred tab over the full-width strip; beside the tab it is see-through.
    for (int nWidth : {1000, 1400}) {
        dlg.resize(nWidth, SyncPlayProgressFullScreenDlg::kHeight);
        QTRY_COMPARE(dlg.width(), nWidth);
        const QRegion mask = dlg.mask();
        QVERIFY(mask.contains(QPoint(nWidth / 2, 10)));
        QVERIFY(!mask.contains(QPoint(10, 10)));
        QVERIFY(!mask.contains(QPoint(nWidth / 2 + 80, 10)));
        QVERIFY(mask.contains(QPoint(10, 60)));
        QVERIFY(mask.contains(QPoint(nWidth - 5, SyncPlayProgressFullScreenDlg::kHeight - 5)));
    }
}

// ---- The grid's group on recordings of known times -------------------------------------------------

class TestSyncGrid : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { TakeBoxes(); }
    void startAndEnd();
    void refusedWithoutTime();
    void spanOverTwoDays();
    void seek_data();
    void seek();
    void pointerFollowsLaggingWindow();
    void transportActsOnAll();
    void fourWindowsInStep();

private:
    struct Grid {
        FakeHost host;
        CDlgShow grid{nullptr};
        Grid()
        {
            grid.SetMainDlg(&host);
            grid.SetPlayWndNum(4);
            grid.resize(640, 480);
            grid.show();
        }
        CPlayWnd* Wnd(int i) const
        {
            for (CPlayWnd* p : grid.findChildren<CPlayWnd*>())
                if (p->GetSubWndIndex() == i)
                    return p;
            return nullptr;
        }
        bool Open(int i, const QString& strPath)
        {
            OpenInfo info;
            info.MediaType = MEDIA_SOURCE_FILE;
            info.FilePath = strPath;
            return grid.OpenAndPlay(i, &info);
        }
        // Opens the recordings in windows 0, 1, ..., starts synchronous play and pauses it.
        bool StartPaused(const QTemporaryDir& dir, const QStringList& lstNames, FILE_INFO_SYNC* pA, FILE_INFO_SYNC* pB)
        {
            for (int i = 0; i < lstNames.size(); ++i)
                if (!Open(i, dir.filePath(lstNames[i])))
                    return false;
            std::vector<SyncPlayInfo> vec;
            return grid.SyncPlay() && grid.Pause() && grid.GetSyncPlayInfo(&vec, pA, pB)
                && vec.size() == size_t(lstNames.size());
        }
        qint64 TimeOf(int i) const
        {
            VIDR_SYSTEM_TIME t;
            return Wnd(i) && Wnd(i)->GetCurGlobalTime(&t) ? Ms(t) : -1;
        }
    };
    bool Make(const QString& strName, const char* pszStart, int nSeconds);
    FILE_INFO_SYNC RangeOf(const QString& strName) const;

    QTemporaryDir m_dir;
};

bool TestSyncGrid::Make(const QString& strName, const char* pszStart, int nSeconds)
{
    return MakeWithTool(m_dir.filePath(strName),
                        {"--size", "160x120", "--fps", "25", "--gop", "25", "--duration", QString::number(nSeconds),
                         "--start", pszStart});
}

FILE_INFO_SYNC TestSyncGrid::RangeOf(const QString& strName) const
{
    FILE_INFO_SYNC r{};
    CPlayHelper::GetFileGlobalTimeRange(m_dir.filePath(strName), &r);
    return r;
}

void TestSyncGrid::initTestCase()
{
    QVERIFY(m_dir.isValid());
    CLanguageParser::GetInstance()->LoadStringFile(LANGUAGE_TYPE_EN);
    // "a" 40 s from 10:00:00; "b" starts 30 s after it; "c" on the next day; q1..q3 alongside "a".
    QVERIFY(Make("a.mp4", "2024-05-01 10:00:00", 40));
    QVERIFY(Make("b.mp4", "2024-05-01 10:00:30", 20));
    QVERIFY(Make("c.mp4", "2024-05-02 09:00:00", 10));
    for (const char* psz : {"q1.mp4", "q2.mp4", "q3.mp4"})
        QVERIFY(Make(psz, "2024-05-01 10:00:00", 24));
    QCOMPARE(Ms(RangeOf("a.mp4").stStartTime), Ms(At(2024, 5, 1, 10, 0, 0)));
    QCOMPARE(Ms(RangeOf("b.mp4").stStartTime), Ms(At(2024, 5, 1, 10, 0, 30)));
    QCOMPARE(Ms(RangeOf("c.mp4").stStartTime), Ms(At(2024, 5, 2, 9, 0, 0)));
}

void TestSyncGrid::startAndEnd()
{
    Grid g;
    QVERIFY(g.Open(0, m_dir.filePath("a.mp4")));
    QVERIFY(g.Open(1, m_dir.filePath("b.mp4")));
    QVERIFY(g.Open(2, m_dir.filePath("c.mp4")));
    QVERIFY(g.Wnd(2)->Stop());
    QVERIFY(g.Wnd(1)->Pause());
    // Opened and never played: it is no member and must not start out of step.
    QVERIFY(g.Wnd(3)->OpenFile(m_dir.filePath("q1.mp4"), QString()));
    QCOMPARE(g.Wnd(3)->GetPlayState(), int(PLAY_STATE_OPENED));
    // The picture settings chosen for window 0 survive its reopen.
    QVERIFY(g.grid.SetRotateAngle(IMG_TURN_RIGHT90));
    QVERIFY(g.grid.RenderPrivateData(0, VIDR_RENDER_MD, false));
    QSignalSpy spyStatus(&g.grid, &CDlgShow::Sig_UpdateCtrlStatus);

    QVERIFY(g.grid.SyncPlay());
    QVERIFY(g.grid.IsSyncPlay());
    QVERIFY(spyStatus.count() >= 2);
    QCOMPARE(g.Wnd(2)->GetPlayState(), int(PLAY_STATE_CLOSED)); // stopped: not part of it
    QCOMPARE(g.Wnd(3)->GetPlayState(), int(PLAY_STATE_OPENED));
    QVERIFY(!g.Wnd(3)->IsSyncGroup());
    QCOMPARE(g.Wnd(0)->GetRotateAngle(), int(IMG_TURN_RIGHT90));
    QCOMPARE(g.Wnd(0)->GetRenderPrivateData() & VIDR_RENDER_MD, 0);
    QVERIFY(g.Wnd(0)->GetRenderPrivateData() & VIDR_RENDER_ADD_POS);
    std::vector<SyncPlayInfo> vec;
    FILE_INFO_SYNC a, b;
    QVERIFY(g.grid.GetSyncPlayInfo(&vec, &a, &b));
    QCOMPARE(vec.size(), size_t(2));
    QCOMPARE(vec[0].nWndIndex, 0);
    QCOMPARE(vec[1].nWndIndex, 1);
    QCOMPARE(vec[0].lPort, g.Wnd(0)->GetPort());
    QCOMPARE(qint64(vec[1].u64StartTimeStamp), Ms(At(2024, 5, 1, 10, 0, 30)));
    QCOMPARE(Ms(a.stStartTime), Ms(RangeOf("a.mp4").stStartTime));
    QCOMPARE(Ms(b.stEndTime), Ms(RangeOf("b.mp4").stEndTime));
    for (int i : {0, 1}) {
        QVERIFY(g.Wnd(i)->IsSyncGroup());
        QVERIFY(g.grid.IsSyncWndActive(i));
        QCOMPARE(g.Wnd(i)->GetPlayState(), int(PLAY_STATE_PLAYING)); // the paused one too
    }
    QCOMPARE(g.grid.GetPlayState(), int(PLAY_STATE_PLAYING));
    // Appends: a second call doubles the records.
    QVERIFY(g.grid.GetSyncPlayInfo(&vec, &a, &b));
    QCOMPARE(vec.size(), size_t(4));
    QVERIFY(!g.grid.GetSyncPlayInfo(&vec, nullptr, &b));
    // Single-window commands are refused meanwhile.
    QVERIFY(!g.grid.PlayByWndIndex(0));

    // Ending with both paused: both play on, outside the group.
    QVERIFY(g.grid.Pause());
    QCOMPARE(g.grid.GetPlayState(), int(PLAY_STATE_PAUSED));
    QVERIFY(g.grid.SyncPlay());
    QVERIFY(!g.grid.IsSyncPlay());
    for (int i : {0, 1}) {
        QVERIFY(!g.Wnd(i)->IsSyncGroup());
        QVERIFY(!g.grid.IsSyncWndActive(i));
        QCOMPARE(g.Wnd(i)->GetPlayState(), int(PLAY_STATE_PLAYING));
    }
    QVERIFY(TakeBoxes().isEmpty());
}

void TestSyncGrid::refusedWithoutTime()
{
    Grid g;
    const QString strGone = m_dir.filePath("gone.mp4");
    QVERIFY(QFile::copy(m_dir.filePath("a.mp4"), strGone));
    QVERIFY(g.Open(0, strGone));
    QVERIFY(g.Open(1, m_dir.filePath("b.mp4")));
    const int nPort0 = g.Wnd(0)->GetPort();
    // The first recording can no longer be read for its time.
    QVERIFY(QFile::remove(strGone));

    QVERIFY(!g.grid.SyncPlay());
    QVERIFY(!g.grid.IsSyncPlay());
    const QList<ShownBox> boxes = TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].strText, TableText("IDS_PlayWnd_FilesHasNoSyncTime"));
    QCOMPARE(boxes[0].strTitle, TableText("IDS_Global_Information"));
    // Nothing was closed or reopened.
    QCOMPARE(g.Wnd(0)->GetPort(), nPort0);
    for (int i : {0, 1}) {
        QCOMPARE(g.Wnd(i)->GetPlayState(), int(PLAY_STATE_PLAYING));
        QVERIFY(!g.Wnd(i)->IsSyncGroup());
    }
    double f = 0;
    VIDR_SYSTEM_TIME t;
    QVERIFY(!g.grid.GetSyncPlayPrecent(&f, &t));
    QVERIFY(!g.grid.SetSyncPlayPrecent(0.5));
}

void TestSyncGrid::spanOverTwoDays()
{
    Grid g;
    FILE_INFO_SYNC a, b;
    QVERIFY(g.StartPaused(m_dir, {"a.mp4", "c.mp4"}, &a, &b));
    QCOMPARE(Ms(b.stStartTime), Ms(At(2024, 5, 2, 9, 0, 0)));

    // 10:00:10 of the first day: "a" inside, "c" waits at its first frame the next morning.
    const VIDR_SYSTEM_TIME t = At(2024, 5, 1, 10, 0, 10);
    QVERIFY(g.grid.SetSyncPlayPrecent(FractionOf(t, a, b)));
    QVERIFY(waitFor([&] { return std::abs(g.TimeOf(0) - Ms(t)) <= 40; }));
    QVERIFY(waitFor([&] { return g.TimeOf(1) == Ms(At(2024, 5, 2, 9, 0, 0)); }));
    QVERIFY(g.grid.IsSyncWndActive(1));
    double f = 0;
    VIDR_SYSTEM_TIME tNow;
    QVERIFY(g.grid.GetSyncPlayPrecent(&f, &tNow));
    QVERIFY(f > 10.0 / 48 && f < 10.01 / 48);
    QVERIFY(std::abs(Ms(tNow) - Ms(t)) <= 40);
    QVERIFY(!g.grid.GetSyncPlayPrecent(nullptr, &tNow));
    QVERIFY(!g.grid.GetSyncPlayPrecent(&f, nullptr));
}

void TestSyncGrid::seek_data()
{
    QTest::addColumn<VIDR_SYSTEM_TIME>("time");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("placeA"); // SyncPlayRuler::ESeekPlace of "a", -1 not sought
    QTest::addColumn<int>("placeB");
    QTest::newRow("before b starts, paused") << At(2024, 5, 1, 10, 0, 10) << false << true << 1 << 0;
    QTest::newRow("inside both, paused") << At(2024, 5, 1, 10, 0, 35) << false << true << 1 << 1;
    QTest::newRow("after a ends, paused") << At(2024, 5, 1, 10, 0, 45) << false << true << 2 << 1;
    QTest::newRow("after a ends, playing") << At(2024, 5, 1, 10, 0, 45) << true << true << 2 << 1;
    QTest::newRow("before the first start") << At(2024, 5, 1, 9, 59, 0) << false << false << -1 << -1;
    QTest::newRow("after the last end") << At(2024, 5, 1, 10, 1, 0) << false << false << -1 << -1;
}

void TestSyncGrid::seek()
{
    QFETCH(VIDR_SYSTEM_TIME, time);
    QFETCH(bool, playing);
    QFETCH(bool, result);
    QFETCH(int, placeA);
    QFETCH(int, placeB);
    Grid g;
    FILE_INFO_SYNC a, b;
    QVERIFY(g.StartPaused(m_dir, {"a.mp4", "b.mp4"}, &a, &b));
    // A first seek inside both, so a refused seek can be seen to change nothing.
    const VIDR_SYSTEM_TIME tFirst = At(2024, 5, 1, 10, 0, 32);
    QVERIFY(g.grid.SetSyncPlayPrecent(FractionOf(tFirst, a, b)));
    QVERIFY(
        waitFor([&] { return std::abs(g.TimeOf(0) - Ms(tFirst)) <= 40 && std::abs(g.TimeOf(1) - Ms(tFirst)) <= 40; }));
    if (playing)
        QVERIFY(g.grid.Play());

    const double f = FractionOf(time, a, b);
    QVERIFY(f >= 0.0);
    QCOMPARE(g.grid.SetSyncPlayPrecent(f), result);
    if (!result) {
        QVERIFY(std::abs(g.TimeOf(0) - Ms(tFirst)) <= 40);
        QCOMPARE(g.grid.GetPlayState(), int(PLAY_STATE_PAUSED));
        return;
    }
    const int anPlace[] = {placeA, placeB};
    const FILE_INFO_SYNC ranges[] = {RangeOf("a.mp4"), RangeOf("b.mp4")};
    for (int i : {0, 1}) {
        CPlayWnd* pWnd = g.Wnd(i);
        switch (anPlace[i]) {
        case SyncPlayRuler::SEEK_AT_START:
            QVERIFY(g.grid.IsSyncWndActive(i));
            if (!playing)
                QVERIFY(waitFor([&] { return g.TimeOf(i) == Ms(ranges[i].stStartTime); }));
            break;
        case SyncPlayRuler::SEEK_INSIDE:
            QVERIFY(g.grid.IsSyncWndActive(i));
            if (!playing)
                QVERIFY2(waitFor([&] { return std::abs(g.TimeOf(i) - Ms(time)) <= 40; }),
                         qPrintable(QString("window %1 at %2, asked %3").arg(i).arg(g.TimeOf(i)).arg(Ms(time))));
            break;
        case SyncPlayRuler::SEEK_AT_END:
            QVERIFY(!g.grid.IsSyncWndActive(i));
            QVERIFY(waitFor([&] { return pWnd->GetCurrentFrameNum() + 1 == pWnd->GetFileTotalFrames(); }));
            break;
        }
    }
    if (playing) {
        // The grid plays on; the window past its end stays where it is.
        QCOMPARE(g.Wnd(1)->GetPlayState(), int(PLAY_STATE_PLAYING));
        QCOMPARE(g.Wnd(0)->GetPlayState(), int(PLAY_STATE_PAUSED));
    } else {
        QCOMPARE(g.Wnd(0)->GetPlayState(), int(PLAY_STATE_PAUSED));
        QCOMPARE(g.Wnd(1)->GetPlayState(), int(PLAY_STATE_PAUSED));
        // A later Play resumes only the windows that still take part.
        QVERIFY(g.grid.Play());
        QCOMPARE(g.Wnd(0)->GetPlayState(),
                 int(placeA == SyncPlayRuler::SEEK_AT_END ? PLAY_STATE_PAUSED : PLAY_STATE_PLAYING));
        QCOMPARE(g.Wnd(1)->GetPlayState(), int(PLAY_STATE_PLAYING));
    }
}

void TestSyncGrid::pointerFollowsLaggingWindow()
{
    Grid g;
    FILE_INFO_SYNC a, b;
    QVERIFY(g.StartPaused(m_dir, {"a.mp4", "b.mp4"}, &a, &b));

    // "a" at 10:00:20, "b" parked at its start 10:00:30: the pointer is at "a".
    const VIDR_SYSTEM_TIME t = At(2024, 5, 1, 10, 0, 20);
    QVERIFY(g.grid.SetSyncPlayPrecent(FractionOf(t, a, b)));
    QVERIFY(waitFor([&] { return std::abs(g.TimeOf(0) - Ms(t)) <= 40; }));
    double f = 0;
    VIDR_SYSTEM_TIME tNow;
    QVERIFY(g.grid.GetSyncPlayPrecent(&f, &tNow));
    QCOMPARE(Ms(tNow), g.TimeOf(0));
    QCOMPARE(f, FractionOf(tNow, a, b));

    // Past "a"'s end, then "b" plays to its end: no window is active, the pointer is at the end.
    const VIDR_SYSTEM_TIME tLate = At(2024, 5, 1, 10, 0, 49);
    QVERIFY(g.grid.SetSyncPlayPrecent(FractionOf(tLate, a, b)));
    QVERIFY(g.grid.Play());
    QVERIFY(waitFor([&] { return !g.grid.IsSyncWndActive(1); }, 20000));
    QVERIFY(g.grid.GetSyncPlayPrecent(&f, &tNow));
    QCOMPARE(Ms(tNow), Ms(b.stEndTime));
    QCOMPARE(f, FractionOf(b.stEndTime, a, b));
}

void TestSyncGrid::transportActsOnAll()
{
    Grid g;
    FILE_INFO_SYNC a, b;
    QVERIFY(g.StartPaused(m_dir, {"a.mp4", "q1.mp4", "q2.mp4"}, &a, &b));
    for (int i : {0, 1, 2})
        QCOMPARE(g.Wnd(i)->GetPlayState(), int(PLAY_STATE_PAUSED));
    QVERIFY(g.grid.PlayOrPause());
    for (int i : {0, 1, 2})
        QCOMPARE(g.Wnd(i)->GetPlayState(), int(PLAY_STATE_PLAYING));
    QVERIFY(g.grid.Fast());
    for (int i : {0, 1, 2})
        QCOMPARE(g.Wnd(i)->GetPlaySpeed(), 1);
    QVERIFY(g.grid.Slow());
    QVERIFY(g.grid.Slow());
    for (int i : {0, 1, 2})
        QCOMPARE(g.Wnd(i)->GetPlaySpeed(), -1);
}

namespace {

// Every picture some play windows show, with the steady time at which each was shown (on the
// presenter threads that show them, through the engine's display callback).
class ShownPictures {
public:
    struct Shown {
        qint64 nAbsMs;   // absolute time of the picture
        qint64 nShownMs; // steady clock
    };
    ~ShownPictures()
    {
        for (const auto& w : m_watched)
            Vidr_SetDisplayCallBackEx(w.first, nullptr, nullptr); // no callback runs once it returns
    }
    // Watches a window's port; nStartMs is the absolute time of its recording's start.
    bool Watch(int nPort, qint64 nStartMs)
    {
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_watched[nPort] = Window{nStartMs, {}};
        }
        return Vidr_SetDisplayCallBackEx(nPort, &ShownPictures::OnDisplay, this);
    }
    std::vector<Shown> Of(int nPort) const
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        return m_watched.at(nPort).shown;
    }
    // Every window has shown a picture of nAbsMs or later.
    bool AllPast(qint64 nAbsMs) const
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        for (const auto& w : m_watched)
            if (w.second.shown.empty() || w.second.shown.back().nAbsMs < nAbsMs)
                return false;
        return true;
    }

private:
    struct Window {
        qint64 nStartMs;
        std::vector<Shown> shown;
    };
    static void OnDisplay(VIDR_DISPLAY_INFO* pInfo)
    {
        const qint64 nNowMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        auto* self = static_cast<ShownPictures*>(pInfo->pUser);
        std::lock_guard<std::mutex> lk(self->m_mutex);
        Window& w = self->m_watched.at(pInfo->nPort);
        w.shown.push_back(Shown{w.nStartMs + pInfo->nStamp, nNowMs});
    }
    mutable std::mutex m_mutex; // guards m_watched's records; the presenter threads write them
    std::map<int, Window> m_watched;
};

} // namespace

void TestSyncGrid::fourWindowsInStep()
{
    Grid g;
    ShownPictures shown; // after the grid: its callbacks go before the windows do
    const char* apszNames[] = {"a.mp4", "q1.mp4", "q2.mp4", "q3.mp4"};
    for (int i = 0; i < 4; ++i)
        QVERIFY(g.Open(i, m_dir.filePath(apszNames[i])));
    QVERIFY(g.grid.SyncPlay());
    QVERIFY(waitFor([&] { return g.TimeOf(0) > Ms(At(2024, 5, 1, 10, 0, 0, 500)); }));
    for (int i = 0; i < 4; ++i)
        QVERIFY(shown.Watch(g.Wnd(i)->GetPort(), Ms(RangeOf(apszNames[i]).stStartTime)));
    // Sixteen seconds of pictures from 10:00:01 on, in stretches of two, however long a busy machine
    // takes to show them.
    const qint64 nFromMs = Ms(At(2024, 5, 1, 10, 0, 1));
    const qint64 nStretchMs = 2000;
    const int nStretches = 8;
    QVERIFY(waitFor([&] { return shown.AllPast(nFromMs + nStretches * nStretchMs); }, 60000));

    // The group shows the picture of absolute time t when its one clock reaches t: a window that
    // shows a picture on time shows it at the group's offset between the two times. A busy machine
    // can only make a window late, never early, so over every two seconds of pictures each
    // window's smallest offset is one it kept on time, and those of the four lie within a frame
    // (40 ms). A window on a clock of its own, started elsewhere or running at another rate, is
    // apart in every stretch, and ever further.
    std::vector<std::vector<qint64>> onTime(4); // per window, the smallest offset in each stretch
    for (int i = 0; i < 4; ++i) {
        onTime[i].assign(nStretches, std::numeric_limits<qint64>::max());
        for (const ShownPictures::Shown& p : shown.Of(g.Wnd(i)->GetPort())) {
            const qint64 nStretch = (p.nAbsMs - nFromMs) / nStretchMs;
            if (p.nAbsMs >= nFromMs && nStretch < nStretches)
                onTime[i][nStretch] = std::min(onTime[i][nStretch], p.nShownMs - p.nAbsMs);
        }
    }
    for (int n = 0; n < nStretches; ++n) {
        qint64 nMin = std::numeric_limits<qint64>::max(), nMax = std::numeric_limits<qint64>::min();
        for (int i = 0; i < 4; ++i) {
            QVERIFY2(
                onTime[i][n] != std::numeric_limits<qint64>::max(),
                qPrintable(QString("window %1 showed nothing in seconds %2-%3").arg(i).arg(1 + 2 * n).arg(3 + 2 * n)));
            nMin = std::min(nMin, onTime[i][n]);
            nMax = std::max(nMax, onTime[i][n]);
        }
        QVERIFY2(nMax - nMin <= 40,
                 qPrintable(QString("%1 ms apart in seconds %2-%3").arg(nMax - nMin).arg(1 + 2 * n).arg(3 + 2 * n)));
    }
}

// ---- The main window's command and the ruler under it ------------------------------------------------

namespace {

class SyncMainDlg : public CPlorvexDlg {
public:
    QRect rcAvail = QRect(0, 0, 1600, 900);
    QRect PrimaryScreenAvailableGeometry() const override { return rcAvail; }
    QWidget* CtrlBar() const { return m_pCtrlBarContainer; }
    bool IsFullScreen() const { return m_bFullScreen; }
    CDlgShow* PlayArea() const { return m_pDlgShow; }
    SyncPlayProgressDlg* Ruler() const { return m_pSyncPlayProgressDlg; }
    SyncPlayProgressFullScreenDlg* FullRuler() const { return m_pSyncPlayProgressFullScreenDlg; }
    int Volume() const { return m_nVolume; }
};

// The lines logged in our programs' own categories while it lives.
class OwnLog {
public:
    OwnLog()
    {
        s_lstLines.clear();
        m_previous = qInstallMessageHandler([](QtMsgType eType, const QMessageLogContext& ctx, const QString& strMsg) {
            const QString strCategory = QString::fromLatin1(ctx.category ? ctx.category : "");
            if (strCategory.startsWith(QLatin1String("ostrana.")))
                s_lstLines << QStringLiteral("%1 %2: %3").arg(int(eType)).arg(strCategory, strMsg);
        });
    }
    ~OwnLog() { qInstallMessageHandler(m_previous); }
    static QStringList s_lstLines;

private:
    QtMessageHandler m_previous;
};
QStringList OwnLog::s_lstLines;

// What a window manager that focuses the window clicked does before the press reaches it: a window that
// declines the focus keeps none.
void FocusAsClicked(QWidget* pWnd)
{
    if (!pWnd->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus))
        pWnd->activateWindow();
}

// A key pressed as the user does: into the window that has the focus; false when none has it. The
// press may end the window (Esc leaves full screen): the release then goes nowhere.
bool KeyToFocusWindow(Qt::Key key)
{
    QPointer<QWindow> pWnd = QGuiApplication::focusWindow();
    if (!pWnd)
        return false;
    QTest::keyPress(pWnd, key);
    if (pWnd)
        QTest::keyRelease(pWnd, key);
    return true;
}

// The on-screen text of a play window as its paints drew it: what the window shows of it is what the
// last one drew.
class PaintedText : public QObject {
public:
    explicit PaintedText(CPlayWnd* pWnd) : m_pWnd(pWnd) { pWnd->GetDisplayWnd()->installEventFilter(this); }
    bool Drew(const QString& strText) const { return m_lstTexts.contains(strText); }
    bool Shows(const QString& strText) const { return !m_lstTexts.isEmpty() && m_lstTexts.last() == strText; }

protected:
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Paint)
            m_lstTexts << m_pWnd->GetDisplayInfo();
        return false;
    }

private:
    CPlayWnd* m_pWnd;
    QStringList m_lstTexts;
};

} // namespace

class TestSyncMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { m_env.Begin(); }
    void cleanup()
    {
        TakeBoxes();
        m_env.End();
    }
    void rulerUnderWindow();
    void needsTwoWindows();
    void refusedWithStream();
    void maximisedLeavesRoom();
    void fullScreenRuler();
    void keysAfterTheRuler_data();
    void keysAfterTheRuler();
    void quietUnlessAsked_data();
    void quietUnlessAsked();
    void volumeNoteOnWaitingWindow();

private:
    bool Open(SyncMainDlg& dlg, int i, const QString& strPath);
    // Shows the window (at rcGeometry when valid) in four windows with two recordings playing.
    bool ShowPlayingTwo(SyncMainDlg& dlg, const QRect& rcGeometry = QRect(),
                        const QString& strSecond = QStringLiteral("m2.mp4"));
    QTemporaryDir m_dir;
    MainWindowTestEnv m_env;
};

void TestSyncMainWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const char* psz : {"m1.mp4", "m2.mp4"})
        QVERIFY(MakeWithTool(m_dir.filePath(psz),
                             {"--size", "160x120", "--duration", "20", "--start",
                              psz[1] == '1' ? "2024-05-01 10:00:00" : "2024-05-01 10:00:30"}));
    // Ten minutes after m1: its window waits at its first picture through any test.
    QVERIFY(MakeWithTool(m_dir.filePath("late.mp4"),
                         {"--size", "160x120", "--duration", "20", "--start", "2024-05-01 10:10:00"}));
}

bool TestSyncMainWindow::ShowPlayingTwo(SyncMainDlg& dlg, const QRect& rcGeometry, const QString& strSecond)
{
    if (!dlg.Init())
        return false;
    if (rcGeometry.isValid())
        dlg.setGeometry(rcGeometry);
    dlg.show();
    return QTest::qWaitForWindowExposed(&dlg) && dlg.On_ChangePlayWndNum(4) && Open(dlg, 0, m_dir.filePath("m1.mp4"))
        && Open(dlg, 1, m_dir.filePath(strSecond));
}

bool TestSyncMainWindow::Open(SyncMainDlg& dlg, int i, const QString& strPath)
{
    OpenInfo info;
    info.MediaType = MEDIA_SOURCE_FILE;
    info.FilePath = strPath;
    return dlg.OpenInWindow(i, &info);
}

void TestSyncMainWindow::rulerUnderWindow()
{
    SyncMainDlg dlg;
    QVERIFY(ShowPlayingTwo(dlg, QRect(40, 30, 1000, 560)));

    QVERIFY(dlg.On_SyncPlay());
    QVERIFY(dlg.IsSyncPlay());
    SyncPlayProgressDlg* pRuler = dlg.Ruler();
    QVERIFY(pRuler && dlg.FullRuler());
    QVERIFY(pRuler->isVisible());
    QVERIFY(!dlg.FullRuler()->isVisible());
    QCOMPARE(pRuler->GetRecords().size(), size_t(2));
    QTRY_COMPARE(pRuler->geometry().topLeft(), dlg.mapToGlobal(QPoint(0, dlg.height())));
    QCOMPARE(pRuler->width(), dlg.width());
    QCOMPARE(pRuler->height(), SyncPlayProgressDlg::kHeight);

    // The ruler follows the window's moves and takes its width.
    dlg.move(120, 60);
    QTRY_COMPARE(pRuler->geometry().topLeft(), dlg.mapToGlobal(QPoint(0, dlg.height())));
    dlg.resize(1100, 600);
    QTRY_COMPARE(pRuler->width(), 1100);
    QTRY_COMPARE(pRuler->geometry().topLeft(), dlg.mapToGlobal(QPoint(0, dlg.height())));

    // The player timer moves the pointer to the lagging window's time.
    QVERIFY(dlg.On_PlayerTimer());
    QVERIFY(Ms(pRuler->GetCurrentTime()) >= Ms(At(2024, 5, 1, 10, 0, 0)));

    // A drag that ends on the ruler seeks every window; fractions outside 0..1 are ignored.
    std::vector<SyncPlayInfo> vec;
    FILE_INFO_SYNC a, b;
    QVERIFY(dlg.PlayArea()->GetSyncPlayInfo(&vec, &a, &b));
    VIDR_SYSTEM_TIME t = At(2024, 5, 1, 10, 0, 35);
    VIDR_SYSTEM_TIME tWhere = t;
    QVERIFY(!dlg.On_SyncPlayLocate(1.5, &tWhere));
    QVERIFY(!dlg.On_SyncPlayLocate(0.5, nullptr));
    QVERIFY(dlg.PlayArea()->Pause());
    emit pRuler->Sig_SyncPlayLocate(FractionOf(t, a, b), &tWhere);
    CPlayWnd* pWnd1 = nullptr;
    for (CPlayWnd* p : dlg.findChildren<CPlayWnd*>())
        if (p->GetSubWndIndex() == 1)
            pWnd1 = p;
    QVERIFY(pWnd1);
    QVERIFY(waitFor([&] {
        VIDR_SYSTEM_TIME tNow;
        return pWnd1->GetCurGlobalTime(&tNow) && std::abs(Ms(tNow) - Ms(t)) <= 40;
    }));

    // Off again: the ruler goes and is emptied, the windows play on by themselves.
    QVERIFY(dlg.On_SyncPlay());
    QVERIFY(!dlg.IsSyncPlay());
    QVERIFY(!pRuler->isVisible());
    QVERIFY(pRuler->GetRecords().empty());
    QCOMPARE(pWnd1->GetPlayState(), int(PLAY_STATE_PLAYING));
    QVERIFY(!pWnd1->IsSyncGroup());
    QVERIFY(TakeBoxes().isEmpty());
}

void TestSyncMainWindow::needsTwoWindows()
{
    SyncMainDlg dlg;
    QVERIFY(dlg.Init());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QVERIFY(!dlg.On_SyncPlay()); // nothing plays
    QVERIFY(Open(dlg, 0, m_dir.filePath("m1.mp4")));
    QVERIFY(!dlg.On_SyncPlay()); // one window
    QVERIFY(!dlg.IsSyncPlay());
    QVERIFY(!dlg.Ruler());
    QVERIFY(TakeBoxes().isEmpty());
}

void TestSyncMainWindow::refusedWithStream()
{
    RtspFixtureProcess server;
    QVERIFY(server.start("( filesrc location=" + m_dir.filePath("m1.mp4")
                             + " ! qtdemux ! h264parse ! rtph264pay name=pay0 pt=96 )",
                         {"--port", "0", "--mount", "/test"}));
    SyncMainDlg dlg;
    QVERIFY(dlg.Init());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QVERIFY(dlg.On_ChangePlayWndNum(4));
    QVERIFY(Open(dlg, 0, m_dir.filePath("m1.mp4")));
    OpenInfo info;
    info.MediaType = MEDIA_SOURCE_NET_STREAM;
    info.FilePath = QStringLiteral("rtsp://127.0.0.1:%1/test").arg(server.port());
    CDlgShow* pArea = dlg.PlayArea();
    pArea->OpenAndPlay(1, &info);
    QVERIFY(waitFor([&] { return pArea->GetPlayStateByWndIndex(1) == PLAY_STATE_PLAYING; }));
    const int nPort0 = dlg.findChildren<CPlayWnd*>().first()->GetPort();

    // The main window refuses first, with its own words.
    QVERIFY(!dlg.On_SyncPlay());
    QList<ShownBox> boxes = TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].strText, TableText("IDS_MainWnd_UnSupportInOpenNetStream"));
    // The play area on its own refuses too, and changes nothing.
    QVERIFY(!pArea->SyncPlay());
    boxes = TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].strText, TableText("IDS_PlayWnd_FilesHasNoSyncTime"));
    QVERIFY(!dlg.IsSyncPlay());
    QCOMPARE(pArea->GetPlayStateByWndIndex(0), int(PLAY_STATE_PLAYING));
    QCOMPARE(pArea->GetPlayStateByWndIndex(1), int(PLAY_STATE_PLAYING));
    for (CPlayWnd* p : dlg.findChildren<CPlayWnd*>()) {
        QVERIFY(!p->IsSyncGroup());
        if (p->GetSubWndIndex() == 0)
            QCOMPARE(p->GetPort(), nPort0);
    }
    QVERIFY(!dlg.Ruler());
}

void TestSyncMainWindow::maximisedLeavesRoom()
{
    SyncMainDlg dlg;
    QVERIFY(ShowPlayingTwo(dlg));
    QVERIFY(dlg.On_ShowMaximized());
    QTRY_COMPARE(dlg.geometry(), dlg.rcAvail);

    // On: the window keeps the free area's top and gives the ruler room below it.
    QVERIFY(dlg.On_SyncPlay());
    QTRY_COMPARE(dlg.geometry(), QRect(0, 0, 1600, 900 - SyncPlayProgressDlg::kHeight));
    QTRY_COMPARE(dlg.Ruler()->geometry(), QRect(dlg.mapToGlobal(QPoint(0, dlg.height())), QSize(1600, 147)));
    // Off: the whole free area again.
    QVERIFY(dlg.On_SyncPlay());
    QTRY_COMPARE(dlg.geometry(), dlg.rcAvail);
    QVERIFY(!dlg.Ruler()->isVisible());
}

void TestSyncMainWindow::fullScreenRuler()
{
    SyncMainDlg dlg;
    QVERIFY(ShowPlayingTwo(dlg));
    QVERIFY(dlg.On_SyncPlay());
    QVERIFY(dlg.On_FullScreen());
    QVERIFY(dlg.IsFullScreen());
    SyncPlayProgressFullScreenDlg* pFull = dlg.FullRuler();
    QVERIFY(!dlg.Ruler()->isVisible()); // no place for it while the window is covered
    QVERIFY(pFull->isWindow());
    const QRect rcScreen = QGuiApplication::primaryScreen()->geometry();

    // Off in full screen: the ruler slides out and goes, the control bar comes back.
    QVERIFY(dlg.On_SyncPlay());
    QVERIFY(!dlg.IsSyncPlay());
    QTRY_VERIFY(!pFull->isVisible());
    QVERIFY(dlg.CtrlBar()->isVisible());
    QVERIFY(pFull->GetRecords().empty());

    // On in full screen: the full-screen ruler slides in at the bottom of the screen, loaded.
    QVERIFY(dlg.On_SyncPlay());
    QVERIFY(pFull->isVisible());
    QVERIFY(!dlg.Ruler()->isVisible());
    QCOMPARE(pFull->GetRecords().size(), size_t(2));
    const QRect rcIn(0, rcScreen.height() - SyncPlayProgressFullScreenDlg::kHeight, rcScreen.width(),
                     SyncPlayProgressFullScreenDlg::kHeight);
    QTRY_COMPARE(pFull->geometry(), rcIn);

    // Leaving full screen brings the ruler under the window back.
    QVERIFY(dlg.On_FullScreen());
    QVERIFY(!dlg.IsFullScreen());
    QVERIFY(dlg.IsSyncPlay());
    QVERIFY(dlg.Ruler()->isVisible());
    QVERIFY(!pFull->isVisible());
    QTRY_COMPARE(dlg.Ruler()->geometry().topLeft(), dlg.mapToGlobal(QPoint(0, dlg.height())));
    QVERIFY(dlg.On_SyncPlay());
}

void TestSyncMainWindow::keysAfterTheRuler_data()
{
    // "sync" and "full" are the two switches, "esc" the key pressed in full screen.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("strip under the window, its pointer dragged") << QStringList{"sync"};
    QTest::newRow("synchronous play, then full screen") << QStringList{"sync", "full"};
    QTest::newRow("full screen, then synchronous play") << QStringList{"full", "sync"};
    QTest::newRow("synchronous play, full screen, Esc, synchronous play off, full screen, synchronous play")
        << QStringList{"sync", "full", "esc", "sync", "full", "sync"};
    QTest::newRow("synchronous play on and off, full screen, synchronous play")
        << QStringList{"sync", "sync", "full", "sync"};
    QTest::newRow("full screen in, out and in, synchronous play off and on in it")
        << QStringList{"sync", "full", "full", "full", "sync", "sync"};
}

// Whichever switch comes first, synchronous play or full screen, the full-screen strip ends as a window
// of the picture's (which a window manager stacks over it), and neither it nor the main window takes
// the activation, which would lift the main window over the picture. The strips take no keyboard:
// after a drag of the pointer (the full-screen strip has none, it is clicked), under a window manager
// that focuses what is clicked, the keys go on reaching the hot keys through the window that has them
// (the picture in full screen), the arrows included.
void TestSyncMainWindow::keysAfterTheRuler()
{
    QFETCH(QStringList, steps);
    SyncMainDlg dlg;
    QVERIFY(ShowPlayingTwo(dlg, QRect(40, 30, 1000, 560)));
    CDlgShow* pArea = dlg.PlayArea();
    // The pointer in the screen's top band, or in the bottom one before the strip covers it, would
    // slide the status bar in, a window of its own: the pointer waits mid-screen, then rests on the
    // strip once it is in.
    const QRect rcScreen = QGuiApplication::primaryScreen()->geometry();
    QCursor::setPos(rcScreen.center());
    for (const QString& strStep : qAsConst(steps)) {
        const bool bWasSync = dlg.IsSyncPlay();
        const bool bWasFull = dlg.IsFullScreen();
        if (strStep == "sync") {
            QVERIFY(dlg.On_SyncPlay());
            QCOMPARE(dlg.IsSyncPlay(), !bWasSync);
        } else if (strStep == "full") {
            QVERIFY(dlg.On_FullScreen());
            QCOMPARE(dlg.IsFullScreen(), !bWasFull);
        } else {
            QVERIFY(bWasFull);
            QVERIFY(KeyToFocusWindow(Qt::Key_Escape));
            QVERIFY(!dlg.IsFullScreen());
        }
        // What the window system was asked to activate has arrived.
        QCoreApplication::processEvents();
        if (dlg.IsFullScreen())
            QVERIFY(!dlg.isActiveWindow());
    }
    QVERIFY(dlg.IsSyncPlay());
    const bool bFullScreen = dlg.IsFullScreen();
    QWidget* pKeysWnd = bFullScreen ? static_cast<QWidget*>(pArea) : &dlg;
    QWidget* pStrip = bFullScreen ? static_cast<QWidget*>(dlg.FullRuler()) : dlg.Ruler();
    if (bFullScreen) {
        // The bottom band calls the strip, where synchronous play did not begin in full screen.
        QCursor::setPos(rcScreen.width() / 2, rcScreen.height() - 3);
        QTRY_COMPARE(pStrip->geometry(),
                     QRect(0, rcScreen.height() - SyncPlayProgressFullScreenDlg::kHeight, rcScreen.width(),
                           SyncPlayProgressFullScreenDlg::kHeight));
        QVERIFY(pStrip->isVisible());
        QVERIFY(!dlg.Ruler()->isVisible());
        // A frameless tool window of the picture's, which declines the keyboard, over the picture.
        QCOMPARE(pStrip->windowType(), Qt::Tool);
        QVERIFY(pStrip->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(pStrip->windowHandle());
        QVERIFY(pStrip->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QCOMPARE(pStrip->windowHandle()->transientParent(), pArea->windowHandle());
        QVERIFY(pArea->isWindow() && pArea->isVisible());
        QVERIFY(!dlg.isActiveWindow());
    }
    QTRY_VERIFY(pStrip->isVisible());
    pKeysWnd->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), pKeysWnd);
    QVERIFY(KeyToFocusWindow(Qt::Key_Space));
    QCOMPARE(pArea->GetPlayState(), int(PLAY_STATE_PAUSED));

    QWindow* pStripWnd = pStrip->windowHandle();
    auto* pTimes = pStrip->findChild<QScrollArea*>("m_pScrollAreaTimes");
    auto* pRulerArea = pStrip->findChild<QScrollArea*>("m_pScrollAreaRuler");
    QVERIFY(pStripWnd && pTimes && pRulerArea);
    const QPoint ptOnRuler = pRulerArea->mapTo(pStrip, pRulerArea->rect().center());
    if (bFullScreen) {
        for (QWidget* pClicked : {static_cast<QWidget*>(pTimes), static_cast<QWidget*>(pRulerArea)}) {
            QCursor::setPos(pClicked->mapToGlobal(pClicked->rect().center()));
            FocusAsClicked(pStrip);
            QTest::mouseClick(pStripWnd, Qt::LeftButton, Qt::NoModifier,
                              pClicked->mapTo(pStrip, pClicked->rect().center()));
        }
    } else {
        auto* pRuler = static_cast<SyncPlayProgressDlg*>(pStrip);
        QSignalSpy spy(pRuler, &SyncPlayProgressDlg::Sig_SyncPlayLocate);
        auto* pPointer = pStrip->findChild<QLabel*>("m_pLabelPointer");
        QVERIFY(pPointer);
        FocusAsClicked(pStrip);
        QTest::mousePress(pStripWnd, Qt::LeftButton, Qt::NoModifier,
                          pPointer->geometry().topLeft() + QPoint(pPointer->width() / 2, 5));
        QVERIFY(pRuler->IsDragging());
        QTest::mouseMove(pStripWnd, ptOnRuler);
        QTest::mouseRelease(pStripWnd, Qt::LeftButton, Qt::NoModifier, ptOnRuler);
        QCOMPARE(spy.count(), 1);
    }
    QCoreApplication::processEvents(); // an activation asked for arrives
    QCOMPARE(QApplication::activeWindow(), pKeysWnd);

    const int nVolume = dlg.Volume();
    QVERIFY(KeyToFocusWindow(Qt::Key_Up));
    QCOMPARE(dlg.Volume(), nVolume + 10);
    QVERIFY(KeyToFocusWindow(Qt::Key_Space));
    QCOMPARE(pArea->GetPlayState(), int(PLAY_STATE_PLAYING));
    if (bFullScreen)
        QVERIFY(dlg.On_FullScreen());
    QVERIFY(dlg.On_SyncPlay());
}

// Synchronous play used as a user does (two recordings, on, a drag's seek, off, the window closed with its
// playlist worker) prints nothing; the player's trace of the seek comes on request.
void TestSyncMainWindow::quietUnlessAsked_data()
{
    QTest::addColumn<bool>("asked");
    QTest::newRow("a normal run") << false;
    QTest::newRow("debug lines asked for") << true;
}

void TestSyncMainWindow::quietUnlessAsked()
{
    QFETCH(bool, asked);
    if (asked)
        QLoggingCategory::setFilterRules(QStringLiteral("ostrana.player.debug=true"));
    const auto restoreRules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    VIDR_SYSTEM_TIME t = At(2024, 5, 1, 10, 0, 35);
    OwnLog log;
    {
        SyncMainDlg dlg;
        QVERIFY(ShowPlayingTwo(dlg));
        QVERIFY(dlg.On_SyncPlay());
        std::vector<SyncPlayInfo> vec;
        FILE_INFO_SYNC a, b;
        QVERIFY(dlg.PlayArea()->GetSyncPlayInfo(&vec, &a, &b));
        emit dlg.Ruler()->Sig_SyncPlayLocate(FractionOf(t, a, b), &t);
        QVERIFY(dlg.On_PlayerTimer());
        QVERIFY(dlg.On_SyncPlay());
    }
    const QString strLines = OwnLog::s_lstLines.join(QLatin1Char('\n'));
    if (asked)
        QVERIFY2(!OwnLog::s_lstLines.filter(QStringLiteral("ostrana.player: CDlgShow::SetSyncPlayPrecent()")).isEmpty(),
                 qPrintable(strLines));
    else
        QVERIFY2(OwnLog::s_lstLines.isEmpty(), qPrintable(strLines));
}

// A window that waits in synchronous play (its recording begins ten minutes after the other's)
// shows no new pictures, and its picture is drawn again for its note as on a paused one: the volume
// note of Up comes at once, paused or not, and goes when its time is up, also when play went on
// meanwhile.
void TestSyncMainWindow::volumeNoteOnWaitingWindow()
{
    SyncMainDlg dlg;
    QVERIFY(ShowPlayingTwo(dlg, QRect(40, 30, 1000, 560), QStringLiteral("late.mp4")));
    QVERIFY(dlg.On_SyncPlay());
    CDlgShow* pArea = dlg.PlayArea();
    CPlayWnd* pWaiting = nullptr;
    for (CPlayWnd* pWnd : pArea->findChildren<CPlayWnd*>()) {
        if (pWnd->GetSubWndIndex() == 1)
            pWaiting = pWnd;
    }
    QVERIFY(pWaiting);
    // Long enough for the keys to come before the note goes.
    PlayWndTimings timings = pWaiting->GetTimings();
    timings.nDisplayInfoMs = 1000;
    pWaiting->SetTimings(timings);
    QVERIFY(pArea->On_ChangeSelWnd(1));
    PaintedText painted(pWaiting);
    dlg.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &dlg);

    // Space, Up, Space: the note is drawn on the paused picture and goes while play goes on.
    QVERIFY(KeyToFocusWindow(Qt::Key_Space));
    QCOMPARE(pArea->GetPlayState(), int(PLAY_STATE_PAUSED));
    QVERIFY(KeyToFocusWindow(Qt::Key_Up));
    const QString strNote = pWaiting->GetDisplayInfo();
    QVERIFY2(strNote.contains(QStringLiteral("%1%").arg(dlg.Volume())), qPrintable(strNote));
    QVERIFY(waitFor([&] { return painted.Drew(strNote); }));
    QVERIFY(KeyToFocusWindow(Qt::Key_Space));
    QCOMPARE(pArea->GetPlayState(), int(PLAY_STATE_PLAYING));
    QVERIFY2(waitFor([&] { return pWaiting->GetDisplayInfo().isEmpty() && painted.Shows(QString()); }),
             "the note stays on the waiting window");

    // Up while it plays (and waits): the note comes, then goes.
    QVERIFY(KeyToFocusWindow(Qt::Key_Up));
    const QString strLouder = pWaiting->GetDisplayInfo();
    QVERIFY2(strLouder.contains(QStringLiteral("%1%").arg(dlg.Volume())), qPrintable(strLouder));
    QVERIFY2(waitFor([&] { return painted.Drew(strLouder); }), "no note on the waiting window");
    QVERIFY2(waitFor([&] { return pWaiting->GetDisplayInfo().isEmpty() && painted.Shows(QString()); }),
             "the note stays on the waiting window");
    // All the while before its recording's start: no picture of its own drew the window again.
    QCOMPARE(pWaiting->GetCurrentFrameNum(), 0u);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qRegisterMetaType<VIDR_SYSTEM_TIME*>("VIDR_SYSTEM_TIME*");
    return ExecTestClasses<TestSyncRulerMath, TestSyncRulers, TestSyncGrid, TestSyncMainWindow>(argc, argv);
}

#include "tst_syncplay.moc"
