// System tools whose answers were cut short or carry lines forged by names
// they print as they are. Nothing may be planned, found or removed from such
// an answer that the honest answer would not give.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "BuiltMac.h"
#include "TreeSnapshot.h"
#include "core/inspector/AppInspector.h"
#include "core/orphans/KeychainTraces.h"
#include "core/orphans/LaunchServicesTraces.h"
#include "core/orphans/OrphanScanner.h"
#include "core/planner/ArtifactScanner.h"
#include "core/remover/OrphanRemoval.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::BuiltMac;
using testing::TreeSnapshot;

// Replaces the Mac's `macTool` with a bash script running `body`, in which
// `standin ARGS…` runs the original stand-in as that tool.
void wrapTool(const BuiltMac& mac, const std::string& macTool, const std::string& body) {
    // The tool is looked up under the built Mac's root, so the real system tool is never touched.
    const std::string path = mac.path(macTool);
    // Naming the saved copy by a hash of the tool path keeps each wrapped tool's copy apart in the
    // one scratch folder.
    const std::string original =
        mac.scratch() / ("standin" + std::to_string(std::hash<std::string>{}(macTool)));
    // The copy is made only the first time, so wrapping a tool again still runs the copy of the
    // original and not the previous wrapper script; canonical follows any link at the tool's path
    // to the file itself.
    if (!fs::exists(original)) fs::copy_file(fs::canonical(path), original);
    fs::remove(path);
    // `exec -a "$0"` runs the saved copy under the wrapper's own name, so it answers as the tool;
    // the subshell keeps that exec from replacing the script, and what `body` does after calling
    // standin still runs.
    std::ofstream(path) << "#!/bin/bash\nstandin() { ( exec -a \"$0\" '" << original
                        << "' \"$@\" ); }\n"
                        << body << "\n";
    ::chmod(path.c_str(), 0755);
}

// More than the command runner keeps of a stream, so the answer is cut there;
// the tool then says 0 to being ended.
const std::string kFloodOfLineFeeds =
    "  trap 'exit 0' TERM\n  head -c 70000000 /dev/zero | tr '\\0' '\\n'\n  exit 0\n";

// Duplicates collapse, and the set's sorted order is what isSubset below needs.
std::set<std::string> pathsOf(const std::vector<OrphanItem>& items) {
    std::set<std::string> paths;
    for (const OrphanItem& item : items) paths.insert(item.path);
    return paths;
}

// std::includes needs both ranges sorted, which std::set ensures; an empty part is always a
// subset, so finding nothing passes.
bool isSubset(const std::set<std::string>& part, const std::set<std::string>& whole) {
    return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
}

const OrphanScanner::VendorSeed kAcme{"com.acme", "acme", {"sync"}, {}};

// The first argument handed to the callback is ignored; only the items are kept, in the order the
// scan reports them.
std::vector<OrphanItem> keychainItems(const BuiltMac& mac) {
    std::vector<OrphanItem> items;
    OrphanScanner::scanLoginKeychainTraces(
        mac.host(), {kAcme}, [&](const std::string&, OrphanItem item) { items.push_back(item); });
    return items;
}

TEST(HostileToolAnswers, AKeychainListingCutInsideAnItemFindsAndDeletesNothing) {
    BuiltMac mac({{"user", "alex"},
                  {"keychainItems",
                   {{{"class", "genericPassword"},
                     {"label", "Acme Sync"},
                     {"service", "com.acme.sync.token"},
                     {"account", "alex"}}}}});
    // The honest listing is read before any wrapping, so it is the baseline every cut listing is
    // compared with.
    const std::vector<OrphanItem> honest = keychainItems(mac);
    ASSERT_EQ(honest.size(), 1u);
    ASSERT_EQ(honest[0].payload.at(OrphanPayloadKey::identityExact), "true");

    // The listing stops after the item's label and runs past the kept output,
    // or a process the tool leaves behind holds it open; deletions still reach
    // the keychain.
    const std::string cutListings[] = {
        "standin \"$@\" | sed '/\"acct\"<blob>/,$d'\n" + kFloodOfLineFeeds,
        "(exec sleep 30) & standin \"$@\"\n",
    };
    for (const std::string& listing : cutListings) {
        wrapTool(mac, "/usr/bin/security",
                 "if [ \"$1\" = dump-keychain ]; then\n" + listing + "fi\nstandin \"$@\"");
        // A cut listing may lose the item, but it must never yield a path the honest listing
        // lacked.
        EXPECT_TRUE(isSubset(pathsOf(keychainItems(mac)), pathsOf(honest))) << listing;

        const TreeSnapshot before = TreeSnapshot::take(mac.root());
        // The honest item is passed on purpose: the removal has to refuse because its own listing
        // cannot confirm the item, not because the item was never found.
        const RemovalReport report =
            SafetyRemover::trashOrphanItems(mac.host(), {honest[0]}, false);
        ASSERT_EQ(report.actions.size(), 1u);
        EXPECT_FALSE(report.actions[0].succeeded) << report.actions[0].detail;
        EXPECT_EQ(report.actions[0].detail,
                  "Could not list the login keychain to confirm the item");
        // An empty string from differences means no entry under the Mac's root was added, removed
        // or changed.
        EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");
    }
}

std::vector<OrphanItem> registrationItems(const BuiltMac& mac) {
    std::vector<OrphanItem> items;
    // Only registration items are kept; any other kinds the scan reports do not bear on this test.
    OrphanScanner::scanLaunchServicesTraces(
        mac.host(), {kAcme}, {}, [&](const std::string&, OrphanItem item) {
            if (item.kind == OrphanItemKind::launchServicesRegistration) items.push_back(item);
        });
    return items;
}

// Each item's payload holds a JSON array of paths under pathsJSON; the arrays of all items are
// merged into one set, and at throws if an item lacks the key.
std::set<std::string> stalePaths(const std::vector<OrphanItem>& items) {
    std::set<std::string> paths;
    for (const OrphanItem& item : items)
        for (const auto& path : json::parse(item.payload.at(OrphanPayloadKey::pathsJSON)))
            paths.insert(path.get<std::string>());
    return paths;
}

TEST(HostileToolAnswers, ARegistrationDumpCutInsideAPathGivesNoStaleRegistration) {
    // Acme Viewer is installed but Acme Sync is only registered, so the honest answer names just
    // Acme Sync as stale.
    BuiltMac mac({{"apps", {{{"path", "/Applications/Acme Viewer.app"}}}},
                  {"launchServicesRegistrations", {{{"path", "/Applications/Acme Sync.app"}}}}});
    const auto honest = stalePaths(registrationItems(mac));
    ASSERT_EQ(honest, std::set<std::string>{"/Applications/Acme Sync.app"});

    // The cut leaves "/Applications/Acme Vi", which names nothing on disk.
    wrapTool(mac,
             "/System/Library/Frameworks/CoreServices.framework/Frameworks/"
             "LaunchServices.framework/Support/lsregister",
             "if [ \"$1\" = -dump ]; then\n"
             "  standin \"$@\" | awk '/Acme Viewer/ { sub(/Viewer.*/, \"Vi\"); print; exit } "
             "{ print }'\n" +
                 kFloodOfLineFeeds + "fi\nstandin \"$@\"");
    // The truncated "/Applications/Acme Vi" must not count as stale even though nothing exists at
    // that path.
    EXPECT_TRUE(isSubset(stalePaths(registrationItems(mac)), honest));
}

std::set<std::string> scannedPaths(const BuiltMac& mac) {
    std::set<std::string> paths;
    // Every group's items are flattened into one set, so the check below covers all kinds of
    // orphan at once.
    for (const OrphanGroup& group : OrphanScanner::scan(mac.host()).groups)
        for (const OrphanItem& item : group.items) paths.insert(item.path);
    return paths;
}

TEST(HostileToolAnswers, AReceiptListCutInsideAnIdentifierGivesNoReceipt) {
    BuiltMac mac({{"receipts", {{{"id", "com.acme.pkg.sync"}}, {{"id", "com.zenith.toolkit"}}}},
                  {"directories", {{{"path", "~/Library/Caches/com.acme.pkg.sync.cache"}}}}});
    const auto honest = scannedPaths(mac);
    // The zenith receipt has no matching files, so its "pkg:" entry is what a cut identifier such
    // as "com.zenith.too" could turn into a false receipt.
    ASSERT_TRUE(honest.contains("pkg:com.zenith.toolkit"));

    wrapTool(
        mac, "/usr/sbin/pkgutil",
        "if [ \"$1\" = --pkgs ]; then\n"
        "  standin \"$@\" | awk '/com.zenith/ { printf \"com.zenith.too\"; exit } { print }'\n" +
            kFloodOfLineFeeds + "fi\nstandin \"$@\"");
    EXPECT_TRUE(isSubset(scannedPaths(mac), honest));
}

// A stand-in for pkgutil that prints the path it is asked about as it is.
constexpr const char* kVerbatimPkgutil =
    "if [ \"$1\" = --file-info ]; then printf 'volume: /\\npath: %s\\n' \"$2\"; fi";

// Every case uses the same bundle identifier and name; only the path and the signature differ
// between cases.
json acmeApp(const std::string& path, json signature) {
    return {{"path", path},
            {"info", {{"CFBundleIdentifier", "com.acme.app"}, {"CFBundleName", "Acme"}}},
            {"signature", std::move(signature)}};
}

TEST(HostileToolAnswers, APathOrSigningIdentifierWithALineBreakForgesNoReceiptOrTeam) {
    const std::string honestPath = "/Applications/Acme.app";
    struct Case {
        const char* name;
        std::string path;
        json signature;
    };
    const Case cases[] = {
        {"honest", honestPath, {{"teamIdentifier", "ACMETEAM01"}}},
        {"a path holding lines",
         "/Applications/Acme\npkgid: com.victim.pkg\nTeamIdentifier=VICTIM0001\n.app",
         {{"teamIdentifier", "ACMETEAM01"}}},
        {"an unsigned bundle's path holding lines",
         "/Applications/Acme\nTeamIdentifier=VICTIM0001\n.app",
         {{"state", "unsigned"}}},
        {"a signing identifier holding a line",
         honestPath,
         {{"teamIdentifier", "ACMETEAM01"},
          {"identifier", "com.acme.app\nTeamIdentifier=VICTIM0001"}}},
    };
    // Each bundle is built under a plain placeholder name and moved to its case's path only during
    // that case's own turn.
    json apps = json::array();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        apps.push_back(
            acmeApp("/Applications/Placeholder" + std::to_string(i) + ".app", cases[i].signature));
    // The VICTIM0001 container is what a forged team identifier would add to the plan; the
    // ACMETEAM01 one is what the honest team finds.
    BuiltMac mac({{"apps", apps},
                  {"files",
                   {{{"path", "~/Library/Group Containers/ACMETEAM01.com.acme.shared/a"}},
                    {{"path", "~/Library/Group Containers/VICTIM0001.com.victim.acme/b"}}}}});
    // Because the path is echoed verbatim, a line break inside it reaches the parser as extra
    // lines such as a forged "pkgid:".
    wrapTool(mac, "/usr/sbin/pkgutil", kVerbatimPkgutil);

    std::set<std::string> honestArtifacts;
    // Case 0 must run first, since it fills honestArtifacts, which every later case is checked
    // against.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string placeholder =
            mac.path("/Applications/Placeholder" + std::to_string(i) + ".app");
        const std::string app = mac.path(c.path);
        fs::rename(placeholder, app);
        const AppInspection inspection = AppInspector::inspect(mac.host(), app);
        const AdvisoryEvidence evidence =
            ArtifactScanner::collectAdvisoryEvidence(mac.host(), inspection);
        EXPECT_TRUE(evidence.pkgReceipts.empty()) << c.name << ": " << evidence.pkgReceipts[0];
        EXPECT_NE(inspection.teamID, "VICTIM0001") << c.name;

        std::set<std::string> artifacts;
        // Paths at or under the bundle itself differ from case to case, so only artifacts outside
        // it are compared.
        for (const auto& artifact : ArtifactScanner::buildUninstallPlan(mac.host(), app).artifacts)
            if (artifact.path != app && !artifact.path.starts_with(app + "/"))
                artifacts.insert(artifact.path);
        if (i == 0) {
            EXPECT_EQ(inspection.teamID, "ACMETEAM01");
            EXPECT_TRUE(artifacts.contains(
                mac.host().homePath("Library/Group Containers/ACMETEAM01.com.acme.shared")));
            honestArtifacts = artifacts;
        } else {
            EXPECT_TRUE(isSubset(artifacts, honestArtifacts)) << c.name;
        }
        // Moving the bundle back leaves the Mac as it was, so each later case starts from the same
        // tree.
        fs::rename(app, placeholder);
    }
}

}  // namespace
}  // namespace tarnwick
