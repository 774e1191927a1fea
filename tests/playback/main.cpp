// Runs the play-window suites in one process.
#include <QApplication>

#include "TestMain.h"
#include "tst_dlgshow.h"
#include "tst_downsampler.h"
#include "tst_playlogic.h"
#include "tst_playwnd.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return ExecTestClasses<TestPlayLogic, TestDownSampler, TestPlayWnd, TestDlgShow>(argc, argv);
}
