#pragma once

#include <QObject>
#include <QTemporaryDir>

class TestLanguageParser : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();

    void lookupFromTable_data();
    void lookupFromTable();
    void noParserGivesDefault();
    void parserWithoutTableGivesDefault();
    void switchingLanguageReloads();
    void brokenTableShowsDefaults_data();
    void brokenTableShowsDefaults();
    void compiledTables_data();
    void compiledTables();
    void fontFamilyFollowsLanguage();
    void lookupsWhileSwitching();

private:
    QString WriteTable(const QString& strName, const QByteArray& baContent);

    QTemporaryDir m_dir;
};
