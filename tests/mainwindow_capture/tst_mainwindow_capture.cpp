// The main window's locate, picture, capture, partial-zoom and A-B repeat commands, the time tip over
// the progress bar, and the settings, colour and locate dialogs as the main window runs them. Real
// playback library; recordings written at test time by our recording tool and the ffmpeg command.
#include "CDlgShow.h"
#include "CLocateDlg.h"
#include "CPlayWnd.h"
#include "CPlayerSetDlg.h"
#include "CPlaylist.h"
#include "CLanguageParser.h"
#include "CPlorvexDlg.h"
#include "ColorAdjustDlg.h"
#include "InfoDialogs.h"
#include "CustomPlayerSlider.h"
#include "LocateGlobalTimeDlg.h"
#include "../mainwindow/MainWindowTestEnv.h"

#include "CHotKeyEdit.h"
#include "TestPattern.h"
#include "MessageBoxes.h"
#include "SkinButtons.h"
#include "TextLabel.h"
#include "WidgetsEx.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// Main window with hooks for the tests: it exposes protected members read-only and overrides the
// manual folder and document opening, so a test decides where manuals are looked for and whether a
// viewer starts, without launching any outside program.
class TestDlg : public CPlorvexDlg {
public:
    // Every path handed to OpenDocument, in call order; it stays empty when the window never tries
    // to show a document.
    QStringList lstOpenedDocuments;
    // Returned as the user manual folder, so each test points the window at its own temporary
    // folder.
    QString strManualFolder;

    CDlgShow* PlayArea() const { return m_pDlgShow; }
    CPlaylist* Playlist() const { return m_pPlaylist; }
    CustomPlayerSlider* ProgressBar() const { return m_pPlayProgressSlider; }
    SliderTips* Tips() const { return m_pSliderTips; }
    CMainMenu& Menus() { return m_Menus; }
    CSkinButton* CapPicButton() const { return m_pBtnCapPic; }
    int TopMode() const { return m_nTopMode; }
    // Order is brightness, contrast, saturation, hue; the colour test compares whole lists in this
    // order.
    QList<int> KeptColour() const { return {m_nBrightness, m_nContrast, m_nSaturation, m_nHue}; }

protected:
    QString UserManualFolder() const override { return strManualFolder; }
    // Records the path, then reports success or failure as bViewerStarts says, standing in for
    // starting a real viewer program.
    bool OpenDocument(const QString& strPath) override
    {
        lstOpenedDocuments << strPath;
        return bViewerStarts;
    }

public:
    // True by default, so opening a document succeeds unless a test turns it off.
    bool bViewerStarts = true;
};

// The A and B points of the selected window: -1 for a point not set.
QPair<qint64, qint64> RepeatPoints(CDlgShow* pArea)
{
    // Both flags start false, so a point the area does not report as set comes back as -1.
    bool bA = false, bB = false;
    unsigned int nA = 0, nB = 0;
    pArea->GetRepeatPointA(&bA, &nA);
    pArea->GetRepeatPointB(&bB, &nB);
    // For example, A set at frame 10 with B unset gives {10, -1}.
    return {bA ? qint64(nA) : -1, bB ? qint64(nB) : -1};
}

// Same reading as RepeatPoints, but from the progress bar's markers, whose positions are in bar
// units rather than frames.
QPair<qint64, qint64> Markers(CustomPlayerSlider* pBar)
{
    bool bA = false, bB = false;
    unsigned int nA = 0, nB = 0;
    pBar->GetRepeatPointA(&bA, &nA);
    pBar->GetRepeatPointB(&bB, &nB);
    return {bA ? qint64(nA) : -1, bB ? qint64(nB) : -1};
}

QStringList FilesIn(const QString& strFolder)
{
    // Only plain files, sorted by name; a missing or empty folder gives an empty list, which the
    // refusal checks rely on.
    return QDir(strFolder).entryList(QDir::Files, QDir::Name);
}

// Mean absolute difference of two pictures of one size, over the three colour channels.
double MeanDifference(const QImage& a, const QImage& b)
{
    // Both pictures go to one 32-bit format, so a BMP or JPEG capture can be compared pixel by
    // pixel with a PNG reference.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    // Pictures of different sizes, or a picture that failed to load, give a huge value, so any
    // tolerance check fails.
    if (x.size() != y.size() || x.isNull())
        return 1e9;
    double dSum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* px = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* py = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            dSum += std::abs(qRed(px[col]) - qRed(py[col])) + std::abs(qGreen(px[col]) - qGreen(py[col]))
                + std::abs(qBlue(px[col]) - qBlue(py[col]));
    }
    // The sum is averaged over pixels and channels, giving a value from 0 to 255; e.g. 160x120
    // pictures differing by 6 in red everywhere give 6 x 19200 / 57600 = 2.
    return dSum / (3.0 * x.width() * x.height());
}

} // namespace

// Each test builds its own window; the recordings are made once in initTestCase and shared by all
// tests.
class TestMainWindowCapture : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandsRefusedWithoutMedia();
    void snapshotMatchesFrame_data();
    void snapshotMatchesFrame();
    void snapshotIntoUnusableFolder();
    void continuousCaptureStopsAtLimit();
    void partZoomToggles();
    void abRepeatForwards();
    void abRepeatInReverse_data();
    void abRepeatInReverse();
    void abRepeatRefusedInSyncPlay();
    void markerDraggedWithMouse();
    void markerDragsOnLongFile();
    void timeTip();
    void locateStartsAStoppedWindow();
    void locateByGlobalTime_data();
    void locateByGlobalTime();
    void locateDialogsFromCommands();
    void pictureSettings();
    void colour();
    void settingsRoundTrip();
    void settingsRestoreAndCancel();
    void infoDialogsFromCommands();
    void watermarkOfThePictureOnScreen();
    void userManual_data();
    void userManual();
    void userManualBuilt();

private:
    // Full path of a recording in the shared media folder.
    QString Media(const QString& strName) const { return m_media.filePath(strName); }
    // Initialises and shows the window; false when Init fails or the window is never exposed.
    bool Start(TestDlg& dlg);
    // Opens the file, waits for its index and pauses it at nFrame.
    bool OpenPausedAt(TestDlg& dlg, const QString& strPath, unsigned int nFrame);

    // Lives for the whole run, so the recordings made in initTestCase stay on disk for every test.
    QTemporaryDir m_media;
    // Begun before and ended after each test function.
    MainWindowTestEnv m_env;
};

void TestMainWindowCapture::initTestCase()
{
    // Without a usable temporary folder no recording can be written, so nothing else can run.
    QVERIFY(m_media.isValid());
    QString strError;
    // 50 frames that show their own number; "timed" also carries an absolute start time.
    QVERIFY2(MakeWithTool(Media("a.mp4"), {"--size", "160x120", "--frames", "50"}, &strError), qPrintable(strError));
    // A 100-frame recording that also carries an absolute start time, used by the time tip and
    // global-time locate checks.
    QVERIFY2(MakeWithTool(Media("timed.mp4"),
                          {"--size", "160x120", "--frames", "100", "--start", "2016-05-26 08:00:00.500"}, &strError),
             qPrintable(strError));
    // Own recordings of 48 s at 25 fps, the pictures of one on whole seconds, of the other half a second past.
    QVERIFY2(MakeWithTool(Media("whole.own"),
                          {"--size", "160x120", "--duration", "48", "--start", "2016-05-26 12:00:00"}, &strError),
             qPrintable(strError));
    // Same length and rate as whole.own but starting half a second later, so no picture falls on a
    // whole second.
    QVERIFY2(MakeWithTool(Media("half.own"),
                          {"--size", "160x120", "--duration", "48", "--start", "2016-05-26 12:00:00.500"}, &strError),
             qPrintable(strError));
    // 200,000 frames: frames times bar value no longer fits 32 bits.
    QVERIFY(RunFfmpeg({"-f", "lavfi", "-i", "color=c=gray:size=16x16:rate=1000:d=200", "-c:v", "libx264", "-preset",
                       "ultrafast", "-g", "1000", "-pix_fmt", "yuv420p", Media("long.mp4")}));
}

void TestMainWindowCapture::init()
{
    // Sets up the environment afresh for every test function.
    m_env.Begin();
}

void TestMainWindowCapture::cleanup()
{
    TakeBoxes();
    m_env.End();
}

bool TestMainWindowCapture::Start(TestDlg& dlg)
{
    // A window whose Init fails is never shown.
    if (!dlg.Init())
        return false;
    dlg.show();
    // Waiting for exposure makes geometry real, which the mouse drags and the mapToGlobal checks
    // need.
    return QTest::qWaitForWindowExposed(&dlg);
}

bool TestMainWindowCapture::OpenPausedAt(TestDlg& dlg, const QString& strPath, unsigned int nFrame)
{
    // A file the window refuses to open ends the helper at once.
    if (!dlg.OpenFiles({strPath}))
        return false;
    CDlgShow* pArea = dlg.PlayArea();
    // Seeking is only tried once the file's index exists; waitFor gives up after its timeout.
    if (!waitFor([&] { return pArea->IsFileRefCreated(); }))
        return false;
    // Opening may start playback; pausing first keeps the picture still at the frame reached.
    if (pArea->GetPlayState() == PLAY_STATE_PLAYING)
        dlg.On_PlayOrPause();
    // A refused seek fails the helper without waiting.
    if (!pArea->SetFramePos(int(nFrame)))
        return false;
    // Success only when the shown frame equals nFrame; a seek that lands elsewhere times out and
    // fails.
    return waitFor([&] { return pArea->GetCurrentFrameNum() == nFrame; });
}

// ---- Refusals --------------------------------------------------------------------------------------

void TestMainWindowCapture::commandsRefusedWithoutMedia()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QTemporaryDir folder;
    // A capture folder is set, so a capture that wrongly succeeded would leave a file behind for
    // the check below.
    dlg.GetPlayerConfig()->CapPicFolder = folder.path();
    // Each command is paired with its name, so a command that succeeds reports which one it was.
    const struct {
        const char* pszName;
        std::function<bool()> fn;
    } aCommands[] = {
        {"capture", [&] { return dlg.On_CapPic(); }},
        {"continuous capture", [&] { return dlg.On_ConCapPic(); }},
        {"partial zoom", [&] { return dlg.On_PartZoom(); }},
        {"A-B repeat", [&] { return dlg.On_ABRepeat(); }},
        {"time-stamp locate", [&] { return dlg.On_ShowTimeStampLocateDlg(); }},
        {"frame locate", [&] { return dlg.On_ShowFrameLocateDlg(); }},
        {"global-time locate", [&] { return dlg.On_ShowGlobalTimeLocateDlg(); }},
        {"colour", [&] { return dlg.On_ShowColorAdjustDlg(); }},
        {"tip", [&] { return dlg.On_PlayProgressSliderMouseMoveValue(true, QPoint(10, 10), 100); }},
    };
    // With no file open, every command must return false.
    for (const auto& c : aCommands)
        QVERIFY2(!c.fn(), c.pszName);
    // No refused capture may have written a file.
    QVERIFY(FilesIn(folder.path()).isEmpty());
    // The refusals are silent: no message box is shown.
    QVERIFY(TakeBoxes().isEmpty());
}

// ---- Snapshots -------------------------------------------------------------------------------------

void TestMainWindowCapture::snapshotMatchesFrame_data()
{
    // Save type 0 is expected to write BMP and 1 JPEG, as the rows below pair them.
    QTest::addColumn<int>("saveType");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<double>("tolerance");
    QTest::newRow("BMP") << 0 << "bmp" << 4.0;
    // JPEG is lossy, so it gets a wider tolerance than BMP.
    QTest::newRow("JPEG") << 1 << "jpeg" << 10.0;
}

void TestMainWindowCapture::snapshotMatchesFrame()
{
    QFETCH(int, saveType);
    QFETCH(QString, suffix);
    QFETCH(double, tolerance);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QTemporaryDir folder;
    // The folder does not exist yet: the capture makes it.
    const QString strFolder = folder.filePath("shots/today");
    // Native separators show that the configured folder need not use forward slashes.
    dlg.GetPlayerConfig()->CapPicFolder = QDir::toNativeSeparators(strFolder);
    dlg.GetPlayerConfig()->CapPicSaveType = saveType;
    // The window is paused on frame 17, the frame the capture must hold.
    QVERIFY(OpenPausedAt(dlg, Media("a.mp4"), 17));

    QVERIFY(dlg.On_CapPic());
    const QStringList files = FilesIn(strFolder);
    QCOMPARE(files.size(), 1);
    // Captured names begin with "picture" and end in the suffix of the configured save type.
    QVERIFY2(files[0].startsWith("picture") && files[0].endsWith("." + suffix), qPrintable(files[0]));
    const QImage shot(QDir(strFolder).filePath(files[0]));
    // The capture has the recording's own size, not that of the window showing it.
    QCOMPARE(shot.size(), QSize(160, 120));

    const QString strReference = folder.filePath("ref.png");
    // The select filter extracts exactly frame 17 as a PNG reference; the comma is escaped for the
    // filter syntax.
    QVERIFY(RunFfmpeg({"-i", Media("a.mp4"), "-vf", "select=eq(n\\,17)", "-frames:v", "1", strReference}));
    const double dDiff = MeanDifference(shot, QImage(strReference));
    QVERIFY2(dDiff < tolerance, qPrintable(QString::number(dDiff)));
    // Another frame differs clearly, so the comparison can tell frames apart.
    const QString strOther = folder.filePath("other.png");
    QVERIFY(RunFfmpeg({"-i", Media("a.mp4"), "-vf", "select=eq(n\\,30)", "-frames:v", "1", strOther}));
    // Frame 30 must differ by more than 2 beyond the match, so passing with frame 17 means the
    // right frame was caught.
    QVERIFY(MeanDifference(shot, QImage(strOther)) > dDiff + 2);

    // The control-bar button takes the same way.
    QTest::qWait(2); // file names carry milliseconds
    QTest::mouseClick(dlg.CapPicButton(), Qt::LeftButton);
    // The click is handled through the event loop, so the second file is waited for.
    QTRY_COMPARE(FilesIn(strFolder).size(), 2);
}

void TestMainWindowCapture::snapshotIntoUnusableFolder()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QTemporaryDir folder;
    // An ordinary file named "file" is created in the folder.
    QFile blocker(folder.filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder below a plain file can be neither made nor written.
    dlg.GetPlayerConfig()->CapPicFolder = folder.filePath("file/shots");
    QVERIFY(OpenPausedAt(dlg, Media("a.mp4"), 5));
    QVERIFY(!dlg.On_CapPic());
    // The blocker is still the only entry: the failed capture made neither a folder nor a picture.
    QCOMPARE(FilesIn(folder.path()), QStringList{"file"});
}

void TestMainWindowCapture::continuousCaptureStopsAtLimit()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QTemporaryDir folder;
    PlayerConfig* pConfig = dlg.GetPlayerConfig();
    // JPEG pictures every 5 frames, at most 3 of them in one run.
    pConfig->CapPicFolder = folder.path();
    pConfig->CapPicSaveType = 1;
    pConfig->ConCapPicMode = 1; // every N frames
    pConfig->ConCapPicGap = 5;
    pConfig->MaxConCapPicNum = 3;
    QVERIFY(OpenPausedAt(dlg, Media("a.mp4"), 0));
    // Playback resumes, because capturing every N frames needs frames to move on.
    dlg.On_PlayOrPause();
    QVERIFY(dlg.On_ConCapPic());
    QVERIFY(dlg.PlayArea()->IsConCapPic());
    // The run ends by itself after the limit; it gets up to 15 s.
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.PlayArea()->IsConCapPic(), 15000);
    // Exactly the limit of pictures is written, no more.
    QTRY_COMPARE(FilesIn(folder.path()).size(), 3);
    for (const QString& strName : FilesIn(folder.path()))
        QCOMPARE(QImage(folder.filePath(strName)).size(), QSize(160, 120));

    // A second press while it runs ends the run.
    pConfig->MaxConCapPicNum = 200;
    // Reopening returns to frame 0, paused.
    QVERIFY(OpenPausedAt(dlg, Media("a.mp4"), 0));
    dlg.On_PlayOrPause();
    QVERIFY(dlg.On_ConCapPic());
    QVERIFY(dlg.PlayArea()->IsConCapPic());
    // The second press still reports success, and the run is over.
    QVERIFY(dlg.On_ConCapPic());
    QVERIFY(!dlg.PlayArea()->IsConCapPic());
}

void TestMainWindowCapture::partZoomToggles()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(OpenPausedAt(dlg, Media("a.mp4"), 3));
    // On an open, paused file each press flips partial zoom.
    QVERIFY(dlg.On_PartZoom());
    QVERIFY(dlg.PlayArea()->IsPartZoom());
    QVERIFY(dlg.On_PartZoom());
    QVERIFY(!dlg.PlayArea()->IsPartZoom());
    // Once stopped, partial zoom is refused.
    QVERIFY(dlg.On_Stop());
    QVERIFY(!dlg.On_PartZoom());
}

// ---- A-B repeat ------------------------------------------------------------------------------------

void TestMainWindowCapture::abRepeatForwards()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(OpenPausedAt(dlg, Media("a.mp4"), 10));
    CDlgShow* pArea = dlg.PlayArea();
    CustomPlayerSlider* pBar = dlg.ProgressBar();
    // The bar's range, used to turn frame numbers into marker positions.
    const int nSpan = pBar->GetMaxValue() - pBar->GetMinValue();

    // With no points set, one press sets A at the current frame and B at the end of the 50-frame
    // file.
    QVERIFY(dlg.On_ABRepeat());
    QCOMPARE(RepeatPoints(pArea), qMakePair(qint64(10), qint64(50)));
    // Markers sit in bar units, frame x span / 50; with a span of 1000, A would sit at 200 and B
    // at 1000.
    QCOMPARE(Markers(pBar), qMakePair(qint64(nSpan * 10 / 50), qint64(nSpan)));

    // Playing on, the picture loops inside the segment: it never falls behind A.
    dlg.On_PlayOrPause();
    QTest::qWait(600);
    // Reaching past B must bring the picture back to A, never earlier.
    QVERIFY(pArea->GetCurrentFrameNum() >= 10);

    // A second press clears both points and both markers.
    QVERIFY(dlg.On_ABRepeat());
    QCOMPARE(RepeatPoints(pArea), qMakePair(qint64(-1), qint64(-1)));
    QCOMPARE(Markers(pBar), qMakePair(qint64(-1), qint64(-1)));
}

void TestMainWindowCapture::abRepeatInReverse_data()
{
    QTest::addColumn<unsigned int>("frame");
    QTest::addColumn<bool>("result");
    QTest::addColumn<qint64>("pointA");
    QTest::addColumn<qint64>("pointB");
    // Playing backwards from 30, the segment runs from the start of the file to the current frame.
    QTest::newRow("frame 30") << 30u << true << qint64(0) << qint64(30);
    // B = 0 is refused; no lone A stays behind.
    QTest::newRow("frame 0") << 0u << false << qint64(-1) << qint64(-1);
}

void TestMainWindowCapture::abRepeatInReverse()
{
    QFETCH(unsigned int, frame);
    QFETCH(bool, result);
    QFETCH(qint64, pointA);
    QFETCH(qint64, pointB);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(OpenPausedAt(dlg, Media("a.mp4"), frame));
    // Reverse play starts on the current frame.
    QVERIFY(dlg.On_ReversePlay());
    QVERIFY(dlg.PlayArea()->IsBackPlay());
    // Switching direction does not move the picture.
    QCOMPARE(dlg.PlayArea()->GetCurrentFrameNum(), frame);
    QCOMPARE(dlg.On_ABRepeat(), result);
    QCOMPARE(RepeatPoints(dlg.PlayArea()), qMakePair(pointA, pointB));
    // Markers are expected only when the points are set.
    const bool bMarkers = pointA >= 0;
    QCOMPARE(Markers(dlg.ProgressBar()).first >= 0, bMarkers);
    QCOMPARE(Markers(dlg.ProgressBar()).second >= 0, bMarkers);
}

void TestMainWindowCapture::abRepeatRefusedInSyncPlay()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(OpenPausedAt(dlg, Media("a.mp4"), 10));
    // Sync play refuses every way of setting points: the command, a direct A point and a marker
    // update.
    dlg.PlayArea()->SetSyncPlay(true);
    QVERIFY(!dlg.On_ABRepeat());
    QVERIFY(!dlg.SetRepeatPointA(3));
    QVERIFY(!dlg.UpdateRepeatMarkers());
    dlg.PlayArea()->SetSyncPlay(false);
    // Leaving sync play shows that none of the refused calls left a point behind.
    QCOMPARE(RepeatPoints(dlg.PlayArea()), qMakePair(qint64(-1), qint64(-1)));
    // The refusals show no message box.
    QVERIFY(TakeBoxes().isEmpty());
}

void TestMainWindowCapture::markerDraggedWithMouse()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(OpenPausedAt(dlg, Media("a.mp4"), 10));
    QVERIFY(dlg.On_ABRepeat());
    CustomPlayerSlider* pBar = dlg.ProgressBar();
    // Marker B is a label on the bar; after the segment is set it must be visible to take a press.
    QLabel* pMarkerB = pBar->MarkerBLabel();
    QVERIFY(pMarkerB->isVisible());
    // Press on marker B, drag it to the middle of the bar, release.
    const QPoint ptFrom = pMarkerB->geometry().center();
    // The target is the groove's centre at the same height, about half the file's length.
    const QPoint ptTo(pBar->GrooveRect().center().x(), ptFrom.y());
    QMouseEvent press(QEvent::MouseButtonPress, ptFrom, pBar->mapToGlobal(ptFrom), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(pBar, &press);
    // Four moves in equal steps; the fourth lands exactly on the target.
    for (int i = 1; i <= 4; ++i) {
        const QPoint pt(ptFrom.x() + (ptTo.x() - ptFrom.x()) * i / 4, ptFrom.y());
        // Left held during each move, so the bar sees a drag, not a hover.
        QMouseEvent move(QEvent::MouseMove, pt, pBar->mapToGlobal(pt), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pBar, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, ptTo, pBar->mapToGlobal(ptTo), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(pBar, &release);
    const qint64 nB = RepeatPoints(dlg.PlayArea()).second;
    // Half of 50 frames is 25; 22 to 28 allows for the groove's margins and rounding.
    QVERIFY2(nB >= 22 && nB <= 28, qPrintable(QString::number(nB)));
}

void TestMainWindowCapture::markerDragsOnLongFile()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(OpenPausedAt(dlg, Media("long.mp4"), 0));
    CDlgShow* pArea = dlg.PlayArea();
    // The file has exactly 200000 frames.
    QCOMPARE(pArea->GetFileTotalFrames(), 200000u);
    QVERIFY(dlg.On_ABRepeat());
    // On a stopped-free start at frame 0, the segment is the whole file.
    QCOMPARE(RepeatPoints(pArea), qMakePair(qint64(0), qint64(200000)));

    // Kept as 64-bit, so frames x bar value can be worked out without overflow.
    const quint64 nSpan = quint64(dlg.ProgressBar()->GetMaxValue() - dlg.ProgressBar()->GetMinValue());
    // With a span of 65535, 200000 x 40000 is 8e9, well over the 32-bit limit of about 4.29e9.
    auto frameAt = [&](unsigned int nValue) { return qint64(200000ull * nValue / nSpan); };
    // A to 40000 of the bar: frame 122,072 (32-bit arithmetic would give 56,535).
    QVERIFY(dlg.On_ChangeRepeatPointValue(true, 40000));
    QCOMPARE(RepeatPoints(pArea), qMakePair(frameAt(40000), qint64(200000)));
    // B before A is dropped, and so is A after B.
    QVERIFY(dlg.On_ChangeRepeatPointValue(false, 30000));
    QCOMPARE(RepeatPoints(pArea).second, qint64(200000));
    // B at 60000 lies after A and is kept.
    QVERIFY(dlg.On_ChangeRepeatPointValue(false, 60000));
    QCOMPARE(RepeatPoints(pArea), qMakePair(frameAt(40000), frameAt(60000)));
    // A at 65000 would lie after B and is dropped.
    QVERIFY(dlg.On_ChangeRepeatPointValue(true, 65000));
    QCOMPARE(RepeatPoints(pArea).first, frameAt(40000));
    // The markers show where the points are, not where a refused drag left them.
    const auto markers = Markers(dlg.ProgressBar());
    QVERIFY(std::abs(markers.first - 40000) <= 1);
    QVERIFY(std::abs(markers.second - 60000) <= 1);
}

// ---- Time tip --------------------------------------------------------------------------------------

void TestMainWindowCapture::timeTip()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(OpenPausedAt(dlg, Media("timed.mp4"), 3));
    // Without the playlist's entry (removing it closes the window too), no tip.
    QVERIFY(dlg.Playlist()->RemoveAll());
    // With no entry, the move is refused and no tip shows.
    QVERIFY(!dlg.On_PlayProgressSliderMouseMoveValue(true, QPoint(100, 100), 30000));
    QVERIFY(!dlg.Tips()->isVisible());
    QVERIFY(OpenPausedAt(dlg, Media("timed.mp4"), 3));
    FILE_INFO_SYNC range{};
    // The time range arrives later than the file opens, so it is waited for.
    QTRY_VERIFY(dlg.Playlist()->GetFileGlobalTimeRange(Media("timed.mp4"), &range));
    // Bar value 0 is the recording's start, shown to the whole second with the half second
    // dropped.
    QVERIFY(dlg.On_PlayProgressSliderMouseMoveValue(true, QPoint(300, 200), 0));
    QVERIFY(dlg.Tips()->isVisible());
    QCOMPARE(dlg.Tips()->GetText(), QStringLiteral("2016/05/26 08:00:00"));
    // The tip is centred on the mouse's x.
    QCOMPARE(dlg.Tips()->x(), 300 - dlg.Tips()->width() / 2);
    const int nTop = dlg.ProgressBar()->mapToGlobal(QPoint(0, 0)).y();
    // The tip's bottom edge meets the bar's top edge.
    QCOMPARE(dlg.Tips()->y(), nTop - dlg.Tips()->height());
    // It never covers the bar, whose markers must take presses.
    QVERIFY(!dlg.Tips()->frameGeometry().intersects(
        QRect(dlg.ProgressBar()->mapToGlobal(QPoint(0, 0)), dlg.ProgressBar()->size())));
    // The far end of the bar stays within the first ten seconds, since the recording is short.
    QVERIFY(dlg.On_PlayProgressSliderMouseMoveValue(true, QPoint(300, 200), 65535));
    QVERIFY2(dlg.Tips()->GetText().startsWith(QStringLiteral("2016/05/26 08:00:0")), qPrintable(dlg.Tips()->GetText()));
    // It goes by itself once the mouse rests, and at once when the mouse leaves.
    QTRY_VERIFY(!dlg.Tips()->isVisible());
    QVERIFY(dlg.On_PlayProgressSliderMouseMoveValue(true, QPoint(300, 200), 100));
    // Leaving the bar hides the tip at once.
    QVERIFY(dlg.On_PlayProgressSliderMouseMoveValue(false, QPoint(), 0));
    QVERIFY(!dlg.Tips()->isVisible());
}

// ---- Locate ----------------------------------------------------------------------------------------

void TestMainWindowCapture::locateStartsAStoppedWindow()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(OpenPausedAt(dlg, Media("a.mp4"), 3));
    CDlgShow* pArea = dlg.PlayArea();
    // The window must be stopped before the locate.
    QVERIFY(dlg.On_Stop());
    QCOMPARE(pArea->GetPlayState(), int(PLAY_STATE_STOPPED));
    // Locating on a stopped window starts it playing.
    QVERIFY(dlg.On_PlayLocate(LOCATE_TYPE_FRAME, 40));
    QCOMPARE(pArea->GetPlayState(), int(PLAY_STATE_PLAYING));
    QCOMPARE(Wnd(&dlg, pArea->GetSelWndIndex())->GetSoundState(), 1);
    // Playback goes on after the locate, so any frame from 40 onward passes.
    QTRY_VERIFY(pArea->GetCurrentFrameNum() >= 40);
    dlg.On_PlayOrPause();
    // Second 1 is expected on frame 25.
    QVERIFY(dlg.On_PlayLocate(LOCATE_TYPE_TIME_STAMP, 1));
    QTRY_COMPARE(pArea->GetCurrentFrameNum(), 25u);
    // A locate type outside the known ones is refused.
    QVERIFY(!dlg.On_PlayLocate(7, 1));
}

void TestMainWindowCapture::locateByGlobalTime_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QTime>("time"); // of 2016-05-26
    QTest::addColumn<unsigned int>("frame");
    // The first picture at or after the time; frame n lies n x 40 ms past the recording's start.
    QTest::newRow("first second") << "whole.own" << QTime(12, 0, 0) << 0u;
    // Frame n lies n x 40 ms past the start: 10 s is frame 250.
    QTest::newRow("10 s") << "whole.own" << QTime(12, 0, 10) << 250u;
    QTest::newRow("30 s") << "whole.own" << QTime(12, 0, 30) << 750u;
    // 47 s x 25 = frame 1175.
    QTest::newRow("last second") << "whole.own" << QTime(12, 0, 47) << 1175u;
    // The range ends at 48 s, which has no picture; the last frame, 1199, is shown.
    QTest::newRow("end of the range") << "whole.own" << QTime(12, 0, 48) << 1199u;
    // Nothing lies before the first picture, at 0.5 s, so frame 0 is shown.
    QTest::newRow("half: first second, before the first picture") << "half.own" << QTime(12, 0, 0) << 0u;
    // Pictures lie at 0.5 s + n x 40 ms; the first at or after 1 s is n = 13, at 1.02 s.
    QTest::newRow("half: 1 s, 20 ms after it") << "half.own" << QTime(12, 0, 1) << 13u;
    // (10000 - 500) / 40 = 237.5, rounded up to frame 238.
    QTest::newRow("half: 10 s") << "half.own" << QTime(12, 0, 10) << 238u;
    // (48000 - 500) / 40 = 1187.5, so frame 1188, still before the last of 1200 frames.
    QTest::newRow("half: last second") << "half.own" << QTime(12, 0, 48) << 1188u;
}

void TestMainWindowCapture::locateByGlobalTime()
{
    QFETCH(QString, file);
    QFETCH(QTime, time);
    QFETCH(unsigned int, frame);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    // Starting at frame 600, away from every expected frame, so a locate that did nothing would
    // fail.
    QVERIFY(OpenPausedAt(dlg, Media(file), 600));
    FILE_INFO_SYNC range{};
    QTRY_VERIFY(dlg.Playlist()->GetFileGlobalTimeRange(Media(file), &range));
    CDlgShow* pArea = dlg.PlayArea();
    // Only date and whole-second fields are filled; the rest stay zero.
    VIDR_SYSTEM_TIME stTime{};
    stTime.dwYear = 2016;
    stTime.dwMon = 5;
    stTime.dwDay = 26;
    stTime.dwHour = time.hour();
    stTime.dwMin = time.minute();
    stTime.dwSec = time.second();
    // The window is asked to show the first picture at or after the given second.
    QVERIFY(dlg.On_PlayLocateByGlobalTime(&stTime));
    QTRY_COMPARE(pArea->GetCurrentFrameNum(), frame);
    // The picture shown carries the second asked for (the range's end has no picture of its own).
    VIDR_SYSTEM_TIME stShown{};
    QVERIFY(Wnd(&dlg, pArea->GetSelWndIndex())->GetCurGlobalTime(&stShown));
    // The last frame is skipped: at the end of the range its own time lies in the second before.
    if (frame + 1 < pArea->GetFileTotalFrames())
        QCOMPARE(QTime(stShown.dwHour, stShown.dwMin, stShown.dwSec), time);
    // Locating by global time leaves the window paused.
    QCOMPARE(pArea->GetPlayState(), int(PLAY_STATE_PAUSED));
    // A null time is refused.
    QVERIFY(!dlg.On_PlayLocateByGlobalTime(nullptr));
}

void TestMainWindowCapture::locateDialogsFromCommands()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(OpenPausedAt(dlg, Media("timed.mp4"), 3));
    CDlgShow* pArea = dlg.PlayArea();

    QString strRange;
    {
        // The callback runs for every modal window and acts only on the locate dialog.
        ModalWatcher watcher([&](QWidget* pModal) {
            auto* pDlg = qobject_cast<CLocateDlg*>(pModal);
            if (!pDlg)
                return;
            strRange = pDlg->RangeLabel()->text();
            pDlg->ValueEdit()->setText(QStringLiteral("42"));
            pDlg->GetOKButton()->click();
        });
        QVERIFY(dlg.On_ShowFrameLocateDlg());
        // The frame dialog is shown exactly once.
        QCOMPARE(watcher.Seen(), 1);
    }
    // The 100-frame file's range is given as frames 0 to 99.
    QCOMPARE(strRange, QStringLiteral("(Frame 0~99)"));
    QTRY_COMPARE(pArea->GetCurrentFrameNum(), 42u);
    {
        ModalWatcher watcher([&](QWidget* pModal) {
            auto* pDlg = qobject_cast<CLocateDlg*>(pModal);
            if (!pDlg)
                return;
            strRange = pDlg->RangeLabel()->text();
            pDlg->ValueEdit()->setText(QStringLiteral("2"));
            pDlg->GetOKButton()->click();
        });
        QVERIFY(dlg.On_ShowTimeStampLocateDlg());
    }
    // 100 frames at 25 a second span seconds 0 to 3.
    QCOMPARE(strRange, QStringLiteral("(Second 0~3)"));
    // Second 2 lands on frame 50.
    QTRY_COMPARE(pArea->GetCurrentFrameNum(), 50u);

    // The file's range begins at 08:00:00.500: its first second is still inside and reaches frame 0.
    FILE_INFO_SYNC range{};
    // The global-time dialog needs the playlist's time range, so it is waited for first.
    QTRY_VERIFY(dlg.Playlist()->GetFileGlobalTimeRange(Media("timed.mp4"), &range));
    QString strBegin;
    {
        ModalWatcher watcher([&](QWidget* pModal) {
            auto* pDlg = qobject_cast<LocateGlobalTimeDlg*>(pModal);
            if (!pDlg)
                return;
            strBegin = pDlg->BeginLabel()->text();
            // The value is accepted as first filled in, the file's beginning.
            pDlg->GetOKButton()->click();
        });
        QVERIFY(dlg.On_ShowGlobalTimeLocateDlg());
    }
    QCOMPARE(strBegin, QStringLiteral("From: 2016/05/26 08:00:00"));
    // The beginning's second lies before the first picture, so frame 0 is shown.
    QTRY_COMPARE(pArea->GetCurrentFrameNum(), 0u);
    // None of the three dialogs leaves a message box behind.
    QVERIFY(TakeBoxes().isEmpty());

    // Without the playlist's entry (it closes the window too) the command is refused and runs no dialog.
    QVERIFY(dlg.Playlist()->RemoveAll());
    // With no entry, the command is refused and no dialog runs.
    QVERIFY(!dlg.On_ShowGlobalTimeLocateDlg());
}

// ---- Picture settings and colour -------------------------------------------------------------------

void TestMainWindowCapture::pictureSettings()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(OpenPausedAt(dlg, Media("a.mp4"), 3));
    CMainMenu& m = dlg.Menus();
    CPlayWnd* pWnd = Wnd(&dlg, dlg.PlayArea()->GetSelWndIndex());
    const struct {
        QAction* pAction;
        int nAngle;
    } aTurns[] = {{m.m_pActTurnLeft90, 0}, {m.m_pActTurn180, 2}, {m.m_pActTurnRight90, 1}, {m.m_pActTurn0, -1}};
    // The order matters: each turn replaces the last rather than adding to it.
    for (const auto& t : aTurns) {
        QVERIFY(dlg.On_SwitchImgRotate(t.pAction));
        QCOMPARE(pWnd->GetRotateAngle(), t.nAngle);
    }
    QVERIFY(dlg.On_SwitchThrowFrame(m.m_pActThrowB2));
    QCOMPARE(pWnd->GetThrowBFrameNum(), 2);
    QVERIFY(dlg.On_SwitchThrowFrame(m.m_pActDonotThrowB));
    QCOMPARE(pWnd->GetThrowBFrameNum(), 0);
    QVERIFY(dlg.On_SwitchMotionFlow(m.m_pActMotionFlowCPU));
    QCOMPARE(pWnd->GetMotionFlow(), 1);
    // An action that is none of the group's changes nothing.
    QVERIFY(dlg.On_SwitchMotionFlow(m.m_pActABRepeat));
    QCOMPARE(pWnd->GetMotionFlow(), 1);

    const int nSel = dlg.PlayArea()->GetSelWndIndex();
    const int nBefore = dlg.PlayArea()->GetRenderPrivateData(nSel);
    QVERIFY(dlg.On_ShowIVSInfo(m.m_pActIVSMD));
    // The motion detection action toggles the value 2 in the render data; a second press undoes
    // it.
    QCOMPARE(dlg.PlayArea()->GetRenderPrivateData(nSel), nBefore ^ 2);
    QVERIFY(dlg.On_ShowIVSInfo(m.m_pActIVSMD));
    QCOMPARE(dlg.PlayArea()->GetRenderPrivateData(nSel), nBefore);
}

void TestMainWindowCapture::colour()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(OpenPausedAt(dlg, Media("a.mp4"), 3));
    // Order is brightness, contrast, saturation, hue.
    QVERIFY(dlg.On_AdjustSelWndColor(10, 20, 30, 40));
    QCOMPARE(dlg.KeptColour(), (QList<int>{10, 20, 30, 40}));

    // The dialog opens on the kept values; opening it applies nothing, moving contrast applies all four.
    QList<int> shown;
    {
        ModalWatcher watcher([&](QWidget* pModal) {
            auto* pDlg = qobject_cast<ColorAdjustDlg*>(pModal);
            if (!pDlg)
                return;
            for (int i = 0; i < 4; ++i)
                shown << pDlg->Slider(i)->value();
            pDlg->Slider(1)->setValue(100);
            pDlg->close();
        });
        QVERIFY(dlg.On_ShowColorAdjustDlg());
    }
    // The sliders list hue first and brightness last: kept 10, 20, 30, 40 shows as 40, 20, 30, 10.
    QCOMPARE(shown, (QList<int>{40, 20, 30, 10}));
    // Moving contrast alone to 100 applies all four values.
    QCOMPARE(dlg.KeptColour(), (QList<int>{10, 100, 30, 40}));
}

// ---- Settings --------------------------------------------------------------------------------------

void TestMainWindowCapture::settingsRoundTrip()
{
    QTemporaryDir folder;
    // The key combination the settings dialog is given for capture.
    const int nCtrlG = int(Qt::CTRL) | Qt::Key_G;
    {
        TestDlg dlg;
        QVERIFY(Start(dlg));
        PlayerConfig* pConfig = dlg.GetPlayerConfig();
        pConfig->CapPicFolder = folder.path();
        // True only if the dialog opened on the configured folder and capture key.
        bool bShownAsConfigured = false;
        ModalWatcher watcher([&](QWidget* pModal) {
            auto* pDlg = qobject_cast<CPlayerSetDlg*>(pModal);
            if (!pDlg)
                return;
            bShownAsConfigured = pDlg->CapPicFolderEdit()->text() == folder.path()
                && pDlg->HotKeyEdit(EHotKeyIndex::CapPic)->GetKey() == pConfig->HotKeys[EHotKeyIndex::CapPic];
            // Changes to the top mode, locate mode, save type, gap and capture key, before Apply.
            pDlg->TopRadio(TOP_DISPLAY_ALWAYS)->setChecked(true);
            pDlg->LocateRadio(LOCATE_TYPE_TIME_STAMP)->setChecked(true);
            pDlg->SaveTypeCombo()->setCurrentIndex(0);
            pDlg->GapSpin()->setValue(7);
            pDlg->HotKeyEdit(EHotKeyIndex::CapPic)->setFocus();
            QTest::keyClick(pDlg->HotKeyEdit(EHotKeyIndex::CapPic), Qt::Key_G, Qt::ControlModifier);
            // Apply takes effect at once; the dialog stays.
            pDlg->GetApplyButton()->click();
            // If Apply had closed the dialog, the cancel step is skipped, and the checks below
            // still hold.
            if (!pDlg->isVisible())
                return;
            // A change made after Apply and then cancelled must be dropped.
            pDlg->GapSpin()->setValue(9);
            pDlg->GetCancelButton()->click();
        });
        QVERIFY(dlg.On_ShowPlaySettingDlg());
        QCOMPARE(watcher.Seen(), 1);
        QVERIFY(bShownAsConfigured);
        QCOMPARE(dlg.TopMode(), int(TOP_DISPLAY_ALWAYS));
        QCOMPARE(pConfig->PlayLocateMode, int(LOCATE_TYPE_TIME_STAMP));
        QCOMPARE(pConfig->CapPicSaveType, 0);
        QCOMPARE(pConfig->ConCapPicGap, 7); // the cancelled 9 never arrived
        QCOMPARE(pConfig->HotKeys[EHotKeyIndex::CapPic], nCtrlG);
        // Saving on exit writes the configuration file read below.
        QVERIFY(dlg.SaveStateOnExit());
    }
    // The file must exist in the configured folder.
    QFile file(QDir(m_env.ConfigFolder()).filePath("PlayerConfig.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    TestDlg again;
    // A window that is never initialised or shown can still load the saved configuration.
    QVERIFY(again.LoadPlayerConfig());
    QCOMPARE(again.GetPlayerConfig()->ConCapPicGap, 7);
    QCOMPARE(again.GetPlayerConfig()->HotKeys[EHotKeyIndex::CapPic], nCtrlG);
    QCOMPARE(again.GetPlayerConfig()->PlayLocateMode, int(LOCATE_TYPE_TIME_STAMP));
}

void TestMainWindowCapture::settingsRestoreAndCancel()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    PlayerConfig* pConfig = dlg.GetPlayerConfig();
    // A Stop key other than the default, so restoring it can be told apart.
    pConfig->HotKeys[EHotKeyIndex::Stop] = int(Qt::CTRL) | Qt::Key_T;
    int nShownStop = 0;
    // Builds a watcher callback; bApply is copied, the rest is shared by reference.
    auto restoreThen = [&](bool bApply) {
        return [&, bApply](QWidget* pModal) {
            auto* pDlg = qobject_cast<CPlayerSetDlg*>(pModal);
            if (!pDlg)
                return;
            nShownStop = pDlg->HotKeyEdit(EHotKeyIndex::Stop)->GetKey();
            // The reset button at index 3, which the checks below show restores the default hot
            // keys.
            pDlg->ResetButton(3)->click();
            (bApply ? pDlg->GetOKButton() : pDlg->GetCancelButton())->click();
        };
    };
    {
        ModalWatcher watcher(restoreThen(false));
        QVERIFY(dlg.On_ShowPlaySettingDlg());
    }
    // Cancel after a reset leaves the configured key alone.
    QCOMPARE(pConfig->HotKeys[EHotKeyIndex::Stop], int(Qt::CTRL) | Qt::Key_T);
    {
        ModalWatcher watcher(restoreThen(true));
        QVERIFY(dlg.On_ShowPlaySettingDlg());
    }
    // The next showing showed the configured key, not the restored one left in the field.
    QCOMPARE(nShownStop, int(Qt::CTRL) | Qt::Key_T);
    // OK after a reset saves the defaults for every hot key.
    for (int i = 0; i < HOT_KEY_COUNT; ++i)
        QCOMPARE(pConfig->HotKeys[i], g_DefaultHotKeys[i]);
}

void TestMainWindowCapture::infoDialogsFromCommands()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    // Nothing playing: the file-information command does nothing.
    {
        // Any modal that opens is closed; none is expected.
        ModalWatcher watcher([](QWidget* pModal) { pModal->close(); });
        QVERIFY(dlg.On_ShowFileInfoDlg());
        QCOMPARE(watcher.Seen(), 0);
    }
    // With a file open, the information dialog does open.
    QVERIFY(OpenPausedAt(dlg, Media("a.mp4"), 3));
    QString strResolution;
    {
        ModalWatcher watcher([&](QWidget* pModal) {
            if (auto* pDlg = qobject_cast<CFileInfoDlg*>(pModal))
                strResolution = pDlg->ValueLabels().at(4)->text();
            pModal->close();
        });
        QVERIFY(dlg.On_ShowFileInfoDlg());
    }
    // The recording's size appears as width * height.
    QCOMPARE(strResolution, QStringLiteral("160 * 120"));

    QStringList aboutLines;
    {
        ModalWatcher watcher([&](QWidget* pModal) {
            if (auto* pDlg = qobject_cast<AboutDlg*>(pModal))
                aboutLines = pDlg->Lines();
            pModal->close();
        });
        QVERIFY(dlg.On_ShowAboutDlg());
    }
    // The about dialog shows three lines.
    QCOMPARE(aboutLines.size(), 3);
    // The first line begins with the program's name and version.
    QVERIFY(aboutLines[0].startsWith(QStringLiteral("Ostrana Player, V7.2.0 Build20")));

    // One watermark window, shown again at the play area's bottom-left corner.
    QVERIFY(dlg.On_ShowWatermarkDlg());
    // A second command shows the same window again rather than a second one.
    QVERIFY(dlg.On_ShowWatermarkDlg());
    const QList<CWatermarkDlg*> windows = dlg.findChildren<CWatermarkDlg*>();
    QCOMPARE(windows.size(), 1);
    QVERIFY(windows[0]->isVisible());
    const QPoint ptCorner = dlg.PlayArea()->mapToGlobal(QPoint(0, dlg.PlayArea()->height()));
    // The window's bottom-left corner sits on the play area's bottom-left corner.
    QCOMPARE(windows[0]->pos(), QPoint(ptCorner.x(), ptCorner.y() - windows[0]->height()));
    // A recording without watermark shows none.
    QCOMPARE(windows[0]->Values(), (QStringList{"", "", "", "", "", ""}));
    windows[0]->close();
    QVERIFY(TakeBoxes().isEmpty());
}

// While a watermarked recording plays, the watermark window shows the record of the key picture of the
// picture on screen (one key picture a second, each carrying its own second). Sampled many times:
// the picture is read from the play window, then the news already posted is delivered (a record goes
// out before its picture), then the window's time is read and the picture read again.
void TestMainWindowCapture::watermarkOfThePictureOnScreen()
{
    // 125 frames with a key picture every 25, each key picture carrying a watermark record.
    const QString strPath = Media("marked.own");
    QString strError;
    QVERIFY2(MakeWithTool(strPath,
                          {"--container", "own", "--size", "160x120", "--frames", "125", "--gop", "25", "--start",
                           "2016-05-26 08:00:00", "--watermark"},
                          &strError),
             qPrintable(strError));
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(dlg.OpenFiles({strPath}));
    CDlgShow* pArea = dlg.PlayArea();
    CPlayWnd* pWnd = nullptr;
    // The play window whose index matches the selected one.
    for (CPlayWnd* p : pArea->findChildren<CPlayWnd*>())
        if (p->GetSubWndIndex() == pArea->GetSelWndIndex())
            pWnd = p;
    QVERIFY(pWnd);
    QVERIFY(dlg.On_ShowWatermarkDlg());
    auto* pMark = dlg.findChild<CWatermarkDlg*>();
    QVERIFY(pMark);
    // Reads the frame number drawn in the displayed picture; -1 when no code can be read, such as
    // before the first picture.
    auto frameOnScreen = [pWnd]() -> int {
        const QImage img = pWnd->GetDisplayWnd()->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
        uint32_t nFrame = 0;
        return mediakit::ReadFrameCode(img.constBits(), int(img.bytesPerLine()), img.width(), img.height(), &nFrame)
            ? int(nFrame)
            : -1;
    };
    QSet<int> seconds;
    QStringList wrong;
    int nLast = -1;
    // Sampling stops after frame 110 or once playback ends at frame 125.
    while (nLast < 110 && pArea->GetPlayState() == PLAY_STATE_PLAYING) {
        // A short wait lets playback move on between samples.
        QTest::qWait(5);
        const int nFrame = frameOnScreen();
        // Samples with no readable frame number are skipped.
        if (nFrame < 0)
            continue;
        // Delivers records already posted, so the watermark window has caught up with the picture
        // just read.
        QCoreApplication::sendPostedEvents();
        // The fourth value is the record's time.
        const QString strTime = pMark->Values().at(3);
        const int nAfter = frameOnScreen();
        // The later of the two readings is kept for the stop test and the failure message.
        nLast = std::max(nFrame, nAfter);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^2016-05-26 08:00:(\\d\\d)$")).match(strTime);
        if (!m.hasMatch()) {
            wrong << QStringLiteral("picture %1 beside \"%2\"").arg(nFrame).arg(strTime);
            continue;
        }
        const int nSecond = m.captured(1).toInt();
        seconds.insert(nSecond);
        // Never the record of an earlier key picture; a later one only when its picture was on its way.
        if (nSecond < nFrame / 25 || (nAfter >= 0 && nSecond > (nAfter + 1) / 25))
            wrong << QStringLiteral("picture %1 (then %2) beside second %3").arg(nFrame).arg(nAfter).arg(nSecond);
    }
    // Only the first five mismatches are reported.
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 5).join(QStringLiteral("; "))));
    // At least four different seconds must have been seen.
    QVERIFY2(seconds.size() >= 4, qPrintable(QStringLiteral("up to picture %1").arg(nLast)));
    pMark->close();
}

void TestMainWindowCapture::userManual_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("viewer"); // a program to show it can be started
    QTest::newRow("English") << int(LANGUAGE_TYPE_EN) << "Ostrana Player V7.2.0_EN.pdf" << true << true;
    QTest::newRow("Chinese") << int(LANGUAGE_TYPE_CHS) << "Ostrana Player V7.2.0_CN.pdf" << true << true;
    // The Chinese manual is left out, so the not-found message must show.
    QTest::newRow("Chinese missing") << int(LANGUAGE_TYPE_CHS) << "Ostrana Player V7.2.0_CN.pdf" << false << true;
    QTest::newRow("English, no viewer") << int(LANGUAGE_TYPE_EN) << "Ostrana Player V7.2.0_EN.pdf" << true << false;
    QTest::newRow("Chinese, no viewer") << int(LANGUAGE_TYPE_CHS) << "Ostrana Player V7.2.0_CN.pdf" << true << false;
}

void TestMainWindowCapture::userManual()
{
    QFETCH(int, language);
    QFETCH(QString, name);
    QFETCH(bool, present);
    QFETCH(bool, viewer);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QTemporaryDir folder;
    // Manuals are looked for in this folder only.
    dlg.strManualFolder = folder.path();
    dlg.bViewerStarts = viewer;
    dlg.GetPlayerConfig()->Language = language;
    // Loads the language's strings, so the messages come in that language.
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(language));
    // Both manuals but the one asked for lie in the folder, so the name decides.
    for (const char* pszName : {"Ostrana Player V7.2.0_EN.pdf", "Ostrana Player V7.2.0_CN.pdf"}) {
        // When the asked-for manual is to be missing, only the other one is made.
        if (!present && name == QLatin1String(pszName))
            continue;
        // An empty file suffices, since the window only checks the manual is there and hands on
        // its path.
        QFile f(folder.filePath(pszName));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The command succeeds only with the manual present and a viewer that starts.
    QCOMPARE(dlg.On_ShowUserManual(), present && viewer);
    const QList<ShownBox> boxes = TakeBoxes();
    // The not-found text is read in the chosen language before English is loaded again.
    const QString strNotFound = TableText("IDS_Global_NotFindUserManual");
    // English is loaded again, so later tests see English strings.
    CLanguageParser::GetInstance()->LoadStringFile(LANGUAGE_TYPE_EN);
    if (!present) {
        // A missing manual is never handed to a viewer.
        QVERIFY(dlg.lstOpenedDocuments.isEmpty());
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].strText, strNotFound);
        return;
    }
    // Exactly the asked-for manual's path is handed on.
    QCOMPARE(dlg.lstOpenedDocuments, QStringList{folder.filePath(name)});
    if (viewer) {
        QVERIFY(boxes.isEmpty());
    } else {
        // The user is told where the manual is, in the window's language.
        QCOMPARE(boxes.size(), 1);
        // The message names the manual's path, with native separators.
        QVERIFY2(boxes[0].strText.contains(QDir::toNativeSeparators(folder.filePath(name))),
                 qPrintable(boxes[0].strText));
        // The Chinese wording appears exactly when the language is Chinese.
        QCOMPARE(boxes[0].strText.contains(QStringLiteral("用户手册")), language == LANGUAGE_TYPE_CHS);
    }
}

void TestMainWindowCapture::userManualBuilt()
{
    // The program's own manuals are made beside it at build time, in both languages.
    for (const char* pszName : {"Ostrana Player V7.2.0_EN.pdf", "Ostrana Player V7.2.0_CN.pdf"}) {
        // The manuals are looked for next to the running program.
        QFile f(QDir(QCoreApplication::applicationDirPath()).filePath(pszName));
        QVERIFY2(f.open(QIODevice::ReadOnly), pszName);
        // Each must begin with the PDF signature.
        QVERIFY(f.read(5) == "%PDF-");
        // Each must be larger than 2000 bytes.
        QVERIFY(f.size() > 2000);
    }
}

// Creates the application object and runs every test function.
QTEST_MAIN(TestMainWindowCapture)
#include "tst_mainwindow_capture.moc"
