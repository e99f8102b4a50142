#pragma once
// Bounded waits that report to GoogleTest (QtTest's QTRY_* macros report to QtTest only, so a
// failed wait would pass silently inside a gtest test).

#include <QTest>
#include <gtest/gtest.h>

// Processes events until `cond` holds, for at most `ms` milliseconds; fails the test otherwise.
#define ORVAN_WAIT_FOR(cond, ms) \
    ASSERT_TRUE(QTest::qWaitFor([&]() { return static_cast<bool>(cond); }, ms)) << "waited for: " #cond
