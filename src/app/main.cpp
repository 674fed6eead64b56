// tarnwick [--root DIR]: the window, on this system or on the simulated Mac at DIR.
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <cstdio>
#include <variant>

#include "app/AppEngine.h"
#include "app/probe/UiStateProbe.h"

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Tarnwick"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Removes applications and their leftovers."));
    parser.addHelpOption();
    const QCommandLineOption rootOption(
        QStringLiteral("root"), QStringLiteral("Manage the simulated Mac whose root folder is DIR."),
        QStringLiteral("DIR"));
    parser.addOption(rootOption);
    if (!parser.parse(application.arguments())) {
        std::fprintf(stderr, "tarnwick: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "tarnwick: unexpected argument %s; usage: tarnwick [--root DIR]\n",
                     qPrintable(parser.positionalArguments().first()));
        return 2;
    }

    auto opened = tarnwick::openHost(parser.value(rootOption).toStdString());
    if (auto* error = std::get_if<tarnwick::HostOpenError>(&opened)) {
        std::fprintf(stderr, "tarnwick: %s\n", error->message.c_str());
        return 2;
    }
    tarnwick::app::AppEngine engine(std::get<tarnwick::Host>(opened), tarnwick::app::libraryOperations());
    if (!engine.loadMainWindow()) return 1;
    tarnwick::app::UiStateProbe::installIfRequested(engine.engine());
    return application.exec();
}
