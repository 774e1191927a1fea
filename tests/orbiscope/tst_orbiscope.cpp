// The fisheye window as its host runs it (new, InitOrbiscope, StartPlay, exec, delete) over the room
// recording drawn at test time: failed starts, the modal run's end, hot keys, mounts and views, PTZ
// steering by buttons, drags and the wheel, cruise, snapshots and the texts of the host's table.
#include "AdjustDlg.h"
#include "CLanguageParser.h"
#include "CPanoramaControl.h"
#include "CPlayDlg.h"
#include "FecTestKit.h"
#include "FecWidgets.h"
#include "Orbiscope.h"
#include "SkinforgeTypes.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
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
    void shortDragTurnsPanorama();
    void dragInPTZWindowMovesCentre();
    void cruiseStartsAndStops();
    void seekToStartTwice();
    void snapshotNames_data();
    void snapshotNames();
    void snapshotIntoMissingFolder();
    void calibrationHandsBackFractions_data();
    void calibrationHandsBackFractions();
    void mountChangeResetsCircle();
    void textsFromHostTable_data();
    void textsFromHostTable();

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

// A drag much shorter than the panorama's width still turns it.
void TestOrbiscope::shortDragTurnsPanorama()
{
    std::unique_ptr<Orbiscope> pDlg = Started();
    QVERIFY(pDlg);
    pDlg->ViewButton(3, 2)->click();
    CSubWnd* pWnd = pDlg->PlayGrid()->SubWnd(9);
    const int nWidth = pWnd->Label()->width();
    QVERIFY(nWidth > 200);
    float fStart = 0;
    QVERIFY(pDlg->Engine()->FEC_GetStart360WideScanOff(3, &fStart));
    SendToLabel(pWnd, QEvent::MouseButtonPress, QPointF(100, 50), Qt::LeftButton);
    SendToLabel(pWnd, QEvent::MouseMove, QPointF(120, 50), Qt::LeftButton);
    SendToLabel(pWnd, QEvent::MouseButtonRelease, QPointF(120, 50), Qt::NoButton);
    float fAfter = 0;
    QVERIFY(pDlg->Engine()->FEC_GetStart360WideScanOff(3, &fAfter));
    QVERIFY(qAbs(fAfter - fStart - float(20.0 / nWidth * 3.1415927 * 4)) < 1e-4f);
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
    // A view change ends the cruise; its end comes back from the cruise thread.
    pDlg->ViewButton(3, 7)->click();
    QVERIFY(!pDlg->Engine()->IsCruising(0));
    QVERIFY(QTest::qWaitFor([&] { return !pDlg->IsAutoCruise(); }, 10000));
    // Deleting the window while a cruise runs joins the thread first.
    QTest::mouseClick(pDlg->PlayGrid()->SubWnd(2)->Label(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QVERIFY(pDlg->SlotAutoCruise());
    pDlg.reset();
    QCoreApplication::processEvents();
}

// Releasing the progress bar at the start seeks there each time, also when the last seek went there.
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
}

QTEST_MAIN(TestOrbiscope)
#include "tst_orbiscope.moc"
