// Runs the service suites of libSkinforge in one process.
#include "TestMain.h"
#include "tst_globalcfghelper.h"
#include "tst_languageparser.h"
#include "tst_playhelper.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return ExecTestClasses<TestLanguageParser, TestGlobalCfgHelper, TestPlayHelper>(argc, argv);
}
