#include "tst_languageparser.h"

#include "CLanguageParser.h"
#include "SkinforgeTypes.h"

#include <QFile>
#include <QFontDatabase>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

const QByteArray BOM("\xef\xbb\xbf");

const QByteArray EN_TABLE =
    BOM
    + QByteArray(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Language>\n"
        "    <!-- Global -->\n"
        "    <String Key=\"IDS_Global_Information\">Hint</String>\n"
        "    <String Key=\"IDS_Global_OpenFolder\">Open Directory</String>\n"
        "    <String Key=\"IDS_Two_Lines\">The target file is in use.\\nPlease choose another file name.</String>\n"
        "    <String Key=\"IDS_Entities\">Cut &amp; merge &lt;now&gt;</String>\n"
        "    <String Key=\"IDS_Blanks\">  two  blanks  </String>\n"
        "    <String Key=\"IDS_Empty\"></String>\n"
        "    <Comment Key=\"IDS_NotAString\">ignored</Comment>\n"
        "</Language>\n");

const QByteArray ZH_TABLE = BOM
    + QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<Language>\n"
                 "    <String Key=\"IDS_Global_Information\">\xe6\x8f\x90\xe9\x86\x92</String>\n"
                 "    <String Key=\"IDS_Two_Lines\">\xe7\x9b\xae\xe6\xa0\x87\\n\xe6\x96\x87\xe4\xbb\xb6</String>\n"
                 "</Language>\n");

} // namespace

QString TestLanguageParser::WriteTable(const QString& strName, const QByteArray& baContent)
{
    const QString strPath = m_dir.filePath(strName);
    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(baContent) != baContent.size()) {
        return QString();
    }
    return strPath;
}

void TestLanguageParser::init()
{
    CLanguageParser::DeleteInstance();
}

void TestLanguageParser::cleanupTestCase()
{
    CLanguageParser::DeleteInstance();
}

void TestLanguageParser::lookupFromTable_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("found");
    QTest::newRow("table text, not the default") << QByteArray("IDS_Global_Information") << "Hint" << true;
    QTest::newRow("table text differing from default")
        << QByteArray("IDS_Global_OpenFolder") << "Open Directory" << true;
    QTest::newRow("backslash-n is a line break")
        << QByteArray("IDS_Two_Lines") << "The target file is in use.\nPlease choose another file name." << true;
    QTest::newRow("entities") << QByteArray("IDS_Entities") << "Cut & merge <now>" << true;
    QTest::newRow("blanks kept") << QByteArray("IDS_Blanks") << "  two  blanks  " << true;
    QTest::newRow("empty text is a text") << QByteArray("IDS_Empty") << "" << true;
    QTest::newRow("missing key gives default") << QByteArray("IDS_TRS_PAUSE") << "DEFAULT" << false;
    QTest::newRow("non-String element is no entry") << QByteArray("IDS_NotAString") << "DEFAULT" << false;
    QTest::newRow("keys are case-sensitive") << QByteArray("ids_global_information") << "DEFAULT" << false;
}

void TestLanguageParser::lookupFromTable()
{
    QFETCH(QByteArray, key);
    QFETCH(QString, expected);
    QFETCH(bool, found);
    const QString strPath = WriteTable(QStringLiteral("en.xml"), EN_TABLE);
    QVERIFY(!strPath.isEmpty());
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFileFromPath(LANGUAGE_TYPE_EN, strPath));
    QString strOut = QStringLiteral("stale");
    QCOMPARE(CLanguageParser::FindString(key.constData(), strOut, QStringLiteral("DEFAULT")), found);
    QCOMPARE(strOut, expected);
}

void TestLanguageParser::noParserGivesDefault()
{
    QString strOut = QStringLiteral("stale");
    QVERIFY(!CLanguageParser::FindString("IDS_Global_Information", strOut, QStringLiteral("Information")));
    QCOMPARE(strOut, QStringLiteral("Information"));
    QVERIFY(!CLanguageParser::FindString(nullptr, strOut, QStringLiteral("Null key")));
    QCOMPARE(strOut, QStringLiteral("Null key"));

    // A parser deleted after a load leaves no table behind.
    QVERIFY(CLanguageParser::GetInstance()->LoadStringFileFromPath(LANGUAGE_TYPE_EN,
                                                                   WriteTable(QStringLiteral("en.xml"), EN_TABLE)));
    CLanguageParser::DeleteInstance();
    QVERIFY(!CLanguageParser::FindString("IDS_Global_Information", strOut, QStringLiteral("Information")));
    QCOMPARE(strOut, QStringLiteral("Information"));
}

void TestLanguageParser::parserWithoutTableGivesDefault()
{
    CLanguageParser* pParser = CLanguageParser::GetInstance();
    QVERIFY(pParser != nullptr);
    QCOMPARE(CLanguageParser::GetInstance(), pParser);
    QCOMPARE(pParser->CurrentLanguageType(), int(LANGUAGE_TYPE_EN));
    QString strOut;
    QVERIFY(!CLanguageParser::FindString("IDS_Global_Information", strOut, QStringLiteral("Information")));
    QCOMPARE(strOut, QStringLiteral("Information"));
}

void TestLanguageParser::switchingLanguageReloads()
{
    const QString strEn = WriteTable(QStringLiteral("en.xml"), EN_TABLE);
    const QString strZh = WriteTable(QStringLiteral("zh.xml"), ZH_TABLE);
    CLanguageParser* pParser = CLanguageParser::GetInstance();
    QString strOut;

    QVERIFY(pParser->LoadStringFileFromPath(LANGUAGE_TYPE_EN, strEn));
    CLanguageParser::FindString("IDS_Global_Information", strOut, QStringLiteral("Information"));
    QCOMPARE(strOut, QStringLiteral("Hint"));

    QVERIFY(pParser->LoadStringFileFromPath(LANGUAGE_TYPE_CHS, strZh));
    QCOMPARE(pParser->CurrentLanguageType(), int(LANGUAGE_TYPE_CHS));
    CLanguageParser::FindString("IDS_Global_Information", strOut, QStringLiteral("Information"));
    QCOMPARE(strOut, QString::fromUtf8("\xe6\x8f\x90\xe9\x86\x92"));
    CLanguageParser::FindString("IDS_Two_Lines", strOut, QString());
    QCOMPARE(strOut, QString::fromUtf8("\xe7\x9b\xae\xe6\xa0\x87\n\xe6\x96\x87\xe4\xbb\xb6"));
    // A key only the English table had is gone, not left over from the previous table.
    QVERIFY(!CLanguageParser::FindString("IDS_Global_OpenFolder", strOut, QStringLiteral("Open Folder")));
    QCOMPARE(strOut, QStringLiteral("Open Folder"));

    QVERIFY(pParser->LoadStringFileFromPath(LANGUAGE_TYPE_EN, strEn));
    QCOMPARE(pParser->CurrentLanguageType(), int(LANGUAGE_TYPE_EN));
    CLanguageParser::FindString("IDS_Global_OpenFolder", strOut, QStringLiteral("Open Folder"));
    QCOMPARE(strOut, QStringLiteral("Open Directory"));
}

void TestLanguageParser::brokenTableShowsDefaults_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("not XML") << QByteArray("this is no table");
    QTest::newRow("truncated") << EN_TABLE.left(EN_TABLE.indexOf("IDS_Two_Lines"));
    QTest::newRow("wrong root") << QByteArray(
        "<?xml version=\"1.0\"?><Strings><String Key=\"IDS_Global_Information\">Hint</String></Strings>");
    QTest::newRow("unclosed String") << QByteArray("<Language><String Key=\"IDS_Global_Information\">Hint</Language>");
}

void TestLanguageParser::brokenTableShowsDefaults()
{
    QFETCH(QByteArray, content);
    CLanguageParser* pParser = CLanguageParser::GetInstance();
    QVERIFY(pParser->LoadStringFileFromPath(LANGUAGE_TYPE_CHS, WriteTable(QStringLiteral("zh.xml"), ZH_TABLE)));

    QVERIFY(!pParser->LoadStringFileFromPath(LANGUAGE_TYPE_CHS, WriteTable(QStringLiteral("broken.xml"), content)));
    // Nothing of the previous table and nothing half-read: the interface falls back to the
    // English defaults as a whole.
    QCOMPARE(pParser->CurrentLanguageType(), int(LANGUAGE_TYPE_EN));
    QString strOut;
    QVERIFY(!CLanguageParser::FindString("IDS_Global_Information", strOut, QStringLiteral("Information")));
    QCOMPARE(strOut, QStringLiteral("Information"));
}

void TestLanguageParser::compiledTables_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("expectedLanguage");
    QTest::addColumn<QString>("information");
    QTest::addColumn<QString>("twoLines");
    QTest::newRow("English") << 2 << 2 << "Hint"
                             << "The target file is in use.\nPlease choose another file name.";
    QTest::newRow("Chinese") << 1 << 1 << QString::fromUtf8("\xe6\x8f\x90\xe9\x86\x92")
                             << QString::fromUtf8("目标文件正在使用中。\n请选择其他文件名。");
    QTest::newRow("unknown number shows English") << 7 << 2 << "Hint"
                                                  << "The target file is in use.\nPlease choose another file name.";
}

void TestLanguageParser::compiledTables()
{
    QFETCH(int, language);
    QFETCH(int, expectedLanguage);
    QFETCH(QString, information);
    QFETCH(QString, twoLines);
    CLanguageParser* pParser = CLanguageParser::GetInstance();
    QVERIFY(pParser->LoadStringFile(language));
    QCOMPARE(pParser->CurrentLanguageType(), expectedLanguage);
    QString strOut;
    QVERIFY(CLanguageParser::FindString("IDS_Global_Information", strOut, QStringLiteral("Information")));
    QCOMPARE(strOut, information);
    QVERIFY(CLanguageParser::FindString("IDS_MainWnd_CutFileConflict_2", strOut, QString()));
    QCOMPARE(strOut, twoLines);
    // A key the tables leave out on purpose shows its default in both languages.
    QVERIFY(!CLanguageParser::FindString("IDS_TRS_PAUSE", strOut, QStringLiteral("Pause")));
    QCOMPARE(strOut, QStringLiteral("Pause"));
}

void TestLanguageParser::fontFamilyFollowsLanguage()
{
    CLanguageParser* pParser = CLanguageParser::GetInstance();
    const QStringList lstInstalled = QFontDatabase().families();

    QVERIFY(pParser->LoadStringFile(LANGUAGE_TYPE_CHS));
    const QString strChinese = pParser->CurrentLanguageTypeStr();
    QVERIFY2(lstInstalled.contains(strChinese, Qt::CaseInsensitive), qPrintable(strChinese));
    QVERIFY(QFontDatabase().writingSystems(strChinese).contains(QFontDatabase::SimplifiedChinese));
    if (lstInstalled.contains(QStringLiteral("Noto Sans CJK SC"))) {
        QCOMPARE(strChinese, QStringLiteral("Noto Sans CJK SC"));
    }

    QVERIFY(pParser->LoadStringFile(LANGUAGE_TYPE_EN));
    const QString strEnglish = pParser->CurrentLanguageTypeStr();
    QVERIFY2(lstInstalled.contains(strEnglish, Qt::CaseInsensitive), qPrintable(strEnglish));
    QVERIFY(strEnglish != strChinese);
}

void TestLanguageParser::lookupsWhileSwitching()
{
    // Library threads look texts up while the GUI thread switches the language.
    CLanguageParser* pParser = CLanguageParser::GetInstance();
    QVERIFY(pParser->LoadStringFile(LANGUAGE_TYPE_EN));
    std::atomic<bool> bStop(false);
    std::atomic<int> nUnexpected(0);
    const QString strChinese = QString::fromUtf8("\xe6\x8f\x90\xe9\x86\x92");
    std::thread reader([&] {
        while (!bStop) {
            QString strOut;
            CLanguageParser::FindString("IDS_Global_Information", strOut, QStringLiteral("Information"));
            if (strOut != QLatin1String("Hint") && strOut != strChinese) {
                ++nUnexpected;
            }
        }
    });
    for (int i = 0; i < 40; ++i) {
        pParser->LoadStringFile(i % 2 == 0 ? LANGUAGE_TYPE_CHS : LANGUAGE_TYPE_EN);
    }
    bStop = true;
    reader.join();
    QCOMPARE(nUnexpected.load(), 0);
}
