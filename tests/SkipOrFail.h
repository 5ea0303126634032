#pragma once

#include <QTest>

// A test that cannot run for a missing tool, service or privilege is skipped
// on a developer's machine, but fails under CI (CI=true), where the test
// command installs and starts everything the tests need: a skip there would
// hide a missing install step behind a green run.
#define SKIP_OR_FAIL(message)                                                                                          \
    do {                                                                                                               \
        if (qEnvironmentVariable("CI") == QLatin1String("true"))                                                       \
            QFAIL(message);                                                                                            \
        else                                                                                                           \
            QSKIP(message);                                                                                            \
    } while (false)
