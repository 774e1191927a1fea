// The settings dialog on its own: what a record shows, what Apply hands back, the Restore buttons,
// Cancel, the page buttons, the folder choice, the hot-key page's refusal of duplicates and the captions'
// one font.
#include "CHotKeyEdit.h"
#include "CLanguageParser.h"
#include "CPlayerSetDlg.h"
#include "SkinButtons.h"
#include "SkinforgeTypes.h"
#include "TextLabel.h"
#include "WidgetsEx.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QDir>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Replaces BrowseFolder so a test can preset its answer in strChosen and read back the title and
// start folder the dialog asked with.
class TestSetDlg : public CPlayerSetDlg {
public:
    QString strChosen;
    QString strAskedTitle;
    QString strAskedStart;

protected:
    QString BrowseFolder(const QString& strTitle, const QString& strStart) override
    {
        strAskedTitle = strTitle;
        strAskedStart = strStart;
        return strChosen;
    }
};

// Whether a line edit shows strText whole: with the cursor at its end, the start of the text still stands
// where a short text starts (the field did not scroll it away).
bool ShowsWhole(QLineEdit* pEdit, const QString& strText)
{
    pEdit->setText(QStringLiteral("x"));
    pEdit->setCursorPosition(0);
    // nHome is the x of the cursor at position 0 for a one-letter text, which is where text starts
    // when the field has not scrolled.
    pEdit->grab(); // the paint is where the field scrolls its text to the cursor
    const int nHome = pEdit->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
    pEdit->setText(strText);
    // With the cursor at the end of the tested text, the paint scrolls the field if the text is
    // wider than its room. The cursor goes back to 0 without another paint, so the query shows
    // where the text now starts.
    pEdit->setCursorPosition(strText.size());
    pEdit->grab();
    pEdit->setCursorPosition(0);
    return pEdit->inputMethodQuery(Qt::ImCursorRectangle).toRect().x() == nHome;
}

// Fills a fresh PlayerSetInfo from the dialog. What it reports depends on what was set, applied or
// typed, as the tests below show.
PlayerSetInfo Applied(CPlayerSetDlg& dlg)
{
    PlayerSetInfo info;
    dlg.GetPlayerSetInfo(&info);
    return info;
}

} // namespace

// This class has no cleanup slot, so each test that switches language loads English back itself
// before its checks.
class TestPlayerSetDlg : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void setApplyGet_data();
    void setApplyGet();
    void hiddenFlagsPassThrough();
    void generalRestore();
    void captureRestore();
    void cancelKeepsLastApplied();
    void okAppliesAndCloses();
    void pageButtons();
    void modeChangesUnit();
    void browseFolder();
    void duplicateHotKeyRefused();
    void equalKeysInRecordShown();
    void hotKeyRestore();
    void hotKeyFieldsByName();
    void captionsInOneFont_data();
    void captionsInOneFont();
    void hotKeyFieldsShowAnyKey_data();
    void hotKeyFieldsShowAnyKey();
};

void TestPlayerSetDlg::initTestCase()
{
    // English texts are compared throughout, such as "Second", "Frame" and "Open Directory".
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(LANGUAGE_TYPE_EN));
}

void TestPlayerSetDlg::setApplyGet_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("applied");
    // Out-of-range choices fall to a fixed option. Top mode 7 gives Never (0) and locate mode 9
    // gives time stamp (0); save type 5 gives JPEG (1) and continuous mode 3 gives by frame (1).
    QTest::newRow("top mode 7 shows Never") << "TopMode" << 7 << 0;
    QTest::newRow("top mode play") << "TopMode" << 1 << 1;
    QTest::newRow("top mode always") << "TopMode" << 2 << 2;
    QTest::newRow("locate 9 is time stamp") << "PlayLocateMode" << 9 << 0;
    QTest::newRow("locate frame") << "PlayLocateMode" << 1 << 1;
    QTest::newRow("save type 5 is JPEG") << "CapPicSaveType" << 5 << 1;
    QTest::newRow("save type BMP") << "CapPicSaveType" << 0 << 0;
    QTest::newRow("mode 3 is by frame") << "ConCapPicMode" << 3 << 1;
    // The gap is held to 1..100 and the maximum count to 1..200: 500 becomes 100, 0 becomes 1, and
    // 300 becomes 200.
    QTest::newRow("gap 500") << "ConCapPicGap" << 500 << 100;
    QTest::newRow("gap 100") << "ConCapPicGap" << 100 << 100;
    QTest::newRow("gap 0") << "ConCapPicGap" << 0 << 1;
    QTest::newRow("max 0") << "MaxConCapPicNum" << 0 << 1;
    QTest::newRow("max 300") << "MaxConCapPicNum" << 300 << 200;
    QTest::newRow("max 200") << "MaxConCapPicNum" << 200 << 200;
}

void TestPlayerSetDlg::setApplyGet()
{
    QFETCH(QString, field);
    QFETCH(int, given);
    QFETCH(int, applied);
    CPlayerSetDlg dlg;
    QVERIFY(dlg.Init());
    PlayerSetInfo info;
    // The maps let one row name the field it tests. They hold pointers into info, so writing
    // through them fills the record.
    const QMap<QString, int*> fields = {{"TopMode", &info.TopMode},
                                        {"PlayLocateMode", &info.PlayLocateMode},
                                        {"CapPicSaveType", &info.CapPicSaveType},
                                        {"ConCapPicMode", &info.ConCapPicMode},
                                        {"ConCapPicGap", &info.ConCapPicGap},
                                        {"MaxConCapPicNum", &info.MaxConCapPicNum}};
    *fields[field] = given;
    QVERIFY(dlg.SetPlayerSetInfo(&info));
    QSignalSpy spy(&dlg, &CPlayerSetDlg::ApplyPlayerSetting);
    // On_Apply emits ApplyPlayerSetting exactly once.
    QVERIFY(dlg.On_Apply());
    QCOMPARE(spy.count(), 1);
    PlayerSetInfo out = Applied(dlg);
    const QMap<QString, int*> outFields = {{"TopMode", &out.TopMode},
                                           {"PlayLocateMode", &out.PlayLocateMode},
                                           {"CapPicSaveType", &out.CapPicSaveType},
                                           {"ConCapPicMode", &out.ConCapPicMode},
                                           {"ConCapPicGap", &out.ConCapPicGap},
                                           {"MaxConCapPicNum", &out.MaxConCapPicNum}};
    QCOMPARE(*outFields[field], applied);
    // Null records are refused both ways.
    QVERIFY(!dlg.SetPlayerSetInfo(nullptr));
    QVERIFY(!dlg.GetPlayerSetInfo(nullptr));
}

void TestPlayerSetDlg::hiddenFlagsPassThrough()
{
    CPlayerSetDlg dlg;
    QVERIFY(dlg.Init());
    // Both truth values are tried, with ExitKeepPlaylistFiles opposite to the others. A flag fixed
    // to one value, or copied from its neighbour, fails one of the passes.
    for (bool bValue : {true, false}) {
        PlayerSetInfo info;
        info.KeepPlayProgress = bValue;
        info.AutoAddSimilarFileName = bValue;
        info.AutoShowGuide = bValue;
        info.ExitKeepPlaylistFiles = !bValue;
        QVERIFY(dlg.SetPlayerSetInfo(&info));
        QVERIFY(dlg.On_Apply());
        const PlayerSetInfo out = Applied(dlg);
        QCOMPARE(out.KeepPlayProgress, bValue);
        QCOMPARE(out.AutoAddSimilarFileName, bValue);
        QCOMPARE(out.AutoShowGuide, bValue);
        QCOMPARE(out.ExitKeepPlaylistFiles, !bValue);
    }
}

void TestPlayerSetDlg::generalRestore()
{
    CPlayerSetDlg dlg;
    QVERIFY(dlg.Init());
    PlayerSetInfo info;
    info.TopMode = 2;
    info.PlayLocateMode = 0;
    info.ExitKeepPlaylistFiles = false;
    info.KeepPlayProgress = true;
    info.AutoAddSimilarFileName = true;
    info.AutoShowGuide = true;
    QVERIFY(dlg.SetPlayerSetInfo(&info));
    // ResetButton(1) restores the general page: top mode Never (0), locate by frame (1), and keep
    // the playlist on exit.
    dlg.ResetButton(1)->click();
    QVERIFY(dlg.On_Apply());
    const PlayerSetInfo out = Applied(dlg);
    QCOMPARE(out.TopMode, 0);
    QCOMPARE(out.PlayLocateMode, 1);
    QVERIFY(out.ExitKeepPlaylistFiles);
    // The boxes nobody sees are cleared as well.
    QVERIFY(!out.KeepPlayProgress);
    QVERIFY(!out.AutoAddSimilarFileName);
    QVERIFY(!out.AutoShowGuide);
}

void TestPlayerSetDlg::captureRestore()
{
    CPlayerSetDlg dlg;
    QVERIFY(dlg.Init());
    PlayerSetInfo info;
    info.CapPicSaveType = 0;
    info.CapPicFolder = QStringLiteral("/somewhere/else");
    info.ConCapPicMode = 1;
    info.ConCapPicGap = 40;
    info.MaxConCapPicNum = 7;
    QVERIFY(dlg.SetPlayerSetInfo(&info));
    // ResetButton(2) restores the capture page: JPEG, continuous capture by seconds every 1, up to
    // 100 pictures.
    dlg.ResetButton(2)->click();
    QVERIFY(dlg.On_Apply());
    const PlayerSetInfo out = Applied(dlg);
    QCOMPARE(out.CapPicSaveType, 1);
    // The default folder is Screenshot beside the executable, in native separators, ending in a
    // separator.
    QCOMPARE(out.CapPicFolder, QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/Screenshot/"));
    QVERIFY(out.CapPicFolder.endsWith(QLatin1Char('/')));
    QCOMPARE(out.ConCapPicMode, 0);
    QCOMPARE(out.ConCapPicGap, 1);
    QCOMPARE(out.MaxConCapPicNum, 100);
    // Resetting the mode to seconds also switches the unit caption.
    QCOMPARE(dlg.ConCapUnitLabel()->text(), QStringLiteral("Second"));
}

void TestPlayerSetDlg::cancelKeepsLastApplied()
{
    CPlayerSetDlg dlg;
    QVERIFY(dlg.Init());
    PlayerSetInfo info;
    info.ConCapPicGap = 12;
    info.TopMode = 1;
    QVERIFY(dlg.SetPlayerSetInfo(&info));
    QSignalSpy spy(&dlg, &CPlayerSetDlg::ApplyPlayerSetting);
    // The widgets change but nothing is applied. Cancel emits nothing, rejects, and Get still
    // reports 12 and 1 from the record that was set.
    dlg.GapSpin()->setValue(50);
    dlg.TopRadio(2)->setChecked(true);
    dlg.show();
    dlg.GetCancelButton()->click();
    QCOMPARE(spy.count(), 0);
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(!dlg.isVisible());
    const PlayerSetInfo out = Applied(dlg);
    QCOMPARE(out.ConCapPicGap, 12);
    QCOMPARE(out.TopMode, 1);
}

void TestPlayerSetDlg::okAppliesAndCloses()
{
    CPlayerSetDlg dlg;
    QVERIFY(dlg.Init());
    PlayerSetInfo info;
    QVERIFY(dlg.SetPlayerSetInfo(&info));
    QSignalSpy spy(&dlg, &CPlayerSetDlg::ApplyPlayerSetting);
    dlg.MaxNumSpin()->setValue(33);
    dlg.show();
    // Apply emits and leaves the dialog open; OK emits again, then closes and accepts.
    dlg.GetApplyButton()->click();
    QCOMPARE(spy.count(), 1);
    QVERIFY(dlg.isVisible());
    dlg.GetOKButton()->click();
    QCOMPARE(spy.count(), 2);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(Applied(dlg).MaxConCapPicNum, 33);
}

void TestPlayerSetDlg::pageButtons()
{
    CPlayerSetDlg dlg;
    QVERIFY(dlg.Init());
    dlg.show();
    QCOMPARE(dlg.CurrentPage(), 1);
    QVERIFY(dlg.PageButton(1)->IsSelected());
    // The order visits every page and returns to 3 after 1, so the selection must move both ways
    // and only one button may be selected at a time.
    for (int nPage : {3, 2, 1, 3}) {
        QTest::mouseClick(dlg.PageButton(nPage), Qt::LeftButton);
        QCOMPARE(dlg.CurrentPage(), nPage);
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(dlg.PageButton(i)->IsSelected(), i == nPage);
    }
}

void TestPlayerSetDlg::modeChangesUnit()
{
    CPlayerSetDlg dlg;
    QVERIFY(dlg.Init());
    // Index 1 of the mode combo counts frames, and index 0 counts seconds.
    dlg.ConCapModeCombo()->setCurrentIndex(1);
    QCOMPARE(dlg.ConCapUnitLabel()->text(), QStringLiteral("Frame"));
    dlg.ConCapModeCombo()->setCurrentIndex(0);
    QCOMPARE(dlg.ConCapUnitLabel()->text(), QStringLiteral("Second"));
}

void TestPlayerSetDlg::browseFolder()
{
    TestSetDlg dlg;
    QVERIFY(dlg.Init());
    PlayerSetInfo info;
    info.CapPicFolder = QStringLiteral("/kept/");
    QVERIFY(dlg.SetPlayerSetInfo(&info));
    dlg.strChosen.clear();
    // An empty answer returns false and leaves the field at /kept/.
    QVERIFY(!dlg.On_BrowserCapPicFolder());
    QCOMPARE(dlg.CapPicFolderEdit()->text(), QStringLiteral("/kept/"));
    QCOMPARE(dlg.strAskedTitle, QStringLiteral("Open Directory"));
    // The start folder is the current directory, not the folder the field holds.
    QCOMPARE(dlg.strAskedStart, QDir::currentPath());
    dlg.strChosen = QStringLiteral("/chosen/folder");
    // The Browse button goes through the same query and writes the chosen folder into the field.
    dlg.BrowseButton()->click();
    QCOMPARE(dlg.CapPicFolderEdit()->text(), QStringLiteral("/chosen/folder"));
}

void TestPlayerSetDlg::duplicateHotKeyRefused()
{
    CPlayerSetDlg dlg;
    QVERIFY(dlg.Init());
    PlayerSetInfo info;
    QVERIFY(dlg.SetPlayerSetInfo(&info));
    dlg.show();
    dlg.ShowPage(3);
    CHotKeyEdit* pStop = dlg.HotKeyEdit(EHotKeyIndex::Stop);
    CHotKeyEdit* pOpen = dlg.HotKeyEdit(EHotKeyIndex::OpenFiles);
    // GetKey returns the key code combined with Qt::CTRL as one int; OpenFiles holds Ctrl+O by
    // default.
    const int nCtrlO = int(Qt::CTRL) | Qt::Key_O;
    QCOMPARE(pOpen->GetKey(), nCtrlO);
    pStop->setFocus();
    // Ctrl+O already belongs to OpenFiles, so Stop keeps its default and OpenFiles keeps its key.
    QTest::keyClick(pStop, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(pStop->GetKey(), g_DefaultHotKeys[EHotKeyIndex::Stop]);
    QCOMPARE(pOpen->GetKey(), nCtrlO);
    // A field's own key again changes nothing; a free key is taken.
    QTest::keyClick(pStop, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(pStop->GetKey(), g_DefaultHotKeys[EHotKeyIndex::Stop]);
    QTest::keyClick(pStop, Qt::Key_T, Qt::ControlModifier);
    QCOMPARE(pStop->GetKey(), int(Qt::CTRL) | Qt::Key_T);
    // The record handed back carries the fields as they stand.
    QCOMPARE(Applied(dlg).HotKeys[EHotKeyIndex::Stop], int(Qt::CTRL) | Qt::Key_T);
}

void TestPlayerSetDlg::equalKeysInRecordShown()
{
    CPlayerSetDlg dlg;
    QVERIFY(dlg.Init());
    PlayerSetInfo info;
    // Refusal applies only to typing. A record that already holds the same key twice is shown as
    // given in both fields.
    info.HotKeys[EHotKeyIndex::Exit] = info.HotKeys[EHotKeyIndex::Stop];
    QVERIFY(dlg.SetPlayerSetInfo(&info));
    QCOMPARE(dlg.HotKeyEdit(EHotKeyIndex::Exit)->GetKey(), info.HotKeys[EHotKeyIndex::Stop]);
    QCOMPARE(dlg.HotKeyEdit(EHotKeyIndex::Stop)->GetKey(), info.HotKeys[EHotKeyIndex::Stop]);
}

void TestPlayerSetDlg::hotKeyRestore()
{
    CPlayerSetDlg dlg;
    QVERIFY(dlg.Init());
    PlayerSetInfo info;
    for (int i = 0; i < HOT_KEY_COUNT; ++i)
        info.HotKeys[i] = int(Qt::ALT) | (Qt::Key_A + i);
    QVERIFY(dlg.SetPlayerSetInfo(&info));
    dlg.ResetButton(3)->click();
    // No Apply is needed; Get already reports the restored defaults for all HOT_KEY_COUNT keys.
    const PlayerSetInfo out = Applied(dlg);
    for (int i = 0; i < HOT_KEY_COUNT; ++i)
        QCOMPARE(out.HotKeys[i], g_DefaultHotKeys[i]);
}

void TestPlayerSetDlg::hotKeyFieldsByName()
{
    // The fields' names differ in case from the key indices; each field must carry its own key.
    CPlayerSetDlg dlg;
    QVERIFY(dlg.Init());
    PlayerSetInfo info;
    QVERIFY(dlg.SetPlayerSetInfo(&info));
    const struct {
        const char* pszName;
        int nIndex;
    } aFields[] = {{"m_pHotKey_GoToEnd", EHotKeyIndex::GotoEnd},
                   {"m_pHotKey_GoToBegin", EHotKeyIndex::GotoBegin},
                   {"m_pHotKey_RepeatAB", EHotKeyIndex::RepeatAB},
                   {"m_pHotKey_FisheyeExpansion", EHotKeyIndex::FisheyeExpansion},
                   {"m_pHotKey_VolumeUp", EHotKeyIndex::VolumeUp}};
    for (const auto& f : aFields) {
        // Each field is found by its object name and must hold the default of its own index.
        auto* pEdit = dlg.findChild<CHotKeyEdit*>(QLatin1String(f.pszName));
        QVERIFY2(pEdit, f.pszName);
        QCOMPARE(pEdit->GetKey(), g_DefaultHotKeys[f.nIndex]);
    }
    // The total count rules out a missing or an extra hot-key field.
    QCOMPARE(dlg.findChildren<CHotKeyEdit*>().size(), HOT_KEY_COUNT);
}

void TestPlayerSetDlg::captionsInOneFont_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("mode"); // of continuous capture, which names the interval's unit
    QTest::newRow("English, seconds") << int(LANGUAGE_TYPE_EN) << 0;
    QTest::newRow("English, frames") << int(LANGUAGE_TYPE_EN) << 1;
    QTest::newRow("Chinese, seconds") << int(LANGUAGE_TYPE_CHS) << 0;
    QTest::newRow("Chinese, frames") << int(LANGUAGE_TYPE_CHS) << 1;
}

// The captions of the capture and hot-key pages (the pages' bold titles aside) share one font, each
// shows its whole text, and none runs into its neighbours.
void TestPlayerSetDlg::captionsInOneFont()
{
    QFETCH(int, language);
    QFETCH(int, mode);
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(language));
    CPlayerSetDlg dlg;
    QVERIFY(dlg.Init());
    dlg.resize(560, 470);
    PlayerSetInfo info;
    info.ConCapPicMode = mode;
    QVERIFY(dlg.SetPlayerSetInfo(&info));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QList<TextLabel*> lstCaptions;
    for (const char* pszPage : {"m_pCapPicPage", "m_pHotKeysContainer"}) {
        auto* pPage = dlg.findChild<QWidget*>(QLatin1String(pszPage));
        QVERIFY2(pPage, pszPage);
        // Only direct children that are not bold are taken, which leaves the pages' bold titles
        // out.
        for (TextLabel* pLabel : pPage->findChildren<TextLabel*>(QString(), Qt::FindDirectChildrenOnly))
            if (!pLabel->font().bold())
                lstCaptions << pLabel;
    }
    // There are six capture captions plus one caption per hot key.
    QCOMPARE(lstCaptions.size(), 6 + HOT_KEY_COUNT);
    // The first caption's font is the reference. Point size and family are compared; weight is
    // not.
    const QFont font = lstCaptions.first()->font();
    QStringList lstWrong;
    for (TextLabel* pLabel : lstCaptions) {
        if (pLabel->font().pointSize() != font.pointSize() || pLabel->font().family() != font.family())
            lstWrong << QStringLiteral("%1 at %2 pt %3")
                            .arg(pLabel->text())
                            .arg(pLabel->font().pointSize())
                            .arg(pLabel->font().family());
        if (pLabel->fontMetrics().horizontalAdvance(pLabel->text()) > pLabel->contentsRect().width())
            lstWrong << QStringLiteral("%1 cut").arg(pLabel->text());
        // Each caption is checked against every direct sibling, label or not, for overlapping
        // geometry.
        for (QWidget* pSibling : pLabel->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (pSibling != pLabel && pSibling->geometry().intersects(pLabel->geometry()))
                lstWrong << QStringLiteral("%1 over %2").arg(pLabel->text(), pSibling->objectName());
    }
    CLanguageParser::GetInstance()->LoadStringFile(LANGUAGE_TYPE_EN);
    QVERIFY2(lstWrong.isEmpty(), qPrintable(lstWrong.join(QStringLiteral("; "))));
    // Readable still: not below 9 points.
    QVERIFY2(font.pointSize() >= 9, qPrintable(QString::number(font.pointSize())));
}

void TestPlayerSetDlg::hotKeyFieldsShowAnyKey_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("English") << int(LANGUAGE_TYPE_EN);
    QTest::newRow("Chinese") << int(LANGUAGE_TYPE_CHS);
}

// The widest key a field takes, pressed with Ctrl, Alt, Shift and Meta held, shows whole in every field,
// and every field lies within the page's view.
void TestPlayerSetDlg::hotKeyFieldsShowAnyKey()
{
    QFETCH(int, language);
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(language));
    CPlayerSetDlg dlg;
    QVERIFY(dlg.Init());
    dlg.resize(560, 470);
    PlayerSetInfo info;
    QVERIFY(dlg.SetPlayerSetInfo(&info));
    dlg.ShowPage(3);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // The dialog is built and shown in the tested language. English goes back at once, since this
    // class has no cleanup to do it after a failure.
    CLanguageParser::GetInstance()->LoadStringFile(LANGUAGE_TYPE_EN);

    // Every key Qt knows, pressed into a field as the user does: the widest that the field takes.
    CHotKeyEdit* pProbe = dlg.HotKeyEdit(EHotKeyIndex::Exit);
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;
    const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
    int nWidestKey = 0;
    int nWidest = -1;
    for (int i = 0; i < keys.keyCount(); ++i) {
        // The field is cleared before each key, so a refused key leaves 0 instead of the previous
        // key.
        pProbe->SetKey(0);
        QKeyEvent press(QEvent::KeyPress, keys.value(i), all);
        QApplication::sendEvent(pProbe, &press);
        // A current key of 0 means the field did not take that press, so its text is ignored.
        const int nKey = pProbe->GetCurKey();
        const int nWidth = pProbe->fontMetrics().horizontalAdvance(pProbe->text());
        if (nKey != 0 && nWidth > nWidest) {
            nWidest = nWidth;
            nWidestKey = nKey;
        }
    }
    QVERIFY(nWidestKey != 0);
    // The widest key found is written out by KeyText and then tried in every field.
    const QString strWidest = CHotKeyEdit::KeyText(nWidestKey);

    auto* pPage = dlg.findChild<QScrollArea*>(QStringLiteral("m_pHotKeysPage"));
    QVERIFY(pPage);
    QStringList lstWrong;
    for (int i = 0; i < HOT_KEY_COUNT; ++i) {
        CHotKeyEdit* pField = dlg.HotKeyEdit(i);
        if (!ShowsWhole(pField, strWidest))
            lstWrong << QStringLiteral("%1 cuts %2").arg(pField->objectName(), strWidest);
        // The field's rightmost pixel, mapped into the viewport, must lie inside the viewport's
        // width, and the field must not start left of it.
        const QPoint ptRight = pField->mapTo(pPage->viewport(), QPoint(pField->width() - 1, 0));
        if (ptRight.x() >= pPage->viewport()->width() || pField->x() < 0)
            lstWrong << QStringLiteral("%1 beyond the page").arg(pField->objectName());
    }
    QVERIFY2(lstWrong.isEmpty(), qPrintable(lstWrong.join(QStringLiteral("; "))));
}

QTEST_MAIN(TestPlayerSetDlg)
#include "tst_playersetdlg.moc"
