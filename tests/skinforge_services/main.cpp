// Runs the service suites of libSkinforge in one process.
#include "tst_globalcfghelper.h"
#include "tst_languageparser.h"
#include "tst_playhelper.h"

#include <QApplication>
#include <QtTest>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int nFailed = 0;
    {
        TestLanguageParser test;
        nFailed += QTest::qExec(&test, argc, argv);
    }
    {
        TestGlobalCfgHelper test;
        nFailed += QTest::qExec(&test, argc, argv);
    }
    {
        TestPlayHelper test;
        nFailed += QTest::qExec(&test, argc, argv);
    }
    return nFailed == 0 ? 0 : 1;
}
