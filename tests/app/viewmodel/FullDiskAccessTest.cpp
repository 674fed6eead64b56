/*
 * Runs a probe in a child process as an unprivileged user and checks the report it prints. The
 * test builds a simulated Mac with Mail and Safari data and runs the probe twice: once with every
 * folder readable, and once after chmod 0 on ~/Library/Mail. runFullDiskAccessProbe is the child's
 * side: it opens the same root, waits for the check, prints the published warning state, then
 * dismisses the warning and prints again.
 */
#include "FullDiskAccessTest.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <string>
#include <variant>

#include "ChildProcessTest.h"
#include "ViewModelFixture.h"
#include "app/viewmodel/TarnwickViewModel.h"
#include "core/system/CommandRunner.h"
#include "platform/Host.h"

using namespace tarnwick;
using namespace tarnwick::app;
using namespace tarnwick::testing;

// Returns 2 when the simulated host cannot be opened, which the parent reports as a nonzero exit
// with the child's stderr.
int runFullDiskAccessProbe(const char* root) {
    auto opened = openSimulatedHost(root);
    const Host* host = std::get_if<Host>(&opened);
    if (!host) return 2;
    TarnwickViewModel vm(*host, libraryOperations());
    QSignalSpy changed(&vm, &TarnwickViewModel::fullDiskAccessWarningChanged);
    // The check runs beside the first discovery; when both are done it has answered.
    vm.waitForBackgroundWork();
    QCoreApplication::processEvents();
    // A signal sent during the drained work is already in the spy. Otherwise it waits up to 2 s;
    // if nothing comes, the count stays 0.
    if (changed.isEmpty()) changed.wait(2000);
    const QVariantMap info = vm.fullDiskAccessWarningInfo();
    // One value per line, so the parent can match whole lines such as "warning=1 signals=1".
    std::printf("warning=%d signals=%d\nfolder=%s\nsettings=%s\nmessage=%s\n",
                vm.hasFullDiskAccessWarning() ? 1 : 0, static_cast<int>(changed.count()),
                qPrintable(info.value("folder").toString()),
                qPrintable(info.value("settingsPath").toString()),
                qPrintable(info.value("message").toString()));
    // Dismissing must clear the warning, which is checked through after-dismiss.
    vm.dismissFullDiskAccessWarning();
    std::printf("after-dismiss=%d\n", vm.hasFullDiskAccessWarning() ? 1 : 0);
    return 0;
}

namespace {

// What the probe prints on a fresh view model, run as the unprivileged user.
std::string probeAsUnprivilegedUser(const BuiltMac& mac) {
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    std::string printed;
    // runAsUnprivilegedUser hands back the lambda's string as outcome.message. The probe: prefix
    // tells a real probe result from a failure reported by the child machinery.
    const ChildOutcome outcome = runAsUnprivilegedUser([&]() -> std::string {
        // The timeout is in seconds, so kLibraryWaitMs is divided by 1000.
        const CommandResult run = CommandRunner::run(self, {kFullDiskAccessProbeOption, mac.root()},
                                                     kLibraryWaitMs / 1000);
        if (run.exitCode != 0)
            return "probe: exit " + std::to_string(run.exitCode) + "\n" + run.stderr;
        // The child's text reaches the test through its message.
        return "probe:" + run.stdout;
    });
    // rfind at position 0 tests whether the message starts with "probe:", and substr(6) drops
    // those six characters.
    if (outcome.message.rfind("probe:", 0) != 0) return "failed: " + outcome.message;
    return outcome.message.substr(6);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

void FullDiskAccessTest::aRefusedGuardedFolderShowsOneDismissableWarning() {
    // The check needs a non-root user, because root reads every folder whatever its mode.
    if (auto reason = unprivilegedUserUnavailable()) QSKIP(reason->c_str());
    BuiltMac mac({{"apps", {appEntry("Alpha", "com.alphaworks.alpha")}},
                  {"files",
                   {{{"path", "~/Library/Mail/V10/MailData/Envelope Index"}, {"content", "mail"}},
                    {{"path", "~/Library/Safari/History.db"}, {"content", "history"}}}}});

    // Access is fine: nothing is published, nothing is shown.
    const std::string fine = probeAsUnprivilegedUser(mac);
    QVERIFY2(contains(fine, "warning=0 signals=0\n"), fine.c_str());

    // Without Full Disk Access macOS refuses the guarded folders to the user.
    const std::string mail = mac.host().homePath("Library/Mail");
    // Mode 0 makes the folder unreadable to the unprivileged child. The mode is restored right
    // after the probe so the tree is readable again.
    QCOMPARE(::chmod(mail.c_str(), 0), 0);
    const std::string refused = probeAsUnprivilegedUser(mac);
    ::chmod(mail.c_str(), 0755);
    // A refused folder gives exactly one warning signal, and the report names only the Mail
    // folder.
    QVERIFY2(contains(refused, "warning=1 signals=1\n"), refused.c_str());
    QVERIFY2(contains(refused, "folder=~/Library/Mail\n"), refused.c_str());
    QVERIFY2(
        contains(refused,
                 "settings=System Settings \u203A Privacy & Security \u203A Full Disk Access\n"),
        refused.c_str());
    QVERIFY2(contains(refused, "message=macOS refused reading ~/Library/Mail: "), refused.c_str());
    QVERIFY2(contains(refused, "after-dismiss=0\n"), refused.c_str());
}
