// The main window's open commands and transport: files, folders, URLs, playlist requests and keys
// into the play windows; play, pause, stop, steps, speed, seeking, sound and the play modes at a
// file's end. Real playback library, recordings written by the ffmpeg command at test time.
#include "CDlgShow.h"
#include "CGetDecryptKeyDlg.h"
#include "CPlayWnd.h"
#include "CPlaylist.h"
#include "CPlayHelper.h"
#include "CPlaylistItem.h"
#include "CPlorvexDlg.h"
#include "ConfigLocation.h"
#include "InputURLDlg.h"
#include "PlayerEntry.h"
#include "../mainwindow/MainWindowTestEnv.h"
#include "RtspFixtureProcess.h"

#include "CCustomSlider.h"
#include "CLanguageParser.h"
#include "MessageBoxes.h"
#include "SkinButtons.h"
#include "SkinforgeTypes.h"
#include "TextLabel.h"

#include <unistd.h>
#include "WidgetsEx.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <unistd.h>
#include "PlayerEntry.h"
#include "CPlayHelper.h"

#include <algorithm>
#include <functional>

namespace {

// The main window with its choosers answered by the test and its insides reachable.
class TestDlg : public CPlorvexDlg {
public:
    QStringList lstChosenFiles;
    QString strChosenFolder;
    int nFileChooserRuns = 0;
    int nFolderChooserRuns = 0;
    QString strChooserFolder;
    QString strChooserFilter;

    QStringList RunOpenFileChooser(const QString&, const QString& strFolder, const QString& strFilter) override
    {
        ++nFileChooserRuns;
        strChooserFolder = strFolder;
        strChooserFilter = strFilter;
        return lstChosenFiles;
    }
    QString RunOpenFolderChooser(const QString&, const QString&) override
    {
        ++nFolderChooserRuns;
        return strChosenFolder;
    }

    CDlgShow* PlayArea() const { return m_pDlgShow; }
    CPlaylist* Playlist() const { return m_pPlaylist; }
    TextLabel* FileNameLabel() const { return m_pLabelFileName; }
    QTimer* PlayerTimer() const { return m_pPlayerTimer; }
    QString LastOpenFolder() const { return m_strLastOpenFolder; }
    bool IsMuted() const { return m_bMute; }
    int Volume() const { return m_nVolume; }
    void SetMuteAndVolume(bool bMute, int nVolume)
    {
        m_bMute = bMute;
        m_nVolume = nVolume;
    }
    int PlayMode() const { return m_nPlayMode; }
    void SetPlayMode(int nMode) { m_nPlayMode = nMode; }
    CCustomSlider* VolumeSlider() const { return m_pSliderSound; }
    CSkinButton* StopButton() const { return m_pBtnStop; }
    CSkinButton* MuteButton() const { return m_pBtnMute; }
    CSkinButton* ReverseButton() const { return m_pBtnReversePlay; }
    CSkinButton* SyncButton() const { return m_pBtnSyncPlay; }
    QMenuEx* OpenMenu() const { return m_Menus.m_pMenuOpen; }
    QAction* PlayModeAction(int nMode) const
    {
        QAction* apActions[] = {m_Menus.m_pActSinglePlay, m_Menus.m_pActListPlay, m_Menus.m_pActSingleRepeat,
                                m_Menus.m_pActListRepeat};
        return apActions[nMode - 1];
    }
};

// The windows whose sound is on.
QList<int> SoundWindows(TestDlg& dlg)
{
    QList<int> list;
    for (int i = 0; i < 16; ++i) {
        CPlayWnd* pWnd = Wnd(&dlg, i);
        if (pWnd && pWnd->GetSoundState() == 1)
            list << i;
    }
    return list;
}

unsigned int PlayedTimeShown(CPlaylist* pList, const QString& strPath)
{
    const int nRow = pList->FindIndexByFilePath(strPath);
    return nRow >= 0 ? pList->GetEntryWidget(nRow)->GetPlayProgress().PlayedTime : 0;
}

bool MakeRecording(const QString& strPath, int nSeconds)
{
    return RunFfmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc=size=160x120:rate=25:duration=%1").arg(nSeconds),
                      "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(nSeconds), "-c:v",
                      "libx264", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", strPath})
        && QFile::exists(strPath);
}

bool WriteFile(const QString& strPath, const QByteArray& data)
{
    QFile f(strPath);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

const char kRecordingKey[] = "0123456789abcdef";

OpenInfo FileRecord(const QString& strPath)
{
    OpenInfo info;
    info.FilePath = strPath;
    return info;
}

} // namespace

class TestMainWindowOpen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Opening.
    void openOneFileInSelectedWindow();
    void openSeveralFilesByLayout_data();
    void openSeveralFilesByLayout();
    void sixteenFilesOpenWhileEventsTurn();
    void chooserHandsOver201();
    void playlistLimit_data();
    void playlistLimit();
    void folderWalk();
    void folderWalkStopsAt201();
    void folderChoiceCancelledOrMissing();
    void badFilesMarkedInvalid_data();
    void badFilesMarkedInvalid();
    void refusedInSyncPlay();
    void keyDialogCancelLeavesEntryListed();
    void keyDialogChecksKeysAndStoresIt();
    void keyNotAskedWhenKnownOrSeveral();
    void encryptedRecordingAsksForKey_data();
    void encryptedRecordingAsksForKey();
    void wrongKeptKeyAskedForAgain();
    void wrongTypedKeyAskedForAgain_data();
    void wrongTypedKeyAskedForAgain();
    void enterKeyCommand_data();
    void enterKeyCommand();
    void keepPlayProgress_data();
    void keepPlayProgress();
    void progressResetWhenLeavingWindow();
    void playlistDoubleClickOpens();
    void playOrPauseFallsBackToSelection();
    void openURL();
    void urlMessageOverTheDialog();
    void openURLRefusedWhenPlaylistFull();
    void commandLineStream_data();
    void commandLineStream();
    void nameNotUtf8FromCommandLineAndPlaylist();
    void streamPasswordMasked();
    void cameraPasswordSealedAndShownMasked();
    void openMenuFollowsSyncPlay();

    // Transport.
    void pauseStopAndControls();
    void streamStopPlayAndLoss();
    void speedAndRestore();
    void stepsAndGoTo();
    void reversePlay();
    void commandsRefusedWithoutMedia();
    void seek_data();
    void seek();
    void seekToCurrentFrameDoesNothing();
    void volume_data();
    void volume();
    void volumeLimitsAndTooltip();
    void muteTogglesSelectedWindow();
    void soundOnlyInSelectedWindow();
    void playModeActions();
    void playModesAtFileEnd_data();
    void playModesAtFileEnd();
    void playlistOrderAtRealFileEnd();

private:
    QString Media(const QString& strName) const { return m_media.filePath(strName); }
    // The dialog, built and shown.
    bool Start(TestDlg& dlg);

    QTemporaryDir m_media;
    MainWindowTestEnv m_env;
};

void TestMainWindowOpen::initTestCase()
{
    QVERIFY(m_media.isValid());
    // a..f: 4 s with sound; long: 8 s; short1/short2: 1 s, to reach a real file end quickly; p1..p6:
    // 30 s, still playing when a test that opens several looks at them on a busy machine.
    const struct {
        const char* pszName;
        int nSeconds;
    } aRecordings[] = {{"a.mp4", 4}, {"long.mp4", 8}, {"short1.mp4", 1}, {"short2.mp4", 1}, {"p1.mp4", 30}};
    for (const auto& rec : aRecordings)
        QVERIFY2(MakeRecording(Media(rec.pszName), rec.nSeconds), rec.pszName);
    for (const char* pszName : {"b.mp4", "c.mp4", "d.mp4", "e.mp4", "f.mp4"})
        QVERIFY(QFile::copy(Media("a.mp4"), Media(pszName)));
    for (const char* pszName : {"p2.mp4", "p3.mp4", "p4.mp4", "p5.mp4", "p6.mp4"})
        QVERIFY(QFile::copy(Media("p1.mp4"), Media(pszName)));
    QVERIFY(WriteFile(Media("bad.mp4"), QByteArray(4096, 'x')));
    // An encrypted recording, written by our own recording tool.
    QString strError;
    QVERIFY2(MakeWithTool(Media("enc.mp4"), {"--key", kRecordingKey, "--duration", "2"}, &strError),
             qPrintable(strError));
    // The same in the system's own container, whose blocks are encrypted.
    QVERIFY2(
        MakeWithTool(Media("enc.own"), {"--container", "own", "--key", kRecordingKey, "--duration", "2"}, &strError),
        qPrintable(strError));
}

void TestMainWindowOpen::init()
{
    m_env.Begin();
}

void TestMainWindowOpen::cleanup()
{
    TakeBoxes();
    m_env.End();
}

bool TestMainWindowOpen::Start(TestDlg& dlg)
{
    if (!dlg.Init())
        return false;
    dlg.show();
    return QTest::qWaitForWindowExposed(&dlg);
}

// ---- Opening ---------------------------------------------------------------------------------------

void TestMainWindowOpen::openOneFileInSelectedWindow()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(!dlg.PlayerTimer());
    dlg.PlayArea()->SetPlayWndNum(4);
    dlg.PlayArea()->On_ChangeSelWnd(2);
    dlg.lstChosenFiles = QStringList{Media("a.mp4")};

    QVERIFY(dlg.On_OpenFiles());
    QCOMPARE(dlg.strChooserFolder, QDir::currentPath());
    QVERIFY2(dlg.strChooserFilter.startsWith(QStringLiteral("ALL File (*);;")), qPrintable(dlg.strChooserFilter));
    QCOMPARE(dlg.LastOpenFolder(), m_media.path());

    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(2), int(PLAY_STATE_PLAYING));
    QCOMPARE(dlg.PlayArea()->GetFilePathByWndIndex(2), Media("a.mp4"));
    for (int i : {0, 1, 3})
        QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(i), int(PLAY_STATE_CLOSED));
    QCOMPARE(PlaylistPaths(dlg.Playlist()), QStringList{Media("a.mp4")});
    QVERIFY(!IsInvalid(dlg.Playlist(), Media("a.mp4")));
    QCOMPARE(SoundWindows(dlg), QList<int>{2});
    QVERIFY(dlg.StopButton()->isEnabled());
    QVERIFY(dlg.PlayerTimer());
    QVERIFY(dlg.PlayerTimer()->isActive());
    QCOMPARE(dlg.PlayerTimer()->interval(), 500);

    // The next chooser starts where the last choice was made.
    dlg.lstChosenFiles.clear();
    QVERIFY(!dlg.On_OpenFiles());
    QCOMPARE(dlg.strChooserFolder, m_media.path());
    QVERIFY(TakeBoxes().isEmpty());
}

void TestMainWindowOpen::openSeveralFilesByLayout_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("enlarged"); // the window shown alone by a double click, -1 none
    QTest::addColumn<int>("selected");
    QTest::newRow("layout 1, 3 files") << 1 << 3 << -1 << 0;
    QTest::newRow("layout 4, 3 files") << 4 << 3 << -1 << 2;
    QTest::newRow("layout 4, 6 files") << 4 << 6 << -1 << 3;
    QTest::newRow("layout 9, 5 files") << 9 << 5 << -1 << 4;
    // A folder of three opened while a window is enlarged: the selection stays on the window in sight,
    // which shows the first file, whichever window was enlarged.
    QTest::newRow("layout 4, window 0 enlarged, 3 files") << 4 << 3 << 0 << 0;
    QTest::newRow("layout 4, window 3 enlarged, 3 files") << 4 << 3 << 3 << 0;
}

void TestMainWindowOpen::openSeveralFilesByLayout()
{
    QFETCH(int, layout);
    QFETCH(int, files);
    QFETCH(int, enlarged);
    QFETCH(int, selected);
    const QStringList names = {"p1.mp4", "p2.mp4", "p3.mp4", "p4.mp4", "p5.mp4", "p6.mp4"};
    TestDlg dlg;
    QVERIFY(Start(dlg));
    CDlgShow* pArea = dlg.PlayArea();
    pArea->SetPlayWndNum(layout);
    if (enlarged >= 0) {
        QApplication::processEvents(); // the cells take their places
        QTest::mouseDClick(Wnd(&dlg, enlarged), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QVERIFY(pArea->IsSelWndMaximized());
    }
    for (int i = 0; i < files; ++i)
        dlg.lstChosenFiles << Media(names[i]);

    if (enlarged >= 0) {
        // As Open Folder hands the folder's files on.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (int i = 0; i < files; ++i)
            QVERIFY(QFile::copy(Media(names[i]), dir.filePath(names[i])));
        dlg.lstChosenFiles.clear();
        for (int i = 0; i < files; ++i)
            dlg.lstChosenFiles << dir.filePath(names[i]);
        dlg.strChosenFolder = dir.path();
        QVERIFY(dlg.On_OpenFolder());
        QVERIFY(waitFor([&] { return !dlg.HasQueuedOpens(); }));
    } else {
        QVERIFY(dlg.On_OpenFiles());
        QVERIFY(waitFor([&] { return !dlg.HasQueuedOpens(); }));
    }
    QCOMPARE(PlaylistPaths(dlg.Playlist()), dlg.lstChosenFiles);
    const int nOpened = qMin(files, layout);
    for (int i = 0; i < 16; ++i) {
        if (i < nOpened) {
            QCOMPARE(pArea->GetPlayStateByWndIndex(i), int(PLAY_STATE_PLAYING));
            QCOMPARE(pArea->GetFilePathByWndIndex(i), dlg.lstChosenFiles[i]);
        } else {
            QCOMPARE(pArea->GetPlayStateByWndIndex(i), int(PLAY_STATE_CLOSED));
        }
    }
    QCOMPARE(pArea->GetSelWndIndex(), selected);
    QCOMPARE(SoundWindows(dlg), QList<int>{selected});
    if (enlarged < 0)
        return;

    // Enlarged still, on the selected window, the only one in sight; its file is the one named, and
    // Space pauses it.
    QVERIFY(pArea->IsSelWndMaximized());
    for (int i = 0; i < layout; ++i)
        QCOMPARE(Wnd(&dlg, i)->isVisible(), i == selected);
    QCOMPARE(dlg.FileNameLabel()->text(), QFileInfo(dlg.lstChosenFiles[selected]).fileName());
    QTest::keyClick(&dlg, Qt::Key_Space);
    for (int i = 0; i < nOpened; ++i)
        QCOMPARE(pArea->GetPlayStateByWndIndex(i), int(i == selected ? PLAY_STATE_PAUSED : PLAY_STATE_PLAYING));
}

// Sixteen files chosen at once: the event loop turns between the windows' starts (the main window
// paints and takes input meanwhile), and each window starts when it is ready, not all at the end.
void TestMainWindowOpen::sixteenFilesOpenWhileEventsTurn()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TestDlg dlg;
    QVERIFY(Start(dlg));
    dlg.PlayArea()->SetPlayWndNum(16);
    for (int i = 0; i < 16; ++i) {
        const QString strPath = dir.filePath(QStringLiteral("camera%1.mp4").arg(i));
        QVERIFY(QFile::copy(Media("long.mp4"), strPath));
        dlg.lstChosenFiles << strPath;
    }
    auto opened = [&] {
        int n = 0;
        for (int i = 0; i < 16; ++i)
            n += dlg.PlayArea()->GetPlayStateByWndIndex(i) != PLAY_STATE_CLOSED;
        return n;
    };
    QList<int> seen; // windows open at each turn of the event loop
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] { seen << opened(); });
    ticker.start(0);

    QVERIFY(dlg.On_OpenFiles());
    QVERIFY(waitFor([&] { return !dlg.HasQueuedOpens(); }));
    ticker.stop();
    QCOMPARE(opened(), 16);
    QVERIFY2(std::any_of(seen.begin(), seen.end(), [](int n) { return n > 0 && n < 16; }),
             "the event loop did not turn while the windows opened");
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    for (int i = 0; i < 16; ++i)
        QCOMPARE(dlg.PlayArea()->GetFilePathByWndIndex(i), dlg.lstChosenFiles[i]);
    QCOMPARE(dlg.PlayArea()->GetSelWndIndex(), 15);
    QCOMPARE(SoundWindows(dlg), QList<int>{15});
}

void TestMainWindowOpen::chooserHandsOver201()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    for (int i = 0; i < 250; ++i)
        dlg.lstChosenFiles << QStringLiteral("/nowhere/dir%1/clip%2.mp4").arg(i % 3).arg(i);
    QStringList lstFiles;
    QVERIFY(dlg.ShowOpenFileDlg(lstFiles, 201));
    QCOMPARE(lstFiles, dlg.lstChosenFiles.mid(0, 201));
    QCOMPARE(dlg.LastOpenFolder(), QStringLiteral("/nowhere/dir0"));
}

void TestMainWindowOpen::playlistLimit_data()
{
    QTest::addColumn<bool>("add");
    QTest::newRow("Open Files") << false;
    QTest::newRow("Add") << true;
}

void TestMainWindowOpen::playlistLimit()
{
    QFETCH(bool, add);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    dlg.PlayArea()->SetPlayWndNum(4);
    for (const char* pszName : {"p1.mp4", "p2.mp4", "p3.mp4", "p4.mp4"})
        dlg.lstChosenFiles << Media(pszName);
    for (int i = 4; i < 250; ++i)
        dlg.lstChosenFiles << m_media.filePath(QStringLiteral("unread%1.mp4").arg(i));

    QVERIFY(add ? dlg.On_AddFiles() : dlg.On_OpenFiles());
    QVERIFY(waitFor([&] { return !dlg.HasQueuedOpens(); }));
    QCOMPARE(dlg.Playlist()->count(), 200);
    QCOMPARE(PlaylistPaths(dlg.Playlist()), dlg.lstChosenFiles.mid(0, 200));
    const QList<ShownBox> boxes = TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].strText, QStringLiteral("No more file can be added to the playlist."));
    QCOMPARE(boxes[0].strTitle, TableText("IDS_Global_Information"));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(i), add ? int(PLAY_STATE_CLOSED) : int(PLAY_STATE_PLAYING));
    QCOMPARE(dlg.PlayArea()->GetSelWndIndex(), add ? 0 : 3);

    // A full playlist takes nothing more, and says so once per command.
    dlg.lstChosenFiles = QStringList{Media("e.mp4")};
    QVERIFY(dlg.On_AddFiles());
    QCOMPARE(dlg.Playlist()->count(), 200);
    QCOMPARE(TakeBoxes().size(), 1);
}

void TestMainWindowOpen::folderWalk()
{
    QTemporaryDir dir;
    QDir root(dir.path());
    QVERIFY(root.mkpath("sub/.hiddendir"));
    // In name order, as a file manager shows them; created in another.
    const QStringList expected = {dir.filePath(".hidden.mp4"), dir.filePath("first.mp4"), dir.filePath("noextension"),
                                  dir.filePath("sub/.hiddendir/third.264"), dir.filePath("sub/second.mp4")};
    for (int i : {3, 1, 4, 0, 2})
        QVERIFY(QFile::copy(Media("a.mp4"), expected[i]));
    QVERIFY(QFile::link(dir.filePath("first.mp4"), dir.filePath("link.mp4")));
    QVERIFY(QFile::link(dir.filePath("sub"), dir.filePath("linkdir")));

    TestDlg dlg;
    QVERIFY(Start(dlg));
    dlg.strChosenFolder = dir.path();
    QVERIFY(dlg.On_OpenFolder());
    QCOMPARE(dlg.nFolderChooserRuns, 1);
    const QStringList listed = PlaylistPaths(dlg.Playlist());
    QCOMPARE(listed, expected);
    // Several files in layout 1: the first by name plays in window 0.
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_PLAYING));
    QCOMPARE(dlg.PlayArea()->GetFilePathByWndIndex(0), expected.first());
}

void TestMainWindowOpen::folderWalkStopsAt201()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("deeper");
    for (int i = 0; i < 205; ++i)
        QVERIFY(WriteFile(dir.filePath(QStringLiteral("%1/f%2.mp4").arg(i % 2 ? "deeper" : ".").arg(i)), "x"));
    TestDlg dlg;
    QVERIFY(Start(dlg));
    dlg.strChosenFolder = dir.path();
    QStringList lstFiles = {QStringLiteral("stale entry")};
    QVERIFY(dlg.ShowOpenFolderDlg(lstFiles, 201));
    QCOMPARE(lstFiles.size(), 201);
    QCOMPARE(QSet<QString>(lstFiles.begin(), lstFiles.end()).size(), 201);
    for (const QString& strPath : lstFiles)
        QVERIFY2(QFileInfo(strPath).isAbsolute() && QFile::exists(strPath), qPrintable(strPath));
}

void TestMainWindowOpen::folderChoiceCancelledOrMissing()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    dlg.strChosenFolder.clear();
    QVERIFY(!dlg.On_OpenFolder());
    dlg.strChosenFolder = m_media.filePath("no-such-folder");
    QVERIFY(!dlg.On_OpenFolder());
    // A folder without files opens nothing.
    QTemporaryDir empty;
    dlg.strChosenFolder = empty.path();
    QVERIFY(!dlg.On_OpenFolder());
    QCOMPARE(dlg.Playlist()->count(), 0);
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_CLOSED));
    QVERIFY(TakeBoxes().isEmpty());
}

void TestMainWindowOpen::badFilesMarkedInvalid_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("not a recording") << "bad.mp4";
    QTest::newRow("missing") << "missing.mp4";
}

void TestMainWindowOpen::badFilesMarkedInvalid()
{
    QFETCH(QString, name);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    dlg.PlayArea()->SetPlayWndNum(4);
    QVERIFY(dlg.OpenFiles({Media("a.mp4")}));
    dlg.PlayArea()->On_ChangeSelWnd(1);

    QVERIFY(dlg.OpenFiles({Media(name)}));
    QCOMPARE(dlg.Playlist()->count(), 2);
    QVERIFY(IsInvalid(dlg.Playlist(), Media(name)));
    QVERIFY(!IsInvalid(dlg.Playlist(), Media("a.mp4")));
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(1), int(PLAY_STATE_CLOSED));
    QVERIFY(!dlg.StopButton()->isEnabled());
    // The other window plays on.
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_PLAYING));
    QVERIFY(TakeBoxes().isEmpty());

    // A good file in the same window marks its own entry valid.
    OpenInfo info = FileRecord(Media("a.mp4"));
    QVERIFY(dlg.OpenInWindow(1, &info));
    QVERIFY(!IsInvalid(dlg.Playlist(), Media("a.mp4")));
}

void TestMainWindowOpen::refusedInSyncPlay()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    dlg.lstChosenFiles = QStringList{Media("a.mp4")};
    dlg.strChosenFolder = m_media.path();
    QVERIFY(dlg.PlayArea()->SetSyncPlay(true));
    const QString strRefusal = QStringLiteral("The operation is not supported in sychronization mode.");

    const std::function<bool()> aRefused[] = {
        [&] { return dlg.On_OpenFiles(); },
        [&] { return dlg.On_OpenFolder(); },
        [&] { return dlg.On_OpenURL(); },
        [&] { return dlg.On_OpenFileInSelWnd(new OpenInfo(FileRecord(Media("a.mp4")))); },
    };
    ModalWatcher watcher([](QWidget* pModal) { pModal->close(); });
    for (const auto& command : aRefused) {
        QVERIFY(!command());
        const QList<ShownBox> boxes = TakeBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].strText, strRefusal);
    }
    QCOMPARE(dlg.nFileChooserRuns, 0);
    QCOMPARE(dlg.nFolderChooserRuns, 0);
    QCOMPARE(watcher.Seen(), 0);

    // The one way into a window refuses silently; Add only fills the playlist and works.
    OpenInfo info = FileRecord(Media("a.mp4"));
    QVERIFY(!dlg.OpenInWindow(0, &info));
    QVERIFY(dlg.On_AddFiles());
    QCOMPARE(PlaylistPaths(dlg.Playlist()), QStringList{Media("a.mp4")});
    QVERIFY(TakeBoxes().isEmpty());
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_CLOSED));
    dlg.PlayArea()->SetSyncPlay(false);
}

void TestMainWindowOpen::keyDialogCancelLeavesEntryListed()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    dlg.PlayArea()->SetPlayWndNum(4);
    dlg.PlayArea()->On_ChangeSelWnd(1);
    OpenInfo entry = FileRecord(Media("a.mp4"));
    QVERIFY(dlg.Playlist()->AddFile(&entry));

    OpenInfo* pRequest = new OpenInfo(FileRecord(Media("a.mp4")));
    pRequest->IsFileInfoReady = true;
    pRequest->IsEncrypt = true;
    QSize seenSize;
    int nRows = 0;
    ModalWatcher watcher([&](QWidget* pModal) {
        auto* pKeyDlg = qobject_cast<CGetDecryptKeyDlg*>(pModal);
        if (!pKeyDlg)
            return;
        seenSize = pKeyDlg->size();
        nRows = pKeyDlg->GetItems().size();
        pKeyDlg->GetItems()[0].m_pEditKey->setText(QStringLiteral("typed"));
        pKeyDlg->On_Cancel();
    });
    QVERIFY(!dlg.On_OpenFileInSelWnd(pRequest));
    QCOMPARE(watcher.Seen(), 1);
    // The caller's size at least: the dialog grows to show its rows and hint whole.
    QCOMPARE(seenSize.width(), 400);
    QVERIFY(seenSize.height() >= 215);
    QCOMPARE(nRows, 1);
    QCOMPARE(PlaylistPaths(dlg.Playlist()), QStringList{Media("a.mp4")});
    QVERIFY(EntryInfo(dlg.Playlist(), Media("a.mp4")).DecryptKey.isEmpty());
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(1), int(PLAY_STATE_CLOSED));
    QCOMPARE(dlg.PlayArea()->GetSelWndIndex(), 1);
}

void TestMainWindowOpen::keyDialogChecksKeysAndStoresIt()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    OpenInfo entry = FileRecord(Media("a.mp4"));
    QVERIFY(dlg.Playlist()->AddFile(&entry));
    OpenInfo request = FileRecord(Media("a.mp4"));
    request.IsFileInfoReady = true;
    request.IsEncrypt = true;

    const QString strKey16 = QStringLiteral("0123456789abcdef");
    QStringList shown;
    bool bStayedOpen = true;
    ModalWatcher watcher([&](QWidget* pModal) {
        auto* pKeyDlg = qobject_cast<CGetDecryptKeyDlg*>(pModal);
        if (!pKeyDlg)
            return;
        QLineEdit* pEdit = pKeyDlg->GetItems()[0].m_pEditKey;
        for (const QString& strTyped : {QString(), strKey16 + QLatin1Char('g')}) {
            pEdit->setText(strTyped);
            pKeyDlg->On_OK();
            for (const ShownBox& box : TakeBoxes())
                shown << box.strText;
            bStayedOpen = bStayedOpen && pKeyDlg->isVisible();
        }
        pEdit->setText(strKey16);
        pKeyDlg->On_OK();
    });
    QVERIFY(dlg.OpenFileInSelWnd(request));
    QCOMPARE(watcher.Seen(), 1);
    QCOMPARE(shown, QStringList({TableText("IDS_MainWnd_KeyCannotBlank"), TableText("IDS_MainWnd_KeyTooLong")}));
    QVERIFY(bStayedOpen);
    QCOMPARE(request.DecryptKey, strKey16);
    QCOMPARE(EntryInfo(dlg.Playlist(), Media("a.mp4")).DecryptKey, strKey16);
    // The recording is not really encrypted, so it plays with the key handed over.
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_PLAYING));
}

void TestMainWindowOpen::keyNotAskedWhenKnownOrSeveral()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    dlg.PlayArea()->SetPlayWndNum(4);
    ModalWatcher watcher([](QWidget* pModal) { pModal->close(); });

    // A key the entry already holds is used as it is.
    OpenInfo entry = FileRecord(Media("a.mp4"));
    entry.DecryptKey = QStringLiteral("saved");
    QVERIFY(dlg.Playlist()->AddFile(&entry));
    OpenInfo request = FileRecord(Media("a.mp4"));
    request.IsFileInfoReady = true;
    request.IsEncrypt = true;
    request.DecryptKey = QStringLiteral("saved");
    QVERIFY(dlg.OpenFileInSelWnd(request));
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_PLAYING));

    // A path the playlist does not hold is never asked for.
    OpenInfo unlisted = FileRecord(Media("b.mp4"));
    unlisted.IsFileInfoReady = true;
    unlisted.IsEncrypt = true;
    QVERIFY(dlg.OpenFileInSelWnd(unlisted));

    // Several files: no key is asked for at all, and the encrypted one cannot be played without.
    QVERIFY(dlg.OpenFiles({Media("enc.mp4"), Media("d.mp4")}));
    QVERIFY(waitFor([&] { return !dlg.HasQueuedOpens(); }));
    QTest::qWait(100);
    QCOMPARE(watcher.Seen(), 0);
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(1), int(PLAY_STATE_PLAYING));
    QVERIFY(IsInvalid(dlg.Playlist(), Media("enc.mp4")));
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_CLOSED));
    // The playlist's own read of the file, which lands after the open, keeps the mark.
    QTRY_VERIFY_WITH_TIMEOUT(EntryInfo(dlg.Playlist(), Media("enc.mp4")).IsFileInfoReady, 10000);
    QVERIFY(EntryInfo(dlg.Playlist(), Media("enc.mp4")).IsEncrypt);
    QVERIFY(IsInvalid(dlg.Playlist(), Media("enc.mp4")));
}

void TestMainWindowOpen::encryptedRecordingAsksForKey_data()
{
    QTest::addColumn<QString>("typed"); // empty: the dialog is cancelled
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("invalid");
    QTest::addColumn<QString>("kept");    // the key the entry keeps
    QTest::addColumn<QString>("message"); // the table key of the message shown, if any
    QTest::newRow("cancel") << QString() << int(PLAY_STATE_CLOSED) << false << QString() << QString();
    QTest::newRow("right key") << QString::fromLatin1(kRecordingKey) << int(PLAY_STATE_PLAYING) << false
                               << QString::fromLatin1(kRecordingKey) << QString();
    // A wrong key is told and forgotten, so that the next open asks again.
    QTest::newRow("wrong key") << QStringLiteral("fedcba9876543210") << int(PLAY_STATE_CLOSED) << true << QString()
                               << "IDS_MainWnd_GetDecryptKeyWarning";
}

void TestMainWindowOpen::encryptedRecordingAsksForKey()
{
    QFETCH(QString, typed);
    QFETCH(int, state);
    QFETCH(bool, invalid);
    QFETCH(QString, message);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    ModalWatcher watcher([&](QWidget* pModal) {
        auto* pKeyDlg = qobject_cast<CGetDecryptKeyDlg*>(pModal);
        if (!pKeyDlg)
            return;
        if (typed.isEmpty()) {
            pKeyDlg->On_Cancel();
            return;
        }
        pKeyDlg->GetItems()[0].m_pEditKey->setText(typed);
        pKeyDlg->On_OK();
    });
    // One path: the file itself is asked whether it is encrypted, before the playlist has read it.
    QVERIFY(dlg.OpenFiles({Media("enc.mp4")}));
    QCOMPARE(watcher.Seen(), 1);
    QCOMPARE(PlaylistPaths(dlg.Playlist()), QStringList{Media("enc.mp4")});
    QTEST(EntryInfo(dlg.Playlist(), Media("enc.mp4")).DecryptKey, "kept");
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), state);
    QCOMPARE(IsInvalid(dlg.Playlist(), Media("enc.mp4")), invalid);
    QStringList shown;
    for (const ShownBox& box : TakeBoxes())
        shown << box.strText;
    QCOMPARE(shown, message.isEmpty() ? QStringList() : QStringList{TableText(qPrintable(message))});
    QTRY_VERIFY_WITH_TIMEOUT(EntryInfo(dlg.Playlist(), Media("enc.mp4")).IsFileInfoReady, 10000);
    QTest::qWait(50);
    QCOMPARE(IsInvalid(dlg.Playlist(), Media("enc.mp4")), invalid);
}

void TestMainWindowOpen::wrongKeptKeyAskedForAgain()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    // An entry with a wrong kept key, as a saved playlist brings it back, read by the playlist's worker.
    OpenInfo entry = FileRecord(Media("enc.mp4"));
    entry.DecryptKey = QStringLiteral("fedcba9876543210");
    QVERIFY(dlg.Playlist()->AddFile(&entry));
    QTRY_VERIFY_WITH_TIMEOUT(EntryInfo(dlg.Playlist(), Media("enc.mp4")).IsFileInfoReady, 10000);
    QVERIFY(EntryInfo(dlg.Playlist(), Media("enc.mp4")).IsEncrypt);

    QString strTyped;
    ModalWatcher watcher([&](QWidget* pModal) {
        auto* pKeyDlg = qobject_cast<CGetDecryptKeyDlg*>(pModal);
        if (!pKeyDlg)
            return;
        pKeyDlg->GetItems()[0].m_pEditKey->setText(strTyped);
        pKeyDlg->On_OK();
    });
    // The kept key is used without asking; it fails, the user is told, and the key is forgotten.
    QVERIFY(dlg.Playlist()->On_ItemDoubleClick(dlg.Playlist()->item(0)));
    QCOMPARE(watcher.Seen(), 0);
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_CLOSED));
    const QList<ShownBox> boxes = TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].strText, TableText("IDS_MainWnd_GetDecryptKeyWarning"));
    QCOMPARE(boxes[0].strTitle, TableText("IDS_Global_Information"));
    QVERIFY(EntryInfo(dlg.Playlist(), Media("enc.mp4")).DecryptKey.isEmpty());

    // Wrong again: asked, told again, forgotten again.
    strTyped = QStringLiteral("still wrong");
    QVERIFY(dlg.Playlist()->On_ItemDoubleClick(dlg.Playlist()->item(0)));
    QCOMPARE(watcher.Seen(), 1);
    QCOMPARE(TakeBoxes().size(), 1);
    QVERIFY(EntryInfo(dlg.Playlist(), Media("enc.mp4")).DecryptKey.isEmpty());

    // The next open asks once more, and the right key plays and is kept.
    strTyped = QString::fromLatin1(kRecordingKey);
    QVERIFY(dlg.Playlist()->On_ItemDoubleClick(dlg.Playlist()->item(0)));
    QCOMPARE(watcher.Seen(), 2);
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_PLAYING));
    QCOMPARE(EntryInfo(dlg.Playlist(), Media("enc.mp4")).DecryptKey, strTyped);
    QVERIFY(!IsInvalid(dlg.Playlist(), Media("enc.mp4")));
    QVERIFY(TakeBoxes().isEmpty());
}

void TestMainWindowOpen::wrongTypedKeyAskedForAgain_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("listed"); // 0: opened as a file; 1: read by the playlist's worker first;
                                     // 2: listed as the worker leaves a file it could not read
    for (const char* pszFile : {"enc.mp4", "enc.own"}) {
        QTest::addRow("%s, opened as a file", pszFile) << QString::fromLatin1(pszFile) << 0;
        QTest::addRow("%s, double-clicked in the playlist", pszFile) << QString::fromLatin1(pszFile) << 1;
        QTest::addRow("%s, read as invalid, not encrypted", pszFile) << QString::fromLatin1(pszFile) << 2;
    }
}

void TestMainWindowOpen::wrongTypedKeyAskedForAgain()
{
    QFETCH(QString, file);
    QFETCH(int, listed);
    const QString strPath = Media(qPrintable(file));
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QString strTyped = QStringLiteral("fedcba9876543210");
    ModalWatcher watcher([&](QWidget* pModal) {
        if (auto* pKeyDlg = qobject_cast<CGetDecryptKeyDlg*>(pModal)) {
            pKeyDlg->GetItems()[0].m_pEditKey->setText(strTyped);
            pKeyDlg->On_OK();
        }
    });
    if (listed == 2) {
        // The worker's read with a wrong key (or one that gave up waiting) finds no encryption.
        Item_FileInfo stRead;
        stRead.FilePath = strPath;
        stRead.IsFileInfoReady = true;
        stRead.IsInvalid = true;
        stRead.IsEncrypt = false;
        QVERIFY(dlg.Playlist()->AddItem(&stRead));
        QVERIFY(dlg.Playlist()->On_ItemDoubleClick(dlg.Playlist()->item(0)));
    } else if (listed == 1) {
        OpenInfo entry = FileRecord(strPath);
        QVERIFY(dlg.Playlist()->AddFile(&entry));
        QTRY_VERIFY_WITH_TIMEOUT(EntryInfo(dlg.Playlist(), strPath).IsFileInfoReady, 10000);
        QVERIFY(dlg.Playlist()->On_ItemDoubleClick(dlg.Playlist()->item(0)));
    } else {
        dlg.OpenFiles({strPath});
    }
    QCOMPARE(watcher.Seen(), 1);
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_CLOSED));
    QVERIFY(IsInvalid(dlg.Playlist(), strPath));
    QCOMPARE(TakeBoxes().size(), 1);
    // The playlist's worker reads the file again (it may hold the wrong key while it does).
    QTRY_VERIFY_WITH_TIMEOUT(EntryInfo(dlg.Playlist(), strPath).IsFileInfoReady, 10000);
    QTest::qWait(200);

    // The invalid entry double-clicked: the key is asked for again, and the right one plays.
    strTyped = QString::fromLatin1(kRecordingKey);
    QVERIFY(dlg.Playlist()->On_ItemDoubleClick(dlg.Playlist()->item(0)));
    QCOMPARE(watcher.Seen(), 2);
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_PLAYING));
    QVERIFY(!IsInvalid(dlg.Playlist(), strPath));
    QVERIFY(TakeBoxes().isEmpty());
}

void TestMainWindowOpen::enterKeyCommand_data()
{
    QTest::addColumn<int>("encrypted");
    QTest::addColumn<int>("height");
    QTest::newRow("three files") << 3 << 275;
    QTest::newRow("seven files") << 7 << 375;
}

void TestMainWindowOpen::enterKeyCommand()
{
    QFETCH(int, encrypted);
    QFETCH(int, height);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    // Entries marked encrypted as the playlist's worker would mark them; one already has a key, and
    // one plain file is selected as well.
    QStringList encryptedPaths;
    for (int i = 0; i <= encrypted; ++i) {
        const QString strPath = m_media.filePath(QStringLiteral("enc%1.mp4").arg(i));
        OpenInfo entry = FileRecord(strPath);
        QVERIFY(dlg.Playlist()->AddFile(&entry));
        if (i == encrypted)
            break;
        auto* pInfo = new Item_FileInfo;
        pInfo->MediaType = MEDIA_SOURCE_FILE;
        pInfo->FilePath = strPath;
        pInfo->IsEncrypt = true;
        pInfo->IsFileInfoReady = true;
        pInfo->DecryptKey = i == 0 ? QStringLiteral("old") : QString();
        dlg.Playlist()->On_UpdateThumbnail(strPath, nullptr, pInfo);
        encryptedPaths << strPath;
    }
    dlg.Playlist()->selectAll();

    QSize seenSize;
    QStringList rows;
    ModalWatcher watcher([&](QWidget* pModal) {
        auto* pKeyDlg = qobject_cast<CGetDecryptKeyDlg*>(pModal);
        if (!pKeyDlg)
            return;
        seenSize = pKeyDlg->size();
        for (const DecryptKeyItem& item : pKeyDlg->GetItems()) {
            rows << item.strFilePath;
            item.m_pEditKey->setText(QStringLiteral("key-") + QFileInfo(item.strFilePath).baseName());
        }
        pKeyDlg->On_OK();
    });
    QVERIFY(dlg.On_ShowInputKeyDlg());
    QCOMPARE(seenSize.width(), 400);
    QVERIFY(seenSize.height() >= height);
    QCOMPARE(rows, encryptedPaths);
    for (const QString& strPath : encryptedPaths)
        QCOMPARE(EntryInfo(dlg.Playlist(), strPath).DecryptKey, QStringLiteral("key-") + QFileInfo(strPath).baseName());
    // Nothing was opened.
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_CLOSED));

    // Nothing encrypted selected: no dialog.
    dlg.Playlist()->clearSelection();
    QVERIFY(!dlg.On_ShowInputKeyDlg());
    QCOMPARE(watcher.Seen(), 1);
}

void TestMainWindowOpen::keepPlayProgress_data()
{
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QStringList>("savedNames");
    QTest::addColumn<QList<int>>("savedSeconds");
    QTest::addColumn<int>("startSecond");
    QTest::newRow("window copy first") << true << QStringList{"long.mp4", "long.mp4"} << QList<int>{5, 0} << 5;
    QTest::newRow("first entry wins") << true << QStringList{"long.mp4", "long.mp4"} << QList<int>{0, 5} << 0;
    QTest::newRow("other file saved") << true << QStringList{"a.mp4"} << QList<int>{2} << 0;
    QTest::newRow("not kept") << false << QStringList{"long.mp4"} << QList<int>{5} << 0;
    // The last run left the file at its end, or the file is shorter now: it plays from the start
    // rather than ending at once.
    QTest::newRow("saved at the end") << true << QStringList{"long.mp4"} << QList<int>{8} << 0;
    QTest::newRow("saved past the end") << true << QStringList{"long.mp4"} << QList<int>{600} << 0;
    QTest::newRow("saved in the last second") << true << QStringList{"long.mp4"} << QList<int>{7} << 0;
}

void TestMainWindowOpen::keepPlayProgress()
{
    QFETCH(bool, keep);
    QFETCH(QStringList, savedNames);
    QFETCH(QList<int>, savedSeconds);
    QFETCH(int, startSecond);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    PlayerConfig* pConfig = dlg.GetPlayerConfig();
    pConfig->KeepPlayProgress = keep;
    pConfig->PlaylistFiles.clear();
    for (int i = 0; i < savedNames.size(); ++i) {
        PlaylistFileItem item;
        item.MediaType = MEDIA_SOURCE_FILE;
        item.FilePath = Media(savedNames[i]);
        item.FilePlayProgress = savedSeconds[i];
        pConfig->PlaylistFiles << item;
    }
    // Opened at once, before the playlist's worker has read the file.
    QVERIFY(dlg.OpenFiles({Media("long.mp4")}));
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_PLAYING));
    QTest::qWait(300);
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_PLAYING));
    const unsigned int nPlayed = dlg.PlayArea()->GetPlayedTimeByWndIndex(0);
    QVERIFY2(nPlayed >= unsigned(startSecond) && nPlayed <= unsigned(startSecond) + 1,
             qPrintable(QString::number(nPlayed)));
}

void TestMainWindowOpen::progressResetWhenLeavingWindow()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    dlg.PlayArea()->SetPlayWndNum(4);
    QVERIFY(dlg.OpenFiles({Media("long.mp4"), Media("b.mp4")}));
    QVERIFY(waitFor([&] { return !dlg.HasQueuedOpens(); }));
    OpenInfo longRec = FileRecord(Media("long.mp4"));
    QVERIFY(dlg.OpenInWindow(1, &longRec));
    QVERIFY(dlg.PlayArea()->SetTimePosByWndIndex(0, 3));
    QVERIFY(dlg.On_PlayerTimer());
    QTRY_VERIFY(PlayedTimeShown(dlg.Playlist(), Media("long.mp4")) > 0);
    dlg.PlayerTimer()->stop();

    // Window 0 still plays the file: its entry keeps the played time.
    OpenInfo b = FileRecord(Media("b.mp4"));
    QVERIFY(dlg.OpenInWindow(1, &b));
    QVERIFY(PlayedTimeShown(dlg.Playlist(), Media("long.mp4")) > 0);
    // The last window leaves it: the entry no longer shows a played time.
    QVERIFY(dlg.OpenInWindow(0, &b));
    QCOMPARE(PlayedTimeShown(dlg.Playlist(), Media("long.mp4")), 0u);
}

void TestMainWindowOpen::playlistDoubleClickOpens()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    dlg.PlayArea()->SetPlayWndNum(4);
    dlg.PlayArea()->On_ChangeSelWnd(3);
    for (const char* pszName : {"a.mp4", "b.mp4"}) {
        OpenInfo entry = FileRecord(Media(pszName));
        QVERIFY(dlg.Playlist()->AddFile(&entry));
    }
    QVERIFY(dlg.Playlist()->On_ItemDoubleClick(dlg.Playlist()->item(1)));
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(3), int(PLAY_STATE_PLAYING));
    QCOMPARE(dlg.PlayArea()->GetFilePathByWndIndex(3), Media("b.mp4"));
    QCOMPARE(SoundWindows(dlg), QList<int>{3});
}

void TestMainWindowOpen::playOrPauseFallsBackToSelection()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    for (const QString& strPath : {Media("missing.mp4"), Media("b.mp4"), Media("c.mp4")}) {
        OpenInfo entry = FileRecord(strPath);
        QVERIFY(dlg.Playlist()->AddFile(&entry));
    }
    // Nothing selected: nothing happens.
    dlg.On_PlayOrPause();
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_CLOSED));

    // The first selected entry whose file exists.
    dlg.Playlist()->item(0)->setSelected(true);
    dlg.Playlist()->item(1)->setSelected(true);
    dlg.Playlist()->item(2)->setSelected(true);
    dlg.On_PlayOrPause();
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_PLAYING));
    QCOMPARE(dlg.PlayArea()->GetFilePathByWndIndex(0), Media("b.mp4"));

    // Playing: it pauses and plays.
    dlg.On_PlayOrPause();
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_PAUSED));
    dlg.On_PlayOrPause();
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_PLAYING));

    // Closed with only a missing file selected: it is tried and marked invalid. (A stopped window
    // would play its own recording again.)
    QVERIFY(dlg.PlayArea()->CloseByFilePath(Media("b.mp4")));
    dlg.Playlist()->clearSelection();
    dlg.Playlist()->item(0)->setSelected(true);
    dlg.On_PlayOrPause();
    QVERIFY(IsInvalid(dlg.Playlist(), Media("missing.mp4")));
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_CLOSED));
}

void TestMainWindowOpen::openURL()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    const QString strUrl = QStringLiteral("rtsp://127.0.0.1:9/camera");
    ModalWatcher watcher([&](QWidget* pModal) {
        auto* pUrlDlg = qobject_cast<InputURLDlg*>(pModal);
        if (!pUrlDlg)
            return;
        pUrlDlg->GetURLEdit()->setText(strUrl);
        // Accepted as if the probe had reached the stream.
        pUrlDlg->accept();
    });
    QVERIFY(dlg.On_OpenURL());
    QCOMPARE(watcher.Seen(), 1);
    // The stream could not be opened here, and is listed all the same.
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_CLOSED));
    QCOMPARE(PlaylistPaths(dlg.Playlist()), QStringList{strUrl});
    QCOMPARE(EntryInfo(dlg.Playlist(), strUrl).MediaType, int(MEDIA_SOURCE_NET_STREAM));
}

// The URL dialog's messages come up over the dialog, not in a corner of the screen.
void TestMainWindowOpen::urlMessageOverTheDialog()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    dlg.move(40, 30);
    QRect rcUrlDlg, rcBox;
    QString strText;
    ModalWatcher watcher([&](QWidget* pModal) {
        auto* pUrlDlg = qobject_cast<InputURLDlg*>(pModal);
        if (!pUrlDlg)
            return;
        pUrlDlg->GetURLEdit()->clear();
        pUrlDlg->On_OK();
        for (QWidget* pWidget : QApplication::topLevelWidgets()) {
            auto* pBox = qobject_cast<NonModalMessageBox*>(pWidget);
            if (pBox && pBox->isVisible()) {
                rcBox = pBox->frameGeometry();
                strText = pBox->GetText();
            }
        }
        rcUrlDlg = pUrlDlg->frameGeometry();
        pUrlDlg->reject();
    });
    QVERIFY(!dlg.On_OpenURL());
    QCOMPARE(watcher.Seen(), 1);
    QVERIFY(!strText.isEmpty());
    QVERIFY2((rcBox.center() - rcUrlDlg.center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("box %1,%2 dialog %3,%4")
                            .arg(rcBox.center().x())
                            .arg(rcBox.center().y())
                            .arg(rcUrlDlg.center().x())
                            .arg(rcUrlDlg.center().y())));
}

// A file name whose bytes are not UTF-8 opens from the command line and from the saved playlist,
// and is shown readably.
void TestMainWindowOpen::nameNotUtf8FromCommandLineAndPlaylist()
{
    QByteArray raw = QFile::encodeName(m_media.path()) + "/caf\xe9-\xff\xfe.mp4";
    char szProgram[] = "OstranaPlayer";
    QByteArray arg = raw;
    char* argv[] = {szProgram, arg.data(), nullptr};
    const QStringList lstFiles = CommandLineFiles(2, argv);
    QCOMPARE(lstFiles.size(), 1);
    const QString strPath = lstFiles.first();
    QCOMPARE(QFile::encodeName(strPath), raw);
    QFile::remove(strPath);
    QVERIFY(QFile::copy(Media("a.mp4"), strPath));
    QVERIFY(::access(raw.constData(), R_OK) == 0);
    {
        TestDlg dlg;
        QVERIFY(Start(dlg));
        dlg.OpenFiles(lstFiles);
        QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_PLAYING));
        QCOMPARE(PlaylistPaths(dlg.Playlist()), QStringList{strPath});
        QVERIFY(!IsInvalid(dlg.Playlist(), strPath));
        const QString strShown = CPlayHelper::DisplayText(QFileInfo(strPath).fileName());
        QCOMPARE(strShown, QString::fromUtf8("caf\xef\xbf\xbd-\xef\xbf\xbd\xef\xbf\xbd.mp4"));
        QCOMPARE(dlg.Playlist()->GetEntryWidget(0)->toolTip(), strShown);
    }
    {
        TestDlg dlg;
        QVERIFY(Start(dlg));
        PlaylistFileItem item;
        item.FilePath = strPath;
        dlg.GetPlayerConfig()->ExitKeepPlaylistFiles = true;
        dlg.GetPlayerConfig()->PlaylistFiles = {item};
        QVERIFY(dlg.RestorePlaylistFiles());
        QCOMPARE(PlaylistPaths(dlg.Playlist()), QStringList{strPath});
        QTRY_VERIFY_WITH_TIMEOUT(EntryInfo(dlg.Playlist(), strPath).IsFileInfoReady, 20000);
        QVERIFY(!IsInvalid(dlg.Playlist(), strPath));
        QCOMPARE(EntryInfo(dlg.Playlist(), strPath).FileDuration, 4u);
    }
}

// A camera password never shows: not in the playlist's entry, not in its tooltip.
void TestMainWindowOpen::streamPasswordMasked()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    OpenInfo entry;
    entry.MediaType = MEDIA_SOURCE_NET_STREAM;
    entry.FilePath = QStringLiteral("rtsp://admin:S3cretPw@127.0.0.1:9/cam");
    QVERIFY(dlg.Playlist()->AddNetStream(&entry));
    CPlaylistItem* pEntry = dlg.Playlist()->GetEntryWidget(0);
    QVERIFY(pEntry);
    QCOMPARE(pEntry->toolTip(), QStringLiteral("rtsp://***@127.0.0.1:9/cam"));
    for (QLabel* pLabel : pEntry->findChildren<QLabel*>())
        QVERIFY2(!pLabel->text().contains(QStringLiteral("S3cretPw")), qPrintable(pLabel->text()));
}

// A camera that wants a password: it plays, its status text never shows the password, the saved
// configuration holds it sealed, and after a restart the restored address opens the camera again.
void TestMainWindowOpen::cameraPasswordSealedAndShownMasked()
{
    const QString strRecording = Media("camera.mp4");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("/usr/bin/ffmpeg"),
                 {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=30", "-c:v",
                  "libx264", "-g", "25", "-bf", "0", "-pix_fmt", "yuv420p", strRecording});
    QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    RtspFixtureProcess camera;
    QVERIFY(camera.start("( filesrc location=" + strRecording + " ! qtdemux ! h264parse ! rtph264pay name=pay0 pt=96 )",
                         {"--port", "0", "--mount", "/cam", "--user", "admin", "--pass", "S3cretPw"}));
    const QString strUrl = QStringLiteral("rtsp://admin:S3cretPw@127.0.0.1:%1/cam").arg(camera.port());
    const QString strMasked = QStringLiteral("rtsp://***@127.0.0.1:%1/cam").arg(camera.port());
    {
        TestDlg dlg;
        QVERIFY(Start(dlg));
        ModalWatcher watcher([&](QWidget* pModal) {
            if (auto* pUrlDlg = qobject_cast<InputURLDlg*>(pModal)) {
                pUrlDlg->GetURLEdit()->setText(strUrl);
                pUrlDlg->accept();
            }
        });
        QVERIFY(dlg.On_OpenURL());
        QTRY_COMPARE_WITH_TIMEOUT(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_PLAYING), 15000);
        dlg.On_PlayerTimer();
        QCOMPARE(dlg.FileNameLabel()->text(), strMasked);
        QCOMPARE(dlg.FileNameLabel()->toolTip(), strMasked);
        QCOMPARE(dlg.Playlist()->GetEntryWidget(0)->toolTip(), strMasked);
        QVERIFY(!dlg.windowTitle().contains(QStringLiteral("S3cretPw")));
        dlg.SaveStateOnExit();
    }
    QFile config(QDir(m_env.ConfigFolder()).filePath(QStringLiteral("PlayerConfig.xml")));
    QVERIFY(config.open(QIODevice::ReadOnly));
    const QByteArray saved = config.readAll();
    QVERIFY(saved.contains("ostrana-key-v1"));
    QVERIFY(!saved.contains("S3cretPw"));
    {
        TestDlg dlg;
        QVERIFY(Start(dlg));
        QVERIFY(dlg.RestorePlaylistFiles());
        QCOMPARE(PlaylistPaths(dlg.Playlist()), QStringList{strUrl});
        OpenInfo info;
        QVERIFY(dlg.Playlist()->GetOpenInfoByIndex(0, &info));
        QVERIFY(dlg.PlayArea()->OpenAndPlay(0, &info));
        QTRY_COMPARE_WITH_TIMEOUT(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_PLAYING), 15000);
        QVERIFY(dlg.PlayArea()->CloseByFilePath(strUrl));
    }
}

void TestMainWindowOpen::openURLRefusedWhenPlaylistFull()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    for (int i = 0; i < 200; ++i) {
        OpenInfo entry;
        entry.MediaType = MEDIA_SOURCE_NET_STREAM;
        entry.FilePath = QStringLiteral("rtsp://127.0.0.1:9/s%1").arg(i);
        QVERIFY(dlg.Playlist()->AddNetStream(&entry));
    }
    ModalWatcher watcher([](QWidget* pModal) { pModal->close(); });
    QVERIFY(!dlg.On_OpenURL());
    QCOMPARE(watcher.Seen(), 0);
    const QList<ShownBox> boxes = TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].strText, QStringLiteral("No more file can be added to the playlist."));
}

void TestMainWindowOpen::commandLineStream_data()
{
    QTest::addColumn<QString>("peer");    // "rtsp": a server streams a.mp4; "closed": nobody listens
    QTest::addColumn<QString>("url");     // "%1" stands for the peer's port
    QTest::addColumn<QString>("message"); // empty: the stream opens
    QTest::newRow("served") << "rtsp"
                            << "rtsp://127.0.0.1:%1/test" << QString();
    QTest::newRow("nobody listens") << "closed"
                                    << "rtsp://127.0.0.1:%1/test"
                                    << "Connection failed.";
    QTest::newRow("scheme the client lacks") << "none"
                                             << "ftp://127.0.0.1/a.mp4"
                                             << "Unsupported protocol type.";
}

// An address on the command line stays as it is: it gets the Open URL dialog's probe and messages,
// and opens as a stream in the selected window; a failed probe lists nothing.
void TestMainWindowOpen::commandLineStream()
{
    QFETCH(QString, peer);
    QFETCH(QString, url);
    QFETCH(QString, message);
    RtspFixtureProcess server;
    int nPort = 0;
    if (peer != "none") {
        const QString strLaunch =
            "( filesrc location=" + Media("a.mp4") + " ! qtdemux ! h264parse ! rtph264pay name=pay0 pt=96 )";
        QVERIFY(server.start(strLaunch));
        nPort = server.port();
        if (peer == "closed")
            server.stop(); // its port is free again
    }
    const QString strUrl = url.arg(nPort);

    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(dlg.OpenFiles({strUrl}));
    const QList<ShownBox> boxes = TakeBoxes();
    if (!message.isEmpty()) {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].strText, message);
        QVERIFY(dlg.Playlist()->count() == 0);
        QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_CLOSED));
        return;
    }
    QVERIFY(boxes.isEmpty());
    QCOMPARE(PlaylistPaths(dlg.Playlist()), QStringList{strUrl});
    QCOMPARE(EntryInfo(dlg.Playlist(), strUrl).MediaType, int(MEDIA_SOURCE_NET_STREAM));
    QVERIFY(!IsInvalid(dlg.Playlist(), strUrl));
    CPlayWnd* pWnd = Wnd(&dlg, 0);
    QCOMPARE(pWnd->GetMediaType(), int(MEDIA_SOURCE_NET_STREAM));
    QCOMPARE(pWnd->GetFilePath(), strUrl);
    QVERIFY(QTest::qWaitFor([&] { return pWnd->GetPlayState() == PLAY_STATE_PLAYING; }, 10000));
}

void TestMainWindowOpen::openMenuFollowsSyncPlay()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    dlg.On_ShowOpenMenu_OpenBtn();
    QTRY_VERIFY(dlg.OpenMenu()->isVisible());
    QVERIFY(dlg.OpenMenu()->isEnabled());
    CSkinButton* pBtn = dlg.findChild<CSkinButton*>(QStringLiteral("m_pBtnOpenFiles"));
    QVERIFY(pBtn);
    // Just below the button, unless the screen ends first and the menu is moved up to fit.
    const QPoint pt = pBtn->mapToGlobal(QPoint(0, pBtn->height() + 1));
    QCOMPARE(dlg.OpenMenu()->x(), pt.x());
    const int nScreenBottom = dlg.OpenMenu()->screen()->availableGeometry().bottom();
    if (pt.y() + dlg.OpenMenu()->height() - 1 <= nScreenBottom)
        QCOMPARE(dlg.OpenMenu()->y(), pt.y());
    else
        QCOMPARE(dlg.OpenMenu()->geometry().bottom(), nScreenBottom);
    dlg.OpenMenu()->hide();

    dlg.PlayArea()->SetSyncPlay(true);
    dlg.On_ShowOpenMenu_OpenBtn();
    QTRY_VERIFY(dlg.OpenMenu()->isVisible());
    QVERIFY(!dlg.OpenMenu()->isEnabled());
    dlg.OpenMenu()->hide();
    dlg.PlayArea()->SetSyncPlay(false);
}

// ---- Transport -------------------------------------------------------------------------------------

void TestMainWindowOpen::pauseStopAndControls()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(dlg.OpenFiles({Media("a.mp4")}));
    QCOMPARE(dlg.PlayArea()->GetPlayState(), int(PLAY_STATE_PLAYING));

    dlg.On_PlayOrPause();
    QCOMPARE(dlg.PlayArea()->GetPlayState(), int(PLAY_STATE_PAUSED));
    dlg.On_PlayOrPause();
    QCOMPARE(dlg.PlayArea()->GetPlayState(), int(PLAY_STATE_PLAYING));

    QVERIFY(dlg.On_Stop());
    QCOMPARE(dlg.PlayArea()->GetPlayState(), int(PLAY_STATE_STOPPED));
    QVERIFY(!dlg.StopButton()->isEnabled());
    QVERIFY(!dlg.On_Stop());

    // Play after Stop plays the stopped recording again, without a playlist selection.
    QVERIFY(dlg.Playlist()->selectedItems().isEmpty());
    dlg.On_PlayOrPause();
    QCOMPARE(dlg.PlayArea()->GetPlayState(), int(PLAY_STATE_PLAYING));
    QCOMPARE(dlg.PlayArea()->GetFilePathByWndIndex(0), Media("a.mp4"));
    QVERIFY(dlg.StopButton()->isEnabled());
    // A closed window takes the playlist's selection, and there is none.
    QVERIFY(dlg.PlayArea()->CloseByFilePath(Media("a.mp4")));
    dlg.On_PlayOrPause();
    QCOMPARE(dlg.PlayArea()->GetPlayState(), int(PLAY_STATE_CLOSED));
    dlg.Playlist()->item(0)->setSelected(true);
    dlg.On_PlayOrPause();
    QCOMPARE(dlg.PlayArea()->GetPlayState(), int(PLAY_STATE_PLAYING));
    QVERIFY(TakeBoxes().isEmpty());
}

// A stream stopped and played again connects again to the same address, with the same transport and
// port; a stream lost closes its window and leaves no name in the status line.
void TestMainWindowOpen::streamStopPlayAndLoss()
{
    RtspFixtureProcess server;
    QVERIFY(server.start("( filesrc location=" + Media("long.mp4")
                         + " ! qtdemux ! h264parse ! rtph264pay name=pay0 pt=96 )"));
    const QString strUrl = QStringLiteral("rtsp://127.0.0.1:%1/test").arg(server.port());
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(dlg.OpenFiles({strUrl}));
    CPlayWnd* pWnd = Wnd(&dlg, 0);
    QVERIFY(QTest::qWaitFor([&] { return pWnd->GetPlayState() == PLAY_STATE_PLAYING; }, 10000));
    dlg.On_PlayerTimer();
    QCOMPARE(dlg.FileNameLabel()->text(), strUrl);
    const int nMode = pWnd->GetTransmitMode(), nPort = pWnd->GetNetPort();

    QVERIFY(dlg.On_Stop());
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_STOPPED));
    QCOMPARE(pWnd->GetClientId(), -1);
    dlg.On_PlayOrPause();
    QVERIFY(pWnd->GetClientId() >= 0);
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PLAYING));
    QCOMPARE(pWnd->GetFilePath(), strUrl);
    QCOMPARE(pWnd->GetTransmitMode(), nMode);
    QCOMPARE(pWnd->GetNetPort(), nPort);
    // Pictures come over the new connection.
    const DWORD nShownBefore = Vidr_GetCurrentFrameNum(pWnd->GetPort());
    QVERIFY(QTest::qWaitFor([&] { return Vidr_GetCurrentFrameNum(pWnd->GetPort()) > nShownBefore + 5; }, 15000));

    server.kill();
    QVERIFY(QTest::qWaitFor([&] { return pWnd->GetPlayState() == PLAY_STATE_CLOSED; }, 20000));
    QCOMPARE(dlg.FileNameLabel()->text(), QString());
    QCOMPARE(dlg.FileNameLabel()->toolTip(), QString());
    TakeBoxes();
}

void TestMainWindowOpen::speedAndRestore()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(dlg.OpenFiles({Media("a.mp4")}));
    CDlgShow* pArea = dlg.PlayArea();
    QVERIFY(!dlg.On_RestoreCommonSpeed());

    QVERIFY(dlg.On_Fast());
    QVERIFY(dlg.On_Fast());
    QCOMPARE(pArea->GetPlaySpeed(), 2);
    QVERIFY(dlg.On_RestoreCommonSpeed());
    QCOMPARE(pArea->GetPlaySpeed(), 0);

    for (int i = 0; i < 3; ++i)
        QVERIFY(dlg.On_Slow());
    QCOMPARE(pArea->GetPlaySpeed(), -3);
    QVERIFY(dlg.On_RestoreCommonSpeed());
    QCOMPARE(pArea->GetPlaySpeed(), 0);
    QCOMPARE(pArea->GetPlayState(), int(PLAY_STATE_PLAYING));
}

void TestMainWindowOpen::stepsAndGoTo()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(dlg.OpenFiles({Media("a.mp4")}));
    CDlgShow* pArea = dlg.PlayArea();
    QTRY_VERIFY(pArea->IsFileRefCreated());

    QVERIFY(dlg.On_GoToEnd());
    QTRY_COMPARE(pArea->GetCurrentFrameNum(), 99u);
    QVERIFY(dlg.On_GoToBegin());
    dlg.On_PlayOrPause();
    QCOMPARE(pArea->GetPlayState(), int(PLAY_STATE_PAUSED));
    QVERIFY(dlg.On_GoToBegin());
    QTRY_COMPARE(pArea->GetCurrentFrameNum(), 0u);

    QVERIFY(dlg.On_FrameForward());
    QTRY_COMPARE(pArea->GetCurrentFrameNum(), 1u);
    QVERIFY(dlg.On_FrameForward());
    QTRY_COMPARE(pArea->GetCurrentFrameNum(), 2u);
    QVERIFY(dlg.On_FrameBackward());
    QTRY_COMPARE(pArea->GetCurrentFrameNum(), 1u);
    QCOMPARE(pArea->GetPlayState(), int(PLAY_STATE_PAUSED));
    QVERIFY(TakeBoxes().isEmpty());
}

void TestMainWindowOpen::reversePlay()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(dlg.OpenFiles({Media("a.mp4")}));
    CDlgShow* pArea = dlg.PlayArea();
    QTRY_VERIFY(pArea->IsFileRefCreated());
    QVERIFY(dlg.On_ReversePlay());
    QVERIFY(pArea->IsBackPlay());
    QVERIFY(dlg.ReverseButton()->IsSelected());
    QVERIFY(dlg.On_ReversePlay());
    QVERIFY(!pArea->IsBackPlay());
    QVERIFY(!dlg.ReverseButton()->IsSelected());

    // Only while playing or paused, and not in synchronous play; both silently.
    QVERIFY(dlg.On_Stop());
    QVERIFY(!dlg.On_ReversePlay());
    dlg.On_PlayOrPause();
    QCOMPARE(pArea->GetPlayState(), int(PLAY_STATE_PLAYING));
    pArea->SetSyncPlay(true);
    QVERIFY(!dlg.On_ReversePlay());
    pArea->SetSyncPlay(false);
    QVERIFY(TakeBoxes().isEmpty());
}

void TestMainWindowOpen::commandsRefusedWithoutMedia()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    const std::function<bool()> aCommands[] = {
        [&] { return dlg.On_GoToBegin(); },
        [&] { return dlg.On_GoToEnd(); },
        [&] { return dlg.On_FrameForward(); },
        [&] { return dlg.On_FrameBackward(); },
        [&] { return dlg.On_Fast(); },
        [&] { return dlg.On_Slow(); },
        [&] { return dlg.On_ReversePlay(); },
        [&] { return dlg.On_RestoreCommonSpeed(); },
        [&] { return dlg.On_SetPlayProgress(100); },
    };
    for (const auto& command : aCommands)
        QVERIFY(!command());
    // Stopped media refuses them as well.
    QVERIFY(dlg.OpenFiles({Media("a.mp4")}));
    QVERIFY(dlg.On_Stop());
    for (const auto& command : aCommands)
        QVERIFY(!command());
    QVERIFY(TakeBoxes().isEmpty());
}

void TestMainWindowOpen::seek_data()
{
    QTest::addColumn<int>("locateMode");
    QTest::addColumn<int>("value");
    QTest::addColumn<uint>("expected"); // frame (by frame) or second (by time)
    QTest::newRow("frame, middle") << 1 << 32767 << 49u;
    QTest::newRow("frame, very end is the last frame") << 1 << 65535 << 99u;
    QTest::newRow("frame, start") << 1 << 0 << 0u;
    QTest::newRow("time, whole seconds") << 0 << 45000 << 5u; // 8 s x 0.6867 = 5.49
    QTest::newRow("time, start") << 0 << 0 << 0u;
}

void TestMainWindowOpen::seek()
{
    QFETCH(int, locateMode);
    QFETCH(int, value);
    QFETCH(uint, expected);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    dlg.GetPlayerConfig()->PlayLocateMode = locateMode;
    const QString strFile = Media(locateMode ? "a.mp4" : "long.mp4");
    QVERIFY(dlg.OpenFiles({strFile}));
    CDlgShow* pArea = dlg.PlayArea();
    QTRY_VERIFY(pArea->IsFileRefCreated());
    dlg.On_PlayOrPause();
    if (value == 0)
        QVERIFY(dlg.On_GoToEnd());
    QTest::qWait(100);

    QVERIFY(dlg.On_SetPlayProgress(value));
    if (locateMode)
        QTRY_COMPARE(pArea->GetCurrentFrameNum(), expected);
    else
        QTRY_COMPARE(pArea->GetPlayedTime(), expected);
}

void TestMainWindowOpen::seekToCurrentFrameDoesNothing()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    dlg.GetPlayerConfig()->PlayLocateMode = 1;
    QVERIFY(dlg.OpenFiles({Media("a.mp4")}));
    QTRY_VERIFY(dlg.PlayArea()->IsFileRefCreated());
    dlg.On_PlayOrPause();
    QVERIFY(dlg.On_SetPlayProgress(32767));
    QTRY_COMPARE(dlg.PlayArea()->GetCurrentFrameNum(), 49u);
    QVERIFY(!dlg.On_SetPlayProgress(32767));
    QVERIFY(dlg.On_SetPlayProgress(33000));
}

void TestMainWindowOpen::volume_data()
{
    QTest::addColumn<int>("startVolume");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("bySlider");
    QTest::addColumn<int>("newVolume");
    QTest::addColumn<QString>("picture");
    const QString strLoud = QStringLiteral(":/Resources/zhugongjulan_right_volume_2.png");
    const QString strNormal = QStringLiteral(":/Resources/zhugongjulan_right_volume.png");
    QTest::newRow("step up across 100") << 100 << false << false << 105 << strLoud;
    QTest::newRow("step down across 100, muted") << 105 << true << false << 95 << strNormal;
    QTest::newRow("step up across 100, muted") << 100 << true << false << 105 << strLoud;
    QTest::newRow("slider at its value, muted") << 50 << true << true << 50 << strNormal;
    QTest::newRow("plain change") << 40 << false << true << 60 << QString();
}

void TestMainWindowOpen::volume()
{
    QFETCH(int, startVolume);
    QFETCH(bool, muted);
    QFETCH(bool, bySlider);
    QFETCH(int, newVolume);
    QFETCH(QString, picture);
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(dlg.OpenFiles({Media("a.mp4")}));
    dlg.SetMuteAndVolume(muted, startVolume);
    QVERIFY(dlg.On_UpdateCtrlsState());
    const QString strBefore = dlg.MuteButton()->property("picture").toString();

    QVERIFY(bySlider ? dlg.On_SliderSetVolume(newVolume) : dlg.SetVolume(newVolume));
    QVERIFY(!dlg.IsMuted());
    QCOMPARE(dlg.Volume(), newVolume);
    QCOMPARE(dlg.VolumeSlider()->toolTip(), QStringLiteral("Volume: %1%").arg(newVolume));
    QCOMPARE(dlg.MuteButton()->property("picture").toString(), picture.isEmpty() ? strBefore : picture);
    QCOMPARE(SoundWindows(dlg), QList<int>{0});
}

void TestMainWindowOpen::volumeLimitsAndTooltip()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QCOMPARE(dlg.VolumeSlider()->toolTip(), QStringLiteral("Volume: 50%"));
    QVERIFY(!dlg.SetVolume(201));
    QVERIFY(!dlg.SetVolume(-1));
    QVERIFY(!dlg.On_SliderSetVolume(101));
    QCOMPARE(dlg.Volume(), 50);
    QVERIFY(dlg.SetVolume(200));
    QCOMPARE(dlg.Volume(), 200);
}

void TestMainWindowOpen::muteTogglesSelectedWindow()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(dlg.OpenFiles({Media("a.mp4")}));
    QCOMPARE(SoundWindows(dlg), QList<int>{0});
    QVERIFY(dlg.On_Mute());
    QVERIFY(dlg.IsMuted());
    QVERIFY(SoundWindows(dlg).isEmpty());
    QCOMPARE(dlg.MuteButton()->property("picture").toString(),
             QStringLiteral(":/Resources/zhugongjulan_right_mute.png"));
    QVERIFY(dlg.On_Mute());
    QVERIFY(!dlg.IsMuted());
    QCOMPARE(SoundWindows(dlg), QList<int>{0});
}

void TestMainWindowOpen::soundOnlyInSelectedWindow()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    CDlgShow* pArea = dlg.PlayArea();
    pArea->SetPlayWndNum(4);
    QVERIFY(dlg.OpenFiles({Media("a.mp4"), Media("b.mp4"), Media("c.mp4")}));
    QVERIFY(waitFor([&] { return !dlg.HasQueuedOpens(); }));
    QCOMPARE(SoundWindows(dlg), QList<int>{2});

    pArea->On_ChangeSelWnd(0);
    QCOMPARE(SoundWindows(dlg), QList<int>{0});
    // Opening into another window keeps the sound where the selection is.
    OpenInfo d = FileRecord(Media("d.mp4"));
    QVERIFY(dlg.OpenInWindow(3, &d));
    QCOMPARE(SoundWindows(dlg), QList<int>{0});

    QVERIFY(dlg.On_Mute());
    pArea->On_ChangeSelWnd(1);
    QVERIFY(SoundWindows(dlg).isEmpty());
    QVERIFY(dlg.On_Mute());
    QCOMPARE(SoundWindows(dlg), QList<int>{1});

    // Playing a window again (loop single at its end) gives it no sound unless it is selected.
    dlg.SetPlayMode(PLAY_ORDER_REPEAT_ONE);
    QVERIFY(dlg.On_FilePlayEnd(2));
    QCOMPARE(pArea->GetPlayStateByWndIndex(2), int(PLAY_STATE_PLAYING));
    QCOMPARE(SoundWindows(dlg), QList<int>{1});
    QVERIFY(dlg.On_FilePlayEnd(1));
    QCOMPARE(SoundWindows(dlg), QList<int>{1});

    QVERIFY(dlg.SetVolume(80));
    QCOMPARE(SoundWindows(dlg), QList<int>{1});
}

void TestMainWindowOpen::playModeActions()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QCOMPARE(dlg.PlayMode(), 1);
    for (int nMode : {2, 3, 4, 1}) {
        dlg.PlayModeAction(nMode)->trigger();
        QCOMPARE(dlg.PlayMode(), nMode);
    }
    dlg.On_SwitchPlayMode(dlg.findChild<QAction*>(QStringLiteral("m_pActMute")));
    QCOMPARE(dlg.PlayMode(), 1);
}

void TestMainWindowOpen::playModesAtFileEnd_data()
{
    // Playlist entries: a..f files, s a stream, m a missing file, g a file that disappears after it
    // was opened. The ended file is the entry at endedRow, or "a" outside the playlist at -1.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("endedRow");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("expectedFile"); // empty: nothing open in the window
    QTest::addColumn<int>("expectedState");
    QTest::addColumn<QStringList>("invalid");

    using L = QStringList;
    QTest::newRow("single stops") << L{"a", "b"} << 0 << 1 << true << "a" << 3 << L{};
    QTest::newRow("loop single plays again") << L{"a", "b"} << 0 << 3 << true << "a" << 1 << L{};
    QTest::newRow("order opens the next") << L{"a", "b", "c"} << 0 << 2 << true << "b" << 1 << L{};
    QTest::newRow("order skips streams") << L{"a", "s", "b"} << 0 << 2 << true << "b" << 1 << L{};
    QTest::newRow("order passes failing entries") << L{"a", "m", "b"} << 0 << 2 << true << "b" << 1 << L{"m"};
    QTest::newRow("order on the last entry stops") << L{"a", "b"} << 1 << 2 << true << "b" << 3 << L{};
    QTest::newRow("order, only streams after") << L{"a", "b", "s"} << 1 << 2 << true << "b" << 3 << L{};
    QTest::newRow("order, only failures after") << L{"a", "m"} << 0 << 2 << true << "" << 0 << L{"m"};
    QTest::newRow("loop wraps to the first") << L{"a", "b"} << 1 << 4 << true << "a" << 1 << L{};
    QTest::newRow("loop, playlist of one") << L{"a"} << 0 << 4 << true << "a" << 1 << L{};
    QTest::newRow("loop, only streams besides") << L{"s", "a", "s"} << 1 << 4 << true << "a" << 1 << L{};
    QTest::newRow("loop, everything fails") << L{"g", "m", "s"} << 0 << 4 << true << "" << 0 << L{"g", "m"};
    QTest::newRow("ended file not listed") << L{"b"} << -1 << 2 << false << "a" << 1 << L{};
}

void TestMainWindowOpen::playModesAtFileEnd()
{
    QFETCH(QStringList, entries);
    QFETCH(int, endedRow);
    QFETCH(int, mode);
    QFETCH(bool, result);
    QFETCH(QString, expectedFile);
    QFETCH(int, expectedState);
    QFETCH(QStringList, invalid);

    QTemporaryDir scratch;
    auto pathOf = [&](const QString& strToken, int nRow) {
        if (strToken == "s")
            return QStringLiteral("rtsp://127.0.0.1:9/stream%1").arg(nRow);
        if (strToken == "m")
            return scratch.filePath(QStringLiteral("missing%1.mp4").arg(nRow));
        if (strToken == "g")
            return scratch.filePath(QStringLiteral("gone%1.mp4").arg(nRow));
        return Media(strToken + ".mp4");
    };
    TestDlg dlg;
    QVERIFY(Start(dlg));
    for (int i = 0; i < entries.size(); ++i) {
        OpenInfo entry = FileRecord(pathOf(entries[i], i));
        if (entries[i] == "s") {
            entry.MediaType = MEDIA_SOURCE_NET_STREAM;
            QVERIFY(dlg.Playlist()->AddNetStream(&entry));
        } else {
            if (entries[i] == "g")
                QVERIFY(QFile::copy(Media("a.mp4"), entry.FilePath));
            QVERIFY(dlg.Playlist()->AddFile(&entry));
        }
    }
    OpenInfo ended = FileRecord(endedRow >= 0 ? pathOf(entries[endedRow], endedRow) : Media("a.mp4"));
    QVERIFY(dlg.OpenInWindow(0, &ended));
    if (endedRow >= 0 && entries[endedRow] == "g")
        QVERIFY(QFile::remove(ended.FilePath));
    dlg.SetPlayMode(mode);

    QCOMPARE(dlg.On_FilePlayEnd(0), result);
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), expectedState);
    if (expectedState != PLAY_STATE_CLOSED)
        QCOMPARE(dlg.PlayArea()->GetFilePathByWndIndex(0), Media(expectedFile + ".mp4"));
    for (int i = 0; i < entries.size(); ++i)
        QCOMPARE(IsInvalid(dlg.Playlist(), pathOf(entries[i], i)), invalid.contains(entries[i]));
    if (expectedState == PLAY_STATE_PLAYING && mode != PLAY_ORDER_SINGLE)
        QVERIFY(dlg.PlayArea()->GetPlayedTimeByWndIndex(0) <= 1);
    QCOMPARE(SoundWindows(dlg), expectedState == PLAY_STATE_PLAYING ? QList<int>{0} : QList<int>{});
}

void TestMainWindowOpen::playlistOrderAtRealFileEnd()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    dlg.PlayModeAction(PLAY_ORDER_LIST)->trigger();
    QVERIFY(dlg.OpenFiles({Media("short1.mp4"), Media("short2.mp4")}));
    QCOMPARE(dlg.PlayArea()->GetFilePathByWndIndex(0), Media("short1.mp4"));
    QTRY_COMPARE_WITH_TIMEOUT(dlg.PlayArea()->GetFilePathByWndIndex(0), Media("short2.mp4"), 8000);
    QCOMPARE(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_PLAYING));
    // The last entry ends: the window stops.
    QTRY_COMPARE_WITH_TIMEOUT(dlg.PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_STOPPED), 8000);
    QVERIFY(!dlg.StopButton()->isEnabled());
}

QTEST_MAIN(TestMainWindowOpen)
#include "tst_mainwindow_open.moc"
