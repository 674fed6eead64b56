// The window program's entry, run as a user runs it: without a display it says
// what is missing and how to run it, instead of Qt's abort.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace {

struct Finished {
    int exitCode = -1;
    QString out, err;
};

Finished runWindow(const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TARNWICK_WINDOW_PROGRAM), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QProcessEnvironment withoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

TEST(WindowEntry, WithoutADisplaySaysHowToRunIt) {
    QProcessEnvironment xcbOnly = withoutDisplay();
    xcbOnly.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (const QProcessEnvironment& environment : {withoutDisplay(), xcbOnly}) {
        const Finished run =
            runWindow({QStringLiteral("--root"), QStringLiteral("some-mac")}, environment);
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("no display"))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("xvfb-run tarnwick --root DIR")))
            << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("qt.qpa"))) << run.err.toStdString();
    }
}

TEST(WindowEntry, HelpAndAPlatformWithoutDisplayNeedNone) {
    const Finished help = runWindow({QStringLiteral("--help")}, withoutDisplay());
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("--root <DIR>"))) << help.out.toStdString();

    // Offscreen needs no display: the program goes on to the folder it was given.
    QProcessEnvironment offscreen = withoutDisplay();
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const Finished missingRoot =
        runWindow({QStringLiteral("--root"), QStringLiteral("no-such-folder-here")}, offscreen);
    EXPECT_EQ(missingRoot.exitCode, 2) << missingRoot.err.toStdString();
    EXPECT_FALSE(missingRoot.err.contains(QStringLiteral("no display")));
}

}  // namespace
