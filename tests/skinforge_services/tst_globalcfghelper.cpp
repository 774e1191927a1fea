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
