// One play window against the real playback library and recordings made at test time.
#include "tst_playwnd.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "CPlayWnd.h"
#include "PlayerProbes.h"
#include "PlaylistTypes.h"
#include "TestMedia.h"
#include "TestSupport.h"

namespace {

// Frames in the small recording, 25 a second for 2 seconds; GoToEnd lands on SMALL_FRAMES - 1
// because frames are counted from 0.
constexpr unsigned int SMALL_FRAMES = 50;
// The on-screen text's life in the expiry test, shorter than the player's 3 s.
constexpr int TEXT_LIFE_MS = 1000;

} // namespace

// Builds the shared media once for every test. The English strings are loaded so on-screen texts
// can be compared word for word, the plain recording is made in the temporary directory, and an
// encrypted recording is made with the 16-character key that decryptKey's first row uses. A
// failure here skips every test, since they all depend on these files.
void TestPlayWnd::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(TestMedia::LoadEnglish());
    // 160x120 pictures at 25 frames a second for 2 seconds, matching SMALL_FRAMES, the 2-second
    // file time and the 160x120 picture size checked later.
    m_strSmall = TestMedia::MakeRecording(m_dir.path(), "small.mp4", 160, 120, 25, 2);
    QVERIFY(!m_strSmall.isEmpty());
    m_strLocked = QDir(m_dir.path()).filePath("locked.own");
    QString strError;
    QVERIFY2(MakeWithTool(m_strLocked,
                          {"--container", "own", "--size", "160x120", "--frames", "25", "--key", "0123456789abcdef"},
                          &strError),
             qPrintable(strError));
}

// Returns a 480x360 window with index 3 (Sig_FileEnd reports it in fileEnd), opened on the small
// recording; bPause chooses whether it starts paused or playing. The caller owns the window and
// must check it for null.
CPlayWnd* TestPlayWnd::StartWindow(bool bPause)
{
    return StartPlayWnd(m_strSmall, 3, QSize(480, 360), bPause);
}

// Walks one window through closed, opened, playing, paused, stopped and closed again. Frame count
// and file time read 0 until the first play and again after Stop.
void TestPlayWnd::stateMachine()
{
    // The first constructor argument is the index the window's signals carry (see backPlay and
    // mouse); with nothing opened there is no port yet.
    CPlayWnd wnd(0, nullptr);
    QCOMPARE(wnd.GetPort(), -1);
    QCOMPARE(wnd.GetPlayState(), int(PLAY_STATE_CLOSED));
    QVERIFY2(!wnd.Close(), "nothing to close");
    QCOMPARE(wnd.GetPort(), -1);
    QVERIFY(!wnd.PlayNotSync(false));
    QVERIFY(!wnd.Pause());

    QVERIFY(wnd.OpenFile(m_strSmall, QString()));
    QCOMPARE(wnd.GetPlayState(), int(PLAY_STATE_OPENED));
    QCOMPARE(wnd.GetMediaType(), int(MEDIA_SOURCE_FILE));
    QCOMPARE(wnd.GetFilePath(), m_strSmall);
    QVERIFY(wnd.GetPort() >= 0);
    QVERIFY2(!wnd.Pause(), "an opened window does not pause");
    QCOMPARE(wnd.GetPlayState(), int(PLAY_STATE_OPENED));
    QCOMPARE(wnd.GetFileTotalFrames(), 0u);
    QCOMPARE(wnd.GetFileTime(), 0u);

    QVERIFY(wnd.PlayNotSync(false));
    QCOMPARE(wnd.GetPlayState(), int(PLAY_STATE_PLAYING));
    // A second plain play on a playing window is refused; passing true forces it through and
    // returns true.
    QVERIFY2(!wnd.PlayNotSync(false), "a playing window is not played again unless forced");
    QVERIFY(wnd.PlayNotSync(true));
    QCOMPARE(wnd.GetFileTotalFrames(), SMALL_FRAMES);
    QCOMPARE(wnd.GetFileTime(), 2u);

    QVERIFY(wnd.Pause());
    QCOMPARE(wnd.GetPlayState(), int(PLAY_STATE_PAUSED));
    QVERIFY2(!wnd.Pause(), "a paused window does not pause again");
    QCOMPARE(wnd.GetFileTotalFrames(), SMALL_FRAMES);

    QVERIFY(wnd.Stop());
    QCOMPARE(wnd.GetPlayState(), int(PLAY_STATE_STOPPED));
    // Stop clears the counts the first play filled in, and a second Stop still returns true.
    QCOMPARE(wnd.GetFileTotalFrames(), 0u);
    QCOMPARE(wnd.GetCurrentFrameNum(), 0u);
    QCOMPARE(wnd.GetPlayedTime(), 0u);
    QVERIFY(wnd.Stop());

    QVERIFY(wnd.PlayNotSync(false));
    QCOMPARE(wnd.GetPlayState(), int(PLAY_STATE_PLAYING));

    const int nOldPort = wnd.GetPort();
    QVERIFY(wnd.Close());
    QCOMPARE(wnd.GetPlayState(), int(PLAY_STATE_CLOSED));
    QCOMPARE(wnd.GetMediaType(), int(MEDIA_SOURCE_NONE));
    QVERIFY(wnd.GetFilePath().isEmpty());
    QVERIFY(!wnd.IsFileRefCreated());
    // Close resets media type, path and file index but leaves the port allocated.
    QVERIFY2(wnd.GetPort() >= 0, "a window that opened something keeps a port between media");
    Q_UNUSED(nOldPort);
    QVERIFY(!wnd.PlayNotSync(false) || wnd.GetPlayState() != int(PLAY_STATE_PLAYING));

    // After Close the window opens again from the start of the cycle.
    QVERIFY(wnd.OpenFile(m_strSmall, QString()));
    QCOMPARE(wnd.GetPlayState(), int(PLAY_STATE_OPENED));
    QVERIFY(wnd.PlayNotSync(false));
    QCOMPARE(wnd.GetPlayState(), int(PLAY_STATE_PLAYING));
}

// Every failing OpenMedia below leaves the window closed with no media type.
void TestPlayWnd::openFailures()
{
    CPlayWnd wnd(1, nullptr);
    // A null description is refused before any port is made.
    QVERIFY(!wnd.OpenMedia(nullptr));
    QCOMPARE(wnd.GetPort(), -1);

    OpenInfo info;
    info.MediaType = MEDIA_SOURCE_FILE;
    info.FilePath = m_dir.filePath("missing.mp4");
    QVERIFY(!wnd.OpenMedia(&info));
    QCOMPARE(wnd.GetPlayState(), int(PLAY_STATE_CLOSED));
    QCOMPARE(wnd.GetMediaType(), int(MEDIA_SOURCE_NONE));
    QCOMPARE(wnd.GetFilePath(), info.FilePath); // kept for the playlist to mark the entry

    // A file that opened before and then a failing open: the window ends closed.
    info.FilePath = m_strSmall;
    // The good path opens and plays, so the next failure has to tear down a playing window.
    QVERIFY(wnd.OpenMedia(&info));
    QVERIFY(wnd.PlayNotSync(false));
    info.FilePath = m_dir.filePath("missing.mp4");
    QVERIFY(!wnd.OpenMedia(&info));
    QCOMPARE(wnd.GetPlayState(), int(PLAY_STATE_CLOSED));

    // A media type other than file is refused even with a stream address.
    info.MediaType = MEDIA_SOURCE_NONE;
    info.FilePath = "rtsp://127.0.0.1:1/none";
    QVERIFY2(!wnd.OpenMedia(&info), "streams are not opened by this build");
    QCOMPARE(wnd.GetPlayState(), int(PLAY_STATE_CLOSED));
}

// kept says whether GetDecryptKey returns the key after OpenFile, unlocks whether the key opens
// the encrypted recording. A key is kept only if it fits 16 bytes: 17 ASCII characters are
// dropped, and the row names give 8 Chinese characters as 16 bytes and 10 as 20. An empty key is
// not kept, and only the key the recording was made with unlocks it.
void TestPlayWnd::decryptKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("unlocks"); // the key opens the encrypted recording
    QTest::newRow("16 characters") << "0123456789abcdef" << true << true;
    QTest::newRow("17 characters") << "0123456789abcdefg" << false << false;
    QTest::newRow("no key") << QString() << false << false;
    QTest::newRow("another key") << "fedcba9876543210" << true << false;
    QTest::newRow("10 Chinese characters need 20 bytes") << QString::fromUtf8("密钥密钥密钥密钥密钥") << false << false;
    QTest::newRow("8 Chinese characters fit 16 bytes") << QString::fromUtf8("密钥密钥密钥密钥") << true << false;
}

void TestPlayWnd::decryptKey()
{
    QFETCH(QString, key);
    QFETCH(bool, kept);
    QFETCH(bool, unlocks);
    CPlayWnd wnd(0, nullptr);
    wnd.SetDecryptKey(key);
    // A key set before any file is open is not stored.
    QVERIFY2(wnd.GetDecryptKey().isEmpty(), "no port, no key");
    // The plain recording opens with any key, so this open succeeds on every row.
    QVERIFY(wnd.OpenFile(m_strSmall, key));
    QCOMPARE(wnd.GetDecryptKey(), kept ? key : QString());
    QVERIFY(wnd.PlayNotSync(false));
    QVERIFY(wnd.Stop());
    QVERIFY2(wnd.GetDecryptKey().isEmpty(), "stop forgets the key");

    // An encrypted recording the key does not open is refused, so it never plays as an empty window.
    QCOMPARE(wnd.OpenFile(m_strLocked, key), unlocks);
    // A refused encrypted open leaves the window stopped rather than closed, and GetFilePath still
    // reports the path, in native separators.
    QCOMPARE(wnd.GetPlayState(), unlocks ? int(PLAY_STATE_OPENED) : int(PLAY_STATE_STOPPED));
    QCOMPARE(wnd.GetFilePath(), QDir::toNativeSeparators(m_strLocked));
    QCOMPARE(wnd.PlayNotSync(false), unlocks);
}

// Levels run from -4 to 4 with 0 as normal; each Fast adds one, each Slow takes one, clamped at
// both ends. The text names the rate as a power of two: level 4 is "Speed * 16", -3 is "Speed /
// 8", 0 is "Play". Any level above 0 drops 2 B frames, others 0; "sff" goes -1, 0, 1 and ends with
// drop 2.
void TestPlayWnd::speedLevels_data()
{
    QTest::addColumn<bool>("paused");
    QTest::addColumn<QString>("steps"); // f = Fast, s = Slow
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("drop");
    QTest::addColumn<QString>("osd");
    QTest::newRow("fast x5 playing stops at 4") << false << "fffff" << 4 << 2 << "Speed * 16";
    QTest::newRow("fast then slow back to normal") << false << "fs" << 0 << 0 << "Play";
    QTest::newRow("fast while paused") << true << "f" << 1 << 2 << "Speed * 2";
    QTest::newRow("slow x3") << false << "sss" << -3 << 0 << "Speed / 8";
    QTest::newRow("slow x6 paused stops at -4") << true << "ssssss" << -4 << 0 << "Speed / 16";
    QTest::newRow("slow then fast x2") << false << "sff" << 1 << 2 << "Speed * 2";
}

void TestPlayWnd::speedLevels()
{
    QFETCH(bool, paused);
    QFETCH(QString, steps);
    QFETCH(int, level);
    QFETCH(int, drop);
    QFETCH(QString, osd);
    std::unique_ptr<CPlayWnd> pWnd(StartWindow(paused));
    QVERIFY(pWnd);
    // Every step must return true, even the fifth Fast at level 4 and the extra Slows at -4, so
    // clamping is not a refusal.
    for (QChar c : steps)
        QVERIFY(c == 'f' ? pWnd->Fast() : pWnd->Slow());
    QCOMPARE(pWnd->GetPlaySpeed(), level);
    QCOMPARE(pWnd->GetThrowBFrameNum(), drop);
    QCOMPARE(pWnd->GetDisplayInfo(), osd);
    QCOMPARE(pWnd->GetPlayState(), int(paused ? PLAY_STATE_PAUSED : PLAY_STATE_PLAYING));

    // A pause and a play keep the level and re-apply its drop count.
    if (!paused)
        QVERIFY(pWnd->Pause());
    // From paused this resumes; the drop count is recomputed from the level, 2 above 0 and 0
    // otherwise.
    QVERIFY(pWnd->PlayNotSync(false));
    QCOMPARE(pWnd->GetPlaySpeed(), level);
    QCOMPARE(pWnd->GetThrowBFrameNum(), level > 0 ? 2 : 0);

    // Stop resets level, drop count and text.
    QVERIFY(pWnd->Stop());
    QCOMPARE(pWnd->GetPlaySpeed(), 0);
    QCOMPARE(pWnd->GetThrowBFrameNum(), 0);
    QVERIFY(pWnd->GetDisplayInfo().isEmpty());
}

// Speed changes need a playing or paused window; closed, opened-but-never-played and stopped
// windows refuse them and leave level and text unchanged.
void TestPlayWnd::speedRefusedUnlessPlayingOrPaused()
{
    CPlayWnd wnd(0, nullptr);
    QVERIFY(!wnd.Fast());
    QVERIFY(wnd.OpenFile(m_strSmall, QString()));
    QVERIFY(!wnd.Fast());
    QVERIFY(!wnd.Slow());
    QVERIFY(wnd.PlayNotSync(false));
    QVERIFY(wnd.Stop());
    QVERIFY(!wnd.Fast());
    QCOMPARE(wnd.GetPlaySpeed(), 0);
    QVERIFY(wnd.GetDisplayInfo().isEmpty());
}

// Seeks and steps take effect asynchronously, so frame numbers are polled with QTRY until they
// settle.
void TestPlayWnd::frameSteps()
{
    CPlayWnd wnd(0, nullptr);
    QVERIFY(!wnd.FrameForward());
    QVERIFY(wnd.OpenFile(m_strSmall, QString()));
    QVERIFY2(!wnd.FrameForward(), "the library steps only after a first play");
    QCOMPARE(wnd.GetPlayState(), int(PLAY_STATE_OPENED));

    // A second window, started paused, does the stepping, since the first one was never played.
    std::unique_ptr<CPlayWnd> pWnd(StartWindow(true));
    QVERIFY(pWnd);
    QVERIFY(pWnd->SetFramePos(20));
    QTRY_COMPARE(pWnd->GetCurrentFrameNum(), 20u);
    // A step keeps a paused window paused and moves one frame: 20 to 21, then back to 20.
    QVERIFY(pWnd->FrameForward());
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PAUSED));
    QTRY_COMPARE(pWnd->GetCurrentFrameNum(), 21u);
    QVERIFY(pWnd->FrameBackward());
    QTRY_COMPARE(pWnd->GetCurrentFrameNum(), 20u);

    // A step from playing leaves the window paused.
    QVERIFY(pWnd->PlayNotSync(false));
    QVERIFY(pWnd->FrameForward());
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PAUSED));

    QVERIFY(pWnd->GoToStart());
    QTRY_COMPARE(pWnd->GetCurrentFrameNum(), 0u);
    QVERIFY(pWnd->GoToEnd());
    QTRY_COMPARE(pWnd->GetCurrentFrameNum(), SMALL_FRAMES - 1);
    // One second at 25 frames a second is frame 25.
    QVERIFY(pWnd->SetTimePos(1));
    QTRY_COMPARE(pWnd->GetCurrentFrameNum(), 25u);

    QVERIFY(pWnd->Stop());
    QVERIFY2(!pWnd->GoToEnd(), "no last frame to go to while stopped");
}

// Reverse play needs the file index, which is reported through Sig_FileRefCreated carrying the
// window index 4.
void TestPlayWnd::backPlay()
{
    auto* pWnd = new CPlayWnd(4, nullptr);
    std::unique_ptr<CPlayWnd> guard(pWnd);
    pWnd->resize(320, 240);
    pWnd->show();
    QSignalSpy spyRef(pWnd, &CPlayWnd::Sig_FileRefCreated);
    QVERIFY(pWnd->OpenFile(m_strSmall, QString()));
    QVERIFY2(!pWnd->BackPlay(true), "no reverse play before the file index");
    QVERIFY(pWnd->PlayNotSync(false));
    // The index arrives some time after play starts, so this waits up to 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(pWnd->IsFileRefCreated(), 5000);
    QTRY_COMPARE(spyRef.count(), 1);
    QCOMPARE(spyRef.at(0).at(0).toInt(), 4);

    // Fast first, so the checks after BackPlay show reverse play resets the level and drop count
    // to 0 while the window keeps playing.
    QVERIFY(pWnd->Fast());
    QVERIFY(pWnd->BackPlay(true));
    QVERIFY(pWnd->IsBackPlay());
    QCOMPARE(pWnd->GetPlaySpeed(), 0);
    QCOMPARE(pWnd->GetThrowBFrameNum(), 0);
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PLAYING));

    // Switching direction while paused keeps the paused state.
    QVERIFY(pWnd->Pause());
    QVERIFY(pWnd->BackPlay(false));
    QVERIFY(!pWnd->IsBackPlay());
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PAUSED));

    // The index survives Stop: reverse play is allowed again without a new report.
    QVERIFY(pWnd->Stop());
    QVERIFY(pWnd->IsFileRefCreated());
    QVERIFY(pWnd->PlayNotSync(false));
    QVERIFY(pWnd->BackPlay(true));
    QCOMPARE(spyRef.count(), 1);

    // Close drops the index, so reverse play is refused again.
    QVERIFY(pWnd->Close());
    QVERIFY(!pWnd->IsFileRefCreated());
    QVERIFY(!pWnd->BackPlay(true));
}

// A-B point rows on the 50-frame recording; calls lists the steps and results holds one '1' or '0'
// per step for its return value. B accepts 1 up to the frame count, so 0 and 51 are refused; A
// accepts 0 up to the last frame, 49. Setting B moves A to 0 when A is unset or past B, so "A:30
// B:25" ends with A at 0 and B at 25.
void TestPlayWnd::repeatPoints_data()
{
    QTest::addColumn<QString>("calls"); // "A:n" or "B:n", separated by blanks
    QTest::addColumn<QString>("results");
    QTest::addColumn<bool>("aSet");
    QTest::addColumn<uint>("a");
    QTest::addColumn<bool>("bSet");
    QTest::addColumn<uint>("b");
    QTest::newRow("B(0) refused") << "B:0"
                                  << "0" << false << 0u << false << 0u;
    QTest::newRow("B(frame count) accepted, A moves to 0") << "B:50"
                                                           << "1" << true << 0u << true << 50u;
    QTest::newRow("B beyond the count refused") << "B:51"
                                                << "0" << false << 0u << false << 0u;
    QTest::newRow("A at the count refused") << "A:50"
                                            << "0" << false << 0u << false << 0u;
    QTest::newRow("A at the last frame") << "A:49"
                                         << "1" << true << 49u << false << 0u;
    QTest::newRow("B before A moves A to 0") << "A:30 B:25"
                                             << "11" << true << 0u << true << 25u;
    QTest::newRow("A then B") << "A:10 B:25"
                              << "11" << true << 10u << true << 25u;
}

void TestPlayWnd::repeatPoints()
{
    QFETCH(QString, calls);
    QFETCH(QString, results);
    QFETCH(bool, aSet);
    QFETCH(uint, a);
    QFETCH(bool, bSet);
    QFETCH(uint, b);
    std::unique_ptr<CPlayWnd> pWnd(StartWindow(true));
    QVERIFY(pWnd);
    const QStringList lst = calls.split(' ');
    for (int i = 0; i < lst.size(); ++i) {
        // Each call is a letter, a colon and a frame, so mid(2) is the frame: "B:25" gives 25.
        const unsigned int n = lst[i].mid(2).toUInt();
        const bool bOk = lst[i].startsWith('A') ? pWnd->SetRepeatPointA(n) : pWnd->SetRepeatPointB(n);
        QCOMPARE(bOk, results[i] == '1');
    }
    bool bIsSet = false;
    // 99 shows the getter writes nFrame even for an unset point, which reads 0.
    unsigned int nFrame = 99;
    QVERIFY(pWnd->GetRepeatPointA(&bIsSet, &nFrame));
    QCOMPARE(bIsSet, aSet);
    QCOMPARE(nFrame, a);
    QVERIFY(pWnd->GetRepeatPointB(&bIsSet, &nFrame));
    QCOMPARE(bIsSet, bSet);
    QCOMPARE(nFrame, b);

    // After clearing, A reads unset, and a null flag pointer makes the getter fail.
    QVERIFY(pWnd->ClearRepeatPoints());
    QVERIFY(pWnd->GetRepeatPointA(&bIsSet, &nFrame));
    QVERIFY(!bIsSet);
    QVERIFY(!pWnd->GetRepeatPointA(nullptr, &nFrame));
    // Once stopped, both setters refuse.
    QVERIFY(pWnd->Stop());
    QVERIFY2(!pWnd->SetRepeatPointA(1), "no points while stopped");
    QVERIFY(!pWnd->SetRepeatPointB(10));
}

// With both points set and the current frame outside A..B, playback is moved back to A: frame 40
// with points 10 and 20 ends on 10 within 3 s.
void TestPlayWnd::repeatTimerJumps()
{
    std::unique_ptr<CPlayWnd> pWnd(StartWindow(true));
    QVERIFY(pWnd);
    QVERIFY(pWnd->SetFramePos(40));
    QTRY_COMPARE(pWnd->GetCurrentFrameNum(), 40u);
    QVERIFY(pWnd->SetRepeatPointA(10));
    QVERIFY(pWnd->SetRepeatPointB(20));
    QTRY_COMPARE_WITH_TIMEOUT(pWnd->GetCurrentFrameNum(), 10u, 3000);

    // Reverse play at frame 0 with B at the frame count goes to the last frame.
    QVERIFY(pWnd->ClearRepeatPoints());
    // Reverse play needs the file index, so the test waits for it before BackPlay.
    QTRY_VERIFY_WITH_TIMEOUT(pWnd->IsFileRefCreated(), 5000);
    QVERIFY(pWnd->BackPlay(true));
    QVERIFY(pWnd->SetFramePos(0));
    QTRY_COMPARE(pWnd->GetCurrentFrameNum(), 0u);
    QVERIFY(pWnd->SetRepeatPointB(SMALL_FRAMES));
    QTRY_COMPARE_WITH_TIMEOUT(pWnd->GetCurrentFrameNum(), SMALL_FRAMES - 1, 3000);
}

// The 2-second recording should end within the 6 s wait; the report carries index 3 from
// StartWindow.
void TestPlayWnd::fileEnd()
{
    std::unique_ptr<CPlayWnd> pWnd(StartWindow(false));
    QVERIFY(pWnd);
    QSignalSpy spy(pWnd.get(), &CPlayWnd::Sig_FileEnd);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 6000);
    QCOMPARE(spy.at(0).at(0).toInt(), 3);
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PLAYING)); // the main window decides what follows

    // The file-end report is suppressed while both A-B points are set.
    spy.clear();
    QVERIFY(pWnd->Pause());
    // Setting B alone also sets A to 0 (see repeatPoints), so both points are set here.
    QVERIFY(pWnd->SetFramePos(5));
    QVERIFY(pWnd->SetRepeatPointB(30));
    QVERIFY(pWnd->PlayNotSync(false));
    // The callback is called directly with the window as user data, so its filters are checked
    // without waiting for a real end.
    CPlayWnd::FileEndCallback(pWnd->GetPort(), pWnd.get());
    QCOMPARE(spy.count(), 0);
    QVERIFY(pWnd->ClearRepeatPoints());
    QVERIFY(pWnd->SetRepeatPointA(3));
    // With only A set the report goes out.
    CPlayWnd::FileEndCallback(pWnd->GetPort(), pWnd.get());
    QCOMPARE(spy.count(), 1);
    QVERIFY(pWnd->Pause());
    // While paused the callback reports nothing, and a null user pointer is ignored.
    CPlayWnd::FileEndCallback(pWnd->GetPort(), pWnd.get());
    QCOMPARE(spy.count(), 1);
    CPlayWnd::FileEndCallback(pWnd->GetPort(), nullptr);
    QCOMPARE(spy.count(), 1);
}

// A play from the paused last frame reports the end inside PlayNotSync itself, so the spy counts
// it without waiting.
void TestPlayWnd::playOnPausedLastFrame()
{
    std::unique_ptr<CPlayWnd> pWnd(StartWindow(true));
    QVERIFY(pWnd);
    QVERIFY(pWnd->SetFramePos(SMALL_FRAMES - 1));
    QTRY_COMPARE(pWnd->GetCurrentFrameNum(), SMALL_FRAMES - 1);
    // Fast sets level 1 and its drop of 2 before the play.
    QVERIFY(pWnd->Fast());
    QSignalSpy spy(pWnd.get(), &CPlayWnd::Sig_FileEnd);
    QVERIFY(pWnd->PlayNotSync(false));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(pWnd->GetPlayState(), int(PLAY_STATE_PLAYING));
    QCOMPARE(pWnd->GetThrowBFrameNum(), 2); // set by Fast; the play did not re-apply the level

    // With both A-B points set the end is not reported.
    QVERIFY(pWnd->Pause());
    QVERIFY(pWnd->SetRepeatPointA(0));
    QVERIFY(pWnd->SetRepeatPointB(SMALL_FRAMES));
    // The frame is set after the points so the window sits on the last frame when play starts.
    QVERIFY(pWnd->SetFramePos(SMALL_FRAMES - 1));
    QTRY_COMPARE(pWnd->GetCurrentFrameNum(), SMALL_FRAMES - 1);
    QVERIFY(pWnd->PlayNotSync(false));
    QCOMPARE(spy.count(), 1);
}

// SetVolume fails until the window has played. Its first argument switches sound on or off, shown
// by GetSoundState as 1 or 0, which reads -1 before play and after Stop. Volume is capped at 200%,
// so 250 shows "Volume: 200%", and with the last argument false the on-screen text is left as it
// was.
void TestPlayWnd::volume()
{
    CPlayWnd wnd(0, nullptr);
    QVERIFY(!wnd.SetVolume(true, 50, true));
    QVERIFY(wnd.OpenFile(m_strSmall, QString()));
    QVERIFY2(!wnd.SetVolume(true, 50, true), "no volume before play");
    QCOMPARE(wnd.GetSoundState(), -1);
    QVERIFY(wnd.GetDisplayInfo().isEmpty());

    std::unique_ptr<CPlayWnd> pWnd(StartWindow(false));
    QVERIFY(pWnd);
    QVERIFY(pWnd->SetVolume(true, 100, true));
    QCOMPARE(pWnd->GetSoundState(), 1);
    // Without a main window there is no hot key to name.
    QCOMPARE(pWnd->GetDisplayInfo(), QString("Volume: 100% Press  to Increase Volume"));
    QVERIFY(pWnd->SetVolume(true, 250, true));
    QCOMPARE(pWnd->GetDisplayInfo(), QString("Volume: 200%"));
    QVERIFY(pWnd->SetVolume(false, 40, false));
    QCOMPARE(pWnd->GetSoundState(), 0);
    QCOMPARE(pWnd->GetDisplayInfo(), QString("Volume: 200%"));
    QVERIFY(pWnd->Stop());
    QCOMPARE(pWnd->GetSoundState(), -1);
}

// Shortens the text life to 1 s, then checks that the text is drawn on the paused picture and
// expires on time.
void TestPlayWnd::onScreenTextExpires()
{
    std::unique_ptr<CPlayWnd> pWnd(StartWindow(true));
    QVERIFY(pWnd);
    QCOMPARE(pWnd->GetTimings().nDisplayInfoMs, 3000); // the player's own
    PlayWndTimings timings;
    timings.nDisplayInfoMs = TEXT_LIFE_MS;
    pWnd->SetTimings(timings);
    QVERIFY(pWnd->Fast());
    QCOMPARE(pWnd->GetDisplayInfo(), QString("Speed * 2"));

    // The paused picture is redrawn with the text: yellow near the top left of the picture.
    QTRY_VERIFY([&] {
        // Grabs the display widget and looks for pure yellow in the box from (5,5) to (89,23);
        // QTRY retries until the repaint has happened.
        const QImage img = pWnd->GetDisplayWnd()->grab().toImage();
        for (int y = 5; y < 24; ++y)
            for (int x = 5; x < 90; ++x)
                if (img.pixelColor(x, y) == QColor(255, 255, 0))
                    return true;
        return false;
    }());

    // Slow at 0.8 s replaces "Speed * 2" with "Play"; the check at 1.1 s is past the first text's
    // 1 s but only 0.3 s into the new one.
    QTest::qWait(TEXT_LIFE_MS * 8 / 10);
    QVERIFY(pWnd->Slow());
    QTest::qWait(TEXT_LIFE_MS * 3 / 10);
    // Past the first text's life, within the last one's: a new text starts the expiry again.
    QCOMPARE(pWnd->GetDisplayInfo(), QString("Play"));
    QTRY_VERIFY_WITH_TIMEOUT(pWnd->GetDisplayInfo().isEmpty(), 3000);
}

// Placement of the 160x120 picture in a 500x300 window. Keeping 4:3, the height limits it: 300 * 4
// / 3 = 400 wide, centred at x (500 - 400) / 2 = 50. 16:9 gives 500 by 500 * 9 / 16 = 281 at y 9,
// and covered fills the window.
void TestPlayWnd::geometry()
{
    auto* pWnd = new CPlayWnd(0, nullptr);
    std::unique_ptr<CPlayWnd> guard(pWnd);
    pWnd->resize(500, 300);
    pWnd->show();
    QVERIFY(pWnd->OpenFile(m_strSmall, QString()));
    // Before the first play the picture fills the whole window.
    QCOMPARE(pWnd->GetDisplayWnd()->geometry(), QRect(0, 0, 500, 300));
    QSignalSpy spySize(pWnd, &CPlayWnd::Sig_WidthHeightChange);
    QVERIFY(pWnd->PlayNotSync(false));
    QTRY_COMPARE(pWnd->GetDisplayWnd()->geometry(), QRect(50, 0, 400, 300));
    // The size change is reported once, when playback learns the picture size.
    QCOMPARE(spySize.count(), 1);

    QVERIFY(pWnd->SetImageScaleMode(IMAGE_SCALE_16_9));
    QCOMPARE(pWnd->GetDisplayWnd()->geometry(), QRect(0, 9, 500, 281));
    QVERIFY(pWnd->SetImageScaleMode(IMAGE_SCALE_COVERED));
    QCOMPARE(pWnd->GetDisplayWnd()->geometry(), QRect(0, 0, 500, 300));
    QVERIFY(pWnd->SetImageScaleMode(IMAGE_SCALE_ORIGINAL));

    int w = 0, h = 0;
    QVERIFY(pWnd->GetPicSizeByWHRatio(&w, &h));
    QCOMPARE(QSize(w, h), QSize(160, 120));
    // Normal and double modes centre the picture at its own size: 160x120 at ((500 - 160) / 2,
    // (300 - 120) / 2) = (170, 90), and 320x240 at (90, 30).
    QVERIFY(pWnd->SetPlayWndPrecentMode(PLAYWND_PRECENT_NORMAL));
    QCOMPARE(pWnd->GetDisplayWnd()->geometry(), QRect(170, 90, 160, 120));
    QVERIFY(pWnd->SetPlayWndPrecentMode(PLAYWND_PRECENT_DOUBLE));
    QCOMPARE(pWnd->GetDisplayWnd()->geometry(), QRect(90, 30, 320, 240));
    // Modes outside the known range are refused and leave mode and placement as they were.
    QVERIFY(!pWnd->SetPlayWndPrecentMode(5));
    QVERIFY(!pWnd->SetPlayWndPrecentMode(-1));
    QCOMPARE(pWnd->GetPlayWndPrecentMode(), int(PLAYWND_PRECENT_DOUBLE));
    QCOMPARE(pWnd->GetDisplayWnd()->geometry(), QRect(90, 30, 320, 240));

    // A resize returns to the aspect-ratio placement.
    pWnd->resize(600, 300);
    // 600x300 gives 400x300 at x (600 - 400) / 2 = 100.
    QTRY_COMPARE(pWnd->GetDisplayWnd()->geometry(), QRect(100, 0, 400, 300));

    // Stopped: the whole window.
    QVERIFY(pWnd->Stop());
    pWnd->resize(640, 300);
    QTRY_COMPARE(pWnd->GetDisplayWnd()->geometry(), QRect(0, 0, 640, 300));
}

// Mouse input on the window or its display widget comes out as signals carrying the window index
// 7.
void TestPlayWnd::mouse()
{
    CPlayWnd wnd(7, nullptr);
    wnd.resize(200, 150);
    wnd.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wnd));
    QSignalSpy spyClick(&wnd, &CPlayWnd::Sig_LButtonClickPlayWnd);
    QSignalSpy spyPress(&wnd, &CPlayWnd::Sig_MousePressEvent);
    QSignalSpy spyDbl(&wnd, &CPlayWnd::Sig_DbClickPlayWnd);
    QSignalSpy spyMove(&wnd, &CPlayWnd::Sig_MouseMoveEvent);

    QTest::mousePress(&wnd, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseRelease(&wnd, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QCOMPARE(spyClick.count(), 1);
    QCOMPARE(spyClick.at(0).at(0).toInt(), 7);
    QCOMPARE(spyPress.count(), 1);

    // A right click counts as a click too.
    QTest::mousePress(&wnd, Qt::RightButton, Qt::NoModifier, QPoint(30, 30));
    QTest::mouseRelease(&wnd, Qt::RightButton, Qt::NoModifier, QPoint(30, 30));
    QCOMPARE(spyClick.count(), 2);
    QCOMPARE(spyPress.count(), 2);

    // A press on the picture reaches the window too.
    QTest::mousePress(wnd.GetDisplayWnd(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(wnd.GetDisplayWnd(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(spyClick.count(), 3);

    // Only a left-button double click is reported.
    QTest::mouseDClick(&wnd, Qt::RightButton, Qt::NoModifier, QPoint(40, 40));
    QCOMPARE(spyDbl.count(), 0);
    QTest::mouseDClick(&wnd, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    QCOMPARE(spyDbl.count(), 1);
    QCOMPARE(spyDbl.at(0).at(0).toInt(), 7);

    // A move sent to the display widget emits Sig_MouseMoveEvent.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 50), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(wnd.GetDisplayWnd(), &move);
    QCOMPARE(spyMove.count(), 1);
}

// RenderPrivateData takes exactly one flag, 1, 2 or 4; 0, two bits at once such as 3 or 5, and
// values outside the three bits such as -1 and 8 are refused.
void TestPlayWnd::pictureSettings_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("analysis marks") << 1 << true;
    QTest::newRow("motion marks") << 2 << true;
    QTest::newRow("POS text") << 4 << true;
    QTest::newRow("0") << 0 << false;
    QTest::newRow("3, two bits at once") << 3 << false;
    QTest::newRow("5") << 5 << false;
    QTest::newRow("-1") << -1 << false;
    QTest::newRow("8") << 8 << false;
}

void TestPlayWnd::pictureSettings()
{
    QFETCH(int, type);
    QFETCH(bool, accepted);
    std::unique_ptr<CPlayWnd> pWnd(StartWindow(false));
    QVERIFY(pWnd);
    // All three flags start on: 7 = 1 | 2 | 4.
    QCOMPARE(pWnd->GetRenderPrivateData(), 7);
    QCOMPARE(pWnd->RenderPrivateData(type, false), accepted);
    // Turning a flag off clears only its bit, so type 2 leaves 7 & ~2 = 5; a refused call leaves
    // 7.
    QCOMPARE(pWnd->GetRenderPrivateData(), accepted ? (7 & ~type) : 7);
    QCOMPARE(pWnd->RenderPrivateData(type, true), accepted);
    QCOMPARE(pWnd->GetRenderPrivateData(), 7);

    QVERIFY(pWnd->SetRotateAngle(IMG_TURN_RIGHT90));
    QCOMPARE(pWnd->GetRotateAngle(), int(IMG_TURN_RIGHT90));
    QVERIFY(pWnd->SetMotionFlow(MOTION_FLOW_CPU));
    QVERIFY2(!pWnd->SetMotionFlow(7), "the library refuses an unknown mode");
    QCOMPARE(pWnd->GetMotionFlow(), int(MOTION_FLOW_CPU));
    pWnd->SetColor(80, 64, 64, 64);
    QVERIFY(pWnd->RenderPrivateData(VIDR_RENDER_MD, false));

    // Stop puts the members back whatever the library still applies.
    QVERIFY(pWnd->Stop());
    QCOMPARE(pWnd->GetRotateAngle(), int(IMG_TURN_0));
    QCOMPARE(pWnd->GetRenderPrivateData(), 7);
    QCOMPARE(pWnd->GetMotionFlow(), int(MOTION_FLOW_NO));
}

// Without a port every setter refuses and getters give defaults: rotation -1, render flags 7,
// motion flow 0, drop count 0.
void TestPlayWnd::pictureSettingsWithoutPort()
{
    CPlayWnd wnd(0, nullptr);
    QVERIFY(!wnd.SetRotateAngle(IMG_TURN_180));
    QVERIFY(!wnd.RenderPrivateData(VIDR_RENDER_MD, false));
    QVERIFY(!wnd.SetMotionFlow(MOTION_FLOW_CPU));
    QVERIFY(!wnd.SetThrowBFrameNum(2));
    wnd.SetColor(1, 2, 3, 4);
    QCOMPARE(wnd.GetRotateAngle(), -1);
    QCOMPARE(wnd.GetRenderPrivateData(), 7);
    QCOMPARE(wnd.GetMotionFlow(), 0);
    QCOMPARE(wnd.GetThrowBFrameNum(), 0);
    QVERIFY(!wnd.GoToStart());
    QVERIFY(!wnd.SetFramePos(3));
    QVERIFY(!wnd.SetTimePos(1));
    QVERIFY(!wnd.SetSyncGroup(true));
    QVERIFY(!wnd.EnableSound(true));
    QVERIFY(!wnd.BackPlay(true));
    VIDR_SYSTEM_TIME st;
    QVERIFY(!wnd.GetCurGlobalTime(&st));
    int w = 0, h = 0;
    QVERIFY(!wnd.GetImageSize(&w, &h));
    // A null pointer is refused, while a real MediaInfo comes back filled with zeros since nothing
    // has been decoded.
    QVERIFY(!wnd.GetMediaInfo(nullptr));
    QVERIFY(!wnd.GetWatermarkInfo(nullptr));
    MediaInfo info;
    QVERIFY(wnd.GetMediaInfo(&info));
    QCOMPARE(info.Width, 0);
    QCOMPARE(info.FrameRate, 0);
}

// Drives the library callbacks by hand with the window as user data and checks the signals and
// stored data they leave behind.
void TestPlayWnd::decodeCallback()
{
    CPlayWnd wnd(5, nullptr);
    QVERIFY(wnd.OpenFile(m_strSmall, QString()));
    QSignalSpy spyRate(&wnd, &CPlayWnd::Sig_FileDecLowFrameRate);
    QSignalSpy spyThumb(&wnd, &CPlayWnd::Sig_UpdateThumbnail);
    QSignalSpy spySize(&wnd, &CPlayWnd::Sig_WidthHeightChange);
    QSignalSpy spyRef(&wnd, &CPlayWnd::Sig_FileRefCreated);

    // 192 * 128 * 3 / 2 = 36864 bytes, the size of a 4:2:0 planar frame of 192x128.
    QByteArray frame(192 * 128 * 3 / 2, char(100));
    VIDR_FRAME_INFO fi = {192, 128, 0, 3, 25, 0};
    // A first frame at rate 25 sets the starting state; whatever it emits is cleared.
    CPlayWnd::DecCallBack(wnd.GetPort(), frame.data(), frame.size(), &fi, &wnd, 0);
    spyRate.clear();
    for (int nRate : {1, 1, 30}) {
        fi.nFrameRate = nRate;
        CPlayWnd::DecCallBack(wnd.GetPort(), frame.data(), frame.size(), &fi, &wnd, 0);
    }
    // Only changes are reported: the first rate 1 reports true, the second rate 1 nothing, and 30
    // reports false.
    QCOMPARE(spyRate.count(), 2);
    QCOMPARE(spyRate.at(0).at(0).toBool(), true);
    QCOMPARE(spyRate.at(1).at(0).toBool(), false);
    // A type 2 frame at rate 1 changes nothing: no signal, and the stored rate stays 30, as
    // GetMediaInfo shows below.
    fi.nType = 2;
    fi.nFrameRate = 1;
    CPlayWnd::DecCallBack(wnd.GetPort(), frame.data(), frame.size(), &fi, &wnd, 0);
    QCOMPARE(spyRate.count(), 2);
    QCOMPARE(spyThumb.count(), 0); // a local file gets its thumbnail from the playlist

    // DisplayCallBack twice with the same 192x128 size reports the size change only once.
    VIDR_DISPLAY_INFO di = {wnd.GetPort(), frame.data(), frame.size(), 192, 128, 0, 3, &wnd};
    CPlayWnd::DisplayCallBack(&di);
    CPlayWnd::DisplayCallBack(&di);
    QCOMPARE(spySize.count(), 1);
    MediaInfo info;
    QVERIFY(wnd.GetMediaInfo(&info));
    QCOMPARE(info.Width, 192);
    QCOMPARE(info.Height, 128);
    QCOMPARE(info.FrameRate, 30);

    // The checks below fix which bytes of the record fill each WatermarkInfo field.
    const unsigned char mark[WATERMARK_DATA_BYTES] = {0x01, 0x02, 0x03, 0x04, 0x10, 0x20, 0x30, 0x40, 0xA1,
                                                      0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 7,    8,    9};
    VIDR_WATERMARK_REC rec = {const_cast<uint8_t*>(mark), WATERMARK_DATA_BYTES, {0, 0}};
    CPlayWnd::WatermarkCallBack(wnd.GetPort(), &rec, &wnd);
    WatermarkInfo wm;
    QVERIFY(wnd.GetWatermarkInfo(&wm));
    QCOMPARE(wm.GTime, 0x04030201u);
    QCOMPARE(wm.DeviceSN, 0x40302010u);
    QCOMPARE(int(wm.MAC[5]), 0xA6);
    QCOMPARE(int(wm.Chan), 9);
    QCOMPARE(int(wm.Reserved[0]), 0);

    // The index report sets the flag and emits Sig_FileRefCreated once.
    CPlayWnd::FileRefCallBack(wnd.GetPort(), &wnd);
    QCOMPARE(spyRef.count(), 1);
    QVERIFY(wnd.IsFileRefCreated());
}
