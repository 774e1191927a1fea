#include "tst_globalcfghelper.h"

#include "GlobalCfgHelper.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

bool WriteBytes(const QString& strPath, const QByteArray& baContent)
{
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly) && file.write(baContent) == baContent.size();
}

QByteArray ReadBytes(const QString& strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TestGlobalCfgHelper::roundTrip_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("language");
    QTest::newRow("Chinese") << "plain" << 1;
    QTest::newRow("English") << "plain" << 2;
    QTest::newRow("blanks and quotes in folder") << "a  \"quoted\" 'dir'" << 1;
    QTest::newRow("non-ASCII folder") << QString::fromUtf8("录像 目录") << 1;
    QTest::newRow("leading blank in folder") << "  lead" << 2;
}

void TestGlobalCfgHelper::roundTrip()
{
    QFETCH(QString, folder);
    QFETCH(int, language);
    QVERIFY(QDir(m_dir.path()).mkpath(folder));
    const QString strPath = m_dir.filePath(folder + QStringLiteral("/GlobalConfig.xml"));
    AllGlobalConfig stWritten;
    stWritten.nLanguage = language;
    QVERIFY(GlobalCfgHelper::WriteConfigFile(strPath, &stWritten));
    AllGlobalConfig stRead;
    stRead.nLanguage = language == 1 ? 2 : 1;
    GlobalCfgHelper helper;
    QVERIFY(helper.ReadConfigFile(strPath, &stRead));
    QCOMPARE(stRead.nLanguage, language);
}

void TestGlobalCfgHelper::writtenLayout()
{
    const QString strPath = m_dir.filePath(QStringLiteral("layout.xml"));
    AllGlobalConfig stConfig;
    stConfig.nLanguage = 1;
    QVERIFY(GlobalCfgHelper::WriteConfigFile(strPath, &stConfig));
    QCOMPARE(ReadBytes(strPath),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                        "<GlobalConfig>\n"
                        "    <Language>1</Language>\n"
                        "</GlobalConfig>\n"));
}

void TestGlobalCfgHelper::badFileKeepsPreset_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("readable");
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("not XML") << QByteArray("Language=1") << false;
    QTest::newRow("truncated") << QByteArray("<?xml version=\"1.0\" ?>\n<GlobalConfig>\n    <Language>1</Lang")
                               << false;
    QTest::newRow("other root") << QByteArray("<Config><Language>1</Language></Config>") << false;
    QTest::newRow("no Language") << QByteArray("<GlobalConfig><Lang>1</Lang></GlobalConfig>") << false;
    QTest::newRow("empty Language") << QByteArray("<GlobalConfig><Language /></GlobalConfig>") << false;
    QTest::newRow("letters") << QByteArray("<GlobalConfig><Language>abc</Language></GlobalConfig>") << false;
    QTest::newRow("number with letters") << QByteArray("<GlobalConfig><Language>1abc</Language></GlobalConfig>")
                                         << false;
    QTest::newRow("unknown language") << QByteArray("<GlobalConfig><Language>3</Language></GlobalConfig>") << false;
    QTest::newRow("negative") << QByteArray("<GlobalConfig><Language>-1</Language></GlobalConfig>") << false;
    QTest::newRow("huge file") << (QByteArray("<GlobalConfig><Language>1</Language>") + QByteArray(1 << 20, ' ')
                                   + QByteArray("</GlobalConfig>"))
                               << false;
    QTest::newRow("blanks around value") << QByteArray("<GlobalConfig><Language> 1 </Language></GlobalConfig>") << true;
    QTest::newRow("unknown elements skipped")
        << QByteArray("<GlobalConfig><Theme>dark</Theme><Language>1</Language></GlobalConfig>") << true;
}

void TestGlobalCfgHelper::badFileKeepsPreset()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, readable);
    const QString strPath = m_dir.filePath(QStringLiteral("bad.xml"));
    QVERIFY(WriteBytes(strPath, content));
    AllGlobalConfig stConfig;
    stConfig.nLanguage = 2;
    QCOMPARE(GlobalCfgHelper::ReadConfigFile(strPath, &stConfig), readable);
    QCOMPARE(stConfig.nLanguage, readable ? 1 : 2);
    // Reading never repairs or rewrites the file.
    QCOMPARE(ReadBytes(strPath), content);
}

void TestGlobalCfgHelper::missingFileKeepsPreset()
{
    AllGlobalConfig stConfig;
    stConfig.nLanguage = 1;
    QVERIFY(!GlobalCfgHelper::ReadConfigFile(m_dir.filePath(QStringLiteral("none/GlobalConfig.xml")), &stConfig));
    QCOMPARE(stConfig.nLanguage, 1);
    QVERIFY(!GlobalCfgHelper::ReadConfigFile(QString(), &stConfig));
    QVERIFY(!GlobalCfgHelper::ReadConfigFile(m_dir.path(), &stConfig)); // a folder
    QCOMPARE(stConfig.nLanguage, 1);
    QVERIFY(!GlobalCfgHelper::ReadConfigFile(m_dir.filePath(QStringLiteral("x.xml")), nullptr));
}

void TestGlobalCfgHelper::writeFailures()
{
    AllGlobalConfig stConfig;
    QVERIFY(!GlobalCfgHelper::WriteConfigFile(m_dir.filePath(QStringLiteral("no/such/folder/GlobalConfig.xml")),
                                              &stConfig));
    QVERIFY(!GlobalCfgHelper::WriteConfigFile(m_dir.filePath(QStringLiteral("x.xml")), nullptr));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("x.xml"))));
    QVERIFY(!GlobalCfgHelper::WriteConfigFile(QString(), &stConfig));
}

void TestGlobalCfgHelper::writeReplacesWholeFile()
{
    const QString strFolder = m_dir.filePath(QStringLiteral("replace"));
    QVERIFY(QDir().mkpath(strFolder));
    const QString strPath = strFolder + QStringLiteral("/GlobalConfig.xml");
    QVERIFY(WriteBytes(strPath, QByteArray(4096, 'x')));
    AllGlobalConfig stConfig;
    stConfig.nLanguage = 1;
    QVERIFY(GlobalCfgHelper::WriteConfigFile(strPath, &stConfig));
    QVERIFY(!ReadBytes(strPath).contains("xxxx"));
    // No temporary file is left beside it.
    QCOMPARE(QDir(strFolder).entryList(QDir::Files | QDir::Hidden), QStringList(QStringLiteral("GlobalConfig.xml")));
}

void TestGlobalCfgHelper::frameBudget_data()
{
    QTest::addColumn<QByteArray>("budget"); // the element's text; null: no element
    QTest::addColumn<int>("expected");      // 0: not set
    QTest::newRow("none") << QByteArray() << 0;
    QTest::newRow("set") << QByteArray("256") << 256;
    QTest::newRow("blanks around value") << QByteArray(" 1024 ") << 1024;
    QTest::newRow("lowest") << QByteArray("64") << 64;
    QTest::newRow("highest") << QByteArray("65536") << 65536;
    QTest::newRow("below lowest") << QByteArray("63") << 0;
    QTest::newRow("above highest") << QByteArray("65537") << 0;
    QTest::newRow("beyond int") << QByteArray("4294967552") << 0;
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("negative") << QByteArray("-512") << 0;
    QTest::newRow("with unit") << QByteArray("512MB") << 0;
    QTest::newRow("letters") << QByteArray("lots") << 0;
    QTest::newRow("empty") << QByteArray("") << 0;
}

// The budget is optional: whatever it holds, the language is still read.
void TestGlobalCfgHelper::frameBudget()
{
    QFETCH(QByteArray, budget);
    QFETCH(int, expected);
    QByteArray content("<GlobalConfig><Language>1</Language>");
    if (!budget.isNull())
        content += "<DecodedFrameBudgetMB>" + budget + "</DecodedFrameBudgetMB>";
    content += "</GlobalConfig>";
    const QString strPath = m_dir.filePath(QStringLiteral("budget.xml"));
    QVERIFY(WriteBytes(strPath, content));
    AllGlobalConfig stConfig;
    stConfig.nDecodedFrameBudgetMb = 777;
    QVERIFY(GlobalCfgHelper::ReadConfigFile(strPath, &stConfig));
    QCOMPARE(stConfig.nLanguage, 1);
    QCOMPARE(stConfig.nDecodedFrameBudgetMb, expected);
}

void TestGlobalCfgHelper::frameBudgetWritten()
{
    const QString strPath = m_dir.filePath(QStringLiteral("budget-layout.xml"));
    AllGlobalConfig stConfig;
    stConfig.nLanguage = 2;
    stConfig.nDecodedFrameBudgetMb = 1024;
    QVERIFY(GlobalCfgHelper::WriteConfigFile(strPath, &stConfig));
    QCOMPARE(ReadBytes(strPath),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                        "<GlobalConfig>\n"
                        "    <Language>2</Language>\n"
                        "    <DecodedFrameBudgetMB>1024</DecodedFrameBudgetMB>\n"
                        "</GlobalConfig>\n"));
    AllGlobalConfig stRead;
    QVERIFY(GlobalCfgHelper::ReadConfigFile(strPath, &stRead));
    QCOMPARE(stRead.nDecodedFrameBudgetMb, 1024);
}
