// The views, state by state, with Qt Quick Test: each test enters a state on a
// fresh view model over a copy of the demo Mac and looks at the controls.
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>
#include <fstream>
#include <memory>

#include "BuiltMac.h"
#include "app/AppEngine.h"
#include "app/screenshots/StateDriver.h"

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        std::ifstream description(TARNWICK_DEMO_DESCRIPTION);
        mac_ = std::make_unique<tarnwick::testing::BuiltMac>(nlohmann::json::parse(description));
        driver_ = std::make_unique<tarnwick::app::StateDriver>(mac_->host());
        tarnwick::app::AppEngine::prepareEngine(*engine);
        engine->rootContext()->setContextProperty("driver", driver_.get());
        engine->rootContext()->setContextProperty("macRoot", QString::fromStdString(mac_->root()));
    }
    void cleanupTestCase() {
        driver_.reset();
        mac_.reset();
    }

  private:
    std::unique_ptr<tarnwick::testing::BuiltMac> mac_;
    std::unique_ptr<tarnwick::app::StateDriver> driver_;
};

QUICK_TEST_MAIN_WITH_SETUP(tarnwick_views, Setup)

#include "main.moc"
