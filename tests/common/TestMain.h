// A test program that runs several QtTest classes in one process (one QApplication), in order,
// each built just before its run and gone before the next starts.
#pragma once

#include <QtTest>

template <typename... TestClasses> int ExecTestClasses(int argc, char** argv)
{
    int nFailed = 0;
    const auto exec = [&](auto* pTag) {
        std::remove_pointer_t<decltype(pTag)> test;
        nFailed += QTest::qExec(&test, argc, argv);
    };
    (exec(static_cast<TestClasses*>(nullptr)), ...);
    return nFailed == 0 ? 0 : 1;
}
