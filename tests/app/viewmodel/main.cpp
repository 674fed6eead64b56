#include <QGuiApplication>
#include <QTest>

#include "AppFlowTest.h"
#include "AppListModelTest.h"
#include "EverydayFlowTest.h"
#include "LeftoverFlowTest.h"
#include "RealLibraryFlowTest.h"
#include "UserDataFlowTest.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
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
    return failures == 0 ? 0 : 1;
}
