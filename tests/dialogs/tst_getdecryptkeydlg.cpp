// The decryption-key dialog: the rows it builds, "Apply to all", the checks of OK and what GetKeys
// hands back after OK and Cancel.
#include "CGetDecryptKeyDlg.h"

#include "CLanguageParser.h"
#include "MessageBoxProbe.h"
#include "SkinButtons.h"
#include "TextLabel.h"
#include "WidgetsEx.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using KeyMap = QMap<QString, QString>;
// Lets KeyMap serve as a QTest data column. The alias keeps the comma of QMap<QString, QString>
// out of the macro.
Q_DECLARE_METATYPE(KeyMap)

namespace {

// Three recordings, handed in out of order and with keys the dialog must not show.
KeyMap ThreeFiles()
{
    // QMap orders by path, so rows come out a, b, c whatever order the literal lists them. The
    // keys old-c and old-a must stay out of the fields, yet come back unchanged after a cancel or
    // a refused OK.
    return {{"/rec/c/night.mp4", "old-c"}, {"/rec/a/gate.mp4", "old-a"}, {"/rec/b/yard.mp4", ""}};
}

// Row paths in the dialog's row order.
QStringList Paths(const CGetDecryptKeyDlg& dlg)
{
    QStringList paths;
    for (const DecryptKeyItem& item : dlg.GetItems())
        paths << item.strFilePath;
    return paths;
}

// Field texts in row order, to compare with what was typed.
QStringList FieldTexts(const CGetDecryptKeyDlg& dlg)
{
    QStringList texts;
    for (const DecryptKeyItem& item : dlg.GetItems())
        texts << item.m_pEditKey->text();
    return texts;
}

} // namespace

class TestGetDecryptKeyDlg : public QObject {
    Q_OBJECT

private:
    // Init, a fixed 400x215 size, then the files. The geometry checks below assume this size.
    static void Prepare(CGetDecryptKeyDlg& dlg, const KeyMap& files)
    {
        QVERIFY(dlg.Init());
        dlg.resize(400, 215);
        dlg.SetFiles(files);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    }

private Q_SLOTS:
    // Language 2 gives the English texts compared below. Tests that switch language load 2 again
    // before they end.
    void initTestCase() { QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(2)); }
    // Drops any boxes left, so the next test counts from none.
    void cleanup() { TakeBoxes(); }

    // Rows in path order, the keys handed in not shown, fields hidden while typed, the texts.
    void threeFilesLayout()
    {
        CGetDecryptKeyDlg dlg;
        Prepare(dlg, ThreeFiles());
        QCOMPARE(Paths(dlg), (QStringList{"/rec/a/gate.mp4", "/rec/b/yard.mp4", "/rec/c/night.mp4"}));
        // Height 130 = 40 + 30 per row for three rows. The same rule gives 70 for one row and 100
        // for two.
        QCOMPARE(dlg.GetItemsContainer()->size(), QSize(370, 130));
        QCOMPARE(dlg.GetItemsContainer()->findChildren<QLineEditEx*>().size(), 3);

        const QStringList names{"gate.mp4", "yard.mp4", "night.mp4"};
        for (int i = 0; i < 3; ++i) {
            const DecryptKeyItem& item = dlg.GetItems().at(i);
            // Rows start at y 25, 55 and 85.
            const int nTop = 25 + 30 * i;
            QCOMPARE(item.m_pLabelFileName->text(), names.at(i));
            QCOMPARE(item.m_pLabelFileName->toolTip(), names.at(i));
            QCOMPARE(item.m_pLabelFileName->geometry(), QRect(20, nTop, 140, 22));
            // With several rows the field is 130 wide and ends at 295, leaving room for Apply to
            // All at x 305.
            QCOMPARE(item.m_pEditKey->geometry(), QRect(165, nTop, 130, 22));
            QCOMPARE(item.m_pEditKey->text(), QString());
            QCOMPARE(item.m_pEditKey->echoMode(), QLineEdit::Password);
            QCOMPARE(item.m_pEditKey->contextMenuPolicy(), Qt::NoContextMenu);
            QCOMPARE(item.m_pEditKey->focusPolicy(), Qt::StrongFocus);
            QCOMPARE(item.m_pBtnApplyAll->pos(), QPoint(305, nTop));
            QVERIFY(item.m_pBtnApplyAll->isVisible());
            // The button takes no focus, so clicking it leaves focus where it was.
            QCOMPARE(item.m_pBtnApplyAll->focusPolicy(), Qt::NoFocus);
            QCOMPARE(item.m_pBtnApplyAll->GetCenterWndText(), QStringLiteral("Apply to All"));
        }
        QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(dlg.GetItems().first().m_pEditKey));

        QCOMPARE(dlg.GetTitleLabel()->text(), QStringLiteral("Enter Key"));
        QVERIFY(dlg.GetWarningTextLabel()->text().startsWith("Please enter the correct key of the file."));
        QVERIFY(dlg.GetWarningTextLabel()->wordWrap());
        // Only OK, Cancel and the close control show; minimize, maximize and Apply are hidden.
        QVERIFY(!dlg.GetMinButton()->isVisible());
        QVERIFY(!dlg.GetMaxButton()->isVisible());
        QVERIFY(!dlg.GetApplyButton()->isVisible());
        QVERIFY(dlg.GetOKButton()->isVisible());
        QVERIFY(dlg.GetCancelButton()->isVisible());
        QVERIFY(dlg.GetCloseButton()->isVisible());
    }

    void oneFileLayout()
    {
        CGetDecryptKeyDlg dlg;
        Prepare(dlg, {{"/rec/only.mp4", ""}});
        QCOMPARE(dlg.GetItems().size(), 1);
        const DecryptKeyItem& item = dlg.GetItems().first();
        // With a single row Apply to All is hidden, and the field widens to 200, ending at 365
        // inside the 370-wide container.
        QVERIFY(item.m_pBtnApplyAll->isHidden());
        QCOMPARE(item.m_pEditKey->geometry(), QRect(165, 25, 200, 22));
        QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(item.m_pEditKey));
        QCOMPARE(dlg.GetItemsContainer()->size(), QSize(370, 70));
    }

    // Files handed in again replace the rows instead of adding to them.
    void filesAgainReplaceTheRows()
    {
        CGetDecryptKeyDlg dlg;
        Prepare(dlg, ThreeFiles());
        // A second SetFiles keeps gate.mp4 and adds dock.mp4. The widgets are rebuilt rather than
        // added to, so exactly two fields and two buttons remain.
        dlg.SetFiles({{"/rec/a/gate.mp4", ""}, {"/rec/d/dock.mp4", ""}});
        QCOMPARE(Paths(dlg), (QStringList{"/rec/a/gate.mp4", "/rec/d/dock.mp4"}));
        QCOMPARE(dlg.GetItemsContainer()->findChildren<QLineEditEx*>().size(), 2);
        QCOMPARE(dlg.GetItemsContainer()->findChildren<CSkinButton*>().size(), 2);
        QCOMPARE(dlg.GetItemsContainer()->size(), QSize(370, 100));
        // The second row sits at y 55, with the narrow field again because there are two rows.
        QCOMPARE(dlg.GetItems().at(1).m_pEditKey->geometry(), QRect(165, 55, 130, 22));
    }

    void applyToAll_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::newRow("second row's key") << 1 << "k2";
        QTest::newRow("second row empty") << 1 << "";
        // Blanks around the text are copied as they stand, not trimmed.
        QTest::newRow("last row") << 2 << "  last  ";
    }

    // The row's text, as it stands, goes into every row, its own included.
    void applyToAll()
    {
        QFETCH(int, row);
        QFETCH(QString, text);
        CGetDecryptKeyDlg dlg;
        Prepare(dlg, ThreeFiles());
        const QStringList typed{"k1", "k2", "k3"};
        for (int i = 0; i < 3; ++i)
            dlg.GetItems().at(i).m_pEditKey->setText(typed.at(i));
        // The clicked row's own text is replaced first, so the click spreads the row's text, not
        // what was typed into it before.
        dlg.GetItems().at(row).m_pEditKey->setText(text);
        QTest::mouseClick(dlg.GetItems().at(row).m_pBtnApplyAll, Qt::LeftButton);
        QCOMPARE(FieldTexts(dlg), (QStringList{text, text, text}));
        // Apply to All checks nothing, so no box appears, even for an empty text.
        QVERIFY(TakeBoxes().isEmpty());
    }

    void okChecksEveryRow_data()
    {
        QTest::addColumn<KeyMap>("files");
        QTest::addColumn<QStringList>("typed"); // per row in path order
        QTest::addColumn<QString>("message");   // empty: accepted

        const KeyMap one{{"/rec/one.mp4", "handed-in"}};
        const KeyMap two{{"/rec/a.mp4", "ka"}, {"/rec/b.mp4", "kb"}};
        QTest::newRow("empty") << one << QStringList{""} << "The key cannot be empty.";
        // Sixteen characters are the limit, and blanks count toward it.
        QTest::newRow("16 characters") << one << QStringList{"0123456789abcdef"} << "";
        QTest::newRow("17 characters") << one << QStringList{"0123456789abcdefg"}
                                       << "The key length exceeds the limit.";
        // Blanks alone pass: the key is not trimmed before the empty check.
        QTest::newRow("blanks") << one << QStringList{"   "} << "";
        QTest::newRow("blanks around, 16 in all") << one << QStringList{" 0123456789abcd "} << "";
        QTest::newRow("one character") << one << QStringList{"x"} << "";
        // The key reaches the library as 16 bytes of its 8-bit text: 8 Chinese characters fill them, 9 do not.
        QTest::newRow("8 Chinese characters") << one << QStringList{QString::fromUtf8("监控录像文件密钥")} << "";
        // Nine Chinese characters, one more than fills the 16 bytes.
        QTest::newRow("9 Chinese characters")
            << one << QStringList{QString::fromUtf8("监控录像文件的密钥")} << "The key length exceeds the limit.";
        // Two empty rows give one box, not one per row.
        QTest::newRow("two empty rows") << two << QStringList{"", ""} << "The key cannot be empty.";
        QTest::newRow("second row too long")
            << two << QStringList{"ok", "0123456789abcdefg"} << "The key length exceeds the limit.";
        // The first failing row decides the message.
        QTest::newRow("too long before empty")
            << two << QStringList{"0123456789abcdefg", ""} << "The key length exceeds the limit.";
        QTest::newRow("two good rows") << two << QStringList{"first", "second"} << "";
    }

    // OK refuses the first bad row with one message, keeps the dialog and the map handed in; otherwise
    // accepts and GetKeys gives every path its key as typed.
    void okChecksEveryRow()
    {
        QFETCH(KeyMap, files);
        QFETCH(QStringList, typed);
        QFETCH(QString, message);

        CGetDecryptKeyDlg dlg;
        Prepare(dlg, files);
        QCOMPARE(dlg.GetItems().size(), typed.size());
        for (int i = 0; i < typed.size(); ++i)
            dlg.GetItems().at(i).m_pEditKey->setText(typed.at(i));
        QTest::mouseClick(dlg.GetOKButton(), Qt::LeftButton);
        const QList<ShownBox> boxes = TakeBoxes();

        // Starts with a stale entry. GetKeys replaces the whole map: with the typed keys on
        // success, otherwise with the map handed in.
        KeyMap keys{{"stale", "entry"}};
        dlg.GetKeys(keys);
        if (message.isEmpty()) {
            QVERIFY(boxes.isEmpty());
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            KeyMap expected;
            int i = 0;
            // QMap iterates in path order, the same order as the rows, so typed[i] pairs with the
            // i-th path.
            for (auto it = files.constBegin(); it != files.constEnd(); ++it)
                expected.insert(it.key(), typed.at(i++));
            QCOMPARE(keys, expected);
            return;
        }
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().strText, message);
        QCOMPARE(boxes.first().strTitle, QStringLiteral("Hint"));
        // After a refused OK, result stays Rejected and the window stays open.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(dlg.isVisible());
        QCOMPARE(keys, files);
        QCOMPARE(FieldTexts(dlg), typed); // nothing the user typed is lost
    }

    void checkKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("check");
        QTest::newRow("empty") << "" << int(DECRYPT_KEY_EMPTY);
        QTest::newRow("16") << QString(16, 'a') << int(DECRYPT_KEY_OK);
        QTest::newRow("17") << QString(17, 'a') << int(DECRYPT_KEY_TOO_LONG);
        QTest::newRow("16 blanks") << QString(16, ' ') << int(DECRYPT_KEY_OK);
        // Seven Chinese characters plus 2 ASCII make 16 bytes, so each Chinese character counts 2
        // and each ASCII letter 1. A third letter makes 17.
        QTest::newRow("7 Chinese + 2 ASCII") << QString::fromUtf8("监控录像文件密ab") << int(DECRYPT_KEY_OK);
        QTest::newRow("7 Chinese + 3 ASCII") << QString::fromUtf8("监控录像文件密abc") << int(DECRYPT_KEY_TOO_LONG);
    }

    void checkKey()
    {
        QFETCH(QString, key);
        QFETCH(int, check);
        // CheckKey is static, so the length rule is tested without a dialog.
        QCOMPARE(int(CGetDecryptKeyDlg::CheckKey(key)), check);
    }

    // Cancel (button, close control or Escape) leaves the map as handed in, whatever was typed.
    void cancelKeepsTheMapHandedIn_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("close control") << "close";
        QTest::newRow("Escape") << "escape";
    }

    void cancelKeepsTheMapHandedIn()
    {
        QFETCH(QString, how);
        CGetDecryptKeyDlg dlg;
        QVERIFY(dlg.Init());
        dlg.resize(400, 215);
        dlg.SetFiles(ThreeFiles());
        // exec blocks in its own event loop, so typing and closing are queued to run once it has
        // started.
        QTimer::singleShot(0, &dlg, [&] {
            for (const DecryptKeyItem& item : dlg.GetItems())
                QTest::keyClicks(item.m_pEditKey, "typed");
            if (how == "cancel")
                dlg.GetCancelButton()->click();
            else if (how == "close")
                dlg.GetCloseButton()->click();
            else
                QTest::keyClick(&dlg, Qt::Key_Escape);
        });
        QCOMPARE(dlg.exec(), int(QDialog::Rejected));
        KeyMap keys;
        // GetKeys returns the map it filled. After a cancel this equals the map handed in, old
        // keys included, whatever was typed.
        QCOMPARE(dlg.GetKeys(keys), ThreeFiles());
        QVERIFY(TakeBoxes().isEmpty());
    }

    // The caller's road: typed keys, OK, exec returns accepted, GetKeys gives them.
    void execReturnsTypedKeys()
    {
        CGetDecryptKeyDlg dlg;
        QVERIFY(dlg.Init());
        dlg.resize(400, 215);
        dlg.SetFiles(ThreeFiles());
        // Stays -1 if the queued steps never ran.
        int nBoxesAfterFirstOK = -1;
        QTimer::singleShot(0, &dlg, [&] {
            const QVector<DecryptKeyItem>& items = dlg.GetItems();
            QTest::keyClicks(items.at(0).m_pEditKey, "alpha");
            dlg.GetOKButton()->click(); // two rows still empty
            // The refused OK shows exactly one box and leaves exec running.
            nBoxesAfterFirstOK = TakeBoxes().size();
            QTest::keyClicks(items.at(1).m_pEditKey, "beta");
            items.at(2).m_pEditKey->insert(QString::fromUtf8("密钥")); // keyClicks takes ASCII only
            dlg.GetOKButton()->click();
        });
        QCOMPARE(dlg.exec(), int(QDialog::Accepted));
        QCOMPARE(nBoxesAfterFirstOK, 1);
        KeyMap keys;
        dlg.GetKeys(keys);
        // A non-ASCII key comes back as typed, alongside the ASCII ones.
        QCOMPARE(keys,
                 (KeyMap{{"/rec/a/gate.mp4", "alpha"},
                         {"/rec/b/yard.mp4", "beta"},
                         {"/rec/c/night.mp4", QString::fromUtf8("密钥")}}));
    }

    // The hint shows whole at the sizes the main window gives the dialog, in both languages.
    void hintShowsWhole_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("name"); // %1: the file's number
        const QString strShort = QStringLiteral("file%1.mp4");
        // A camera's own naming: longer than the name's column, and in Chinese.
        const QString strLong = QString::fromUtf8("\xe5\x8d\x97\xe9\x97\xa8\xe5\x81\x9c\xe8\xbd\xa6\xe5\x9c\xba"
                                                  "_2026-12-01_100000_channel%1_mainstream_record.mp4");
        // 275 = 215 + 60 covers the two extra rows at 30 px each.
        QTest::newRow("English, one file") << 2 << 1 << 215 << strShort;
        QTest::newRow("English, three files") << 2 << 3 << 275 << strShort;
        QTest::newRow("Chinese, one file") << 1 << 1 << 215 << strShort;
        QTest::newRow("Chinese, three files") << 1 << 3 << 275 << strShort;
        QTest::newRow("English, one file with a long name") << 2 << 1 << 215 << strLong;
        QTest::newRow("Chinese, one file with a long name") << 1 << 1 << 215 << strLong;
        QTest::newRow("Chinese, three files with long names") << 1 << 3 << 275 << strLong;
    }

    void hintShowsWhole()
    {
        QFETCH(int, language);
        QFETCH(int, files);
        QFETCH(int, height);
        QFETCH(QString, name);
        QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(language));
        KeyMap map;
        for (int i = 0; i < files; ++i)
            map.insert(QStringLiteral("/rec/") + name.arg(i), QString());
        CGetDecryptKeyDlg dlg;
        QVERIFY(dlg.Init());
        dlg.SetFiles(map);
        // The dialog may grow past the height asked for but must keep its width of 400.
        dlg.resize(400, height);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.width(), 400);
        QVERIFY(dlg.height() >= height);
        TextLabel* pHint = dlg.GetWarningTextLabel();
        const QString strHint = pHint->text();
        // English is restored before any check can fail, so later tests still see English.
        QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(2));
        QVERIFY(strHint.endsWith(language == 2 ? QStringLiteral("try again.") : QString::fromUtf8("后重试。")));
        // Every wrapped line of the hint fits the label, and the label its window.
        const QRect rcNeeded =
            QFontMetrics(pHint->font()).boundingRect(QRect(0, 0, pHint->width(), 10000), Qt::TextWordWrap, strHint);
        QTRY_VERIFY2(rcNeeded.height() <= pHint->height(),
                     qPrintable(QStringLiteral("%1 > %2").arg(rcNeeded.height()).arg(pHint->height())));
        QVERIFY(dlg.rect().contains(QRect(pHint->mapTo(&dlg, QPoint(0, 0)), pHint->size())));
        // The hint's wrapped text keeps clear of the buttons below its band.
        const QWidget* pBand = pHint->parentWidget();
        // Takes the text as centred in the label: its bottom is the centre plus half the needed
        // height, mapped into the band. At least 4 px must remain below it.
        const int nTextBottom = pHint->mapTo(pBand, QPoint(0, (pHint->height() + rcNeeded.height()) / 2)).y();
        QVERIFY2(pBand->height() - nTextBottom >= 4,
                 qPrintable(QStringLiteral("text to %1 of %2").arg(nTextBottom).arg(pBand->height())));
        // Every row shows whole, with no scroll bar.
        const QScrollArea* pArea = dlg.findChild<QScrollArea*>("m_pScrollArea");
        QTRY_VERIFY2(!pArea->verticalScrollBar()->isVisible(),
                     qPrintable(QStringLiteral("rows %1 high in %2")
                                    .arg(dlg.GetItemsContainer()->height())
                                    .arg(pArea->viewport()->height())));
        for (const DecryptKeyItem& item : dlg.GetItems()) {
            // A field whose visible region matches its size is not clipped anywhere.
            QCOMPARE(item.m_pEditKey->visibleRegion().boundingRect().size(), item.m_pEditKey->size());
            // The name ends in its column (shortened where it is long), whole in its tooltip.
            const TextLabel* pName = item.m_pLabelFileName;
            // The shown name, shortened when long, must fit its column's width.
            QVERIFY2(QFontMetrics(pName->font()).horizontalAdvance(pName->text()) <= pName->width(),
                     qPrintable(pName->text()));
            QVERIFY(item.strFilePath.endsWith(pName->toolTip()));
        }
    }

    void chineseTexts()
    {
        // Language 1 gives the Chinese texts below.
        QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(1));
        {
            CGetDecryptKeyDlg dlg;
            Prepare(dlg, ThreeFiles());
            QCOMPARE(dlg.GetTitleLabel()->text(), QString::fromUtf8("输入密钥"));
            QCOMPARE(dlg.GetItems().first().m_pBtnApplyAll->GetCenterWndText(), QString::fromUtf8("应用到全部"));
            QTest::mouseClick(dlg.GetOKButton(), Qt::LeftButton);
            const QList<ShownBox> boxes = TakeBoxes();
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes.first().strText, QString::fromUtf8("密钥不能为空。"));
            QCOMPARE(boxes.first().strTitle, QString::fromUtf8("提醒"));
        }
        // Restores English for the tests that follow.
        QVERIFY(CLanguageParser::GetInstance()->LoadStringFile(2));
    }
};

QTEST_MAIN(TestGetDecryptKeyDlg)
#include "tst_getdecryptkeydlg.moc"
