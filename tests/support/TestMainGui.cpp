// Test entry for widget tests; runs on the offscreen platform unless told otherwise.
#include <QApplication>

#include "TestRunResult.h"

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return orvTestRunResult(RUN_ALL_TESTS());
}
