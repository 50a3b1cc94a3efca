// Test entry for libraries without widgets: a QCoreApplication so that signals,
// timers and queued calls work.
#include <QCoreApplication>

#include "TestRunResult.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return orvTestRunResult(RUN_ALL_TESTS());
}
