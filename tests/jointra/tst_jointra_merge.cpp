// Jointra over the real file-edit library: recordings made by tools/mkrecording are merged through the
// dialog and the result read back (libavformat, the own-container reader): every frame is there, the
// time stamps never go back and the first input's absolute time is kept.
#include "CClipwrightHandle.h"
#include "CJointraDlg.h"
#include "CLanguageParser.h"
#include "CPlayHelper.h"
#include "Clipwright.h"
#include "ConfigLocation.h"
#include "JointraEntry.h"
#include "MergeWidgets.h"
#include "MessageBoxes.h"
#include "ModalProbe.h"
#include "OutputContainerCases.h"
#include "RecordingReadBack.h"
#include "TestSupport.h"
#include "TextLabel.h"

#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// mkrecording's default rate.
const int kFrameMs = 40;

// The video time stamps of a recording (ms, in stored order); empty when it cannot be read.
std::vector<int64_t> VideoTimesMs(const QString& strPath)
{
    return readback::ReadVideo(strPath, kFrameMs).timesMs;
}

QString Lookup(const char* pszKey)
{
    QString str;
    CLanguageParser::FindString(pszKey, str, QStringLiteral("<missing>"));
    return str;
}

// The container a recording is of, as the library reads it ("" when it reads none).
QString ContainerOf(const QString& strPath)
{
    char szExt[16] = {};
    return CLIPWRIGHT_GetOutputExtension(QFile::encodeName(strPath).constData(), szExt, sizeof(szExt)) == 0
        ? QString::fromLatin1(szExt)
        : QString();
}

bool ExistsBytes(const QByteArray& path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0;
}

// The dialog over the real library with its real message boxes.
class BoxDlg : public CJointraDlg {
public:
    void SetSavePath(const QString& strPath) { m_pEditSavePath->setText(strPath); }
    QString SavePath() const { return m_pEditSavePath->text(); }
    QString FormatLine() const { return m_pLabelFormat->text(); }
};

// The dialog over the real library, with its message boxes recorded and questions answered.
class MergeDlg : public BoxDlg {
public:
    QStringList lstMessages;
    int nAnswer = 1;

    QString StatusTip(int nRow) const
    {
        QWidget* pCell = m_pTableFiles->cellWidget(nRow, 0);
        QLabel* pLabel = pCell ? pCell->findChild<QLabel*>() : nullptr;
        return pLabel ? pLabel->toolTip() : QString();
    }

protected:
    int ShowMessage(const QString& strText, bool bQuestion) override
    {
        lstMessages << strText;
        return bQuestion ? nAnswer : 1;
    }
};

} // namespace

class TestJointraMerge : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void mergeTable_data();
    void mergeTable();
    void mismatchedRefused_data();
    void mismatchedRefused();
    void stopMidMerge();
    void outputContainer_data();
    void outputContainer();
    void fileNameNotUtf8();
    void messageButtons_data();
    void messageButtons();
    void unwritableDestination_data();
    void unwritableDestination();
    void percentOfAnIdleHandle();

private:
    // A recording of the container with nFrames frames, made once and kept for the suite.
    QString Recording(const QString& strContainer, int nFrames, const QString& strTag = QString(),
                      const QStringList& extra = {});
    bool Merge(MergeDlg& dlg, const QString& strOut);

    QTemporaryDir m_dir;
};

void TestJointraMerge::initTestCase()
{
    QVERIFY(m_dir.isValid());
    SetConfigFolder(m_dir.path());
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(2));
}

QString TestJointraMerge::Recording(const QString& strContainer, int nFrames, const QString& strTag,
                                    const QStringList& extra)
{
    const QString strPath = m_dir.filePath(QStringLiteral("%1-%2%3.%1").arg(strContainer).arg(nFrames).arg(strTag));
    if (QFileInfo::exists(strPath))
        return strPath;
    QStringList options{"--container", strContainer,          "--frames", QString::number(nFrames), "--gop", "10",
                        "--start",     "2026-03-01 10:00:00", "--quiet"};
    options += extra;
    QString strError;
    if (!MakeWithTool(strPath, options, &strError)) {
        qWarning() << "mkrecording:" << strError;
        return QString();
    }
    return strPath;
}

bool TestJointraMerge::Merge(MergeDlg& dlg, const QString& strOut)
{
    dlg.SetSavePath(strOut);
    dlg.OnBtnMergeClicked();
    if (!dlg.IsMerging())
        return false;
    return waitFor([&]() { return !dlg.IsMerging(); }, 120000);
}

void TestJointraMerge::mergeTable_data()
{
    QTest::addColumn<QString>("container");
    QTest::addColumn<QList<int>>("frames");
    QTest::newRow("2 MP4") << "mp4" << QList<int>{50, 50};
    QTest::newRow("2 own, different lengths") << "own" << QList<int>{30, 70};
    QList<int> lst12;
    for (int i = 0; i < 12; ++i)
        lst12 << 20 + 10 * (i % 5);
    QTest::newRow("12 MP4, different lengths") << "mp4" << lst12;
    QTest::newRow("12 own, different lengths") << "own" << lst12;
    QTest::newRow("100 MP4") << "mp4" << QVector<int>(100, 10).toList();
}

void TestJointraMerge::mergeTable()
{
    QFETCH(QString, container);
    QFETCH(QList<int>, frames);

    QStringList lstArgs{QStringLiteral("2")};
    int nExpectedFrames = 0;
    for (int i = 0; i < frames.size(); ++i) {
        // One recording per length, copied under the file's place (writing a hundred is most of the suite's time).
        const QString strSource = Recording(container, frames.at(i));
        QVERIFY(!strSource.isEmpty());
        const QFileInfo source(strSource);
        const QString strPath = source.dir().filePath(
            QStringLiteral("%1-%2.%3").arg(source.completeBaseName()).arg(i).arg(source.suffix()));
        QVERIFY(QFileInfo::exists(strPath) || QFile::copy(strSource, strPath));
        lstArgs << strPath;
        nExpectedFrames += frames.at(i);
    }
    // The files come in by the command line, in argument order.
    MergeDlg dlg;
    QVERIFY(StartJointra(dlg, lstArgs));
    QCOMPARE(dlg.Table()->rowCount(), frames.size());
    QCOMPARE(dlg.MergeCount(), frames.size());

    const QString strOut = m_dir.filePath(QStringLiteral("merged-%1-%2.%1").arg(container).arg(frames.size()));
    QVERIFY(Merge(dlg, strOut));
    QCOMPARE(dlg.lstMessages, QStringList{Lookup("IDS_JointraDlg_MergeSucc")});
    for (int i = 0; i < frames.size(); ++i)
        QCOMPARE(dlg.StatusTip(i), QStringLiteral("Completed"));

    const std::vector<int64_t> times = VideoTimesMs(strOut);
    QCOMPARE(int(times.size()), nExpectedFrames);
    for (size_t i = 1; i < times.size(); ++i)
        QVERIFY2(times[i] > times[i - 1],
                 qPrintable(QStringLiteral("frame %1: %2 ms after %3 ms").arg(i).arg(times[i]).arg(times[i - 1])));
    QCOMPARE(readback::AbsoluteStartMs(strOut), readback::AbsoluteStartMs(lstArgs.at(1)));
    QFile::remove(strOut);
}

void TestJointraMerge::mismatchedRefused_data()
{
    QTest::addColumn<QStringList>("otherOptions");
    QTest::addColumn<int>("answer");
    QTest::newRow("other size, stopped at the question") << QStringList{"--size", "640x480"} << 0;
    QTest::newRow("other codec, stopped at the question") << QStringList{"--codec", "mpeg4"} << 0;
    QTest::newRow("other size, merged without it") << QStringList{"--size", "640x480"} << 1;
}

void TestJointraMerge::mismatchedRefused()
{
    QFETCH(QStringList, otherOptions);
    QFETCH(int, answer);

    const QString strA = Recording("mp4", 40, "-a");
    const QString strB = Recording("mp4", 30, "-b");
    const QString strOther = Recording("mp4", 20, "-" + otherOptions.join("").remove('-'), otherOptions);
    QVERIFY(!strA.isEmpty() && !strB.isEmpty() && !strOther.isEmpty());

    // Alone with one matching file: nothing can be merged.
    {
        MergeDlg dlg;
        QVERIFY(dlg.Init(true, 2));
        dlg.AddFiles({strA, strOther});
        QCOMPARE(dlg.StatusTip(1), QStringLiteral("Unavailable"));
        const QString strOut = m_dir.filePath(QStringLiteral("refused.mp4"));
        QVERIFY(!Merge(dlg, strOut));
        QCOMPARE(dlg.lstMessages, QStringList{Lookup("IDS_JointraDlg_MinMergeValidFileCount")});
        QVERIFY(!QFileInfo::exists(strOut));
    }

    MergeDlg dlg;
    QVERIFY(dlg.Init(true, 2));
    dlg.nAnswer = answer;
    dlg.AddFiles({strA, strOther, strB});
    QCOMPARE(dlg.MergeCount(), 2);
    const QString strOut = m_dir.filePath(QStringLiteral("partly.mp4"));
    const bool bMerged = Merge(dlg, strOut);
    QCOMPARE(dlg.lstMessages.first(), Lookup("IDS_JointraDlg_InvalidFile"));
    if (answer == 0) {
        QVERIFY(!bMerged);
        QCOMPARE(dlg.lstMessages.size(), 1);
        QVERIFY(!QFileInfo::exists(strOut));
        return;
    }
    QVERIFY(bMerged);
    QCOMPARE(dlg.lstMessages.last(), Lookup("IDS_JointraDlg_MergeSucc"));
    QCOMPARE(int(VideoTimesMs(strOut).size()), 70);
    QCOMPARE(dlg.StatusTip(1), QStringLiteral("Unavailable"));
    QFile::remove(strOut);
}

void TestJointraMerge::stopMidMerge()
{
    // Big enough that the merge is still copying when the stop comes: 12 x 1500 frames of 640 x 480 MJPEG,
    // one recording copied eleven times (writing twelve is most of the suite's time on a slow machine).
    const QString strFirst =
        Recording("mp4", 1500, QStringLiteral("-mjpeg0"), {"--codec", "mjpeg", "--size", "640x480"});
    QVERIFY(!strFirst.isEmpty());
    QStringList lstFiles{strFirst};
    for (int i = 1; i < 12; ++i) {
        lstFiles << m_dir.filePath(QStringLiteral("mp4-1500-mjpeg%1.mp4").arg(i));
        QVERIFY(QFileInfo::exists(lstFiles.last()) || QFile::copy(strFirst, lstFiles.last()));
    }
    MergeDlg dlg;
    QVERIFY(dlg.Init(true, 2));
    dlg.AddFiles(lstFiles);
    const QString strOut = m_dir.filePath(QStringLiteral("stopped.mp4"));
    dlg.SetSavePath(strOut);
    dlg.OnBtnMergeClicked();
    QVERIFY(dlg.IsMerging());
    // Once the library reports progress the merge is under way; stop it then, as the user would, with
    // the Start button that now reads Stop.
    CClipwrightHandle* pHandle = CClipwrightHandle::GetInstance();
    int nPercent = 0;
    while (dlg.Thread()->isRunning() && !(pHandle->GetPercent(&nPercent) && nPercent >= 1))
        QThread::usleep(100);
    QVERIFY2(dlg.Thread()->isRunning(), "the merge ended before it could be stopped");
    dlg.OnBtnMergeClicked();
    QCOMPARE(dlg.HintText(), Lookup("IDS_JointraDlg_STOP"));
    QVERIFY(waitFor([&]() { return !dlg.IsMerging(); }, 120000));
    QVERIFY(dlg.lstMessages.isEmpty());
    QVERIFY(dlg.HintText().isEmpty());
    for (int i = 0; i < lstFiles.size(); ++i)
        QCOMPARE(dlg.StatusTip(i), QStringLiteral("Available"));
    // Nothing at the destination, and nothing half-written beside it.
    QVERIFY(!QFileInfo::exists(strOut));
    QCOMPARE(QDir(m_dir.path()).entryList({"stopped*"}, QDir::Files | QDir::Hidden), QStringList());
}

void TestJointraMerge::outputContainer_data()
{
    AddOutputContainerRows();
}

// The merge keeps its recordings' container: the format line names it, the save dialog offers its
// files, a name given for another container gets its extension, and the file written is of it.
void TestJointraMerge::outputContainer()
{
    QFETCH(QString, container);
    QFETCH(QString, extension);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    const QString strA = Recording(container, 30, "-fmt-a");
    const QString strB = Recording(container, 20, "-fmt-b");
    QVERIFY(!strA.isEmpty() && !strB.isEmpty());

    MergeDlg dlg;
    QVERIFY(dlg.Init(true, 2));
    const QString strCaption = Lookup("IDS_PlaySetDlg_Format_2");
    QCOMPARE(dlg.FormatLine(), strCaption); // nothing listed, no container named
    dlg.AddFiles({strA, strB});
    QCOMPARE(dlg.MergeCount(), 2);
    QCOMPARE(dlg.OutputExtension(), extension);
    QCOMPARE(dlg.FormatLine(), strCaption + QStringLiteral("      ") + extension.toUpper());

    // A folder of the row's own: a container comes in more than one row.
    const QString strFolder = m_dir.filePath(QStringLiteral("merged-") + container + QLatin1Char('-') + typed);
    QVERIFY(QDir().mkpath(strFolder));
    QStringList lstFilters;
    QVERIFY(AnswerFileDialog(
        strFolder, typed, [&] { dlg.OnBtnDirSelectClicked(); }, &lstFilters));
    QCOMPARE(lstFilters, QStringList{QStringLiteral("Media File (*.") + extension + QLatin1Char(')')});
    const QString strWritten = QDir(strFolder).filePath(written);
    QCOMPARE(dlg.SavePath(), strWritten);

    // Typed into the field, the name is mended when the merge starts.
    QVERIFY(Merge(dlg, QDir(strFolder).filePath(typed)));
    QCOMPARE(dlg.lstMessages, QStringList{Lookup("IDS_JointraDlg_MergeSucc")});
    QCOMPARE(dlg.SavePath(), strWritten);
    QCOMPARE(QDir(strFolder).entryList(QDir::Files), QStringList{written});
    QCOMPARE(ContainerOf(strWritten), extension);

    // The format line follows the head of the list.
    dlg.Table()->selectAll();
    dlg.OnBtnDelFileClicked();
    QCOMPARE(dlg.FormatLine(), strCaption);
    QVERIFY(dlg.OutputExtension().isEmpty());
}

// Names that are not valid UTF-8, as the player hands them over: listed, merged, and the merge
// written under such a name.
void TestJointraMerge::fileNameNotUtf8()
{
    CPlayHelper::InstallFileNameCodec(); // as Jointra's main does
    const QString strA = Recording("mp4", 30, "-a");
    const QString strB = Recording("mp4", 20, "-b");
    QVERIFY(!strA.isEmpty() && !strB.isEmpty());
    const QByteArray folder = QFile::encodeName(m_dir.path());
    const QByteArray a = folder + "/caf\xe9 a.mp4", b = folder + "/\xff\xfe b.mp4";
    QVERIFY(ExistsBytes(a) || ::link(QFile::encodeName(strA).constData(), a.constData()) == 0);
    QVERIFY(ExistsBytes(b) || ::link(QFile::encodeName(strB).constData(), b.constData()) == 0);

    MergeDlg dlg;
    QVERIFY(StartJointra(dlg, {QStringLiteral("2"), QFile::decodeName(a), QFile::decodeName(b)}));
    QCOMPARE(dlg.Table()->rowCount(), 2);
    QCOMPARE(dlg.MergeCount(), 2);
    QCOMPARE(dlg.Table()->item(0, 1)->text(), QStringLiteral("caf\uFFFD a.mp4"));
    QCOMPARE(dlg.StatusTip(1), QStringLiteral("Available"));

    const QByteArray out = folder + "/merged \xe9.mp4";
    QVERIFY(Merge(dlg, QFile::decodeName(out)));
    QCOMPARE(dlg.lstMessages, QStringList{Lookup("IDS_JointraDlg_MergeSucc")});
    QVERIFY(ExistsBytes(out));
    QCOMPARE(int(VideoTimesMs(QFile::decodeName(out)).size()), 50);
    for (const QByteArray& path : {a, b, out})
        ::unlink(path.constData());
}

void TestJointraMerge::messageButtons_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("question");
    QTest::newRow("warning: nothing selected to remove") << "remove"
                                                         << "IDS_JointraDlg_DeleteFile" << false;
    QTest::newRow("warning: the destination folder does not exist") << "folder"
                                                                    << "IDS_Global_SaveFolderNotWritable" << false;
    QTest::newRow("question: merge without the invalid file") << "invalid"
                                                              << "IDS_JointraDlg_InvalidFile" << true;
}

// A plain warning has OK alone, a question OK and Cancel (and Cancel stops the merge).
void TestJointraMerge::messageButtons()
{
    QFETCH(QString, trigger);
    QFETCH(QString, key);
    QFETCH(bool, question);
    const QString strA = Recording("mp4", 40, "-a");
    const QString strB = Recording("mp4", 30, "-b");
    const QString strOther = Recording("mp4", 20, "-sized", {"--size", "640x480"});
    QVERIFY(!strA.isEmpty() && !strB.isEmpty() && !strOther.isEmpty());
    BoxDlg dlg;
    QVERIFY(dlg.Init(true, 2));
    dlg.AddFiles(trigger == "invalid" ? QStringList{strA, strOther, strB} : QStringList{strA, strB});
    const QString strOut =
        m_dir.filePath(trigger == "folder" ? QStringLiteral("no such folder/out.mp4") : QStringLiteral("asked.mp4"));
    dlg.SetSavePath(strOut);

    QString strShown;
    bool bOk = false, bCancel = false;
    {
        NextModal<SkinMessageBox> answer([&](SkinMessageBox* pBox) {
            strShown = pBox->GetText();
            bOk = pBox->GetOKButton()->isVisible();
            bCancel = pBox->GetCancelButton()->isVisible();
            (bCancel ? pBox->GetCancelButton() : pBox->GetOKButton())->click();
        });
        if (trigger == "remove")
            dlg.OnBtnDelFileClicked();
        else
            dlg.OnBtnMergeClicked();
        QVERIFY(answer.Seen());
    }
    QCOMPARE(strShown, Lookup(key.toLatin1().constData()));
    QVERIFY(bOk);
    QCOMPARE(bCancel, question);
    QVERIFY(!dlg.IsMerging());
    QVERIFY(!QFileInfo::exists(strOut));
}

void TestJointraMerge::unwritableDestination_data()
{
    QTest::addColumn<QString>("destination");
    QTest::newRow("a folder that does not exist") << "no-such-folder/out.mp4";
    QTest::newRow("a file taken for a folder") << "mp4-40-a.mp4/out.mp4";
}

// Said before anything runs, and the controls stay for another try.
void TestJointraMerge::unwritableDestination()
{
    QFETCH(QString, destination);
    const QString strA = Recording("mp4", 40, "-a");
    const QString strB = Recording("mp4", 30, "-b");
    MergeDlg dlg;
    QVERIFY(dlg.Init(true, 2));
    dlg.AddFiles({strA, strB});
    const QString strOut = m_dir.filePath(destination);
    QVERIFY(!Merge(dlg, strOut));
    QCOMPARE(dlg.lstMessages, QStringList{Lookup("IDS_Global_SaveFolderNotWritable")});
    QVERIFY(!QFileInfo::exists(strOut));
    QVERIFY(!dlg.IsMerging());
    QVERIFY(dlg.findChild<QWidget*>(QStringLiteral("m_pBtnAdd"))->isEnabled());
    QVERIFY(dlg.findChild<QWidget*>(QStringLiteral("m_pBtnStart"))->isEnabled());
}

void TestJointraMerge::percentOfAnIdleHandle()
{
    // The dialog stops polling on a non-zero answer: a valid handle with nothing running answers 0.
    const CLIPWRIGHT_HANDLE hHandle = CLIPWRIGHT_CreateHandle();
    QVERIFY(hHandle != 0);
    int nPercent = -1;
    QCOMPARE(CLIPWRIGHT_GetPercent(hHandle, &nPercent), 0);
    QCOMPARE(nPercent, 0);
    CLIPWRIGHT_DestroyHandle(hHandle);
}

QTEST_MAIN(TestJointraMerge)
#include "tst_jointra_merge.moc"
