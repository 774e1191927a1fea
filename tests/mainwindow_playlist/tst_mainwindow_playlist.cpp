// The main window's playlist commands: delete, clear with its question, remove the entries whose files
// are gone, close the windows of a path, show an entry in the file manager, the panel and the search bar
// with its border line and the hot keys after it, and the context, delete and play-mode menus. Real play area, real
// playlist and worker, recordings written by ffmpeg at test time.
#include "CDlgShow.h"
#include "CPlaylist.h"
#include "CPlaylistItem.h"
#include "CPlayWnd.h"
#include "CPlorvexDlg.h"
#include "ConfigLocation.h"
#include "PlayListSearchBar.h"
#include "PlaylistTypes.h"
#include "../mainwindow/MainWindowTestEnv.h"

#include "CLanguageParser.h"
#include "MessageBoxes.h"
#include "SkinButtons.h"
#include "SkinforgeTypes.h"
#include "TextLabel.h"
#include "WidgetsEx.h"

#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>

namespace {

// The main window with its insides reachable and the file manager replaced by a record of the calls.
class TestDlg : public CPlorvexDlg {
public:
    QStringList lstShownInFolder;

    bool ShowFileInFolder(const QString& strFilePath) override
    {
        lstShownInFolder.append(strFilePath);
        return true;
    }

    CDlgShow* PlayArea() const { return m_pDlgShow; }
    CPlaylist* Playlist() const { return m_pPlaylist; }
    PlayListSearchBar* SearchBar() const { return m_pPlayListSearchBar; }
    CSkinButton* SearchButton() const { return m_pBtnSearch; }
    CSkinButton* PlaylistButton() const { return m_pBtnPlaylist; }
    CSkinButton* DeleteButton() const { return m_pBtnListDelete; }
    CSkinButton* PlayModeButton() const { return m_pBtnPlayMode; }
    QWidget* Panel() const { return m_pPlaylistCtrlContainer; }
    QLabel* BottomBorder() const { return m_pLabelListBottomBorder; }
    bool ShowPlaylistFlag() const { return m_bShowPlaylist; }
    QMenuEx* ContextMenu() const { return m_Menus.m_pMenuPlaylistRight; }
    QMenuEx* DeleteMenu() const { return m_Menus.m_pMenuPlaylistDel; }
    QMenuEx* PlayModeMenu() const { return m_Menus.m_pMenuPlayMode; }
    QAction* ActPlayOrPause() const { return m_Menus.m_pActPlayOrPause; }
    QAction* ActDelete() const { return m_Menus.m_pActDelSelFiles; }
    QAction* ActRemoveInvalid() const { return m_Menus.m_pActRemoveInvalidFiles; }
    QAction* ActClear() const { return m_Menus.m_pActClearPlaylist; }
    QAction* ActFolder() const { return m_Menus.m_pActOpenFolderOfFile; }
    QAction* ActKey() const { return m_Menus.m_pActSetSecret; }
    QList<QAction*> PlayModeActions() const
    {
        return {m_Menus.m_pActSinglePlay, m_Menus.m_pActListPlay, m_Menus.m_pActSingleRepeat, m_Menus.m_pActListRepeat};
    }
    void SetPlayMode(int nMode) { m_nPlayMode = nMode; }
    int Volume() const { return m_nVolume; }

    // Takes the play area out of the window's reach (the commands must then refuse) and gives it back.
    CDlgShow* TakePlayArea()
    {
        CDlgShow* p = m_pDlgShow;
        m_pDlgShow = nullptr;
        return p;
    }
    void GiveBackPlayArea(CDlgShow* p) { m_pDlgShow = p; }
};

bool MakeRecording(const QString& strPath, int nSeconds)
{
    return RunFfmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc=size=160x120:rate=25:duration=%1").arg(nSeconds),
                      "-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p", strPath})
        && QFile::exists(strPath);
}

bool WriteFile(const QString& strPath, const QByteArray& data)
{
    QFile f(strPath);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// While it lives, runs the action once on the first modal box shown; closes any modal box after 5 s so
// a fault cannot hang the suite.
class FirstModalWatcher : public QObject {
public:
    explicit FirstModalWatcher(std::function<void(QDialog*)> action = [](QDialog* pBox) { pBox->reject(); })
        : m_action(std::move(action))
    {
        connect(&m_timer, &QTimer::timeout, this, [this]() {
            auto* pBox = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (pBox && pBox->isVisible()) {
                m_timer.stop();
                m_bSeen = true;
                m_action(pBox);
                return;
            }
            if (m_elapsed.elapsed() > 5000) {
                m_timer.stop();
                if (QWidget* pModal = QApplication::activeModalWidget())
                    pModal->close();
            }
        });
        m_elapsed.start();
        m_timer.start(10);
    }
    bool Seen() const { return m_bSeen; }

private:
    std::function<void(QDialog*)> m_action;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    bool m_bSeen = false;
};

void ClickThroughWindow(QWidget* pWidget)
{
    QWidget* pWindow = pWidget->window();
    QWindow* pHandle = pWindow->windowHandle();
    QVERIFY(pHandle);
    QTest::mouseClick(pHandle, Qt::LeftButton, Qt::NoModifier, pWidget->mapTo(pWindow, pWidget->rect().center()));
}

// An entry in an exact state, without a job for the worker (so nothing overwrites it).
Item_FileInfo Entry(const QString& strPath, int nMediaType, bool bReady, bool bEncrypt = false)
{
    Item_FileInfo info;
    info.FilePath = strPath;
    info.MediaType = nMediaType;
    info.IsFileInfoReady = bReady;
    info.IsEncrypt = bEncrypt;
    return info;
}

QStringList Paths(CPlaylist* pList)
{
    QStringList lst;
    for (int i = 0; i < pList->count(); ++i) {
        OpenInfo info;
        if (pList->GetOpenInfoByIndex(i, &info))
            lst.append(info.FilePath);
    }
    return lst;
}

QStringList ShownPaths(CPlaylist* pList)
{
    QStringList lst;
    for (int i = 0; i < pList->count(); ++i) {
        OpenInfo info;
        if (!pList->item(i)->isHidden() && pList->GetOpenInfoByIndex(i, &info))
            lst.append(info.FilePath);
    }
    return lst;
}

void SelectRows(CPlaylist* pList, const QList<int>& rows)
{
    pList->clearSelection();
    for (int nRow : rows)
        pList->item(nRow)->setSelected(true);
}

QList<int> RowsOf(const QString& strSpec)
{
    QList<int> rows;
    for (const QString& str : strSpec.split(QLatin1Char(','), Qt::SkipEmptyParts))
        rows.append(str.toInt());
    return rows;
}

// A key pressed as the user does: into the window, which hands it to its focus widget.
void KeyThroughWindow(QWidget* pWindow, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(pWindow->windowHandle(), key, modifiers);
}

QColor BorderPixel(QLabel* pLabel, int x)
{
    return pLabel->pixmap(Qt::ReturnByValue).toImage().pixelColor(x, 0);
}

} // namespace

class TestMainWindowPlaylist : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void refusals_data();
    void refusals();
    void deleteSelection();
    void removingAnEntryClosesItsWindows();
    void closeByPathInSyncPlay();
    void clearAsksFirst_data();
    void clearAsksFirst();
    void clearEmptyListAsksNothing();
    void removeInvalid_data();
    void removeInvalid();
    void removeInvalidAfterTheWorker();
    void fileLocation_data();
    void fileLocation();
    void showHidePanel();
    void searchBarAndBorder();
    void timeSearchThroughTheBar();
    void hotKeysAfterSearch_data();
    void hotKeysAfterSearch();
    void contextMenu_data();
    void contextMenu();
    void contextMenuFromRightPress();
    void deleteMenu_data();
    void deleteMenu();
    void playModeMenu_data();
    void playModeMenu();
    void entryTextsShowWhole_data();
    void entryTextsShowWhole();

private:
    TestDlg* NewWindow();
    bool OpenIn(TestDlg* pDlg, int nWnd, const QString& strPath);

    QTemporaryDir m_Media;
    QString m_strA;
    QString m_strB;
    QString m_strOdd; // blanks, a comma and quotes in the name
    MainWindowTestEnv m_env;
    TestDlg* m_pDlg = nullptr;
};

void TestMainWindowPlaylist::initTestCase()
{
    QVERIFY(m_Media.isValid());
    m_strA = m_Media.filePath(QStringLiteral("door a.mp4"));
    m_strB = m_Media.filePath(QStringLiteral("garage b.mp4"));
    m_strOdd = m_Media.filePath(QStringLiteral("yard, \"north\" 1.mp4"));
    // Long enough that a window still plays when a slow (sanitizer) run reaches its checks.
    if (!MakeRecording(m_strA, 30))
        QSKIP("ffmpeg cannot write the recordings here");
    QVERIFY(QFile::copy(m_strA, m_strB));
    QVERIFY(QFile::copy(m_strA, m_strOdd));
}

void TestMainWindowPlaylist::cleanupTestCase() {}

void TestMainWindowPlaylist::init()
{
    m_env.Begin();
}

void TestMainWindowPlaylist::cleanup()
{
    delete m_pDlg;
    m_pDlg = nullptr;
    m_env.End();
}

TestDlg* TestMainWindowPlaylist::NewWindow()
{
    m_pDlg = new TestDlg;
    if (!m_pDlg->Init())
        return nullptr;
    m_pDlg->move(0, 0);
    m_pDlg->show();
    if (!QTest::qWaitForWindowExposed(m_pDlg))
        return nullptr;
    m_pDlg->PlayArea()->SetPlayWndNum(4);
    return m_pDlg;
}

bool TestMainWindowPlaylist::OpenIn(TestDlg* pDlg, int nWnd, const QString& strPath)
{
    OpenInfo info;
    info.MediaType = MEDIA_SOURCE_FILE;
    info.FilePath = strPath;
    return pDlg->PlayArea()->OpenAndPlay(nWnd, &info)
        && pDlg->PlayArea()->GetPlayStateByWndIndex(nWnd) == PLAY_STATE_PLAYING;
}

// ---- Refusals ---------------------------------------------------------------------------------------

void TestMainWindowPlaylist::refusals_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("delete") << "delete";
    QTest::newRow("clear") << "clear";
    QTest::newRow("remove invalid") << "invalid";
    QTest::newRow("close by path") << "close";
    QTest::newRow("file location") << "folder";
}

// Without the play area every command ends with false and touches neither the list nor the windows.
void TestMainWindowPlaylist::refusals()
{
    QFETCH(QString, command);
    TestDlg* pDlg = NewWindow();
    QVERIFY(pDlg);
    CPlaylist* pList = pDlg->Playlist();
    QVERIFY(OpenIn(pDlg, 0, m_strA));
    Item_FileInfo missing = Entry(m_Media.filePath(QStringLiteral("gone.mp4")), MEDIA_SOURCE_FILE, true);
    Item_FileInfo a = Entry(m_strA, MEDIA_SOURCE_FILE, true);
    QVERIFY(pList->AddItem(&a));
    QVERIFY(pList->AddItem(&missing));
    SelectRows(pList, {0});

    FirstModalWatcher watcher;
    CDlgShow* pArea = pDlg->TakePlayArea();
    bool bResult = true;
    if (command == "delete")
        bResult = pDlg->On_DelSelFiles();
    else if (command == "clear")
        bResult = pDlg->On_ClearPlaylist();
    else if (command == "invalid")
        bResult = pDlg->On_ClearInvalidFiles();
    else if (command == "close")
        bResult = pDlg->On_CloseByFilePath(m_strA);
    else if (command == "folder")
        bResult = pDlg->On_OpenCurFileFolder();
    pDlg->GiveBackPlayArea(pArea);

    QVERIFY(!bResult);
    QVERIFY(!watcher.Seen());
    QCOMPARE(pList->count(), 2);
    QCOMPARE(pArea->GetPlayStateByWndIndex(0), int(PLAY_STATE_PLAYING));
    QVERIFY(pDlg->lstShownInFolder.isEmpty());
}

// ---- Delete and close by path ----------------------------------------------------------------------

void TestMainWindowPlaylist::deleteSelection()
{
    TestDlg* pDlg = NewWindow();
    QVERIFY(pDlg);
    CPlaylist* pList = pDlg->Playlist();
    CDlgShow* pArea = pDlg->PlayArea();
    for (const QString& str : {m_strA, m_strB, m_strOdd}) {
        OpenInfo info;
        info.FilePath = str;
        QVERIFY(pList->AddFile(&info));
    }
    QVERIFY(OpenIn(pDlg, 0, m_strA));
    QVERIFY(OpenIn(pDlg, 1, m_strA));
    QVERIFY(OpenIn(pDlg, 2, m_strB));
    QVERIFY(OpenIn(pDlg, 3, m_strOdd));

    // Nothing selected: nothing goes, nothing closes.
    pList->clearSelection();
    QVERIFY(pDlg->On_DelSelFiles());
    QCOMPARE(pList->count(), 3);

    // The first and third entries: both windows of the first close, the third's window closes, the
    // second entry and its window stay. No question is asked.
    FirstModalWatcher watcher;
    SelectRows(pList, {0, 2});
    QVERIFY(pDlg->On_DelSelFiles());
    QVERIFY(!watcher.Seen());
    QCOMPARE(Paths(pList), QStringList{m_strB});
    QCOMPARE(pArea->GetPlayStateByWndIndex(0), int(PLAY_STATE_CLOSED));
    QCOMPARE(pArea->GetPlayStateByWndIndex(1), int(PLAY_STATE_CLOSED));
    QCOMPARE(pArea->GetPlayStateByWndIndex(2), int(PLAY_STATE_PLAYING));
    QCOMPARE(pArea->GetPlayStateByWndIndex(3), int(PLAY_STATE_CLOSED));
    // The removed entries' jobs left the worker's queue with them.
    QVERIFY(!pList->GetThumbWorker()->QueuedFiles().contains(m_strA));
    QVERIFY(!pList->GetThumbWorker()->QueuedFiles().contains(m_strOdd));
}

// The playlist reports every removal (also its own entry's remove button) to close-by-path.
void TestMainWindowPlaylist::removingAnEntryClosesItsWindows()
{
    TestDlg* pDlg = NewWindow();
    QVERIFY(pDlg);
    CPlaylist* pList = pDlg->Playlist();
    Item_FileInfo a = Entry(m_strA, MEDIA_SOURCE_FILE, true);
    Item_FileInfo b = Entry(m_strB, MEDIA_SOURCE_FILE, true);
    QVERIFY(pList->AddItem(&a));
    QVERIFY(pList->AddItem(&b));
    QVERIFY(OpenIn(pDlg, 0, m_strB));
    QVERIFY(OpenIn(pDlg, 3, m_strB));
    QVERIFY(OpenIn(pDlg, 1, m_strA));

    QVERIFY(pList->RemoveByIndex(1));
    QCOMPARE(pDlg->PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_CLOSED));
    QCOMPARE(pDlg->PlayArea()->GetPlayStateByWndIndex(3), int(PLAY_STATE_CLOSED));
    QCOMPARE(pDlg->PlayArea()->GetPlayStateByWndIndex(1), int(PLAY_STATE_PLAYING));

    // A path no window shows closes nothing and is no failure.
    QVERIFY(pDlg->On_CloseByFilePath(m_Media.filePath(QStringLiteral("elsewhere.mp4"))));
    QCOMPARE(pDlg->PlayArea()->GetPlayStateByWndIndex(1), int(PLAY_STATE_PLAYING));
}

void TestMainWindowPlaylist::closeByPathInSyncPlay()
{
    TestDlg* pDlg = NewWindow();
    QVERIFY(pDlg);
    CDlgShow* pArea = pDlg->PlayArea();
    QVERIFY(OpenIn(pDlg, 0, m_strA));
    QVERIFY(OpenIn(pDlg, 1, m_strA));
    QVERIFY(OpenIn(pDlg, 2, m_strB));
    QVERIFY(pArea->SetSyncPlay(true));

    // A path no window shows leaves synchronous play alone.
    QVERIFY(pDlg->On_CloseByFilePath(m_Media.filePath(QStringLiteral("elsewhere.mp4"))));
    QVERIFY(pDlg->IsSyncPlay());

    QVERIFY(pDlg->On_CloseByFilePath(m_strA));
    QCOMPARE(pArea->GetPlayStateByWndIndex(0), int(PLAY_STATE_CLOSED));
    QCOMPARE(pArea->GetPlayStateByWndIndex(1), int(PLAY_STATE_CLOSED));
    QVERIFY(pArea->GetPlayStateByWndIndex(2) != PLAY_STATE_CLOSED);
    if (pDlg->IsSyncPlay()) {
        // Ending synchronous play is the synchronous-play command's work; until it is there the
        // command cannot end it.
        QVERIFY(!pDlg->On_SyncPlay());
        QSKIP("the synchronous-play command is not built yet: its end before the close is unchecked");
    }
    QVERIFY(!pDlg->IsSyncPlay());
}

// ---- Clear -------------------------------------------------------------------------------------------

void TestMainWindowPlaylist::clearAsksFirst_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("OK") << "OK" << true;
    QTest::newRow("Cancel") << "Cancel" << false;
    QTest::newRow("Escape") << "Escape" << false;
    QTest::newRow("close control") << "Close" << false;
}

void TestMainWindowPlaylist::clearAsksFirst()
{
    QFETCH(QString, answer);
    QFETCH(bool, cleared);
    TestDlg* pDlg = NewWindow();
    QVERIFY(pDlg);
    CPlaylist* pList = pDlg->Playlist();
    CDlgShow* pArea = pDlg->PlayArea();
    for (const QString& str : {m_strA, m_strB}) {
        OpenInfo info;
        info.FilePath = str;
        QVERIFY(pList->AddFile(&info));
    }
    Item_FileInfo stream = Entry(QStringLiteral("rtsp://127.0.0.1:554/cam"), MEDIA_SOURCE_NET_STREAM, false);
    QVERIFY(pList->AddItem(&stream));
    QVERIFY(OpenIn(pDlg, 0, m_strA));
    QVERIFY(OpenIn(pDlg, 2, m_strB));

    QString strText, strTitle;
    bool bAsked = false;
    bool bListIntactWhileAsking = false;
    FirstModalWatcher watcher([&](QDialog* pDialog) {
        auto* pBox = qobject_cast<CustomMessageBox*>(pDialog);
        if (!pBox) {
            pDialog->reject();
            return;
        }
        bAsked = true;
        strText = pBox->GetText();
        strTitle = pBox->GetTitle();
        // The question comes before anything is touched.
        bListIntactWhileAsking = pList->count() == 3 && pArea->GetPlayStateByWndIndex(0) == PLAY_STATE_PLAYING;
        if (answer == "OK")
            ClickThroughWindow(pBox->GetOKButton());
        else if (answer == "Cancel")
            ClickThroughWindow(pBox->GetCancelButton());
        else if (answer == "Close")
            ClickThroughWindow(pBox->GetCloseButton());
        else
            QTest::keyClick(pBox, Qt::Key_Escape);
    });
    const bool bResult = pDlg->On_ClearPlaylist();

    QVERIFY(bAsked);
    QVERIFY(bListIntactWhileAsking);
    QCOMPARE(strText, QStringLiteral("The file list will be cleared. Continue?"));
    QCOMPARE(strTitle, QStringLiteral("Hint"));
    QCOMPARE(bResult, cleared);
    if (cleared) {
        QCOMPARE(pList->count(), 0);
        QCOMPARE(pArea->GetPlayStateByWndIndex(0), int(PLAY_STATE_CLOSED));
        QCOMPARE(pArea->GetPlayStateByWndIndex(2), int(PLAY_STATE_CLOSED));
        QVERIFY(!pList->GetThumbWorker()->QueuedFiles().contains(m_strA));
        QVERIFY(!pList->GetThumbWorker()->QueuedFiles().contains(m_strB));
    } else {
        QCOMPARE(Paths(pList), (QStringList{m_strA, m_strB, QStringLiteral("rtsp://127.0.0.1:554/cam")}));
        QCOMPARE(pArea->GetPlayStateByWndIndex(0), int(PLAY_STATE_PLAYING));
        QCOMPARE(pArea->GetPlayStateByWndIndex(2), int(PLAY_STATE_PLAYING));
    }
}

void TestMainWindowPlaylist::clearEmptyListAsksNothing()
{
    TestDlg* pDlg = NewWindow();
    QVERIFY(pDlg);
    FirstModalWatcher watcher;
    QVERIFY(!pDlg->On_ClearPlaylist());
    QTest::qWait(50);
    QVERIFY(!watcher.Seen());
}

// ---- Remove invalid ------------------------------------------------------------------------------

void TestMainWindowPlaylist::removeInvalid_data()
{
    QTest::addColumn<QString>("file"); // "good", "missing" (never existed or deleted), "junk"
    QTest::addColumn<int>("mediaType");
    QTest::addColumn<bool>("read");       // the worker has reported on it
    QTest::addColumn<bool>("failedOpen"); // marked invalid by a failed open
    QTest::addColumn<bool>("stays");

    QTest::newRow("read file") << "good" << int(MEDIA_SOURCE_FILE) << true << false << true;
    QTest::newRow("read file that failed to open") << "good" << int(MEDIA_SOURCE_FILE) << true << true << true;
    QTest::newRow("read file, deleted since") << "missing" << int(MEDIA_SOURCE_FILE) << true << false << false;
    QTest::newRow("file still waiting for the worker") << "good" << int(MEDIA_SOURCE_NONE) << false << false << true;
    QTest::newRow("missing file waiting for the worker")
        << "missing" << int(MEDIA_SOURCE_NONE) << false << false << false;
    QTest::newRow("file the worker could not read") << "junk" << int(MEDIA_SOURCE_NONE) << true << false << false;
    QTest::newRow("stream") << "stream" << int(MEDIA_SOURCE_NET_STREAM) << false << false << true;
    QTest::newRow("stream that failed to open") << "stream" << int(MEDIA_SOURCE_NET_STREAM) << false << true << true;
}

void TestMainWindowPlaylist::removeInvalid()
{
    QFETCH(QString, file);
    QFETCH(int, mediaType);
    QFETCH(bool, read);
    QFETCH(bool, failedOpen);
    QFETCH(bool, stays);
    TestDlg* pDlg = NewWindow();
    QVERIFY(pDlg);
    CPlaylist* pList = pDlg->Playlist();

    QString strPath;
    if (file == "good")
        strPath = m_strB;
    else if (file == "missing")
        strPath = m_Media.filePath(QStringLiteral("deleted.mp4"));
    else if (file == "junk")
        strPath = m_Media.filePath(QStringLiteral("junk.mp4"));
    else
        strPath = QStringLiteral("http://127.0.0.1:8080/live");
    if (file == "junk")
        QVERIFY(WriteFile(strPath, QByteArray(4096, 'x')));

    // The entry under test between two that stay, one of them playing (nothing is closed).
    Item_FileInfo first = Entry(m_strA, MEDIA_SOURCE_FILE, true);
    Item_FileInfo entry = Entry(strPath, mediaType, read);
    Item_FileInfo last = Entry(m_strOdd, MEDIA_SOURCE_FILE, true);
    QVERIFY(pList->AddItem(&first));
    QVERIFY(pList->AddItem(&entry));
    QVERIFY(pList->AddItem(&last));
    if (failedOpen) {
        CPlaylistItem* pEntry = pList->GetEntryWidget(1);
        Item_FileInfo info;
        pEntry->GetFileInfo(&info);
        info.IsInvalid = true;
        pEntry->SetFileInfo(&info);
    }
    QVERIFY(OpenIn(pDlg, 0, m_strA));

    QVERIFY(pDlg->On_ClearInvalidFiles());
    const QStringList expected = stays ? QStringList{m_strA, strPath, m_strOdd} : QStringList{m_strA, m_strOdd};
    QCOMPARE(Paths(pList), expected);
    QCOMPARE(pDlg->PlayArea()->GetPlayStateByWndIndex(0), int(PLAY_STATE_PLAYING));
}

// The same through the real worker: what it reports decides, and what it has not read yet stays.
void TestMainWindowPlaylist::removeInvalidAfterTheWorker()
{
    TestDlg* pDlg = NewWindow();
    QVERIFY(pDlg);
    CPlaylist* pList = pDlg->Playlist();
    const QString strJunk = m_Media.filePath(QStringLiteral("junk2.mp4"));
    const QString strEmpty = m_Media.filePath(QStringLiteral("empty.mp4"));
    const QString strGone = m_Media.filePath(QStringLiteral("gone2.mp4"));
    QVERIFY(WriteFile(strJunk, QByteArray(8192, '\x17')));
    QVERIFY(WriteFile(strEmpty, QByteArray()));
    const QString strDoomed = m_Media.filePath(QStringLiteral("doomed.mp4"));
    QVERIFY(QFile::copy(m_strA, strDoomed));

    const QStringList lstAdded{m_strA, strJunk, strEmpty, strGone, strDoomed};
    for (const QString& str : lstAdded) {
        OpenInfo info;
        info.FilePath = str;
        QVERIFY(pList->AddFile(&info));
    }
    auto allRead = [&]() {
        for (int i = 0; i < pList->count(); ++i) {
            OpenInfo info;
            if (!pList->GetOpenInfoByIndex(i, &info) || !info.IsFileInfoReady)
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allRead(), 30000);
    QVERIFY(QFile::remove(strDoomed));

    // One more that exists and has not been read (added without a job, as if still queued).
    Item_FileInfo waiting = Entry(m_strB, MEDIA_SOURCE_NONE, false);
    QVERIFY(pList->AddItem(&waiting));

    QVERIFY(pDlg->On_ClearInvalidFiles());
    QCOMPARE(Paths(pList), (QStringList{m_strA, m_strB}));
}

// ---- File location -------------------------------------------------------------------------------

void TestMainWindowPlaylist::fileLocation_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<int>("expected"); // the row whose path the file manager gets, -1 none
    QTest::newRow("nothing selected") << "" << -1;
    QTest::newRow("two selected") << "0,1" << -1;
    QTest::newRow("one file") << "1" << 1;
    QTest::newRow("blanks, comma and quotes in the name") << "2" << 2;
}

void TestMainWindowPlaylist::fileLocation()
{
    QFETCH(QString, rows);
    QFETCH(int, expected);
    TestDlg* pDlg = NewWindow();
    QVERIFY(pDlg);
    CPlaylist* pList = pDlg->Playlist();
    const QStringList lstPaths{m_strA, m_strB, m_strOdd};
    for (const QString& str : lstPaths) {
        Item_FileInfo info = Entry(str, MEDIA_SOURCE_FILE, true);
        QVERIFY(pList->AddItem(&info));
    }
    SelectRows(pList, RowsOf(rows));

    const bool bResult = pDlg->On_OpenCurFileFolder();
    QCOMPARE(bResult, expected >= 0);
    if (expected < 0)
        QVERIFY(pDlg->lstShownInFolder.isEmpty());
    else
        QCOMPARE(pDlg->lstShownInFolder, QStringList{lstPaths[expected]});
}

// ---- Panel and search bar ------------------------------------------------------------------------

void TestMainWindowPlaylist::showHidePanel()
{
    TestDlg* pDlg = NewWindow();
    QVERIFY(pDlg);
    QVERIFY(pDlg->Panel()->isVisible());
    QVERIFY(pDlg->ShowPlaylistFlag());
    const QString strShownPicture = pDlg->PlaylistButton()->property("picture").toString();

    QVERIFY(pDlg->On_ShowHidePlaylist());
    QVERIFY(!pDlg->Panel()->isVisible());
    QVERIFY(!pDlg->ShowPlaylistFlag());
    QCOMPARE(pDlg->PlaylistButton()->property("picture").toString(),
             QStringLiteral(":/Resources/zhugongjulan_left_playlist_unfolder.png"));
    QCOMPARE(pDlg->PlaylistButton()->toolTip(), QStringLiteral("Show Playlist"));

    // Through the control bar's button, back again.
    ClickThroughWindow(pDlg->PlaylistButton());
    QVERIFY(pDlg->Panel()->isVisible());
    QVERIFY(pDlg->ShowPlaylistFlag());
    QCOMPARE(pDlg->PlaylistButton()->property("picture").toString(), strShownPicture);
    QCOMPARE(pDlg->PlaylistButton()->toolTip(), QStringLiteral("Hide Playlist"));
}

void TestMainWindowPlaylist::searchBarAndBorder()
{
    TestDlg* pDlg = NewWindow();
    QVERIFY(pDlg);
    CPlaylist* pList = pDlg->Playlist();
    for (const QString& str : {m_strA, m_strB, m_strOdd}) {
        Item_FileInfo info = Entry(str, MEDIA_SOURCE_FILE, true);
        QVERIFY(pList->AddItem(&info));
    }
    QVERIFY(!pDlg->SearchBar()->isVisible());

    // Shown by the search button: the line is dark up to the button and lit under it.
    ClickThroughWindow(pDlg->SearchButton());
    QVERIFY(pDlg->SearchBar()->isVisible());
    QVERIFY(pDlg->SearchButton()->IsSelected());
    // The cursor is in the name field at once: what is typed goes there.
    QCOMPARE(pDlg->focusWidget(), pDlg->SearchBar()->GetNameEdit());
    KeyThroughWindow(pDlg, Qt::Key_G);
    QCOMPARE(pDlg->SearchBar()->GetNameEdit()->text(), QStringLiteral("g"));
    const int nBarWidth = pDlg->SearchBar()->width();
    const int nButtonWidth = pDlg->SearchButton()->width();
    QCOMPARE(nBarWidth, pDlg->Panel()->width());
    QCOMPARE(nButtonWidth, 30);
    QLabel* pBorder = pDlg->BottomBorder();
    QCOMPARE(pBorder->pixmap(Qt::ReturnByValue).size(), QSize(nBarWidth, 1));
    const QColor dark(19, 22, 24), lit(82, 99, 107);
    const int nFirstLit = nBarWidth - nButtonWidth + 1;
    QCOMPARE(BorderPixel(pBorder, 0), dark);
    QCOMPARE(BorderPixel(pBorder, nFirstLit - 1), dark);
    QCOMPARE(BorderPixel(pBorder, nFirstLit), lit);
    QCOMPARE(BorderPixel(pBorder, nBarWidth - 1), lit);
    // The lit part sits under the search button.
    const int nButtonLeft = pDlg->SearchButton()->mapTo(pDlg->Panel(), QPoint(0, 0)).x();
    QVERIFY2(qAbs(nButtonLeft - nFirstLit) <= 1, qPrintable(QString::number(nButtonLeft)));

    // A search hides entries; hiding the bar shows all again and darkens the whole line.
    pDlg->SearchBar()->GetNameEdit()->setText(QStringLiteral("garage"));
    QVERIFY(pDlg->SearchBar()->On_SearchByFileName());
    QCOMPARE(ShownPaths(pList), QStringList{m_strB});
    ClickThroughWindow(pDlg->SearchButton());
    QVERIFY(!pDlg->SearchBar()->isVisible());
    QVERIFY(!pDlg->SearchButton()->IsSelected());
    QCOMPARE(ShownPaths(pList), (QStringList{m_strA, m_strB, m_strOdd}));
    QCOMPARE(pBorder->pixmap(Qt::ReturnByValue).size(), QSize(nBarWidth, 1));
    for (int x : {0, nFirstLit - 1, nFirstLit, nBarWidth - 1})
        QCOMPARE(BorderPixel(pBorder, x), dark);

    // And lit again when shown again, the cursor in the field of the mode it was left in.
    QVERIFY(pDlg->SearchBar()->SetSearchMode(PlayListSearchBar::SEARCH_MODE_TIME));
    QVERIFY(pDlg->On_ShowSearchBar());
    QCOMPARE(BorderPixel(pBorder, nBarWidth - 1), lit);
    QCOMPARE(pDlg->focusWidget(), pDlg->SearchBar()->GetTimeEdit());
}

// The bar hands its time over only while it is being emitted: the window's wiring must deliver it then.
void TestMainWindowPlaylist::timeSearchThroughTheBar()
{
    TestDlg* pDlg = NewWindow();
    QVERIFY(pDlg);
    CPlaylist* pList = pDlg->Playlist();
    auto ranged = [](const QString& strPath, int nStartHour, int nEndHour) {
        Item_FileInfo info = Entry(strPath, MEDIA_SOURCE_FILE, true);
        VIDR_SYSTEM_TIME* apTimes[] = {&info.FileTimeRange.stStartTime, &info.FileTimeRange.stEndTime};
        for (VIDR_SYSTEM_TIME* p : apTimes) {
            p->dwYear = 2016;
            p->dwMon = 3;
            p->dwDay = 3;
            p->dwMin = 0;
            p->dwSec = 0;
            p->dwMs = 0;
        }
        info.FileTimeRange.stStartTime.dwHour = nStartHour;
        info.FileTimeRange.stEndTime.dwHour = nEndHour;
        return info;
    };
    Item_FileInfo a = ranged(m_strA, 9, 10), b = ranged(m_strB, 10, 11), c = ranged(m_strOdd, 12, 13);
    QVERIFY(pList->AddItem(&a));
    QVERIFY(pList->AddItem(&b));
    QVERIFY(pList->AddItem(&c));
    QVERIFY(pDlg->On_ShowSearchBar());
    QVERIFY(pDlg->SearchBar()->SetSearchMode(PlayListSearchBar::SEARCH_MODE_TIME));
    pDlg->SearchBar()->GetTimeEdit()->setDateTime(QDateTime(QDate(2016, 3, 3), QTime(10, 42, 0)));
    QVERIFY(pDlg->SearchBar()->On_SearchByGlobalTime());
    QCOMPARE(ShownPaths(pList), QStringList{m_strB});
}

void TestMainWindowPlaylist::hotKeysAfterSearch_data()
{
    QTest::addColumn<bool>("timeField");
    QTest::addColumn<QString>("leave"); // how the field is left
    for (bool bTime : {false, true}) {
        const char* pszField = bTime ? "time field" : "name field";
        for (const char* pszLeave : {"search button", "playlist hidden", "picture", "Esc"})
            QTest::addRow("%s, %s", pszField, pszLeave) << bTime << QString::fromLatin1(pszLeave);
    }
    QTest::newRow("name field, empty window of the grid") << false << QStringLiteral("grid");
    QTest::newRow("name field, playlist's empty part") << false << QStringLiteral("playlist");
}

// Open the search, click into a field, type, then leave the field: by closing the search (its button, or
// the playlist with it), a click on the picture, the grid or the playlist, or Esc. Every key then reaches
// the hot keys, and none goes into the field.
void TestMainWindowPlaylist::hotKeysAfterSearch()
{
    QFETCH(bool, timeField);
    QFETCH(QString, leave);
    TestDlg* pDlg = NewWindow();
    QVERIFY(pDlg);
    CDlgShow* pArea = pDlg->PlayArea();
    QVERIFY(OpenIn(pDlg, 0, m_strA));
    QTRY_VERIFY_WITH_TIMEOUT(pArea->IsFileRefCreated(), 20000);
    PlayListSearchBar* pBar = pDlg->SearchBar();

    ClickThroughWindow(pDlg->SearchButton());
    QVERIFY(pBar->isVisible());
    if (timeField) {
        ClickThroughWindow(pBar->GetShowTimeButton());
        // A time in the middle of every section, so that Up changes whichever section the click chose
        // (the field starts at the present, and Up does nothing on a section at its top, 23 h say).
        pBar->GetTimeEdit()->setDateTime(QDateTime(QDate(2016, 3, 3), QTime(10, 42, 30)));
    }
    QWidget* pField = timeField ? static_cast<QWidget*>(pBar->GetTimeEdit()) : pBar->GetNameEdit();
    QVERIFY(pField->isVisible());
    ClickThroughWindow(pField);
    QCOMPARE(pDlg->focusWidget(), pField);
    // While the field has the cursor it takes what is typed, Space and the arrows included.
    if (timeField) {
        const QDateTime dtBefore = pBar->GetTimeEdit()->dateTime();
        KeyThroughWindow(pDlg, Qt::Key_Up);
        QVERIFY(pBar->GetTimeEdit()->dateTime() != dtBefore);
    } else {
        for (Qt::Key key : {Qt::Key_W, Qt::Key_M, Qt::Key_Space, Qt::Key_1})
            KeyThroughWindow(pDlg, key);
        QCOMPARE(pBar->GetNameEdit()->text(), QStringLiteral("wm 1"));
    }
    QCOMPARE(pArea->GetPlayState(), int(PLAY_STATE_PLAYING));

    auto wnd = [pArea](int nIndex) -> QWidget* {
        for (CPlayWnd* p : pArea->findChildren<CPlayWnd*>())
            if (p->GetSubWndIndex() == nIndex)
                return p;
        return nullptr;
    };
    const bool bCloses = leave == QLatin1String("search button") || leave == QLatin1String("playlist hidden");
    if (leave == QLatin1String("search button"))
        ClickThroughWindow(pDlg->SearchButton());
    else if (leave == QLatin1String("playlist hidden"))
        ClickThroughWindow(pDlg->PlaylistButton());
    else if (leave == QLatin1String("picture"))
        ClickThroughWindow(wnd(0));
    else if (leave == QLatin1String("grid"))
        ClickThroughWindow(wnd(3));
    else if (leave == QLatin1String("playlist"))
        ClickThroughWindow(pDlg->Playlist()); // it holds no entry: all of it is empty
    else
        KeyThroughWindow(pDlg, Qt::Key_Escape);
    QCOMPARE(pField->isVisible(), !bCloses);
    QVERIFY(!pField->hasFocus());
    if (leave == QLatin1String("grid")) // the click chose that window: the first is chosen again for the keys
        ClickThroughWindow(wnd(0));
    const QString strName = pBar->GetNameEdit()->text();
    const QDateTime dtTyped = pBar->GetTimeEdit()->dateTime();

    KeyThroughWindow(pDlg, Qt::Key_Space);
    QCOMPARE(pArea->GetPlayState(), int(PLAY_STATE_PAUSED));
    const unsigned int nFrame = pArea->GetCurrentFrameNum();
    KeyThroughWindow(pDlg, Qt::Key_Right);
    QTRY_COMPARE_WITH_TIMEOUT(pArea->GetCurrentFrameNum(), nFrame + 1, 20000);
    const int nVolume = pDlg->Volume();
    KeyThroughWindow(pDlg, Qt::Key_Up);
    QCOMPARE(pDlg->Volume(), nVolume + 10);
    KeyThroughWindow(pDlg, Qt::Key_C, Qt::ControlModifier);
    bool bSetA = false, bSetB = false;
    unsigned int nA = 0, nB = 0;
    QVERIFY(pArea->GetRepeatPointA(&bSetA, &nA));
    QVERIFY(pArea->GetRepeatPointB(&bSetB, &nB));
    QVERIFY(bSetA && bSetB);
    QCOMPARE(nA, nFrame + 1);
    KeyThroughWindow(pDlg, Qt::Key_Space);
    QCOMPARE(pArea->GetPlayState(), int(PLAY_STATE_PLAYING));

    // Nothing went into the fields.
    QCOMPARE(pBar->GetNameEdit()->text(), strName);
    QCOMPARE(pBar->GetTimeEdit()->dateTime(), dtTyped);
}

// ---- Menus ---------------------------------------------------------------------------------------------

void TestMainWindowPlaylist::contextMenu_data()
{
    QTest::addColumn<QString>("rows"); // over: 0 file A, 1 file B, 2 stream, 3 encrypted file
    QTest::addColumn<bool>("folderAndPlay");
    QTest::addColumn<bool>("del");
    QTest::addColumn<bool>("key");
    QTest::newRow("nothing selected") << "" << false << false << false;
    QTest::newRow("one file") << "0" << true << true << false;
    QTest::newRow("one stream") << "2" << false << true << false;
    QTest::newRow("two files") << "0,1" << false << true << false;
    QTest::newRow("one encrypted file") << "3" << true << true << true;
    QTest::newRow("file and encrypted file") << "1,3" << false << true << true;
}

void TestMainWindowPlaylist::contextMenu()
{
    QFETCH(QString, rows);
    QFETCH(bool, folderAndPlay);
    QFETCH(bool, del);
    QFETCH(bool, key);
    TestDlg* pDlg = NewWindow();
    QVERIFY(pDlg);
    CPlaylist* pList = pDlg->Playlist();
    Item_FileInfo a = Entry(m_strA, MEDIA_SOURCE_FILE, true), b = Entry(m_strB, MEDIA_SOURCE_FILE, true),
                  s = Entry(QStringLiteral("rtsp://127.0.0.1:8554/test"), MEDIA_SOURCE_NET_STREAM, false),
                  e = Entry(m_strOdd, MEDIA_SOURCE_FILE, true, true);
    for (Item_FileInfo* p : {&a, &b, &s, &e})
        QVERIFY(pList->AddItem(p));
    SelectRows(pList, RowsOf(rows));
    // The two entries the command does not touch keep whatever they had.
    pDlg->ActRemoveInvalid()->setVisible(true);
    pDlg->ActClear()->setVisible(false);

    const QPoint pt(120, 140);
    QVERIFY(pDlg->On_ShowPlaylistRightMenu(pt));
    QTRY_VERIFY(pDlg->ContextMenu()->isVisible());
    QCOMPARE(pDlg->ActFolder()->isVisible(), folderAndPlay);
    QCOMPARE(pDlg->ActPlayOrPause()->isVisible(), folderAndPlay);
    QCOMPARE(pDlg->ActDelete()->isVisible(), del);
    QCOMPARE(pDlg->ActKey()->isVisible(), key);
    QVERIFY(pDlg->ActRemoveInvalid()->isVisible());
    QVERIFY(!pDlg->ActClear()->isVisible());
    QCOMPARE(pDlg->ContextMenu()->pos(), pt);
    pDlg->ContextMenu()->hide();
}

// A right press on an entry selects it and pops the menu up at the press, through the window's wiring.
void TestMainWindowPlaylist::contextMenuFromRightPress()
{
    TestDlg* pDlg = NewWindow();
    QVERIFY(pDlg);
    CPlaylist* pList = pDlg->Playlist();
    Item_FileInfo a = Entry(m_strA, MEDIA_SOURCE_FILE, true),
                  s = Entry(QStringLiteral("rtsp://127.0.0.1:8554/test"), MEDIA_SOURCE_NET_STREAM, false);
    QVERIFY(pList->AddItem(&a));
    QVERIFY(pList->AddItem(&s));
    pList->clearSelection();
    const QPoint ptInView = pList->visualItemRect(pList->item(1)).center();
    QTest::mousePress(pList->viewport(), Qt::RightButton, Qt::NoModifier, ptInView);
    QTRY_VERIFY(pDlg->ContextMenu()->isVisible());
    QCOMPARE(pList->selectedItems().size(), 1);
    QCOMPARE(pList->selectedItems().first(), pList->item(1));
    QVERIFY(!pDlg->ActFolder()->isVisible()); // a stream has no folder
    QVERIFY(pDlg->ActDelete()->isVisible());
    QCOMPARE(pDlg->ContextMenu()->pos(), pList->viewport()->mapToGlobal(ptInView));
    pDlg->ContextMenu()->hide();
}

void TestMainWindowPlaylist::deleteMenu_data()
{
    QTest::addColumn<bool>("selected");
    QTest::newRow("with a selection") << true;
    QTest::newRow("without a selection") << false;
}

void TestMainWindowPlaylist::deleteMenu()
{
    QFETCH(bool, selected);
    TestDlg* pDlg = NewWindow();
    QVERIFY(pDlg);
    CPlaylist* pList = pDlg->Playlist();
    Item_FileInfo a = Entry(m_strA, MEDIA_SOURCE_FILE, true);
    QVERIFY(pList->AddItem(&a));
    SelectRows(pList, selected ? QList<int>{0} : QList<int>{});

    ClickThroughWindow(pDlg->DeleteButton());
    QTRY_VERIFY(pDlg->DeleteMenu()->isVisible());
    QCOMPARE(pDlg->ActDelete()->isVisible(), selected);
    QVERIFY(pDlg->ActRemoveInvalid()->isVisible());
    QVERIFY(pDlg->ActClear()->isVisible());
    QCOMPARE(pDlg->DeleteMenu()->pos(), pDlg->DeleteButton()->mapToGlobal(QPoint(0, pDlg->DeleteButton()->height())));
    pDlg->DeleteMenu()->hide();
}

void TestMainWindowPlaylist::playModeMenu_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("sync");
    QTest::addColumn<int>("checked"); // index into Single, Order, Repeat One, Repeat All
    QTest::newRow("single") << 1 << false << 0;
    QTest::newRow("order") << 2 << false << 1;
    QTest::newRow("repeat one") << 3 << false << 2;
    QTest::newRow("repeat all") << 4 << false << 3;
    QTest::newRow("unknown value") << 9 << false << 0;
    QTest::newRow("synchronous play") << 2 << true << 1;
}

void TestMainWindowPlaylist::playModeMenu()
{
    QFETCH(int, mode);
    QFETCH(bool, sync);
    QFETCH(int, checked);
    TestDlg* pDlg = NewWindow();
    QVERIFY(pDlg);
    // Start from another choice so the command's own check is seen.
    const QList<QAction*> actions = pDlg->PlayModeActions();
    actions[(checked + 1) % 4]->setChecked(true);
    pDlg->SetPlayMode(mode);
    if (sync)
        QVERIFY(pDlg->PlayArea()->SetSyncPlay(true));

    ClickThroughWindow(pDlg->PlayModeButton());
    QTRY_VERIFY(pDlg->PlayModeMenu()->isVisible());
    for (int i = 0; i < actions.size(); ++i)
        QCOMPARE(actions[i]->isChecked(), i == checked);
    QCOMPARE(pDlg->PlayModeMenu()->isEnabled(), !sync);
    QCOMPARE(pDlg->PlayModeMenu()->pos(),
             pDlg->PlayModeButton()->mapToGlobal(QPoint(0, pDlg->PlayModeButton()->height())));
    pDlg->PlayModeMenu()->hide();
    if (sync)
        pDlg->PlayArea()->SetSyncPlay(false);
}

// ---- Texts of the entries --------------------------------------------------------------------------

void TestMainWindowPlaylist::entryTextsShowWhole_data()
{
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<bool>("smallest"); // the smallest window size, else the size the window starts at
    QTest::newRow("English") << false << false;
    QTest::newRow("English, smallest window") << false << true;
    QTest::newRow("Chinese") << true << false;
    QTest::newRow("Chinese, smallest window") << true << true;
}

void TestMainWindowPlaylist::entryTextsShowWhole()
{
    QFETCH(bool, chinese);
    QFETCH(bool, smallest);
    TestDlg* pDlg = NewWindow();
    QVERIFY(pDlg);
    if (chinese)
        QVERIFY(pDlg->On_ChangeLanguageCN_EN());
    if (smallest)
        pDlg->resize(CPlorvexDlg::MIN_WND_SIZE);
    CPlaylist* pList = pDlg->Playlist();
    // Underscores and letters that reach below the line, in both scripts; a stream's long URL.
    const QStringList lstNames = {QStringLiteral("own_enc.own"), QStringLiteral("lonq3725_gjpy.mp4"),
                                  QStringLiteral("\u76d1\u63a7_\u5f55\u50cf_gjpqy.mp4")};
    for (const QString& strName : lstNames) {
        Item_FileInfo info = Entry(m_Media.filePath(strName), MEDIA_SOURCE_FILE, true);
        info.FileDuration = 3599;
        info.FileSize = 1234567;
        QVERIFY(pList->AddItem(&info));
    }
    QTRY_VERIFY(pList->isVisible());
    for (int i = 0; i < pList->count(); ++i) {
        CPlaylistItem* pEntry = pList->GetEntryWidget(i);
        QVERIFY(pEntry);
        // The longest time an entry shows, and the remove button that the pointer brings.
        PlayProgressInfo progress;
        progress.PlayedTime = 3598;
        progress.FileTime = 3599;
        QVERIFY(pEntry->SetPlayProgress(&progress));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(pEntry, &enter);
        QTRY_VERIFY(pEntry->GetRemoveButton()->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

        const QRect rcButton = pEntry->GetRemoveButton()->geometry();
        QVERIFY(pEntry->rect().contains(rcButton));
        const QList<TextLabel*> labels = pEntry->findChildren<TextLabel*>();
        QCOMPARE(labels.size(), 3);
        for (TextLabel* pLabel : labels) {
            const QString strText = pLabel->text();
            const QFontMetrics fm(pLabel->font());
            const QRect rcLabel = pLabel->geometry();
            // Whole from the top of the tallest letter to the bottom of the underscore, inside the entry.
            QVERIFY2(rcLabel.height() >= fm.height(),
                     qPrintable(QStringLiteral("%1: %2 < %3").arg(strText).arg(rcLabel.height()).arg(fm.height())));
            QVERIFY2(pEntry->rect().contains(rcLabel), qPrintable(strText));
            // The name is elided to its width on purpose; every other text is whole and free of the button.
            if (strText == pEntry->GetFileNameText() || strText.contains(QChar(0x2026)))
                continue;
            const QRect rcText(rcLabel.topLeft(), QSize(fm.horizontalAdvance(strText), rcLabel.height()));
            QVERIFY2(rcLabel.width() >= rcText.width(),
                     qPrintable(QStringLiteral("%1: %2 < %3 in %4")
                                    .arg(strText)
                                    .arg(rcLabel.width())
                                    .arg(rcText.width())
                                    .arg(pEntry->width())));
            QVERIFY2(!rcText.intersects(rcButton), qPrintable(strText));
        }
        QCOMPARE(pEntry->GetFileTimeText(), QStringLiteral("00:59:58/00:59:59"));
    }
}

QTEST_MAIN(TestMainWindowPlaylist)
#include "tst_mainwindow_playlist.moc"
