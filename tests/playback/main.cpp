// Runs the play-window suites in one process.
#include <QApplication>
#include <QtTest>

#include "tst_dlgshow.h"
#include "tst_downsampler.h"
#include "tst_playlogic.h"
#include "tst_playwnd.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int nFailed = 0;
    {
        TestPlayLogic test;
        nFailed += QTest::qExec(&test, argc, argv);
    }
    {
        TestDownSampler test;
        nFailed += QTest::qExec(&test, argc, argv);
    }
    {
        TestPlayWnd test;
        nFailed += QTest::qExec(&test, argc, argv);
    }
    {
        TestDlgShow test;
        nFailed += QTest::qExec(&test, argc, argv);
    }
    return nFailed == 0 ? 0 : 1;
}
