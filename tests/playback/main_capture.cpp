// Runs the partial-zoom and capture suites in one process.
#include <QApplication>

#include "TestMain.h"
#include "tst_capture.h"
#include "tst_partzoom.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return ExecTestClasses<TestPartZoom, TestCapture>(argc, argv);
}
