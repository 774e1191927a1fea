// The main window starts its companion programs from the tool box and from the play window's context
// menu. A stand-in program, copied under each companion's name into a folder of the test's own,
// records the arguments it got, so what the companion would see is compared byte for byte.
#include "CDlgShow.h"
#include "CPlorvexDlg.h"
#include "CompanionPrograms.h"
#include "PlayTypes.h"
#include "SkinforgeTypes.h"
#include "../mainwindow/MainWindowTestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Exposes the play area the main window keeps in m_pDlgShow, so the tests can read its play state.
class TestDlg : public CPlorvexDlg {
public:
    CDlgShow* PlayArea() const { return m_pDlgShow; }
};

using Launch = std::function<bool(CPlorvexDlg&)>;

// The four companions: where each lies in the folder, and the tool-box and context-menu commands.
struct Companion {
    // Path relative to the companion folder. The converter's path carries a folder part, so its
    // .args file and its "No ..." hint use that full path too.
    QString strName;
    // Each command returns its own result. missingCompanion compares that result: false from the
    // tool box, true from the context menu, when the program is absent.
    Launch fnToolBox;
    Launch fnContextMenu;
};

// Any name not matched, "Vartelin" included, falls through to the converter at Vartelin/Vartelin.
// Flumino's context-menu command is On_RightMenuTrsStreamClick.
Companion CompanionByName(const QString& strName)
{
    if (strName == "Snippra")
        return {strName, [](CPlorvexDlg& d) { return d.On_ShowSnippraDlg(false); },
                [](CPlorvexDlg& d) { return d.On_RightMenuSnippraClick(); }};
    if (strName == "Jointra")
        return {strName, [](CPlorvexDlg& d) { return d.On_ShowJointraDlg(false); },
                [](CPlorvexDlg& d) { return d.On_RightMenuJointraClick(); }};
    if (strName == "Flumino")
        return {strName, [](CPlorvexDlg& d) { return d.On_ShowFluminoDlg(false); },
                [](CPlorvexDlg& d) { return d.On_RightMenuTrsStreamClick(); }};
    return {"Vartelin/Vartelin", [](CPlorvexDlg& d) { return d.On_ShowFileConvertDlg(false); },
            [](CPlorvexDlg& d) { return d.On_RightMenuFileConvertClick(); }};
}

// Four seconds of generated test pattern, 160x120 at 25 fps, in H.264. Success needs both a clean
// ffmpeg exit and the file on disk.
bool MakeRecording(const QString& strPath)
{
    return RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=4", "-c:v", "libx264", "-preset",
                      "ultrafast", "-pix_fmt", "yuv420p", strPath})
        && QFile::exists(strPath);
}

} // namespace

// Each test gets a fresh companion folder, so an .args file left by one row cannot satisfy
// WaitForArgs in the next. The recording in m_media is made once for all tests.
class TestCompanions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void toolBoxGivesLanguageOnly_data();
    void toolBoxGivesLanguageOnly();
    void contextMenuGivesFileAsOneArgument_data();
    void contextMenuGivesFileAsOneArgument();
    void contextMenuWithoutPlayingFile();
    void missingCompanion_data();
    void missingCompanion();
    void emptyNameStartsNothing();

private:
    // Puts the stand-in into the companion folder under strName.
    bool Install(const QString& strName);
    // The arguments the companion strName was started with; false when it has not run (yet).
    bool WaitForArgs(const QString& strName, QStringList* pArgs);
    // Runs Init, then shows the window and waits until it is exposed. Returns false at the first
    // step that fails.
    bool Start(TestDlg& dlg);

    // Holds plain.mp4 for the whole run, plus the renamed copies made under named/.
    QTemporaryDir m_media;
    // Created in init and reset in cleanup, so every row starts with an empty folder.
    std::unique_ptr<QTemporaryDir> m_pTools;
    MainWindowTestEnv m_env;
};

void TestCompanions::initTestCase()
{
    QVERIFY(m_media.isValid());
    // Every test opens this file, so the whole case stops here if ffmpeg cannot make it.
    QVERIFY(MakeRecording(m_media.filePath("plain.mp4")));
}

void TestCompanions::init()
{
    m_env.Begin();
    m_pTools.reset(new QTemporaryDir);
    QVERIFY(m_pTools->isValid());
    // Points companion lookup at the empty folder; only what Install copies there can be started.
    SetCompanionFolder(m_pTools->path());
}

void TestCompanions::cleanup()
{
    // The folder setting is cleared before its directory is deleted, the reverse of init.
    SetCompanionFolder(QString());
    m_pTools.reset();
    // Drops any boxes a test left behind, so the next test's TakeBoxes starts from none.
    TakeBoxes();
    m_env.End();
}

bool TestCompanions::Install(const QString& strName)
{
    const QString strPath = m_pTools->filePath(strName);
    // mkpath creates the folder part of names such as Vartelin/Vartelin. QFile::copy does not
    // overwrite, which the fresh folder per test allows for.
    if (!QDir().mkpath(QFileInfo(strPath).path()) || !QFile::copy(QStringLiteral(FAKE_COMPANION), strPath))
        return false;
    // Without the owner's execute bit the copy could not be started as a program.
    return QFile::setPermissions(strPath, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
}

bool TestCompanions::WaitForArgs(const QString& strName, QStringList* pArgs)
{
    // The record sits beside the program under the same name plus .args, e.g.
    // Vartelin/Vartelin.args.
    QFile file(m_pTools->filePath(strName + ".args"));
    // Allows up to 20 s. The program renames its record into place only once complete, so once it
    // exists it can be read whole.
    if (!QTest::qWaitFor([&] { return file.exists(); }, 20000) || !file.open(QIODevice::ReadOnly))
        return false;
    QByteArray data = file.readAll();
    pArgs->clear();
    // A program started with no arguments leaves an empty file, which is an empty list, not a
    // failure.
    if (data.isEmpty())
        return true;
    data.chop(1); // every argument ends with a NUL, the last one too
    // For example "2\0/a b.mp4\0" chops to "2\0/a b.mp4" and splits into {"2", "/a b.mp4"}.
    // Without the chop, a trailing empty argument would appear.
    for (const QByteArray& arg : data.split('\0'))
        pArgs->append(QString::fromUtf8(arg));
    return true;
}

bool TestCompanions::Start(TestDlg& dlg)
{
    if (!dlg.Init())
        return false;
    dlg.show();
    return QTest::qWaitForWindowExposed(&dlg);
}

void TestCompanions::toolBoxGivesLanguageOnly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("playing");
    for (const char* pszName : {"Snippra", "Jointra", "Flumino", "Vartelin"}) {
        // Two rows per companion: English while idle, Chinese while a file plays. This covers the
        // number passed and the playing case together.
        QTest::addRow("%s, English", pszName) << pszName << int(LANGUAGE_TYPE_EN) << false;
        QTest::addRow("%s, Chinese, file playing", pszName) << pszName << int(LANGUAGE_TYPE_CHS) << true;
    }
}

// The tool box never hands over a file, even while one plays.
void TestCompanions::toolBoxGivesLanguageOnly()
{
    QFETCH(QString, name);
    QFETCH(int, language);
    QFETCH(bool, playing);
    const Companion companion = CompanionByName(name);
    QVERIFY(Install(companion.strName));
    TestDlg dlg;
    QVERIFY(Start(dlg));
    // Set after the window starts; the command must pass on exactly this number.
    dlg.GetPlayerConfig()->Language = language;
    if (playing) {
        QVERIFY(dlg.OpenFiles({m_media.filePath("plain.mp4")}));
        QCOMPARE(dlg.PlayArea()->GetPlayState(), int(PLAY_STATE_PLAYING));
    }
    QVERIFY(companion.fnToolBox(dlg));
    QStringList args;
    QVERIFY(WaitForArgs(companion.strName, &args));
    // Exactly one argument, the language number. The playing rows hand over no file either.
    QCOMPARE(args, QStringList{QString::number(language)});
    // No message box may have been shown.
    QVERIFY(TakeBoxes().isEmpty());
}

void TestCompanions::contextMenuGivesFileAsOneArgument_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("pause");
    // The names include doubled blanks, quotes, a leading dash, shell substitution and Chinese.
    // Each must still arrive as one argument, byte for byte.
    QTest::newRow("Snippra, plain") << "Snippra"
                                    << "plain.mp4" << false;
    QTest::newRow("Jointra, blanks") << "Jointra"
                                     << "with  two blanks.mp4" << false;
    QTest::newRow("Flumino, quotes, paused") << "Flumino"
                                             << "say \"hi\" 'there'.mp4" << true;
    QTest::newRow("Vartelin, leading dash") << "Vartelin"
                                            << "-rf --help.mp4" << false;
    QTest::newRow("Snippra, Chinese and shell characters")
        << "Snippra" << QString::fromUtf8("录像 $(id);`x` & *.mp4") << true;
}

void TestCompanions::contextMenuGivesFileAsOneArgument()
{
    QFETCH(QString, name);
    QFETCH(QString, fileName);
    QFETCH(bool, pause);
    const Companion companion = CompanionByName(name);
    QVERIFY(Install(companion.strName));
    QVERIFY(QDir(m_media.path()).mkpath("named"));
    const QString strFile = m_media.filePath("named/" + fileName);
    // A previous row may have left this name, and QFile::copy would refuse to overwrite it.
    QFile::remove(strFile);
    QVERIFY(QFile::copy(m_media.filePath("plain.mp4"), strFile));
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(dlg.OpenFiles({strFile}));
    QCOMPARE(dlg.PlayArea()->GetPlayState(), int(PLAY_STATE_PLAYING));
    // Paused rows show that a paused file is handed over just as a playing one is.
    if (pause) {
        dlg.On_PlayOrPause();
        QCOMPARE(dlg.PlayArea()->GetPlayState(), int(PLAY_STATE_PAUSED));
    }
    QVERIFY(companion.fnContextMenu(dlg));
    QStringList args;
    QVERIFY(WaitForArgs(companion.strName, &args));
    // Two arguments: the language number, then the full path unchanged.
    QCOMPARE(args, (QStringList{QString::number(LANGUAGE_TYPE_EN), strFile}));
}

// A window that neither plays nor is paused hands over no file; the companion still starts.
void TestCompanions::contextMenuWithoutPlayingFile()
{
    QVERIFY(Install("Snippra"));
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(dlg.OpenFiles({m_media.filePath("plain.mp4")}));
    // Stop keeps the window in a state that is neither playing nor paused, the case checked next.
    dlg.On_Stop();
    const int nState = dlg.PlayArea()->GetPlayState();
    QVERIFY(nState != PLAY_STATE_PLAYING && nState != PLAY_STATE_PAUSED);
    QVERIFY(dlg.On_RightMenuSnippraClick());
    QStringList args;
    QVERIFY(WaitForArgs("Snippra", &args));
    QCOMPARE(args, QStringList{QString::number(LANGUAGE_TYPE_EN)});
}

void TestCompanions::missingCompanion_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("contextMenu");
    QTest::addColumn<QString>("installed"); // a companion present under another name
    // installed places a different program in the folder, so it can be checked that it is not
    // started in place of the missing one. Empty leaves the folder empty.
    QTest::newRow("Snippra from the tool box") << "Snippra" << false << "Jointra";
    QTest::newRow("Jointra from the context menu") << "Jointra" << true << "Snippra";
    QTest::newRow("Flumino") << "Flumino" << false << "";
    // The converter's folder holds no program of that name.
    QTest::newRow("Vartelin, folder without it") << "Vartelin" << false << "Vartelin/Other";
}

void TestCompanions::missingCompanion()
{
    QFETCH(QString, name);
    QFETCH(bool, contextMenu);
    QFETCH(QString, installed);
    const Companion companion = CompanionByName(name);
    if (!installed.isEmpty())
        QVERIFY(Install(installed));
    TestDlg dlg;
    QVERIFY(Start(dlg));
    QVERIFY(dlg.OpenFiles({m_media.filePath("plain.mp4")}));
    // The context-menu command itself succeeds; the start behind it does not.
    QCOMPARE(contextMenu ? companion.fnContextMenu(dlg) : companion.fnToolBox(dlg), contextMenu);
    const QList<ShownBox> boxes = TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    // The hint names the path looked for, e.g. "No Vartelin/Vartelin".
    QCOMPARE(boxes[0].strText, "No " + companion.strName);
    QCOMPARE(boxes[0].strTitle, QStringLiteral("Hint"));
    if (!installed.isEmpty()) {
        QTest::qWait(300); // nothing should appear; there is no event to wait for
        // The other program in the folder must not have run.
        QVERIFY(!QFile::exists(m_pTools->filePath(installed + ".args")));
    }
}

void TestCompanions::emptyNameStartsNothing()
{
    TestDlg dlg;
    QVERIFY(Start(dlg));
    // An empty name is refused quietly: false, with no box shown.
    QVERIFY(!dlg.StartTool(QString(), true));
    QVERIFY(TakeBoxes().isEmpty());
}

QTEST_MAIN(TestCompanions)
#include "tst_companions.moc"
