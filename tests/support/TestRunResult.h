#pragma once
// Exit status of a test run. Under CTest each suite is one process: when
// ORV_TEST_SKIP_CODE is set, a run that failed nothing but skipped a test answers that
// code, so the skip shows in CTest's summary instead of passing unseen.
#include <QtGlobal>

#include <gtest/gtest.h>

inline int orvTestRunResult(int gtestResult)
{
    const auto *unit = ::testing::UnitTest::GetInstance();
    if (gtestResult != 0 || unit->skipped_test_count() == 0)
        return gtestResult;
    bool ok = false;
    const int skipCode = qEnvironmentVariableIntValue("ORV_TEST_SKIP_CODE", &ok);
    return ok ? skipCode : gtestResult;
}
