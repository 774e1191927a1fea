// Jointra over a stand-in file-edit library: the handle object and merge thread, its own button, and
// the dialog's table, checks, progress, stop and exit. Recordings are made by tools/mkrecording.
#include "CClipwrightHandle.h"
#include "CJointraDlg.h"
#include "CLanguageParser.h"
#include "ConfigLocation.h"
#include "FakeClipwright.h"
#include "JointraEntry.h"
#include "MergeList.h"
#include "MergeWidgets.h"
#include "SkinButtons.h"
#include "TestMain.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QPainter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimerEvent>
#include <QtTest>

#include <memory>
#include <thread>

namespace {

// Returns the text that the loaded string file holds for pszKey; a key that is absent yields the
// "<missing>" placeholder, so a failing comparison shows that word instead of silently matching
// another lookup.
QString Lookup(const char* pszKey, const char* pszDefault = "<missing>")
{
    QString str;
    CLanguageParser::FindString(pszKey, str, QLatin1String(pszDefault));
    return str;
}

// What a merge thread reported, recorded on the test's thread: the worker's signal is queued to it,
// so the list is only ever touched by the thread that reads it.
class FinishRecorder : public QObject {
public:
    // Each SigMergeFinish is queued to the thread that owns the recorder, so results grows only
    // while that thread processes events; any wait on results therefore depends on queued events
    // being delivered.
    explicit FinishRecorder(CClipwrightProThread* pThread)
    {
        connect(
            pThread, &CClipwrightProThread::SigMergeFinish, this, [this](bool bState) { results << bState; },
            Qt::QueuedConnection);
    }
    // One entry per report, in arrival order, so a run that reported twice would show two entries
    // and fail a comparison against a one-element list.
    QList<bool> results;
};

// The dialog with its message boxes recorded (questions answered with nAnswer) and a stand-in library.
class TestDlg : public CJointraDlg {
public:
    explicit TestDlg(CClipwrightHandle* pHandle) : m_pFakeHandle(pHandle) {}

    // Every text passed to ShowMessage, oldest first; lstQuestion runs parallel to it and records
    // whether each one was a question.
    QStringList lstMessages;
    QList<bool> lstQuestion;
    // Returned for questions only; 0 declines a question and stops the step that asked it, while
    // plain messages always get 1.
    int nAnswer = 1;

    // Looks up a child by object name, such as "m_pBtnStart", and gives null when no child has
    // that name.
    QWidget* Button(const char* pszName) const { return findChild<QWidget*>(QLatin1String(pszName)); }
    QLineEdit* SaveEdit() const { return m_pEditSavePath; }
    QTableWidget* TableWidget() const { return m_pTableFiles; }
    void SetSavePath(const QString& strPath) { m_pEditSavePath->setText(strPath); }
    // Calls the dialog's start routine directly, without the button; false means one of the checks
    // refused the merge.
    bool Start() { return StartMerge(); }
    // Runs the merge list rebuild on demand, so a changed library answer can be applied to rows
    // that are already in the table.
    void Rebuild() { RebuildMergeList(); }
    // Builds a timer event carrying the dialog's current timer id and hands it straight to
    // timerEvent, so one progress poll runs at once without waiting for the real timer to fire.
    void Tick()
    {
        QTimerEvent event(m_nTimerId);
        timerEvent(&event);
    }
    int TimerId() const { return m_nTimerId; }
    bool Exiting() const { return m_bExiting; }
    // The status picture is a QLabel inside the column-0 cell widget, and its tooltip is the
    // status word; an empty string comes back when the cell has no widget or no label.
    QString StatusTip(int nRow) const
    {
        QWidget* pCell = m_pTableFiles->cellWidget(nRow, 0);
        QLabel* pLabel = pCell ? pCell->findChild<QLabel*>() : nullptr;
        return pLabel ? pLabel->toolTip() : QString();
    }
    QStringList StatusTips() const
    {
        QStringList lst;
        for (int i = 0; i < m_pTableFiles->rowCount(); ++i)
            lst << StatusTip(i);
        return lst;
    }
    // Reads the file name from the column-1 item of each row, so every row must have an item in
    // that column.
    QStringList Names() const
    {
        QStringList lst;
        for (int i = 0; i < m_pTableFiles->rowCount(); ++i)
            lst << m_pTableFiles->item(i, 1)->text();
        return lst;
    }
    // The per-row JOINTRA_INFO is kept as Qt::UserRole data on the column-1 item and is read back
    // as a copy.
    JOINTRA_INFO Record(int nRow) const
    {
        return m_pTableFiles->item(nRow, 1)->data(Qt::UserRole).value<JOINTRA_INFO>();
    }
    // Rewrites only the stored size of one row, so the size rules can be driven to gigabytes
    // without creating files that large.
    void SetRecordSize(int nRow, quint64 nSize)
    {
        JOINTRA_INFO info = Record(nRow);
        info.nFileSize = nSize;
        m_pTableFiles->item(nRow, 1)->setData(Qt::UserRole, QVariant::fromValue(info));
    }
    // Pops the oldest recorded message, or gives an empty string when none is left, which lets a
    // test check that nothing was shown.
    QString TakeMessage() { return lstMessages.isEmpty() ? QString() : lstMessages.takeFirst(); }

protected:
    // Replaces the dialog's message box: each text is recorded, a question is answered with
    // nAnswer and anything else with 1, so no window ever blocks.
    int ShowMessage(const QString& strText, bool bQuestion) override
    {
        lstMessages << strText;
        lstQuestion << bQuestion;
        return bQuestion ? nAnswer : 1;
    }
    CClipwrightHandle* Handle() override { return m_pFakeHandle; }

private:
    CClipwrightHandle* m_pFakeHandle;
};

} // namespace

// ---- The handle object and the merge thread ----------------------------------------------------------

class TestClipwrightHandle : public QObject {
    Q_OBJECT
private slots:
    void wrappers_data();
    void wrappers();
    void createdOnceEvenWithoutHandle();
    void threadRefusesLongDestination();
    void threadReportsOncePerRun_data();
    void threadReportsOncePerRun();
    void deletingThreadWaitsForMerge();
};

// A zero handle must keep every wrapper from calling the library at all; with a handle, a library
// result of 0 maps to true and anything else to false.
void TestClipwrightHandle::wrappers_data()
{
    QTest::addColumn<long>("handle");
    QTest::addColumn<int>("libraryResult");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<int>("expectedCalls");
    QTest::newRow("no handle: no call") << 0L << 0 << false << 0;
    QTest::newRow("library says 0") << 7L << 0 << true << 1;
    QTest::newRow("library says 5") << 7L << 5 << false << 1;
}

void TestClipwrightHandle::wrappers()
{
    QFETCH(long, handle);
    QFETCH(int, libraryResult);
    QFETCH(bool, expected);
    QFETCH(int, expectedCalls);

    int nCalls = 0;
    ClipwrightApi api;
    // Each function counts the call with the comma operator and then returns the row's
    // libraryResult unchanged.
    api.CreateHandle = [&]() { return handle; };
    api.ClearMergeList = [&](long) { return ++nCalls, libraryResult; };
    api.AddToMergeList = [&](long, const char*, int, int) { return ++nCalls, libraryResult; };
    api.MergeFileInList = [&](long, const char*) { return ++nCalls, libraryResult; };
    api.GetPercent = [&](long, int*) { return ++nCalls, libraryResult; };
    api.Stop = [&](long) { return ++nCalls, libraryResult; };
    CClipwrightHandle h(api);

    int nPercent = 0;
    // All five wrappers run once each, so nCalls is 5 when each of them reached the library and 0
    // when none did.
    const bool aResults[] = {h.ClearMergeList(), h.AddToMergeList("/a.mp4", 0, 1000), h.MergeFileInList("/b.mp4"),
                             h.GetPercent(&nPercent), h.Stop()};
    for (bool bResult : aResults)
        QCOMPARE(bResult, expected);
    QCOMPARE(nCalls, 5 * expectedCalls);
}

// CreateHandle answers 0 here, yet the test expects it to be asked exactly once across three
// wrapper calls, and the add, clear and merge functions are never reached.
void TestClipwrightHandle::createdOnceEvenWithoutHandle()
{
    FakeClipwright fake;
    fake.nHandle = 0;
    CClipwrightHandle h(fake.Api());
    QVERIFY(!h.ClearMergeList());
    QVERIFY(!h.AddToMergeList("/a.mp4", 0, 1000));
    QVERIFY(!h.MergeFileInList("/b.mp4"));
    QCOMPARE(fake.nCreate.load(), 1);
    QCOMPARE(fake.nAdd.load() + fake.nClear.load() + fake.nMerge.load(), 0);
}

void TestClipwrightHandle::threadRefusesLongDestination()
{
    FakeClipwright fake;
    CClipwrightHandle h(fake.Api());
    CClipwrightProThread thread(&h);
    FinishRecorder finished(&thread);
    // 1040 bytes with the terminator fit; 1040 without it do not.
    thread.SetSavePath(QLatin1Char('/') + QString(CClipwrightProThread::kMaxPathBytes - 1, QLatin1Char('x')));
    // The first run gets a path of exactly kMaxPathBytes bytes; the thread must report false and
    // never reach the library's merge.
    thread.start();
    QVERIFY(waitFor([&]() { return !finished.results.isEmpty(); }));
    QCOMPARE(finished.results, QList<bool>{false});
    QCOMPARE(fake.nMerge.load(), 0);

    // QThread::start does nothing while the thread is still running, so the first run has to end
    // before the second one can start.
    thread.wait();
    finished.results.clear();
    // One byte shorter, the path plus its terminator fits: the merge reaches the library once and,
    // with the default result of 0, reports true.
    thread.SetSavePath(QLatin1Char('/') + QString(CClipwrightProThread::kMaxPathBytes - 2, QLatin1Char('x')));
    thread.start();
    QVERIFY(waitFor([&]() { return !finished.results.isEmpty(); }));
    QCOMPARE(finished.results, QList<bool>{true});
    QCOMPARE(fake.nMerge.load(), 1);
}

void TestClipwrightHandle::threadReportsOncePerRun_data()
{
    QTest::addColumn<int>("mergeResult");
    QTest::addColumn<bool>("stopMidway");
    QTest::addColumn<bool>("expected");
    QTest::newRow("success") << 0 << false << true;
    QTest::newRow("failure") << 9 << false << false;
    QTest::newRow("stopped") << 0 << true << false;
}

void TestClipwrightHandle::threadReportsOncePerRun()
{
    QFETCH(int, mergeResult);
    QFETCH(bool, stopMidway);
    QFETCH(bool, expected);

    FakeClipwright fake;
    fake.nMergeResult = mergeResult;
    // Only the stopped case holds the merge inside the library, where it stays until Stop is
    // called.
    fake.bHoldMerge = stopMidway;
    CClipwrightHandle h(fake.Api());
    CClipwrightProThread thread(&h);
    FinishRecorder finished(&thread);
    thread.SetSavePath(QStringLiteral("/tmp/out.mp4"));
    thread.start();
    if (stopMidway) {
        // Waiting for bInMerge makes sure Stop lands during the merge; the fake's Stop sets bStop,
        // which ends its wait loop and makes it return nStoppedResult.
        QVERIFY(waitFor([&]() { return fake.bInMerge.load(); }));
        QVERIFY(h.Stop());
    }
    QVERIFY(waitFor([&]() { return !finished.results.isEmpty(); }));
    // After the join, processEvents delivers any report still queued, so matching a one-element
    // list proves the run reported exactly once.
    thread.wait();
    QCoreApplication::processEvents();
    QCOMPARE(finished.results, QList<bool>{expected});
}

void TestClipwrightHandle::deletingThreadWaitsForMerge()
{
    FakeClipwright fake;
    fake.bHoldMerge = true;
    CClipwrightHandle h(fake.Api());
    auto* pThread = new CClipwrightProThread(&h);
    pThread->SetSavePath(QStringLiteral("/tmp/out.mp4"));
    pThread->start();
    QVERIFY(waitFor([&]() { return fake.bInMerge.load(); }));
    // The test thread is about to block inside delete, so the release has to come from another
    // thread, here about 50 ms later.
    std::thread releaser([&]() {
        QThread::msleep(50);
        fake.bRelease = true;
    });
    // The deletion has to block until the library's merge returns; nMergeReturns being 1 straight
    // afterwards shows it waited for the merge and did not leave it running.
    delete pThread;
    QCOMPARE(fake.nMergeReturns.load(), 1);
    // The releaser refers to fake by reference, so it is joined before fake leaves scope.
    releaser.join();
}

// ---- The merge tool's own button ------------------------------------------------------------------------

class TestMergeButton : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void stripSlicing_data();
    void stripSlicing();
    void paintPriority_data();
    void paintPriority();
    void samePictureAndMissingBackground();

private:
    // Holds the strip pictures that this class's tests write and load.
    QTemporaryDir m_dir;
    QString m_strStrip;
};

namespace {

// Tile i of the strip is filled with this colour (a 64-pixel-high strip of 16 pixels wide).
const QColor kTiles[4] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};

// Renders the whole button and reads one pixel inside the icon; its colour names the tile that was
// drawn.
QColor IconPixel(QWidget& widget)
{
    return widget.grab().toImage().pixelColor(5, 5);
}

} // namespace

void TestMergeButton::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A 16 by 64 picture in four bands of 16 pixels, one colour each, so any row of the strip maps
    // to a band by row / 16.
    QImage strip(16, 64, QImage::Format_ARGB32);
    QPainter painter(&strip);
    for (int i = 0; i < 4; ++i)
        painter.fillRect(0, i * 16, 16, 16, kTiles[i]);
    painter.end();
    m_strStrip = m_dir.filePath(QStringLiteral("strip.png"));
    // The saved path is shared by stripSlicing and samePictureAndMissingBackground.
    QVERIFY(strip.save(m_strStrip));
}

void TestMergeButton::stripSlicing_data()
{
    // Each flag drops one tile from the slicing, so the 64-pixel strip is cut into 4, 3 or 2
    // tiles.
    QTest::addColumn<bool>("noDisabled");
    QTest::addColumn<bool>("noHover");
    // The tile each state shows: normal, hover, selected, disabled (-1: drawn as the enabled look).
    QTest::addColumn<QList<int>>("tiles");
    QTest::newRow("all four") << false << false << QList<int>{0, 1, 2, 3};
    // 64 / 3 = 21-pixel tiles, so the tiles do not line up with the colours: the sampled strip row decides.
    QTest::newRow("no hover") << false << true << QList<int>{0, 0, 1, 2};
    QTest::newRow("no disabled") << true << false << QList<int>{0, 1, 2, -1};
    // Two 32-pixel tiles: hover shows tile 0 and selected shows tile 1, sampled at row 32 + 2 =
    // 34, which falls in band 2, blue.
    QTest::newRow("neither") << true << true << QList<int>{0, 0, 1, -1};
}

void TestMergeButton::stripSlicing()
{
    QFETCH(bool, noDisabled);
    QFETCH(bool, noHover);
    QFETCH(QList<int>, tiles);

    Jointra::SkinMergeButton button;
    button.resize(40, 24);
    QVERIFY(button.SetBitmap(m_strStrip, noDisabled, noHover));
    // One flag set gives 64 / 3 = 21-pixel tiles, both set give 64 / 2 = 32 and none gives 16.
    const int nTile = noDisabled + noHover == 1 ? 21 : (noDisabled && noHover ? 32 : 16);
    const auto expectedAt = [&](int nIndex) {
        // The tile is scaled into the icon box at (4, 4): pixel (5, 5) shows the strip row one sixteenth of
        // a tile below the tile's start.
        const int nRow = nIndex * nTile + nTile / 16;
        // Example with 21-pixel tiles: index 1 samples row 21 + 1 = 22, band 22 / 16 = 1, green;
        // index 2 samples row 42 + 1 = 43, band 2, blue. qMin clamps the band to the last colour.
        return kTiles[qMin(nRow / 16, 3)];
    };
    QCOMPARE(IconPixel(button), expectedAt(tiles[0]));
    // Enter marks the button hovered; Leave follows before selecting, because hover would
    // otherwise be drawn in place of the selected tile.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&button, &enter);
    QCOMPARE(IconPixel(button), expectedAt(tiles[1]));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    button.SetSelected(true);
    QCOMPARE(IconPixel(button), expectedAt(tiles[2]));
    button.SetSelected(false);
    button.setEnabled(false);
    // A -1 entry means the disabled button is expected to look like the normal one, so tile 0 is
    // compared instead.
    QCOMPARE(IconPixel(button), expectedAt(tiles[3] < 0 ? tiles[0] : tiles[3]));
}

void TestMergeButton::paintPriority_data()
{
    // Hover outranks selected, a disabled tile outranks both, and without a disabled tile a
    // disabled button keeps drawing its selected look.
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("noDisabled");
    QTest::addColumn<bool>("hover");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<int>("tile");
    QTest::newRow("hover beats selected") << true << false << true << true << 1;
    QTest::newRow("selected") << true << false << false << true << 2;
    QTest::newRow("disabled, hovered and selected") << false << false << true << true << 3;
    QTest::newRow("disabled without a disabled tile") << false << true << false << true << 2;
}

void TestMergeButton::paintPriority()
{
    QFETCH(bool, enabled);
    QFETCH(bool, noDisabled);
    QFETCH(bool, hover);
    QFETCH(bool, selected);
    QFETCH(int, tile);

    Jointra::SkinMergeButton button;
    button.resize(40, 24);
    // With noDisabled the strip has three 16-pixel tiles in 48 rows, so in both layouts each tile
    // covers exactly one band and kTiles[tile] can be compared directly.
    QImage strip(16, noDisabled ? 48 : 64, QImage::Format_ARGB32);
    QPainter painter(&strip);
    for (int i = 0; i < strip.height() / 16; ++i)
        painter.fillRect(0, i * 16, 16, 16, kTiles[i]);
    painter.end();
    // Naming the file by height keeps the 48- and 64-row strips apart from each other and from
    // strip.png.
    const QString strPath = m_dir.filePath(QStringLiteral("strip%1.png").arg(strip.height()));
    QVERIFY(strip.save(strPath));
    QVERIFY(button.SetBitmap(strPath, noDisabled, false));
    if (hover) {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&button, &enter);
    }
    // Hover, selection and enabled state are all set before the grab, so each combination is in
    // place when the button paints.
    button.SetSelected(selected);
    button.setEnabled(enabled);
    QCOMPARE(IconPixel(button), kTiles[tile]);
}

void TestMergeButton::samePictureAndMissingBackground()
{
    Jointra::SkinMergeButton button;
    button.resize(40, 24);
    QVERIFY(button.SetBitmap(m_strStrip, false, false));
    button.SetSelected(true);
    // The same picture again, with other flags: nothing changes, the selection stays.
    QVERIFY(button.SetBitmap(m_strStrip, true, true));
    QVERIFY(button.IsSelected());
    button.setEnabled(false);
    // Still yellow, tile 3: the four-tile slicing from the first load is kept, although the new
    // flags would have dropped the disabled tile.
    QCOMPARE(IconPixel(button), kTiles[3]);
    // A picture that does not exist is refused with false.
    QVERIFY(!button.SetBitmap(m_dir.filePath(QStringLiteral("none.png")), false, false));

    button.setFixedSize(33, 21);
    // A background that fails to load leaves the fixed size alone; the loaded strip then sizes the
    // button to 16 by 16, one tile of the four-tile slicing.
    button.SetBackground(m_dir.filePath(QStringLiteral("none.png")), false, false);
    QCOMPARE(button.size(), QSize(33, 21));
    button.SetBackground(m_strStrip, false, false);
    QCOMPARE(button.size(), QSize(16, 16));
    // A text rectangle of zero width is refused with false.
    QVERIFY(!button.SetCenterText(QStringLiteral("x"), QRect(0, 0, 0, 10), QFont(), Qt::black, Qt::black, Qt::black,
                                  Qt::black));
}

// ---- The merge list's rules, without the dialog ------------------------------------------------------

class TestMergeList : public QObject {
    Q_OBJECT
private slots:
    void rebuild_data();
    void rebuild();
    void rowsDone_data();
    void rowsDone();
};

// Rows as "kind:seconds:bytes": V valid, I not valid, R valid but refused by the library, S valid and
// the destination itself (spelt another way). Each row is a file of its own in a folder made for the
// test; the destination is out.mp4 there unless a row is it or it is empty.
void TestMergeList::rebuild_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("savePathEmpty");
    QTest::addColumn<int>("tableRows"); // -1: as many as the rows
    QTest::addColumn<QList<int>>("merged");
    QTest::addColumn<QList<int>>("refused");
    QTest::addColumn<qulonglong>("totalSize");
    QTest::addColumn<bool>("hasInvalid");
    QTest::addColumn<bool>("destinationIsASource");
    QTest::addColumn<int>("firstRow"); // -1: no first path
    QTest::addColumn<int>("refusal");  // CMergeList::ERefusal
    QTest::addColumn<bool>("tooLarge");
    using R = CMergeList::ERefusal;
    // 2^31 bytes; two such rows add up to exactly 4 GiB, the boundary the size rows test.
    const qulonglong k2G = 2147483648ULL;
    QTest::newRow("all valid, table order")
        << QStringList{"V:10:100", "V:20:200", "V:30:300"} << false << -1 << QList<int>{0, 1, 2} << QList<int>{}
        << 600ULL << false << false << 0 << int(R::None) << false;
    QTest::newRow("a file that is not valid is left out")
        << QStringList{"V:10:100", "I:0:50", "V:30:300"} << false << -1 << QList<int>{0, 2} << QList<int>{} << 400ULL
        << true << false << 0 << int(R::None) << false;
    QTest::newRow("a file the library refuses is left out")
        << QStringList{"V:10:100", "R:20:200", "V:30:300"} << false << -1 << QList<int>{0, 2} << QList<int>{1} << 400ULL
        << true << false << 0 << int(R::None) << false;
    // Row 2 is the first row that is both valid and accepted by the library, so it becomes the
    // first path; the invalid row 0 and the refused row 1 are passed over.
    QTest::newRow("the first merged file decides the container")
        << QStringList{"I:0:10", "R:5:10", "V:20:200", "V:30:300"} << false << -1 << QList<int>{2, 3} << QList<int>{1}
        << 500ULL << true << false << 2 << int(R::None) << false;
    QTest::newRow("one file is too few") << QStringList{"V:10:100", "I:0:10"} << false << -1 << QList<int>{0}
                                         << QList<int>{} << 100ULL << true << false << 0 << int(R::TooFewFiles)
                                         << false;
    QTest::newRow("nothing listed") << QStringList{} << false << -1 << QList<int>{} << QList<int>{} << 0ULL << false
                                    << false << -1 << int(R::TooFewFiles) << false;
    QTest::newRow("the destination is a source")
        << QStringList{"V:10:100", "S:20:200"} << false << -1 << QList<int>{0, 1} << QList<int>{} << 300ULL << false
        << true << 0 << int(R::None) << false;
    // A single row, 101 table rows and no destination: the empty destination is the refusal
    // reported, ahead of the row count and of too few files.
    QTest::newRow("no destination comes first")
        << QStringList{"V:10:100"} << true << 101 << QList<int>{0} << QList<int>{} << 100ULL << false << false << 0
        << int(R::SavePathEmpty) << false;
    // Refusal takes the table's row count as its own argument, so the limit is tested here with
    // only two real rows.
    QTest::newRow("more rows than a merge takes")
        << QStringList{"V:10:100", "V:10:100"} << false << CMergeList::kMaxRows + 1 << QList<int>{0, 1} << QList<int>{}
        << 200ULL << false << false << 0 << int(R::TooManyRows) << false;
    QTest::newRow("as many rows as a merge takes")
        << QStringList{"V:10:100", "V:10:100"} << false << CMergeList::kMaxRows << QList<int>{0, 1} << QList<int>{}
        << 200ULL << false << false << 0 << int(R::None) << false;
    QTest::newRow("4 GB in all is too large")
        << QStringList{"V:10:" + QString::number(k2G), "V:10:" + QString::number(k2G)} << false << -1
        << QList<int>{0, 1} << QList<int>{} << 2 * k2G << false << false << 0 << int(R::None) << true;
    QTest::newRow("a byte under 4 GB is not")
        << QStringList{"V:10:" + QString::number(k2G), "V:10:" + QString::number(k2G - 1)} << false << -1
        << QList<int>{0, 1} << QList<int>{} << 2 * k2G - 1 << false << false << 0 << int(R::None) << false;
    // The refused row's 2 GiB is left out of the total, which comes to 2^31 + 100 bytes.
    QTest::newRow("a refused file does not count to the size")
        << QStringList{"V:10:" + QString::number(k2G), "R:10:" + QString::number(k2G), "V:10:100"} << false << -1
        << QList<int>{0, 2} << QList<int>{1} << k2G + 100 << true << false << 0 << int(R::None) << false;
}

void TestMergeList::rebuild()
{
    QFETCH(QStringList, rows);
    QFETCH(bool, savePathEmpty);
    QFETCH(int, tableRows);
    QFETCH(QList<int>, merged);
    QFETCH(QList<int>, refused);
    QFETCH(qulonglong, totalSize);
    QFETCH(bool, hasInvalid);
    QFETCH(bool, destinationIsASource);
    QFETCH(int, firstRow);
    QFETCH(int, refusal);
    QFETCH(bool, tooLarge);

    // A fresh folder for each data row; "sub" lets a source path be spelt as "sub/../rowN.mp4",
    // which differs as text but names the same file.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    QVector<CMergeList::Row> table;
    QByteArray savePath = savePathEmpty ? QByteArray() : QFile::encodeName(dir.filePath("out.mp4"));
    QSet<QByteArray> refusedPaths;
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList parts = rows.at(i).split(':');
        QCOMPARE(parts.size(), 3);
        const QString strPath = dir.filePath(QStringLiteral("row%1.mp4").arg(i));
        // Every row gets an empty file on disk, so each path and the sub folder really exist.
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        CMergeList::Row row;
        row.bValid = parts.at(0) != "I";
        row.nFileTime = parts.at(1).toUInt();
        row.nFileSize = parts.at(2).toULongLong();
        row.path = QFile::encodeName(strPath);
        if (parts.at(0) == "R")
            refusedPaths.insert(row.path);
        if (parts.at(0) == "S")
            savePath = QFile::encodeName(dir.path() + QStringLiteral("/sub/../row%1.mp4").arg(i));
        table.append(row);
    }

    CMergeList list;
    QList<QPair<QByteArray, int>> offered;
    // The callback stands in for the library's add: it records each path with its end time and
    // accepts it unless it is listed as refused.
    list.Rebuild(table, savePath, [&](const QByteArray& path, int nEndMs) {
        offered.append({path, nEndMs});
        return !refusedPaths.contains(path);
    });
    // Every valid row is offered, in table order, with its length in milliseconds.
    QList<QPair<QByteArray, int>> expectedOffers;
    for (const CMergeList::Row& row : table)
        if (row.bValid)
            expectedOffers.append({row.path, int(row.nFileTime * 1000)});
    QCOMPARE(offered, expectedOffers);

    QCOMPARE(list.MergedRows().toList(), merged);
    QCOMPARE(list.RefusedRows().toList(), refused);
    QCOMPARE(list.Count(), merged.size());
    QCOMPARE(qulonglong(list.TotalSize()), totalSize);
    QCOMPARE(list.HasInvalidFile(), hasInvalid);
    QCOMPARE(list.SavePathIsSource(), destinationIsASource);
    QCOMPARE(list.FirstPath(), firstRow < 0 ? QByteArray() : table.at(firstRow).path);
    // A tableRows of -1 passes the real table size.
    QCOMPARE(int(list.Refusal(tableRows < 0 ? table.size() : tableRows, savePathEmpty)), refusal);
    QCOMPARE(list.TooLarge(), tooLarge);
    QVERIFY(list.FitsInto(totalSize));
    // For any non-zero total, one byte less must not fit; for a total of 0 the unsigned
    // subtraction wraps to the largest value, which fits.
    QCOMPARE(list.FitsInto(totalSize - 1), totalSize == 0 ? true : false);
}

void TestMergeList::rowsDone_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("done");
    // The rows agree with a share of 100 / count percent and done = percent / share, with 0
    // whenever that reaches count: 66 of 3 gives 66 / 33 = 2, and 99 of 3 gives 3, so it reports
    // 0.
    QTest::newRow("start") << 0 << 4 << 0;
    QTest::newRow("just before the first share") << 24 << 4 << 0;
    QTest::newRow("the first share") << 25 << 4 << 1;
    QTest::newRow("three shares") << 75 << 4 << 3;
    QTest::newRow("the last waits for the end") << 100 << 4 << 0;
    QTest::newRow("shares of 33 of three") << 66 << 3 << 2;
    QTest::newRow("99 of three is all shares: the last still waits") << 99 << 3 << 0;
    QTest::newRow("one file") << 50 << 1 << 0;
    QTest::newRow("a hundred files") << 99 << 100 << 99;
    // With 101 files a share is 100 / 101 = 0, and the expected result is 0 rather than a
    // division.
    QTest::newRow("more files than percent") << 50 << 101 << 0;
    QTest::newRow("no files") << 50 << 0 << 0;
}

void TestMergeList::rowsDone()
{
    QFETCH(int, percent);
    QFETCH(int, count);
    QFETCH(int, done);
    QCOMPARE(CMergeList::RowsDone(percent, count), done);
}

// ---- The dialog ------------------------------------------------------------------------------------------

class TestJointraDlg : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stateAfterInit();
    void languageFallback_data();
    void languageFallback();
    void commandLine_data();
    void commandLine();
    void formatFileSize_data();
    void formatFileSize();
    void addingProbesEachFile();
    void noRowsKeepsButtonsDisabled();
    void removeRows();
    void moveRows_data();
    void moveRows();
    void checksBeforeMerge_data();
    void checksBeforeMerge();
    void destinationIsASource_data();
    void destinationIsASource();
    void sizeRulesCountTheMergeListOnly();
    void refusedFileAsksToContinue();
    void mergeSuccessAndFailure_data();
    void mergeSuccessAndFailure();
    void progressPictures_data();
    void progressPictures();
    void stopMidMerge();
    void exitWhileMerging_data();
    void exitWhileMerging();
    void closeStopsAndWaits();

private:
    std::unique_ptr<TestDlg> NewDlg();
    // "GlobalConfig.xml" in the configuration folder, naming the language.
    bool WriteGlobalConfig(const QString& strLanguage);
    QString Recording(int nIndex) const { return m_lstRecordings.at(nIndex); }

    QTemporaryDir m_dir;
    QStringList m_lstRecordings; // five valid recordings of 2 s
    QString m_strJunk;           // not a recording
    // The fake and the handle are both recreated for every test function in init.
    std::unique_ptr<FakeClipwright> m_pFake;
    std::unique_ptr<CClipwrightHandle> m_pHandle;
};

void TestJointraDlg::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Points the configuration folder at the temporary folder, which is where WriteGlobalConfig
    // writes the file the dialog reads.
    SetConfigFolder(m_dir.path());
    for (int i = 0; i < 5; ++i) {
        const QString strPath = m_dir.filePath(QStringLiteral("rec%1.mp4").arg(i));
        QString strError;
        // MakeWithTool fills strError when it fails, so the failure message says why.
        QVERIFY2(MakeWithTool(strPath, {"--container", "mp4", "--frames", "50", "--quiet"}, &strError),
                 qPrintable(strError));
        m_lstRecordings << strPath;
    }
    m_strJunk = m_dir.filePath(QStringLiteral("junk.mp4"));
    QFile junk(m_strJunk);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // 5000 bytes of one letter, which shows in the table as 4.88 KB, since 5000 / 1024 is about
    // 4.883.
    junk.write(QByteArray(5000, 'j'));
}

void TestJointraDlg::init()
{
    // A fresh fake per test function resets every counter and flag to its default, and removing
    // GlobalConfig.xml stops one test's language from carrying into the next.
    m_pFake = std::make_unique<FakeClipwright>();
    m_pHandle = std::make_unique<CClipwrightHandle>(m_pFake->Api());
    QFile::remove(m_dir.filePath(QStringLiteral("GlobalConfig.xml")));
}

void TestJointraDlg::cleanup()
{
    // The handle is released before the fake, because the functions it was built from capture the
    // fake's this.
    m_pHandle.reset();
    m_pFake.reset();
}

std::unique_ptr<TestDlg> TestJointraDlg::NewDlg()
{
    auto pDlg = std::make_unique<TestDlg>(m_pHandle.get());
    // A dialog whose Init fails comes back as null, which callers catch with QVERIFY.
    if (!pDlg->Init(true, 2))
        return nullptr;
    return pDlg;
}

bool TestJointraDlg::WriteGlobalConfig(const QString& strLanguage)
{
    QFile file(m_dir.filePath(QStringLiteral("GlobalConfig.xml")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalConfig>\n"
                              "    <Language>%1</Language>\n</GlobalConfig>\n")
                   .arg(strLanguage)
                   .toUtf8());
    // The result of the flush tells whether the text reached the file; the file is closed when it
    // leaves scope.
    return file.flush();
}

void TestJointraDlg::stateAfterInit()
{
    auto pDlg = NewDlg();
    QVERIFY(pDlg);
    pDlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(pDlg.get()));
    // With no rows, delete, up, down and start stay disabled, while add, browse and open-folder
    // are usable.
    for (const char* pszName : {"m_pBtnDel", "m_pBtnUp", "m_pBtnDown", "m_pBtnStart"})
        QVERIFY2(!pDlg->Button(pszName)->isEnabled(), pszName);
    for (const char* pszName : {"m_pBtnAdd", "m_pBtnBrowse", "m_pBtnOpenDir"})
        QVERIFY2(pDlg->Button(pszName)->isEnabled(), pszName);
    QVERIFY(!pDlg->Button("m_pBtnImport")->isVisible());
    QVERIFY(!pDlg->Button("m_pLabelOutput")->isVisible());
    QCOMPARE(pDlg->size(), QSize(540, 540));
    QCOMPARE(pDlg->TableWidget()->columnCount(), 4);
    QCOMPARE(pDlg->TableWidget()->horizontalHeaderItem(2)->text(), QStringLiteral("Video Length"));
    QVERIFY(pDlg->SaveEdit()->isReadOnly());
    // Escape does not close it.
    QTest::keyClick(pDlg.get(), Qt::Key_Escape);
    QVERIFY(pDlg->isVisible());
    // The handle object is first asked for by a rebuild of the merge list, not by the window.
    QCOMPARE(m_pFake->nClear.load(), 0);
}

void TestJointraDlg::languageFallback_data()
{
    QTest::addColumn<QString>("globalConfig");
    QTest::addColumn<int>("expected");
    QTest::newRow("GlobalConfig says Chinese") << "1" << 1;
    QTest::newRow("GlobalConfig says English") << "2" << 2;
}

void TestJointraDlg::languageFallback()
{
    QFETCH(QString, globalConfig);
    QFETCH(int, expected);
    // Init(false, 0) leaves the language to GlobalConfig, and the dialog, the string parser and
    // Qt's own texts must all agree on it.
    QVERIFY(WriteGlobalConfig(globalConfig));
    TestDlg dlg(m_pHandle.get());
    QVERIFY(dlg.Init(false, 0));
    QCOMPARE(dlg.Language(), expected);
    QCOMPARE(CLanguageParser::GetInstance()->CurrentLanguageType(), expected);
    QCOMPARE(QtOwnTextsLanguage(), expected);
    const QLabel* pSavePath = dlg.findChild<QLabel*>(QStringLiteral("m_pLabelSavePath"));
    // The label's text must be the lookup of its key in that same language.
    QCOMPARE(pSavePath->text(), Lookup("IDS_PlaySetDlg_SavePath"));
    // Reloads string file 2, as main does, so later Lookup calls compare in the language the run
    // started with.
    CLanguageParser::GetInstance()->LoadStringFile(2);
}

void TestJointraDlg::commandLine_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("expected");
    QTest::newRow("2") << "2" << 2;
    QTest::newRow("1") << "1" << 1;
    // 0, -1 and a non-number fall back to GlobalConfig, which this test writes as 1.
    QTest::newRow("0: GlobalConfig") << "0" << 1;
    QTest::newRow("-1: GlobalConfig") << "-1" << 1;
    QTest::newRow("abc: GlobalConfig") << "abc" << 1;
}

void TestJointraDlg::commandLine()
{
    QFETCH(QString, language);
    QFETCH(int, expected);
    QVERIFY(WriteGlobalConfig(QStringLiteral("1")));

    TestDlg dlg(m_pHandle.get());
    // Files in argument order, a missing one skipped, a repeated one listed once.
    const QStringList lstArgs = {language,     Recording(2), m_dir.filePath(QStringLiteral("missing.mp4")),
                                 Recording(0), Recording(1), Recording(2)};
    QVERIFY(StartJointra(dlg, lstArgs));
    QCOMPARE(dlg.Language(), expected);
    QCOMPARE(QtOwnTextsLanguage(), expected);
    QVERIFY(dlg.isVisible());
    // The missing file is skipped, and rec2 keeps its first position even though it is repeated at
    // the end.
    QCOMPARE(dlg.Names(), (QStringList{"rec2.mp4", "rec0.mp4", "rec1.mp4"}));
    // The library's merge list holds one path per listed file, in the same order as the table.
    QCOMPARE(m_pFake->Paths(),
             (QList<QByteArray>{QFile::encodeName(Recording(2)), QFile::encodeName(Recording(0)),
                                QFile::encodeName(Recording(1))}));
    CLanguageParser::GetInstance()->LoadStringFile(2);
}

void TestJointraDlg::formatFileSize_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0") << qint64(0) << "0 B";
    QTest::newRow("1023") << qint64(1023) << "1023 B";
    QTest::newRow("1024") << qint64(1024) << "1.00 KB";
    // 1572864 bytes is 1.5 × 1048576, printed with two decimals.
    QTest::newRow("1.5 MiB") << qint64(1572864) << "1.50 MB";
    QTest::newRow("1 GiB") << qint64(1073741824) << "1.00 GB";
    QTest::newRow("5 GiB") << qint64(5) * 1073741824 << "5.00 GB";
    // 3221225471 is above 2147483647, so it needs 64 bits; divided by 2^30 it is 2.99999999907,
    // which rounds to "3.00 GB".
    QTest::newRow("3 GiB - 1 B, past 32 bits signed") << qint64(3221225471) << "3.00 GB";
}

void TestJointraDlg::formatFileSize()
{
    QFETCH(qint64, size);
    QFETCH(QString, expected);
    QCOMPARE(CJointraDlg::FormatFileSize(size), expected);
}

void TestJointraDlg::addingProbesEachFile()
{
    auto pDlg = NewDlg();
    QVERIFY(pDlg);
    // A sparse 5 GiB file that is no recording: unavailable, its whole size shown.
    const QString strBig = m_dir.filePath(QStringLiteral("big.bin"));
    QFile big(strBig);
    QVERIFY(big.open(QIODevice::WriteOnly));
    // resize makes the file 5 GiB long without writing its content.
    QVERIFY(big.resize(qint64(5) * 1073741824));
    big.close();

    pDlg->AddFiles({Recording(0), m_strJunk, strBig, Recording(1)});
    QTableWidget* pTable = pDlg->TableWidget();
    QCOMPARE(pTable->rowCount(), 4);
    QCOMPARE(pDlg->Names(), (QStringList{"rec0.mp4", "junk.mp4", "big.bin", "rec1.mp4"}));
    QCOMPARE(pTable->item(0, 2)->text(), QStringLiteral("2s"));
    // The junk file has no length, so 0s, and its real size shows as 4.88 KB.
    QCOMPARE(pTable->item(1, 2)->text(), QStringLiteral("0s"));
    QCOMPARE(pTable->item(1, 3)->text(), QStringLiteral("4.88 KB"));
    QCOMPARE(pTable->item(2, 3)->text(), QStringLiteral("5.00 GB"));
    QCOMPARE(pDlg->StatusTips(), (QStringList{"Available", "Unavailable", "Unavailable", "Available"}));
    QVERIFY(pDlg->Record(0).bValid);
    QVERIFY(!pDlg->Record(1).bValid);
    QCOMPARE(pDlg->Record(2).nFileSize, quint64(5) * 1073741824);
    // Only the two recordings go into the merge, and TotalSize adds their real sizes while leaving
    // out the junk file and big.bin.
    QCOMPARE(pDlg->MergeCount(), 2);
    QCOMPARE(pDlg->TotalSize(), quint64(QFileInfo(Recording(0)).size() + QFileInfo(Recording(1)).size()));

    // The same path again adds nothing; another spelling of it is another row.
    pDlg->AddFiles({Recording(0), m_dir.path() + QStringLiteral("/./rec0.mp4")});
    // The exact repeat is ignored, but the "/./" spelling becomes a fifth row named rec0.mp4, so
    // repeats are matched by path text.
    QCOMPARE(pTable->rowCount(), 5);
    QCOMPARE(pTable->item(4, 1)->text(), QStringLiteral("rec0.mp4"));
    // The large file is removed so that it does not stay in the folder shared by the later tests.
    QFile::remove(strBig);
}

void TestJointraDlg::noRowsKeepsButtonsDisabled()
{
    auto pDlg = NewDlg();
    QVERIFY(pDlg);
    // An empty list adds nothing; a single recording then enables all four buttons, start
    // included, even though one file alone cannot be merged.
    pDlg->AddFiles({});
    for (const char* pszName : {"m_pBtnDel", "m_pBtnUp", "m_pBtnDown", "m_pBtnStart"})
        QVERIFY2(!pDlg->Button(pszName)->isEnabled(), pszName);
    pDlg->AddFiles({Recording(0)});
    for (const char* pszName : {"m_pBtnDel", "m_pBtnUp", "m_pBtnDown", "m_pBtnStart"})
        QVERIFY2(pDlg->Button(pszName)->isEnabled(), pszName);
}

void TestJointraDlg::removeRows()
{
    auto pDlg = NewDlg();
    QVERIFY(pDlg);
    pDlg->AddFiles(m_lstRecordings);
    QTableWidget* pTable = pDlg->TableWidget();

    // Delete with nothing selected shows the DeleteFile message and leaves all five rows in place.
    QTest::mouseClick(pDlg->Button("m_pBtnDel"), Qt::LeftButton);
    QCOMPARE(pDlg->TakeMessage(), Lookup("IDS_JointraDlg_DeleteFile"));
    QCOMPARE(pTable->rowCount(), 5);

    // Rows 1 and 3 of five.
    pTable->setSelectionMode(QAbstractItemView::MultiSelection);
    // In MultiSelection each selectRow adds to the selection instead of replacing it; extended
    // selection is restored before the click.
    pTable->selectRow(1);
    pTable->selectRow(3);
    pTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QTest::mouseClick(pDlg->Button("m_pBtnDel"), Qt::LeftButton);
    QCOMPARE(pDlg->Names(), (QStringList{"rec0.mp4", "rec2.mp4", "rec4.mp4"}));
    // The merge list is rebuilt from the three rows that remain.
    QCOMPARE(m_pFake->Paths().size(), 3);
    // A removed file can be added again.
    pDlg->AddFiles({Recording(3)});
    QCOMPARE(pTable->rowCount(), 4);

    pTable->selectAll();
    // Deleting every row empties the table and the library's list and disables the four buttons
    // again.
    QTest::mouseClick(pDlg->Button("m_pBtnDel"), Qt::LeftButton);
    QCOMPARE(pTable->rowCount(), 0);
    for (const char* pszName : {"m_pBtnDel", "m_pBtnUp", "m_pBtnDown", "m_pBtnStart"})
        QVERIFY2(!pDlg->Button(pszName)->isEnabled(), pszName);
    QVERIFY(m_pFake->Paths().isEmpty());
}

void TestJointraDlg::moveRows_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QStringList>("expected");
    // -1 skips the selection checks; asksForOne expects the SelectOneItem message.
    QTest::addColumn<int>("expectedSelection");
    QTest::addColumn<bool>("asksForOne");
    QTest::newRow("up the middle") << 3 << QList<int>{1} << true << QStringList{"rec1.mp4", "rec0.mp4", "rec2.mp4"} << 0
                                   << false;
    QTest::newRow("down the middle") << 3 << QList<int>{1} << false << QStringList{"rec0.mp4", "rec2.mp4", "rec1.mp4"}
                                     << 2 << false;
    QTest::newRow("up the first") << 3 << QList<int>{0} << true << QStringList{"rec0.mp4", "rec1.mp4", "rec2.mp4"} << 0
                                  << false;
    QTest::newRow("down the last") << 3 << QList<int>{2} << false << QStringList{"rec0.mp4", "rec1.mp4", "rec2.mp4"}
                                   << 2 << false;
    // With two rows selected nothing moves, and the dialog asks for a single row instead.
    QTest::newRow("two selected") << 3 << QList<int>{0, 2} << true << QStringList{"rec0.mp4", "rec1.mp4", "rec2.mp4"}
                                  << -1 << true;
    QTest::newRow("one row") << 1 << QList<int>{0} << false << QStringList{"rec0.mp4"} << 0 << false;
}

void TestJointraDlg::moveRows()
{
    QFETCH(int, rows);
    QFETCH(QList<int>, selected);
    QFETCH(bool, up);
    QFETCH(QStringList, expected);
    QFETCH(int, expectedSelection);
    QFETCH(bool, asksForOne);

    auto pDlg = NewDlg();
    QVERIFY(pDlg);
    pDlg->AddFiles(m_lstRecordings.mid(0, rows));
    QTableWidget* pTable = pDlg->TableWidget();
    pTable->setSelectionMode(QAbstractItemView::MultiSelection);
    for (int nRow : selected)
        pTable->selectRow(nRow);
    pTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QTest::mouseClick(pDlg->Button(up ? "m_pBtnUp" : "m_pBtnDown"), Qt::LeftButton);

    QCOMPARE(pDlg->Names(), expected);
    // An empty string here means no message was shown.
    QCOMPARE(pDlg->TakeMessage(), asksForOne ? Lookup("IDS_Jointra_SelectOneItem") : QString());
    if (expectedSelection >= 0) {
        // The moved row stays selected as three items, and its row is where it landed.
        QCOMPARE(pTable->selectedItems().size(), 3);
        QCOMPARE(pTable->selectedItems().first()->row(), expectedSelection);
    }
    // The merge list follows the table, and every row keeps a status picture of its own.
    QList<QByteArray> lstExpected;
    for (const QString& strName : expected)
        lstExpected << QFile::encodeName(m_dir.filePath(strName));
    QCOMPARE(m_pFake->Paths(), lstExpected);
    for (int i = 0; i < pTable->rowCount(); ++i) {
        // The stored nRow follows each row's new position, and every row keeps its own status
        // label.
        QCOMPARE(pDlg->Record(i).nRow, i);
        QCOMPARE(pDlg->StatusTip(i), QStringLiteral("Available"));
    }
}

void TestJointraDlg::checksBeforeMerge_data()
{
    QTest::addColumn<int>("validFiles");
    QTest::addColumn<int>("junkFiles");
    QTest::addColumn<bool>("withDestination");
    QTest::addColumn<QString>("expectedKey");
    QTest::newRow("no destination") << 2 << 0 << false << "IDS_JointraDlg_SavePathEmpty";
    // 2 + 99 = 101 rows exceed the count; with 100 rows the count passes and the InvalidFile
    // question comes next, which nAnswer 0 declines.
    QTest::newRow("101 rows") << 2 << 99 << true << "IDS_JointraDlg_MaxMergeFileCount";
    QTest::newRow("101 rows, no destination first") << 2 << 99 << false << "IDS_JointraDlg_SavePathEmpty";
    QTest::newRow("100 rows pass the count") << 2 << 98 << true << "IDS_JointraDlg_InvalidFile";
    QTest::newRow("one file") << 1 << 0 << true << "IDS_JointraDlg_MinMergeValidFileCount";
    QTest::newRow("one valid of three") << 1 << 2 << true << "IDS_JointraDlg_MinMergeValidFileCount";
}

void TestJointraDlg::checksBeforeMerge()
{
    QFETCH(int, validFiles);
    QFETCH(int, junkFiles);
    QFETCH(bool, withDestination);
    QFETCH(QString, expectedKey);

    QStringList lstFiles = m_lstRecordings.mid(0, validFiles);
    for (int i = 0; i < junkFiles; ++i) {
        const QString strPath = m_dir.filePath(QStringLiteral("junk%1.bin").arg(i));
        // Each copy gets a path of its own, so each one is listed as a separate row.
        QFile::copy(m_strJunk, strPath);
        lstFiles << strPath;
    }
    auto pDlg = NewDlg();
    QVERIFY(pDlg);
    pDlg->nAnswer = 0; // a question stops here
    pDlg->AddFiles(lstFiles);
    if (withDestination)
        pDlg->SetSavePath(m_dir.filePath(QStringLiteral("out.mp4")));
    // A refused start shows exactly one message, never reaches the library, never starts the
    // thread and leaves no output file behind.
    QVERIFY(!pDlg->Start());
    QCOMPARE(pDlg->lstMessages, QStringList{Lookup(qPrintable(expectedKey))});
    QCOMPARE(m_pFake->nMerge.load(), 0);
    QVERIFY(!pDlg->Thread()->isRunning());
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("out.mp4"))));
}

void TestJointraDlg::destinationIsASource_data()
{
    QTest::addColumn<QString>("spelling");
    QTest::newRow("same text") << "%1/rec1.mp4";
    QTest::newRow("with ./ and ..") << "%1/./sub/../rec1.mp4";
    // link.mp4 is a symbolic link to rec1.mp4, made below.
    QTest::newRow("through a link") << "%1/link.mp4";
}

void TestJointraDlg::destinationIsASource()
{
    QFETCH(QString, spelling);
    QDir(m_dir.path()).mkpath(QStringLiteral("sub"));
    QFile::link(Recording(1), m_dir.filePath(QStringLiteral("link.mp4")));
    // The source's bytes are read first, so the test can show afterwards that it was not written
    // to.
    const QByteArray before = [&]() {
        QFile file(Recording(1));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    auto pDlg = NewDlg();
    QVERIFY(pDlg);
    pDlg->AddFiles({Recording(0), Recording(1)});
    pDlg->SetSavePath(spelling.arg(m_dir.path()));
    // However it is spelt, the destination is taken for a source: the save path is cleared and
    // SavePathEmpty is shown.
    QVERIFY(!pDlg->Start());
    QCOMPARE(pDlg->SaveEdit()->text(), QString());
    QCOMPARE(pDlg->lstMessages, QStringList{Lookup("IDS_JointraDlg_SavePathEmpty")});
    QCOMPARE(m_pFake->nMerge.load(), 0);
    QFile file(Recording(1));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QFile::remove(m_dir.filePath(QStringLiteral("link.mp4")));
}

void TestJointraDlg::sizeRulesCountTheMergeListOnly()
{
    // An unplayable 5 GiB file in the table does not make the merge "larger than 4 GB".
    const QString strBig = m_dir.filePath(QStringLiteral("big.bin"));
    {
        QFile big(strBig);
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(qint64(5) * 1073741824));
    }
    auto pDlg = NewDlg();
    QVERIFY(pDlg);
    pDlg->AddFiles({Recording(0), strBig, Recording(1), Recording(2)});
    pDlg->SetSavePath(m_dir.filePath(QStringLiteral("out.mp4")));
    m_pFake->bHoldMerge = true;
    // nAnswer is still 1, so the InvalidFile question about big.bin is answered to go on; it is
    // the only message, and big.bin's 5 GiB is not counted.
    pDlg->OnBtnMergeClicked();
    QVERIFY(pDlg->IsMerging());
    QCOMPARE(pDlg->lstMessages, QStringList{Lookup("IDS_JointraDlg_InvalidFile")});
    QCOMPARE(pDlg->lstQuestion, QList<bool>{true});
    QVERIFY(waitFor([&]() { return m_pFake->bInMerge.load(); }));
    // Releasing lets the held merge return, and the wait then lasts until the dialog has seen it
    // end.
    m_pFake->bRelease = true;
    QVERIFY(waitFor([&]() { return !pDlg->IsMerging(); }));
    QVERIFY(!pDlg->Thread()->isRunning());
    QFile::remove(strBig);
    pDlg->lstMessages.clear();
    // bHoldMerge stays set, but both later starts are refused before they reach the library.
    m_pFake->bRelease = false;

    // Three merged files of 1.5 GiB each: 4.5 GiB (a 32-bit total would have wrapped to 0.5 GiB).
    for (int nRow : {0, 2, 3})
        pDlg->SetRecordSize(nRow, quint64(3) * 536870912);
    QVERIFY(!pDlg->Start());
    QCOMPARE(pDlg->TotalSize(), quint64(9) * 536870912);
    QCOMPARE(pDlg->lstMessages.last(), Lookup("IDS_MainWnd_MergeResultFileLargeThan4G"));

    // More than the disk holds: "No enough space." comes first.
    pDlg->lstMessages.clear();
    // 2^62 bytes in row 0 is more than the disk holds.
    pDlg->SetRecordSize(0, quint64(1) << 62);
    QVERIFY(!pDlg->Start());
    QCOMPARE(pDlg->lstMessages.last(), Lookup("IDS_Global_DiskNotEnough"));
    // nMerge is still 1: only the first start ever reached the library.
    QCOMPARE(m_pFake->nMerge.load(), 1);
}

void TestJointraDlg::refusedFileAsksToContinue()
{
    auto pDlg = NewDlg();
    QVERIFY(pDlg);
    // Any non-zero add result counts as a refusal, and the fake records no path for it.
    m_pFake->nAddResult = 4; // the library refuses every file
    pDlg->AddFiles({Recording(0), Recording(1)});
    QCOMPARE(pDlg->StatusTips(), (QStringList{"Unavailable", "Unavailable"}));
    // The record stays valid: once the library accepts, the next rebuild takes the files.
    QVERIFY(pDlg->Record(0).bValid);
    m_pFake->nAddResult = 0;
    // With the library accepting again, a rebuild takes both rows as they stand.
    pDlg->Rebuild();
    QCOMPARE(pDlg->StatusTips(), (QStringList{"Available", "Available"}));
    QCOMPARE(pDlg->MergeCount(), 2);
}

void TestJointraDlg::mergeSuccessAndFailure_data()
{
    QTest::addColumn<int>("mergeResult");
    QTest::addColumn<QString>("expectedKey");
    QTest::addColumn<QString>("expectedTip");
    QTest::newRow("success") << 0 << "IDS_JointraDlg_MergeSucc"
                             << "Completed";
    QTest::newRow("failure") << 2 << "IDS_JointraDlg_MergeFail"
                             << "Waiting";
}

void TestJointraDlg::mergeSuccessAndFailure()
{
    QFETCH(int, mergeResult);
    QFETCH(QString, expectedKey);
    QFETCH(QString, expectedTip);

    auto pDlg = NewDlg();
    QVERIFY(pDlg);
    m_pFake->nMergeResult = mergeResult;
    // The merge is held inside the library so the dialog can be inspected while it runs.
    m_pFake->bHoldMerge = true;
    pDlg->AddFiles({Recording(0), Recording(1), Recording(2)});
    const QString strOut = m_dir.filePath(QStringLiteral("out.mp4"));
    pDlg->SetSavePath(strOut);
    QTest::mouseClick(pDlg->Button("m_pBtnStart"), Qt::LeftButton);
    QVERIFY(pDlg->IsMerging());
    QVERIFY(waitFor([&]() { return m_pFake->bInMerge.load(); }));
    QCOMPARE(pDlg->StatusTips(), (QStringList{"Waiting", "Waiting", "Waiting"}));
    // During a merge every editing button is disabled, while Start stays usable and now reads
    // Stop.
    for (const char* pszName : {"m_pBtnAdd", "m_pBtnDel", "m_pBtnUp", "m_pBtnDown", "m_pBtnBrowse", "m_pBtnOpenDir"})
        QVERIFY2(!pDlg->Button(pszName)->isEnabled(), pszName);
    QVERIFY(pDlg->Button("m_pBtnStart")->isEnabled());
    QCOMPARE(static_cast<CSkinButton*>(pDlg->Button("m_pBtnStart"))->GetCenterWndText(), Lookup("IDS_JointraDlg_Stop"));
    // A non-zero id means the progress timer is running.
    QVERIFY(pDlg->TimerId() > 0);

    m_pFake->bRelease = true;
    QVERIFY(waitFor([&]() { return !pDlg->IsMerging(); }));
    QCOMPARE(pDlg->lstMessages, QStringList{Lookup(qPrintable(expectedKey))});
    QCOMPARE(pDlg->StatusTips(), (QStringList{expectedTip, expectedTip, expectedTip}));
    // The library must receive the entered destination, in local 8-bit encoding.
    QCOMPARE(QString::fromLocal8Bit(m_pFake->strDestination), strOut);
    // The timer id goes back to 0 once the merge ends.
    QCOMPARE(pDlg->TimerId(), 0);
    QVERIFY(pDlg->Button("m_pBtnAdd")->isEnabled());
    QCOMPARE(static_cast<CSkinButton*>(pDlg->Button("m_pBtnStart"))->GetCenterWndText(),
             Lookup("IDS_JointraDlg_Start"));
}

void TestJointraDlg::progressPictures_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("finished");
    QTest::newRow("32") << 32 << 0;
    // With three files a share is 33 percent: 33 finishes one row, 98 / 33 = 2 rows, and 99 or 100
    // would give all three, which leaves every row Waiting.
    QTest::newRow("33") << 33 << 1;
    QTest::newRow("98") << 98 << 2;
    QTest::newRow("99: the last waits for the end") << 99 << 0;
    QTest::newRow("100") << 100 << 0;
}

void TestJointraDlg::progressPictures()
{
    QFETCH(int, percent);
    QFETCH(int, finished);

    auto pDlg = NewDlg();
    QVERIFY(pDlg);
    m_pFake->bHoldMerge = true;
    pDlg->AddFiles({Recording(0), Recording(1), Recording(2)});
    pDlg->SetSavePath(m_dir.filePath(QStringLiteral("out.mp4")));
    pDlg->OnBtnMergeClicked();
    QVERIFY(pDlg->IsMerging());
    m_pFake->nPercent = percent;
    // One poll reads the fake's nPercent and updates the status pictures from it.
    pDlg->Tick();
    QStringList lstExpected;
    for (int i = 0; i < 3; ++i)
        lstExpected << (i < finished ? "Completed" : "Waiting");
    QCOMPARE(pDlg->StatusTips(), lstExpected);

    // A failing progress call ends the polling, not the merge.
    m_pFake->nPercentResult = 1;
    pDlg->Tick();
    // After the failed poll the timer id is 0, yet the merge is still running.
    QCOMPARE(pDlg->TimerId(), 0);
    QVERIFY(pDlg->IsMerging());
    m_pFake->bRelease = true;
    QVERIFY(waitFor([&]() { return !pDlg->IsMerging(); }));
}

void TestJointraDlg::stopMidMerge()
{
    auto pDlg = NewDlg();
    QVERIFY(pDlg);
    m_pFake->bHoldMerge = true;
    pDlg->AddFiles({Recording(0), Recording(1)});
    pDlg->SetSavePath(m_dir.filePath(QStringLiteral("out.mp4")));
    QTest::mouseClick(pDlg->Button("m_pBtnStart"), Qt::LeftButton);
    QVERIFY(waitFor([&]() { return m_pFake->bInMerge.load(); }));

    // A second click on Start during the merge asks the library to stop exactly once, and the stop
    // hint is shown.
    QTest::mouseClick(pDlg->Button("m_pBtnStart"), Qt::LeftButton);
    QCOMPARE(m_pFake->nStopCalls.load(), 1);
    QCOMPARE(pDlg->HintText(), Lookup("IDS_JointraDlg_STOP"));
    QVERIFY(waitFor([&]() { return !pDlg->IsMerging(); }));
    // A stopped merge shows no message, the rows go back to Available and the hint is cleared.
    QVERIFY(pDlg->lstMessages.isEmpty());
    QCOMPARE(pDlg->StatusTips(), (QStringList{"Available", "Available"}));
    QVERIFY(pDlg->Button("m_pBtnStart")->isEnabled());
    QVERIFY(pDlg->HintText().isEmpty());
}

void TestJointraDlg::exitWhileMerging_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("kept") << 0;
    QTest::newRow("confirmed") << 1;
}

void TestJointraDlg::exitWhileMerging()
{
    QFETCH(int, answer);

    auto pDlg = NewDlg();
    QVERIFY(pDlg);
    pDlg->show();
    m_pFake->bHoldMerge = true;
    pDlg->AddFiles({Recording(0), Recording(1)});
    pDlg->SetSavePath(m_dir.filePath(QStringLiteral("out.mp4")));
    pDlg->OnBtnMergeClicked();
    QVERIFY(pDlg->IsMerging());
    QVERIFY(waitFor([&]() { return m_pFake->bInMerge.load(); }));
    pDlg->nAnswer = answer;
    // Exiting while a merge runs asks the OnExit question and waits for the answer.
    pDlg->On_Exit();
    QCOMPARE(pDlg->lstMessages, QStringList{Lookup("IDS_Jointra_OnExit")});
    if (answer == 0) {
        QVERIFY(pDlg->isVisible());
        QCOMPARE(m_pFake->nStopCalls.load(), 0);
        // Declined: the merge is released and allowed to finish before the dialog is destroyed at
        // the end of the test.
        m_pFake->bRelease = true;
        QVERIFY(waitFor([&]() { return !pDlg->IsMerging(); }));
        return;
    }
    QVERIFY(pDlg->Exiting());
    QCOMPARE(m_pFake->nStopCalls.load(), 1);
    // A second request meanwhile does nothing.
    QVERIFY(!pDlg->On_Exit());
    QCOMPARE(pDlg->lstMessages.size(), 1);
    // Once the stopped merge returns, the window hides without showing any further message.
    QVERIFY(waitFor([&]() { return !pDlg->isVisible(); }));
    QCOMPARE(pDlg->lstMessages.size(), 1);
}

void TestJointraDlg::closeStopsAndWaits()
{
    auto pDlg = NewDlg();
    QVERIFY(pDlg);
    pDlg->show();
    m_pFake->bHoldMerge = true;
    pDlg->AddFiles({Recording(0), Recording(1)});
    pDlg->SetSavePath(m_dir.filePath(QStringLiteral("out.mp4")));
    pDlg->OnBtnMergeClicked();
    QVERIFY(pDlg->IsMerging());
    QVERIFY(waitFor([&]() { return m_pFake->bInMerge.load(); }));
    // The window manager's close: no question, but the merge does not go on unseen.
    pDlg->close();
    QVERIFY(!pDlg->isVisible());
    // Stop may be called more than once; at least one call is required.
    QVERIFY(m_pFake->nStopCalls.load() >= 1);
    // close comes back only after the library's merge has returned and the thread has ended, and
    // the table is empty by then.
    QCOMPARE(m_pFake->nMergeReturns.load(), 1);
    QVERIFY(!pDlg->Thread()->isRunning());
    QCOMPARE(pDlg->TableWidget()->rowCount(), 0);
    // The thread's report, delivered later, shows nothing.
    QCoreApplication::processEvents();
    QVERIFY(pDlg->lstMessages.isEmpty());
    QVERIFY(!pDlg->IsMerging());
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Loads string file 2 before any test runs, since Lookup and the dialog's texts depend on it;
    // if it fails, main exits with 1 without running anything.
    if (!CLanguageParser::GetInstance()->LoadStringFile(2))
        return 1;
    // Runs all four test classes with the command-line arguments and returns their combined
    // result.
    return ExecTestClasses<TestClipwrightHandle, TestMergeButton, TestMergeList, TestJointraDlg>(argc, argv);
}

#include "tst_jointra.moc"
