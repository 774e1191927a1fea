// The player's fisheye command: the selected window's recording runs in the fisheye window for one
// modal run, the play windows that played are paused for it and play on afterwards, and a start that
// fails says so and leaves every window as it was.
#include "CDlgShow.h"
#include "CPlorvexDlg.h"
#include "FecTestKit.h"
#include "Orbiscope.h"
#include "PlayTypes.h"
#include "../mainwindow/MainWindowTestEnv.h"

#include <QAbstractButton>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

class TestDlg : public CPlorvexDlg {
public:
    CDlgShow* PlayArea() const { return m_pDlgShow; }
    bool HasOrbiscope() const { return m_pOrbiscope != nullptr; }
};

} // namespace

class TestFisheyeLaunch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void runPausesAndResumes_data();
    void runPausesAndResumes();
    void failedStartLeavesWindows();
    void nothingOpen();
    void afterTheEnd_data();
    void afterTheEnd();

private:
    bool Start(TestDlg& dlg);

    fectest::RoomFolder m_room;
    QString m_strLong;
    MainWindowTestEnv m_env;
};

void TestFisheyeLaunch::initTestCase()
{
    QVERIFY(m_room.Make());
    // Long enough that it plays on through a test in a slow (sanitizer) build.
    m_strLong = m_room.Path("long.mp4");
    QVERIFY(MakeWithTool(
        m_strLong,
        {"--fisheye", "240,200,190", "--size", "480x400", "--frames", "300", "--fps", "10", "--gop", "10", "-q"}));
}

void TestFisheyeLaunch::init()
{
    m_env.Begin();
}

void TestFisheyeLaunch::cleanup()
{
    TakeBoxes();
    m_env.End();
}

bool TestFisheyeLaunch::Start(TestDlg& dlg)
{
    if (!dlg.Init())
        return false;
    dlg.show();
    return QTest::qWaitForWindowExposed(&dlg);
}

void TestFisheyeLaunch::runPausesAndResumes_data()
{
    QTest::addColumn<bool>("pausedBefore");
    QTest::newRow("playing: paused for the run, plays on") << false;
    QTest::newRow("paused: stays paused") << true;
}

void TestFisheyeLaunch::runPausesAndResumes()
{
    QFETCH(bool, pausedBefore);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    CDlgShow* pArea = dlg.PlayArea();
    QVERIFY(dlg.OpenFiles({m_strLong}));
    QCOMPARE(pArea->GetPlayState(), int(PLAY_STATE_PLAYING));
    if (pausedBefore)
        dlg.On_PlayOrPause();
    const int nBefore = pArea->GetPlayState();

    int nStateDuringRun = -1;
    ModalWatcher watcher([&](QWidget* pModal) {
        auto* pFisheye = qobject_cast<Orbiscope*>(pModal);
        if (!pFisheye)
            return;
        nStateDuringRun = pArea->GetPlayStateByWndIndex(0);
        QTimer::singleShot(0, pFisheye->CloseButton(), &QAbstractButton::click);
    });
    QVERIFY(dlg.On_OpenFEC());
    QCOMPARE(watcher.Seen(), 1);
    QCOMPARE(nStateDuringRun, int(PLAY_STATE_PAUSED));
    QCOMPARE(pArea->GetPlayState(), nBefore);
    QVERIFY(!dlg.HasOrbiscope());
    QVERIFY(TakeBoxes().isEmpty());
}

// The recording goes away under the player: the fisheye window cannot open it.
void TestFisheyeLaunch::failedStartLeavesWindows()
{
    const QString strCopy = m_room.Path("gone.mp4");
    QVERIFY(QFile::copy(m_strLong, strCopy));
    TestDlg dlg;
    QVERIFY(Start(dlg));
    CDlgShow* pArea = dlg.PlayArea();
    QVERIFY(dlg.OpenFiles({strCopy}));
    QCOMPARE(pArea->GetPlayState(), int(PLAY_STATE_PLAYING));
    QVERIFY(QFile::remove(strCopy));
    ModalWatcher watcher([](QWidget* pModal) { QMetaObject::invokeMethod(pModal, "close", Qt::QueuedConnection); });
    QVERIFY(dlg.On_OpenFEC());
    QCOMPARE(watcher.Seen(), 0);
    const QList<ShownBox> boxes = TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].strText, QStringLiteral("Fisheye Expansion Failed"));
    QCOMPARE(boxes[0].strTitle, QStringLiteral("Hint"));
    QCOMPARE(pArea->GetPlayState(), int(PLAY_STATE_PLAYING));
    QVERIFY(!dlg.HasOrbiscope());
}

void TestFisheyeLaunch::nothingOpen()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(!dlg.On_OpenFEC());
    QVERIFY(TakeBoxes().isEmpty());
}

void TestFisheyeLaunch::afterTheEnd_data()
{
    QTest::addColumn<bool>("bByKey"); // Ctrl+P, else the play window's menu command
    QTest::newRow("Ctrl+P") << true;
    QTest::newRow("menu command") << false;
}

// A recording played to its end stays in its window, stopped: the fisheye window still opens on it.
void TestFisheyeLaunch::afterTheEnd()
{
    QFETCH(bool, bByKey);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    CDlgShow* pArea = dlg.PlayArea();
    QVERIFY(dlg.OpenFiles({m_room.strRoom}));
    QTRY_COMPARE_WITH_TIMEOUT(pArea->GetPlayState(), int(PLAY_STATE_STOPPED), 60000);
    QVERIFY(dlg.On_UpdateCtrlsState());
    QVERIFY(dlg.findChild<QWidget*>("m_pBtnOrbiscope")->isEnabled());

    QString strOpened;
    ModalWatcher watcher([&](QWidget* pModal) {
        auto* pFisheye = qobject_cast<Orbiscope*>(pModal);
        if (!pFisheye)
            return;
        strOpened = pFisheye->FilePath();
        QTimer::singleShot(0, pFisheye->CloseButton(), &QAbstractButton::click);
    });
    if (bByKey)
        QTest::keyClick(&dlg, Qt::Key_P, Qt::ControlModifier);
    else
        QVERIFY(dlg.On_OpenFEC());
    QCOMPARE(watcher.Seen(), 1);
    QCOMPARE(strOpened, m_room.strRoom);
    QVERIFY(TakeBoxes().isEmpty());
    QCOMPARE(pArea->GetPlayState(), int(PLAY_STATE_STOPPED));
    QVERIFY(!dlg.HasOrbiscope());
}

QTEST_MAIN(TestFisheyeLaunch)
#include "tst_fisheyelaunch.moc"
