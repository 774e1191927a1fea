// The player's small dialogs on their own: colour adjustment, the two locate dialogs, file
// information, watermark and the about box.
#include "CLanguageParser.h"
#include "CLocateDlg.h"
#include "ColorAdjustDlg.h"
#include "InfoDialogs.h"
#include "LocateGlobalTimeDlg.h"
#include "MessageBoxProbe.h"
#include "SkinButtons.h"
#include "SkinforgeTypes.h"
#include "TestSupport.h"
#include "TextLabel.h"
#include "WidgetsEx.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QFileInfo>
#include <QRegularExpression>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

using Colour = QList<int>; // brightness, contrast, saturation, hue
Q_DECLARE_METATYPE(QList<Colour>)
Q_DECLARE_METATYPE(VIDR_SYSTEM_TIME)

namespace {

// Turns each recorded Sig_AdjustColor emission into its four int arguments in signal order. A
// whole sequence of emissions can then be checked with one QCOMPARE against the row's expected
// list.
QList<Colour> Emitted(const QSignalSpy& spy)
{
    QList<Colour> list;
    for (const QList<QVariant>& args : spy)
        list << Colour{args[0].toInt(), args[1].toInt(), args[2].toInt(), args[3].toInt()};
    return list;
}

// Fills a VIDR_SYSTEM_TIME from its parts. The value-initialisation leaves any other field zero,
// and milliseconds default to 0, so most rows give only whole seconds.
VIDR_SYSTEM_TIME Time(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    VIDR_SYSTEM_TIME t{};
    t.dwYear = y;
    t.dwMon = mo;
    t.dwDay = d;
    t.dwHour = h;
    t.dwMin = mi;
    t.dwSec = s;
    t.dwMs = ms;
    return t;
}

// Packs a date and time into one 32-bit word: seconds in bits 0–5, minutes 6–11, hours 12–16, day
// 17–21, month 22–25, and years since 2000 from bit 26 up. For 2016-05-26 08:30:45 the year field
// holds 16. With every bit set the fields read year 63, month 15, day 31, hour 31, minute 63,
// second 63, which is the "every bit" watermark row.
quint32 PackTime(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond)
{
    return quint32(nYear - 2000) << 26 | quint32(nMonth) << 22 | quint32(nDay) << 17 | quint32(nHour) << 12
        | quint32(nMinute) << 6 | quint32(nSecond);
}

// Every shown label of a dialog whose text needs more room than the label has: "text: needed > width".
QStringList CutTexts(QWidget* pDlg)
{
    QStringList lst;
    for (QLabel* pLabel : pDlg->findChildren<QLabel*>()) {
        // Hidden, empty and word-wrapped labels are skipped. The first two draw nothing. A
        // wrapping label spreads its text over several lines, so its single-line width says
        // nothing about whether it fits.
        if (!pLabel->isVisibleTo(pDlg) || pLabel->text().isEmpty() || pLabel->wordWrap())
            continue;
        const QRect rcRoom = pLabel->contentsRect();
        // Qt::TextShowMnemonic makes an '&' marker measure as the label draws it rather than as a
        // literal character. Width and height are both checked, so a label too low for its font
        // also counts. A cut label is reported as its object name, its text, then needed size >
        // room, e.g. 52x17 > 40x17.
        const QSize needed = pLabel->fontMetrics().size(Qt::TextShowMnemonic, pLabel->text());
        if (needed.width() > rcRoom.width() || needed.height() > rcRoom.height())
            lst << QString("%1 \"%2\": %3x%4 > %5x%6")
                       .arg(pLabel->objectName(), pLabel->text())
                       .arg(needed.width())
                       .arg(needed.height())
                       .arg(rcRoom.width())
                       .arg(rcRoom.height());
    }
    return lst;
}

} // namespace

// Each data-driven slot has a matching _data slot whose rows Qt runs one at a time through the
// same body. Every body builds its own dialog, so no widget state carries from one row to the
// next.
class TestPlayerDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void colourSignals_data();
    void colourSignals();

    void locateRange_data();
    void locateRange();
    void locateEntries_data();
    void locateEntries();
    void locateEntryShowsLargestNumber_data();
    void locateEntryShowsLargestNumber();

    void globalTimeRange_data();
    void globalTimeRange();

    void fileInfoTexts_data();
    void fileInfoTexts();
    void fileInfoOnRecording();
    void fileInfoNoneInLanguage_data();
    void fileInfoNoneInLanguage();
    void fileInfoKeepsPicture();

    void watermark_data();
    void watermark();
    void watermarkRefreshOnlyWhileShown();

    void buildDate_data();
    void buildDate();
    void aboutLines();

    void textsFit_data();
    void textsFit();
};

void TestPlayerDialogs::initTestCase()
{
    // Texts are compared in English unless a row loads another language, so the English string
    // file must load before the first test.
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(LANGUAGE_TYPE_EN));
}

void TestPlayerDialogs::cleanup()
{
    // TakeBoxes drains the message boxes recorded during a test, so a box one test provokes is
    // never counted by the next. English is loaded back because several rows switch to Chinese and
    // may stop early on a failed check.
    TakeBoxes();
    CLanguageParser::GetInstance()->LoadStringFile(LANGUAGE_TYPE_EN);
}

// ---- Colour ----------------------------------------------------------------------------------------

void TestPlayerDialogs::colourSignals_data()
{
    QTest::addColumn<QString>("action");
    // These values are set before the spy is created, so whatever SetColor emits while reaching
    // them is not counted in the row's expected emissions.
    QTest::addColumn<Colour>("start"); // set before the spy listens
    QTest::addColumn<QList<Colour>>("emitted");
    QTest::addColumn<QStringList>("labels"); // hue, contrast, saturation, brightness
    // Moving one slider emits once. The emission carries all four values, and only contrast has
    // changed.
    QTest::newRow("contrast to 100") << "contrast 100" << Colour{64, 64, 64, 64} << QList<Colour>{{64, 100, 64, 64}}
                                     << QStringList{"64", "100", "64", "64"};
    // SetColor emits once for each channel that changes, in the order brightness, contrast,
    // saturation, hue. Each emission carries all four values as they stand after that step: first
    // 64→10, then 64→20, and so on. The labels run hue, contrast, saturation, brightness, so hue
    // 40 is the first label and brightness 10 the last.
    QTest::newRow("set colour") << "set 10 20 30 40" << Colour{64, 64, 64, 64}
                                << QList<Colour>{{10, 64, 64, 64}, {10, 20, 64, 64}, {10, 20, 30, 64}, {10, 20, 30, 40}}
                                << QStringList{"40", "20", "30", "10"};
    // Setting the values the dialog already holds emits nothing.
    QTest::newRow("set neutral") << "set 64 64 64 64" << Colour{64, 64, 64, 64} << QList<Colour>{}
                                 << QStringList{"64", "64", "64", "64"};
    // Restore emits once per channel it brings back to 64, in the same order, and then once more
    // with all four at 64. That makes five emissions here. At neutral only the final emission
    // remains, as the next row shows.
    QTest::newRow("restore")
        << "restore" << Colour{10, 20, 30, 40}
        << QList<Colour>{{64, 20, 30, 40}, {64, 64, 30, 40}, {64, 64, 64, 40}, {64, 64, 64, 64}, {64, 64, 64, 64}}
        << QStringList{"64", "64", "64", "64"};
    QTest::newRow("restore at neutral") << "restore" << Colour{64, 64, 64, 64} << QList<Colour>{{64, 64, 64, 64}}
                                        << QStringList{"64", "64", "64", "64"};
}

void TestPlayerDialogs::colourSignals()
{
    QFETCH(QString, action);
    QFETCH(Colour, start);
    QFETCH(QList<Colour>, emitted);
    QFETCH(QStringList, labels);
    ColorAdjustDlg dlg;
    // Init builds the widgets, and SetColor needs them.
    QVERIFY(dlg.Init());
    QVERIFY(dlg.SetColor(start[0], start[1], start[2], start[3]));
    QSignalSpy spy(&dlg, &ColorAdjustDlg::Sig_AdjustColor);
    if (action == "contrast 100") {
        dlg.Slider(1)->setValue(100);
    } else if (action.startsWith("set ")) {
        const QStringList v = action.mid(4).split(' ');
        QVERIFY(dlg.SetColor(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt()));
    } else {
        // Both restore rows take this branch and press the dialog's reset button.
        dlg.ResetButton()->click();
    }
    QCOMPARE(Emitted(spy), emitted);
    QStringList shown;
    for (int i = 0; i < 4; ++i)
        shown << dlg.ValueLabel(i)->text();
    QCOMPARE(shown, labels);
    // A live window: nothing to confirm, so no button bar.
    QVERIFY(dlg.GetButtonBar()->isHidden());
}

// ---- Locate ----------------------------------------------------------------------------------------

void TestPlayerDialogs::locateRange_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("range");
    // Type 0 counts seconds; any other type counts frames, as the row with type 5 shows. The max
    // is a count, so the range shown ends at max-1: 60 seconds shows 0~59, and an empty file with
    // max 0 shows 0~-1.
    QTest::newRow("seconds") << 0 << 60 << "Locate by Timestamp"
                             << "(Second 0~59)";
    QTest::newRow("frames") << 1 << 1500 << "Locate by Frame"
                            << "(Frame 0~1499)";
    QTest::newRow("other kind counts frames") << 5 << 10 << "Locate by Frame"
                                              << "(Frame 0~9)";
    QTest::newRow("empty file") << 0 << 0 << "Locate by Timestamp"
                                << "(Second 0~-1)";
}

void TestPlayerDialogs::locateRange()
{
    QFETCH(int, type);
    QFETCH(int, max);
    QFETCH(QString, title);
    QFETCH(QString, range);
    CLocateDlg dlg;
    QVERIFY(dlg.Init());
    QVERIFY(dlg.SetLocateType(type, max));
    QCOMPARE(dlg.GetTitleLabel()->text(), title);
    QCOMPARE(dlg.RangeLabel()->text(), range);
    // This dialog keeps its title icon and its Apply button hidden.
    QVERIFY(dlg.GetTitleIconLabel()->isHidden());
    QVERIFY(dlg.GetApplyButton()->isHidden());
}

void TestPlayerDialogs::locateEntries_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");   // what the field holds after typing
    QTest::addColumn<int>("emitted");     // -1: nothing emitted, the dialog stays
    QTest::addColumn<QString>("message"); // the message key, empty for none
    QTest::newRow("last second") << 0 << 60 << "59"
                                 << "59" << 59 << "";
    // A digit that would take the number past the top cannot be typed.
    QTest::newRow("one past the last second") << 0 << 60 << "60"
                                              << "6" << 6 << "";
    // With 300 as the count the top value is 299. Typing '3' then '0' gives 30, and the last '0'
    // would make 300, one past the top, so that keystroke is dropped.
    QTest::newRow("top plus one, same digits") << 0 << 300 << "300"
                                               << "30" << 30 << "";
    // A count of 150 tops out at 149. Two nines make 99, and a third would make 999, so it is
    // dropped.
    QTest::newRow("three digits above") << 1 << 150 << "999"
                                        << "99" << 99 << "";
    QTest::newRow("fourth digit") << 1 << 1500 << "14990"
                                  << "1499" << 1499 << "";
    // Leading zeros stay in the field, but the emitted value is their number, 7.
    QTest::newRow("leading zeros") << 1 << 100 << "007"
                                   << "007" << 7 << "";
    // Non-digit keystrokes are dropped one by one and the rest of the entry is kept: "-5" keeps 5
    // and "a1b" keeps 1.
    QTest::newRow("sign refused") << 1 << 100 << "-5"
                                  << "5" << 5 << "";
    QTest::newRow("letters refused") << 1 << 100 << "a1b"
                                     << "1" << 1 << "";
    // An empty field is not accepted. A hint box shows a message whose key differs for frames and
    // seconds, and the dialog stays open without emitting.
    QTest::newRow("empty, frames") << 1 << 100 << ""
                                   << "" << -1 << "IDS_PlaySetDlg_Warn_InputFrameIndex";
    QTest::newRow("empty, seconds") << 0 << 100 << ""
                                    << "" << -1 << "IDS_PlaySetDlg_Warn_InputTime";
    // Even with a count of 0, the field still takes a single 0 and emits it.
    QTest::newRow("empty file takes 0") << 0 << 0 << "0"
                                        << "0" << 0 << "";
}

void TestPlayerDialogs::locateEntries()
{
    QFETCH(int, type);
    QFETCH(int, max);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, emitted);
    QFETCH(QString, message);
    QWidget main;
    CLocateDlg dlg(&main);
    QVERIFY(dlg.Init());
    QVERIFY(dlg.SetLocateType(type, max));
    QSignalSpy spy(&dlg, &CLocateDlg::Sig_PlayLocate);
    dlg.show();
    // The dialog must be the active window for the focus check. The value field then holds focus
    // on show, so keyClicks lands in it.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dlg.ValueEdit()));
    QTest::keyClicks(dlg.ValueEdit(), typed);
    QCOMPARE(dlg.ValueEdit()->text(), shown);
    // OK either emits Sig_PlayLocate with the type and the value and hides the dialog, or, on an
    // empty field, shows a hint and keeps the dialog open.
    dlg.GetOKButton()->click();
    if (emitted < 0) {
        QCOMPARE(spy.count(), 0);
        QVERIFY(dlg.isVisible());
    } else {
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy[0][0].toInt(), type);
        QCOMPARE(spy[0][1].toInt(), emitted);
        QVERIFY(!dlg.isVisible());
    }
    const QList<ShownBox> boxes = TakeBoxes();
    if (message.isEmpty()) {
        QVERIFY(boxes.isEmpty());
    } else {
        QCOMPARE(boxes.size(), 1);
        QString strText;
        // The expected text is looked up by the same key in the loaded string file, so the check
        // follows whatever language is loaded.
        CLanguageParser::FindString(message.toLatin1().constData(), strText, QString());
        QCOMPARE(boxes[0].strText, strText);
        QCOMPARE(boxes[0].strTitle, QStringLiteral("Hint"));
    }
}

void TestPlayerDialogs::locateEntryShowsLargestNumber_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("max");
    // Each size runs in both languages, because the captions beside the entry change width with
    // the language.
    for (int nLanguage : {int(LANGUAGE_TYPE_EN), int(LANGUAGE_TYPE_CHS)}) {
        const char* pszLanguage = nLanguage == LANGUAGE_TYPE_EN ? "English" : "Chinese";
        QTest::addRow("%s, 1500 frames", pszLanguage) << nLanguage << 1 << 1500;
        QTest::addRow("%s, ten million frames", pszLanguage) << nLanguage << 1 << 10000000;
        QTest::addRow("%s, a day in seconds", pszLanguage) << nLanguage << 0 << 86400;
        QTest::addRow("%s, 10 seconds", pszLanguage) << nLanguage << 0 << 10;
    }
}

// At the size the main window gives it, the entry shows the largest number whole, and the dialog's
// texts beside it stay whole too.
void TestPlayerDialogs::locateEntryShowsLargestNumber()
{
    QFETCH(int, language);
    QFETCH(int, type);
    QFETCH(int, max);
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(language));
    CLocateDlg dlg;
    QVERIFY(dlg.Init());
    dlg.resize(400, 130);
    QVERIFY(dlg.SetLocateType(type, max));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QLineEdit* pEdit = dlg.ValueEdit();
    // The widest number of the range, digit by digit the widest digit it may hold.
    const QString strLargest = QString::number(max - 1);
    QTest::keyClicks(pEdit, strLargest);
    // The field's own input limit must let the top value through whole before its width can be
    // measured.
    QCOMPARE(pEdit->text(), strLargest);
    QString strWidest;
    for (const QChar c : strLargest)
        strWidest += c == QLatin1Char('1') ? QLatin1Char('0') : c;
    // The room the field draws its text in: its contents less the frame, the text margins and 2 px a
    // side, and the text must leave a pixel for the cursor at its end.
    QStyleOptionFrame opt;
    opt.initFrom(pEdit);
    opt.rect = pEdit->contentsRect();
    opt.lineWidth = pEdit->hasFrame() ? pEdit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, pEdit) : 0;
    // This follows the way QLineEdit lays out its text: the style's contents rect for a frame of
    // the style's default width, then less the field's text margins.
    const QRect rcText =
        pEdit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, pEdit).marginsRemoved(pEdit->textMargins());
    // 2 px come off each side. A text rect 120 px wide leaves 116, so a number 115 px wide plus
    // one pixel for the cursor just fits.
    const int nRoom = rcText.width() - 4;
    for (const QString& str : {strLargest, strWidest}) {
        const int nNeeded = pEdit->fontMetrics().horizontalAdvance(str) + 1;
        QVERIFY2(nNeeded <= nRoom, qPrintable(QStringLiteral("%1: %2 > %3").arg(str).arg(nNeeded).arg(nRoom)));
    }
    // The range caption and the title beside the field must show whole at this size as well.
    const QStringList lstCut = CutTexts(&dlg);
    QVERIFY2(lstCut.isEmpty(), qPrintable(lstCut.join("; ")));
}

void TestPlayerDialogs::globalTimeRange_data()
{
    QTest::addColumn<VIDR_SYSTEM_TIME>("begin");
    QTest::addColumn<VIDR_SYSTEM_TIME>("end");
    QTest::addColumn<QDateTime>("chosen"); // invalid: the edit as it opens
    QTest::addColumn<bool>("accepted");
    const VIDR_SYSTEM_TIME b = Time(2016, 5, 26, 8, 0, 0);
    const VIDR_SYSTEM_TIME e = Time(2016, 5, 27, 1, 30, 0);
    // An edit left untouched opens on the begin, which lies inside the range.
    QTest::newRow("opens on the begin") << b << e << QDateTime() << true;
    // Both ends are inclusive to the second. 07:59:59 and 01:30:01 are refused, and 01:30:00 is
    // taken.
    QTest::newRow("a second before") << b << e << QDateTime(QDate(2016, 5, 26), QTime(7, 59, 59)) << false;
    QTest::newRow("the end") << b << e << QDateTime(QDate(2016, 5, 27), QTime(1, 30, 0)) << true;
    QTest::newRow("a second after") << b << e << QDateTime(QDate(2016, 5, 27), QTime(1, 30, 1)) << false;
    // The range crosses midnight, so a time early on the second date, before the end, is still
    // inside.
    QTest::newRow("next day inside") << b << e << QDateTime(QDate(2016, 5, 27), QTime(0, 10, 0)) << true;
    // The file's range starts half a second into its first second: that second is still inside.
    QTest::newRow("begin with milliseconds")
        << Time(2016, 5, 26, 8, 0, 0, 500) << Time(2016, 5, 26, 8, 0, 4, 460) << QDateTime() << true;
}

void TestPlayerDialogs::globalTimeRange()
{
    QFETCH(VIDR_SYSTEM_TIME, begin);
    QFETCH(VIDR_SYSTEM_TIME, end);
    QFETCH(QDateTime, chosen);
    QFETCH(bool, accepted);
    QWidget main;
    LocateGlobalTimeDlg dlg(&main);
    QVERIFY(dlg.Init());
    // Before any range is set, the labels show an all-zero date.
    QCOMPARE(dlg.BeginLabel()->text(), QStringLiteral("From: 0000/00/00 00:00:00"));
    QVERIFY(dlg.SetTimeRange(&begin, &end));
    // Both labels show date and time to the second; milliseconds never appear.
    QCOMPARE(dlg.BeginLabel()->text(),
             QString::asprintf("From: %04d/%02d/%02d %02d:%02d:%02d", begin.dwYear, begin.dwMon, begin.dwDay,
                               begin.dwHour, begin.dwMin, begin.dwSec));
    QCOMPARE(dlg.EndLabel()->text(),
             QString::asprintf("To: %04d/%02d/%02d %02d:%02d:%02d", end.dwYear, end.dwMon, end.dwDay, end.dwHour,
                               end.dwMin, end.dwSec));
    if (chosen.isValid())
        dlg.DateTimeEdit()->setDateTime(chosen);
    else
        chosen =
            QDateTime(QDate(begin.dwYear, begin.dwMon, begin.dwDay), QTime(begin.dwHour, begin.dwMin, begin.dwSec));
    VIDR_SYSTEM_TIME got{};
    int nSignals = 0;
    // The signal carries a pointer, so the lambda copies the time out at once and counts the
    // emissions.
    connect(&dlg, &LocateGlobalTimeDlg::Sig_PlayLocateByGlobalTime, [&](VIDR_SYSTEM_TIME* p) {
        got = *p;
        ++nSignals;
    });
    dlg.show();
    // OK either emits once and closes, or refuses with a message box and stays open.
    dlg.GetOKButton()->click();
    QCOMPARE(nSignals, accepted ? 1 : 0);
    QCOMPARE(dlg.isVisible(), !accepted);
    if (accepted) {
        QCOMPARE(QDateTime(QDate(got.dwYear, got.dwMon, got.dwDay), QTime(got.dwHour, got.dwMin, got.dwSec)), chosen);
        // The emitted time carries no milliseconds, even when the begin had 500.
        QCOMPARE(got.dwMs, 0);
        QVERIFY(TakeBoxes().isEmpty());
    } else {
        const QList<ShownBox> boxes = TakeBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].strText, QStringLiteral("Please enter the time during the valid range."));
    }
    // A null begin is refused.
    QVERIFY(!dlg.SetTimeRange(nullptr, &end));
}

// ---- File information ------------------------------------------------------------------------------

void TestPlayerDialogs::fileInfoTexts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    // Sizes below 1024 bytes show in B, sizes below 1 MiB in KB with two decimals, and larger
    // sizes in MB, with no bigger unit. For example, 1048575/1024 = 1023.999, which rounds to
    // 1024.00 KB, and 5 GiB shows as 5120.00 MB.
    QTest::newRow("1023 B") << "size" << qint64(1023) << "1023 B";
    QTest::newRow("1024 B") << "size" << qint64(1024) << "1.00 KB";
    QTest::newRow("just under 1 MiB") << "size" << qint64(1048575) << "1024.00 KB";
    QTest::newRow("1 MiB") << "size" << qint64(1048576) << "1.00 MB";
    QTest::newRow("5 GiB") << "size" << qint64(5) * 1024 * 1024 * 1024 << "5120.00 MB";
    // Durations show as h:mm:ss and the hours do not wrap at 24. 3661 s is 1 h 1 min 1 s, and
    // 360000 s is 100 h.
    QTest::newRow("0 s") << "duration" << qint64(0) << "00:00:00";
    QTest::newRow("3661 s") << "duration" << qint64(3661) << "01:01:01";
    QTest::newRow("100 h") << "duration" << qint64(360000) << "100:00:00";
    // A rate of 0 gives a sentence instead of a number.
    QTest::newRow("rate 0") << "rate" << qint64(0) << "Frame rate is less than 1 fps.";
    QTest::newRow("rate 25") << "rate" << qint64(25) << "25";
    QTest::newRow("container 3") << "container" << qint64(3) << "TS";
    // Code 0 means none, written "no" for the container and "No" for the codecs. Unknown codes,
    // such as container 9 or audio 0x1234, give an empty text.
    QTest::newRow("container 0") << "container" << qint64(0) << "no";
    QTest::newRow("container 9") << "container" << qint64(9) << "";
    QTest::newRow("video 0x100") << "video" << qint64(0x100) << "AVC264";
    QTest::newRow("video 0") << "video" << qint64(0) << "No";
    QTest::newRow("video 5") << "video" << qint64(5) << "H265";
    QTest::newRow("audio 0x7111") << "audio" << qint64(0x7111) << "G711_A";
    QTest::newRow("audio 0x2001") << "audio" << qint64(0x2001) << "AAC";
    QTest::newRow("audio 0x1234") << "audio" << qint64(0x1234) << "";
}

void TestPlayerDialogs::fileInfoTexts()
{
    QFETCH(QString, kind);
    QFETCH(qint64, value);
    QFETCH(QString, text);
    QString strGot;
    // The text helpers are static, so this test builds no dialog.
    if (kind == "size")
        strGot = CFileInfoDlg::SizeText(quint64(value));
    else if (kind == "duration")
        strGot = CFileInfoDlg::DurationText(unsigned(value));
    else if (kind == "rate")
        strGot = CFileInfoDlg::FrameRateText(int(value));
    else if (kind == "container")
        strGot = CFileInfoDlg::ContainerText(int(value));
    else if (kind == "video")
        strGot = CFileInfoDlg::VideoCodecText(int(value));
    else
        strGot = CFileInfoDlg::AudioCodecText(int(value));
    QCOMPARE(strGot, text);
}

void TestPlayerDialogs::fileInfoOnRecording()
{
    QTemporaryDir dir;
    // The space in the name checks that the shown name keeps it.
    const QString strPath = dir.filePath("cam one.mp4");
    // Writes one second of 1080p test picture at 25 fps with a sine tone, as H.264 video and AAC
    // audio, into the temporary folder. The folder is removed when dir goes out of scope.
    QVERIFY(RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=25:duration=1", "-f", "lavfi", "-i",
                       "sine=frequency=440:duration=1", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                       "yuv420p", "-c:a", "aac", "-shortest", strPath}));
    CFileInfoDlg dlg;
    QVERIFY(dlg.Init());
    dlg.resize(400, 320);
    MediaInfo info;
    info.FilePath = strPath;
    info.Width = 1920;
    info.Height = 1080;
    // Width, height and rate come from the record as given. The duration is passed separately as
    // 3661 s and is not read from the file.
    info.FrameRate = 25;
    // The pixmap is created with new and never deleted here; the dialog keeps it.
    QVERIFY(dlg.SetFileInfo(&info, 3661, new QPixmap(70, 54)));
    QStringList texts;
    // The labels run name, duration, size, container, resolution, video codec, frame rate, audio
    // codec.
    for (TextLabel* pLabel : dlg.ValueLabels())
        texts << pLabel->text();
    QCOMPARE(texts[0], QStringLiteral("cam one.mp4"));
    QCOMPARE(texts[1], QStringLiteral("01:01:01"));
    // The expected size goes through the same helper, applied to the file's size on disk.
    QCOMPARE(texts[2], CFileInfoDlg::SizeText(quint64(QFileInfo(strPath).size())));
    // The MP4 file is reported under the container name 3GPP.
    QCOMPARE(texts[3], QStringLiteral("3GPP"));
    QCOMPARE(texts[4], QStringLiteral("1920 * 1080"));
    // The playback library reports H.264 under its AVC code.
    QCOMPARE(texts[5], QStringLiteral("AVC264"));
    QCOMPARE(texts[6], QStringLiteral("25"));
    QCOMPARE(texts[7], QStringLiteral("AAC"));
    // The last label's tooltip holds the full path, while its text holds only the name.
    QCOMPARE(dlg.ValueLabels().last()->toolTip(), strPath);
    QVERIFY(!dlg.ThumbLabel()->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(dlg.GetCancelButton()->isHidden());
}

void TestPlayerDialogs::fileInfoNoneInLanguage_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("noFileType");
    QTest::addColumn<QString>("noCodec");
    QTest::newRow("English") << int(LANGUAGE_TYPE_EN) << "no"
                             << "No";
    // In Chinese both "none" words are the same string, unlike the two spellings in English.
    QTest::newRow("Chinese") << int(LANGUAGE_TYPE_CHS) << QStringLiteral("无") << QStringLiteral("无");
}

// "None" is a word of the dialog's language; the formats' names are the same in every language.
void TestPlayerDialogs::fileInfoNoneInLanguage()
{
    QFETCH(int, language);
    QFETCH(QString, noFileType);
    QFETCH(QString, noCodec);
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(language));
    QCOMPARE(CFileInfoDlg::ContainerText(0), noFileType);
    QCOMPARE(CFileInfoDlg::VideoCodecText(0), noCodec);
    QCOMPARE(CFileInfoDlg::AudioCodecText(0), noCodec);
    QCOMPARE(CFileInfoDlg::ContainerText(3), QStringLiteral("TS"));
    QCOMPARE(CFileInfoDlg::AudioCodecText(0x2001), QStringLiteral("AAC"));

    // A recording without sound, as the dialog shows it.
    QTemporaryDir dir;
    const QString strPath = dir.filePath("silent.mp4");
    // This time there is no audio input, so the file has video only.
    QVERIFY(RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1", "-c:v", "libx264", "-preset",
                       "ultrafast", "-pix_fmt", "yuv420p", strPath}));
    CFileInfoDlg dlg;
    QVERIFY(dlg.Init());
    MediaInfo info;
    info.FilePath = strPath;
    info.Width = 320;
    info.Height = 240;
    info.FrameRate = 25;
    // A null picture is accepted for a readable file.
    QVERIFY(dlg.SetFileInfo(&info, 1, nullptr));
    QCOMPARE(dlg.ValueLabels()[7]->text(), noCodec);
    QCOMPARE(dlg.ValueLabels()[5]->text(), QStringLiteral("AVC264"));
}

void TestPlayerDialogs::fileInfoKeepsPicture()
{
    // A file that cannot be read, or no media record: false and nothing shown; the picture handed in
    // is the dialog's all the same (run with ASAN_OPTIONS=detect_leaks=1 to see none is left behind).
    {
        CFileInfoDlg dlg;
        QVERIFY(dlg.Init());
        MediaInfo info;
        info.FilePath = QStringLiteral("/no/such/file.mp4");
        // Both calls hand over a freshly allocated picture, and both are refused.
        QVERIFY(!dlg.SetFileInfo(&info, 10, new QPixmap(4, 4)));
        QVERIFY(!dlg.SetFileInfo(nullptr, 10, new QPixmap(4, 4)));
        for (TextLabel* pLabel : dlg.ValueLabels())
            QVERIFY(pLabel->text().isEmpty());
    }
}

// ---- Watermark -------------------------------------------------------------------------------------

void TestPlayerDialogs::watermark_data()
{
    QTest::addColumn<quint32>("gtime");
    QTest::addColumn<quint32>("serial");
    QTest::addColumn<QStringList>("values");
    // The expected values run MAC, serial, channel, time, device info, device type. Only the time
    // varies per row, so with() fills slot 3.
    const QStringList rest = {"00:1a:2b:3c:4d:5e", "4000000000", "3", "", "9", "17"};
    auto with = [&](const QString& strTime) {
        QStringList v = rest;
        v[3] = strTime;
        return v;
    };
    QTest::newRow("full date") << PackTime(2016, 5, 26, 8, 30, 45) << 4000000000u << with("2016-05-26 08:30:45");
    // The day is not zero-padded but still takes two characters, so day 7 is followed by two
    // spaces before the time.
    QTest::newRow("one-digit day") << PackTime(2016, 5, 7, 8, 30, 45) << 4000000000u << with("2016-05-7  08:30:45");
    // All 32 bits set: each field is shown as it decodes, giving month 15 and hour 31.
    QTest::newRow("every bit") << 0xFFFFFFFFu << 4000000000u << with("2063-15-31 31:63:63");
    QStringList small = with("2016-05-26 08:30:45");
    // The serial is shown as a plain unsigned number with no padding. 4000000000 in the other rows
    // is above the int range.
    small[1] = "12345";
    QTest::newRow("small serial") << PackTime(2016, 5, 26, 8, 30, 45) << 12345u << small;
    // A GTime of 0 clears all six values, even though the other fields are filled.
    QTest::newRow("no watermark") << 0u << 4000000000u << QStringList{"", "", "", "", "", ""};
}

void TestPlayerDialogs::watermark()
{
    QFETCH(quint32, gtime);
    QFETCH(quint32, serial);
    QFETCH(QStringList, values);
    CWatermarkDlg dlg;
    QVERIFY(dlg.Init());
    WatermarkInfo info;
    // Zeroing the whole record leaves every field not set below at 0.
    std::memset(&info, 0, sizeof(info));
    // Something shown first, so an empty record must clear it.
    info.GTime = PackTime(2020, 1, 1, 0, 0, 0);
    QVERIFY(dlg.SetWatermarkInfo(&info));
    info.GTime = gtime;
    info.DeviceSN = serial;
    // The six MAC bytes are expected back as lowercase hex pairs joined by colons.
    const uint8_t aMac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    std::memcpy(info.MAC, aMac, 6);
    info.Chan = 3;
    info.DeviceInfo = 9;
    info.DeviceType = 17;
    QVERIFY(dlg.SetWatermarkInfo(&info));
    QCOMPARE(dlg.Values(), values);
    // A null record is refused.
    QVERIFY(!dlg.SetWatermarkInfo(nullptr));
}

void TestPlayerDialogs::watermarkRefreshOnlyWhileShown()
{
    CWatermarkDlg dlg;
    QVERIFY(dlg.Init());
    // Init already starts a one-second timer.
    QVERIFY(dlg.Timer()->isActive());
    QCOMPARE(dlg.Timer()->interval(), 1000);
    QSignalSpy spy(&dlg, &CWatermarkDlg::Sig_WatermarkTimer);
    // Called directly while the dialog is hidden, the slot succeeds but emits nothing.
    QVERIFY(dlg.On_WatermarkTimer());
    QCOMPARE(spy.count(), 0);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Once the dialog is shown, a Sig_WatermarkTimer arrives within three timer intervals.
    QVERIFY(spy.wait(3000));
    dlg.hide();
    spy.clear();
    // The timeout is emitted by hand; the braces build QTimer's private-signal tag. The dialog is
    // hidden again, so nothing may follow.
    emit dlg.Timer()->timeout({});
    QCOMPARE(spy.count(), 0);
}

// ---- About -----------------------------------------------------------------------------------------

void TestPlayerDialogs::buildDate_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("digits");
    // The input has the layout of the C __DATE__ macro: month abbreviation, day padded with a
    // space, year. The result is yyyymmdd, e.g. "May  6 2016" gives 20160506.
    QTest::newRow("two-digit day") << "May 26 2016"
                                   << "20160526";
    QTest::newRow("one-digit day") << "May  6 2016"
                                   << "20160506";
    QTest::newRow("new year") << "Jan  1 2017"
                              << "20170101";
    // Any input that is not exactly month, day and year gives an empty string.
    QTest::newRow("one part") << "2016"
                              << "";
    QTest::newRow("two parts") << "May 2016"
                               << "";
    QTest::newRow("five parts") << "May  6 2016 x"
                                << "";
}

void TestPlayerDialogs::buildDate()
{
    QFETCH(QString, date);
    QFETCH(QString, digits);
    QCOMPARE(AboutDlg::GetBuildDate(date), digits);
}

void TestPlayerDialogs::aboutLines()
{
    AboutDlg dlg;
    QVERIFY(dlg.Init());
    const QStringList lines = dlg.Lines();
    // There are exactly three lines, and the last is empty.
    QCOMPARE(lines.size(), 3);
    // The first line ends in Build plus eight digits starting with 20, which is a date in the form
    // GetBuildDate returns.
    QVERIFY2(QRegularExpression("^Ostrana Player, V7\\.2\\.0 Build20\\d{6}$").match(lines[0]).hasMatch(),
             qPrintable(lines[0]));
    QVERIFY2(QRegularExpression("^Vidarun, V\\d+\\.\\d+\\.\\d+\\.\\d+$").match(lines[1]).hasMatch(),
             qPrintable(lines[1]));
    QCOMPARE(lines[2], QString());
    QCOMPARE(AboutDlg::LibraryVersionText(0x07010203), QStringLiteral("Vidarun, V7.1.2.3"));
    QCOMPARE(AboutDlg::LibraryVersionText(0xFF00FF80), QStringLiteral("Vidarun, V255.0.255.128"));
    QVERIFY(!dlg.IconLabel()->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(dlg.GetTitleLabel()->text(), QStringLiteral("About"));
    QVERIFY(dlg.GetCancelButton()->isHidden());
}

void TestPlayerDialogs::textsFit_data()
{
    QTest::addColumn<int>("nLanguage");
    QTest::addColumn<QString>("strDialog");
    // Row names give the dialog first and the language second.
    for (int nLanguage : {int(LANGUAGE_TYPE_EN), int(LANGUAGE_TYPE_CHS)})
        for (const char* pszDialog : {"file information", "locate", "locate by absolute time", "colour", "watermark"})
            QTest::addRow("%s, %s", pszDialog, nLanguage == LANGUAGE_TYPE_EN ? "English" : "Chinese")
                << nLanguage << QString(pszDialog);
}

// Each dialog at the size the main window gives it, in both languages: every label shows its whole text.
void TestPlayerDialogs::textsFit()
{
    QFETCH(int, nLanguage);
    QFETCH(QString, strDialog);
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(nLanguage));
    // The unique_ptr owns whichever dialog the branch builds. Each branch keeps a pointer of the
    // concrete type to call that class's Init and to set the size the main window gives it.
    std::unique_ptr<QDialog> pDlg;
    if (strDialog == "file information") {
        auto* p = new CFileInfoDlg;
        pDlg.reset(p);
        QVERIFY(p->Init());
        p->resize(400, 320);
    } else if (strDialog == "locate") {
        auto* p = new CLocateDlg;
        pDlg.reset(p);
        QVERIFY(p->Init());
        p->resize(400, 130);
    } else if (strDialog == "locate by absolute time") {
        auto* p = new LocateGlobalTimeDlg;
        pDlg.reset(p);
        QVERIFY(p->Init());
        p->resize(440, 160);
    } else if (strDialog == "colour") {
        auto* p = new ColorAdjustDlg;
        pDlg.reset(p);
        QVERIFY(p->Init());
        p->resize(410, 260);
    } else {
        auto* p = new CWatermarkDlg;
        pDlg.reset(p);
        QVERIFY(p->Init());
        p->resize(320, 260);
    }
    pDlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(pDlg.get()));
    // The cut labels are gathered while the tested language is still loaded; English goes back
    // before the check.
    const QStringList lstCut = CutTexts(pDlg.get());
    CLanguageParser::GetInstance()->LoadStringFile(LANGUAGE_TYPE_EN);
    QVERIFY2(lstCut.isEmpty(), qPrintable(lstCut.join("; ")));
}

QTEST_MAIN(TestPlayerDialogs)
#include "tst_playerdialogs.moc"
