// Runs the partial-zoom and capture suites in one process.
#include <QApplication>
#include <QtTest>

#include "tst_capture.h"
#include "tst_partzoom.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int nFailed = 0;
    {
        TestPartZoom test;
        nFailed += QTest::qExec(&test, argc, argv);
    }
    {
        TestCapture test;
        nFailed += QTest::qExec(&test, argc, argv);
    }
    return nFailed == 0 ? 0 : 1;
}
