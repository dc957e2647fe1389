// Waiting checks for QtTest cases: the condition is polled with events handled in between, up to
// the timeout in milliseconds, and then checked once more as QVERIFY and QCOMPARE check it.
// Qt's own QTRY_* macros convert their timeout inside the calling file, and from Qt 6.8 on that
// conversion warns under -Wconversion; these wait through QTest::qWaitFor instead.
#pragma once

#include <QTest>

#define OHM_TRY_VERIFY(expr, timeout_ms)                                          \
  do {                                                                            \
    (void)QTest::qWaitFor([&] { return static_cast<bool>(expr); }, (timeout_ms)); \
    QVERIFY(expr);                                                                \
  } while (false)

#define OHM_TRY_COMPARE(actual, expected, timeout_ms)                            \
  do {                                                                           \
    (void)QTest::qWaitFor([&] { return (actual) == (expected); }, (timeout_ms)); \
    QCOMPARE(actual, expected);                                                  \
  } while (false)
