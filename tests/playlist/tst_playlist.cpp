// The playlist: entry texts and pictures, the view's limits, keys, removal, drag and drop, search, the
// information and thumbnail worker on the real playback library, and the configuration round trip.
#include <QtTest>

#include <QApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QRegularExpressionValidator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

#include "CLanguageParser.h"
#include "CPlayHelper.h"
#include "CPlaylist.h"
#include "CPlaylistItem.h"
#include "FolderFiles.h"
#include "GetThumbThread.h"
#include "MessageBoxes.h"
#include "PlayListSearchBar.h"
#include "PlaylistConfig.h"
#include "SkinButtons.h"
#include "TestSupport.h"
#include "Vidarun.h"

// Exercises the playlist view, its entry widgets, the search bar, the background information and
// thumbnail worker and the configuration helpers through Qt Test, each test slot building its own
// objects and checking what they return, signal and draw. Shared state is small: initTestCase
// makes a temporary folder and three ffmpeg clips that later worker tests read, and cleanup runs
// after every slot to flush deferred deletions and reload language file 2. Worker results travel
// to the list by queued delivery, so several tests deliberately run no event loop: the worker then
// holds one uncollected result while its later jobs stay queued, which fixes the queue state those
// tests assert. The helpers in the anonymous namespace build requests, read back entry records and
// stand in for the play windows and a slow GUI.
Q_DECLARE_METATYPE(VIDR_SYSTEM_TIME)
Q_DECLARE_METATYPE(VIDR_SYSTEM_TIME*)
Q_DECLARE_METATYPE(OpenInfo)

namespace {

// Fills every field as given, with no range check, and zeroes the milliseconds; the searches below
// compare whole times, so the zero keeps results exact.
VIDR_SYSTEM_TIME MakeTime(int y, int mo, int d, int h, int mi, int s)
{
    VIDR_SYSTEM_TIME t;
    t.dwYear = y;
    t.dwMon = mo;
    t.dwDay = d;
    t.dwHour = h;
    t.dwMin = mi;
    t.dwSec = s;
    t.dwMs = 0;
    return t;
}

// Generates a synthetic test pattern with ffmpeg at 25 frames a second, so "320x240" for 3 seconds
// gives 75 frames of MPEG-4; the result is whatever RunFfmpeg reports, which initTestCase requires
// to be true.
bool MakeClip(const QString& strPath, const QString& strSize, int nSeconds)
{
    return RunFfmpeg(QStringList() << "-f"
                                   << "lavfi"
                                   << "-i" << QString("testsrc=size=%1:rate=25").arg(strSize) << "-t"
                                   << QString::number(nSeconds) << "-c:v"
                                   << "mpeg4"
                                   << "-pix_fmt"
                                   << "yuv420p" << strPath);
}

// Any request whose media type is not MEDIA_SOURCE_NET_STREAM is sent to AddFile by keys(), so
// this type is what makes it a file request there.
OpenInfo FileRequest(const QString& strPath, const QString& strKey = QString())
{
    OpenInfo st;
    st.MediaType = MEDIA_SOURCE_NONE;
    st.FilePath = strPath;
    st.DecryptKey = strKey;
    return st;
}

// The defaults are those of the first add in the duplicate-stream row; that row's second add
// passes mode 0 and port 8554 so a changed record would show.
OpenInfo StreamRequest(const QString& strUrl, int nMode = 1, int nPort = 554)
{
    OpenInfo st;
    st.MediaType = MEDIA_SOURCE_NET_STREAM;
    st.FilePath = strUrl;
    st.TransmitMode = nMode;
    st.Port = nPort;
    return st;
}

// A row without an entry widget yields a default record rather than a crash, so checks on a row
// that has gone simply see defaults.
Item_FileInfo RecordOf(CPlaylist& list, int nRow)
{
    Item_FileInfo st;
    if (CPlaylistItem* p = list.GetEntryWidget(nRow))
        p->GetFileInfo(&st);
    return st;
}

// Includes hidden rows and dereferences every entry widget, so each row is assumed to carry one;
// the order is row order.
QStringList Keys(CPlaylist& list)
{
    QStringList keys;
    for (int i = 0; i < list.count(); ++i)
        keys << list.GetEntryWidget(i)->GetFilePath();
    return keys;
}

// Search hides rows instead of removing them, so the list item's hidden flag is what tells a
// filtered entry from a shown one.
QStringList VisibleKeys(CPlaylist& list)
{
    QStringList keys;
    for (int i = 0; i < list.count(); ++i) {
        if (!list.item(i)->isHidden())
            keys << list.GetEntryWidget(i)->GetFilePath();
    }
    return keys;
}

// Gives an entry a record as a play window would (path, range, validity) without the worker.
void InjectRecord(CPlaylist& list, const QString& strPath, const FILE_INFO_SYNC& stRange, bool bInvalid,
                  int nMediaType = MEDIA_SOURCE_FILE)
{
    // Both heap objects are handed to On_UpdateThumbnail and not freed here;
    // updateThumbnailOwnsImage checks the list disposes of images it is given. IsFileInfoReady is
    // set so the entry counts as read, which the search by time and GetFileGlobalTimeRange depend
    // on.
    Item_FileInfo* pInfo = new Item_FileInfo;
    pInfo->MediaType = nMediaType;
    pInfo->FilePath = strPath;
    pInfo->FileTimeRange = stRange;
    pInfo->IsInvalid = bInvalid;
    pInfo->IsFileInfoReady = true;
    list.On_UpdateThumbnail(strPath, new QImage, pInfo);
}

// Collects worker results slowly, as a busy GUI would.
class SlowCollector : public QObject {
    Q_OBJECT
public:
    // The explicit queued connection makes OnReady run from this object's event loop even though
    // the worker emits from its own thread, so the delay in OnReady stalls the collecting side
    // only.
    explicit SlowCollector(GetThumbThread* pWorker) : m_pWorker(pWorker)
    {
        connect(pWorker, &GetThumbThread::Sig_FileInfoReady, this, &SlowCollector::OnReady, Qt::QueuedConnection);
    }
    // results and thumbs grow together, one element per OnReady call, so index i in each belongs
    // to the same job.
    QList<Item_FileInfo> results;
    QList<QSize> thumbs;
    QList<int> queuedAtReady; // jobs still queued when each result was announced
    // Milliseconds OnReady sleeps before collecting; zero collects at once.
    int nDelayMs = 0;

public slots:
    void OnReady()
    {
        // Appends the queue size at delivery first, so the entry exists even if the collection
        // below fails.
        queuedAtReady << m_pWorker->QueuedFiles().size();
        if (nDelayMs > 0)
            QThread::msleep(nDelayMs);
        // The smaller of the two readings is kept, so a job taken off the queue during the sleep
        // lowers the figure; oneResultHandOver expects 3, 2, 1, 0 for four jobs, which holds only
        // if nothing started while the result waited.
        queuedAtReady.last() = qMin(queuedAtReady.last(), m_pWorker->QueuedFiles().size());
        Item_FileInfo st;
        QImage img;
        // A failing QVERIFY records the failure and returns from the slot, leaving results and
        // thumbs one short, so the count that oneResultHandOver polls for then times out instead
        // of passing.
        QVERIFY(m_pWorker->GetFileInfo(&st, &img));
        results << st;
        thumbs << img.size();
    }

private:
    GetThumbThread* m_pWorker;
};

} // namespace

class TestPlaylist : public QObject {
    Q_OBJECT

private:
    // Lives for the whole run; the clips in it are made once and read by many tests.
    QTemporaryDir m_dir;
    QString m_strClip;     // 320x240, 3 s
    QString m_strOddClip;  // 854x480, 1 s: sizes that are not multiples of 4
    QString m_strTinyClip; // 64x48, 1 s: smaller than a thumbnail
    // Every file a test creates goes under the temporary folder, so it disappears with m_dir.
    QString Path(const QString& strName) const { return m_dir.filePath(strName); }
    // *pbWaitRanOut: whether the worker said it gave up waiting for the file's first picture.
    Item_FileInfo ReadWithWorker(const QString& strPath, QImage* pImage, bool* pbWaitRanOut = nullptr);

private slots:
    void initTestCase();
    void cleanup();

    // Entry widget
    void sizeText_data();
    void sizeText();
    void durationText_data();
    void durationText();
    void progressTextAndBand();
    void pictureChoice_data();
    void pictureChoice();
    void recordCopyKeepsThumbnailAndProgress();
    void removeButtonDeletesEntry();

    // View
    void limitOf200();
    void keys_data();
    void keys();
    void removalSignalsAndQueue();
    void playProgressStopsAtUnknownKey();
    void globalTimeRangeQueuesUnreadFileFirst();
    void updateThumbnailOwnsImage();
    void rightPress();
    void dropFilesAndFolders();
    void folderFilesInNameOrder_data();
    void folderFilesInNameOrder();
    void dragCarriesOneUrlPerEntry();

    // Search
    void searchByName_data();
    void searchByName();
    void searchKeywordHelpers_data();
    void searchKeywordHelpers();
    void searchByGlobalTime_data();
    void searchByGlobalTime();
    void searchBarModesAndInput();
    void retranslation();

    // Worker
    void jobQueue();
    void workerOutcomes_data();
    void workerOutcomes();
    void workerReadsTimeRange();
    void oneResultHandOver();
    void resultOfRemovedEntryIsDropped();
    void workerKeepsUserKey();
    void encryptedRecording();
    void workerWithoutPort();
    void destroyDuringJob();

    // Configuration
    void restoreAndSave();
};

// Runs once before any test; the worker tests read the three clips, so a failure here stops them.
void TestPlaylist::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // MakeClip calls ffmpeg, so its absence is reported up front rather than as three failed
    // clips.
    QVERIFY(QFile::exists("/usr/bin/ffmpeg"));
    RegisterPlaylistMetaTypes();
    // Registered by name so QSignalSpy can record Sig_SearchByGlobalTime, whose argument type must
    // be known to the meta-type system.
    qRegisterMetaType<VIDR_SYSTEM_TIME*>("VIDR_SYSTEM_TIME*");
    // Language file 2 gives the English texts that searchBarModesAndInput and retranslation
    // compare against.
    CLanguageParser::GetInstance()->LoadStringFile(2);
    m_strClip = Path("clip.mp4");
    m_strOddClip = Path("odd.mp4");
    m_strTinyClip = Path("tiny.mp4");
    QVERIFY(MakeClip(m_strClip, "320x240", 3));
    QVERIFY(MakeClip(m_strOddClip, "854x480", 1));
    QVERIFY(MakeClip(m_strTinyClip, "64x48", 1));
}

// Called after each test function, including failed ones.
void TestPlaylist::cleanup()
{
    // Entry widgets removed from a view go with the next turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // retranslation switches to language file 1; reloading 2 keeps later tests on the English
    // texts.
    CLanguageParser::GetInstance()->LoadStringFile(2);
}

// ---------------------------------------------------------------------------------------------------
// Entry widget

void TestPlaylist::sizeText_data()
{
    // Below 1024 the text is whole bytes; from 1024 it is two decimals in binary units, so
    // 5000000000 / 1073741824 = 4.6566 shows as "4.66 GB", a size that needs more than 32 bits. A
    // zero size gives an empty text.
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty file") << quint64(0) << QString();
    QTest::newRow("1023") << quint64(1023) << "1023 B";
    QTest::newRow("1024") << quint64(1024) << "1.00 KB";
    QTest::newRow("1 MB") << quint64(1048576) << "1.00 MB";
    QTest::newRow("1 GB") << quint64(1073741824) << "1.00 GB";
    QTest::newRow("beyond 32 bits") << quint64(5000000000ULL) << "4.66 GB";
}

void TestPlaylist::sizeText()
{
    QFETCH(quint64, bytes);
    QFETCH(QString, text);
    CPlaylistItem entry;
    Item_FileInfo st;
    st.FilePath = "/v/a.mp4";
    st.FileSize = bytes;
    entry.SetFileInfo(&st);
    QCOMPARE(entry.GetFileSizeText(), text);
}

void TestPlaylist::durationText_data()
{
    // Hours are not capped at two digits: 360000 s is 100 hours, and 4294967295 s is 1193046 hours
    // with 1695 s left, that is 28 min 15 s.
    QTest::addColumn<uint>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("default record") << 0u << "00:00:00";
    QTest::newRow("01:02:05") << 3725u << "01:02:05";
    QTest::newRow("three-digit hours") << 360000u << "100:00:00";
    QTest::newRow("largest") << 4294967295u << "1193046:28:15";
}

void TestPlaylist::durationText()
{
    QFETCH(uint, seconds);
    QFETCH(QString, text);
    CPlaylistItem entry;
    Item_FileInfo st;
    st.FilePath = "/v/a.mp4";
    st.FileDuration = seconds;
    entry.SetFileInfo(&st);
    QCOMPARE(entry.GetFileTimeText(), text);
}

void TestPlaylist::progressTextAndBand()
{
    CPlaylistItem entry;
    // The fixed 240 by 75 size makes the pixel positions sampled below land inside, beside and
    // under the progress band.
    entry.resize(240, 75);
    Item_FileInfo st;
    st.FilePath = "/v/a.mp4";
    st.FileDuration = 3600;
    entry.SetFileInfo(&st);

    // Grabs the widget afresh on each call, so every sample reflects the state set just before it.
    const auto pixelAt = [&entry](int x, int y) { return entry.grab().toImage().pixelColor(x, y); };

    PlayProgressInfo p;
    p.PlayedTime = 61;
    p.FileTime = 3600;
    QVERIFY(entry.SetPlayProgress(&p));
    // With a known played time the text is played/total: 61 s and 3600 s give "00:01:01/01:00:00".
    QCOMPARE(entry.GetFileTimeText(), QString("00:01:01/01:00:00"));
    QRect rcBack, rcBand;
    QVERIFY(CPlaylistItem::ProgressRects(entry.rect(), 61, 3600, &rcBack, &rcBand));
    // The back rectangle runs from y 2 to bottom minus 5, which is 74 - 5 = 69 for this size, so
    // row 66 lies in it and row 72 below it.
    QCOMPARE(rcBack.top(), 2);
    QCOMPARE(rcBack.bottom(), entry.rect().bottom() - 5);
    // 240 * 61 / 3600 = 4 in integer arithmetic, so x 1 is inside the band and x 200 only on its
    // background.
    QCOMPARE(rcBand.width(), 240 * 61 / 3600);
    QCOMPARE(pixelAt(1, 66), QColor(74, 93, 103));   // inside the band
    QCOMPARE(pixelAt(200, 66), QColor(49, 62, 69));  // band background
    QVERIFY(pixelAt(200, 72) != QColor(49, 62, 69)); // below the band

    // A zero played time drops the played part of the text and gives a band of zero width.
    p.PlayedTime = 0;
    QVERIFY(entry.SetPlayProgress(&p));
    QCOMPARE(entry.GetFileTimeText(), QString("01:00:00"));
    QVERIFY(CPlaylistItem::ProgressRects(entry.rect(), 0, 3600, &rcBack, &rcBand));
    QCOMPARE(rcBand.width(), 0);
    QCOMPARE(pixelAt(1, 66), QColor(49, 62, 69));

    // A progress is drawn first so the next step shows the band going away entirely, not just
    // shrinking.
    p.PlayedTime = 61;
    entry.SetPlayProgress(&p);
    p.PlayedTime = 0;
    p.FileTime = 0;
    // A zero file time is still accepted, the text falls back to the record's duration,
    // ProgressRects refuses, and the sampled pixel no longer has the band background colour, so no
    // band area is painted.
    QVERIFY(entry.SetPlayProgress(&p));
    QCOMPARE(entry.GetFileTimeText(), QString("01:00:00"));
    QVERIFY(!CPlaylistItem::ProgressRects(entry.rect(), 0, 0, &rcBack, &rcBand));
    QVERIFY(pixelAt(1, 66) != QColor(49, 62, 69));
    // A played time past the file time is refused too, as is a null progress.
    QVERIFY(!CPlaylistItem::ProgressRects(entry.rect(), 10, 5, &rcBack, &rcBand));
    QVERIFY(!entry.SetPlayProgress(nullptr));
}

void TestPlaylist::pictureChoice_data()
{
    // The rows fix the order of choice: invalid beats a thumbnail and encryption, a thumbnail on
    // an encrypted record gives the locked thumbnail, and without a thumbnail an encrypted record
    // shows the lock according to whether it has a key.
    QTest::addColumn<bool>("invalid");
    QTest::addColumn<bool>("thumbnail");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("kind");
    QTest::newRow("plain") << false << false << false << "" << int(CPlaylistItem::PICTURE_DEFAULT);
    QTest::newRow("invalid wins over thumbnail") << true << true << true << "k" << int(CPlaylistItem::PICTURE_INVALID);
    QTest::newRow("thumbnail") << false << true << false << "" << int(CPlaylistItem::PICTURE_THUMBNAIL);
    QTest::newRow("thumbnail encrypted") << false << true << true << "" << int(CPlaylistItem::PICTURE_THUMBNAIL_LOCKED);
    QTest::newRow("encrypted without key") << false << false << true << "" << int(CPlaylistItem::PICTURE_LOCKED_NO_KEY);
    QTest::newRow("encrypted with key") << false << false << true << "0123456789abcdef"
                                        << int(CPlaylistItem::PICTURE_LOCKED_WITH_KEY);
}

void TestPlaylist::pictureChoice()
{
    QFETCH(bool, invalid);
    QFETCH(bool, thumbnail);
    QFETCH(bool, encrypted);
    QFETCH(QString, key);
    QFETCH(int, kind);
    CPlaylistItem entry;
    Item_FileInfo st;
    st.FilePath = "/v/a.mp4";
    st.IsInvalid = invalid;
    st.IsEncrypt = encrypted;
    st.DecryptKey = key;
    entry.SetFileInfo(&st);
    if (thumbnail) {
        QImage img(96, 64, QImage::Format_RGB32);
        img.fill(Qt::red);
        entry.SetThumbnail(&img);
    }
    QCOMPARE(int(entry.GetPictureKind()), kind);
    // The caller owns the returned pixmap, hence the unique_ptr; every kind must give a non-null
    // picture.
    std::unique_ptr<QPixmap> pPicture(entry.GetFirstFramePixmap());
    QVERIFY(pPicture && !pPicture->isNull());
}

void TestPlaylist::recordCopyKeepsThumbnailAndProgress()
{
    CPlaylistItem entry;
    Item_FileInfo st;
    st.FilePath = "/v/a.mp4";
    st.IsEncrypt = true;
    entry.SetFileInfo(&st);
    QCOMPARE(int(entry.GetPictureKind()), int(CPlaylistItem::PICTURE_LOCKED_NO_KEY));
    // A key entered by the user shows the open lock at once.
    entry.SetDecryptKey("secret");
    QCOMPARE(int(entry.GetPictureKind()), int(CPlaylistItem::PICTURE_LOCKED_WITH_KEY));

    QImage imgFirst(96, 64, QImage::Format_RGB32);
    imgFirst.fill(Qt::green);
    // imgFirst keeps a copy, because SetThumbnail swaps pictures with the image it is given.
    QImage imgGiven = imgFirst;
    entry.SetThumbnail(&imgGiven);
    QVERIFY(imgGiven.isNull()); // the giver holds the entry's previous (null) picture
    PlayProgressInfo p;
    p.PlayedTime = 5;
    p.FileTime = 10;
    entry.SetPlayProgress(&p);

    // The incoming record's path is taken, but its Thumbnail and PlayProgress are ignored: the
    // entry keeps the picture and progress it already had.
    Item_FileInfo stOther;
    stOther.FilePath = "/v/b.mp4";
    stOther.Thumbnail = QImage(10, 10, QImage::Format_RGB32);
    stOther.PlayProgress.PlayedTime = 99;
    entry.SetFileInfo(&stOther);
    QCOMPARE(entry.GetThumbnail(), imgFirst);
    QCOMPARE(entry.GetPlayProgress().PlayedTime, 5u);
    QCOMPARE(entry.GetFilePath(), QString("/v/b.mp4"));

    QImage imgSecond(96, 64, QImage::Format_RGB32);
    imgSecond.fill(Qt::blue);
    // The swap hands the current picture back to the giver, so imgSecond comes out equal to
    // imgFirst.
    entry.SetThumbnail(&imgSecond);
    QCOMPARE(imgSecond, imgFirst); // handed back
    // A null image clears the entry's picture.
    entry.SetThumbnail(nullptr);
    QVERIFY(entry.GetThumbnail().isNull());

    // The "Invalid" text is drawn over the default picture.
    std::unique_ptr<QPixmap> pDefault(entry.GetFirstFramePixmap());
    // Only the invalid flag changes between the two pictures, so any difference comes from the
    // drawn text.
    stOther.IsInvalid = true;
    entry.SetFileInfo(&stOther);
    std::unique_ptr<QPixmap> pInvalid(entry.GetFirstFramePixmap());
    QVERIFY(pDefault->toImage() != pInvalid->toImage());
}

void TestPlaylist::removeButtonDeletesEntry()
{
    CPlaylist list;
    OpenInfo st = StreamRequest("rtsp://127.0.0.1/a");
    QVERIFY(list.AddNetStream(&st));
    list.show();
    CPlaylistItem* pEntry = list.GetEntryWidget(0);
    // QPointer goes null when the widget is deleted, which is how deletion is seen below.
    QPointer<CPlaylistItem> guard(pEntry);
    // Sending Enter and Leave directly shows and hides the remove button as hovering would.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(pEntry, &enter);
    QVERIFY(pEntry->GetRemoveButton()->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(pEntry, &leave);
    QVERIFY(!pEntry->GetRemoveButton()->isVisible());

    // The button is shown again first, since the Leave above hid it.
    QApplication::sendEvent(pEntry, &enter);
    QSignalSpy spyClose(&list, &CPlaylist::Sig_CloseFile);
    QTest::mouseClick(pEntry->GetRemoveButton(), Qt::LeftButton);
    // The row goes at once and Sig_CloseFile carries the stream URL, but the widget itself is
    // deleted later.
    QCOMPARE(list.count(), 0);
    QCOMPARE(spyClose.count(), 1);
    QCOMPARE(spyClose.at(0).at(0).toString(), QString("rtsp://127.0.0.1/a"));
    // Flushing deferred deletions is what finally destroys the entry widget.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());
}

// ---------------------------------------------------------------------------------------------------
// View

void TestPlaylist::limitOf200()
{
    // Fills the list to exactly 200 entries; the paths need not exist, since adding only queues
    // them for the worker.
    CPlaylist list;
    for (int i = 0; i < 200; ++i) {
        OpenInfo st = FileRequest(QString("/missing/clip%1.mp4").arg(i));
        QVERIFY2(list.AddFile(&st), qPrintable(QString::number(i)));
    }
    QCOMPARE(list.count(), 200);
    OpenInfo stFile = FileRequest("/missing/one-more.mp4");
    // The 201st add fails for a file and for a stream alike, and nothing is listed for it.
    QVERIFY(!list.AddFile(&stFile));
    OpenInfo stStream = StreamRequest("rtsp://127.0.0.1/x");
    QVERIFY(!list.AddNetStream(&stStream));
    QCOMPARE(list.count(), 200);
    QCOMPARE(list.FindIndexByFilePath("/missing/one-more.mp4"), -1);
    // The limit is checked first, even for a path already listed.
    OpenInfo stDup = FileRequest("/missing/clip7.mp4");
    QVERIFY(!list.AddFile(&stDup));
    QCOMPARE(list.count(), 200);

    // Freeing one row makes room again, and the new entry lands at the end, row 199.
    QVERIFY(list.RemoveByIndex(0));
    QVERIFY(list.AddFile(&stFile));
    QCOMPARE(list.count(), 200);
    QCOMPARE(list.FindIndexByFilePath("/missing/one-more.mp4"), 199);
}

void TestPlaylist::keys_data()
{
    // Each row gives the requests to add, the return value expected from each add, and the paths
    // listed afterwards in row order.
    QTest::addColumn<QList<OpenInfo>>("adds");
    QTest::addColumn<QList<bool>>("results");
    QTest::addColumn<QStringList>("keys");

    // A repeated path still returns true but adds no row, paths differing only in case are
    // separate entries, and an empty path is refused.
    QTest::newRow("duplicate file") << QList<OpenInfo>{FileRequest("/v/a.mp4"), FileRequest("/v/a.mp4", "newkey")}
                                    << QList<bool>{true, true} << QStringList{"/v/a.mp4"};
    QTest::newRow("case kept apart") << QList<OpenInfo>{FileRequest("/v/a.mp4"), FileRequest("/V/A.mp4")}
                                     << QList<bool>{true, true} << QStringList{"/v/a.mp4", "/V/A.mp4"};
    // On Linux a backslash is a file-name character, not a separator.
    QTest::newRow("backslash is a character") << QList<OpenInfo>{FileRequest("/v/a\\b.mp4"), FileRequest("/v/a/b.mp4")}
                                              << QList<bool>{true, true} << QStringList{"/v/a\\b.mp4", "/v/a/b.mp4"};
    QTest::newRow("duplicate stream") << QList<OpenInfo>{StreamRequest("rtsp://127.0.0.1/s"),
                                                         StreamRequest("rtsp://127.0.0.1/s", 0, 8554)}
                                      << QList<bool>{true, true} << QStringList{"rtsp://127.0.0.1/s"};
    QTest::newRow("empty path") << QList<OpenInfo>{FileRequest(QString())} << QList<bool>{false} << QStringList{};
    QTest::newRow("odd names") << QList<OpenInfo>{FileRequest("/v/\"quoted\" name.mp4"),
                                                  FileRequest("/v/line\nbreak.mp4"),
                                                  FileRequest(
                                                      QString::fromUtf8("/v/\xE9\x97\xA8\xE5\x8F\xA3 caf\xC3\xA9.mp4"))}
                               << QList<bool>{true, true, true}
                               << QStringList{"/v/\"quoted\" name.mp4", "/v/line\nbreak.mp4",
                                              QString::fromUtf8("/v/\xE9\x97\xA8\xE5\x8F\xA3 caf\xC3\xA9.mp4")};
}

void TestPlaylist::keys()
{
    QFETCH(QList<OpenInfo>, adds);
    QFETCH(QList<bool>, results);
    QFETCH(QStringList, keys);
    CPlaylist list;
    for (int i = 0; i < adds.size(); ++i) {
        OpenInfo st = adds.at(i);
        // The media type picks the add call, as a caller would choose it.
        const bool bStream = st.MediaType == MEDIA_SOURCE_NET_STREAM;
        QCOMPARE(bStream ? list.AddNetStream(&st) : list.AddFile(&st), results.at(i));
    }
    QCOMPARE(Keys(list), keys);
    // The first add's record stays: a duplicate changes nothing.
    if (QString(QTest::currentDataTag()) == "duplicate file")
        QCOMPARE(RecordOf(list, 0).DecryptKey, QString());
    if (QString(QTest::currentDataTag()) == "duplicate stream") {
        // The first add's port 554 stands; the second add's 8554 was ignored.
        QCOMPARE(RecordOf(list, 0).Port, 554);
        QCOMPARE(RecordOf(list, 0).MediaType, int(MEDIA_SOURCE_NET_STREAM));
        // Each add call refuses the other kind of request, and the list stays at one row.
        OpenInfo stFile = FileRequest("/v/a.mp4");
        QVERIFY(!list.AddNetStream(&stFile));
        OpenInfo stStream = StreamRequest("rtsp://127.0.0.1/t");
        QVERIFY(!list.AddFile(&stStream));
        QCOMPARE(list.count(), 1);
        // Streams are never queued for the worker.
        QVERIFY(list.GetThumbWorker()->QueuedFiles().isEmpty());
    }
}

void TestPlaylist::removalSignalsAndQueue()
{
    CPlaylist list;
    // No event loop runs here, so the worker holds at most its first result uncollected and the later
    // jobs stay queued.
    for (const char* psz : {"/missing/a.mp4", "/missing/b.mp4", "/missing/c.mp4", "/missing/d.mp4"}) {
        OpenInfo st = FileRequest(psz);
        QVERIFY(list.AddFile(&st));
    }
    QStringList listOrder;
    QList<int> listCountAtSignal;
    // Counting rows inside the handler shows whether the signal comes before or after the row is
    // removed.
    connect(&list, &CPlaylist::Sig_CloseFile, this, [&](const QString& strKey) {
        listOrder << strKey;
        listCountAtSignal << list.count();
    });

    QVERIFY(list.RemoveItem(list.FindItemByFilePath("/missing/c.mp4")));
    QCOMPARE(listOrder, QStringList{"/missing/c.mp4"});
    QCOMPARE(listCountAtSignal, QList<int>{4}); // emitted before the row goes
    // Removing an entry also takes its job off the worker's queue, leaving other jobs in place.
    QVERIFY(!list.GetThumbWorker()->QueuedFiles().contains("/missing/c.mp4"));
    QVERIFY(list.GetThumbWorker()->QueuedFiles().contains("/missing/d.mp4"));

    // After the removal three rows remain, so index 3 is out of range like -1; a null item and an
    // empty list are refused too.
    QVERIFY(!list.RemoveItem(nullptr));
    QVERIFY(!list.RemoveByIndex(3));
    QVERIFY(!list.RemoveByIndex(-1));
    QVERIFY(!list.RemoveItems({}));

    listOrder.clear();
    QVERIFY(list.RemoveAll());
    // RemoveAll works from the last row up, so the close signals come d, b, a, and the worker's
    // queue is emptied.
    QCOMPARE(listOrder, (QStringList{"/missing/d.mp4", "/missing/b.mp4", "/missing/a.mp4"}));
    QCOMPARE(list.count(), 0);
    QVERIFY(list.GetThumbWorker()->QueuedFiles().isEmpty());
}

void TestPlaylist::playProgressStopsAtUnknownKey()
{
    CPlaylist list;
    for (const char* psz : {"/p/a.mp4", "/p/c.mp4"}) {
        OpenInfo st = FileRequest(psz);
        list.AddFile(&st);
    }
    // QMap iterates in key order, so the entries are visited a, b, c: a is updated, b is not
    // listed and stops the walk with false, and c is left at its default text.
    QMap<QString, PlayProgressInfo> map;
    PlayProgressInfo p;
    p.PlayedTime = 61;
    p.FileTime = 3600;
    map.insert("/p/a.mp4", p);
    map.insert("/p/b.mp4", p);
    map.insert("/p/c.mp4", p);
    QVERIFY(!list.SetPlayProgress(map));
    QCOMPARE(list.GetEntryWidget(0)->GetFileTimeText(), QString("00:01:01/01:00:00"));
    QCOMPARE(list.GetEntryWidget(1)->GetFileTimeText(), QString("00:00:00"));

    // Without the unknown key every entry is updated and true is returned; an empty map returns
    // false.
    map.remove("/p/b.mp4");
    QVERIFY(list.SetPlayProgress(map));
    QCOMPARE(list.GetEntryWidget(1)->GetFileTimeText(), QString("00:01:01/01:00:00"));
    QMap<QString, PlayProgressInfo> empty;
    QVERIFY(!list.SetPlayProgress(empty));
}

void TestPlaylist::globalTimeRangeQueuesUnreadFileFirst()
{
    CPlaylist list;
    std::atomic<int> nReady{0};
    // With no context object the lambda runs in the emitting thread, here the worker's, which is
    // why the counter is atomic.
    QObject::connect(list.GetThumbWorker(), &GetThumbThread::Sig_FileInfoReady, [&nReady] { ++nReady; });
    for (const char* psz : {"/missing/r1.mp4", "/missing/r2.mp4", "/missing/r3.mp4"}) {
        OpenInfo st = FileRequest(psz, "k");
        list.AddFile(&st);
    }
    // The worker takes its first job at once, then holds the result until the event loop hands it
    // over. Waiting for that without running the loop leaves the queue to the calls below alone.
    QElapsedTimer waited;
    waited.start();
    while (nReady.load() == 0 && waited.elapsed() < 10000)
        QThread::msleep(5);
    QCOMPARE(nReady.load(), 1);
    OpenInfo stStream = StreamRequest("http://127.0.0.1/live");
    list.AddNetStream(&stStream);

    // A file with no record yet gives false and moves its job to the front of the queue; the count
    // of one shows it was moved, not added again.
    FILE_INFO_SYNC stRange;
    QVERIFY(!list.GetFileGlobalTimeRange("/missing/r3.mp4", &stRange));
    QCOMPARE(list.GetThumbWorker()->QueuedFiles().first(), QString("/missing/r3.mp4"));
    QCOMPARE(list.GetThumbWorker()->QueuedFiles().count("/missing/r3.mp4"), 1);

    // A stream and an unlisted path also give false but leave the queue exactly as it was.
    const QStringList before = list.GetThumbWorker()->QueuedFiles();
    QVERIFY(!list.GetFileGlobalTimeRange("http://127.0.0.1/live", &stRange));
    QVERIFY(!list.GetFileGlobalTimeRange("/not/listed.mp4", &stRange));
    QCOMPARE(list.GetThumbWorker()->QueuedFiles(), before);

    // Marking a stream valid never queues it, whatever its URL looks like.
    QVERIFY(list.SetFileInvalid("http://127.0.0.1/live", false));
    QCOMPARE(list.GetThumbWorker()->QueuedFiles(), before);
    QCOMPARE(RecordOf(list, 3).MediaType, int(MEDIA_SOURCE_NET_STREAM));
    // Marking a file valid reads it again first, with the entry's key.
    QVERIFY(list.SetFileInvalid("/missing/r2.mp4", false));
    QCOMPARE(list.GetThumbWorker()->QueuedFiles().first(), QString("/missing/r2.mp4"));
    // Marking invalid only sets the flag; an empty or unlisted path returns false.
    QVERIFY(list.SetFileInvalid("/missing/r2.mp4", true));
    QVERIFY(RecordOf(list, 1).IsInvalid);
    QVERIFY(!list.SetFileInvalid(QString(), true));
    QVERIFY(!list.SetFileInvalid("/not/listed.mp4", true));
}

void TestPlaylist::updateThumbnailOwnsImage()
{
    CPlaylist list;
    OpenInfo st = StreamRequest("rtsp://127.0.0.1/cam");
    list.AddNetStream(&st);
    // Unknown and empty paths: the image is freed all the same (the sanitizer run would see a leak).
    QVERIFY(list.On_UpdateThumbnail("rtsp://127.0.0.1/other", new QImage(96, 64, QImage::Format_RGB32), nullptr));
    QVERIFY(list.On_UpdateThumbnail(QString(), new QImage(96, 64, QImage::Format_RGB32), new Item_FileInfo));
    // A null image with a null record is accepted and leaves the entry without a picture.
    QVERIFY(list.On_UpdateThumbnail("rtsp://127.0.0.1/cam", nullptr, nullptr));
    QVERIFY(list.GetEntryWidget(0)->GetThumbnail().isNull());

    QImage* pImage = new QImage(96, 64, QImage::Format_RGB32);
    pImage->fill(Qt::yellow);
    // With a null record only the picture changes: the entry keeps its stream media type and shows
    // the thumbnail kind.
    QVERIFY(list.On_UpdateThumbnail("rtsp://127.0.0.1/cam", pImage, nullptr));
    QCOMPARE(list.GetEntryWidget(0)->GetThumbnail().size(), QSize(96, 64));
    QCOMPARE(int(list.GetEntryWidget(0)->GetPictureKind()), int(CPlaylistItem::PICTURE_THUMBNAIL));
    QCOMPARE(RecordOf(list, 0).MediaType, int(MEDIA_SOURCE_NET_STREAM));

    // Through the queued relay the play windows use.
    QMetaObject::invokeMethod(&list, "On_UpdateThumbnail", Qt::QueuedConnection, Q_ARG(QString, "rtsp://127.0.0.1/cam"),
                              Q_ARG(QImage*, new QImage(8, 8, QImage::Format_RGB32)), Q_ARG(Item_FileInfo*, nullptr));
    QTRY_COMPARE(list.GetEntryWidget(0)->GetThumbnail().size(), QSize(8, 8));
}

void TestPlaylist::rightPress()
{
    CPlaylist list;
    for (int i = 0; i < 3; ++i) {
        OpenInfo st = StreamRequest(QString("rtsp://127.0.0.1/r%1").arg(i));
        list.AddNetStream(&st);
    }
    // The view is sized and exposed so visualItemRect gives real positions for the presses below.
    list.resize(250, 400);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.item(0)->setSelected(true);
    list.item(1)->setSelected(true);
    QSignalSpy spy(&list, &CPlaylist::Sig_ListRButtonDown);

    // Over a selected entry: the selection stays.
    QTest::mousePress(list.viewport(), Qt::RightButton, {}, list.visualItemRect(list.item(1)).center());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(list.selectedItems().size(), 2);
    // Over an unselected entry: only that one.
    const QPoint pt = list.visualItemRect(list.item(2)).center();
    QTest::mousePress(list.viewport(), Qt::RightButton, {}, pt);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(list.selectedItems(), QList<QListWidgetItem*>{list.item(2)});
    // The signal carries the press position in global coordinates, mapped from the viewport.
    QCOMPARE(spy.at(1).at(0).toPoint(), list.viewport()->mapToGlobal(pt));
    // Over empty space: the signal, and no change.
    QTest::mousePress(list.viewport(), Qt::RightButton, {}, QPoint(100, 390));
    QCOMPARE(spy.count(), 3);
    QCOMPARE(list.selectedItems(), QList<QListWidgetItem*>{list.item(2)});
}

void TestPlaylist::dropFilesAndFolders()
{
    // The lambda sends the drop straight to the viewport, so no real drag session is needed.
    const auto drop = [](CPlaylist& list, const QList<QUrl>& urls) {
        QMimeData mime;
        mime.setUrls(urls);
        // The enter makes the view the drop target, as a real drag over it does.
        QDragEnterEvent enter(QPoint(10, 10), Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent ev(QPointF(10, 10), Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &ev);
    };
    CPlaylist list;
    // Only local files are taken: the http URL is skipped, the repeated /d/1.mp4 adds nothing, and
    // the rest keep the drop order.
    drop(list,
         {QUrl::fromLocalFile("/d/3.mp4"), QUrl::fromLocalFile("/d/1.mp4"), QUrl("http://127.0.0.1/x.mp4"),
          QUrl::fromLocalFile("/d/2.mp4"), QUrl::fromLocalFile("/d/1.mp4")});
    QCOMPARE(Keys(list), (QStringList{"/d/3.mp4", "/d/1.mp4", "/d/2.mp4"}));

    // A folder: its files, recursively; a symbolic-link loop and linked files are skipped.
    QDir root(Path("dropped"));
    QVERIFY(root.mkpath("sub/deeper"));
    for (const char* psz : {"a.mp4", "sub/b.mp4", "sub/deeper/c.264"}) {
        QFile f(root.filePath(psz));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // sub/loop points back at the root folder and link.mp4 at a.mp4; neither shows up, and the
    // walk still ends.
    QVERIFY(QFile::link(root.absolutePath(), root.filePath("sub/loop")));
    QVERIFY(QFile::link(root.filePath("a.mp4"), root.filePath("link.mp4")));
    CPlaylist folderList;
    drop(folderList, {QUrl::fromLocalFile(root.absolutePath())});
    // Files come in name order with each subfolder walked where it falls; c.264 is listed too, so
    // the extension is not filtered here.
    QCOMPARE(Keys(folderList),
             (QStringList{root.filePath("a.mp4"), root.filePath("sub/b.mp4"), root.filePath("sub/deeper/c.264")}));

    // A folder of thousands of files fills the list to its limit and stops there.
    QDir big(Path("big"));
    QVERIFY(big.mkpath("."));
    for (int i = 0; i < 2000; ++i) {
        QFile f(big.filePath(QString("f%1.mp4").arg(i)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    CPlaylist full;
    drop(full, {QUrl::fromLocalFile(big.absolutePath())});
    QCOMPARE(full.count(), 200);
    // A full list refuses even a single dropped file.
    drop(full, {QUrl::fromLocalFile("/d/late.mp4")});
    QCOMPARE(full.count(), 200);
    QCOMPARE(full.FindIndexByFilePath("/d/late.mp4"), -1);
}

void TestPlaylist::folderFilesInNameOrder_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("created"); // in this order, so the file system's order is none by name
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("expected");
    QStringList cams;
    for (int i : {20, 11, 12, 1, 7, 10, 2, 19, 3})
        cams << QStringLiteral("cam%1.mp4").arg(i);
    const QStringList camsInOrder = {"cam1.mp4",  "cam2.mp4",  "cam3.mp4",  "cam7.mp4", "cam10.mp4",
                                     "cam11.mp4", "cam12.mp4", "cam19.mp4", "cam20.mp4"};
    // Every case runs under three default locales, so the order may not depend on QLocale's
    // default collation.
    for (const char* pszLocale : {"C", "en_US", "zh_CN"}) {
        const QString tag = QString::fromLatin1(pszLocale);
        // Digit runs compare as numbers, so cam2 comes before cam10; zero padding and numbers
        // inside longer names follow the same rule, and letters sort regardless of case.
        QTest::addRow("%s numbers in numeric order", pszLocale) << tag << cams << 0 << camsInOrder;
        QTest::addRow("%s zero-padded numbers", pszLocale)
            << tag << QStringList{"cam10.mp4", "cam02.mp4", "cam01.mp4", "cam09.mp4"} << 0
            << QStringList{"cam01.mp4", "cam02.mp4", "cam09.mp4", "cam10.mp4"};
        QTest::addRow("%s numbers inside names", pszLocale)
            << tag << QStringList{"2016-05-26 10h.mp4", "2016-05-26 9h.mp4", "2016-05-26 08h.mp4", "2016-05-25 11h.mp4"}
            << 0 << QStringList{"2016-05-25 11h.mp4", "2016-05-26 08h.mp4", "2016-05-26 9h.mp4", "2016-05-26 10h.mp4"};
        QTest::addRow("%s letters whatever their case", pszLocale)
            << tag << QStringList{"c.mp4", "B.mp4", "a.mp4", "D.mp4"} << 0
            << QStringList{"a.mp4", "B.mp4", "c.mp4", "D.mp4"};
        // A folder sorts by its own name, so "door/" comes before "door2.mp4" and its files are
        // listed there.
        QTest::addRow("%s subfolders in their place", pszLocale)
            << tag << QStringList{"door/cam2.mp4", "yard.mp4", "door/cam10.mp4", "back.mp4", "door2.mp4"} << 0
            << QStringList{"back.mp4", "door/cam2.mp4", "door/cam10.mp4", "door2.mp4", "yard.mp4"};
        // The callback returns false once four names are collected, which stops the walk after the
        // first four in order.
        QTest::addRow("%s a limit takes the first names", pszLocale)
            << tag << cams << 4 << QStringList{"cam1.mp4", "cam2.mp4", "cam3.mp4", "cam7.mp4"};
    }
}

void TestPlaylist::folderFilesInNameOrder()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, created);
    QFETCH(int, limit);
    QFETCH(QStringList, expected);
    // The old default locale is put back before the comparison, since a failing QCOMPARE returns
    // from the function and would leave the locale set for later rows.
    const QLocale before;
    QLocale::setDefault(locale == QLatin1String("C") ? QLocale::c() : QLocale(locale));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString& strName : created) {
        QVERIFY(QDir(dir.path()).mkpath(QFileInfo(strName).path()));
        QFile f(dir.filePath(strName));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QStringList got;
    ForEachFolderFileByName(dir.path(), [&](const QString& strFile) {
        got << QDir(dir.path()).relativeFilePath(strFile);
        // Returning true asks for the next file; a limit of zero never stops the walk.
        return limit == 0 || got.size() < limit;
    });
    QLocale::setDefault(before);
    QCOMPARE(got, expected);
}

void TestPlaylist::dragCarriesOneUrlPerEntry()
{
    CPlaylist list;
    const QString strOdd = QString::fromUtf8("/v/\"q\" \xE9\x97\xA8 #1.mp4");
    for (const QString& s : {QString("/v/a.mp4"), strOdd}) {
        OpenInfo st = FileRequest(s);
        list.AddFile(&st);
    }
    OpenInfo stStream = StreamRequest("rtsp://127.0.0.1:8554/cam?x=1");
    list.AddNetStream(&stStream);
    list.show();

    QList<QUrl> urls;
    QVERIFY(!list.PrepareDrag(&urls)); // nothing selected

    list.item(1)->setSelected(true);
    QVERIFY(list.PrepareDrag(&urls));
    // A path with quotes, a non-ASCII character and '#' survives the trip through a local-file URL
    // unchanged.
    QCOMPARE(urls.size(), 1);
    QVERIFY(urls.at(0).isLocalFile());
    QCOMPARE(urls.at(0).toLocalFile(), strOdd);
    QVERIFY(list.GetDragPixmap().width() >= 242 && list.GetDragPixmap().height() >= 69);

    urls.clear();
    for (int i = 0; i < 3; ++i)
        list.item(i)->setSelected(true);
    QVERIFY(list.PrepareDrag(&urls));
    QCOMPARE(urls.size(), 3);
    // Texts are sorted before the comparison because the URLs may come in any order.
    QStringList texts;
    for (const QUrl& u : urls)
        texts << (u.isLocalFile() ? u.toLocalFile() : u.toString());
    texts.sort();
    QCOMPARE(texts, (QStringList{strOdd, "/v/a.mp4", "rtsp://127.0.0.1:8554/cam?x=1"}));
    // The two files become file URLs while the stream keeps its own scheme.
    int nFileUrls = 0;
    for (const QUrl& u : urls)
        nFileUrls += u.scheme() == "file" ? 1 : 0;
    QCOMPARE(nFileUrls, 2);

    QMimeData mime;
    mime.setUrls(urls);
    QVERIFY(mime.hasFormat("text/uri-list"));
    // The drag itself runs and ends (the offscreen platform ends it at once).
    QVERIFY(list.DragSelectedItems());
    // Dragging copies and never removes entries.
    QCOMPARE(list.count(), 3);
}

// ---------------------------------------------------------------------------------------------------
// Search

void TestPlaylist::searchByName_data()
{
    // Each row gives a keyword, the search's return value and the paths left visible; every search
    // starts from a list already filtered to the 2016 entry.
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("visible");
    const QString a = "/s/Front door 2016.mp4", b = "/s/back DOOR.mp4", c = "/s/garage.264",
                  s = "rtsp://127.0.0.1/door";
    // Blank-separated words must all appear, case ignored; '?' stands for one character and '*'
    // for any run, pieces must come in order, and a lone '*' between words is dropped.
    QTest::newRow("door") << "door" << true << QStringList{a, b, s};
    QTest::newRow("two words") << "DOOR front" << true << QStringList{a};
    QTest::newRow("question mark") << "g?rage" << true << QStringList{c};
    QTest::newRow("star") << "g*ge" << true << QStringList{c};
    QTest::newRow("parts out of order") << "ge*ga" << true << QStringList{};
    QTest::newRow("only star") << "*" << true << QStringList{a, b, c, s};
    QTest::newRow("stars") << "***" << true << QStringList{a, b, c, s};
    QTest::newRow("blanks around") << "  door   " << true << QStringList{a, b, s};
    QTest::newRow("leading star") << "*door" << true << QStringList{a, b, s};
    QTest::newRow("trailing star") << "door*" << true << QStringList{a, b, s};
    QTest::newRow("lone star ignored") << "front * 2016" << true << QStringList{a};
    // A stream matches on its whole URL, while a file matches on its name only, so "s/" from the
    // folder finds nothing.
    QTest::newRow("stream by whole url") << "rtsp" << true << QStringList{s};
    QTest::newRow("folder is not searched") << "s/" << true << QStringList{};
    // A keyword of blanks only is refused and the earlier filter stays; "* *" is refused too, yet
    // every entry is shown.
    QTest::newRow("blanks only") << "   " << false << QStringList{a};
    QTest::newRow("star blank star") << "* *" << false << QStringList{a, b, c, s};
}

void TestPlaylist::searchByName()
{
    QFETCH(QString, keyword);
    QFETCH(bool, result);
    QFETCH(QStringList, visible);
    CPlaylist list;
    for (const char* psz : {"/s/Front door 2016.mp4", "/s/back DOOR.mp4", "/s/garage.264"}) {
        OpenInfo st = FileRequest(psz);
        list.AddFile(&st);
    }
    OpenInfo stStream = StreamRequest("rtsp://127.0.0.1/door");
    list.AddNetStream(&stStream);
    // An earlier filter, so that a refused keyword visibly changes nothing.
    QVERIFY(list.On_SearchByFileName("2016"));
    QCOMPARE(VisibleKeys(list), QStringList{"/s/Front door 2016.mp4"});

    QCOMPARE(list.On_SearchByFileName(keyword), result);
    QCOMPARE(VisibleKeys(list), visible);
    // Each entry widget's visibility follows its row's hidden flag.
    for (int i = 0; i < list.count(); ++i)
        QCOMPARE(list.GetEntryWidget(i)->isVisibleTo(&list), !list.item(i)->isHidden());
    QCOMPARE(list.count(), 4); // never removed
    QVERIFY(list.On_SearchShowAllFiles());
    QCOMPARE(VisibleKeys(list).size(), 4);
}

void TestPlaylist::searchKeywordHelpers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("found");
    // FindIgnoreCase returns the index of the first match from the start position, or -1.
    QTest::newRow("case ignored") << "Front Door"
                                  << "DOOR" << 0 << 6;
    // After the partial match at 0 the search starts again at 1, and finds "door" at 2.
    QTest::newRow("restart after partial") << "dodoor"
                                           << "door" << 0 << 2;
    QTest::newRow("question mark") << "garage"
                                   << "g?r" << 0 << 0;
    QTest::newRow("from inside") << "abcabc"
                                 << "abc" << 1 << 3;
    // A start at the end or below zero gives -1, as does a piece longer than the text; case
    // folding also covers the non-ASCII letters of the last row.
    QTest::newRow("start beyond end") << "abc"
                                      << "a" << 3 << -1;
    QTest::newRow("negative start") << "abc"
                                    << "a" << -1 << -1;
    QTest::newRow("piece longer") << "ab"
                                  << "abc" << 0 << -1;
    QTest::newRow("non-ASCII case") << QString::fromUtf8("\xC3\x89t\xC3\xA9") << QString::fromUtf8("\xC3\xA9T") << 0
                                    << 0;
}

void TestPlaylist::searchKeywordHelpers()
{
    QFETCH(QString, text);
    QFETCH(QString, piece);
    QFETCH(int, from);
    QFETCH(int, found);
    QCOMPARE(CPlaylist::FindIgnoreCase(text, piece, from), found);

    // Blanks are trimmed and collapsed to one, runs of stars to one star, "* *" leaves a single
    // blank, and blanks alone give an empty string.
    QCOMPARE(CPlaylist::NormalizeKeywords("  a   b  "), QString("a b"));
    QCOMPARE(CPlaylist::NormalizeKeywords("**a**b**"), QString("a*b"));
    QCOMPARE(CPlaylist::NormalizeKeywords("* *"), QString(" "));
    QCOMPARE(CPlaylist::NormalizeKeywords("   "), QString());
    // An empty text or an empty keyword never matches.
    QVERIFY(!CPlaylist::MatchKeyword(QString(), "a"));
    QVERIFY(!CPlaylist::MatchKeyword("a", QString()));
}

void TestPlaylist::searchByGlobalTime_data()
{
    // File a runs 10:00 to 10:42 and b 10:42 to 11:00, both ends inclusive: 10:42 shows both,
    // 10:00 only a, 10:50 only b, and a second before 10:00 or another day shows neither.
    QTest::addColumn<VIDR_SYSTEM_TIME>("time");
    QTest::addColumn<QStringList>("visible");
    QTest::newRow("exactly the start") << MakeTime(2016, 5, 3, 10, 0, 0) << QStringList{"/t/a.mp4"};
    QTest::newRow("exactly the end") << MakeTime(2016, 5, 3, 10, 42, 0) << QStringList{"/t/a.mp4", "/t/b.mp4"};
    QTest::newRow("inside both") << MakeTime(2016, 5, 3, 10, 50, 0) << QStringList{"/t/b.mp4"};
    QTest::newRow("a second before") << MakeTime(2016, 5, 3, 9, 59, 59) << QStringList{};
    QTest::newRow("another day") << MakeTime(2016, 5, 4, 10, 42, 0) << QStringList{};
}

void TestPlaylist::searchByGlobalTime()
{
    QFETCH(VIDR_SYSTEM_TIME, time);
    QFETCH(QStringList, visible);
    CPlaylist list;
    // invalid.mp4 and the stream get ranges, and unread.mp4 gets no record, yet none of them is
    // ever shown by time.
    for (const char* psz : {"/t/a.mp4", "/t/b.mp4", "/t/invalid.mp4", "/t/unread.mp4"}) {
        OpenInfo st = FileRequest(psz);
        list.AddFile(&st);
    }
    OpenInfo stStream = StreamRequest("rtsp://127.0.0.1/t");
    list.AddNetStream(&stStream);
    FILE_INFO_SYNC ra{MakeTime(2016, 5, 3, 10, 0, 0), MakeTime(2016, 5, 3, 10, 42, 0)};
    FILE_INFO_SYNC rb{MakeTime(2016, 5, 3, 10, 42, 0), MakeTime(2016, 5, 3, 11, 0, 0)};
    InjectRecord(list, "/t/a.mp4", ra, false);
    InjectRecord(list, "/t/b.mp4", rb, false);
    InjectRecord(list, "/t/invalid.mp4", ra, true);
    InjectRecord(list, "rtsp://127.0.0.1/t", ra, false, MEDIA_SOURCE_NET_STREAM);

    QVERIFY(list.On_SearchByGlobalTime(&time));
    QCOMPARE(VisibleKeys(list), visible);
    // A null time is refused.
    QVERIFY(!list.On_SearchByGlobalTime(nullptr));

    FILE_INFO_SYNC stRange;
    QVERIFY(list.GetFileGlobalTimeRange("/t/a.mp4", &stRange));
    QCOMPARE(stRange.stEndTime.dwMin, 42);
    // An invalid entry gives no time range even though it holds one.
    QVERIFY(!list.GetFileGlobalTimeRange("/t/invalid.mp4", &stRange));
}

void TestPlaylist::searchBarModesAndInput()
{
    PlayListSearchBar bar;
    QSignalSpy spyAll(&bar, &PlayListSearchBar::Sig_SearchShowAllFiles);
    QSignalSpy spyName(&bar, &PlayListSearchBar::Sig_SearchByFileName);
    QSignalSpy spyTime(&bar, &PlayListSearchBar::Sig_SearchByGlobalTime);
    // Before Init the bar has no mode; Init selects name search, sets height 71 and emits the
    // show-all signal once.
    QCOMPARE(bar.GetSearchMode(), int(PlayListSearchBar::SEARCH_MODE_NONE));
    QVERIFY(bar.Init());
    QCOMPARE(bar.GetSearchMode(), int(PlayListSearchBar::SEARCH_MODE_NAME));
    QCOMPARE(bar.height(), 71);
    QCOMPARE(spyAll.count(), 1);
    bar.resize(250, 71);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // The bar must be the active window for the Return key presses below to reach its edits and
    // shortcut.
    bar.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&bar));
    QVERIFY(bar.GetNameBar()->isVisible());
    QVERIFY(!bar.GetTimeBar()->isVisible());

    // The validator refuses the seven characters a file name cannot hold here.
    int nPos = 0;
    const QValidator* pValidator = bar.GetNameEdit()->validator();
    QVERIFY(pValidator);
    for (const char* psz : {"\\", "|", "/", ":", "\"", "<", ">"}) {
        QString s = QString("door") + psz;
        QCOMPARE(int(pValidator->validate(s, nPos)), int(QValidator::Invalid));
    }
    // Stars, question marks, blanks and non-ASCII letters are all accepted.
    QString strOk = QString::fromUtf8("front door * g?r \xE9\x97\xA8");
    QCOMPARE(int(pValidator->validate(strOk, nPos)), int(QValidator::Acceptable));

    // An empty keyword: a hint box, and nothing emitted.
    QVERIFY(!bar.On_SearchByFileName());
    QCOMPARE(spyName.count(), 0);
    bool bBoxFound = false;
    // The hint box is a separate top-level window, found by scanning; it is closed and deleted so
    // no later test sees it.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* pBox = qobject_cast<NonModalMessageBox*>(w)) {
            bBoxFound = pBox->GetText() == "Please enter the keywords." && pBox->GetTitle() == "Hint";
            pBox->close();
            pBox->deleteLater();
        }
    }
    QVERIFY(bBoxFound);

    // Blanks are sent as typed; Return runs the visible bar's search only.
    bar.GetNameEdit()->setText("  door ");
    bar.GetNameEdit()->setFocus();
    QTest::keyClick(bar.GetNameEdit(), Qt::Key_Return);
    QTRY_COMPARE(spyName.count(), 1); // a shortcut clicks the button with its short animation
    QCOMPARE(spyName.at(0).at(0).toString(), QString("  door "));
    QCOMPARE(spyTime.count(), 0);

    QTest::mouseClick(bar.GetShowTimeButton(), Qt::LeftButton);
    QCOMPARE(bar.GetSearchMode(), int(PlayListSearchBar::SEARCH_MODE_TIME));
    QCOMPARE(spyAll.count(), 2);
    QVERIFY(bar.GetTimeBar()->isVisible());
    QVERIFY(bar.GetShowTimeButton()->IsSelected());
    QVERIFY(!bar.GetShowNameButton()->IsSelected());
    // Choosing the time tab sets the time edit to the current time, within five seconds.
    QVERIFY(qAbs(bar.GetTimeEdit()->dateTime().secsTo(QDateTime::currentDateTime())) < 5);
    // The active tab again: nothing.
    QTest::mouseClick(bar.GetShowTimeButton(), Qt::LeftButton);
    QCOMPARE(spyAll.count(), 2);

    VIDR_SYSTEM_TIME stSeen = MakeTime(0, 0, 0, 0, 0, 0);
    // With a direct connection the lambda runs inside the emission, so the pointer is read before
    // the bar's call returns.
    connect(
        &bar, &PlayListSearchBar::Sig_SearchByGlobalTime, this, [&stSeen](VIDR_SYSTEM_TIME* p) { stSeen = *p; },
        Qt::DirectConnection);
    // The half second is dropped: seconds come through as 7 and milliseconds as 0.
    bar.GetTimeEdit()->setDateTime(QDateTime(QDate(2016, 5, 3), QTime(10, 42, 7, 500)));
    bar.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&bar));
    bar.GetTimeEdit()->setFocus();
    QTest::keyClick(bar.GetTimeEdit(), Qt::Key_Return);
    QTRY_COMPARE(spyTime.count(), 1);
    // The earlier name search was not repeated by this Return.
    QCOMPARE(spyName.count(), 1);
    QCOMPARE(stSeen.dwYear, 2016);
    QCOMPARE(stSeen.dwMon, 5);
    QCOMPARE(stSeen.dwDay, 3);
    QCOMPARE(stSeen.dwHour, 10);
    QCOMPARE(stSeen.dwMin, 42);
    QCOMPARE(stSeen.dwSec, 7);
    QCOMPARE(stSeen.dwMs, 0);

    // Back to the name bar: every entry shows again and the keyword is empty.
    bar.GetNameEdit()->setText("door");
    QTest::mouseClick(bar.GetShowNameButton(), Qt::LeftButton);
    QCOMPARE(spyAll.count(), 3);
    // Switching tabs also clears the name keyword.
    QVERIFY(bar.GetNameEdit()->text().isEmpty());

    // Wired to a playlist as the main window does: the switch shows filtered entries again.
    CPlaylist list;
    for (const char* psz : {"/b/door.mp4", "/b/gate.mp4"}) {
        OpenInfo st = FileRequest(psz);
        list.AddFile(&st);
    }
    connect(&bar, &PlayListSearchBar::Sig_SearchByFileName, &list, &CPlaylist::On_SearchByFileName);
    connect(&bar, &PlayListSearchBar::Sig_SearchShowAllFiles, &list, &CPlaylist::On_SearchShowAllFiles);
    bar.GetNameEdit()->setText("gate");
    QVERIFY(bar.On_SearchByFileName());
    QCOMPARE(VisibleKeys(list), QStringList{"/b/gate.mp4"});
    // Switching to time mode emits the show-all signal, which makes the list show both entries
    // again.
    QVERIFY(bar.SetSearchMode(PlayListSearchBar::SEARCH_MODE_TIME));
    QCOMPARE(VisibleKeys(list).size(), 2);
}

void TestPlaylist::retranslation()
{
    PlayListSearchBar bar;
    QVERIFY(bar.Init());
    CPlaylist list;
    OpenInfo st = FileRequest("/missing/gone.mp4");
    list.AddFile(&st);
    // The entry is marked invalid so its picture carries the "Invalid" text.
    QVERIFY(list.SetFileInvalid("/missing/gone.mp4", true));
    std::unique_ptr<QPixmap> pEnglish(list.GetFirstFramePixmap("/missing/gone.mp4"));
    QCOMPARE(bar.GetShowTimeButton()->GetCenterWndText(), QString("Accurate Time"));
    QCOMPARE(bar.GetShowNameButton()->GetCenterWndText(), QString("File Name"));

    // The expected texts are looked up from the loaded language file rather than written here.
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(1));
    QString strZhTime, strZhName;
    QVERIFY(CLanguageParser::FindString("IDS_Global_GlobalTime", strZhTime, "x"));
    QVERIFY(CLanguageParser::FindString("IDS_FileInfoDlg_FileName", strZhName, "x"));
    QVERIFY(bar.ReTranslateUI());
    // The list's retranslation redraws the invalid text in the new language.
    list.ReTranslateUI();
    QCOMPARE(bar.GetShowTimeButton()->GetCenterWndText(), strZhTime);
    QCOMPARE(bar.GetShowNameButton()->GetCenterWndText(), strZhName);
    QVERIFY(strZhTime != "Accurate Time");
    std::unique_ptr<QPixmap> pChinese(list.GetFirstFramePixmap("/missing/gone.mp4"));
    QVERIFY(pEnglish->toImage() != pChinese->toImage()); // the "Invalid" text follows the language
}

// ---------------------------------------------------------------------------------------------------
// Worker

void TestPlaylist::jobQueue()
{
    ThumbJobList jobs;
    const auto job = [](const QString& p, const QString& k) {
        ThumbJobInfo st;
        st.FilePath = p;
        st.DecryptKey = k;
        return st;
    };
    const auto paths = [&jobs]() {
        QStringList l;
        for (const ThumbJobInfo& st : jobs.Jobs())
            l << st.FilePath + "|" + st.DecryptKey;
        return l;
    };
    ThumbJobInfo stOut;
    // An empty queue yields nothing, with or without an output record.
    QVERIFY(!jobs.TakeFirst(&stOut));
    QVERIFY(!jobs.TakeFirst(nullptr));
    jobs.AddBack(job("/a", "1"));
    jobs.AddBack(job("/b", ""));
    jobs.AddBack(job("/c", ""));
    // Adding a path already queued takes out the old job and puts the new one, with its key, at
    // the back.
    jobs.AddBack(job("/a", "2"));
    QCOMPARE(paths(), (QStringList{"/b|", "/c|", "/a|2"}));
    // Adding at the front also replaces the queued job, here moving /c to the front with key 3.
    jobs.AddFront(job("/c", "3"));
    QCOMPARE(paths(), (QStringList{"/c|3", "/b|", "/a|2"}));
    jobs.AddFront(job("/A", ""));
    QCOMPARE(paths().size(), 4); // case-sensitive: another path
    // Removing a path that is not queued still returns true; only an empty path is refused.
    QVERIFY(jobs.Remove("/not/queued"));
    QVERIFY(!jobs.Remove(QString()));
    QVERIFY(jobs.Remove("/b"));
    QCOMPARE(paths(), (QStringList{"/A|", "/c|3", "/a|2"}));
    QVERIFY(jobs.TakeFirst(&stOut));
    QCOMPARE(stOut.FilePath, QString("/A"));
    QVERIFY(jobs.Clear());
    QVERIFY(jobs.Jobs().isEmpty());

    // Unstarted, the worker refuses empty paths and a null output for GetFileInfo.
    GetThumbThread worker;
    QVERIFY(!worker.AddFileBack(QString(), "k"));
    QVERIFY(!worker.AddFileFront(QString(), "k"));
    QVERIFY(!worker.RemoveFile(QString()));
    QVERIFY(!worker.GetFileInfo(nullptr, nullptr));
}

namespace {
// The worker's own word that a picture wait ran to its end; its message comes from the worker thread.
std::atomic<bool> g_bWaitRanOut{false};
QtMessageHandler g_prevHandler = nullptr;

// Only notes the message; every message is still passed on to the previous handler.
void NoteWaitRanOut(QtMsgType type, const QMessageLogContext& ctx, const QString& strMsg)
{
    if (strMsg.contains("GetThumbThread::run() wait DecCallback"))
        g_bWaitRanOut = true;
    g_prevHandler(type, ctx, strMsg);
}
} // namespace

Item_FileInfo TestPlaylist::ReadWithWorker(const QString& strPath, QImage* pImage, bool* pbWaitRanOut)
{
    Item_FileInfo st;
    g_bWaitRanOut = false;
    // Installed before the worker starts so any message from its whole run is seen.
    g_prevHandler = qInstallMessageHandler(NoteWaitRanOut);
    {
        GetThumbThread worker;
        QSignalSpy spy(&worker, &GetThumbThread::Sig_FileInfoReady);
        worker.start();
        worker.AddFileBack(strPath, QString());
        // The isEmpty check covers a result announced before wait began, since wait only counts a
        // fresh emission.
        if (spy.wait(15000) || !spy.isEmpty())
            worker.GetFileInfo(&st, pImage);
    } // the worker thread has ended: nothing more can be said
    // The handler goes back only after the worker is destroyed, when it can log nothing more.
    qInstallMessageHandler(g_prevHandler);
    if (pbWaitRanOut)
        *pbWaitRanOut = g_bWaitRanOut.load();
    return st;
}

void TestPlaylist::workerOutcomes_data()
{
    // Each row gives a file name and the expected invalid flag, duration in seconds and whether a
    // thumbnail comes back.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("invalid");
    QTest::addColumn<uint>("duration");
    QTest::addColumn<bool>("thumbnail");
    // Every unreadable case gives an invalid record with zero duration and no picture; the 64x48
    // clip plays but is too small for a thumbnail.
    QTest::newRow("missing") << "missing.mp4" << true << 0u << false;
    QTest::newRow("folder") << "." << true << 0u << false;
    QTest::newRow("zero bytes") << "empty.mp4" << true << 0u << false;
    QTest::newRow("truncated") << "truncated.mp4" << true << 0u << false;
    QTest::newRow("not a recording") << "text.mp4" << true << 0u << false;
    QTest::newRow("recording") << "clip.mp4" << false << 3u << true;
    QTest::newRow("sizes not multiples of 4") << "odd.mp4" << false << 1u << true;
    QTest::newRow("smaller than a thumbnail") << "tiny.mp4" << false << 1u << false;
    QTest::newRow("own recording without absolute time") << "notime.own" << false << 2u << true;
    // The damaged length loses its whole group (the first second of 25 frames); the rest plays.
    QTest::newRow("own recording, first block length damaged") << "damaged.own" << false << 1u << true;
    QTest::newRow("quotes, newline, non-ASCII")
        << QString::fromUtf8("\"q\" a\nb \xE9\x97\xA8.mp4") << false << 3u << true;
}

void TestPlaylist::workerOutcomes()
{
    QFETCH(QString, name);
    QFETCH(bool, invalid);
    QFETCH(uint, duration);
    QFETCH(bool, thumbnail);
    // "." stands for the temporary folder itself.
    const QString strPath = name == "." ? m_dir.path() : Path(name);
    if (name == "empty.mp4") {
        QFile f(strPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (name == "truncated.mp4") {
        QFile src(m_strClip);
        QVERIFY(src.open(QIODevice::ReadOnly));
        QFile f(strPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The first 600 bytes of the 3-second clip.
        f.write(src.read(600));
    } else if (name == "text.mp4") {
        QFile f(strPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    } else if (name.contains('\n')) {
        // The name with a newline is made by copying the clip, so only the name differs from the
        // recording row.
        QVERIFY(QFile::copy(m_strClip, strPath));
    } else if (name == "notime.own" || name == "damaged.own") {
        // Our own container, written without any absolute time: its range comes from the file time.
        QProcess proc;
        // Key frames close together: the picture after a lost first frame comes soon.
        proc.start(QString::fromLocal8Bit(qgetenv("OSTRANA_BIN_DIR")) + QStringLiteral("/mkrecording"),
                   {"--quiet", "--size", "160x120", "--frames", "50", "--gop", "5", strPath});
        // The generator must finish within a minute and exit with code 0.
        QVERIFY(proc.waitForFinished(60000) && proc.exitCode() == 0);
        if (name == "damaged.own") {
            // The first frame's length (file header 40, group header 48, then its block header)
            // is made to run past the end of the file: only that frame's group may be lost.
            QFile f(strPath);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray data = f.readAll();
            // Checks the bytes at 88, which is 40 + 48, the start of the first block header, so a
            // changed layout fails here instead of damaging another field; the length sits 16
            // bytes further, at 104.
            QCOMPARE(QByteArray(data.constData() + 88, 2), QByteArray("\x03\x10", 2));
            const char kLength[4] = {0, 0, char(0x80), 0}; // 8 MiB
            data.replace(104, 4, kLength, 4);
            QVERIFY(f.seek(0));
            QCOMPARE(f.write(data), qint64(data.size()));
        }
    }
    QImage img;
    // Starting at true makes the final check fail unless ReadWithWorker writes false.
    bool bWaitRanOut = true;
    const Item_FileInfo st = ReadWithWorker(strPath, &img, &bWaitRanOut);
    QVERIFY(st.IsFileInfoReady);
    QCOMPARE(st.FilePath, strPath);
    QCOMPARE(st.IsInvalid, invalid);
    // An invalid file keeps MEDIA_SOURCE_NONE; a readable one becomes MEDIA_SOURCE_FILE.
    QCOMPARE(st.MediaType, invalid ? int(MEDIA_SOURCE_NONE) : int(MEDIA_SOURCE_FILE));
    QCOMPARE(st.FileDuration, duration);
    QVERIFY(!st.IsEncrypt);
    QCOMPARE(!img.isNull(), thumbnail);
    if (thumbnail) {
        // Source sizes 320x240, 854x480 and the generated recordings all give a 96 by 64
        // thumbnail.
        QCOMPARE(img.size(), QSize(96, 64));
        // The test picture is colourful in the middle, not a flat field.
        QVERIFY(img.pixelColor(48, 32) != img.pixelColor(10, 32) || img.pixelColor(48, 32) != img.pixelColor(85, 32));
    }
    // Every playable recording has a time range; the playlist's search by time relies on it.
    QCOMPARE(CPlayHelper::IsSystemTimeValid(&st.FileTimeRange.stStartTime), !invalid);
    const QFileInfo fi(strPath);
    // A folder or a missing file reports size 0; a file reports its size on disk.
    QCOMPARE(st.FileSize, fi.isFile() ? quint64(fi.size()) : quint64(0));
    // No file holds the worker up for the whole picture wait: a picture, the file's end or its failure
    // ends the wait.
    QVERIFY(!bWaitRanOut);
}

void TestPlaylist::workerReadsTimeRange()
{
    QImage img;
    const Item_FileInfo st = ReadWithWorker(m_strClip, &img);
    QVERIFY(!st.IsInvalid);
    QVERIFY(CPlayHelper::IsSystemTimeValid(&st.FileTimeRange.stStartTime));
    QVERIFY(CPlayHelper::IsSystemTimeValid(&st.FileTimeRange.stEndTime));
    // The end may equal the start but never come before it.
    QVERIFY(!CPlayHelper::IsOneTimeEarly(&st.FileTimeRange.stEndTime, &st.FileTimeRange.stStartTime));

    CPlaylist list;
    OpenInfo stOpen = FileRequest(m_strClip);
    list.AddFile(&stOpen);
    FILE_INFO_SYNC stRange;
    // Polls with the event loop running, so the list receives the worker's result.
    QTRY_VERIFY_WITH_TIMEOUT(list.GetFileGlobalTimeRange(m_strClip, &stRange), 10000);
    // Searching at exactly the start time shows the entry, so the start is inclusive.
    VIDR_SYSTEM_TIME stAt = stRange.stStartTime;
    QVERIFY(list.On_SearchByGlobalTime(&stAt));
    QCOMPARE(VisibleKeys(list), QStringList{m_strClip});
}

void TestPlaylist::oneResultHandOver()
{
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths << Path(QString("handover%1.mp4").arg(i));
        // Any earlier copy is removed first, since QFile::copy does not overwrite.
        QFile::remove(paths.last());
        QVERIFY(QFile::copy(i == 1 ? m_strOddClip : m_strClip, paths.last()));
    }
    paths << Path("handover-missing.mp4");

    GetThumbThread worker;
    SlowCollector collector(&worker);
    // A 400 ms stall on each result leaves the worker time to start the next job, if it would do
    // that before its result is collected.
    collector.nDelayMs = 400;
    // All four jobs are queued before the thread starts, so the queue is full when the first
    // result comes.
    for (const QString& p : paths)
        worker.AddFileBack(p, QString());
    worker.start();
    QTRY_COMPARE_WITH_TIMEOUT(collector.results.size(), 4, 30000);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(collector.results.at(i).FilePath, paths.at(i));
        // While a result waited, the next job had not started: the queue still held every later job.
        QCOMPARE(collector.queuedAtReady.at(i), 3 - i);
    }
    QCOMPARE(collector.results.at(0).FileDuration, 3u);
    // Index 1 is the 1-second clip, and the last job, the missing file, comes back invalid.
    QCOMPARE(collector.results.at(1).FileDuration, 1u);
    QVERIFY(collector.results.at(3).IsInvalid);
    QCOMPARE(collector.thumbs.at(0), QSize(96, 64));
    QVERIFY(collector.thumbs.at(3).isEmpty()); // a failed job does not carry the previous picture

    // After a collection the worker holds no picture of its own.
    Item_FileInfo st;
    QImage img(4, 4, QImage::Format_RGB32);
    // Collecting again with nothing pending still returns true and leaves the given image null.
    QVERIFY(worker.GetFileInfo(&st, &img));
    QVERIFY(img.isNull());
}

void TestPlaylist::resultOfRemovedEntryIsDropped()
{
    CPlaylist list;
    // Counted in the worker's thread: the worker may announce before the test would start waiting.
    std::atomic<int> nAnnounced{0};
    connect(
        list.GetThumbWorker(), &GetThumbThread::Sig_FileInfoReady, this, [&nAnnounced] { ++nAnnounced; },
        Qt::DirectConnection);
    OpenInfo st = FileRequest(m_strClip);
    QVERIFY(list.AddFile(&st));
    // No event loop runs meanwhile, so the result's queued delivery to the list is still pending.
    QElapsedTimer waited;
    waited.start();
    while (nAnnounced == 0 && waited.elapsed() < 30000)
        QThread::msleep(5);
    QCOMPARE(nAnnounced.load(), 1);
    // Removing the row before the pending delivery is processed means the stale result must not
    // bring the entry back.
    QVERIFY(list.RemoveByIndex(0));
    QCoreApplication::processEvents();
    QCOMPARE(list.count(), 0);

    // The worker goes on with the next file.
    OpenInfo stNext = FileRequest(m_strOddClip);
    QVERIFY(list.AddFile(&stNext));
    // The second file shows the worker kept running: its record, thumbnail, size text and
    // "00:00:01" duration text all arrive.
    QTRY_VERIFY_WITH_TIMEOUT(RecordOf(list, 0).IsFileInfoReady, 15000);
    QCOMPARE(RecordOf(list, 0).FileDuration, 1u);
    QCOMPARE(RecordOf(list, 0).MediaType, int(MEDIA_SOURCE_FILE));
    QCOMPARE(list.GetEntryWidget(0)->GetThumbnail().size(), QSize(96, 64));
    QCOMPARE(list.GetEntryWidget(0)->GetFileSizeText(), CPlaylistItem::FormatSize(QFileInfo(m_strOddClip).size()));
    QCOMPARE(list.GetEntryWidget(0)->GetFileTimeText(), QString("00:00:01"));
}

void TestPlaylist::workerKeepsUserKey()
{
    CPlaylist list;
    OpenInfo st = FileRequest(m_strClip);
    QVERIFY(list.AddFile(&st));
    // The user enters a key while the job (queued without one) runs.
    QVERIFY(list.SetDecryptKey(m_strClip, "user-key"));
    // The worker's result must not overwrite the key set while the job ran.
    QTRY_VERIFY_WITH_TIMEOUT(RecordOf(list, 0).IsFileInfoReady, 30000);
    QCOMPARE(RecordOf(list, 0).DecryptKey, QString("user-key"));
    OpenInfo stOpen;
    QVERIFY(list.GetOpenInfoByIndex(0, &stOpen));
    QCOMPARE(stOpen.DecryptKey, QString("user-key"));

    // Double click hands the same record to the main window (the receiver owns it).
    OpenInfo* pSeen = nullptr;
    connect(&list, &CPlaylist::Sig_OpenFileInSelectedWnd, this, [&pSeen](OpenInfo* p) { pSeen = p; });
    QVERIFY(list.On_ItemDoubleClick(list.item(0)));
    QVERIFY(pSeen);
    QCOMPARE(pSeen->FilePath, m_strClip);
    QCOMPARE(pSeen->DecryptKey, QString("user-key"));
    QCOMPARE(pSeen->MediaType, int(MEDIA_SOURCE_FILE));
    // The receiver owns the record, so the handler's copy is deleted here.
    delete pSeen;
    // A null item is refused.
    QVERIFY(!list.On_ItemDoubleClick(nullptr));
}

void TestPlaylist::encryptedRecording()
{
    const QString strEnc = Path("encrypted.mp4");
    // ffmpeg rewrites the clip as an encrypted MP4 without re-encoding.
    QVERIFY(RunFfmpeg(QStringList() << "-i" << m_strClip << "-c"
                                    << "copy"
                                    << "-encryption_scheme"
                                    << "cenc-aes-ctr"
                                    << "-encryption_key"
                                    << "00112233445566778899aabbccddeeff"
                                    << "-encryption_kid"
                                    << "ffeeddccbbaa99887766554433221100" << strEnc));
    CPlaylist list;
    OpenInfo st = FileRequest(strEnc);
    QVERIFY(list.AddFile(&st));
    QTRY_VERIFY_WITH_TIMEOUT(RecordOf(list, 0).IsFileInfoReady, 15000);
    // The worker flags encryption without a key, so the entry shows the lock with no key; setting
    // a key switches it to the lock with key.
    QVERIFY(RecordOf(list, 0).IsEncrypt);
    QCOMPARE(int(list.GetEntryWidget(0)->GetPictureKind()), int(CPlaylistItem::PICTURE_LOCKED_NO_KEY));
    bool bEncrypt = false;
    QVERIFY(list.GetFileEncrypt(strEnc, &bEncrypt));
    QVERIFY(bEncrypt);
    QVERIFY(list.SetDecryptKey(strEnc, "user-key"));
    QCOMPARE(int(list.GetEntryWidget(0)->GetPictureKind()), int(CPlaylistItem::PICTURE_LOCKED_WITH_KEY));
}

void TestPlaylist::workerWithoutPort()
{
    // Takes every port the library will give, up to VIDR_MAX_PORT, so the worker gets none.
    QList<int> ports;
    int nPort = -1;
    while (ports.size() < VIDR_MAX_PORT && Vidr_GetPort(&nPort))
        ports << nPort;
    {
        GetThumbThread worker;
        // Without a port the worker reports -1, its run returns at once, no result is announced
        // and the job stays queued.
        QCOMPARE(worker.GetPort(), -1);
        QSignalSpy spy(&worker, &GetThumbThread::Sig_FileInfoReady);
        worker.AddFileBack(m_strClip, QString());
        worker.start();
        QVERIFY(waitFor([&] { return worker.isFinished(); })); // run returned without waiting for work
        QVERIFY(!spy.wait(300));
        QCOMPARE(worker.QueuedFiles(), QStringList{m_strClip});
    }
    // Given back only after the worker is destroyed, so later tests find the ports free.
    for (int p : ports)
        Vidr_FreePort(p);
}

void TestPlaylist::destroyDuringJob()
{
    int nPortSeen = -1;
    {
        auto pList = std::make_unique<CPlaylist>();
        // The list's worker already holds a port as soon as the list exists.
        nPortSeen = pList->GetThumbWorker()->GetPort();
        QVERIFY(nPortSeen >= 0);
        QSignalSpy spyClose(pList.get(), &CPlaylist::Sig_CloseFile);
        // Counted on the worker thread itself: a result announced while the playlist goes is seen too.
        std::atomic<int> nResults{0};
        // With no context object the lambda runs in the worker thread.
        connect(pList->GetThumbWorker(), &GetThumbThread::Sig_FileInfoReady, [&nResults] { ++nResults; });
        const QString strThird = Path("third.mp4");
        QVERIFY(QFile::exists(strThird) || QFile::copy(m_strClip, strThird));
        for (const QString& p : {m_strClip, m_strOddClip, strThird}) {
            OpenInfo st = FileRequest(p);
            pList->AddFile(&st);
        }
        // Only the first result is handed over (no event loop runs, which could collect more), freeing the
        // worker for the second job; the third waits in the queue.
        for (int i = 0; i < 3000 && nResults.load() == 0; ++i)
            QThread::msleep(5);
        QCOMPARE(nResults.load(), 1);
        // Delivers only the list's queued calls, so the first record arrives without a full event
        // loop collecting more.
        QCoreApplication::sendPostedEvents(pList.get(), QEvent::MetaCall);
        QVERIFY(RecordOf(*pList, 0).IsFileInfoReady);
        // Destroying the list emits one close signal per entry, three in all.
        pList.reset();
        QCOMPARE(spyClose.count(), 3);
        // The job under way may finish; the one still queued is dropped, never run.
        QVERIFY2(nResults.load() <= 2, qPrintable(QString::number(nResults.load())));
    }
    // The worker's port was given back: it can be taken again.
    QList<int> ports;
    int nPort = -1;
    bool bFound = false;
    // Scans every free port for the one the destroyed list's worker held.
    while (ports.size() < VIDR_MAX_PORT && Vidr_GetPort(&nPort)) {
        ports << nPort;
        bFound = bFound || nPort == nPortSeen;
    }
    for (int p : ports)
        Vidr_FreePort(p);
    QVERIFY(bFound);
}

// ---------------------------------------------------------------------------------------------------
// Configuration

void TestPlaylist::restoreAndSave()
{
    // The saved list is the stream, then files 000 to 299 with 002 repeated once; odd numbers are
    // saved as FILE and even as NONE, and only 001 is encrypted, with key k1.
    PlayerConfig cfg;
    cfg.ExitKeepPlaylistFiles = true;
    PlaylistFileItem stStream;
    stStream.MediaType = MEDIA_SOURCE_NET_STREAM;
    stStream.FilePath = "rtsp://127.0.0.1:8554/cam";
    stStream.TransmitMode = 2;
    stStream.Port = 8554;
    stStream.FilePlayProgress = 30;
    cfg.PlaylistFiles << stStream;
    for (int i = 0; i < 300; ++i) {
        PlaylistFileItem st;
        st.MediaType = i % 2 ? MEDIA_SOURCE_FILE : MEDIA_SOURCE_NONE;
        st.FilePath = QString("/saved/%1.mp4").arg(i, 3, 10, QChar('0'));
        st.IsEncrypt = i == 1;
        st.DecryptKey = i == 1 ? "k1" : QString();
        cfg.PlaylistFiles << st;
        if (i == 2)
            cfg.PlaylistFiles << st; // a duplicate is skipped without taking a place
    }

    CPlaylist off;
    // With keeping turned off nothing is restored, yet true is returned; a null list also returns
    // true.
    cfg.ExitKeepPlaylistFiles = false;
    QVERIFY(RestorePlaylistFromConfig(&off, cfg));
    QCOMPARE(off.count(), 0);
    cfg.ExitKeepPlaylistFiles = true;
    QVERIFY(RestorePlaylistFromConfig(nullptr, cfg));

    CPlaylist list;
    QVERIFY(RestorePlaylistFromConfig(&list, cfg));
    // 200 rows: the stream plus files 000 to 198; the repeated 002 is skipped without using a
    // place, so rows 3 and 4 hold 002 and 003.
    QCOMPARE(list.count(), 200);
    QCOMPARE(Keys(list).at(0), QString("rtsp://127.0.0.1:8554/cam"));
    QCOMPARE(Keys(list).at(1), QString("/saved/000.mp4"));
    QCOMPARE(Keys(list).at(3), QString("/saved/002.mp4"));
    QCOMPARE(Keys(list).at(4), QString("/saved/003.mp4"));
    QCOMPARE(Keys(list).last(), QString("/saved/198.mp4"));
    const Item_FileInfo stRestored = RecordOf(list, 0);
    QCOMPARE(stRestored.MediaType, int(MEDIA_SOURCE_NET_STREAM));
    QCOMPARE(stRestored.TransmitMode, 2);
    QCOMPARE(stRestored.Port, 8554);
    // Row 2 is file 001, whose key survives; its saved FILE type comes back as NONE.
    QCOMPARE(RecordOf(list, 2).DecryptKey, QString("k1"));
    QCOMPARE(RecordOf(list, 2).MediaType, int(MEDIA_SOURCE_NONE)); // read again by the worker first

    // At exit the windows' files come first (the caller's part), then every entry in row order.
    PlayerConfig out;
    out.ExitKeepPlaylistFiles = true;
    PlaylistFileItem stPlaying;
    stPlaying.FilePath = "/saved/003.mp4";
    stPlaying.FilePlayProgress = 42;
    out.PlaylistFiles << stPlaying;
    QVERIFY(AppendPlaylistToConfig(&list, &out));
    // 201 = the caller's one item plus the 200 entries in row order.
    QCOMPARE(out.PlaylistFiles.size(), 201);
    QCOMPARE(out.PlaylistFiles.at(0).FilePlayProgress, 42);
    QCOMPARE(out.PlaylistFiles.at(1).FilePath, QString("rtsp://127.0.0.1:8554/cam"));
    QCOMPARE(out.PlaylistFiles.at(1).MediaType, int(MEDIA_SOURCE_NET_STREAM));
    QCOMPARE(out.PlaylistFiles.at(1).TransmitMode, 2);
    QCOMPARE(out.PlaylistFiles.at(1).Port, 8554);
    // The stream's saved progress of 30 does not return: entries are written with zero progress.
    QCOMPARE(out.PlaylistFiles.at(1).FilePlayProgress, 0);
    // out index 3 is list row 2, file 001 with its key.
    QCOMPARE(out.PlaylistFiles.at(3).DecryptKey, QString("k1"));
    QCOMPARE(out.PlaylistFiles.last().FilePath, QString("/saved/198.mp4"));

    PlayerConfig none;
    none.ExitKeepPlaylistFiles = false;
    // With keeping off nothing is appended though true is returned; a null list returns false.
    QVERIFY(AppendPlaylistToConfig(&list, &none));
    QVERIFY(none.PlaylistFiles.isEmpty());
    QVERIFY(!AppendPlaylistToConfig(nullptr, &none));
}

// Builds the QApplication the widgets need and runs every private slot in declaration order.
QTEST_MAIN(TestPlaylist)
#include "tst_playlist.moc"
