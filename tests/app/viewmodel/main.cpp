#include <QGuiApplication>
#include <QTest>
#include <string>

#include "AppFlowTest.h"
#include "AppListModelTest.h"
#include "EverydayFlowTest.h"
#include "FullDiskAccessTest.h"
#include "LeftoverFlowTest.h"
#include "RealLibraryFlowTest.h"
#include "UserDataFlowTest.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == kFullDiskAccessProbeOption)
        return runFullDiskAccessProbe(argv[2]);
    int failures = 0;
    {
        AppFlowTest test;
        failures += QTest::qExec(&test, argc, argv);
    }
    {
        AppListModelTest test;
        failures += QTest::qExec(&test, argc, argv);
    }
    {
        LeftoverFlowTest test;
        failures += QTest::qExec(&test, argc, argv);
    }
    {
        EverydayFlowTest test;
        failures += QTest::qExec(&test, argc, argv);
    }
    {
        RealLibraryFlowTest test;
        failures += QTest::qExec(&test, argc, argv);
    }
    {
        UserDataFlowTest test;
        failures += QTest::qExec(&test, argc, argv);
    }
    {
        FullDiskAccessTest test;
        failures += QTest::qExec(&test, argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
