#pragma once

#include "app/application.h"

#include <QTest>

// The main of a window test: the process and the application prepared as the program
// prepares them, then Qt Test's run of `TestObject`'s test functions.
#define BRENVIK_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char** argv) {                                                              \
        const brenvik::PreparedApplication prepared(argc, argv);                                   \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
