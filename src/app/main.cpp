// tarnwick [--root DIR]: the window, on this system or on the simulated Mac at DIR.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <variant>

#include "app/AppEngine.h"
#include "app/probe/UiStateProbe.h"

namespace {

void describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("Removes applications and their leftovers."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("root"),
                      QStringLiteral("Manage the simulated Mac whose root folder is DIR."),
                      QStringLiteral("DIR")});
}

bool asksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-h" || argument == "--help" || argument == "-?" ||
            argument == "--help-all")
            return true;
    }
    return false;
}

bool isSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// Qt stops the whole program with a message of its own when the platform plug-in
// it picks finds no display; say what is missing before that can happen.
std::optional<QString> missingDisplay(int argc, char** argv) {
#if defined(Q_OS_MACOS) || defined(Q_OS_WIN)
    (void)argc;
    (void)argv;
    return std::nullopt;
#else
    QString platforms = qEnvironmentVariable("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "-platform" || std::string_view(argv[i]) == "--platform")
            platforms = QString::fromLocal8Bit(argv[i + 1]);
    const QStringList wanted = platforms.isEmpty()
                                   ? QStringList{QStringLiteral("xcb"), QStringLiteral("wayland")}
                                   : platforms.split(u';', Qt::SkipEmptyParts);
    for (QString name : wanted) {
        name = name.section(u':', 0, 0);  // "xcb:option=value"
        if (name == u"xcb"                ? isSet("DISPLAY")
            : name.startsWith(u"wayland") ? isSet("WAYLAND_DISPLAY")
                                          : true)
            return std::nullopt;
    }
    return QStringLiteral(
        "tarnwick: there is no display to open the window on (neither DISPLAY nor "
        "WAYLAND_DISPLAY is set).\n"
        "Run it in a graphical session, or under a virtual X server:\n"
        "    xvfb-run tarnwick --root DIR\n"
        "Everything the window does is also a command of tarnwick-cli, which needs no display.\n");
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (asksForHelp(argc, argv)) {
        QCoreApplication application(argc, argv);
        QCommandLineParser parser;
        describe(parser);
        parser.process(application);  // prints the help and ends the program
        return 0;
    }
    if (const auto problem = missingDisplay(argc, argv)) {
        std::fputs(qPrintable(*problem), stderr);
        return 1;
    }

    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Tarnwick"));

    QCommandLineParser parser;
    describe(parser);
    if (!parser.parse(application.arguments())) {
        std::fprintf(stderr, "tarnwick: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "tarnwick: unexpected argument %s; usage: tarnwick [--root DIR]\n",
                     qPrintable(parser.positionalArguments().first()));
        return 2;
    }

    auto opened = tarnwick::openHost(parser.value(QStringLiteral("root")).toStdString());
    if (auto* error = std::get_if<tarnwick::HostOpenError>(&opened)) {
        std::fprintf(stderr, "tarnwick: %s\n", error->message.c_str());
        return 2;
    }
    tarnwick::app::AppEngine engine(std::get<tarnwick::Host>(opened),
                                    tarnwick::app::libraryOperations());
    if (!engine.loadMainWindow()) return 1;
    tarnwick::app::UiStateProbe::installIfRequested(engine.engine());
    return application.exec();
}
