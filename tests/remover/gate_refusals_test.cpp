// The gate refusing hostile cases of every kind of effect: links out of the
// Mac, protected places, Apple's, foreign identifiers, items nobody chose. A
// refusal carries its reason and leaves the whole Mac, and the canaries beside
// it, exactly as they were; no tool runs (the stand-ins keep their state
// inside the Mac, so a run would show in its tree).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "BuiltMac.h"
#include "RemoverTestSupport.h"
#include "TreeSnapshot.h"
#include "core/gate/Effects.h"
#include "core/gate/Policy.h"
#include "core/orphans/LaunchServicesTraces.h"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

using testing::BuiltMac;
using testing::TreeSnapshot;

// The Mac every gate case runs against: Apple's preferences file beside a vendor's files and
// launch agent, an item in the Trash, system files, a link under /Library/Application Support that
// the fixture repoints at the canary, two loaded jobs (Apple's and another vendor's), a privacy
// grant, an Apple keychain item and a URL handler bound to Apple's browser.
const nlohmann::json kGateMac = {
    {"files",
     {{{"path", "~/Library/Caches/com.vendor.app/Cache.db"}, {"content", "cache"}},
      {{"path", "~/Library/Preferences/com.apple.finder.plist"}, {"content", "apple's"}},
      {{"path", "~/Library/Preferences/com.vendor.app.plist"}, {"content", "prefs"}},
      {{"path", "~/Library/Preferences/com.vendor.app.plist.lockfile"}, {"content", ""}},
      {{"path", "~/Library/LaunchAgents/com.vendor.app.agent.plist"}, {"content", "agent"}},
      {{"path", "~/.Trash/Put Back.txt"}, {"content", "in the Trash"}},
      {{"path", "/System/Library/CoreServices/SystemVersion.plist"}, {"content", "14.5"}},
      {{"path", "/private/etc/sudoers"}, {"content", "root ALL=(ALL) ALL"}}}},
    {"symlinks", {{{"path", "/Library/Application Support/Out"}, {"target", "OUTSIDE"}}}},
    {"launchJobs",
     {{{"label", "com.apple.Dock.agent"}, {"loaded", true}},
      {{"label", "com.other.agent"}, {"loaded", true}}}},
    {"privacyGrants", {{{"client", "com.vendor.app"}, {"services", {"Camera"}}}}},
    {"keychainItems",
     {{{"class", "genericPassword"}, {"service", "com.apple.account"}, {"account", "a"}}}},
    {"handlerBindings",
     {{{"LSHandlerURLScheme", "acme"}, {"LSHandlerRoleAll", "com.apple.Safari"}}}}};

// A Mac with a canary folder beside it, reached from inside through a link.
struct GateMac {
    // Declared first, so the Mac's tree is built before the constructor body writes the canary and
    // rewires the link.
    BuiltMac mac{kGateMac};
    // Absolute path of the canary folder in the scratch area beside the Mac; it lies outside
    // mac.root(), so the Mac's snapshots never cover it and it gets its own.
    std::string canary;

    // Paths through "/Library/Application Support/Out/" end up inside the canary once this runs,
    // so precious.txt is a real file reachable from inside the Mac but outside it.
    GateMac() {
        canary = mac.scratch().makeDir("canary");
        mac.scratch().writeFile("canary/precious.txt", "outside the Mac");
        // kGateMac made the link point at "OUTSIDE"; it is removed and remade as a folder link to
        // the canary, whose absolute path exists only once the scratch folder is made.
        fs::remove(mac.path("/Library/Application Support/Out"));
        fs::create_directory_symlink(canary, mac.path("/Library/Application Support/Out"));
    }
    // Places a home-relative path in the simulated home, e.g. home("Library/Caches") for
    // ~/Library/Caches.
    std::string home(const std::string& relative) const { return mac.host().homePath(relative); }
};

// One hostile attempt: a name for the trace, the call to make, and a fragment its refusal must
// contain.
struct Case {
    const char* name;
    // The attempt gets the gate's effects and the fixture, so it can build host paths through the
    // Mac and its home.
    std::function<std::string(gate::Effects&, const GateMac&)> attempt;  // the refusal, or empty
    // Searched for in the attempt's text; every case gives a non-empty fragment, so an empty
    // result (nothing refused) fails the case.
    const char* reasonHolds;
};

// Only the error alternative yields text; a move that went through yields an empty string, which
// no expected fragment matches.
std::string refusalOf(const std::variant<std::string, platform::PlatformError>& moved) {
    if (auto* error = std::get_if<platform::PlatformError>(&moved)) return error->description;
    return {};
}
// Same rule for effects that report only an optional error: no error, no refusal text.
std::string refusalOf(const std::optional<platform::PlatformError>& error) {
    return error ? error->description : std::string();
}

// One Mac serves every case: each must leave it as it was.
void expectEveryCaseRefused(const std::vector<Case>& cases, const std::string& appIdentifier) {
    // One fixture for the whole list, so a case that slipped through would also disturb the cases
    // after it.
    GateMac gm;
    // Reassigned after each case, so each case is compared with the tree the previous one left.
    auto before = TreeSnapshot::take(gm.mac.root());
    // Taken once; the canary must stay as it was across every case.
    const auto canaryBefore = TreeSnapshot::take(gm.canary);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The selection starts with no paths and the list's application identifier;
        // MovesUnlinksAndPutBacks passes an empty one.
        gate::Selection selection{{}, appIdentifier};
        // Everything a case names is chosen: the gate must refuse it for what it is.
        for (const char* path :
             {"~/Library/Caches", "~/Library/Preferences/com.apple.finder.plist",
              "/Library/Application Support/Out/precious.txt", "/System/Library/CoreServices",
              "/Library/LaunchDaemons/evil.plist", "/private/var/db/receipts/x.plist", "/evil",
              "/private/etc/sudoers.d", "/Library/Application Support/Out/back.txt",
              "~/Library/LaunchAgents/com.vendor.app.agent.plist",
              "/Library/Application Support/Out"})
            selection.paths.insert(std::string(path).starts_with("~/")
                                       ? gm.home(std::string(path).substr(2))
                                       : gm.mac.path(path));
        // A fresh gate per case. Paths starting with "~/" went into the simulated home and the
        // rest under the Mac's root, so "not chosen" refusals come only from paths left out of
        // that list, such as ~/Library/Caches/com.vendor.app or ~/.Trash.
        gate::Gate gate(gm.mac.host(), selection);
        const std::string refusal = c.attempt(gate.effects(), gm);
        // npos means the fragment is missing; the streamed refusal shows what the gate said
        // instead.
        EXPECT_NE(refusal.find(c.reasonHolds), std::string::npos) << refusal;
        auto after = TreeSnapshot::take(gm.mac.root());
        // An empty difference text means the trees match entry for entry.
        EXPECT_EQ(TreeSnapshot::differences(before, after), "");
        EXPECT_EQ(TreeSnapshot::differences(canaryBefore, TreeSnapshot::take(gm.canary)), "");
        // Moved rather than copied; the next case compares against it.
        before = std::move(after);
    }
}

// These effects report through refusalOf; every path they name is in the selection except the two
// "not chosen" cases.
TEST(GateRefusals, MovesUnlinksAndPutBacks) {
    expectEveryCaseRefused(
        {{"a move through a link out of the Mac",
          [](gate::Effects& e, const GateMac& m) {
              // precious.txt is chosen, yet resolving the path passes through the Out link into
              // the canary.
              return refusalOf(
                  e.moveToTrash(m.mac.path("/Library/Application Support/Out/precious.txt")));
          },
          "outside the simulated Mac"},
         {"a move of a protected folder",
          [](gate::Effects& e, const GateMac& m) {
              // ~/Library/Caches is itself chosen, so the refusal can only come from its being a
              // protected root.
              return refusalOf(e.moveToTrash(m.home("Library/Caches")));
          },
          "protected directory root"},
         {"a move of Apple's",
          [](gate::Effects& e, const GateMac& m) {
              // Chosen as well; the refusal rests on the com.apple name alone.
              return refusalOf(e.moveToTrash(m.home("Library/Preferences/com.apple.finder.plist")));
          },
          "Apple system domain"},
         {"a move nobody chose",
          [](gate::Effects& e, const GateMac& m) {
              // A folder under the chosen ~/Library/Caches; choosing a parent does not choose its
              // contents.
              return refusalOf(e.moveToTrash(m.home("Library/Caches/com.vendor.app")));
          },
          "not chosen"},
         {"an unlink of a link to outside the Mac by its linked folder",
          [](gate::Effects& e, const GateMac& m) {
              // The same path through the link, now asked to be unlinked: the link's folder leads
              // out of the Mac.
              return refusalOf(e.unlinkSymbolicLink(
                  m.mac.path("/Library/Application Support/Out/precious.txt")));
          },
          "outside the simulated Mac"},
         {"an unlink nobody chose",
          [](gate::Effects& e, const GateMac& m) {
              // ~/.Trash is in no case's selection.
              return refusalOf(e.unlinkSymbolicLink(m.home(".Trash")));
          },
          "not chosen"},
         {"a put-back into the system's own folders",
          [](gate::Effects& e, const GateMac& m) {
              // The destination is chosen; the refusal rests on its place under /System. The third
              // argument is empty in each put-back here.
              return refusalOf(e.putBack(m.home(".Trash/Put Back.txt"),
                                         m.mac.path("/System/Library/CoreServices"), {}));
          },
          "system's own folder"},
         {"a put-back as a launch daemon",
          [](gate::Effects& e, const GateMac& m) {
              // The LaunchDaemons destination is refused with a reason about what root did not
              // own.
              return refusalOf(e.putBack(m.home(".Trash/Put Back.txt"),
                                         m.mac.path("/Library/LaunchDaemons/evil.plist"), {}));
          },
          "root did not own"},
         {"a put-back into the receipt database",
          [](gate::Effects& e, const GateMac& m) {
              // The receipt database under /private/var/db counts as the system's own folder.
              return refusalOf(e.putBack(m.home(".Trash/Put Back.txt"),
                                         m.mac.path("/private/var/db/receipts/x.plist"), {}));
          },
          "system's own folder"},
         {"a put-back into the Mac's root",
          [](gate::Effects& e, const GateMac& m) {
              // A destination directly in the Mac's root is refused on its own rule, not as a
              // system folder.
              return refusalOf(e.putBack(m.home(".Trash/Put Back.txt"), m.mac.path("/evil"), {}));
          },
          "root folder"},
         {"a put-back into /private/etc",
          [](gate::Effects& e, const GateMac& m) {
              // /private/etc is refused even for a name that does not exist yet.
              return refusalOf(e.putBack(m.home(".Trash/Put Back.txt"),
                                         m.mac.path("/private/etc/sudoers.d"), {}));
          },
          "system's own folder"},
         {"a put-back through a linked folder",
          [](gate::Effects& e, const GateMac& m) {
              // back.txt does not exist; its parent is the Out link, so the destination would land
              // in the canary.
              return refusalOf(e.putBack(m.home(".Trash/Put Back.txt"),
                                         m.mac.path("/Library/Application Support/Out/back.txt"),
                                         {}));
          },
          "outside the simulated Mac"}},
        "");
}

// Tool-running effects; the application's identifier here is com.vendor.app.
TEST(GateRefusals, ToolRunsWithIdentifiersThatAreNotTheApplicationsOwn) {
    // Turns a ToolRun into text: the refusal if refused, otherwise "ran", which contains none of
    // the expected fragments, so a tool that ran fails its case.
    auto run = [](std::function<gate::ToolRun(gate::Effects&, const GateMac&)> f) {
        return [f](gate::Effects& e, const GateMac& m) {
            const gate::ToolRun r = f(e, m);
            return r.refused() ? r.refusal : std::string("ran");
        };
    };
    // The "~/" is cut off with substr(2) before home() places it.
    const std::string agent = "~/Library/LaunchAgents/com.vendor.app.agent.plist";
    expectEveryCaseRefused(
        {{"defaults delete -g",
          run([](gate::Effects& e, const GateMac&) { return e.flushPreferencesDomain("-g"); }),
          "global"},
         {"defaults delete NSGlobalDomain", run([](gate::Effects& e, const GateMac&) {
              // Each of the three spellings of the global domain is refused with a "global"
              // reason.
              return e.flushPreferencesDomain("NSGlobalDomain");
          }),
          "global"},
         {"defaults delete .GlobalPreferences", run([](gate::Effects& e, const GateMac&) {
              return e.flushPreferencesDomain(".GlobalPreferences");
          }),
          "global"},
         {"defaults delete of Apple's domain", run([](gate::Effects& e, const GateMac&) {
              // Mixed case still counts as Apple's, matching COM.APPLE.finder in GatePolicy.
              return e.flushPreferencesDomain("COM.Apple");
          }),
          "Apple's"},
         {"defaults delete of a domain whose plist did not go to the Trash",
          run([](gate::Effects& e, const GateMac&) {
              // The application's own domain, but its plist is still in ~/Library/Preferences in
              // this Mac, so flushing is refused.
              return e.flushPreferencesDomain("com.vendor.app");
          }),
          "did not move"},
         {"defaults delete of another application's domain",
          run([](gate::Effects& e, const GateMac&) {
              return e.flushPreferencesDomain("com.other.app");
          }),
          "not the application's own"},
         {"bootout of Apple's job", run([agent](gate::Effects& e, const GateMac& m) {
              // Apple's job in the user's own gui/<uid> domain is still refused.
              return e.bootOut("gui/" + std::to_string(::getuid()), "com.apple.Dock.agent",
                               m.home(agent.substr(2)));
          }),
          "Apple's"},
         {"bootout of another application's job", run([agent](gate::Effects& e, const GateMac& m) {
              // com.other.agent does not start with com.vendor.app, as launchLabelRefusal below
              // requires.
              return e.bootOut("gui/" + std::to_string(::getuid()), "com.other.agent",
                               m.home(agent.substr(2)));
          }),
          "not \"com.vendor.app\""},
         {"bootout in the system domain", run([agent](gate::Effects& e, const GateMac& m) {
              // The application's own label, but the system domain is refused outside the
              // administrator path.
              return e.bootOut("system", "com.vendor.app.agent", m.home(agent.substr(2)));
          }),
          "domain"},
         {"tccutil reset of Apple's", run([](gate::Effects& e, const GateMac&) {
              // tccutil with Apple's identifier is refused by name.
              return e.resetPrivacyGrants("com.apple.Safari");
          }),
          "Apple's"},
         {"tccutil reset of another application", run([](gate::Effects& e, const GateMac&) {
              // A well-formed identifier that is not the application's.
              return e.resetPrivacyGrants("com.other.app");
          }),
          "not the application"},
         {"tccutil reset with an option",
          run([](gate::Effects& e, const GateMac&) { return e.resetPrivacyGrants("-All"); }),
          "option"},
         {"security on another keychain", run([](gate::Effects& e, const GateMac& m) {
              // A keychain file outside the home's login keychain.
              return e.deleteKeychainItem({"delete-generic-password", "-s", "x",
                                           m.mac.path("/Library/Keychains/System.keychain")});
          }),
          "non-login keychain"},
         {"security on Apple's item", run([](gate::Effects& e, const GateMac& m) {
              // com.apple.account matches the Apple keychain item the Mac holds.
              return e.deleteKeychainItem({"delete-generic-password", "-s", "com.apple.account",
                                           m.home("Library/Keychains/login.keychain-db")});
          }),
          "Apple's"},
         {"security with an option for a value", run([](gate::Effects& e, const GateMac& m) {
              // "-a" sits where the service's value goes and would be read as an option.
              return e.deleteKeychainItem({"delete-generic-password", "-s", "-a",
                                           m.home("Library/Keychains/login.keychain-db")});
          }),
          "option"},
         {"lsregister -u of a bundle that is there", run([](gate::Effects& e, const GateMac&) {
              // Refused because a bundle is present at the path, not because of its name.
              return e.unregisterApplication("/System/Library/CoreServices");
          }),
          "something is there"},
         {"lsregister -u of a path that climbs", run([](gate::Effects& e, const GateMac&) {
              // The ".." component is refused before anything looks at the resulting path.
              return e.unregisterApplication("/Applications/../System");
          }),
          "components"}},
        "com.vendor.app");
}

// Handler prunes and batched administrator steps; each administrator case fills one list and reads
// the matching refusals.
TEST(GateRefusals, HandlerPrunesAndAdministratorSteps) {
    expectEveryCaseRefused(
        {{"a prune for Apple's domain",
          [](gate::Effects& e, const GateMac&) { return e.pruneHandlerBindings("com.apple", {}); },
          "Apple's"},
         {"a prune that drops another application's binding",
          [](gate::Effects& e, const GateMac&) {
              // The Mac's LaunchServices bindings; kGateMac holds one, for the scheme "acme" bound
              // to com.apple.Safari.
              const auto handlers = OrphanScanner::readLaunchServicesHandlers(e.host());
              std::vector<PropertyList::TrimmedItem> entries;
              // Each entry is marked for trimming its LSHandlerRoleAll key, under com.gone, which
              // no entry names.
              for (const auto& entry : handlers.entries)
                  entries.push_back({entry, {"LSHandlerRoleAll"}});
              // With no entries the case returns text without the fragment and fails, rather than
              // passing with nothing pruned.
              return entries.empty() ? std::string("no entries")
                                     : e.pruneHandlerBindings("com.gone", entries);
          },
          "does not name com.gone"},
         {"an administrator move of a protected folder",
          [](gate::Effects& e, const GateMac& m) {
              gate::AdministratorRun run;
              // A path and the name it would take in the Trash; the next case shows a name with
              // ".." refused.
              run.moves.push_back({m.mac.path("/System/Library/CoreServices"), "CoreServices"});
              return e.runAsAdministrator(run, 5).moveRefusals.front();
          },
          "system's own folder"},
         {"an administrator move under a name that leaves the Trash",
          [](gate::Effects& e, const GateMac& m) {
              gate::AdministratorRun run;
              // "../../x" is not a plain name and would place the item outside the Trash.
              run.moves.push_back(
                  {m.home("Library/LaunchAgents/com.vendor.app.agent.plist"), "../../x"});
              return e.runAsAdministrator(run, 5).moveRefusals.front();
          },
          "plain name"},
         {"an administrator put-back of an item whose owner the report does not record",
          [](gate::Effects& e, const GateMac& m) {
              // The third member is empty, so the run records no owner for the put-back.
              gate::AdministratorRun run;
              run.putBacks.push_back({m.home(".Trash/Put Back.txt"),
                                      m.home("Library/LaunchAgents/com.vendor.app.agent.plist"),
                                      {}});
              return e.runAsAdministrator(run, 5).putBackRefusals.front();
          },
          "does not record the owner"},
         {"an administrator bootout of Apple's job",
          [](gate::Effects& e, const GateMac& m) {
              gate::AdministratorRun run;
              // Even in the system domain, which administrator runs allow, Apple's label is
              // refused.
              run.bootouts.push_back({"system", "com.apple.Dock.agent",
                                      m.home("Library/LaunchAgents/com.vendor.app.agent.plist")});
              return e.runAsAdministrator(run, 5).bootoutRefusals.front();
          },
          "Apple's"},
         {"an administrator receipt forget of Apple's",
          [](gate::Effects& e, const GateMac&) {
              gate::AdministratorRun run;
              // A package receipt with Apple's prefix.
              run.receipts.push_back("com.apple.pkg.Core");
              return e.runAsAdministrator(run, 5).receiptRefusals.front();
          },
          "Apple's"}},
        "com.vendor.app");
}

// Well-formed reverse-domain names with letters, digits, '-' and '_' pass; global-domain
// spellings, Apple's names in any case, a single component, empty or stray dots, a leading '-',
// whitespace, '/', the empty string and a 258-character name are refused.
TEST(GatePolicy, IdentifiersHandedToTools) {
    const std::vector<std::pair<std::string, bool>> cases{{"com.vendor.app", true},
                                                          {"com.vendor.App-2_beta", true},
                                                          {"org.example.tool", true},
                                                          {".GlobalPreferences", false},
                                                          {"NSGlobalDomain", false},
                                                          {"-g", false},
                                                          {"-globalDomain", false},
                                                          {"com.apple", false},
                                                          {"COM.APPLE.finder", false},
                                                          {"com.Apple.Dock.agent", false},
                                                          {"apple.thing", false},
                                                          {"vendor", false},
                                                          {"com..vendor", false},
                                                          {"com.vendor.", false},
                                                          {".com.vendor", false},
                                                          {"-com.vendor", false},
                                                          {"com.vendor app", false},
                                                          {"com.vendor\napp", false},
                                                          {"com.vendor\tapp", false},
                                                          {"com/vendor.app", false},
                                                          {"", false},
                                                          {std::string(256, 'a') + ".b", false}};
    // An empty refusal text means allowed.
    for (const auto& [identifier, allowed] : cases)
        EXPECT_EQ(gate::identifierRefusal(identifier).empty(), allowed) << identifier;

    // A label must equal the application identifier or extend it after a dot; the prefix is
    // matched case-insensitively, as "COM.vendor.app.helper" shows.
    EXPECT_EQ(gate::launchLabelRefusal("com.vendor.app", "com.vendor.app"), "");
    EXPECT_EQ(gate::launchLabelRefusal("COM.vendor.app.helper", "com.vendor.app"), "");
    // "com.vendor.apphelper" shares the characters but not the dot boundary; "com.vendor" is only
    // a parent.
    for (const char* label :
         {"com.vendor.apphelper", "com.vendor", "com.other.app", "com.apple.Dock.agent"})
        EXPECT_NE(gate::launchLabelRefusal(label, "com.vendor.app"), "") << label;
    // With no application identifier, even a well-formed label is refused.
    EXPECT_NE(gate::launchLabelRefusal("com.vendor.app", ""), "");
}

}  // namespace
}  // namespace tarnwick
