// Snapshots and continuous capture of a play window, against the real playback library. The
// free-space query and, where a test needs to see the exact bytes or a failure, the writer's
// conversion are replaced; everything else is the real path to the disk.
#include "tst_capture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sys/resource.h>

#include "CConCapThread.h"
#include "CDlgShow.h"
#include "CPlayLogic.h"
#include "CPlayWnd.h"
#include "CapPicStorage.h"
#include "PlayerProbes.h"
#include "PlaylistTypes.h"
#include "TestMedia.h"
#include "TestPattern.h"
#include "TestSupport.h"

namespace {

// 2^40 bytes is far above any buffer need in these tests, so free space never limits a test unless
// the test lowers g_nFakeFree.
constexpr qint64 PLENTY = qint64(1) << 40;

// Free bytes the fake query reports; -1 makes the query fail.
std::atomic<qint64> g_nFakeFree{PLENTY};

// Installed in initTestCase as the storage's free-space query. It ignores the folder and reports
// g_nFakeFree, failing when that is negative; init() resets the value before each test.
bool FakeFreeSpace(const QString& /*strFolder*/, quint64* pFree)
{
    const qint64 n = g_nFakeFree;
    if (n < 0)
        return false;
    *pFree = quint64(n);
    return true;
}

// Writes the raw picture bytes as they are, so a test can compare them with what it posted. In a
// folder named "wnd2" it stops after half the picture and fails, as on a disk that fills up.
std::atomic<int> g_nConversions{0};

// Serves as both converters of a writer; the three size arguments are ignored. It returns 1 only
// when the full write and the close succeed. Every call is counted, failing ones included, and any
// file name containing "wnd2" gets a half-written file and a failure.
BOOL RawConverter(char* pBuf, int nSize, int, int, int, const char* sFileName)
{
    ++g_nConversions;
    const bool bFull = std::strstr(sFileName, "wnd2") != nullptr;
    FILE* f = std::fopen(sFileName, "wb");
    if (!f)
        return 0;
    const size_t nWrite = bFull ? size_t(nSize / 2) : size_t(nSize);
    const bool bOk = std::fwrite(pBuf, 1, nWrite, f) == nWrite;
    return (std::fclose(f) == 0 && bOk && !bFull) ? 1 : 0;
}

// A YV12 picture whose first four bytes carry its id; the rest is a pattern of the id.
QByteArray MakeFrame(int nWidth, int nHeight, quint32 nId)
{
    // YV12 uses 1.5 bytes per pixel, so 160x120 gives 28800 bytes. The fill depends on both id and
    // position, so a file written from the wrong picture compares unequal throughout.
    QByteArray frame(nWidth * nHeight * 3 / 2, Qt::Uninitialized);
    for (int i = 0; i < frame.size(); ++i)
        frame[i] = char((nId * 31u + quint32(i) * 7u) & 0xFF);
    // The id is copied in native byte order, and FrameId reads it back the same way.
    std::memcpy(frame.data(), &nId, sizeof(nId));
    return frame;
}

quint32 FrameId(const QByteArray& bytes)
{
    // 0xFFFFFFFF marks a file shorter than four bytes; none of the ids posted here have that
    // value, so such a file never matches.
    quint32 nId = 0xFFFFFFFF;
    if (bytes.size() >= 4)
        std::memcpy(&nId, bytes.constData(), sizeof(nId));
    return nId;
}

// Zeroing first leaves every field not set here at 0. pBuf points into frame, so frame must
// outlive every use of the record. AnnounceSize passes the window as pUser, while the capture
// tests leave it null.
VIDR_DISPLAY_INFO Record(QByteArray& frame, int nWidth, int nHeight, int nStampMs, void* pUser = nullptr)
{
    VIDR_DISPLAY_INFO info;
    std::memset(&info, 0, sizeof(info));
    info.pBuf = frame.data();
    info.nBufLen = frame.size();
    info.nWidth = nWidth;
    info.nHeight = nHeight;
    info.nStamp = nStampMs;
    info.nType = VIDR_T_YV12;
    info.pUser = pUser;
    return info;
}

// Tells the window a new picture size the way the library does (the run is not picking yet).
void AnnounceSize(CPlayWnd* pWnd, int nWidth, int nHeight)
{
    QByteArray frame = MakeFrame(nWidth, nHeight, 0);
    VIDR_DISPLAY_INFO info = Record(frame, nWidth, nHeight, 0, pWnd);
    CPlayWnd::DisplayCallBack(&info);
    QCoreApplication::processEvents();
}

QStringList Pictures(const QString& strFolder)
{
    // Only files whose names start with "picture", sorted by name, so the window's capture files
    // are counted and nothing else.
    return QDir(strFolder).entryList(QStringList{"picture*"}, QDir::Files, QDir::Name);
}

// Every file in the folder, hidden temporary files included.
QStringList AllFiles(const QString& strFolder)
{
    // Hidden and System are included so a temporary file left by a failed write would appear and
    // fail the emptiness checks.
    return QDir(strFolder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QByteArray ReadAll(const QString& strPath)
{
    QFile f(strPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The burnt-in frame number of a decoded picture; -1 when unreadable.
qint64 FrameCodeOf(const QString& strPath)
{
    // Grayscale gives one byte per pixel for the frame-code reader. A missing or undecodable file
    // gives a null image and -1.
    const QImage img = QImage(strPath).convertToFormat(QImage::Format_Grayscale8);
    if (img.isNull())
        return -1;
    uint32_t nFrame = 0;
    if (!mediakit::ReadFrameCode(img.constBits(), int(img.bytesPerLine()), img.width(), img.height(), &nFrame))
        return -1;
    return nFrame;
}

// Steps one frame forward and waits until it is shown.
bool StepTo(CPlayWnd* pWnd, unsigned int nFrame)
{
    // False if the step is refused, or if the shown frame number has not reached nFrame after 500
    // polls of 5 ms, about 2.5 s.
    if (!pWnd->FrameForward())
        return false;
    for (int i = 0; i < 500; ++i) {
        if (pWnd->GetCurrentFrameNum() == nFrame)
            return true;
        QTest::qWait(5);
    }
    return false;
}

} // namespace

void TestCapture::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(TestMedia::LoadEnglish());
    // small is 160x120 for 2 s and cif is 704x288 for 1 s. counted comes from the tool with 100
    // frames, each carrying a frame number that FrameCodeOf reads back.
    m_strSmall = TestMedia::MakeRecording(m_dir.path(), "small.mp4", 160, 120, 25, 2);
    QVERIFY(!m_strSmall.isEmpty());
    m_strCif = TestMedia::MakeRecording(m_dir.path(), "cif.mp4", 704, 288, 25, 1);
    QVERIFY(!m_strCif.isEmpty());
    m_strCounted = QDir(m_dir.path()).filePath("counted.mp4");
    QString strError;
    QVERIFY2(MakeWithTool(m_strCounted, {"--size", "320x240", "--fps", "25", "--frames", "100"}, &strError),
             qPrintable(strError));
    // From here on every free-space query in the suite goes through FakeFreeSpace; cleanupTestCase
    // clears it again with nullptr.
    CapPicStorage::SetFreeSpaceQuery(&FakeFreeSpace);
}

void TestCapture::cleanupTestCase()
{
    CapPicStorage::SetFreeSpaceQuery(nullptr);
}

void TestCapture::init()
{
    // Reset for each test so a lowered free space or a conversion count never carries over from an
    // earlier test.
    g_nFakeFree = PLENTY;
    g_nConversions = 0;
}

CPlayWnd* TestCapture::StartPaused(const QString& strFile, int nIndex)
{
    return StartPlayWnd(strFile, nIndex, QSize(320, 240), true);
}

QString TestCapture::NewFolder(const QString& strName)
{
    // Folders are numbered across the whole suite, so a name used twice still gives two folders,
    // such as "3-stopped" and "5-stopped".
    const QString strPath = QDir(m_dir.path()).filePath(QString("%1-%2").arg(++m_nFolder).arg(strName));
    QDir().mkpath(strPath);
    return strPath;
}

// ---------------------------------------------------------------------------------------------------
// Snapshots

void TestCapture::fileNames_data()
{
    QTest::addColumn<int>("saveType");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("0: BMP") << 0 << "bmp" << QByteArray("bmp");
    QTest::newRow("1: JPEG") << 1 << "jpeg" << QByteArray("jpeg");
    // Save types other than 0 and 1 fall back to JPEG for snapshots, unlike continuous capture,
    // which refuses save type 2.
    QTest::newRow("5: any other type is JPEG") << 5 << "jpeg" << QByteArray("jpeg");
}

void TestCapture::fileNames()
{
    QFETCH(int, saveType);
    QFETCH(QString, suffix);
    QFETCH(QByteArray, format);
    std::unique_ptr<CPlayWnd> pWnd(StartPaused(m_strSmall));
    QVERIFY(pWnd);
    const QString strFolder = NewFolder("names");
    const QDateTime dtBefore = QDateTime::currentDateTime();
    QString strPath;
    // CapPic returns 1 on success and fills strPath with the file it wrote.
    QCOMPARE(pWnd->CapPic(saveType, strFolder, &strPath), 1);
    const QDateTime dtAfter = QDateTime::currentDateTime();

    const QFileInfo fi(strPath);
    QCOMPARE(fi.absolutePath(), QFileInfo(strFolder).absoluteFilePath());
    // The name is "picture", then 8 date digits (yyyyMMdd), an underscore and 9 time digits
    // (HHmmsszzz), which are joined and parsed below.
    const QRegularExpressionMatch m =
        QRegularExpression("^picture(\\d{8})_(\\d{9})\\.(bmp|jpeg)$").match(fi.fileName());
    QVERIFY2(m.hasMatch(), qPrintable(fi.fileName()));
    QCOMPARE(m.captured(3), suffix);
    const QDateTime dtName = QDateTime::fromString(m.captured(1) + m.captured(2), "yyyyMMddHHmmsszzz");
    QVERIFY(dtName.isValid());
    // The time in the name must fall between the clock readings taken around the call, with one
    // millisecond of slack below the first reading.
    QVERIFY2(dtBefore.addMSecs(-1) <= dtName && dtName <= dtAfter, qPrintable(fi.fileName()));

    QImageReader reader(strPath);
    QCOMPARE(reader.format(), format);
    // The picture keeps the recording's 160x120 size, not the 320x240 window size.
    QCOMPARE(reader.size(), QSize(160, 120));
    QVERIFY(!reader.read().isNull());
    // Exactly one file is written, with no temporary file left beside it.
    QCOMPARE(AllFiles(strFolder), QStringList{fi.fileName()});
}

void TestCapture::bufferSizes_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<quint64>("bytes");
    // The expected need is width x height x 10 for the first two rows and x 5 for the next two.
    // For example, 704 x 288 x 10 = 2027520 and 1920 x 1080 x 5 = 10368000. A zero dimension needs
    // nothing.
    QTest::newRow("704x288: x10") << QSize(704, 288) << quint64(2027520);
    QTest::newRow("704x240: x10") << QSize(704, 240) << quint64(1689600);
    QTest::newRow("704x576: x5") << QSize(704, 576) << quint64(2027520);
    QTest::newRow("1920x1080: x5") << QSize(1920, 1080) << quint64(10368000);
    QTest::newRow("no size") << QSize(0, 1080) << quint64(0);
}

void TestCapture::bufferSizes()
{
    QFETCH(QSize, picture);
    QFETCH(quint64, bytes);
    QCOMPARE(CPlayLogic::CapPicBufSize(picture.width(), picture.height()), bytes);
}

void TestCapture::freeSpace_data()
{
    QTest::addColumn<bool>("cif");
    QTest::addColumn<qint64>("free");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Free space must exceed the need: free equal to it is refused with code 2, and one byte more
    // succeeds with code 1. For 160x120 the need is 96000 bytes. A failing query gives code 0.
    QTest::newRow("704x288, free equals the need") << true << qint64(2027520) << 2 << "No enough space.";
    QTest::newRow("704x288, one byte more") << true << qint64(2027521) << 1 << "Capture completed. : ";
    QTest::newRow("160x120, free equals the need") << false << qint64(96000) << 2 << "No enough space.";
    QTest::newRow("a drive with nothing free") << false << qint64(0) << 2 << "No enough space.";
    QTest::newRow("free space cannot be read") << false << qint64(-1) << 0 << "Capture failed.";
}

void TestCapture::freeSpace()
{
    QFETCH(bool, cif);
    QFETCH(qint64, free);
    QFETCH(int, code);
    QFETCH(QString, text);
    std::unique_ptr<CPlayWnd> pWnd(StartPaused(cif ? m_strCif : m_strSmall));
    QVERIFY(pWnd);
    const QString strFolder = NewFolder("free");
    g_nFakeFree = free;
    // Besides returning the code, CapPicShowResult sets the window's text. On success that text is
    // the prefix followed by the native path of the file.
    QCOMPARE(pWnd->CapPicShowResult(1, strFolder), code);
    const QStringList lstFiles = AllFiles(strFolder);
    if (code == 1) {
        QCOMPARE(lstFiles.size(), 1);
        const QString strPath = QDir::toNativeSeparators(QDir(strFolder).filePath(lstFiles.first()));
        QCOMPARE(pWnd->GetDisplayInfo(), text + strPath);
        QVERIFY(pWnd->IsShowCapPicPath());
        // Another text no longer ends with the path, so a click there opens nothing.
        QVERIFY(pWnd->Fast());
        QVERIFY(!pWnd->IsShowCapPicPath());
    } else {
        // A refusal leaves no file at all, not even an empty or temporary one.
        QVERIFY2(lstFiles.isEmpty(), qPrintable(lstFiles.join(',')));
        QCOMPARE(pWnd->GetDisplayInfo(), text);
        QVERIFY(!pWnd->IsShowCapPicPath());
    }
}

void TestCapture::folders()
{
    std::unique_ptr<CPlayWnd> pWnd(StartPaused(m_strSmall));
    QVERIFY(pWnd);

    // A missing nested folder with blanks and non-ASCII names is made and written to.
    const QString strNested = QDir(NewFolder("base")).filePath(QString::fromUtf8("證據 folder/子 目录"));
    QVERIFY(!QFileInfo::exists(strNested));
    QCOMPARE(pWnd->CapPicShowResult(0, strNested), 1);
    QCOMPARE(Pictures(strNested).size(), 1);
    QVERIFY(pWnd->GetDisplayInfo().startsWith("Capture completed. : " + strNested + "/picture"));
    // Save type 0 gives a BMP, still at the recording's 160x120.
    QCOMPARE(QImage(QDir(strNested).filePath(Pictures(strNested).first())).size(), QSize(160, 120));

    // A folder that cannot be made (a file stands in its way): code 3, no file.
    const QString strBase = NewFolder("blocked");
    QFile blocker(QDir(strBase).filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // "file/sub" cannot be made because "file" is a regular file. Code 3 is the write failure, and
    // the blocker stays the folder's only entry.
    QCOMPARE(pWnd->CapPicShowResult(1, QDir(strBase).filePath("file/sub")), 3);
    QCOMPARE(pWnd->GetDisplayInfo(), QString("Failed to write the file."));
    QCOMPARE(AllFiles(strBase), QStringList{"file"});

    // A stopped window shows nothing and writes nothing.
    const QString strStopped = NewFolder("stopped");
    QVERIFY(pWnd->Stop());
    // Code 0 with an empty text: a stopped window has no picture to save.
    QCOMPARE(pWnd->CapPicShowResult(1, strStopped), 0);
    QVERIFY(pWnd->GetDisplayInfo().isEmpty());
    QVERIFY(AllFiles(strStopped).isEmpty());
}

void TestCapture::shortWriteLeavesNothing()
{
    std::unique_ptr<CPlayWnd> pWnd(StartPaused(m_strSmall));
    QVERIFY(pWnd);
    const QString strFolder = NewFolder("short");
    // A file size limit cuts the 57 654-byte BMP short, as a full disk would.
    rlimit old;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process. The 4096-byte cap applies to every file this process writes.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int nCode = pWnd->CapPicShowResult(0, strFolder);
    // The limit and handler are restored before any later check can end the test early, so the
    // rest of the suite is not capped.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(nCode, 3);
    QCOMPARE(pWnd->GetDisplayInfo(), QString("Failed to write the file."));
    QVERIFY2(AllFiles(strFolder).isEmpty(), qPrintable(AllFiles(strFolder).join(',')));
    // The failed capture still leaves the window able to play.
    QVERIFY(pWnd->PlayNotSync(false));
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PLAYING));
}

// ---------------------------------------------------------------------------------------------------
// Continuous capture with synthetic pictures

void TestCapture::conCapRefusals_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("gap");
    QTest::addColumn<int>("maxNum");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("saveType");
    // Each row breaks one rule: mode must be 0 or 1, save type 0 or 1, the interval not negative,
    // the limit above 0 and the folder not empty.
    QTest::newRow("mode 2") << 2 << 1 << 10 << "x" << 1;
    QTest::newRow("mode -1") << -1 << 1 << 10 << "x" << 1;
    QTest::newRow("save type 2") << 0 << 1 << 10 << "x" << 2;
    QTest::newRow("negative interval") << 0 << -1 << 10 << "x" << 1;
    QTest::newRow("limit 0") << 1 << 1 << 0 << "x" << 1;
    QTest::newRow("no folder") << 1 << 1 << 10 << "" << 1;
}

void TestCapture::conCapRefusals()
{
    QFETCH(int, mode);
    QFETCH(int, gap);
    QFETCH(int, maxNum);
    QFETCH(QString, folder);
    QFETCH(int, saveType);
    CConCapThread writer;
    std::unique_ptr<CPlayWnd> pWnd(StartPaused(m_strSmall));
    QVERIFY(pWnd);
    pWnd->SetConCapThread(&writer);
    // "x" only marks that a folder is wanted and is replaced by a real new folder; the empty row
    // stays empty.
    const QString strFolder = folder.isEmpty() ? folder : NewFolder("refused");
    QVERIFY(!pWnd->ConCapPic(true, mode, gap, maxNum, strFolder, saveType));
    QVERIFY(!pWnd->IsConCapPic());
    // A refused start allocates no ring and shows no message.
    QCOMPARE(pWnd->GetConCapBufSize(), 0u);
    QVERIFY(pWnd->GetDisplayInfo().isEmpty());
    // The same arguments made valid start a run, unless the window is stopped.
    QVERIFY(pWnd->ConCapPic(true, 1, 1, 10, NewFolder("valid"), 1));
    QCOMPARE(pWnd->GetDisplayInfo(), QString("Continuous capture, please note the disk space."));
    QVERIFY(pWnd->IsConCapPic());
    QVERIFY(pWnd->Stop());
    QVERIFY2(!pWnd->IsConCapPic(), "stop ends the run");
    // After Stop, the same valid arguments are refused.
    QVERIFY(!pWnd->ConCapPic(true, 1, 1, 10, NewFolder("stopped"), 1));
}

void TestCapture::conCapInterval_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("gap");
    QTest::addColumn<int>("frames");
    QTest::addColumn<QList<int>>("taken");
    // Mode 1 counts frames: gap 3 takes the first posted frame and every third after it, so frames
    // 0, 3, 6 and 9 of ten. Gap 0 behaves like gap 1.
    QTest::newRow("every 3rd frame: 1, 4, 7, 10") << 1 << 3 << 10 << QList<int>{0, 3, 6, 9};
    QTest::newRow("every 2nd frame") << 1 << 2 << 7 << QList<int>{0, 2, 4, 6};
    QTest::newRow("N 1 takes every frame") << 1 << 1 << 4 << QList<int>{0, 1, 2, 3};
    QTest::newRow("N 0 takes every frame") << 1 << 0 << 4 << QList<int>{0, 1, 2, 3};
    // 40 ms apart from 0: the first picture waits until 2000 ms of stream time.
    QTest::newRow("every 2 s of stream time") << 0 << 2 << 130 << QList<int>{50, 100};
    // With a 0 s interval every frame is taken, including the one stamped 0 ms.
    QTest::newRow("0 s takes every frame") << 0 << 0 << 3 << QList<int>{0, 1, 2};
}

void TestCapture::conCapInterval()
{
    QFETCH(int, mode);
    QFETCH(int, gap);
    QFETCH(int, frames);
    QFETCH(QList<int>, taken);
    CConCapThread writer; // never started: the jobs stay queued
    std::unique_ptr<CPlayWnd> pWnd(StartPaused(m_strSmall));
    QVERIFY(pWnd);
    pWnd->SetConCapThread(&writer);
    // The limit of 1000 is far above any row's frame count, so only the interval decides what is
    // taken.
    QVERIFY(pWnd->ConCapPic(true, mode, gap, 1000, NewFolder("interval"), 1));
    QList<int> lstTaken;
    for (int i = 0; i < frames; ++i) {
        QByteArray frame = MakeFrame(160, 120, quint32(i));
        VIDR_DISPLAY_INFO info = Record(frame, 160, 120, i * 40);
        // PostConCapData returns true only for frames it queues, so the window's count and the
        // writer's queue must both equal the taken list.
        if (pWnd->PostConCapData(&info))
            lstTaken << i;
    }
    QCOMPARE(lstTaken, taken);
    QCOMPARE(pWnd->GetConCapPicCount(), taken.size());
    QCOMPARE(writer.PendingCount(), taken.size());
}

void TestCapture::conCapLimitEndsRun()
{
    CConCapThread writer;
    std::unique_ptr<CPlayWnd> pWnd(StartPaused(m_strSmall));
    QVERIFY(pWnd);
    pWnd->SetConCapThread(&writer);
    QSignalSpy spyStatus(pWnd.get(), &CPlayWnd::Sig_UpdateCtrlStatus);
    // With a limit of 3, the fourth and fifth frames are refused and the run ends after the third.
    QVERIFY(pWnd->ConCapPic(true, 1, 1, 3, NewFolder("limit"), 0));
    QList<bool> lstResults;
    for (int i = 0; i < 5; ++i) {
        QByteArray frame = MakeFrame(160, 120, quint32(i));
        VIDR_DISPLAY_INFO info = Record(frame, 160, 120, i * 40);
        lstResults << pWnd->PostConCapData(&info);
    }
    QCOMPARE(lstResults, (QList<bool>{true, true, true, false, false}));
    QCOMPARE(writer.PendingCount(), 3);
    QVERIFY(!pWnd->IsConCapPic());
    // Ending the run at its limit emits Sig_UpdateCtrlStatus once.
    QTRY_COMPARE(spyStatus.count(), 1);
    QCOMPARE(pWnd->GetDisplayInfo(), QString("Continuous capture completed."));

    // The user's own end shows the same text and leaves the queued pictures alone.
    QVERIFY(pWnd->ConCapPic(true, 1, 1, 3, NewFolder("limit2"), 0));
    // Calling with false ends the second run before any frame is posted.
    QVERIFY(pWnd->ConCapPic(false, 1, 1, 3, NewFolder("limit2"), 0));
    QCOMPARE(pWnd->GetDisplayInfo(), QString("Continuous capture completed."));
    QCOMPARE(writer.PendingCount(), 3);
    // An end by hand does not emit the status signal again, so the count stays at 1.
    QCOMPARE(spyStatus.count(), 1);
}

void TestCapture::conCapDiskFull()
{
    CConCapThread writer;
    std::unique_ptr<CPlayWnd> pWnd(StartPaused(m_strSmall));
    QVERIFY(pWnd);
    pWnd->SetConCapThread(&writer);
    QSignalSpy spyStatus(pWnd.get(), &CPlayWnd::Sig_UpdateCtrlStatus);
    // Mode 1 with gap 0 takes every posted frame, so only free space decides.
    QVERIFY(pWnd->ConCapPic(true, 1, 0, 100, NewFolder("disk"), 1));
    QByteArray frame = MakeFrame(160, 120, 1);
    VIDR_DISPLAY_INFO info = Record(frame, 160, 120, 0);
    QVERIFY(pWnd->PostConCapData(&info));

    // An unreadable free space leaves the frame out and the run going.
    g_nFakeFree = -1;
    QVERIFY(!pWnd->PostConCapData(&info));
    QVERIFY(pWnd->IsConCapPic());

    // Four bytes per picture pixel are not enough.
    g_nFakeFree = 160 * 120 * 4 + 1;
    QVERIFY(pWnd->PostConCapData(&info));
    // 160 x 120 x 4 = 76800 free bytes is refused, so a frame needs strictly more than four bytes
    // per pixel. Unlike the failing query above, this ends the run.
    g_nFakeFree = 160 * 120 * 4;
    QVERIFY(!pWnd->PostConCapData(&info));
    QVERIFY(!pWnd->IsConCapPic());
    QTRY_COMPARE(spyStatus.count(), 1);
    QCOMPARE(pWnd->GetDisplayInfo(), QString("No enough space."));
    // Two pictures are queued: the first post and the one made with 76801 bytes free.
    QCOMPARE(writer.PendingCount(), 2);
    // Ending the run for lack of space leaves the window paused.
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PAUSED));
}

void TestCapture::conCapRingSize_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<unsigned int>("ring");
    // 1920x1080 YV12 is 3110400 bytes, and x 15 gives 46656000. 352x288 is 152064 bytes, and x 15
    // gives 2280960, below the 10485760-byte floor.
    QTest::newRow("1920x1080: 15 pictures") << QSize(1920, 1080) << 46656000u;
    QTest::newRow("352x288: at least 10 MiB") << QSize(352, 288) << 10485760u;
}

void TestCapture::conCapRingSize()
{
    QFETCH(QSize, picture);
    QFETCH(unsigned int, ring);
    CConCapThread writer;
    std::unique_ptr<CPlayWnd> pWnd(StartPaused(m_strSmall));
    QVERIFY(pWnd);
    pWnd->SetConCapThread(&writer);
    // The ring is sized from the size announced through the display callback, not from the
    // recording's 160x120.
    AnnounceSize(pWnd.get(), picture.width(), picture.height());
    const QString strFolder = NewFolder("ring");
    QVERIFY(pWnd->ConCapPic(true, 1, 1, 10, strFolder, 1));
    QCOMPARE(pWnd->GetConCapBufSize(), ring);
    const unsigned char* pRing = pWnd->GetConCapBuf();
    QVERIFY(pWnd->ConCapPic(false, 1, 1, 10, strFolder, 1));
    QVERIFY(pWnd->ConCapPic(true, 1, 1, 10, strFolder, 1));
    QVERIFY2(pWnd->GetConCapBuf() == pRing, "a second run at the same size keeps the ring");
}

void TestCapture::conCapWriterBehind()
{
    // The writer is stalled while 20 pictures of 1280 x 720 arrive: more than the ring holds.
    CConCapThread writer;
    // RawConverter writes the raw YV12 bytes, so each file can be compared byte for byte with what
    // was posted.
    writer.SetConverters(&RawConverter, &RawConverter);
    std::unique_ptr<CPlayWnd> pWnd(StartPaused(m_strSmall));
    QVERIFY(pWnd);
    pWnd->SetConCapThread(&writer);
    AnnounceSize(pWnd.get(), 1280, 720);
    const QString strFolder = NewFolder("behind");
    QVERIFY(pWnd->ConCapPic(true, 1, 0, 100, strFolder, 0));
    // 1280x720 YV12 is 1382400 bytes, and 15 of them make a 20736000-byte ring.
    QCOMPARE(pWnd->GetConCapBufSize(), 1280u * 720u * 3u / 2u * 15u);
    std::map<quint32, QByteArray> mapSent;
    for (quint32 i = 0; i < 20; ++i) {
        QByteArray frame = MakeFrame(1280, 720, i);
        VIDR_DISPLAY_INFO info = Record(frame, 1280, 720, int(i) * 40);
        // A refused post is simply not recorded. The writer has not started, so nothing frees ring
        // space during this loop.
        if (pWnd->PostConCapData(&info))
            mapSent[i] = frame;
    }
    QVERIFY2(!mapSent.empty() && mapSent.size() < 20, "the ring cannot hold 20 pictures");
    QCOMPARE(writer.PendingCount(), int(mapSent.size()));

    // Starting the writer drains the queue; the wait allows up to 10 s for every queued file to
    // appear.
    writer.start();
    QTRY_COMPARE_WITH_TIMEOUT(Pictures(strFolder).size(), int(mapSent.size()), 10000);
    // Every file holds exactly the picture it was queued for: none was written over in the ring.
    for (const QString& strName : Pictures(strFolder)) {
        const QByteArray bytes = ReadAll(QDir(strFolder).filePath(strName));
        const auto it = mapSent.find(FrameId(bytes));
        QVERIFY2(it != mapSent.end(), qPrintable(strName));
        QVERIFY2(bytes == it->second, qPrintable(strName));
        mapSent.erase(it);
    }
    QVERIFY(mapSent.empty());
    // Once written, the ring takes pictures again.
    QByteArray frame = MakeFrame(1280, 720, 99);
    VIDR_DISPLAY_INFO info = Record(frame, 1280, 720, 4000);
    // The post is retried until the written pictures have freed room in the ring.
    QTRY_VERIFY(pWnd->PostConCapData(&info));
}

void TestCapture::conCapRestartWithQueuedJobs()
{
    CConCapThread writer;
    writer.SetConverters(&RawConverter, &RawConverter);
    std::unique_ptr<CPlayWnd> pWnd(StartPaused(m_strSmall));
    QVERIFY(pWnd);
    pWnd->SetConCapThread(&writer);
    const QString strFolder = NewFolder("restart");
    std::map<quint32, QByteArray> mapSent;
    quint32 nId = 0;
    // Ids keep counting across all three runs, so each file maps back to exactly one posted frame,
    // and stamps grow by 40 ms per id.
    auto post = [&](int w, int h, int n) {
        for (int i = 0; i < n; ++i, ++nId) {
            QByteArray frame = MakeFrame(w, h, nId);
            VIDR_DISPLAY_INFO info = Record(frame, w, h, int(nId) * 40);
            if (pWnd->PostConCapData(&info))
                mapSent[nId] = frame;
        }
    };
    // Small pictures queued in a small ring; a new run at a larger size replaces that ring while its
    // jobs still wait; a third run at a smaller size again keeps the large ring.
    AnnounceSize(pWnd.get(), 352, 288);
    QVERIFY(pWnd->ConCapPic(true, 1, 0, 100, strFolder, 0));
    post(352, 288, 4);
    QVERIFY(pWnd->ConCapPic(false, 1, 0, 100, strFolder, 0));
    AnnounceSize(pWnd.get(), 1920, 1080);
    QVERIFY(pWnd->ConCapPic(true, 1, 0, 100, strFolder, 0));
    QCOMPARE(pWnd->GetConCapBufSize(), 46656000u);
    post(1920, 1080, 3);
    AnnounceSize(pWnd.get(), 352, 288);
    QVERIFY(pWnd->ConCapPic(true, 1, 0, 100, strFolder, 0));
    QCOMPARE(pWnd->GetConCapBufSize(), 46656000u);
    post(352, 288, 2);
    // 4 + 3 + 2 = 9, so every post across the three runs was accepted while the writer was still
    // stopped.
    QCOMPARE(int(mapSent.size()), 9);

    writer.start();
    // The paused window may hand over its own picture too when the engine presents it late on a loaded
    // machine; such a picture is not ours and is left aside. Every picture we queued must arrive intact.
    auto written = [&] {
        std::map<quint32, QByteArray> mapFound;
        for (const QString& strName : Pictures(strFolder)) {
            const QByteArray bytes = ReadAll(QDir(strFolder).filePath(strName));
            if (mapSent.count(FrameId(bytes)))
                mapFound[FrameId(bytes)] = bytes;
        }
        return mapFound;
    };
    // Waits up to 10 s for all nine posted ids to appear among the written files.
    QTRY_COMPARE_WITH_TIMEOUT(int(written().size()), 9, 10000);
    for (const auto& found : written())
        QVERIFY2(found.second == mapSent[found.first], qPrintable(QString::number(found.first)));
}

void TestCapture::conCapStopAndCloseMidRun()
{
    CConCapThread writer;
    writer.SetConverters(&RawConverter, &RawConverter);
    const QString strStopped = NewFolder("stopped-run");
    const QString strClosed = NewFolder("closed-window");
    std::map<quint32, QByteArray> mapSent;
    {
        std::unique_ptr<CPlayWnd> pStop(StartPaused(m_strSmall, 4));
        std::unique_ptr<CPlayWnd> pClose(StartPaused(m_strSmall, 6));
        QVERIFY(pStop && pClose);
        pStop->SetConCapThread(&writer);
        pClose->SetConCapThread(&writer);
        QVERIFY(pStop->ConCapPic(true, 1, 0, 100, strStopped, 0));
        QVERIFY(pClose->ConCapPic(true, 1, 0, 100, strClosed, 0));
        for (quint32 i = 0; i < 6; ++i) {
            // Even ids go to the window whose run is stopped and odd ids to the window that is
            // closed, three each.
            CPlayWnd* pWnd = (i % 2) ? pClose.get() : pStop.get();
            QByteArray frame = MakeFrame(160, 120, i);
            VIDR_DISPLAY_INFO info = Record(frame, 160, 120, int(i) * 40);
            QVERIFY(pWnd->PostConCapData(&info));
            mapSent[i] = frame;
        }
        // One run is ended by hand and the other by closing its window, both before the writer
        // starts.
        QVERIFY(pStop->ConCapPic(false, 1, 0, 100, strStopped, 0));
        QVERIFY(pClose->Close());
        QVERIFY(!pClose->IsConCapPic());
        pClose.reset(); // the window and its ring reference go while its jobs wait
    }
    writer.start();
    QTRY_COMPARE_WITH_TIMEOUT(Pictures(strStopped).size() + Pictures(strClosed).size(), 6, 10000);
    // Each folder holds exactly its three pictures, intact, although one window no longer exists
    // when they are written.
    for (const QString& strFolder : {strStopped, strClosed}) {
        QCOMPARE(Pictures(strFolder).size(), 3);
        for (const QString& strName : Pictures(strFolder)) {
            const QByteArray bytes = ReadAll(QDir(strFolder).filePath(strName));
            const auto it = mapSent.find(FrameId(bytes));
            QVERIFY2(it != mapSent.end() && bytes == it->second, qPrintable(strName));
        }
    }
}

void TestCapture::conCapFailureDropsOnlyThatWindow()
{
    CDlgShow grid(nullptr);
    grid.resize(480, 360);
    // Nine windows are made, but only windows 2 and 5 are opened.
    QVERIFY(grid.SetPlayWndNum(9));
    grid.show();
    // The grid's own writer gets RawConverter, which fails every file whose path contains "wnd2".
    // Window 2's run therefore fails while window 5's succeeds.
    grid.GetConCapThread()->SetConverters(&RawConverter, &RawConverter);
    OpenInfo info;
    info.MediaType = MEDIA_SOURCE_FILE;
    info.FilePath = m_strSmall;
    const QString strBase = NewFolder("grid");
    for (int nIndex : {2, 5}) {
        QVERIFY(grid.OpenAndPlay(nIndex, &info));
        CPlayWnd* pWnd = Wnd(&grid, nIndex);
        // Each window must show a picture and be paused, then is selected before the grid's
        // ConCapPic, so each run starts for that window.
        QVERIFY(WaitForPicture(pWnd));
        QVERIFY(pWnd->Pause());
        grid.On_ChangeSelWnd(nIndex);
        QCOMPARE(grid.GetSelWndIndex(), nIndex);
        QVERIFY(grid.ConCapPic(true, 1, 0, 100, QDir(strBase).filePath(QString("wnd%1").arg(nIndex)), 0));
    }
    CPlayWnd* pWnd2 = Wnd(&grid, 2);
    CPlayWnd* pWnd5 = Wnd(&grid, 5);
    // Far more jobs of window 2 than the writer gets through before the grid hears of the first failure.
    for (quint32 i = 0; i < 24; ++i) {
        QByteArray frame = MakeFrame(160, 120, i);
        VIDR_DISPLAY_INFO rec = Record(frame, 160, 120, int(i) * 40);
        // Ids 0 to 19 go to window 2 and 20 to 23 to window 5, and all 24 posts must be accepted.
        QVERIFY((i < 20 ? pWnd2 : pWnd5)->PostConCapData(&rec));
    }
    const QString strFolder2 = QDir(strBase).filePath("wnd2"), strFolder5 = QDir(strBase).filePath("wnd5");
    // The failed writes end window 2's run and show "Capture failed." there.
    QTRY_VERIFY_WITH_TIMEOUT(!pWnd2->IsConCapPic(), 10000);
    QCOMPARE(pWnd2->GetDisplayInfo(), QString("Capture failed."));
    QTRY_COMPARE_WITH_TIMEOUT(Pictures(strFolder5).size(), 4, 10000);
    QTRY_COMPARE(grid.GetConCapThread()->PendingCount(), 0);
    QVERIFY2(AllFiles(strFolder2).isEmpty(), "a failed picture leaves nothing behind");
    // Window 5's four pictures are among the counted calls, so a total below 24 means some of
    // window 2's queued jobs were never converted.
    QVERIFY2(g_nConversions < 24, "the failed window's remaining jobs were dropped");
    QVERIFY(pWnd5->IsConCapPic());
    // The failure leaves window 2 paused while window 5 keeps capturing.
    QCOMPARE(pWnd2->GetPlayState(), int(PLAY_STATE_PAUSED));
}

void TestCapture::conCapGridCloseWritesQueued()
{
    const QString strFolder = NewFolder("grid-close");
    {
        CDlgShow grid(nullptr);
        grid.resize(320, 240);
        grid.show();
        grid.GetConCapThread()->SetConverters(&RawConverter, &RawConverter);
        OpenInfo info;
        info.MediaType = MEDIA_SOURCE_FILE;
        info.FilePath = m_strSmall;
        QVERIFY(grid.OpenAndPlay(0, &info));
        CPlayWnd* pWnd = Wnd(&grid, 0);
        QVERIFY(WaitForPicture(pWnd));
        QVERIFY(pWnd->Pause());
        QVERIFY(grid.ConCapPic(true, 1, 0, 100, strFolder, 0));
        QVERIFY(grid.IsConCapPic());
        for (quint32 i = 0; i < 10; ++i) {
            QByteArray frame = MakeFrame(160, 120, i);
            VIDR_DISPLAY_INFO rec = Record(frame, 160, 120, int(i) * 40);
            QVERIFY(pWnd->PostConCapData(&rec));
        }
        // Jobs must still be waiting when the grid leaves scope, so the count after the block
        // shows they were written as the grid ended.
        QVERIFY(grid.GetConCapThread()->PendingCount() > 0);
    }
    // The grid waited for its writer, which wrote everything queued before it ended.
    QCOMPARE(Pictures(strFolder).size(), 10);
}

// ---------------------------------------------------------------------------------------------------
// Continuous capture of played recordings

void TestCapture::conCapEveryNFrames()
{
    CConCapThread writer;
    // The writer runs from the start, so pictures are written while the window steps.
    writer.start();
    std::unique_ptr<CPlayWnd> pWnd(StartPaused(m_strCounted));
    QVERIFY(pWnd);
    pWnd->SetConCapThread(&writer);
    // The run starts from a known frame: seek to frame 10 and wait until it is shown.
    QVERIFY(pWnd->SetFramePos(10));
    QTRY_COMPARE(pWnd->GetCurrentFrameNum(), 10u);
    const QString strFolder = NewFolder("every-3-frames");
    // Mode 1, every 3rd frame, a limit of 4 pictures, BMP.
    QVERIFY(pWnd->ConCapPic(true, 1, 3, 4, strFolder, 0));
    // Frames 11, 14, 17 and 20 are taken; the next shown frame ends the run.
    for (unsigned int n = 11; n <= 21; ++n)
        QVERIFY2(StepTo(pWnd.get(), n), qPrintable(QString::number(n)));
    QTRY_VERIFY(!pWnd->IsConCapPic());
    QTRY_COMPARE(pWnd->GetDisplayInfo(), QString("Continuous capture completed."));
    QTRY_COMPARE_WITH_TIMEOUT(Pictures(strFolder).size(), 4, 10000);
    QList<qint64> lstCodes;
    for (const QString& strName : Pictures(strFolder)) {
        const QString strPath = QDir(strFolder).filePath(strName);
        // Written pictures have the counted recording's 320x240 size.
        QCOMPARE(QImage(strPath).size(), QSize(320, 240));
        lstCodes << FrameCodeOf(strPath);
    }
    std::sort(lstCodes.begin(), lstCodes.end());
    // Sorting makes the check independent of the order in which the file names list the pictures.
    QCOMPARE(lstCodes, (QList<qint64>{11, 14, 17, 20}));
}

void TestCapture::conCapEveryNSeconds()
{
    CConCapThread writer;
    writer.start();
    std::unique_ptr<CPlayWnd> pWnd(StartPaused(m_strCounted));
    QVERIFY(pWnd);
    pWnd->SetConCapThread(&writer);
    QVERIFY(pWnd->SetFramePos(20));
    QTRY_COMPARE(pWnd->GetCurrentFrameNum(), 20u);
    const QString strFolder = NewFolder(QString::fromUtf8("每秒 jpeg"));
    // Mode 0, one picture per second of stream time, a limit of 10, JPEG, in a folder with a
    // non-ASCII name.
    QVERIFY(pWnd->ConCapPic(true, 0, 1, 10, strFolder, 1));
    // 25 frames per second: stream time 1000, 2000 and 3000 ms are frames 25, 50 and 75.
    for (unsigned int n = 21; n <= 80; ++n)
        QVERIFY2(StepTo(pWnd.get(), n), qPrintable(QString::number(n)));
    QTRY_COMPARE_WITH_TIMEOUT(Pictures(strFolder).size(), 3, 10000);
    QList<qint64> lstCodes;
    for (const QString& strName : Pictures(strFolder)) {
        QVERIFY(strName.endsWith(".jpeg"));
        lstCodes << FrameCodeOf(QDir(strFolder).filePath(strName));
    }
    std::sort(lstCodes.begin(), lstCodes.end());
    QCOMPARE(lstCodes, (QList<qint64>{25, 50, 75}));
    // Only three of the ten allowed pictures were taken, so the run is still going.
    QVERIFY(pWnd->IsConCapPic());
}
