// Snippra driven as the user drives it, with recordings made at test time and the real playback and
// clip libraries; messages and the folder opener go through the dialog's seams.
#include "CSnippraDlg.h"
#include "CutAdjustBar.h"
#include "QProgressBarEx.h"
#include "SnippraEntry.h"

#include "CLanguageParser.h"
#include "CPlayHelper.h"
#include "Clipwright.h"
#include "ConfigLocation.h"
#include "GlobalCfgHelper.h"
#include "MessageBoxes.h"
#include "ModalProbe.h"
#include "OutputContainerCases.h"
#include "RecordingTime.h"
#include "SkinButtons.h"
#include "TestSupport.h"
#include "TextLabel.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

// One message box the dialog asked to show, captured by the recording seam set up in initTestCase
// instead of being shown; tests compare both its text and its title.
struct Message {
    QString strText;
    QString strTitle;
};

// Searches the whole child tree of pDlg, not just direct children, for a widget of type T with
// this object name, and returns null when none matches.
template <typename T> T* Find(QWidget* pDlg, const char* pszName)
{
    return pDlg->findChild<T*>(QString::fromLatin1(pszName));
}

// True only when the named widget exists and would be shown along with pDlg; isVisibleTo ignores
// whether pDlg itself is on screen, so panels can be checked before the window is exposed.
bool Visible(QWidget* pDlg, const char* pszName)
{
    QWidget* p = Find<QWidget>(pDlg, pszName);
    return p && p->isVisibleTo(pDlg);
}

// A mouse event at a point of w, as the window system reports it: the screen position is where the
// window really is, which the window's own idea of its place (mapToGlobal) may miss by offScreen.
void SendMouse(QWidget* w, QEvent::Type type, const QPoint& pos, const QPoint& offScreen, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    // The local position is pos as given, while the global position is shifted by offScreen; with
    // offScreen (0, 0) the two agree exactly.
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos) + offScreen), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Presses at from, moves to x in steps and releases there.
void Drag(QWidget* w, const QPoint& from, int x, const QPoint& offScreen)
{
    // The left button is held from the press on, so every move event carries LeftButton in
    // buttons, as a real drag would.
    SendMouse(w, QEvent::MouseButtonPress, from, offScreen, Qt::LeftButton, Qt::LeftButton);
    // Steps of 5 pixels toward x; for example, from 12 to 30 the loop moves to 12, 17, 22 and 27.
    const int step = x > from.x() ? 5 : -5;
    for (int nx = from.x(); (step > 0 ? nx < x : nx > x); nx += step)
        SendMouse(w, QEvent::MouseMove, QPoint(nx, from.y()), offScreen, Qt::NoButton, Qt::LeftButton);
    // A final move lands exactly on x, because the loop stops short whenever the distance is not a
    // multiple of 5 (in the example, 30 after 27).
    SendMouse(w, QEvent::MouseMove, QPoint(x, from.y()), offScreen, Qt::NoButton, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, QPoint(x, from.y()), offScreen, Qt::LeftButton, Qt::NoButton);
}

// A file name's bytes, exists or not, without any text codec in the way.
bool ExistsBytes(const QByteArray& path)
{
    // stat takes the bytes as they are, so a name that is not valid in the locale's encoding is
    // still looked up as written; any failure, not only a missing file, gives false.
    struct stat st;
    return ::stat(path.constData(), &st) == 0;
}

} // namespace

// QtTest runs each private slot as a test: initTestCase once, init before each test, and a _data
// slot before its test to supply rows.
class TestSnippra : public QObject {
    Q_OBJECT

private:
    // Holds every recording, GlobalConfig.xml and every clip the tests write; QTemporaryDir
    // removes it when the test object is destroyed.
    QTemporaryDir m_dir;
    // Paths of the recordings built once in initTestCase and shared by all tests; the tests never
    // modify them.
    QString m_strFourSeconds, m_strOtherFourSeconds, m_strOneSecond, m_strTwoSeconds, m_strLong;
    // Filled by the show-message seam and emptied by init, so each test sees only its own
    // messages.
    QList<Message> m_messages;
    // Folders passed to the open-folder seam, in call order; emptied by init.
    QStringList m_openedFolders;
    // The seam's function as it was before initTestCase replaced it, kept so messageButtons can
    // put the real message box back for one trigger.
    std::function<void(QWidget*, const QString&, const QString&)> m_realShowMessage;

    // Builds a recording in the temporary folder. A failure is only logged and the path is still
    // returned, so callers that depend on the file check that it exists.
    QString Make(const QString& name, const QStringList& options)
    {
        const QString path = m_dir.filePath(name);
        QString err;
        if (!MakeWithTool(path, options + QStringList{"--quiet"}, &err))
            qWarning() << "mkrecording:" << err;
        return path;
    }

    // A dialog built in English with a recording open and resting on its first picture.
    std::unique_ptr<CSnippraDlg> OpenedDialog(const QString& strSource)
    {
        // On success the dialog starts with language 2 and the recording open; a null pointer
        // means StartSnippra failed, and every caller checks for it with QVERIFY.
        auto pDlg = std::make_unique<CSnippraDlg>();
        if (!StartSnippra(*pDlg, {"2", strSource}))
            return nullptr;
        return pDlg;
    }

    // Starts a cut of [nBegin, nEnd) seconds into strDst.
    bool StartCut(CSnippraDlg& dlg, unsigned nBegin, unsigned nEnd, const QString& strDst)
    {
        // The range is given to the dialog through its change handler only, end first and then
        // begin; the bar's cursors themselves are not moved.
        dlg.On_CutProgressChangeValue(false, int(nEnd));
        dlg.On_CutProgressChangeValue(true, int(nBegin));
        Find<QLineEdit>(&dlg, "m_pEditDstFilePath")->setText(strDst);
        // The result tells whether the cut started: false when the dialog refuses it with a
        // message, as the cutRefused rows expect.
        return dlg.On_CutBtnClick();
    }

private slots:
    void initTestCase()
    {
        // Every later path is built inside this folder, so nothing else can run without it.
        QVERIFY(m_dir.isValid());
        // Points configuration at the temporary folder, which is why tests write and init removes
        // GlobalConfig.xml there.
        SetConfigFolder(m_dir.path());
        m_realShowMessage = CSnippraDlg::s_showMessage;
        // Messages are recorded rather than shown, so no modal box can block a test.
        CSnippraDlg::s_showMessage = [this](QWidget*, const QString& strText, const QString& strTitle) {
            m_messages.append({strText, strTitle});
        };
        // The opener reports success without opening anything, so On_OpenDstFileFolder can return
        // true in cutSucceeds.
        CSnippraDlg::s_openFolder = [this](const QString& strFolder) {
            m_openedFolders << strFolder;
            return true;
        };
        // With no configuration, system id 1033 gives language 2, as the commandLine row "nothing,
        // no configuration, other system" expects.
        CSnippraDlg::s_systemLangId = [] { return 1033; };
        // All short recordings share these options; only their duration differs.
        const QStringList common{"--size", "320x240", "--gop", "25"};
        m_strFourSeconds = Make("four.mp4", common + QStringList{"--duration", "4"});
        m_strOtherFourSeconds = Make("other four.mkv", common + QStringList{"--duration", "4"});
        m_strOneSecond = Make("one.mp4", common + QStringList{"--duration", "1"});
        m_strTwoSeconds = Make("two.mp4", common + QStringList{"--duration", "2"});
        // The encrypted recording is not kept in a member; openSource reaches it by file name.
        Make("encrypted.mp4", common + QStringList{"--duration", "4", "--key", "secret"});
        // Long enough that a cut of it is still running when the test acts on it.
        QVERIFY(RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-t", "40", "-c:v", "libx264",
                           "-preset", "ultrafast", "-g", "25", "-b:v", "20M", m_dir.filePath("long.mp4")}));
        // Only the four short recordings are checked here; the long one is covered by the QVERIFY
        // on RunFfmpeg above.
        m_strLong = m_dir.filePath("long.mp4");
        for (const QString& p : {m_strFourSeconds, m_strOtherFourSeconds, m_strOneSecond, m_strTwoSeconds})
            QVERIFY2(QFileInfo::exists(p), qPrintable(p));
    }

    void init()
    {
        // Removing the configuration means a test starts without one unless it writes it itself.
        m_messages.clear();
        m_openedFolders.clear();
        QFile::remove(m_dir.filePath("GlobalConfig.xml"));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        // Language written to configuration before start; 0 writes no file.
        QTest::addColumn<int>("configLanguage"); // 0: no GlobalConfig.xml
        QTest::addColumn<int>("systemLangId");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("opened"); // a placeholder A, B or nothing
        // Per the rows, a bad or missing first argument keeps the configured language (config 1
        // with "0", "-1", "abc" gives 1), an unknown id such as 7 gives 2, and with no
        // configuration 2052 gives 1 and 1033 gives 2.
        QTest::newRow("nothing, configured") << QStringList{} << 1 << 1033 << 1 << "";
        QTest::newRow("nothing, no configuration, Chinese system") << QStringList{} << 0 << 2052 << 1 << "";
        QTest::newRow("nothing, no configuration, other system") << QStringList{} << 0 << 1033 << 2 << "";
        QTest::newRow("zero") << QStringList{"0"} << 1 << 1033 << 1 << "";
        QTest::newRow("negative") << QStringList{"-1"} << 1 << 1033 << 1 << "";
        QTest::newRow("not a number") << QStringList{"abc"} << 1 << 1033 << 1 << "";
        QTest::newRow("unknown language") << QStringList{"7"} << 1 << 1033 << 2 << "";
        QTest::newRow("language only") << QStringList{"2"} << 1 << 1033 << 2 << "";
        // Only the first file is opened; "B" after "A" is not.
        QTest::newRow("language and two files") << QStringList{"2", "A", "B"} << 1 << 1033 << 2 << "A";
        QTest::newRow("a file first") << QStringList{"A"} << 0 << 2052 << 1 << "A";
        // A file that cannot be found is skipped and the next one opens, without moving the
        // language off 1.
        QTest::newRow("a missing file, then one") << QStringList{"1", "missing.mp4", "B"} << 0 << 1033 << 1 << "B";
    }

    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, configLanguage);
        QFETCH(int, systemLangId);
        QFETCH(int, language);
        QFETCH(QString, opened);
        if (configLanguage) {
            AllGlobalConfig cfg;
            cfg.nLanguage = configLanguage;
            QVERIFY(GlobalCfgHelper::WriteConfigFile(m_dir.filePath("GlobalConfig.xml"), &cfg));
        }
        // Overrides the system language for this row only.
        CSnippraDlg::s_systemLangId = [systemLangId] { return systemLangId; };
        // "A" and "B" become the four-second recordings, and any other ".mp4" becomes a path in
        // the temporary folder, so "missing.mp4" names a file that does not exist.
        for (QString& a : args) {
            if (a == "A")
                a = m_strFourSeconds;
            else if (a == "B")
                a = m_strOtherFourSeconds;
            else if (a.endsWith(".mp4"))
                a = m_dir.filePath(a);
        }
        CSnippraDlg dlg;
        QVERIFY(StartSnippra(dlg, args));
        // Put back before the comparisons, so a comparison that fails and returns early cannot
        // leave this row's id in place for later tests.
        CSnippraDlg::s_systemLangId = [] { return 1033; };
        QCOMPARE(dlg.GetLanguage(), language);
        QCOMPARE(QtOwnTextsLanguage(), language);
        QVERIFY(dlg.isVisible());
        // "A" and "B" are mapped back to their paths; no placeholder means no file should be open.
        const QString expected = opened == "A" ? m_strFourSeconds : opened == "B" ? m_strOtherFourSeconds : QString();
        QCOMPARE(dlg.GetSrcFilePath(), expected);
        // Language 1 shows the Chinese label; every other language here shows "Adjust".
        QCOMPARE(Find<TextLabel>(&dlg, "m_pLabelTrim")->text(), language == 1 ? QString("微调") : QString("Adjust"));
    }

    void timeToString_data()
    {
        QTest::addColumn<unsigned>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0u << "00:00:00";
        // 3599 is 59 minutes and 59 seconds, the largest value that stays below one hour.
        QTest::newRow("last second of an hour") << 3599u << "00:59:59";
        QTest::newRow("hour, minute, second") << 3661u << "01:01:01";
        // 360000 seconds is 100 hours; the hour field grows past two digits instead of wrapping at
        // 24.
        QTest::newRow("no wrap at a day") << 360000u << "100:00:00";
    }

    void timeToString()
    {
        QFETCH(unsigned, seconds);
        QFETCH(QString, text);
        QCOMPARE(CSnippraDlg::TimeToString(seconds), text);
    }

    void showPanel_data()
    {
        QTest::addColumn<int>("panel");
        QTest::newRow("ready") << 0;
        QTest::newRow("cutting") << 1;
        QTest::newRow("after") << 2;
        // Any number other than 0, 1 or 2 still returns true but hides all three panels.
        QTest::newRow("none") << 5;
    }

    void showPanel()
    {
        QFETCH(int, panel);
        CSnippraDlg dlg;
        // Initialized without a recording; the panels switch all the same.
        QVERIFY(dlg.Init(true, 2));
        auto* pBar = Find<QProgressBarEx>(&dlg, "m_pProgressCutting");
        // A nonzero value, so the row for panel 1 can show that ShowPanel resets it.
        pBar->SetValue(42);
        QVERIFY(dlg.ShowPanel(panel));
        QCOMPARE(Visible(&dlg, "m_pCtrlBarContainer_Brfore"), panel == 0);
        QCOMPARE(Visible(&dlg, "m_pCtrlBarContainer_Cutting"), panel == 1);
        QCOMPARE(Visible(&dlg, "m_pCtrlBarContainer_After"), panel == 2);
        if (panel == 1) {
            // Showing the cutting panel restarts the progress at 0 of 100.
            QCOMPARE(pBar->GetValue(), 0u);
            QCOMPARE(pBar->GetMaximum(), 100u);
        }
    }

    void openSource_data()
    {
        QTest::addColumn<QString>("source");
        // An empty message means the file is expected to open; length is its end time in seconds
        // and 0 for files that are refused.
        QTest::addColumn<QString>("message"); // empty: opens
        QTest::addColumn<unsigned>("length");
        QTest::newRow("four seconds") << "four.mp4"
                                      << "" << 4u;
        QTest::newRow("two seconds") << "two.mp4"
                                     << "" << 2u;
        // Two seconds opens, but one second is refused, as too short to clip.
        QTest::newRow("one second") << "one.mp4"
                                    << "Failed to clip the file. The video length is less than 1 second." << 0u;
        QTest::newRow("missing") << "missing.mp4"
                                 << "Invalid file." << 0u;
        QTest::newRow("encrypted") << "encrypted.mp4"
                                   << "Invalid file." << 0u;
        QTest::newRow("not a recording") << "GlobalConfig.xml"
                                         << "Invalid file." << 0u;
    }

    void openSource()
    {
        QFETCH(QString, source);
        QFETCH(QString, message);
        QFETCH(unsigned, length);
        // Written here as a real file that is not a recording; init removes it before the next
        // test.
        if (source == "GlobalConfig.xml") {
            AllGlobalConfig cfg;
            QVERIFY(GlobalCfgHelper::WriteConfigFile(m_dir.filePath(source), &cfg));
        }
        CSnippraDlg dlg;
        QVERIFY(StartSnippra(dlg, {"2"}));
        // OpenSrcFile returns true exactly when no message is expected.
        QCOMPARE(dlg.OpenSrcFile(m_dir.filePath(source)), message.isEmpty());
        if (message.isEmpty()) {
            QVERIFY(m_messages.isEmpty());
            // A freshly opened recording selects its whole length, from 0 to its end.
            QCOMPARE(dlg.GetBeginTime(), 0u);
            QCOMPARE(dlg.GetEndTime(), length);
            QCOMPARE(Find<TextLabel>(&dlg, "m_pLabelEndTime")->text(), CSnippraDlg::TimeToString(length));
            QVERIFY(!Visible(&dlg, "m_pStartPageContainer"));
            // The first picture arrives and the recording rests on it.
            QVERIFY(waitFor([&] { return dlg.PlayControl()->GetPlayState() == 2; }));
        } else {
            // Each refusal shows exactly one message, titled "Hint", and leaves the start page
            // showing.
            QCOMPARE(m_messages.size(), 1);
            QCOMPARE(m_messages[0].strText, message);
            QCOMPARE(m_messages[0].strTitle, QString("Hint"));
            QVERIFY(dlg.GetSrcFilePath().isEmpty());
            QVERIFY(Visible(&dlg, "m_pStartPageContainer"));
        }
    }

    // A second recording of the same length starts with the whole range again, not with the
    // cursors the first one was left with.
    void reopenResetsRange()
    {
        auto pDlg = OpenedDialog(m_strFourSeconds);
        QVERIFY(pDlg);
        auto* pBar = Find<CutAdjustBar>(pDlg.get(), "pThis");
        QVERIFY(pBar);
        // Cursors are moved on the bar and reported to the dialog, so both agree on 1 to 3 before
        // the reopen.
        QVERIFY(pBar->SetValue(true, 1));
        QVERIFY(pDlg->On_CutProgressChangeValue(true, 1));
        QVERIFY(pBar->SetValue(false, 3));
        QVERIFY(pDlg->On_CutProgressChangeValue(false, 3));
        // The second recording has the same 4-second length, so nothing but a reset could bring
        // the cursors back to 0 and 4.
        QVERIFY(pDlg->OpenSrcFile(m_strOtherFourSeconds));
        QCOMPARE(pBar->GetValue(true), 0u);
        QCOMPARE(pBar->GetValue(false), 4u);
        QCOMPARE(pDlg->GetBeginTime(), 0u);
        QCOMPARE(pDlg->GetEndTime(), 4u);
    }

    void trims_data()
    {
        // next picks On_TrimNextSecond over On_TrimLastSecond; beginSelected picks the cursor that
        // moves; moved is the expected return.
        QTest::addColumn<bool>("next");
        QTest::addColumn<bool>("beginSelected");
        QTest::addColumn<unsigned>("begin");
        QTest::addColumn<unsigned>("end");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<unsigned>("newBegin");
        QTest::addColumn<unsigned>("newEnd");
        // Begin cannot go below 0, so the call returns false and both values stay.
        QTest::newRow("begin back from 0") << false << true << 0u << 4u << false << 0u << 4u;
        QTest::newRow("begin back") << false << true << 2u << 4u << true << 1u << 4u;
        // Begin 2 cannot move to 3 when end is 3, because begin must stay below end.
        QTest::newRow("begin on into the end") << true << true << 2u << 3u << false << 2u << 3u;
        QTest::newRow("begin on") << true << true << 1u << 3u << true << 2u << 3u;
        // End 3 cannot move back to 2 when begin is 2.
        QTest::newRow("end back into the begin") << false << false << 2u << 3u << false << 2u << 3u;
        QTest::newRow("end on") << true << false << 1u << 3u << true << 1u << 4u;
        // End is already at the 4-second length and cannot pass it.
        QTest::newRow("end past the length") << true << false << 1u << 4u << false << 1u << 4u;
    }

    void trims()
    {
        QFETCH(bool, next);
        QFETCH(bool, beginSelected);
        QFETCH(unsigned, begin);
        QFETCH(unsigned, end);
        QFETCH(bool, moved);
        QFETCH(unsigned, newBegin);
        QFETCH(unsigned, newEnd);
        auto pDlg = OpenedDialog(m_strFourSeconds);
        QVERIFY(pDlg);
        auto* pBar = Find<CutAdjustBar>(pDlg.get(), "pThis");
        // The bar and the dialog's handler are both set, so the bar's cursors and the dialog's
        // times start from the same row values.
        pBar->SetValue(false, end);
        pBar->SetValue(true, begin);
        pDlg->On_CutProgressChangeValue(false, int(end));
        pDlg->On_CutProgressChangeValue(true, int(begin));
        // Pressing a cursor selects it.
        QWidget* pCursor = Find<QWidget>(pBar, beginSelected ? "m_pLabelCursorBegin" : "m_pLabelCursorEnd");
        // The press is made at the cursor's centre in the bar's coordinates, where the bar decides
        // which cursor is hit.
        QTest::mousePress(pBar, Qt::LeftButton, Qt::NoModifier, pCursor->geometry().center());
        QTest::mouseRelease(pBar, Qt::LeftButton, Qt::NoModifier, pCursor->geometry().center());
        QCOMPARE(pBar->IsBeginSelected(), beginSelected);
        // Both are placed again after the press, so the trim starts from the row's values whatever
        // the press reported.
        pBar->SetValue(false, end);
        pBar->SetValue(true, begin);
        pDlg->On_CutProgressChangeValue(false, int(end));
        pDlg->On_CutProgressChangeValue(true, int(begin));
        // For example, the "begin back" row starts at 2 to 4 with begin selected, and
        // On_TrimLastSecond returns true and leaves 1 to 4.
        QCOMPARE(next ? pDlg->On_TrimNextSecond() : pDlg->On_TrimLastSecond(), moved);
        QCOMPARE(pDlg->GetBeginTime(), newBegin);
        QCOMPARE(pDlg->GetEndTime(), newEnd);
        // The bar, the dialog's times and both labels must all show the new range.
        QCOMPARE(pBar->GetValue(true), newBegin);
        QCOMPARE(pBar->GetValue(false), newEnd);
        QCOMPARE(Find<TextLabel>(pDlg.get(), "m_pLabelBeginTime")->text(), CSnippraDlg::TimeToString(newBegin));
        QCOMPARE(Find<TextLabel>(pDlg.get(), "m_pLabelEndTime")->text(), CSnippraDlg::TimeToString(newEnd));
    }

    // A cut runs on the clip thread and ends on the result panel with a file of the range.
    void cutSucceeds()
    {
        auto pDlg = OpenedDialog(m_strFourSeconds);
        QVERIFY(pDlg);
        // Before any cut there is no destination folder to open, so the call returns false.
        QVERIFY(!pDlg->On_OpenDstFileFolder()); // nothing cut yet
        const QString dst = m_dir.filePath("cut out.mp4");
        QVERIFY(StartCut(*pDlg, 1, 3, dst));
        QVERIFY(Visible(pDlg.get(), "m_pCtrlBarContainer_Cutting"));
        // The cut runs from 1 to 3, so the cutting label shows its 2-second length.
        QCOMPARE(Find<TextLabel>(pDlg.get(), "m_pLabelCuttingFileTime")->text(), QString("00:00:02"));
        QVERIFY(waitFor([&] { return Visible(pDlg.get(), "m_pCtrlBarContainer_After"); }));
        QCOMPARE(Find<TextLabel>(pDlg.get(), "m_pLabelCutSuccessText")->text(), QString("Clipping completed."));
        mediakit::RecordingTimeRange range;
        // The clip is read back with the playback library; 2000 ms matches the 1 to 3 second
        // range.
        QVERIFY(mediakit::GetRecordingTimeRange(QFile::encodeName(dst).toStdString(), &range));
        QCOMPARE(range.durationMs, int64_t(2000));
        QVERIFY(pDlg->On_OpenDstFileFolder());
        // The opener gets the folder that holds the clip, which is the temporary folder.
        QCOMPARE(m_openedFolders, QStringList{m_dir.path()});
        // OK goes back to the ready panel with source, range and destination kept.
        QVERIFY(pDlg->On_CutSuccOK());
        QVERIFY(Visible(pDlg.get(), "m_pCtrlBarContainer_Brfore"));
        QCOMPARE(pDlg->GetBeginTime(), 1u);
        // The begin time and destination path both survive the return to the ready panel.
        QCOMPARE(Find<QLineEdit>(pDlg.get(), "m_pEditDstFilePath")->text(), dst);
    }

    void cutRefused_data()
    {
        QTest::addColumn<QString>("destination");
        // An empty message means the dialog accepts the cut and the library then fails it.
        QTest::addColumn<QString>("message"); // empty: the cut starts and fails
        QTest::newRow("no destination") << ""
                                        << "Please select the saving path.";
        QTest::newRow("the source") << "four.mp4"
                                    << "The saving path must not be the source file.";
        // This path resolves to the source, so it is refused even though its text differs.
        QTest::newRow("the source by another name") << "sub/../four.mp4"
                                                    << "The saving path must not be the source file.";
        // A folder whose name looks like a file: the dialog starts the cut, and only the write
        // fails.
        QTest::newRow("a folder") << "sub.mp4"
                                  << "";
        QTest::newRow("a folder that does not exist") << "no such folder/clip.mp4"
                                                      << "The destination folder does not exist or cannot be written.";
        // Here the source recording stands where a folder is expected.
        QTest::newRow("a file taken for a folder") << "four.mp4/clip.mp4"
                                                   << "The destination folder does not exist or cannot be written.";
    }

    // Refused cuts write nothing; one the library refuses ends on "Clipping failed." instead of
    // leaving the progress panel up.
    void cutRefused()
    {
        QFETCH(QString, destination);
        QFETCH(QString, message);
        // mkpath also succeeds when the folder already exists, so every row can call it.
        QVERIFY(QDir(m_dir.path()).mkpath("sub"));
        QVERIFY(QDir(m_dir.path()).mkpath("sub.mp4"));
        auto pDlg = OpenedDialog(m_strFourSeconds);
        QVERIFY(pDlg);
        // The source's size and the folder's file list (files and hidden files, not folders) are
        // taken before the cut, to show afterwards that nothing was written.
        const qint64 size = QFileInfo(m_strFourSeconds).size();
        const QStringList before = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        // An empty destination stays empty, because m_dir.filePath("") would name the temporary
        // folder itself.
        const bool started = StartCut(*pDlg, 0, 2, destination.isEmpty() ? QString() : m_dir.filePath(destination));
        QCOMPARE(started, message.isEmpty());
        if (!message.isEmpty()) {
            QCOMPARE(m_messages.size(), 1);
            QCOMPARE(m_messages[0].strText, message);
        } else {
            QVERIFY(waitFor([&] { return Visible(pDlg.get(), "m_pCtrlBarContainer_After"); }));
            QCOMPARE(Find<TextLabel>(pDlg.get(), "m_pLabelCutSuccessText")->text(), QString("Clipping failed."));
        }
        QCOMPARE(QFileInfo(m_strFourSeconds).size(), size);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), before);
    }

    // Stop during a cut: back on the ready panel, no result, no file.
    void stopDuringCut()
    {
        // The 40-second, 20 Mbit recording is still being cut when the next line runs.
        auto pDlg = OpenedDialog(m_strLong);
        QVERIFY(pDlg);
        const QString dst = m_dir.filePath("stopped.mp4");
        QVERIFY(StartCut(*pDlg, 0, 40, dst));
        QVERIFY(pDlg->IsCutRunning());
        // Stopping returns true, and the cut has ended by the time it returns.
        QVERIFY(pDlg->On_Stop());
        QVERIFY(!pDlg->IsCutRunning());
        // Lets queued events run, so the panel change they carry takes effect before the check.
        QCoreApplication::processEvents();
        QVERIFY(Visible(pDlg.get(), "m_pCtrlBarContainer_Brfore"));
        QVERIFY(!Visible(pDlg.get(), "m_pCtrlBarContainer_After"));
        QVERIFY(!QFileInfo::exists(dst));
        // The handle is kept: the next cut runs.
        QVERIFY(StartCut(*pDlg, 0, 2, dst));
        QVERIFY(waitFor([&] { return Visible(pDlg.get(), "m_pCtrlBarContainer_After"); }));
        QVERIFY(QFileInfo::exists(dst));
        // Removed so no stray clip is left in the folder.
        QFile::remove(dst);
    }

    void closeDuringCut_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Exit") << "exit";
        QTest::newRow("window manager") << "close";
        QTest::newRow("reject") << "reject";
        QTest::newRow("destroyed") << "destroy";
    }

    // However the window goes, a running cut is stopped and its thread ended first.
    void closeDuringCut()
    {
        QFETCH(QString, how);
        auto pDlg = OpenedDialog(m_strLong);
        QVERIFY(pDlg);
        const QString dst = m_dir.filePath("closed.mp4");
        QVERIFY(StartCut(*pDlg, 0, 40, dst));
        QVERIFY(pDlg->IsCutRunning());
        // Exit, close and reject act on the dialog while the cut runs; for "destroy" nothing
        // happens here.
        if (how == "exit")
            pDlg->On_Exit();
        else if (how == "close")
            pDlg->close();
        else if (how == "reject")
            pDlg->reject();
        if (how == "destroy") {
            // Destroying the dialog must stop the cut by itself.
            pDlg.reset();
        } else {
            // Only the rows whose dialog still exists can be asked about the cut and its
            // visibility.
            QVERIFY(!pDlg->IsCutRunning());
            QVERIFY(!pDlg->isVisible());
        }
        // Whichever way the window went, the unfinished clip is not left on disk.
        QVERIFY(!QFileInfo::exists(dst));
    }

    // Rows come from AddOutputContainerRows, with the columns container, extension, typed and
    // written.
    void outputContainer_data() { AddOutputContainerRows(); }

    // The clip keeps its recording's container: the save dialog offers that container's files, a
    // name given for another one gets its extension, and the clip written is of that container.
    void outputContainer()
    {
        QFETCH(QString, container);
        QFETCH(QString, extension);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        // A neutral name: what the file holds decides, not what it is called.
        const QString strSource =
            Make("source-" + container + ".rec",
                 {"--container", container, "--size", "320x240", "--gop", "25", "--duration", "3"});
        QVERIFY(QFileInfo::exists(strSource));
        auto pDlg = OpenedDialog(strSource);
        QVERIFY(pDlg);
        QCOMPARE(pDlg->GetSrcFilePath(), strSource);
        // The extension is decided from what the recording holds, since its file name ends in
        // ".rec".
        QCOMPARE(pDlg->GetDstExtension(), extension);

        // A folder of the row's own: a container comes in more than one row.
        const QString strFolder = m_dir.filePath("out-" + container + "-" + typed);
        QVERIFY(QDir().mkpath(strFolder));
        QStringList lstFilters;
        bool bBrowsed = false;
        // The modal save dialog is answered with strFolder and the typed name while
        // On_BrowseDstFilePath is running, and the filters it offered are captured.
        QVERIFY(AnswerFileDialog(
            strFolder, typed, [&] { bBrowsed = pDlg->On_BrowseDstFilePath(); }, &lstFilters));
        QVERIFY(bBrowsed);
        // Exactly one filter is offered, for the source's own extension.
        QCOMPARE(lstFilters, QStringList{"Media File (*." + extension + ")"});
        auto* pEdit = Find<QLineEdit>(pDlg.get(), "m_pEditDstFilePath");
        const QString strWritten = QDir(strFolder).filePath(written);
        // The name chosen in the dialog is already corrected to the row's written name.
        QCOMPARE(pEdit->text(), strWritten);

        // Typed into the field, the name is mended when the cut starts.
        pEdit->setText(QDir(strFolder).filePath(typed));
        // Starting the cut corrects the typed name the same way before anything is written.
        QVERIFY(pDlg->On_CutBtnClick());
        QCOMPARE(pEdit->text(), strWritten);
        QVERIFY(waitFor([&] { return Visible(pDlg.get(), "m_pCtrlBarContainer_After"); }));
        QCOMPARE(Find<TextLabel>(pDlg.get(), "m_pLabelCutSuccessText")->text(), QString("Clipping completed."));
        // The folder holds only the corrected file, so nothing was written under the typed name.
        QCOMPARE(QDir(strFolder).entryList(QDir::Files), QStringList{written});
        // The clip library reads the written file's container into a zeroed 16-byte buffer, and
        // that must match the extension.
        char szExt[16] = {};
        QCOMPARE(CLIPWRIGHT_GetOutputExtension(QFile::encodeName(strWritten).constData(), szExt, sizeof(szExt)),
                 int(CLIPWRIGHT_OK));
        QCOMPARE(QString::fromLatin1(szExt), extension);
        QVERIFY(m_messages.isEmpty());
    }

    // A name that is not valid UTF-8, given on the command line as the player gives it: the file
    // opens, and its clip is written under a name of the same kind.
    void fileNameNotUtf8()
    {
        const QByteArray src = QFile::encodeName(m_dir.path()) + "/caf\xe9 \xff.mp4";
        // A hard link to the four-second recording gives it the byte name; a link left by an
        // earlier run is reused.
        QVERIFY(ExistsBytes(src) || ::link(QFile::encodeName(m_strFourSeconds).constData(), src.constData()) == 0);
        QByteArray program("Snippra"), language("2"), file(src);
        // argv is built the way main receives it, and DecodeArguments turns it into the strings
        // StartSnippra takes.
        char* argv[] = {program.data(), language.data(), file.data(), nullptr};
        const QStringList lstArgs = DecodeArguments(3, argv);
        CSnippraDlg dlg;
        QVERIFY(StartSnippra(dlg, lstArgs));
        QVERIFY(m_messages.isEmpty());
        // Encoding the path back must give the original bytes, so the file is opened under its
        // real name.
        QCOMPARE(QFile::encodeName(dlg.GetSrcFilePath()), src);
        QVERIFY(!Visible(&dlg, "m_pStartPageContainer"));
        QCOMPARE(dlg.GetEndTime(), 4u);
        // The label replaces each undecodable byte with U+FFFD, one for each of the two.
        QCOMPARE(Find<TextLabel>(&dlg, "m_pLabelBeforeFileName")->text(), QString("caf\uFFFD \uFFFD.mp4"));

        const QByteArray dst = QFile::encodeName(m_dir.path()) + "/clip \xfe\x80.mp4";
        // decodeName lets the dialog carry a destination whose bytes are not valid UTF-8 as a
        // QString.
        QVERIFY(StartCut(dlg, 1, 3, QFile::decodeName(dst)));
        // Only the end of the label is compared; its two bad bytes show as two replacement
        // characters.
        QVERIFY(Find<TextLabel>(&dlg, "m_pLabelCuttingFileName")->text().endsWith(QString("/clip \uFFFD\uFFFD.mp4")));
        QVERIFY(waitFor([&] { return Visible(&dlg, "m_pCtrlBarContainer_After"); }));
        QCOMPARE(Find<TextLabel>(&dlg, "m_pLabelCutSuccessText")->text(), QString("Clipping completed."));
        // The clip exists under exactly those bytes, not under a name rewritten by a codec.
        QVERIFY(ExistsBytes(dst));
        mediakit::RecordingTimeRange range;
        // toStdString keeps the raw bytes, so the library opens the same name.
        QVERIFY(mediakit::GetRecordingTimeRange(dst.toStdString(), &range));
        QCOMPARE(range.durationMs, int64_t(2000));
        ::unlink(dst.constData());
        ::unlink(src.constData());
    }

    void messageButtons_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("text");
        // Preview with no recording open is refused with a message.
        QTest::newRow("preview with nothing open") << "preview"
                                                   << "Please select a file first.";
        QTest::newRow("a destination folder that does not exist")
            << "cut"
            << "The destination folder does not exist or cannot be written.";
    }

    // Every message of the tool is a plain warning: the box has OK and no Cancel.
    void messageButtons()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, text);
        // The preview row needs a dialog with nothing open; the cut row needs a recording open.
        auto pDlg = trigger == "preview" ? std::make_unique<CSnippraDlg>() : OpenedDialog(m_strFourSeconds);
        QVERIFY(pDlg);
        if (trigger == "preview")
            QVERIFY(StartSnippra(*pDlg, {"2"}));
        // The real show-message function is put back only for the trigger below, so a real box
        // appears.
        const auto recorder = CSnippraDlg::s_showMessage;
        CSnippraDlg::s_showMessage = m_realShowMessage;
        QString strShown;
        // Both flags start at the values that fail the checks, so a box that never appears cannot
        // pass.
        bool bOk = false, bCancel = true;
        {
            // Runs on the next SkinMessageBox to appear; it reads the text and the button states,
            // then clicks OK to close the box.
            NextModal<SkinMessageBox> answer([&](SkinMessageBox* pBox) {
                strShown = pBox->GetText();
                bOk = pBox->GetOKButton()->isVisible();
                bCancel = pBox->GetCancelButton()->isVisible();
                pBox->GetOKButton()->click();
            });
            if (trigger == "preview")
                QVERIFY(!pDlg->On_Preview());
            else
                QVERIFY(!StartCut(*pDlg, 0, 2, m_dir.filePath("no such folder/clip.mp4")));
            // The recorder is put back straight after the trigger and before the check that the
            // box was seen.
            CSnippraDlg::s_showMessage = recorder;
            QVERIFY(answer.Seen());
        }
        QCOMPARE(strShown, text);
        QVERIFY(bOk);
        QVERIFY(!bCancel);
    }

    void toolBoxStartDragsHandles_data()
    {
        QTest::addColumn<QPoint>("offScreen");
        QTest::newRow("the window where it thinks it is") << QPoint(0, 0);
        // As openbox leaves it after the file dialog: the window believes it is at the screen's
        // corner while it is shown elsewhere.
        QTest::newRow("the window elsewhere than it thinks") << QPoint(302, 47);
    }

    // Started as the player's tool box starts it (the language alone), the recording opened through
    // the start page's file dialog: both cursors drag, whatever the window believes of its place.
    void toolBoxStartDragsHandles()
    {
        QFETCH(QPoint, offScreen);
        CSnippraDlg dlg;
        QVERIFY(StartSnippra(dlg, {"2"}));
        // Waits until the window is exposed, so geometry and mapToGlobal describe the window as it
        // is shown.
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        {
            // Clicking the start page's open button brings up a modal file dialog, which is
            // answered with the four-second recording.
            NextModal<QFileDialog> answer([&](QFileDialog* pFileDlg) { AcceptFileDialog(pFileDlg, m_strFourSeconds); });
            QTest::mouseClick(Find<QWidget>(&dlg, "m_pBtnStartOpenFile"), Qt::LeftButton);
            QVERIFY(answer.Seen());
        }
        QCOMPARE(dlg.GetSrcFilePath(), m_strFourSeconds);
        QCOMPARE(dlg.GetEndTime(), 4u);
        auto* pBar = Find<CutAdjustBar>(&dlg, "pThis");
        QWidget* pTrack = Find<QWidget>(pBar, "m_pLabelProgress");
        QWidget* pBegin = Find<QWidget>(pBar, "m_pLabelCursorBegin");
        QWidget* pEnd = Find<QWidget>(pBar, "m_pLabelCursorEnd");
        // With a track this wide, each of the four one-second parts is more than 10 pixels across.
        QVERIFY(pTrack->width() > 40);
        // The middle of second n of the track.
        auto xOf = [&](int n) { return pTrack->x() + pTrack->width() * (2 * n + 1) / 8; };

        // Dragging the end cursor leaves it selected, so IsBeginSelected is false afterwards.
        Drag(pBar, pEnd->geometry().center(), xOf(3), offScreen);
        QCOMPARE(pBar->GetValue(false), 3u);
        QVERIFY(!pBar->IsBeginSelected());
        QCOMPARE(dlg.GetEndTime(), 3u);
        QCOMPARE(Find<TextLabel>(&dlg, "m_pLabelEndTime")->text(), QString("00:00:03"));

        // Dragging the begin cursor selects it, and the dialog's begin time and label follow the
        // drag.
        Drag(pBar, pBegin->geometry().center(), xOf(1), offScreen);
        QCOMPARE(pBar->GetValue(true), 1u);
        QVERIFY(pBar->IsBeginSelected());
        QCOMPARE(dlg.GetBeginTime(), 1u);
        QCOMPARE(Find<TextLabel>(&dlg, "m_pLabelBeginTime")->text(), QString("00:00:01"));
        QVERIFY(m_messages.isEmpty());
    }

    void rangeBarSetters()
    {
        CutAdjustBar bar;
        QVERIFY(bar.Init());
        // A maximum of 0 or 100 is refused, while 3600 is accepted.
        QVERIFY(!bar.SetMaxValue(0));
        QVERIFY(!bar.SetMaxValue(100));
        QVERIFY(bar.SetMaxValue(3600));
        // Setting a maximum places the cursors at 0 and at the maximum.
        QCOMPARE(bar.GetValue(true), 0u);
        QCOMPARE(bar.GetValue(false), 3600u);
        // End moves to 11 first, so begin can then move to 10.
        QVERIFY(bar.SetValue(false, 11));
        QVERIFY(bar.SetValue(true, 10));
        // Begin can never equal end: 11 is refused for begin, and then 10 is refused for end.
        QVERIFY(!bar.SetValue(true, 11));
        QVERIFY(!bar.SetValue(false, 10));
        // Setting a cursor to the value it already holds is accepted.
        QVERIFY(bar.SetValue(true, 10));
        // End cannot pass the maximum of 3600; none of the refused calls changed a value.
        QVERIFY(!bar.SetValue(false, 3601));
        QCOMPARE(bar.GetValue(true), 10u);
        QCOMPARE(bar.GetValue(false), 11u);
    }

    // Dragging stops each cursor at the last value the range allows, and a right press does nothing.
    void rangeBarDrag()
    {
        QWidget host;
        host.resize(400, 40);
        // The host owns the bar, so it is deleted along with the host.
        auto* pBar = new CutAdjustBar(&host);
        QVERIFY(pBar->Init());
        pBar->setGeometry(0, 0, 400, 30);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(pBar->SetMaxValue(50));
        pBar->SetIdle(false);
        // Each signal carries which cursor changed (true for begin) and its new value.
        QSignalSpy spy(pBar, &CutAdjustBar::Sig_ChangeValue);
        QWidget* pBegin = Find<QWidget>(pBar, "m_pLabelCursorBegin");
        QWidget* pEnd = Find<QWidget>(pBar, "m_pLabelCursorEnd");
        // A right press emits nothing.
        QTest::mousePress(pBar, Qt::RightButton, Qt::NoModifier, pBegin->geometry().center());
        QCOMPARE(spy.count(), 0);
        // A left press on the begin cursor emits at once, before any move.
        QTest::mousePress(pBar, Qt::LeftButton, Qt::NoModifier, pBegin->geometry().center());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.last().at(0).toBool(), true);
        // Moves in 7-pixel steps to the bar's right edge with the left button held.
        for (int x = pBegin->geometry().center().x(); x <= 399; x += 7) {
            QMouseEvent move(QEvent::MouseMove, QPointF(x, 10), pBar->mapToGlobal(QPoint(x, 10)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(pBar, &move);
        }
        QTest::mouseRelease(pBar, Qt::LeftButton, Qt::NoModifier, QPoint(399, 10));
        // End sits at the maximum of 50 and begin must stay below it, so the drag stops begin at
        // 49.
        QCOMPARE(pBar->GetValue(true), 49u);
        QCOMPARE(spy.last().at(1).toInt(), 49);
        // Over each other, the end cursor is the one grabbed, after a signal for the begin.
        spy.clear();
        // Begin now stands against end, so the two cursors overlap.
        const QPoint both = pEnd->geometry().center();
        QVERIFY(pBegin->geometry().contains(both) || pBegin->geometry().intersects(pEnd->geometry()));
        QTest::mousePress(pBar, Qt::LeftButton, Qt::NoModifier,
                          pEnd->geometry().intersected(pBegin->geometry()).center());
        // A press where they overlap emits for begin and then for end, and end is left selected.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QCOMPARE(spy.at(1).at(0).toBool(), false);
        QVERIFY(!pBar->IsBeginSelected());
    }

    void progressBar()
    {
        QProgressBarEx bar;
        // A fresh bar refuses 100 but accepts 50.
        QVERIFY(!bar.SetValue(100));
        QVERIFY(bar.SetValue(50));
        // Raising the maximum keeps the value at 50.
        QVERIFY(bar.SetMaximum(200));
        QCOMPARE(bar.GetValue(), 50u);
        // Lowering the maximum below the value resets the value to 0.
        QVERIFY(bar.SetMaximum(40));
        QCOMPARE(bar.GetValue(), 0u);
        // A maximum of 0 is refused.
        QVERIFY(!bar.SetMaximum(0));
        // An empty or missing image path is refused.
        QVERIFY(!bar.SetPixmaps(QString(), ":/Resources/cut_progress1.png"));
        QVERIFY(!bar.SetPixmaps(":/Resources/none.png", ":/Resources/cut_progress1.png"));
    }
};

// Creates the application object and runs every slot of TestSnippra; because the Q_OBJECT class is
// declared in this .cpp, its moc output is included just below.
QTEST_MAIN(TestSnippra)
#include "tst_snippra.moc"
