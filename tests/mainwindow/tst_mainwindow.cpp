// The main window: start-up and exit, form, control states, status texts, menus, the progress bar
// with its markers, the pop-ups and the drag hint.
#include "AutoExpandWnd.h"
#include "CDlgShow.h"
#include "CPlayWndLayoutMenu.h"
#include "CPlayerConfigFile.h"
#include "CPlorvexDlg.h"
#include "CToolsMenu.h"
#include "ConfigLocation.h"
#include "CustomPlayerSlider.h"
#include "PlayerCtrlState.h"
#include "PlayerEntry.h"
#include "PlayListSearchBar.h"
#include "CPlaylist.h"
#include "MainWindowTestEnv.h"

#include "CCustomSlider.h"
#include "SkinforgeTypes.h"
#include "CLanguageParser.h"
#include "GlobalCfgHelper.h"
#include "QtTranslation.h"
#include "SkinButtons.h"
#include "TextLabel.h"
#include "WidgetsEx.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <utility>

namespace {

// The main window with its play area replaceable by a snapshot, and its insides reachable.
class TestDlg : public CPlorvexDlg {
public:
    bool bFakePlayArea = false;
    PlayAreaSnapshot snap;
    bool bFailSetupUI = false;
    int nQtLanguageAtSetup = 0; // the language of Qt's own texts when the first widget is built

    bool ReadPlayArea(PlayAreaSnapshot* pSnap) override
    {
        if (!bFakePlayArea)
            return CPlorvexDlg::ReadPlayArea(pSnap);
        *pSnap = snap;
        return true;
    }
    // A stop that comes while the window is built (with its form) or with the first playlist entry
    // (restored or handed over on the command line); 0 for none.
    int nSignalWhileBuilt = 0;
    int nSignalAtFirstEntry = 0;

    bool SetupUI(QWidget* pParent) override
    {
        if (bFailSetupUI)
            return false;
        nQtLanguageAtSetup = QtOwnTextsLanguage();
        if (nSignalWhileBuilt)
            ::raise(nSignalWhileBuilt);
        const bool bBuilt = CPlorvexDlg::SetupUI(pParent);
        if (bBuilt && nSignalAtFirstEntry && m_pPlaylist)
            connect(m_pPlaylist->model(), &QAbstractItemModel::rowsInserted, this, [this]() {
                if (nSignalAtFirstEntry)
                    ::raise(std::exchange(nSignalAtFirstEntry, 0));
            });
        return bBuilt;
    }

    CSkinButton* Button(ECtrlButton e) const { return CtrlButton(e); }
    CustomPlayerSlider* Progress() const { return m_pPlayProgressSlider; }
    CDlgShow* PlayArea() const { return m_pDlgShow; }
    TextLabel* PlayStateLabel() const { return m_pLabelPlayState; }
    TextLabel* FrameLabel() const { return m_pLabelFrameNum; }
    TextLabel* PlayedLabel() const { return m_pLabelPlayedTime; }
    TextLabel* TotalLabel() const { return m_pLabelTotalTime; }
    TextLabel* FileNameLabel() const { return m_pLabelFileName; }
    TextLabel* PlaylistLabel() const { return m_pLabelPlaylist; }
    CCustomSlider* Volume() const { return m_pSliderSound; }
    PlayListSearchBar* SearchBar() const { return m_pPlayListSearchBar; }
    CPlaylist* Playlist() const { return m_pPlaylist; }
    QMenuEx* RightMenu() const { return m_Menus.m_pMenuPlayWndRight; }
    QMenuEx* MainMenu() const { return m_Menus.m_pMenuMain; }
    QMenuEx* LanguageMenu() const { return m_Menus.m_pMenuLanguage; }
    QMenuEx* WndSizeMenu() const { return m_Menus.m_pMenuPlayWndPrecent; }
    QMenuEx* LayoutMenu() const { return m_Menus.m_pMenuPlayWndLayout; }
    QAction* Act(const char* pszName) const { return findChild<QAction*>(QString::fromLatin1(pszName)); }
    void SetFlags(bool bFullScreen, int nTopMode, bool bMute, int nVolume, bool bShowPlaylist)
    {
        m_bFullScreen = bFullScreen;
        m_nTopMode = nTopMode;
        m_bMute = bMute;
        m_nVolume = nVolume;
        m_bShowPlaylist = bShowPlaylist;
    }
};

QString Picture(CSkinButton* pButton)
{
    return pButton->property("picture").toString();
}

PlayAreaSnapshot OneWindow(int nState, int nMediaType)
{
    PlayAreaSnapshot s;
    s.nLayoutCount = 1;
    s.anState[0] = nState;
    s.anMediaType[0] = nMediaType;
    s.nGridState = nState;
    return s;
}

QColor PixelAt(QWidget* pTop, QWidget* pChild, QPoint ptInChild)
{
    const QImage image = pTop->grab().toImage();
    return image.pixelColor(pChild->mapTo(pTop, ptInChild));
}

bool MakeRecording(const QString& strPath, int nSeconds)
{
    return RunFfmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc=size=320x240:rate=25:duration=%1").arg(nSeconds),
                      "-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p", strPath})
        && QFile::exists(strPath);
}

OpenInfo FileRequest(const QString& strPath)
{
    OpenInfo info;
    info.MediaType = MEDIA_SOURCE_FILE;
    info.FilePath = strPath;
    return info;
}

} // namespace

Q_DECLARE_METATYPE(PlayAreaSnapshot)

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Pure rules.
    void timerNumbers_data();
    void timerNumbers();
    void playProgressMap();
    void statusText_data();
    void statusText();

    // The window.
    void startUpDefaults();
    void formGeometry_data();
    void formGeometry();
    void barColours_data();
    void barColours();
    void buttonsAreWired();
    void ctrlStates_data();
    void ctrlStates();
    void transportKeepsLookWhenOpened();
    void menuStructure();
    void rightMenuStates_data();
    void rightMenuStates();
    void exclusiveGroups();
    void languageAtStart_data();
    void languageAtStart();
    void languageSwitch();
    void escapeDoesNotClose();
    void cleanExitWritesBothFiles();
    void exitSignalEndsCleanly_data();
    void exitSignalEndsCleanly();
    void unopenableKeysToldOnceAndKept();
    void initFailureWritesNothing();
    void commandLineSorted_data();
    void commandLineSorted();
    void helpPrintsUsageAndExits_data();
    void helpPrintsUsageAndExits();
    void statusFollowsRecording();
    void playAreaAsksTheWindow_data();
    void playAreaAsksTheWindow();

    // Progress bar.
    void sliderMapping_data();
    void sliderMapping();
    void sliderMarkers_data();
    void sliderMarkers();
    void sliderPressHitArea_data();
    void sliderPressHitArea();
    void sliderMarkerDrag_data();
    void sliderMarkerDrag();
    void sliderRepeatEnable();
    void sliderMoveOutside();
    void sliderTips();
    void sliderTipHoldsItsText_data();
    void sliderTipHoldsItsText();

    // Pop-ups and hint.
    void layoutMenuSelection_data();
    void layoutMenuSelection();
    void layoutMenuClick();
    void toolsMenuButtons_data();
    void toolsMenuButtons();
    void popupsHideWhenClickingElsewhere();
    void autoExpandWnd();

private:
    // A 4-second recording "clip.mp4", made once; empty when ffmpeg cannot write it.
    QString Clip();

    MainWindowTestEnv m_env;
    QTemporaryDir m_media;
    QString m_strClip;
};

QString TestMainWindow::Clip()
{
    if (m_strClip.isEmpty() && m_media.isValid()) {
        const QString strFile = m_media.filePath(QStringLiteral("clip.mp4"));
        if (MakeRecording(strFile, 4))
            m_strClip = strFile;
    }
    return m_strClip;
}

void TestMainWindow::init()
{
    m_env.Begin();
}

void TestMainWindow::cleanup()
{
    m_env.End();
    // Qt's catalogue is the application's: a test that stopped in Chinese must not start the next one there.
    InstallQtTranslator(LANGUAGE_TYPE_EN);
}

// ---- Pure rules -----------------------------------------------------------------------------------

void TestMainWindow::timerNumbers_data()
{
    QTest::addColumn<uint>("frames");
    QTest::addColumn<uint>("fileSecs");
    QTest::addColumn<uint>("playedSecs");
    QTest::addColumn<uint>("curFrame");
    QTest::addColumn<QString>("played");
    QTest::addColumn<QString>("total");
    QTest::addColumn<uint>("shownFrame");
    QTest::addColumn<uint>("progress");

    QTest::newRow("paused at 125 s of 3725 s") << 93125u << 3725u << 125u << 3125u << "00:02:05"
                                               << "01:02:05" << 3125u << 2199u;
    QTest::newRow("no duration, frame 50 of 101") << 101u << 0u << 0u << 50u << "00:00:00"
                                                  << "00:00:00" << 50u << 32767u;
    QTest::newRow("one frame") << 1u << 0u << 0u << 1u << "00:00:00"
                               << "00:00:00" << 1u << 65535u;
    QTest::newRow("played beyond duration") << 250u << 10u << 11u << 200u << "00:00:00"
                                            << "00:00:10" << 200u << 0u;
    QTest::newRow("frame unknown") << 250u << 10u << 5u << 0xFFFFFFFFu << "00:00:00"
                                   << "00:00:10" << 0u << 32767u;
    QTest::newRow("no frames") << 0u << 10u << 5u << 3u << "00:00:00"
                               << "00:00:00" << 0u << 0u;
    QTest::newRow("longer than 65537 s") << 5000000u << 100000u << 99999u << 10u << "27:46:39"
                                         << "27:46:40" << 10u << 65534u;
    QTest::newRow("70000 frames, last frame") << 70000u << 0u << 0u << 69999u << "00:00:00"
                                              << "00:00:00" << 69999u << 65535u;
    QTest::newRow("70000 frames, middle") << 70000u << 0u << 0u << 35000u << "00:00:00"
                                          << "00:00:00" << 35000u << 32767u;
}

void TestMainWindow::timerNumbers()
{
    QFETCH(uint, frames);
    QFETCH(uint, fileSecs);
    QFETCH(uint, playedSecs);
    QFETCH(uint, curFrame);
    const TimerNumbers n = ComputeTimerNumbers(frames, fileSecs, playedSecs, curFrame);
    QTEST(FormatHms(n.nPlayedSecs), "played");
    QTEST(FormatHms(n.nFileSecs), "total");
    QTEST(n.nCurFrame, "shownFrame");
    QTEST(n.nProgress, "progress");
}

void TestMainWindow::playProgressMap()
{
    int anState[MAX_PLAY_WND] = {};
    QString astrPath[MAX_PLAY_WND];
    unsigned int anFile[MAX_PLAY_WND] = {};
    unsigned int anPlayed[MAX_PLAY_WND] = {};
    // a.mp4 stopped in window 0 and playing in window 3 and paused in 5: the first active one wins.
    anState[0] = PLAY_STATE_STOPPED;
    astrPath[0] = QStringLiteral("a.mp4");
    anState[3] = PLAY_STATE_PLAYING;
    astrPath[3] = QStringLiteral("a.mp4");
    anFile[3] = 100;
    anPlayed[3] = 40;
    anState[5] = PLAY_STATE_PAUSED;
    astrPath[5] = QStringLiteral("a.mp4");
    anFile[5] = 100;
    anPlayed[5] = 70;
    // b.mp4 only stopped: listed with 0/0; c.mp4 played past its end: 0.
    anState[7] = PLAY_STATE_STOPPED;
    astrPath[7] = QStringLiteral("b.mp4");
    anState[8] = PLAY_STATE_PAUSED;
    astrPath[8] = QStringLiteral("c.mp4");
    anFile[8] = 10;
    anPlayed[8] = 12;
    // d.mp4 only opened: not listed.
    anState[9] = PLAY_STATE_OPENED;
    astrPath[9] = QStringLiteral("d.mp4");

    const QMap<QString, PlayProgressInfo> map = BuildPlayProgressMap(anState, astrPath, anFile, anPlayed);
    QCOMPARE(map.keys(), QStringList({"a.mp4", "b.mp4", "c.mp4"}));
    QCOMPARE(map["a.mp4"].PlayedTime, 40u);
    QCOMPARE(map["a.mp4"].FileTime, 100u);
    QCOMPARE(map["b.mp4"].PlayedTime, 0u);
    QCOMPARE(map["b.mp4"].FileTime, 0u);
    QCOMPARE(map["c.mp4"].PlayedTime, 0u);
    QCOMPARE(map["c.mp4"].FileTime, 10u);
}

void TestMainWindow::statusText_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("speed");
    QTest::addColumn<QString>("text");
    QTest::newRow("-4") << 1 << -4 << "Speed / 16";
    QTest::newRow("-3") << 1 << -3 << "Speed / 8";
    QTest::newRow("-2") << 1 << -2 << "Speed / 4";
    QTest::newRow("-1") << 1 << -1 << "Speed / 2";
    QTest::newRow("0") << 1 << 0 << "Play";
    QTest::newRow("1") << 1 << 1 << "Speed * 2";
    QTest::newRow("3") << 1 << 3 << "Speed * 8";
    QTest::newRow("4") << 1 << 4 << "Speed * 16";
    QTest::newRow("paused") << 2 << 2 << "Pause";
    QTest::newRow("stopped") << 3 << 0 << "Ready";
    QTest::newRow("opened") << 4 << 0 << "Ready";
    QTest::newRow("closed") << 0 << 0 << "Ready";
}

void TestMainWindow::statusText()
{
    QFETCH(int, state);
    QFETCH(int, speed);
    QTEST(PlayStateText(state, speed), "text");
}

// ---- The window -----------------------------------------------------------------------------------

void TestMainWindow::startUpDefaults()
{
    TestDlg dlg;
    QVERIFY(dlg.Init());
    // The offscreen screen is smaller than 1920 x 1080.
    QCOMPARE(dlg.size(), QSize(914, 565));
    QCOMPARE(dlg.minimumSize(), QSize(914, 565));
    QCOMPARE(dlg.objectName(), QStringLiteral("Plorvex"));
    QVERIFY(dlg.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(dlg.acceptDrops());
    const PlayerConfig* pConfig = dlg.GetPlayerConfig();
    QCOMPARE(pConfig->Language, int(LANGUAGE_TYPE_EN));
    QVERIFY(pConfig->ExitKeepPlaylistFiles);
    QVERIFY(!pConfig->KeepPlayProgress);
    QCOMPARE(dlg.Volume()->value(), 50);
    QCOMPARE(dlg.Volume()->minimum(), 0);
    QCOMPARE(dlg.Volume()->maximum(), 100);
    QCOMPARE(dlg.Volume()->toolTip(), QStringLiteral("Volume: 50%"));
    QCOMPARE(dlg.Progress()->GetMinValue(), 0);
    QCOMPARE(dlg.Progress()->GetMaxValue(), 65535);
    QCOMPARE(dlg.PlayStateLabel()->text(), QStringLiteral("Ready"));
    QCOMPARE(dlg.PlaylistLabel()->text(), QStringLiteral("Playlist"));
    QCOMPARE(dlg.PlayedLabel()->text(), QStringLiteral("00:00:00"));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Ostrana Player"));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QVERIFY(!dlg.findChild<CSkinButton*>("m_pBtnLanguage")->isVisible());
    QVERIFY(!static_cast<QWidget*>(dlg.SearchBar())->isVisible());
    QCOMPARE(CPlorvexDlg::GetMainDlg(), static_cast<QWidget*>(&dlg));
    // The empty list is drawn in its own dark colour, not the style's white.
    const QImage list = dlg.Playlist()->grab().toImage();
    QCOMPARE(list.pixelColor(list.width() / 2, list.height() / 2), QColor(38, 48, 53));
}

void TestMainWindow::formGeometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width"); // -1: not checked
    QTest::addColumn<int>("height");
    QTest::newRow("title bar") << "m_pTitleBarContainer" << 914 << 35;
    QTest::newRow("playlist panel") << "m_pPlaylistCtrlContainer" << 250 << -1;
    QTest::newRow("list tool bar") << "m_pListToolBarContainer" << 250 << 36;
    QTest::newRow("status bar") << "m_pStatusBarContainer" << 663 << 35;
    QTest::newRow("control bar") << "m_pCtrlBarContainer" << 663 << 75;
    QTest::newRow("progress row") << "m_pProgressBarContainer" << -1 << 24;
    QTest::newRow("button row") << "m_pCtrlBtnsContainer" << -1 << 50;
    QTest::newRow("progress bar") << "m_pPlayProgressSlider" << -1 << 24;
    QTest::newRow("main menu") << "m_pBtnMainMenu" << 30 << 30;
    QTest::newRow("exit") << "m_pBtnExit" << 30 << 30;
    QTest::newRow("list add") << "m_pBtnListAdd" << 30 << 30;
    QTest::newRow("search") << "m_pBtnSearch" << 30 << 30;
    QTest::newRow("fisheye") << "m_pBtnOrbiscope" << 16 << 16;
    QTest::newRow("zoom") << "m_pBtnPartZoom" << 30 << 30;
    QTest::newRow("full screen") << "m_pBtnFullScreen" << 30 << 30;
    QTest::newRow("play") << "m_pBtnPlayOrPause" << 35 << 35;
    QTest::newRow("layout") << "m_pBtnLayout" << 35 << 35;
    QTest::newRow("volume") << "m_pSliderSound" << 70 << 18;
    QTest::newRow("play area") << "m_pDlgShow" << 663 << 565 - 35 - 1 - 35 - 1 - 1 - 75;
}

void TestMainWindow::formGeometry()
{
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(int, height);
    TestDlg dlg;
    QVERIFY(dlg.Init());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QWidget* pWidget = dlg.findChild<QWidget*>(name);
    QVERIFY2(pWidget, qPrintable(name));
    if (width >= 0)
        QCOMPARE(pWidget->width(), width);
    if (height >= 0)
        QCOMPARE(pWidget->height(), height);
}

void TestMainWindow::barColours_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("title") << "m_pTitleBarContainer" << QColor(0, 34, 46);
    QTest::newRow("status") << "m_pStatusBarContainer" << QColor(0, 28, 39);
    QTest::newRow("control") << "m_pCtrlBarContainer" << QColor(0, 22, 30);
    QTest::newRow("list tool bar") << "m_pListToolBarContainer" << QColor(27, 42, 49);
}

void TestMainWindow::barColours()
{
    QFETCH(QString, name);
    QFETCH(QColor, colour);
    TestDlg dlg;
    QVERIFY(dlg.Init());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QWidget* pWidget = dlg.findChild<QWidget*>(name);
    QVERIFY(pWidget);
    // A point of bare background: right of the middle, clear of labels and buttons.
    const QPoint pt(pWidget->width() / 2 + 20, pWidget->height() - 2);
    QCOMPARE(PixelAt(&dlg, pWidget, pt), colour);
}

void TestMainWindow::buttonsAreWired()
{
    TestDlg dlg;
    QVERIFY(dlg.Init());
    // Each row disconnects the one connection it expects; false when that connection was not made.
#define WIRED(button, slot)                                                                                            \
    {                                                                                                                  \
        button, [](QObject* b, CPlorvexDlg* d) {                                                                       \
            return QObject::disconnect(static_cast<QAbstractButton*>(b), &QAbstractButton::clicked, d, slot);          \
        }                                                                                                              \
    }
    const struct {
        const char* pszName;
        bool (*pfnDisconnect)(QObject*, CPlorvexDlg*);
    } aRows[] = {
        WIRED("m_pBtnLanguage", &CPlorvexDlg::On_ChangeLanguageCN_EN),
        WIRED("m_pBtnMainMenu", &CPlorvexDlg::On_ShowMainMenu),
        WIRED("m_pBtnMin", &CPlorvexDlg::On_ShowMinimized),
        WIRED("m_pBtnMax", &CPlorvexDlg::On_ShowMaximized),
        WIRED("m_pBtnExit", &CPlorvexDlg::On_Exit),
        WIRED("m_pBtnListAdd", &CPlorvexDlg::On_AddFiles),
        WIRED("m_pBtnListDelete", &CPlorvexDlg::On_ShowPlaylistDelMenu),
        WIRED("m_pBtnPlayMode", &CPlorvexDlg::On_ShowPlayModeMenu),
        WIRED("m_pBtnSearch", &CPlorvexDlg::On_ShowSearchBar),
        WIRED("m_pBtnOrbiscope", &CPlorvexDlg::On_OpenFEC),
        WIRED("m_pBtnPartZoom", &CPlorvexDlg::On_PartZoom),
        WIRED("m_pBtnCapPic", &CPlorvexDlg::On_CapPic),
        WIRED("m_pBtnConCapPic", &CPlorvexDlg::On_ConCapPic),
        WIRED("m_pBtnTopMode", &CPlorvexDlg::On_TopDisplay),
        WIRED("m_pBtnFullScreen", &CPlorvexDlg::On_FullScreen),
        WIRED("m_pBtnPlaylist", &CPlorvexDlg::On_ShowHidePlaylist),
        WIRED("m_pBtnOpenFiles", &CPlorvexDlg::On_ShowOpenMenu_OpenBtn),
        WIRED("m_pBtnTools", &CPlorvexDlg::On_ShowToolsDlg),
        WIRED("m_pBtnReversePlay", &CPlorvexDlg::On_ReversePlay),
        WIRED("m_pBtnSlow", &CPlorvexDlg::On_Slow),
        WIRED("m_pBtnLastFrame", &CPlorvexDlg::On_FrameBackward),
        WIRED("m_pBtnPlayOrPause", &CPlorvexDlg::On_PlayOrPause),
        WIRED("m_pBtnStop", &CPlorvexDlg::On_Stop),
        WIRED("m_pBtnNextFrame", &CPlorvexDlg::On_FrameForward),
        WIRED("m_pBtnFast", &CPlorvexDlg::On_Fast),
        WIRED("m_pBtnSyncPlay", &CPlorvexDlg::On_SyncPlay),
        WIRED("m_pBtnMute", &CPlorvexDlg::On_Mute),
        WIRED("m_pBtnLayout", &CPlorvexDlg::On_ShowSelectMultiWndsDlg),
    };
#undef WIRED
    for (const auto& row : aRows) {
        CSkinButton* pButton = dlg.findChild<CSkinButton*>(QString::fromLatin1(row.pszName));
        QVERIFY2(pButton, row.pszName);
        QVERIFY2(!pButton->StatePixmap(CSkinButton::StateNormal).isNull(), row.pszName);
        QVERIFY2(row.pfnDisconnect(pButton, &dlg), row.pszName);
        // Exactly one: a second disconnect finds nothing.
        QVERIFY2(!row.pfnDisconnect(pButton, &dlg), row.pszName);
    }
    QVERIFY(QObject::disconnect(dlg.Volume(), &CCustomSlider::Sig_ChangeValue, &dlg, &CPlorvexDlg::On_SliderSetVolume));
}

void TestMainWindow::ctrlStates_data()
{
    QTest::addColumn<PlayAreaSnapshot>("snap");
    // Enabled state of: sync, last frame, next frame, slow, fast, reverse, top mode, fisheye, zoom,
    // capture, continuous capture, full screen, play/pause, stop.
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("playPicture");

    const QString strPlay = ":/Resources/zhugongjulan_middle_play.png";
    const QString strPause = ":/Resources/zhugongjulan_middle_pause.png";
    QTest::newRow("closed") << OneWindow(0, 0) << "00000010000010" << strPlay;
    QTest::newRow("stopped file") << OneWindow(3, 1) << "00000011000010" << strPlay;
    QTest::newRow("stopped stream") << OneWindow(3, 2) << "00000010000010" << strPlay;
    QTest::newRow("playing file") << OneWindow(1, 1) << "01111111111111" << strPause;
    QTest::newRow("paused file") << OneWindow(2, 1) << "01111111111111" << strPlay;
    QTest::newRow("playing stream") << OneWindow(1, 2) << "00000010111101" << strPause;
    QTest::newRow("paused stream") << OneWindow(2, 2) << "00000010111111" << strPlay;

    PlayAreaSnapshot two = OneWindow(1, 1);
    two.nLayoutCount = 4;
    two.anState[1] = 2;
    two.anMediaType[1] = 1;
    QTest::newRow("two files in layout 4") << two << "11111111111111" << strPause;
    PlayAreaSnapshot twoStream = two;
    twoStream.anMediaType[1] = 2;
    QTest::newRow("a file and a stream") << twoStream << "01111111111111" << strPause;
    PlayAreaSnapshot sync = two;
    sync.bSync = true;
    QTest::newRow("synchronous play") << sync << "10011011111111" << strPause;

    PlayAreaSnapshot hidden;
    hidden.nLayoutCount = 4;
    hidden.nSelWnd = 0;
    hidden.anState[5] = 1;
    hidden.anMediaType[5] = 1;
    QTest::newRow("only window 5 plays, layout 4") << hidden << "00000010000010" << strPlay;
}

void TestMainWindow::ctrlStates()
{
    QFETCH(PlayAreaSnapshot, snap);
    QFETCH(QString, enabled);
    QFETCH(QString, playPicture);
    TestDlg dlg;
    QVERIFY(dlg.Init());
    dlg.bFakePlayArea = true;
    dlg.snap = snap;
    QVERIFY(dlg.On_UpdateCtrlsState());

    const ECtrlButton aOrder[] = {
        CTRL_BTN_SYNC_PLAY,    CTRL_BTN_LAST_FRAME,  CTRL_BTN_NEXT_FRAME,    CTRL_BTN_SLOW,      CTRL_BTN_FAST,
        CTRL_BTN_REVERSE_PLAY, CTRL_BTN_TOP_MODE,    CTRL_BTN_ORBISCOPE,     CTRL_BTN_PART_ZOOM, CTRL_BTN_CAP_PIC,
        CTRL_BTN_CON_CAP_PIC,  CTRL_BTN_FULL_SCREEN, CTRL_BTN_PLAY_OR_PAUSE, CTRL_BTN_STOP};
    QString strActual;
    for (ECtrlButton e : aOrder)
        strActual += dlg.Button(e)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(strActual, enabled);
    QCOMPARE(Picture(dlg.Button(CTRL_BTN_PLAY_OR_PAUSE)), playPicture);
    QCOMPARE(dlg.Button(CTRL_BTN_SYNC_PLAY)->IsSelected(), snap.bSync);
    QCOMPARE(dlg.Progress()->IsRepeatEnable(), snap.nGridState == 1 || snap.nGridState == 2);

    // Selected looks and the pictures that follow the main window's flags.
    dlg.snap.bBackPlay = true;
    dlg.snap.bPartZoom = true;
    dlg.snap.bConCapPic = true;
    dlg.SetFlags(true, 2, true, 50, false);
    QVERIFY(dlg.On_UpdateCtrlsState());
    QVERIFY(dlg.Button(CTRL_BTN_REVERSE_PLAY)->IsSelected());
    QVERIFY(dlg.Button(CTRL_BTN_PART_ZOOM)->IsSelected());
    QVERIFY(dlg.Button(CTRL_BTN_CON_CAP_PIC)->IsSelected());
    QVERIFY(dlg.Button(CTRL_BTN_FULL_SCREEN)->IsSelected());
    QVERIFY(dlg.Button(CTRL_BTN_FULL_SCREEN)->isEnabled());
    QVERIFY(!dlg.Button(CTRL_BTN_TOP_MODE)->isEnabled());
    QCOMPARE(Picture(dlg.Button(CTRL_BTN_TOP_MODE)),
             QStringLiteral(":/Resources/dingbugongjulan_front_ shizhongzhiding.png"));
    QCOMPARE(Picture(dlg.Button(CTRL_BTN_FULL_SCREEN)),
             QStringLiteral(":/Resources/dingbugongjulan_fullscreen_back.png"));
    QCOMPARE(Picture(dlg.Button(CTRL_BTN_MUTE)), QStringLiteral(":/Resources/zhugongjulan_right_mute.png"));
    QCOMPARE(Picture(dlg.Button(CTRL_BTN_PLAYLIST)),
             QStringLiteral(":/Resources/zhugongjulan_left_playlist_unfolder.png"));
    // Every picture named is compiled in and cuts into its states.
    for (int i = 0; i < CTRL_BTN_COUNT; ++i) {
        CSkinButton* pButton = dlg.Button(static_cast<ECtrlButton>(i));
        QVERIFY2(!pButton->StatePixmap(CSkinButton::StateNormal).isNull(), qPrintable(pButton->objectName()));
    }
    dlg.SetFlags(false, 1, false, 150, true);
    QVERIFY(dlg.On_UpdateCtrlsState());
    QCOMPARE(Picture(dlg.Button(CTRL_BTN_TOP_MODE)), QStringLiteral(":/Resources/dingbugongjulan_front_n.png"));
    QCOMPARE(Picture(dlg.Button(CTRL_BTN_MUTE)), QStringLiteral(":/Resources/zhugongjulan_right_volume_2.png"));
    QCOMPARE(dlg.Button(CTRL_BTN_TOP_MODE)->toolTip(), QStringLiteral("Stick on Top When Playing"));
}

void TestMainWindow::transportKeepsLookWhenOpened()
{
    TestDlg dlg;
    QVERIFY(dlg.Init());
    dlg.bFakePlayArea = true;
    dlg.snap = OneWindow(1, 1);
    QVERIFY(dlg.On_UpdateCtrlsState());
    dlg.snap = OneWindow(4, 1);
    QVERIFY(dlg.On_UpdateCtrlsState());
    QCOMPARE(Picture(dlg.Button(CTRL_BTN_PLAY_OR_PAUSE)), QStringLiteral(":/Resources/zhugongjulan_middle_pause.png"));
    QVERIFY(dlg.Button(CTRL_BTN_STOP)->isEnabled());
}

void TestMainWindow::menuStructure()
{
    TestDlg dlg;
    QVERIFY(dlg.Init());
    int nActions = 0;
    for (QObject* pChild : dlg.children())
        if (qobject_cast<QAction*>(pChild))
            ++nActions;
    int nMenus = 0;
    int nGroups = 0;
    for (QObject* pChild : dlg.children()) {
        if (qobject_cast<QMenuEx*>(pChild))
            ++nMenus;
        if (qobject_cast<QActionGroup*>(pChild))
            ++nGroups;
    }
    QCOMPARE(nMenus, 17);
    QCOMPARE(nActions, 72);
    QCOMPARE(nGroups, 10);

    QStringList entries;
    for (QAction* pAction : dlg.RightMenu()->actions())
        entries << (pAction->isSeparator() ? QStringLiteral("---") : pAction->text());
    QCOMPARE(entries,
             QStringList({"---",
                          "Full Screen",
                          "---",
                          "Stick on Top",
                          "Play Control",
                          "Play Mode",
                          "Mute",
                          "Image Control",
                          "Aspect Ratio",
                          "---",
                          "Window Division",
                          "---",
                          "Capture",
                          "Continuous Capture",
                          "Digital Zoom",
                          "---",
                          "Clip",
                          "Convert",
                          "Merge",
                          "Fluminoing",
                          "Fisheye Expansion",
                          "---",
                          "Settings",
                          "File Information"}));
    QStringList main;
    for (QAction* pAction : dlg.MainMenu()->actions())
        main << pAction->text();
    QCOMPARE(main, QStringList({"Open", "Settings", "User Manual", "About"}));

    // The language menu is built and translated, but offered nowhere.
    QCOMPARE(dlg.LanguageMenu()->actions().size(), 2);
    QCOMPARE(dlg.LanguageMenu()->title(), QStringLiteral("Language"));
    for (QMenuEx* pMenu : dlg.findChildren<QMenuEx*>())
        for (QAction* pAction : pMenu->actions())
            QVERIFY(pAction != dlg.LanguageMenu()->menuAction());
}

void TestMainWindow::rightMenuStates_data()
{
    QTest::addColumn<PlayAreaSnapshot>("snap");
    // play/pause, stop, reverse, next frame, speed up, file info, fisheye, capture, zoom, A-B, full screen
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<bool>("abChecked");
    QTest::addColumn<bool>("layoutVisible");
    QTest::addColumn<bool>("sizeVisible");

    QTest::newRow("nothing open") << OneWindow(0, 0) << "10000000000" << false << true << true;
    QTest::newRow("file stopped (at its end)") << OneWindow(3, 1) << "10000010000" << false << true << true;
    QTest::newRow("stream stopped") << OneWindow(3, 2) << "10000000000" << false << true << true;
    PlayAreaSnapshot stream = OneWindow(1, 2);
    stream.bRepeatA = stream.bRepeatB = true;
    QTest::newRow("stream") << stream << "01000001101" << false << true << true;
    PlayAreaSnapshot ab = OneWindow(2, 1);
    ab.bRepeatA = ab.bRepeatB = true;
    QTest::newRow("file with A and B") << ab << "11111111111" << true << true << true;
    PlayAreaSnapshot onlyA = OneWindow(2, 1);
    onlyA.bRepeatA = true;
    QTest::newRow("file with A only") << onlyA << "11111111111" << false << true << true;
    PlayAreaSnapshot sync = OneWindow(1, 1);
    sync.nLayoutCount = 4;
    sync.anState[1] = 1;
    sync.anMediaType[1] = 1;
    sync.bSync = true;
    sync.bRepeatA = sync.bRepeatB = true;
    QTest::newRow("synchronous play") << sync << "11001111101" << false << false << false;
    PlayAreaSnapshot maximised = sync;
    maximised.bSync = false;
    maximised.bSelWndMaximized = true;
    QTest::newRow("layout 4, one window shown alone") << maximised << "11111111111" << true << true << true;
}

void TestMainWindow::rightMenuStates()
{
    QFETCH(PlayAreaSnapshot, snap);
    QFETCH(QString, enabled);
    TestDlg dlg;
    QVERIFY(dlg.Init());
    dlg.bFakePlayArea = true;
    dlg.snap = snap;
    QVERIFY(dlg.UpdateRightMenuState());
    dlg.RightMenu()->hide();

    const char* apszNames[] = {"PlayOrPause",      "Stop",    "BackPlay", "NextFrame", "SpeedUp",   "FileInfo",
                               "FisheyeExpansion", "Capture", "PartZoom", "ABRepeat",  "FullScreen"};
    // Reach the actions through the menu texts of the English table.
    const QStringList texts = {
        "Play/Pause",        "Stop",    "Reverse Play", "Frame Forward",      "Fast Forward", "File Information",
        "Fisheye Expansion", "Capture", "Digital Zoom", "Repeat A-B Segment", "Full Screen"};
    QString strActual;
    for (int i = 0; i < texts.size(); ++i) {
        QAction* pFound = nullptr;
        for (QObject* pChild : dlg.children())
            if (QAction* pAction = qobject_cast<QAction*>(pChild))
                if (pAction->text() == texts[i])
                    pFound = pAction;
        QVERIFY2(pFound, apszNames[i]);
        strActual += pFound->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        if (texts[i] == QLatin1String("Repeat A-B Segment"))
            QTEST(pFound->isChecked(), "abChecked");
    }
    QCOMPARE(strActual, enabled);
    QTEST(dlg.LayoutMenu()->menuAction()->isVisible(), "layoutVisible");
    QTEST(dlg.WndSizeMenu()->menuAction()->isVisible(), "sizeVisible");
    for (QObject* pChild : dlg.children())
        if (QAction* pAction = qobject_cast<QAction*>(pChild))
            if (pAction->text() == QLatin1String("GPU Motion Flow"))
                QVERIFY(!pAction->isVisible());
}

void TestMainWindow::exclusiveGroups()
{
    TestDlg dlg;
    QVERIFY(dlg.Init());
    const QList<QActionGroup*> groups = dlg.findChildren<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(groups.size(), 10);
    int nNonExclusive = 0;
    for (QActionGroup* pGroup : groups) {
        const QList<QAction*> actions = pGroup->actions();
        QVERIFY(actions.size() >= 2);
        if (!pGroup->isExclusive()) {
            ++nNonExclusive;
            continue;
        }
        actions[0]->trigger();
        actions[1]->trigger();
        QVERIFY(!actions[0]->isChecked());
        QVERIFY(actions[1]->isChecked());
    }
    QCOMPARE(nNonExclusive, 2);
}

void TestMainWindow::languageAtStart_data()
{
    QTest::addColumn<int>("configLanguage");
    QTest::addColumn<int>("qtLanguage");
    QTest::newRow("Chinese") << int(LANGUAGE_TYPE_CHS) << 1;
    QTest::newRow("English") << int(LANGUAGE_TYPE_EN) << 2;
}

// The first window is built with Qt's own texts already in the configured language.
void TestMainWindow::languageAtStart()
{
    QFETCH(int, configLanguage);
    QFETCH(int, qtLanguage);
    AllGlobalConfig config;
    config.nLanguage = configLanguage;
    QVERIFY(GlobalCfgHelper::WriteConfigFile(QDir(m_env.ConfigFolder()).filePath("GlobalConfig.xml"), &config));
    {
        TestDlg dlg;
        QVERIFY(dlg.Init());
        QCOMPARE(dlg.GetPlayerConfig()->Language, configLanguage);
        QCOMPARE(dlg.nQtLanguageAtSetup, qtLanguage);
    }
    CLanguageParser::GetInstance()->LoadStringFile(LANGUAGE_TYPE_EN);
}

void TestMainWindow::languageSwitch()
{
    TestDlg dlg;
    QVERIFY(dlg.Init());
    QCOMPARE(dlg.PlayStateLabel()->text(), QStringLiteral("Ready"));
    QCOMPARE(QtOwnTextsLanguage(), 2);
    QVERIFY(dlg.On_ChangeLanguageCN_EN());
    QCOMPARE(dlg.GetPlayerConfig()->Language, int(LANGUAGE_TYPE_CHS));
    QCOMPARE(QtOwnTextsLanguage(), 1);
    QVERIFY(dlg.PlayStateLabel()->text() != QStringLiteral("Ready"));
    QVERIFY(dlg.PlaylistLabel()->text() != QStringLiteral("Playlist"));
    QString strReady;
    CLanguageParser::FindString("IDS_MainWnd_Ready", strReady, QString());
    QCOMPARE(dlg.PlayStateLabel()->text(), strReady);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Ostrana Player"));
    // Back through the language group's English action.
    QAction* pEnglish = nullptr;
    for (QAction* pAction : dlg.LanguageMenu()->actions())
        if (pAction->text() == QStringLiteral("English") || pAction->text().contains(QStringLiteral("English")))
            pEnglish = pAction;
    if (!pEnglish)
        pEnglish = dlg.LanguageMenu()->actions().first();
    pEnglish->trigger();
    QCOMPARE(dlg.GetPlayerConfig()->Language, int(LANGUAGE_TYPE_EN));
    QCOMPARE(dlg.PlayStateLabel()->text(), QStringLiteral("Ready"));
    QCOMPARE(QtOwnTextsLanguage(), 2);
}

void TestMainWindow::escapeDoesNotClose()
{
    TestDlg dlg;
    QVERIFY(dlg.Init());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.result(), 0);
}

void TestMainWindow::cleanExitWritesBothFiles()
{
    const QString strPlayer = QDir(m_env.ConfigFolder()).filePath(QStringLiteral("PlayerConfig.xml"));
    const QString strGlobal = QDir(m_env.ConfigFolder()).filePath(QStringLiteral("GlobalConfig.xml"));
    int nResult = -2;
    {
        TestDlg dlg;
        // Close through the exit button once the loop runs: the loop ends and the exit sequence follows.
        QTimer::singleShot(200, &dlg, [&dlg]() { dlg.findChild<CSkinButton*>("m_pBtnExit")->click(); });
        nResult = RunPlayer(dlg, QStringList());
        QVERIFY(!dlg.isVisible());
    }
    QCOMPARE(nResult, 0);
    QVERIFY(QFile::exists(strPlayer));
    QVERIFY(QFile::exists(strGlobal));
    QVERIFY(QFileInfo(strGlobal).lastModified() <= QFileInfo(strPlayer).lastModified());
    // The parser was released by the exit sequence; the next window gets a fresh one.
    CLanguageParser::GetInstance()->LoadStringFile(LANGUAGE_TYPE_EN);
}

void TestMainWindow::exitSignalEndsCleanly_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("moment");
    for (const QString& strMoment : {QStringLiteral("loop"), QStringLiteral("building")}) {
        QTest::addRow("SIGTERM, %s", qPrintable(strMoment)) << int(SIGTERM) << "SIGTERM" << strMoment;
        QTest::addRow("SIGINT, %s", qPrintable(strMoment)) << int(SIGINT) << "SIGINT" << strMoment;
        QTest::addRow("SIGHUP, %s", qPrintable(strMoment)) << int(SIGHUP) << "SIGHUP" << strMoment;
    }
    QTest::newRow("SIGTERM, restoring") << int(SIGTERM) << "SIGTERM"
                                        << "restoring";
    QTest::newRow("SIGTERM, opening") << int(SIGTERM) << "SIGTERM"
                                      << "opening";
}

// A stop at any moment from the start ends in the exit sequence, which writes the configuration with
// everything the run had: it says which signal, and the run's result is 128 + its number. The
// moments: the event loop runs; the window is being built; the saved playlist is being restored; the
// command-line file is being handed over. Without the handler the signal would end this test process.
void TestMainWindow::exitSignalEndsCleanly()
{
    QFETCH(int, signal);
    QFETCH(QString, name);
    QFETCH(QString, moment);
    const QString strPlayer = QDir(m_env.ConfigFolder()).filePath(QStringLiteral("PlayerConfig.xml"));
    QFile::remove(strPlayer);
    QStringList lstSaved, lstArgs;
    if (moment == QLatin1String("restoring") || moment == QLatin1String("opening")) {
        QVERIFY(!Clip().isEmpty());
        PlayerConfig c;
        c.ExitKeepPlaylistFiles = true;
        if (moment == QLatin1String("restoring")) {
            const QString strSecond = m_media.filePath(QStringLiteral("second.mp4"));
            QVERIFY(QFile::exists(strSecond) || QFile::copy(Clip(), strSecond));
            lstSaved << Clip() << strSecond;
            for (const QString& strPath : qAsConst(lstSaved)) {
                PlaylistFileItem item;
                item.MediaType = MEDIA_SOURCE_FILE;
                item.FilePath = strPath;
                c.PlaylistFiles << item;
            }
        } else {
            lstArgs << Clip();
        }
        QVERIFY(CPlayerConfigFile().WriteConfig(strPlayer, &c));
    }
    // Which signal ended the loop is the player's info line, shown on request.
    QLoggingCategory::setFilterRules(QStringLiteral("ostrana.player.info=true"));
    const auto restoreRules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    QTest::ignoreMessage(
        QtInfoMsg,
        qPrintable(QStringLiteral("OstranaPlayer: %1 (%2) received; ending the event loop").arg(name).arg(signal)));
    struct sigaction before = {};
    QCOMPARE(::sigaction(signal, nullptr, &before), 0);
    int nResult = -2;
    {
        TestDlg dlg;
        if (moment == QLatin1String("loop"))
            QTimer::singleShot(0, &dlg, [signal]() { ::raise(signal); });
        else if (moment == QLatin1String("building"))
            dlg.nSignalWhileBuilt = signal;
        else
            dlg.nSignalAtFirstEntry = signal;
        nResult = RunPlayer(dlg, lstArgs);
        QCOMPARE(dlg.nSignalAtFirstEntry, 0); // the moment came
    }
    QCOMPARE(nResult, 128 + signal);
    QVERIFY(QFile::exists(strPlayer));
    // Nothing of the run is lost: the restored entries, or the file handed over, are saved again.
    PlayerConfig written;
    QVERIFY(CPlayerConfigFile().ReadConfig(strPlayer, &written));
    QStringList lstWritten;
    for (const PlaylistFileItem& item : qAsConst(written.PlaylistFiles))
        lstWritten << item.FilePath;
    QCOMPARE(lstWritten, lstSaved + lstArgs);
    // Outside the run the signal has its earlier handling again.
    struct sigaction after = {};
    QCOMPARE(::sigaction(signal, nullptr, &after), 0);
    QVERIFY(after.sa_handler == before.sa_handler);
    CLanguageParser::GetInstance()->LoadStringFile(LANGUAGE_TYPE_EN);
}

// Keys sealed on another account (or before the key file was lost): the user is told once, the
// run goes on, and the exit writes the sealed texts back as they were.
void TestMainWindow::unopenableKeysToldOnceAndKept()
{
    const QString strPlayer = QDir(m_env.ConfigFolder()).filePath(QStringLiteral("PlayerConfig.xml"));
    {
        PlayerConfig c;
        c.ExitKeepPlaylistFiles = true;
        PlaylistFileItem a;
        a.MediaType = MEDIA_SOURCE_FILE;
        a.FilePath = QStringLiteral("/rec/a.mp4");
        a.IsEncrypt = true;
        a.DecryptKey = QStringLiteral("KeyA");
        PlaylistFileItem cam;
        cam.MediaType = MEDIA_SOURCE_NET_STREAM;
        cam.FilePath = QStringLiteral("rtsp://admin:S3cretPw@127.0.0.1:9/cam");
        c.PlaylistFiles << a << cam;
        QVERIFY(CPlayerConfigFile().WriteConfig(strPlayer, &c));
    }
    QFile before(strPlayer);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    // The sealed key and the address with its sealed password, as stored.
    QStringList sealed;
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("<(DecryptKey|FilePath)>([^<]*ostrana-key-v1[^<]*)</"))
            .globalMatch(QString::fromLatin1(bytes));
    while (it.hasNext())
        sealed << it.next().captured(2);
    QCOMPARE(sealed.size(), 2);
    // Another account: an empty folder of its own.
    QTemporaryDir otherUser;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(otherUser.path()));

    QList<ShownBox> boxes;
    QString strExpected;
    {
        TestDlg dlg;
        QTimer::singleShot(300, &dlg, [&dlg, &boxes, &strExpected]() {
            boxes = TakeBoxes();
            strExpected = TableText("IDS_MainWnd_StoredSecretsUnreadable"); // the exit releases the table
            dlg.findChild<CSkinButton*>("m_pBtnExit")->click();
        });
        QCOMPARE(RunPlayer(dlg, QStringList()), 0);
    }
    QCOMPARE(boxes.size(), 1);
    QVERIFY(!strExpected.isEmpty());
    QCOMPARE(boxes[0].strText, strExpected);
    QFile after(strPlayer);
    QVERIFY(after.open(QIODevice::ReadOnly));
    const QByteArray written = after.readAll();
    for (const QString& strSealed : sealed)
        QVERIFY2(written.contains(strSealed.toLatin1()), qPrintable(strSealed));
    CLanguageParser::GetInstance()->LoadStringFile(LANGUAGE_TYPE_EN);
}

void TestMainWindow::initFailureWritesNothing()
{
    int nResult = 0;
    {
        TestDlg dlg;
        dlg.bFailSetupUI = true;
        QTimer::singleShot(0, &dlg, []() { QCoreApplication::quit(); });
        nResult = RunPlayer(dlg, QStringList({QStringLiteral("a.mp4")}));
        QVERIFY(!dlg.isVisible());
    }
    QCOMPARE(nResult, -1);
    QVERIFY(QDir(m_env.ConfigFolder()).entryList(QDir::Files).isEmpty());
}

void TestMainWindow::commandLineSorted_data()
{
    // "@" stands for the test's folder, where "a.mp4" exists.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("open");
    QTest::addColumn<QStringList>("rejected");
    QTest::addColumn<bool>("help");
    QTest::newRow("a file") << QStringList{"@/a.mp4"} << QStringList{"@/a.mp4"} << QStringList() << false;
    QTest::newRow("a name that is no file")
        << QStringList{"@/missing.mp4", "@/a.mp4"} << QStringList{"@/a.mp4"} << QStringList{"@/missing.mp4"} << false;
    QTest::newRow("an unknown option") << QStringList{"--verbose"} << QStringList() << QStringList{"--verbose"}
                                       << false;
    QTest::newRow("a folder") << QStringList{"@"} << QStringList() << QStringList{"@"} << false;
    QTest::newRow("an empty argument") << QStringList{""} << QStringList() << QStringList{""} << false;
    QTest::newRow("stream addresses, in order")
        << QStringList{"rtsp://127.0.0.1:8554/cam", "@/a.mp4", "http://127.0.0.1/x"}
        << QStringList{"rtsp://127.0.0.1:8554/cam", "@/a.mp4", "http://127.0.0.1/x"} << QStringList() << false;
    QTest::newRow("help") << QStringList{"--help"} << QStringList() << QStringList() << true;
    QTest::newRow("short help among files")
        << QStringList{"@/a.mp4", "-h"} << QStringList{"@/a.mp4"} << QStringList() << true;
}

void TestMainWindow::commandLineSorted()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, open);
    QFETCH(QStringList, rejected);
    QFETCH(bool, help);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("a.mp4")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
    file.close();
    for (QStringList* pList : {&args, &open, &rejected})
        pList->replaceInStrings(QRegularExpression(QStringLiteral("^@")), dir.path());
    const PlayerArguments sorted = SortCommandLine(args);
    QCOMPARE(sorted.lstOpen, open);
    QCOMPARE(sorted.lstRejected, rejected);
    QCOMPARE(sorted.bHelp, help);
}

void TestMainWindow::helpPrintsUsageAndExits_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("long") << "--help";
    QTest::newRow("short") << "-h";
}

// The player itself: the usage on standard output and an exit at once, without a display and without
// writing any configuration beside it.
void TestMainWindow::helpPrintsUsageAndExits()
{
    QFETCH(QString, option);
    const QString strBin = qEnvironmentVariable("OSTRANA_BIN_DIR", QCoreApplication::applicationDirPath());
    const QString strPlayer = QDir(strBin).filePath(QStringLiteral("OstranaPlayer"));
    if (!QFile::exists(strPlayer))
        QSKIP("OstranaPlayer is not built");
    const bool bConfigBefore = QFile::exists(QDir(strBin).filePath(QStringLiteral("PlayerConfig.xml")));
    QProcess player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    player.setProcessEnvironment(env);
    player.start(strPlayer, {option, QStringLiteral("/nowhere/at/all.mp4")});
    QVERIFY(player.waitForFinished(20000));
    QCOMPARE(player.exitStatus(), QProcess::NormalExit);
    QCOMPARE(player.exitCode(), 0);
    const QString strOut = QString::fromLocal8Bit(player.readAllStandardOutput());
    QVERIFY2(strOut.startsWith(QStringLiteral("Usage: OstranaPlayer [FILE | URL]...")), qPrintable(strOut));
    QVERIFY(strOut.contains(QStringLiteral("--help")));
    QCOMPARE(QFile::exists(QDir(strBin).filePath(QStringLiteral("PlayerConfig.xml"))), bConfigBefore);
}

void TestMainWindow::statusFollowsRecording()
{
    const QString strFile = Clip();
    if (strFile.isEmpty())
        QSKIP("ffmpeg cannot write the recording here");
    TestDlg dlg;
    QVERIFY(dlg.Init());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTimer timer;
    connect(&timer, &QTimer::timeout, &dlg, &CPlorvexDlg::On_PlayerTimer);
    timer.start(500);

    QTest::qWait(600);
    QCOMPARE(dlg.PlayStateLabel()->text(), QStringLiteral("Ready"));
    QCOMPARE(dlg.PlayedLabel()->text(), QStringLiteral("00:00:00"));
    QVERIFY(dlg.FrameLabel()->text().isEmpty());

    OpenInfo info = FileRequest(strFile);
    QVERIFY(dlg.PlayArea()->OpenAndPlay(0, &info));
    QVERIFY(dlg.On_UpdateCtrlsState());
    QCOMPARE(dlg.PlayStateLabel()->text(), QStringLiteral("Play"));
    QTRY_COMPARE_WITH_TIMEOUT(dlg.TotalLabel()->text(), QStringLiteral("00:00:04"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(dlg.PlayedLabel()->text() != QStringLiteral("00:00:00"), 15000);
    QCOMPARE(dlg.FileNameLabel()->text(), QStringLiteral("clip.mp4"));
    QRegularExpression reFrames(QStringLiteral("^(\\d+)/(\\d+)$"));
    QRegularExpressionMatch m = reFrames.match(dlg.FrameLabel()->text());
    QVERIFY2(m.hasMatch(), qPrintable(dlg.FrameLabel()->text()));
    QCOMPARE(m.captured(2).toInt(), 100);
    QVERIFY(dlg.Progress()->GetValue() > 0);

    QVERIFY(dlg.PlayArea()->PlayOrPause());
    QVERIFY(dlg.On_UpdateCtrlsState());
    QCOMPARE(dlg.PlayStateLabel()->text(), QStringLiteral("Pause"));

    // The exit list: the paused window first with its seconds, then every playlist row with 0.
    OpenInfo entry;
    entry.FilePath = strFile;
    QVERIFY(dlg.Playlist()->AddFile(&entry));
    dlg.GetPlayerConfig()->KeepPlayProgress = true;
    dlg.GetPlayerConfig()->ExitKeepPlaylistFiles = true;
    const unsigned int nPlayed = dlg.PlayArea()->GetPlayedTimeByWndIndex(0);
    QVERIFY(dlg.SaveStateOnExit());
    const QList<PlaylistFileItem>& saved = dlg.GetPlayerConfig()->PlaylistFiles;
    QCOMPARE(saved.size(), 2);
    QCOMPARE(saved[0].FilePath, strFile);
    QCOMPARE(saved[0].FilePlayProgress, int(nPlayed));
    QCOMPARE(saved[1].FilePath, strFile);
    QCOMPARE(saved[1].FilePlayProgress, 0);
    QVERIFY(QFile::exists(QDir(m_env.ConfigFolder()).filePath(QStringLiteral("PlayerConfig.xml"))));
    CLanguageParser::GetInstance()->LoadStringFile(LANGUAGE_TYPE_EN);

    QVERIFY(dlg.PlayArea()->SyncStop());
    QVERIFY(dlg.On_UpdateCtrlsState());
    QTRY_COMPARE_WITH_TIMEOUT(dlg.PlayedLabel()->text(), QStringLiteral("00:00:00"), 2000);
    QCOMPARE(dlg.PlayStateLabel()->text(), QStringLiteral("Ready"));
    QCOMPARE(dlg.Progress()->GetValue(), 0);
}

// The play area reaches the window only through the interface the window hands down: the volume hint
// at 100% names the configured volume-up key, the play windows' boxes belong to the window, and the
// rulers' questions are answered from the play area.
void TestMainWindow::playAreaAsksTheWindow_data()
{
    QTest::addColumn<int>("key"); // 0: the default key
    QTest::addColumn<QString>("hint");
    QTest::newRow("default key") << 0 << QString();
    QTest::newRow("configured key") << int(Qt::CTRL | Qt::SHIFT | Qt::Key_U) << QStringLiteral("Ctrl+Shift+U");
}

void TestMainWindow::playAreaAsksTheWindow()
{
    QFETCH(int, key);
    QFETCH(QString, hint);
    const QString strFile = Clip();
    if (strFile.isEmpty())
        QSKIP("ffmpeg cannot write the recording here");
    TestDlg dlg;
    QVERIFY(dlg.Init());
    if (key != 0)
        dlg.GetPlayerConfig()->HotKeys[EHotKeyIndex::VolumeUp] = key;
    const QString strKey = dlg.GetVolumeUpHotKeyText();
    QVERIFY(!strKey.isEmpty());
    if (!hint.isEmpty())
        QCOMPARE(strKey, hint);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    IPlayAreaHost* pHost = &dlg;
    QCOMPARE(pHost->HostWidget(), static_cast<QWidget*>(&dlg));
    QCOMPARE(dlg.PlayArea()->GetMainDlg(), static_cast<QWidget*>(&dlg));

    QVERIFY(dlg.PlayArea()->SetPlayWndNum(4));
    QVERIFY(dlg.PlayArea()->On_ChangeSelWnd(2));
    OpenInfo info = FileRequest(strFile);
    QVERIFY(dlg.PlayArea()->OpenAndPlay(2, &info));
    QCOMPARE(pHost->GetSelWndIndex(), 2);
    QCOMPARE(pHost->GetPlayState(), int(PLAY_STATE_PLAYING));
    QVERIFY(!pHost->IsSyncPlay());

    QVERIFY(dlg.SetVolume(100));
    CPlayWnd* pWnd = nullptr;
    for (CPlayWnd* p : dlg.PlayArea()->findChildren<CPlayWnd*>())
        if (p->GetSubWndIndex() == 2)
            pWnd = p;
    QVERIFY(pWnd);
    QCOMPARE(pWnd->GetDisplayInfo(), QStringLiteral("Volume: 100% Press %1 to Increase Volume").arg(strKey));

    pHost->On_PlayOrPause();
    QCOMPARE(pHost->GetPlayState(), int(PLAY_STATE_PAUSED));
    QVERIFY(dlg.PlayArea()->SyncStop());
}

// ---- Progress bar ---------------------------------------------------------------------------------

void TestMainWindow::sliderMapping_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("offset");
    QTest::newRow("start") << 0 << 0;
    QTest::newRow("middle") << 32767 << 241;
    QTest::newRow("end") << 65535 << 484;
}

void TestMainWindow::sliderMapping()
{
    QFETCH(int, value);
    QFETCH(int, offset);
    CustomPlayerSlider bar;
    bar.Init();
    bar.SetMinValue(0);
    bar.SetMaxValue(65535);
    bar.resize(500, 24); // a 484-pixel groove
    QCOMPARE(bar.GrooveRect(), QRect(8, 15, 484, 4));
    QVERIFY(bar.SetValue(value));
    QCOMPARE(bar.ValueOffset(value), offset);
    // The handle's centre sits on the value.
    QVERIFY(bar.UpdatePlayPoint(true));
    QCOMPARE(bar.HandleLabel()->geometry().center().x() + 1, 8 + offset);
    QCOMPARE(bar.HandleLabel()->y(), 15 - 6);
    // And back: the position gives the value it was drawn at (within one pixel's worth).
    unsigned int nBack = 0;
    QVERIFY(bar.GetValueByPos(QPoint(8 + offset, 17), &nBack));
    QVERIFY(qAbs(int(nBack) - value) <= 65535 / 484 + 1);
    // Above the maximum nothing changes.
    QVERIFY(!bar.SetValue(65536));
    QCOMPARE(bar.GetValue(), value);
    QVERIFY(!bar.SetValue(-1));
}

void TestMainWindow::sliderMarkers_data()
{
    QTest::addColumn<uint>("a");
    QTest::addColumn<uint>("b");
    QTest::addColumn<int>("value");
    QTest::newRow("around the value") << 10000u << 50000u << 30000;
    QTest::newRow("at the ends") << 0u << 65535u << 65535;
    QTest::newRow("value before A") << 30000u << 40000u << 1000;
}

void TestMainWindow::sliderMarkers()
{
    QFETCH(uint, a);
    QFETCH(uint, b);
    QFETCH(int, value);
    CustomPlayerSlider bar;
    bar.Init();
    bar.SetMaxValue(65535);
    bar.resize(500, 24);
    QVERIFY(bar.SetValue(value));
    QVERIFY(bar.SetRepeatPointA(a));
    QVERIFY(bar.SetRepeatPointB(b));
    const int pA = bar.RepeatOffset(a);
    const int pB = bar.RepeatOffset(b);
    const int pV = bar.ValueOffset(value);
    QCOMPARE(bar.MarkerALabel()->pos(), QPoint(pA, 0));
    QCOMPARE(bar.MarkerBLabel()->pos(), QPoint(pB, 0));
    QVERIFY(!bar.MarkerALabel()->isHidden());
    QVERIFY(!bar.MarkerBLabel()->isHidden());
    QCOMPARE(bar.MarkerALabel()->size(), QSize(17, 23));
    const QImage groove = bar.GrooveImage();
    QCOMPARE(groove.size(), QSize(484, 4));
    if (pA < pV && pV < pB) {
        QCOMPARE(groove.pixelColor(pA / 2, 1), QColor(106, 91, 10));
        QCOMPARE(groove.pixelColor((pA + pV) / 2, 1), QColor(237, 209, 24));
        QCOMPARE(groove.pixelColor((pV + pB) / 2, 1), QColor(83, 108, 136));
    }
    if (pB < 483)
        QCOMPARE(groove.pixelColor(483, 1), QColor(40, 58, 65));
    QVERIFY(!bar.SetRepeatPointA(65536));
    QVERIFY(!bar.SetRepeatPointB(70000));
}

void TestMainWindow::sliderPressHitArea_data()
{
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("seeks");
    QTest::newRow("on the groove") << 16 << true;
    QTest::newRow("2 above") << 13 << true;
    QTest::newRow("3 above") << 12 << false;
    QTest::newRow("2 below") << 20 << true;
    QTest::newRow("3 below") << 21 << false;
}

void TestMainWindow::sliderPressHitArea()
{
    QFETCH(int, y);
    QFETCH(bool, seeks);
    CustomPlayerSlider bar;
    bar.Init();
    bar.SetMaxValue(65535);
    bar.resize(500, 24);
    QSignalSpy spyValue(&bar, &CustomPlayerSlider::Sig_ChangeValue);
    QSignalSpy spyPress(&bar, &CustomPlayerSlider::Sig_MousePress);
    QSignalSpy spyRelease(&bar, &CustomPlayerSlider::Sig_MouseRelease);
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(8 + 242, y));
    QCOMPARE(spyValue.count(), seeks ? 1 : 0);
    QCOMPARE(spyPress.count(), seeks ? 1 : 0);
    QCOMPARE(spyRelease.count(), 1);
    if (seeks) {
        const int v = spyValue.first().first().toInt();
        QCOMPARE(v, int(65535.0 * 242 / 484));
        QCOMPARE(bar.GetValue(), v);
    }
}

void TestMainWindow::sliderMarkerDrag_data()
{
    QTest::addColumn<bool>("dragA");
    QTest::addColumn<int>("toX");
    QTest::addColumn<int>("emitted");
    // A at 10000 (x 8+73), B at 50000 (x 8+369).
    QTest::newRow("A to the left") << true << 8 + 30 << 1;
    QTest::newRow("A onto B") << true << 8 + 370 << 0;
    QTest::newRow("A past B") << true << 8 + 420 << 0;
    QTest::newRow("B to the right") << false << 8 + 450 << 1;
    QTest::newRow("B before A") << false << 8 + 40 << 0;
}

void TestMainWindow::sliderMarkerDrag()
{
    QFETCH(bool, dragA);
    QFETCH(int, toX);
    QFETCH(int, emitted);
    CustomPlayerSlider bar;
    bar.Init();
    bar.SetMaxValue(65535);
    bar.resize(500, 24);
    QVERIFY(bar.SetRepeatPointA(10000));
    QVERIFY(bar.SetRepeatPointB(50000));
    QSignalSpy spyRepeat(&bar, &CustomPlayerSlider::Sig_ChangeRepeatValue);
    QSignalSpy spyValue(&bar, &CustomPlayerSlider::Sig_ChangeValue);
    QLabel* pMarker = dragA ? bar.MarkerALabel() : bar.MarkerBLabel();
    const QPoint ptPress = pMarker->geometry().center() - QPoint(0, 6);
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, ptPress);
    QCOMPARE(spyRepeat.count(), 0);
    QCOMPARE(spyValue.count(), 0);
    QMouseEvent move(QEvent::MouseMove, QPointF(toX, 17), bar.mapToGlobal(QPoint(toX, 17)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &move);
    QCOMPARE(spyRepeat.count(), emitted);
    QCOMPARE(spyValue.count(), 0);
    if (emitted) {
        QCOMPARE(spyRepeat.first().at(0).toBool(), dragA);
        // The markers stay until the receiver puts them back.
        unsigned int nA = 0;
        bar.GetRepeatPointA(nullptr, &nA);
        QCOMPARE(nA, 10000u);
    }
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(toX, 17));
}

void TestMainWindow::sliderRepeatEnable()
{
    CustomPlayerSlider bar;
    bar.Init();
    bar.SetMaxValue(65535);
    bar.resize(500, 24);
    bool bShown = false;
    unsigned int nValue = 1;
    QVERIFY(bar.SetRepeatPointB(40000));
    bar.GetRepeatPointA(&bShown, &nValue);
    QVERIFY(bShown);
    QCOMPARE(nValue, 0u);
    QVERIFY(bar.SetValue(20000));
    QVERIFY(bar.SetRepeatEnable(false));
    bar.GetRepeatPointA(&bShown, nullptr);
    QVERIFY(!bShown);
    bar.GetRepeatPointB(&bShown, nullptr);
    QVERIFY(!bShown);
    QVERIFY(bar.MarkerALabel()->isHidden());
    const QImage groove = bar.GrooveImage();
    QCOMPARE(groove.pixelColor(1, 1), QColor(40, 58, 65));
    QCOMPARE(groove.pixelColor(483, 1), QColor(40, 58, 65));
    QVERIFY(!bar.UpdatePlayPoint(true) || bar.HandleLabel()->isHidden());
    // A second false changes nothing, markers set meanwhile stay.
    QVERIFY(bar.SetRepeatPointA(5));
    QVERIFY(bar.SetRepeatEnable(false));
    bar.GetRepeatPointA(&bShown, nullptr);
    QVERIFY(bShown);
}

void TestMainWindow::sliderMoveOutside()
{
    CustomPlayerSlider bar;
    bar.Init();
    bar.SetMaxValue(65535);
    bar.resize(500, 24);
    QSignalSpy spy(&bar, &CustomPlayerSlider::Sig_MouseMoveValue);
    QTest::mouseMove(&bar, QPoint(3, 17));
    QMouseEvent moveLeft(QEvent::MouseMove, QPointF(3, 17), bar.mapToGlobal(QPoint(3, 17)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
    QApplication::sendEvent(&bar, &moveLeft);
    QVERIFY(!spy.isEmpty());
    const QList<QVariant> last = spy.last();
    QCOMPARE(last.at(0).toBool(), false);
    QCOMPARE(last.at(1).toPoint(), QPoint(0, 0));
    QCOMPARE(last.at(2).toUInt(), 0u);
    QMouseEvent moveIn(QEvent::MouseMove, QPointF(8 + 242, 17), bar.mapToGlobal(QPoint(250, 17)), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &moveIn);
    QCOMPARE(spy.last().at(0).toBool(), true);
    QCOMPARE(spy.last().at(2).toUInt(), uint(65535.0 * 242 / 484));
    QCOMPARE(bar.GetValue(), 0);
}

void TestMainWindow::sliderTips()
{
    QWidget host;
    SliderTips tips(&host);
    QVERIFY(tips.Init());
    QCOMPARE(tips.size(), QSize(140, 36));
    QCOMPARE(tips.objectName(), QStringLiteral("SliderTips"));
    QVERIFY(tips.testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(tips.windowFlags() & Qt::WindowTransparentForInput);
    QVERIFY(tips.SetText(QStringLiteral("01:02:03")));
    QCOMPARE(tips.GetText(), QStringLiteral("01:02:03"));
    QCOMPARE(tips.layout()->contentsMargins(), QMargins(3, 3, 5, 13));
}

void TestMainWindow::sliderTipHoldsItsText_data()
{
    QTest::addColumn<int>("nLanguage");
    QTest::addColumn<QString>("strText");
    QTest::newRow("time, English") << int(LANGUAGE_TYPE_EN) << "01:02:03";
    QTest::newRow("absolute time, English") << int(LANGUAGE_TYPE_EN) << "2024/05/01 10:00:00";
    QTest::newRow("absolute time, Chinese") << int(LANGUAGE_TYPE_CHS) << "2024/05/01 10:00:00";
}

// Sized as the main window sizes it: the whole text lies inside the tip and the frame is drawn behind all of it.
void TestMainWindow::sliderTipHoldsItsText()
{
    QFETCH(int, nLanguage);
    QFETCH(QString, strText);
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(nLanguage));
    QWidget host;
    SliderTips tips(&host);
    QVERIFY(tips.Init());
    CLanguageParser::GetInstance()->LoadStringFile(LANGUAGE_TYPE_EN);
    QVERIFY(tips.SetText(strText));
    tips.adjustSize();
    tips.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tips));
    QLabel* pLabel = tips.findChild<QLabel*>();
    QVERIFY(pLabel);
    const QSize needed = pLabel->fontMetrics().size(0, strText);
    QVERIFY2(needed.width() <= pLabel->contentsRect().width() && needed.height() <= pLabel->contentsRect().height(),
             qPrintable(QString("%1x%2 in %3x%4")
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(pLabel->width())
                            .arg(pLabel->height())));
    QVERIFY(tips.rect().contains(pLabel->geometry()));
    // Along the text's middle row the frame's body is drawn under every column of the label.
    const QImage img = tips.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const int y = pLabel->geometry().center().y() * img.height() / tips.height();
    for (int x = pLabel->x(); x <= pLabel->geometry().right(); ++x) {
        const int xi = x * img.width() / tips.width();
        QVERIFY2(qAlpha(img.pixel(xi, y)) > 128, qPrintable(QString("column %1 of %2 bare").arg(x).arg(tips.width())));
    }
}

// ---- Pop-ups and hint -----------------------------------------------------------------------------

void TestMainWindow::layoutMenuSelection_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("selected");
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("4") << 4 << 4;
    QTest::newRow("9") << 9 << 9;
    QTest::newRow("16") << 16 << 16;
    QTest::newRow("2") << 2 << 0;
    QTest::newRow("0") << 0 << 0;
}

void TestMainWindow::layoutMenuSelection()
{
    QFETCH(int, count);
    QFETCH(int, selected);
    CPlayWndLayoutMenu menu;
    QVERIFY(menu.Init());
    QCOMPARE(menu.size(), QSize(210, 62));
    QVERIFY(menu.SetCurPlayWndNum(16));
    QVERIFY(menu.SetCurPlayWndNum(count));
    for (int n : {1, 4, 9, 16})
        QCOMPARE(menu.Button(n)->IsSelected(), n == selected);
}

void TestMainWindow::layoutMenuClick()
{
    QWidget host;
    host.resize(400, 300);
    host.show();
    CPlayWndLayoutMenu menu(&host);
    QVERIFY(menu.Init());
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QCOMPARE(menu.Button(9)->size(), QSize(26, 33));
    QCOMPARE(menu.Button(9)->GetBottomWndText(), QStringLiteral("3x3"));
    QCOMPARE(menu.Button(9)->toolTip(), QStringLiteral("9-window"));
    QSignalSpy spy(&menu, &CPlayWndLayoutMenu::Sig_ChangePlayWndNum);
    QTest::mouseClick(menu.Button(9), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toInt(), 9);
    QVERIFY(menu.isVisible());
}

void TestMainWindow::toolsMenuButtons_data()
{
    QTest::addColumn<int>("index"); // left to right
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("signal"); // 0 convert, 1 merge, 2 clip, 3 streaming
    QTest::newRow("clip") << 0 << "Clip" << 2;
    QTest::newRow("convert") << 1 << "Convert" << 0;
    QTest::newRow("merge") << 2 << "Merge" << 1;
    QTest::newRow("streaming") << 3 << "Streaming" << 3;
}

void TestMainWindow::toolsMenuButtons()
{
    QFETCH(int, index);
    QFETCH(QString, caption);
    QFETCH(int, signal);
    QWidget host;
    host.resize(400, 300);
    host.show();
    CToolsMenu menu(&host);
    QVERIFY(menu.Init());
    QCOMPARE(menu.size(), QSize(270, 142));
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QList<CSkinButton*> row = {menu.CutButton(), menu.ConvertButton(), menu.MergeButton(), menu.TrsButton()};
    for (int i = 1; i < row.size(); ++i)
        QVERIFY(row[i - 1]->x() < row[i]->x());
    CSkinButton* pButton = row[index];
    if (caption != QStringLiteral("Streaming"))
        QCOMPARE(pButton->GetBottomWndText(), caption);
    QCOMPARE(menu.TitleLabel()->text(), QStringLiteral("Toolbox"));

    QSignalSpy spyConvert(&menu, &CToolsMenu::Sig_ShowFileConvertDlg);
    QSignalSpy spyMerge(&menu, &CToolsMenu::Sig_ShowJointraDlg);
    QSignalSpy spyClip(&menu, &CToolsMenu::Sig_ShowSnippraDlg);
    QSignalSpy spyTrs(&menu, &CToolsMenu::Sig_ShowTrsDlg);
    QTest::mouseClick(pButton, Qt::LeftButton);
    QSignalSpy* apSpies[] = {&spyConvert, &spyMerge, &spyClip, &spyTrs};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(apSpies[i]->count(), i == signal ? 1 : 0);
        if (i == signal)
            QCOMPARE(apSpies[i]->first().first().toBool(), false);
    }
    QVERIFY(menu.isVisible());
}

void TestMainWindow::popupsHideWhenClickingElsewhere()
{
    QWidget host;
    host.resize(600, 400);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    CToolsMenu tools(&host);
    QVERIFY(tools.Init());
    CPlayWndLayoutMenu layout(&host);
    QVERIFY(layout.Init());
    QDialog* apPopups[] = {&tools, &layout};
    for (QDialog* pPopup : apPopups) {
        QSignalSpy spyTrs(&tools, &CToolsMenu::Sig_ShowTrsDlg);
        QSignalSpy spyLayout(&layout, &CPlayWndLayoutMenu::Sig_ChangePlayWndNum);
        pPopup->move(host.mapToGlobal(QPoint(10, 10)));
        pPopup->show();
        QVERIFY(QTest::qWaitForWindowExposed(pPopup));
        // A click outside the pop-up, on the window below.
        QTest::mouseClick(host.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(500, 350));
        QTRY_VERIFY(!pPopup->isVisible());
        QCOMPARE(spyTrs.count(), 0);
        QCOMPARE(spyLayout.count(), 0);
        // Focus going elsewhere hides it as well; it is kept for the next opening.
        pPopup->show();
        QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(pPopup, &focusOut);
        QVERIFY(!pPopup->isVisible());
    }
}

void TestMainWindow::autoExpandWnd()
{
    QWidget host;
    AutoExpandWnd hint(&host);
    QVERIFY(hint.Init());
    QCOMPARE(hint.objectName(), QStringLiteral("m_pAutoExpandWnd"));
    QCOMPARE(hint.size(), QSize(494, 56));
    const QString strA = QStringLiteral("Drag the file to here. Window-division extends to");
    QCOMPARE(hint.TextInfo1()->text(), strA);
    QCOMPARE(hint.TextInfo2()->text(), strA);

    QVERIFY(hint.SetShowType(9, true));
    QCOMPARE(hint.GetShowType(), 9);
    QCOMPARE(hint.ThumbPicture(), QStringLiteral(":/Resources/tuozhaipingmu_bg_icon_9.png"));
    QCOMPARE(hint.BackgroundPicture(), QStringLiteral(":/Resources/tuozhaipingmu_bg_f.png"));
    QCOMPARE(hint.TextInfo2()->text(), QStringLiteral("9-window"));
    QVERIFY(!QPixmap(hint.ThumbPicture()).isNull());
    QCOMPARE(QPixmap(hint.BackgroundPicture()).size(), QSize(494, 56));

    QVERIFY(!hint.SetShowType(2, false));
    QCOMPARE(hint.GetShowType(), 9);
    QCOMPARE(hint.BackgroundPicture(), QStringLiteral(":/Resources/tuozhaipingmu_bg_f.png"));
    QCOMPARE(hint.TextInfo2()->text(), QStringLiteral("9-window"));
    QVERIFY(hint.SetShowType(16, false));
    QCOMPARE(hint.BackgroundPicture(), QStringLiteral(":/Resources/tuozhaipingmu_bg_n.png"));

    // It never takes input: drags, drops and clicks go to the window under it.
    QVERIFY(hint.windowFlags() & Qt::WindowTransparentForInput);
    QVERIFY(hint.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    QVERIFY(hint.testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(hint.testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(!hint.acceptDrops());
    QVERIFY(hint.testAttribute(Qt::WA_TranslucentBackground));

    // The language shows at the next SetShowType.
    CLanguageParser::GetInstance()->LoadStringFile(LANGUAGE_TYPE_CHS);
    QVERIFY(hint.SetShowType(4, true));
    QVERIFY(hint.TextInfo1()->text() != strA);
    CLanguageParser::GetInstance()->LoadStringFile(LANGUAGE_TYPE_EN);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
