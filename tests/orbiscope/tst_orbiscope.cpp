// The fisheye window as its host runs it (new, InitOrbiscope, StartPlay, exec, delete) over the room
// recording drawn at test time: failed starts, the modal run's end, hot keys, mounts and views, PTZ
// steering by buttons, drags and the wheel, cruise, snapshots and the texts of the host's table.
#include "AdjustDlg.h"
#include "CLanguageParser.h"
#include "CPanoramaControl.h"
#include "CPlayDlg.h"
#include "FecTestKit.h"
#include "FecWidgets.h"
#include "MultimediaArea.h"
#include "OperatingArea.h"
#include "Orbiscope.h"
#include "SkinforgeTypes.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

namespace {

// The host's keys in its order; Exit (16) is Ctrl+Q, capture (14) is F5.
QVector<int> HostKeys()
{
    QVector<int> keys(19, 0);
    keys[3] = Qt::Key_Space;
    keys[14] = Qt::Key_F5;
    keys[16] = Qt::Key_Q + int(Qt::ControlModifier);
    keys[10] = Qt::Key_Up;
    keys[11] = Qt::Key_Down;
    return keys;
}

QSet<int> VisibleSubWnds(CPlayDlg* pGrid)
{
    QSet<int> shown;
    for (int i = 0; i < SUBWND_COUNT; ++i)
        if (pGrid->SubWnd(i)->isVisible())
            shown.insert(i);
    return shown;
}

void SendToLabel(CSubWnd* pWnd, QEvent::Type eType, const QPointF& pt, Qt::MouseButtons buttons)
{
    QMouseEvent ev(eType, pt, pWnd->Label()->mapToGlobal(pt.toPoint()),
                   eType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(pWnd->Label(), &ev);
}

} // namespace

class TestOrbiscope : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaultsAfterInit();
    void failedStart_data();
    void failedStart();
    void modalRunEnds_data();
    void modalRunEnds();
    void hotKeyCount_data();
    void hotKeyCount();
    void viewsLayOutSubWindows_data();
    void viewsLayOutSubWindows();
    void mountChangeStartsAtFisheye();
    void doubleClickAfterViewChange();
    void steerByButtonsAndWheel();
    void dragFollowsTheHand_data();
    void dragFollowsTheHand();
    void pickedOutlineIsLogged_data();
    void pickedOutlineIsLogged();
    void dragInPTZWindowMovesCentre();
    void cruiseStartsAndStops();
    void seekToStartTwice();
    void progressHeld();
    void snapshotNames_data();
    void snapshotNames();
    void snapshotIntoMissingFolder();
    void calibrationHandsBackFractions_data();
    void calibrationHandsBackFractions();
    void mountChangeResetsCircle();
    void textsFromHostTable_data();
    void textsFromHostTable();
    void picturesCompiledIn();
    void sliderPressValue_data();
    void sliderPressValue();
    void libraryVolume_data();
    void libraryVolume();
    void volumeHotKeys_data();
    void volumeHotKeys();
    void soundOnOff();
    void maximiseAndRestore_data();
    void maximiseAndRestore();
    void dragByTitleBar_data();
    void dragByTitleBar();
    void panelSections_data();
    void panelSections();
    void panelHideShow();
    void contextMenu();
    void speedRestore_data();
    void speedRestore();
    void selectedLook_data();
    void selectedLook();

private:
    // A window started on the room recording and shown; null on failure.
    std::unique_ptr<Orbiscope> Started();

    fectest::RoomFolder m_room;
    std::unique_ptr<QTemporaryDir> m_pCaps;
};

void TestOrbiscope::initTestCase()
{
    QVERIFY(m_room.Make());
    QFile junk(m_room.Path("notvideo.mp4"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    // Long enough that it does not reach its end (and start over) while a test waits.
    QVERIFY(MakeWithTool(
        m_room.Path("long.mp4"),
        {"--fisheye", "240,200,190", "--size", "480x400", "--frames", "150", "--fps", "10", "--gop", "10", "-q"}));
}

void TestOrbiscope::init()
{
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(LANGUAGE_TYPE_EN));
    m_pCaps.reset(new QTemporaryDir);
}

void TestOrbiscope::cleanup()
{
    m_pCaps.reset();
}

std::unique_ptr<Orbiscope> TestOrbiscope::Started()
{
    std::unique_ptr<Orbiscope> p(new Orbiscope);
    QVector<int> keys = HostKeys();
    if (!p->InitOrbiscope()
        || !p->StartPlay(m_room.strRoom, m_pCaps->path() + "/", 1, keys.data(), keys.size(), false, QString(), 0))
        return nullptr;
    p->resize(1100, 700);
    p->show();
    if (!QTest::qWaitForWindowExposed(p.get()))
        return nullptr;
    return p;
}

void TestOrbiscope::defaultsAfterInit()
{
    Orbiscope dlg;
    QVERIFY(dlg.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(dlg.InitOrbiscope());
    QCOMPARE(dlg.InstallStyle(), 3);
    QCOMPARE(dlg.View(), 0);
    QCOMPARE(dlg.SelectedWnd(), 11);
    QCOMPARE(dlg.CapPicSaveType(), 1);
    QVERIFY(dlg.CapPicFolder().endsWith("/Screenshot/"));
    QVERIFY(!dlg.TimersActive());
}

void TestOrbiscope::failedStart_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("empty path") << QString();
    QTest::newRow("missing file") << "missing.mp4";
    QTest::newRow("not a recording") << "notvideo.mp4";
}

// Nothing plays, no timer runs, the keys stay unset, and the window goes without harm.
void TestOrbiscope::failedStart()
{
    QFETCH(QString, file);
    const QString strPath = file.isEmpty() ? QString() : m_room.Path(file);
    auto* pDlg = new Orbiscope;
    QVERIFY(pDlg->InitOrbiscope());
    QVector<int> keys = HostKeys();
    QVERIFY(!pDlg->StartPlay(strPath, QString(), 0, keys.data(), keys.size(), false, QString(), 0));
    QVERIFY(!pDlg->TimersActive());
    QVERIFY(pDlg->CapPicFolder().endsWith("/Screenshot/")); // an empty folder keeps the default
    QCOMPARE(pDlg->HotKeys()[16], 0);
    delete pDlg;
}

void TestOrbiscope::modalRunEnds_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << "close";
    QTest::newRow("Exit hot key") << "exit";
}

// Escape leaves the run going; the close control and the Exit key end it.
void TestOrbiscope::modalRunEnds()
{
    QFETCH(QString, how);
    std::unique_ptr<Orbiscope> pDlg = Started();
    QVERIFY(pDlg);
    QVERIFY(pDlg->TimersActive());
    bool bStillRunAfterEscape = false;
    QTimer::singleShot(200, pDlg.get(), [&] {
        QTest::keyClick(pDlg.get(), Qt::Key_Escape);
        bStillRunAfterEscape = pDlg->isVisible();
        if (how == "close")
            QTest::mouseClick(pDlg->CloseButton(), Qt::LeftButton);
        else
            QTest::keyClick(pDlg.get(), Qt::Key_Q, Qt::ControlModifier);
    });
    // A run that does not end would hang here; the suite's timeout catches it.
    pDlg->exec();
    QVERIFY(bStillRunAfterEscape);
    QVERIFY(!pDlg->isVisible());
}

void TestOrbiscope::hotKeyCount_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("nullKeys");
    QTest::addColumn<int>("copied");
    QTest::newRow("19") << 19 << false << 19;
    QTest::newRow("20") << 20 << false << 20;
    QTest::newRow("21 refused") << 21 << false << 0;
    QTest::newRow("negative") << -3 << false << 0;
    QTest::newRow("null array") << 5 << true << 0;
}

void TestOrbiscope::hotKeyCount()
{
    QFETCH(int, count);
    QFETCH(bool, nullKeys);
    QFETCH(int, copied);
    QVector<int> keys(21);
    for (int i = 0; i < keys.size(); ++i)
        keys[i] = Qt::Key_A + i;
    Orbiscope dlg;
    QVERIFY(dlg.InitOrbiscope());
    QVERIFY(dlg.StartPlay(m_room.strRoom, QString(), 1, nullKeys ? nullptr : keys.data(), count, false, QString(), 0));
    for (int i = 0; i < Orbiscope::kMaxHotKeys; ++i)
        QCOMPARE(dlg.HotKeys()[i], i < copied ? keys[i] : 0);
}

void TestOrbiscope::viewsLayOutSubWindows_data()
{
    QTest::addColumn<int>("mount");
    QTest::addColumn<int>("view");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<int>("selected");
    QTest::newRow("ceiling fisheye") << 3 << 0 << QList<int>{11} << 11;
    QTest::newRow("ceiling 2x180") << 3 << 1 << QList<int>{10} << 10;
    QTest::newRow("ceiling panorama") << 3 << 2 << QList<int>{9} << 9;
    QTest::newRow("ceiling panorama+3") << 3 << 4 << QList<int>{5, 6, 7, 9} << 9;
    QTest::newRow("floor panorama+8") << 2 << 6 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 9} << 9;
    QTest::newRow("floor 4PTZ") << 2 << 8 << QList<int>{0, 2, 4, 6} << 8;
    QTest::newRow("wall fisheye+8") << 1 << 10 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8} << 8;
}

void TestOrbiscope::viewsLayOutSubWindows()
{
    QFETCH(int, mount);
    QFETCH(int, view);
    QFETCH(QList<int>, shown);
    QFETCH(int, selected);
    std::unique_ptr<Orbiscope> pDlg = Started();
    QVERIFY(pDlg);
    if (mount != pDlg->InstallStyle())
        pDlg->MountButton(mount)->click();
    QVERIFY(pDlg->ViewButton(mount, view));
    pDlg->ViewButton(mount, view)->click();
    QCOMPARE(pDlg->InstallStyle(), mount);
    QCOMPARE(pDlg->View(), view);
    QCOMPARE(VisibleSubWnds(pDlg->PlayGrid()), QSet<int>(shown.begin(), shown.end()));
    QCOMPARE(pDlg->SelectedWnd(), selected);
    QVERIFY(!pDlg->PTZControlsEnabled());
    QVERIFY(!pDlg->SlotChangeView(11));
}

void TestOrbiscope::mountChangeStartsAtFisheye()
{
    std::unique_ptr<Orbiscope> pDlg = Started();
    QVERIFY(pDlg);
    pDlg->ViewButton(3, 4)->click();
    QVERIFY(!pDlg->SlotSetInstallStyle(3)); // the same mount changes nothing
    QCOMPARE(pDlg->View(), 4);
    pDlg->MountButton(1)->click();
    QCOMPARE(pDlg->InstallStyle(), 1);
    QCOMPARE(pDlg->View(), 0);
    QCOMPARE(pDlg->SelectedWnd(), 8);
    QCOMPARE(fecpictures::PictureSetOf(pDlg->ViewButton(1, 0)), QStringLiteral("sel:FEC"));
    QVERIFY(!pDlg->ViewButton(1, 1)); // the wall mount has no 2x180 view
}

// A PTZ window enlarged in one view does not swallow the first double click in the next.
void TestOrbiscope::doubleClickAfterViewChange()
{
    std::unique_ptr<Orbiscope> pDlg = Started();
    QVERIFY(pDlg);
    CPlayDlg* pGrid = pDlg->PlayGrid();
    pDlg->ViewButton(3, 8)->click();
    pGrid->SlotSetEnlargedView(0);
    QCOMPARE(VisibleSubWnds(pGrid), QSet<int>{0});
    pDlg->ViewButton(3, 7)->click();
    QCOMPARE(VisibleSubWnds(pGrid), (QSet<int>{0, 2}));
    QTest::mouseDClick(pGrid->SubWnd(0)->Label(), Qt::LeftButton);
    QCOMPARE(VisibleSubWnds(pGrid), QSet<int>{0});
}

void TestOrbiscope::steerByButtonsAndWheel()
{
    std::unique_ptr<Orbiscope> pDlg = Started();
    QVERIFY(pDlg);
    pDlg->ViewButton(3, 8)->click();
    CSubWnd* pWnd = pDlg->PlayGrid()->SubWnd(2);
    QTest::mouseClick(pWnd->Label(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QCOMPARE(pDlg->SelectedWnd(), 2);
    QVERIFY(pDlg->PTZControlsEnabled());
    const FEC_PARAM* pBlock = pDlg->Engine()->PTZBlock(3, 2);
    QVERIFY(pBlock);

    const float fBefore[2] = {pBlock->fPTZPositionX, pBlock->fPTZPositionY};
    pDlg->PTZButton(PTZ_RIGHT)->click();
    QVERIFY(pBlock->fPTZPositionX != fBefore[0] || pBlock->fPTZPositionY != fBefore[1]);

    const float fZoom = pBlock->fZoom;
    QWheelEvent wheelIn(QPointF(20, 20), pWnd->Label()->mapToGlobal(QPoint(20, 20)), QPoint(), QPoint(0, 120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pWnd->Label(), &wheelIn);
    QVERIFY(pBlock->fZoom != fZoom);
    const float fZoomIn = pBlock->fZoom;
    pDlg->SlotOnBtnShrink();
    QVERIFY(pBlock->fZoom != fZoomIn);
    // The wheel over a sub-window that is not the selected one does nothing.
    QVERIFY(!pDlg->SlotSetPTZZoom(0, 120));
}

void TestOrbiscope::dragFollowsTheHand_data()
{
    QTest::addColumn<int>("nMount");
    QTest::addColumn<int>("nView");
    QTest::addColumn<int>("nSubWnd");
    QTest::addColumn<int>("nDrag"); // pixels, positive to the right

    QTest::newRow("panorama, ceiling, 20 right") << 3 << int(FEC_VIEW_1P360) << int(SUBWND_PANORAMA) << 20;
    QTest::newRow("panorama, ceiling, 50 left") << 3 << int(FEC_VIEW_1P360) << int(SUBWND_PANORAMA) << -50;
    QTest::newRow("panorama, floor, 35 right") << 2 << int(FEC_VIEW_1P360) << int(SUBWND_PANORAMA) << 35;
    QTest::newRow("two halves, ceiling, 30 right") << 3 << int(FEC_VIEW_2P180) << int(SUBWND_180) << 30;
    QTest::newRow("two halves, floor, 25 left") << 2 << int(FEC_VIEW_2P180) << int(SUBWND_180) << -25;
}

// The content under the pointer goes where the pointer goes, one pixel for one pixel: the shift that best
// lines the picture before the drag up with the one after it is the drag's length, in its direction.
void TestOrbiscope::dragFollowsTheHand()
{
    QFETCH(int, nMount);
    QFETCH(int, nView);
    QFETCH(int, nSubWnd);
    QFETCH(int, nDrag);

    std::unique_ptr<Orbiscope> pDlg = Started();
    QVERIFY(pDlg);
    if (pDlg->InstallStyle() != nMount)
        pDlg->MountButton(nMount)->click();
    pDlg->ViewButton(nMount, nView)->click();
    pDlg->SlotPlayPause(); // a still picture: only the drag changes it
    CSubWnd* pWnd = pDlg->PlayGrid()->SubWnd(nSubWnd);
    QLabel* pLabel = pWnd->Label();
    QVERIFY(pLabel->width() > 200);

    // The upper half's band of rows below the top edge: in the two halves' view it is one half-turn's row.
    auto band = [&]() {
        const QImage img = pLabel->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
        return img.copy(0, img.height() / 8, img.width(), img.height() / 4);
    };
    QImage before;
    QTRY_VERIFY_WITH_TIMEOUT((before = band(), fectest::MeanLevel(before) > 8), 10000);

    const QPointF ptPress(pLabel->width() / 2.0, pLabel->height() / 4.0);
    SendToLabel(pWnd, QEvent::MouseButtonPress, ptPress, Qt::LeftButton);
    SendToLabel(pWnd, QEvent::MouseMove, ptPress + QPointF(nDrag / 2.0, 3), Qt::LeftButton);
    SendToLabel(pWnd, QEvent::MouseMove, ptPress + QPointF(nDrag, 5), Qt::LeftButton);
    SendToLabel(pWnd, QEvent::MouseButtonRelease, ptPress + QPointF(nDrag, 5), Qt::NoButton);

    // Shown once the library has drawn the turned view; a wrong turn never lines up and the wait runs out.
    const int nReach = pLabel->width() / 3;
    int nShift = 0;
    QTRY_VERIFY2_WITH_TIMEOUT(
        (nShift = fectest::BestHorizontalShift(before, band(), nReach), qAbs(nShift - nDrag) <= 1),
        qPrintable(QString("content moved %1 px for a drag of %2 px").arg(nShift).arg(nDrag)), 10000);
}

void TestOrbiscope::pickedOutlineIsLogged_data()
{
    QTest::addColumn<int>("nView");
    QTest::addColumn<int>("nNth"); // the shown PTZ window, in index order, whose centre is pressed; -1 none

    QTest::newRow("fisheye and 8 PTZ, the first") << int(FEC_VIEW_1O_8PTZ) << 0;
    QTest::newRow("fisheye and 8 PTZ, the sixth") << int(FEC_VIEW_1O_8PTZ) << 5;
    QTest::newRow("fisheye and 8 PTZ, the last") << int(FEC_VIEW_1O_8PTZ) << 7;
    QTest::newRow("fisheye and 3 PTZ, the second") << int(FEC_VIEW_1O_3PTZ) << 1;
    QTest::newRow("outside the lens") << int(FEC_VIEW_1O_3PTZ) << -1;
}

// Pressing a PTZ window's outline in the fisheye overview names the window picked in the debug log.
void TestOrbiscope::pickedOutlineIsLogged()
{
    QFETCH(int, nView);
    QFETCH(int, nNth);

    std::unique_ptr<Orbiscope> pDlg = Started();
    QVERIFY(pDlg);
    pDlg->ViewButton(3, nView)->click();
    CSubWnd* pWnd = pDlg->PlayGrid()->SubWnd(SUBWND_FISHEYE);
    QVERIFY(pWnd->isVisible());
    QList<int> lstShownPTZ;
    for (int i = SUBWND_PTZ0; i <= SUBWND_PTZ7; ++i)
        if (pDlg->PlayGrid()->SubWnd(i)->isVisible())
            lstShownPTZ << i;
    QVERIFY(nNth < lstShownPTZ.size());
    const int nPTZ = nNth >= 0 ? lstShownPTZ[nNth] : -1;
    const QSize size = pWnd->Label()->size();
    float centre[2] = {0.0f, 0.0f}; // the picture's corner lies outside the lens circle
    if (nPTZ >= 0)
        QVERIFY(pDlg->Engine()->GetPTZPos(3, nPTZ, centre));
    const QPointF pt(centre[0] * size.width(), centre[1] * size.height());

    // The pick is the window's debug line, shown on request.
    QLoggingCategory::setFilterRules(QStringLiteral("ostrana.orbiscope.debug=true"));
    const auto restoreRules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    static QStringList s_lstPicks;
    s_lstPicks.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType eType, const QMessageLogContext&, const QString& strMsg) {
            if (eType == QtDebugMsg && strMsg.startsWith("Selected Window"))
                s_lstPicks << strMsg;
        });
    SendToLabel(pWnd, QEvent::MouseButtonPress, pt, Qt::LeftButton);
    SendToLabel(pWnd, QEvent::MouseButtonRelease, pt, Qt::NoButton);
    qInstallMessageHandler(previous);
    QCOMPARE(s_lstPicks, nPTZ >= 0 ? QStringList{QString("Selected Window %1").arg(nPTZ)} : QStringList{});
}

// Press and move are measured alike: a move back onto the press point leaves the centre where it was.
void TestOrbiscope::dragInPTZWindowMovesCentre()
{
    std::unique_ptr<Orbiscope> pDlg = Started();
    QVERIFY(pDlg);
    pDlg->ViewButton(3, 8)->click();
    CSubWnd* pWnd = pDlg->PlayGrid()->SubWnd(4);
    const FEC_PARAM* pBlock = pDlg->Engine()->PTZBlock(3, 4);
    const QPointF ptStart(pBlock->fPTZPositionX, pBlock->fPTZPositionY);
    SendToLabel(pWnd, QEvent::MouseButtonPress, QPointF(60, 60), Qt::LeftButton);
    SendToLabel(pWnd, QEvent::MouseMove, QPointF(90, 75), Qt::LeftButton);
    QVERIFY(QPointF(pBlock->fPTZPositionX, pBlock->fPTZPositionY) != ptStart);
    SendToLabel(pWnd, QEvent::MouseMove, QPointF(60, 61), Qt::LeftButton);
    SendToLabel(pWnd, QEvent::MouseMove, QPointF(60, 60), Qt::LeftButton); // no offset: ignored
    SendToLabel(pWnd, QEvent::MouseMove, QPointF(60.0001, 60), Qt::LeftButton);
    QVERIFY(qAbs(pBlock->fPTZPositionX - ptStart.x()) < 1e-3);
    QVERIFY(qAbs(pBlock->fPTZPositionY - ptStart.y()) < 1e-3);
    SendToLabel(pWnd, QEvent::MouseButtonRelease, QPointF(60, 60), Qt::NoButton);
}

void TestOrbiscope::cruiseStartsAndStops()
{
    std::unique_ptr<Orbiscope> pDlg = Started();
    QVERIFY(pDlg);
    pDlg->ViewButton(3, 8)->click();
    QVERIFY(!pDlg->SlotAutoCruise()); // the selected sub-window (8) is no PTZ window
    QTest::mouseClick(pDlg->PlayGrid()->SubWnd(0)->Label(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QVERIFY(pDlg->SlotAutoCruise());
    QVERIFY(pDlg->IsAutoCruise());
    QVERIFY(pDlg->Engine()->IsCruising(0));
    QAbstractButton* pCruise = pDlg->Panel()->m_btnAutoCruise;
    QCOMPARE(fecpictures::PictureSetOf(pCruise), QStringLiteral("sel:CradleHead/ptz"));
    // A view change ends the cruise; its end comes back from the cruise thread.
    pDlg->ViewButton(3, 7)->click();
    QVERIFY(!pDlg->Engine()->IsCruising(0));
    QVERIFY(QTest::qWaitFor([&] { return !pDlg->IsAutoCruise(); }, 10000));
    QCOMPARE(fecpictures::PictureSetOf(pCruise), QStringLiteral("CradleHead/ptz"));
    // Deleting the window while a cruise runs joins the thread first.
    QTest::mouseClick(pDlg->PlayGrid()->SubWnd(2)->Label(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QVERIFY(pDlg->SlotAutoCruise());
    pDlg.reset();
    QCoreApplication::processEvents();
}

// Pressing the progress bar at the start seeks there each time, also when the last seek went there.
void TestOrbiscope::seekToStartTwice()
{
    Orbiscope dlg;
    QVERIFY(dlg.InitOrbiscope());
    QVERIFY(dlg.StartPlay(m_room.Path("long.mp4"), QString(), 1, nullptr, 0, false, QString(), 0));
    CPanoramaControl* pEngine = dlg.Engine();
    for (int nRound = 0; nRound < 2; ++nRound) {
        QVERIFY(QTest::qWaitFor([&] { return pEngine->GetPlayedTime() >= 1500; }, 20000));
        QVERIFY(dlg.SlotOnProgBarPressed(0));
        QVERIFY(dlg.SlotOnProgBarRelease());
        QVERIFY(QTest::qWaitFor([&] { return pEngine->GetPlayedTime() < 1500; }, 5000));
    }
}

// While the progress slider is held, the time label follows the pressed place and the progress timer
// leaves the slider and the time labels alone; the frame counter goes on.
void TestOrbiscope::progressHeld()
{
    Orbiscope dlg;
    QVERIFY(dlg.InitOrbiscope());
    QVERIFY(dlg.StartPlay(m_room.Path("long.mp4"), QString(), 1, nullptr, 0, false, QString(), 0));
    MultimediaArea* pBar = dlg.PlayBar();
    QVERIFY(QTest::qWaitFor([&] { return dlg.Engine()->GetPlayedTime() > 0; }, 20000));
    QVERIFY(dlg.SlotGetScheduleTimer());
    QCOMPARE(pBar->m_labFileTime->text(), QStringLiteral("00:00:15"));
    QTest::mousePress(pBar->m_sliderProgressBar, Qt::LeftButton, Qt::NoModifier,
                      QPoint(pBar->m_sliderProgressBar->width() * 3 / 4, 2));
    const int nHeld = pBar->m_sliderProgressBar->value();
    const QString strHeld = QString::asprintf("00:00:%02d", int(qint64(nHeld) * 15000 / 1000 / 1000));
    QCOMPARE(pBar->m_labCurrTime->text(), strHeld);
    QLabel* pFrame = dlg.findChild<QLabel*>("m_labelFrame");
    QVERIFY(pFrame);
    pFrame->clear();
    QVERIFY(dlg.SlotGetScheduleTimer());
    QCOMPARE(pBar->m_sliderProgressBar->value(), nHeld);
    QCOMPARE(pBar->m_labCurrTime->text(), strHeld);
    QVERIFY(pFrame->text().contains('/'));
    QTest::mouseRelease(pBar->m_sliderProgressBar, Qt::LeftButton, Qt::NoModifier,
                        QPoint(pBar->m_sliderProgressBar->width() * 3 / 4, 2));
}

void TestOrbiscope::snapshotNames_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("expected");
    QTest::newRow("BMP") << 0 << "picture20160526_080307.bmp";
    QTest::newRow("JPEG") << 1 << "picture20160526_080307.jpg";
}

void TestOrbiscope::snapshotNames()
{
    QFETCH(int, format);
    QFETCH(QString, expected);
    Orbiscope dlg;
    QVERIFY(dlg.InitOrbiscope());
    QVERIFY(dlg.StartPlay(m_room.strRoom, m_pCaps->path(), format, nullptr, 0, false, QString(), 0));
    const QString strName = dlg.CaptureFileName(QDateTime(QDate(2016, 5, 26), QTime(8, 3, 7)));
    QCOMPARE(QFileInfo(strName).fileName(), expected);
    QCOMPARE(QFileInfo(strName).absolutePath(), QFileInfo(m_pCaps->path()).absoluteFilePath());
}

// The snapshot of the selected view lands in a folder made for it; the hint names the file.
void TestOrbiscope::snapshotIntoMissingFolder()
{
    std::unique_ptr<Orbiscope> pDlg(new Orbiscope);
    const QString strFolder = m_pCaps->filePath("new");
    QVector<int> keys = HostKeys();
    QVERIFY(pDlg->InitOrbiscope());
    QVERIFY(pDlg->StartPlay(m_room.strRoom, strFolder, 0, keys.data(), keys.size(), false, QString(), 0));
    pDlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(pDlg.get()));
    QVERIFY(QTest::qWaitFor([&] { return pDlg->Engine()->GetCurrentFrameNum() > 0; }, 20000));
    QTest::keyClick(pDlg.get(), Qt::Key_F5);
    QVERIFY(QFileInfo(pDlg->CapPicFile()).fileName().startsWith("picture"));
    QVERIFY(QFile::exists(pDlg->CapPicFile()));
    QVERIFY(pDlg->HintText().startsWith("Capture completed.:"));

    // A folder that cannot be made: the failure hint, and no file.
    QFile blocker(m_pCaps->filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    std::unique_ptr<Orbiscope> pBlocked(new Orbiscope);
    QVERIFY(pBlocked->InitOrbiscope());
    QVERIFY(pBlocked->StartPlay(m_room.strRoom, blocker.fileName() + "/sub", 1, nullptr, 0, false, QString(), 0));
    QVERIFY(QTest::qWaitFor([&] { return pBlocked->Engine()->GetCurrentFrameNum() > 0; }, 20000));
    QVERIFY(!pBlocked->SlotOnBtnCapture());
    QCOMPARE(pBlocked->HintText(), QStringLiteral("Capture failed."));
}

void TestOrbiscope::calibrationHandsBackFractions_data()
{
    QTest::addColumn<int>("handle");
    QTest::addColumn<QPoint>("to");               // dialog coordinates; the preview starts 35 pixels down
    QTest::addColumn<QVector<float>>("expected"); // left, right, top, bottom
    QTest::newRow("untouched") << -1 << QPoint() << QVector<float>{0, 1, 0, 1};
    QTest::newRow("right to the middle") << 3 << QPoint(190, 100) << QVector<float>{0, 0.5f, 0, 1};
    QTest::newRow("top a quarter down") << 0 << QPoint(50, 35 + 70) << QVector<float>{0, 1, 0.25f, 1};
    QTest::newRow("left past the right edge stops at it") << 2 << QPoint(380, 100) << QVector<float>{1, 1, 0, 1};
}

// The dialog's four fractions reach the window, which applies them.
void TestOrbiscope::calibrationHandsBackFractions()
{
    QFETCH(int, handle);
    QFETCH(QPoint, to);
    QFETCH(QVector<float>, expected);
    std::unique_ptr<Orbiscope> pDlg = Started();
    QVERIFY(pDlg);
    AdjustDlg* pAdjust = pDlg->CalibrationDlg();
    QTimer::singleShot(100, pAdjust, [&] {
        if (handle >= 0) {
            const QPoint ptHandle = pAdjust->Handle(handle).center().toPoint() + QPoint(0, AdjustDlg::kHeadHeight);
            QTest::mousePress(pAdjust, Qt::LeftButton, Qt::NoModifier, ptHandle);
            QMouseEvent move(QEvent::MouseMove, to, pAdjust->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(pAdjust, &move);
            QTest::mouseRelease(pAdjust, Qt::LeftButton, Qt::NoModifier, to);
        }
        pAdjust->OkButton()->click();
    });
    QVERIFY(pDlg->SlotOpenAdjustDlg());
    QCOMPARE(pAdjust->PreviewPort(), -1); // closing freed the preview port
    const CYCLEPARAM c = pDlg->Circle();
    QCOMPARE(QVector<float>({c.fLeft, c.fRight, c.fTop, c.fBottom}), expected);
}

// A new mount starts from the whole picture, in the window and in the dialog.
void TestOrbiscope::mountChangeResetsCircle()
{
    std::unique_ptr<Orbiscope> pDlg = Started();
    QVERIFY(pDlg);
    CYCLEPARAM circle{0.1f, 0.9f, 0.1f, 0.9f};
    QVERIFY(pDlg->SlotSetCirclePrama(&circle));
    AdjustDlg* pAdjust = pDlg->CalibrationDlg();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(380, 35 + 140), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pAdjust, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 35 + 140), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pAdjust, &move);
    QCOMPARE(pAdjust->CircleBox().right(), 300.0);
    pDlg->MountButton(2)->click();
    const CYCLEPARAM c = pDlg->Circle();
    QCOMPARE(QVector<float>({c.fLeft, c.fRight, c.fTop, c.fBottom}), QVector<float>({0, 0, 0, 0}));
    QCOMPARE(pAdjust->CircleBox(), QRectF(0, 0, 380, 280));
}

void TestOrbiscope::textsFromHostTable_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("English") << int(LANGUAGE_TYPE_EN);
    QTest::newRow("Chinese") << int(LANGUAGE_TYPE_CHS);
}

void TestOrbiscope::textsFromHostTable()
{
    QFETCH(int, language);
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(language));
    QString strCeiling;
    QString strAutoScan;
    CLanguageParser::FindString("IDS_FEC_CelingMounting", strCeiling, QString());
    CLanguageParser::FindString("IDS_FEC_AutoScan", strAutoScan, QString());
    QVERIFY(!strCeiling.isEmpty());
    Orbiscope dlg;
    QVERIFY(dlg.InitOrbiscope());
    QCOMPARE(dlg.MountButton(3)->toolTip(), strCeiling);
    bool bFound = false;
    for (QAbstractButton* pBtn : dlg.findChildren<QAbstractButton*>())
        bFound = bFound || pBtn->toolTip() == strAutoScan;
    QVERIFY(bFound);
    QString strCalib;
    CLanguageParser::FindString("IDS_FEC_CircleCenterCalibration", strCalib, QString());
    QCOMPARE(dlg.CalibrationDlg()->Title()->text(), strCalib);
    // The zoom caption's fixed square holds the whole word.
    auto* pZoom = dlg.findChild<QLabel*>(QStringLiteral("m_labZoom"));
    QVERIFY(pZoom);
    QVERIFY(!pZoom->text().isEmpty());
    QVERIFY2(pZoom->fontMetrics().horizontalAdvance(pZoom->text()) <= pZoom->width(), qPrintable(pZoom->text()));
}

namespace {

void SendMouse(QWidget* pTarget, QEvent::Type eType, const QPoint& pt, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent ev(eType, pt, pTarget->mapToGlobal(pt), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(pTarget, &ev);
}

// A double click as a widget receives it: press, release, double click (in place of the second
// press), release.
void DoubleClick(QWidget* pTarget, const QPoint& pt)
{
    SendMouse(pTarget, QEvent::MouseButtonPress, pt, Qt::LeftButton, Qt::LeftButton);
    SendMouse(pTarget, QEvent::MouseButtonRelease, pt, Qt::LeftButton, Qt::NoButton);
    SendMouse(pTarget, QEvent::MouseButtonDblClick, pt, Qt::LeftButton, Qt::LeftButton);
    SendMouse(pTarget, QEvent::MouseButtonRelease, pt, Qt::LeftButton, Qt::NoButton);
}

QStringList PictureUrls(const QString& strStyle)
{
    QStringList urls;
    static const QRegularExpression kUrl(QStringLiteral(R"(url\((:/[^)]+)\))"));
    for (auto it = kUrl.globalMatch(strStyle); it.hasNext();)
        urls << it.next().captured(1);
    return urls;
}

QString EnglishText(const char* pszKey)
{
    QString str;
    CLanguageParser::FindString(pszKey, str, QString());
    return str;
}

} // namespace

// Every picture the window's, panel's, play bar's and calibration dialog's styles name is compiled in
// and decodes, in each state a button can take (maximised, silent, hidden panel, paused, selected).
void TestOrbiscope::picturesCompiledIn()
{
    std::unique_ptr<Orbiscope> pDlg = Started();
    QVERIFY(pDlg);
    QSet<QString> urls;
    const auto collect = [&] {
        for (QWidget* pWidget : pDlg->findChildren<QWidget*>())
            for (const QString& strUrl : PictureUrls(pWidget->styleSheet()))
                urls.insert(strUrl);
    };
    collect();
    QVERIFY(pDlg->SlotSetMaxSize());
    QVERIFY(pDlg->SlotSetVoiceState());
    QVERIFY(pDlg->SlotShowOperWidget());
    QVERIFY(pDlg->SlotShowInstallWidget());
    QVERIFY(pDlg->SlotPlayPause());
    pDlg->Panel()->m_btnWall->click();
    pDlg->ViewButton(1, 4)->click();
    collect();
    // The cruise look is set only while a cruise runs.
    for (const char* pszCruise :
         {":/images/CradleHead/ptz_click.png", ":/images/CradleHead/ptz_hov.png", ":/images/CradleHead/ptz_dis.png"})
        urls.insert(pszCruise);
    // The changed looks were collected as well as the first ones.
    for (const char* pszChanged :
         {":/images/restore_nor.png", ":/images/PlayComponent/silence_nor.png",
          ":/images/PlayComponent/list-show_nor.png", ":/images/other/down.png", ":/images/PlayComponent/play_nor.png",
          ":/images/Wall_click.png", ":/images/Wall360+3ptz_click.png", ":/images/other/btn1_dis.png"})
        QVERIFY2(urls.contains(pszChanged), pszChanged);
    for (const QString& strUrl : qAsConst(urls)) {
        QImage image(strUrl);
        QVERIFY2(!image.isNull(), qPrintable(strUrl));
    }
}

void TestOrbiscope::sliderPressValue_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("expected");
    QTest::newRow("progress quarter") << 0 << 1000 << 600 << 150 << 250;
    QTest::newRow("progress last pixel") << 0 << 1000 << 600 << 599 << 998;
    QTest::newRow("left edge is the minimum") << 1 << 100 << 120 << 0 << 1;
    QTest::newRow("volume half truncates") << 1 << 100 << 120 << 60 << 50;
    QTest::newRow("cruise 36 still 1") << 1 << 5 << 146 << 36 << 1;
    QTest::newRow("cruise 37 gives 2") << 1 << 5 << 146 << 37 << 2;
    QTest::newRow("cruise last pixel gives 4") << 1 << 5 << 146 << 145 << 4;
    QTest::newRow("pan 121 gives 5") << 1 << 7 << 146 << 121 << 5;
    QTest::newRow("pan 122 gives 6") << 1 << 7 << 146 << 122 << 6;
}

// A press jumps to the pressed point and reports it, twice for two presses at the same place.
void TestOrbiscope::sliderPressValue()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, width);
    QFETCH(int, x);
    QFETCH(int, expected);
    QCOMPARE(ProgressSlider::ValueAt(min, max, x, width), expected);
    ProgressSlider slider;
    slider.setOrientation(Qt::Horizontal);
    slider.setRange(min, max);
    slider.setFixedSize(width, 8);
    QSignalSpy pressed(&slider, &ProgressSlider::SignalMousePressed);
    QSignalSpy released(&slider, &ProgressSlider::SignalMouseRelessed);
    for (int i = 0; i < 2; ++i) {
        SendMouse(&slider, QEvent::MouseButtonPress, QPoint(x, 4), Qt::LeftButton, Qt::LeftButton);
        SendMouse(&slider, QEvent::MouseButtonRelease, QPoint(x, 4), Qt::LeftButton, Qt::NoButton);
    }
    QCOMPARE(pressed.count(), 2);
    QCOMPARE(pressed.at(1).at(0).toInt(), expected);
    QCOMPARE(released.count(), 2);
    QCOMPARE(slider.value(), expected);
}

void TestOrbiscope::libraryVolume_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("expected");
    QTest::newRow("silent") << 0 << 0;
    QTest::newRow("one") << 1 << 655;
    QTest::newRow("half") << 50 << 32767;
    QTest::newRow("full") << 100 << 65535;
    QTest::newRow("above full stays full") << 120 << 65535;
}

void TestOrbiscope::libraryVolume()
{
    QFETCH(int, percent);
    QFETCH(int, expected);
    QCOMPARE(Orbiscope::LibraryVolume(percent), expected);
}

void TestOrbiscope::volumeHotKeys_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("fullScreen"); // the key goes to the grid in full screen
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("slider");
    QTest::newRow("up by ten") << 50 << int(Qt::Key_Up) << false << 60 << 60;
    QTest::newRow("up from 95 stops at 100") << 95 << int(Qt::Key_Up) << false << 100 << 100;
    QTest::newRow("up at 100 stays") << 100 << int(Qt::Key_Up) << false << 100 << 100;
    QTest::newRow("down by ten") << 50 << int(Qt::Key_Down) << false << 40 << 40;
    QTest::newRow("down from 5 to 0, slider at its minimum") << 5 << int(Qt::Key_Down) << false << 0 << 1;
    QTest::newRow("up through the full-screen grid") << 50 << int(Qt::Key_Up) << true << 60 << 60;
    QTest::newRow("down through the full-screen grid") << 30 << int(Qt::Key_Down) << true << 20 << 20;
}

// The volume hot keys move the volume, the slider, its tool tip and the hint.
void TestOrbiscope::volumeHotKeys()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(bool, fullScreen);
    QFETCH(int, expected);
    QFETCH(int, slider);
    std::unique_ptr<Orbiscope> pDlg = Started();
    QVERIFY(pDlg);
    QCOMPARE(pDlg->Volume(), 50);
    QCOMPARE(pDlg->PlayBar()->m_sliderVoice->toolTip(), QStringLiteral("Volume: 50%"));
    QVERIFY(pDlg->SlotOnVoiceBarMove(start));
    QWidget* pTarget = pDlg.get();
    if (fullScreen) {
        QVERIFY(pDlg->SlotSetFullScreen());
        pTarget = pDlg->PlayGrid();
    }
    QTest::keyClick(pTarget, Qt::Key(key));
    QCOMPARE(pDlg->Volume(), expected);
    QCOMPARE(pDlg->PlayBar()->m_sliderVoice->value(), slider);
    const QString strText = QStringLiteral("Volume: %1%").arg(expected);
    QCOMPARE(pDlg->PlayBar()->m_sliderVoice->toolTip(), strText);
    QCOMPARE(pDlg->HintText(), strText);
}

// The volume button turns the sound off and on, with its picture and the slider's enabled state.
void TestOrbiscope::soundOnOff()
{
    std::unique_ptr<Orbiscope> pDlg = Started();
    QVERIFY(pDlg);
    MultimediaArea* pBar = pDlg->PlayBar();
    QVERIFY(pDlg->IsSoundOn());
    QCOMPARE(fecpictures::PictureSetOf(pBar->m_btnVoice), QStringLiteral("PlayComponent/voice"));
    pBar->m_btnVoice->click();
    QVERIFY(!pDlg->IsSoundOn());
    QCOMPARE(fecpictures::PictureSetOf(pBar->m_btnVoice), QStringLiteral("PlayComponent/silence"));
    QVERIFY(!pBar->m_sliderVoice->isEnabled());
    // The hot keys still set the volume while the sound is off.
    QTest::keyClick(pDlg.get(), Qt::Key_Up);
    QCOMPARE(pDlg->Volume(), 60);
    pBar->m_btnVoice->click();
    QVERIFY(pDlg->IsSoundOn());
    QCOMPARE(fecpictures::PictureSetOf(pBar->m_btnVoice), QStringLiteral("PlayComponent/voice"));
    QVERIFY(pBar->m_sliderVoice->isEnabled());
}

void TestOrbiscope::maximiseAndRestore_data()
{
    QTest::addColumn<bool>("byButton");
    QTest::newRow("maximise button") << true;
    QTest::newRow("title bar double click") << false;
}

// Maximising fills the screen's work area and stops the title bar drag; restoring brings back the
// geometry of before. A double click outside the title bar does nothing.
void TestOrbiscope::maximiseAndRestore()
{
    QFETCH(bool, byButton);
    std::unique_ptr<Orbiscope> pDlg = Started();
    QVERIFY(pDlg);
    pDlg->setGeometry(40, 30, 700, 450);
    const QRect rcBefore = pDlg->geometry();
    // The work area, as far as the window's minimum size lets it shrink.
    QRect rcWork = QGuiApplication::primaryScreen()->availableGeometry();
    rcWork.setSize(rcWork.size().expandedTo(pDlg->minimumSizeHint()));
    QVERIFY(rcWork != rcBefore);
    const QPoint ptTitle(200, pDlg->TitleBar()->height() / 2);
    const auto toggle = [&] {
        if (byButton)
            pDlg->MaxSizeButton()->click();
        else
            DoubleClick(pDlg.get(), ptTitle);
    };

    DoubleClick(pDlg.get(), QPoint(300, pDlg->height() - 20));
    QVERIFY(!pDlg->IsMaxSize());
    QCOMPARE(pDlg->geometry(), rcBefore);

    toggle();
    QVERIFY(pDlg->IsMaxSize());
    QCOMPARE(pDlg->geometry(), rcWork);
    QCOMPARE(fecpictures::PictureSetOf(pDlg->MaxSizeButton()), QStringLiteral("restore"));
    SendMouse(pDlg.get(), QEvent::MouseButtonPress, ptTitle, Qt::LeftButton, Qt::LeftButton);
    SendMouse(pDlg.get(), QEvent::MouseMove, ptTitle + QPoint(60, 40), Qt::NoButton, Qt::LeftButton);
    SendMouse(pDlg.get(), QEvent::MouseButtonRelease, ptTitle + QPoint(60, 40), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(pDlg->geometry(), rcWork);

    toggle();
    QVERIFY(!pDlg->IsMaxSize());
    QCOMPARE(pDlg->geometry(), rcBefore);
    QCOMPARE(fecpictures::PictureSetOf(pDlg->MaxSizeButton()), QStringLiteral("max"));
}

void TestOrbiscope::dragByTitleBar_data()
{
    QTest::addColumn<bool>("inTitleBar");
    QTest::addColumn<bool>("moves");
    QTest::newRow("from the title bar") << true << true;
    QTest::newRow("from the tool row") << false << false;
}

void TestOrbiscope::dragByTitleBar()
{
    QFETCH(bool, inTitleBar);
    QFETCH(bool, moves);
    std::unique_ptr<Orbiscope> pDlg = Started();
    QVERIFY(pDlg);
    pDlg->move(50, 40);
    const QPoint ptBefore = pDlg->pos();
    const QPoint ptPress(300, inTitleBar ? 10 : pDlg->TitleBar()->height() + 10);
    SendMouse(pDlg.get(), QEvent::MouseButtonPress, ptPress, Qt::LeftButton, Qt::LeftButton);
    SendMouse(pDlg.get(), QEvent::MouseMove, ptPress + QPoint(25, 15), Qt::NoButton, Qt::LeftButton);
    SendMouse(pDlg.get(), QEvent::MouseButtonRelease, ptPress + QPoint(25, 15), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(pDlg->pos(), moves ? ptBefore + QPoint(25, 15) : ptBefore);
}

void TestOrbiscope::panelSections_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<bool>("byHeader"); // a press on the header, else a click on its arrow
    for (int i = 0; i < 3; ++i) {
        const char* const kNames[] = {"mounting", "display mode", "PTZ"};
        QTest::addRow("%s by header", kNames[i]) << i << true;
        QTest::addRow("%s by arrow", kNames[i]) << i << false;
    }
}

// Each click hides or shows its section, with the arrow's picture; a double click on a header
// toggles twice.
void TestOrbiscope::panelSections()
{
    QFETCH(int, section);
    QFETCH(bool, byHeader);
    Orbiscope dlg;
    QVERIFY(dlg.InitOrbiscope());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    OperatingArea* pPanel = dlg.Panel();
    Headline* const kHeads[] = {pPanel->m_headInstallStyle, pPanel->m_headDisplayMode, pPanel->m_headPTZControl};
    QPushButton* const kArrows[] = {pPanel->btnShowInstallWidget, pPanel->btnShowDisplayWidget,
                                    pPanel->btnShowCradleHeadWidget};
    QWidget* const kSections[] = {pPanel->m_widgetInstall, pPanel->m_widgetDisplay, pPanel->m_widgetCradleHead};
    const auto click = [&] {
        if (byHeader)
            QTest::mouseClick(kHeads[section], Qt::LeftButton, Qt::NoModifier, QPoint(100, 17));
        else
            kArrows[section]->click();
    };
    for (bool bHidden : {true, false}) {
        click();
        QCOMPARE(kSections[section]->isVisible(), !bHidden);
        QVERIFY(kArrows[section]->styleSheet().contains(bHidden ? "other/down.png" : "other/up.png"));
        for (int i = 0; i < 3; ++i)
            if (i != section)
                QVERIFY(kSections[i]->isVisible());
    }
    if (byHeader) {
        DoubleClick(kHeads[section], QPoint(100, 17));
        QVERIFY(kSections[section]->isVisible());
    }
}

// The panel button hides the whole panel, leaving the pictures and the play bar, and says so in its
// picture and tool tip; a second click brings it back.
void TestOrbiscope::panelHideShow()
{
    std::unique_ptr<Orbiscope> pDlg = Started();
    QVERIFY(pDlg);
    QPushButton* pBtn = pDlg->PlayBar()->m_btnOperWiget;
    QCOMPARE(pBtn->toolTip(), EnglishText("IDS_MainWnd_HidePlaylist"));
    const int nGridWidth = pDlg->PlayGrid()->width();
    pBtn->click();
    QVERIFY(!pDlg->Panel()->isVisible());
    QVERIFY(pDlg->PlayGrid()->isVisible());
    QVERIFY(pDlg->PlayBar()->isVisible());
    QCOMPARE(fecpictures::PictureSetOf(pBtn), QStringLiteral("PlayComponent/list-show"));
    QCOMPARE(pBtn->toolTip(), QStringLiteral("Show Playlist"));
    QTRY_VERIFY(pDlg->PlayGrid()->width() > nGridWidth);
    pBtn->click();
    QVERIFY(pDlg->Panel()->isVisible());
    QCOMPARE(fecpictures::PictureSetOf(pBtn), QStringLiteral("PlayComponent/list-hide"));
    QCOMPARE(pBtn->toolTip(), QStringLiteral("Hide Playlist"));
}

// The context menu holds one entry and two sub-menus of six and four, all without text, and pops up
// where it is asked to.
void TestOrbiscope::contextMenu()
{
    std::unique_ptr<Orbiscope> pDlg = Started();
    QVERIFY(pDlg);
    QMenu* pMenu = pDlg->RightMenu();
    QVERIFY(pMenu);
    QVERIFY(!pMenu->isVisible());
    const QList<QAction*> top = pMenu->actions();
    QCOMPARE(top.size(), 3);
    QVERIFY(!top.at(0)->menu());
    QVERIFY(top.at(1)->menu() && top.at(2)->menu());
    QCOMPARE(top.at(1)->menu()->actions().size(), 6);
    QCOMPARE(top.at(2)->menu()->actions().size(), 4);
    const QPoint ptAt = pDlg->mapToGlobal(QPoint(200, 150));
    QVERIFY(pDlg->SlotPopRightMenu(ptAt));
    QTRY_VERIFY(pMenu->isVisible());
    QCOMPARE(pMenu->pos(), ptAt);
    pMenu->hide();
}

void TestOrbiscope::speedRestore_data()
{
    QTest::addColumn<bool>("pauseFirst");
    QTest::addColumn<int>("fastSteps");
    QTest::addColumn<QString>("hintBefore");
    QTest::newRow("while playing, two fast") << false << 2 << "Speed * 4";
    QTest::newRow("while paused, three fast") << true << 3 << "Speed * 8";
}

// The restore takes the speed back to normal and says so; a later play/pause applies no level.
void TestOrbiscope::speedRestore()
{
    QFETCH(bool, pauseFirst);
    QFETCH(int, fastSteps);
    QFETCH(QString, hintBefore);
    std::unique_ptr<Orbiscope> pDlg = Started();
    QVERIFY(pDlg);
    if (pauseFirst)
        QVERIFY(pDlg->SlotPlayPause());
    for (int i = 0; i < fastSteps; ++i)
        pDlg->SlotPlayFast();
    QCOMPARE(pDlg->SpeedLevel(), fastSteps);
    QCOMPARE(pDlg->HintText(), hintBefore);
    QVERIFY(pDlg->SlotRestoreSpeed());
    QCOMPARE(pDlg->SpeedLevel(), 0);
    QCOMPARE(pDlg->HintText(), QStringLiteral("Play"));
    if (pauseFirst) {
        QVERIFY(pDlg->SlotPlayPause());
        QCOMPARE(pDlg->PlayStatus(), 1);
        QCOMPARE(pDlg->SpeedLevel(), 0);
    }
}

void TestOrbiscope::selectedLook_data()
{
    // Clicks as "m<mount>" or "v<mount>,<view>"; then the selected button of every page and the mount.
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<int>("mount");
    QTest::addColumn<QVector<int>>("selected"); // selected view per page: ceiling, wall, floor
    QTest::newRow("initial") << QStringList{} << 3 << QVector<int>{0, 0, 0};
    QTest::newRow("a ceiling view") << QStringList{"v3,5"} << 3 << QVector<int>{5, 0, 0};
    QTest::newRow("the same view again") << QStringList{"v3,5", "v3,5"} << 3 << QVector<int>{5, 0, 0};
    QTest::newRow("wall after a ceiling view") << QStringList{"v3,5", "m1"} << 1 << QVector<int>{0, 0, 0};
    QTest::newRow("a wall view") << QStringList{"m1", "v1,6"} << 1 << QVector<int>{0, 6, 0};
    QTest::newRow("floor resets the wall page")
        << QStringList{"m1", "v1,6", "m2", "v2,9"} << 2 << QVector<int>{0, 0, 9};
    QTest::newRow("back to ceiling") << QStringList{"m2", "v2,9", "m3"} << 3 << QVector<int>{0, 0, 0};
}

// A mount or view button shows its pressed picture in every state once chosen; the others of its
// row or page their normal pictures; a page left behind starts again at its fisheye view.
void TestOrbiscope::selectedLook()
{
    QFETCH(QStringList, clicks);
    QFETCH(int, mount);
    QFETCH(QVector<int>, selected);
    std::unique_ptr<Orbiscope> pDlg = Started();
    QVERIFY(pDlg);
    for (const QString& strClick : clicks) {
        const QStringList parts = strClick.mid(1).split(',');
        if (strClick.startsWith('m'))
            pDlg->MountButton(parts.at(0).toInt())->click();
        else
            pDlg->ViewButton(parts.at(0).toInt(), parts.at(1).toInt())->click();
    }
    QCOMPARE(pDlg->InstallStyle(), mount);
    for (int nMount : {1, 2, 3}) {
        const QString strLook = fecpictures::PictureSetOf(pDlg->MountButton(nMount));
        QCOMPARE(strLook.startsWith("sel:"), nMount == mount);
    }
    const int kMounts[] = {3, 1, 2};
    for (int nPage = 0; nPage < 3; ++nPage) {
        for (const OperatingArea::ViewButton& v : pDlg->Panel()->ViewButtons(kMounts[nPage])) {
            const QString strLook = fecpictures::PictureSetOf(v.pBtn);
            const bool bSelected = v.nView == selected.at(nPage);
            QCOMPARE(strLook, (bSelected ? QStringLiteral("sel:") : QString()) + QLatin1String(v.pszSet));
        }
    }
}

QTEST_MAIN(TestOrbiscope)
#include "tst_orbiscope.moc"
