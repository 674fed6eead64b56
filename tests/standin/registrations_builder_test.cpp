/*
 * Tests that building a simulated Mac from a JSON description writes each registration record
 * where a real Mac keeps it, under the built root. The records covered are launch job property
 * lists, the loaded-jobs state, container metadata, package receipts with their bill-of-materials
 * listings, and the system extension, plug-in, background item and profile state files. The first
 * two tests build through BuiltMac and read the written files back, through the standin plist
 * helpers or through PropertyList, comparing single keys. The parameterised suite calls
 * buildSimulatedMac directly with one faulty description per case. It checks that the returned
 * error points at the fault's place in the JSON and that no target folder is left behind.
 */
#include <filesystem>

#include "StandinTestSupport.h"
#include "core/plist/PropertyList.h"
#include "standin/common/PlistSupport.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tarnwick::testing {
namespace {

using standin::PlistHandle;

// Parses the whole text of the file at once; callers check the handle with ASSERT_TRUE before
// reading any member from it.
PlistHandle readPlist(const std::string& path) {
    return standin::parsePlist(readFileText(path));
}

// Looks up a top-level dictionary entry by key and turns it into text through plistString. It is
// used for the files read through libplist, while the others go through PropertyList.
std::string member(const PlistHandle& plist, const char* key) {
    return standin::plistString(plist_dict_get_item(plist.get(), key));
}

// One description holds three launch jobs with different scopes and formats, three kinds of
// container and one receipt, so the paths each section derives can be checked side by side.
TEST(RegistrationSections, WriteRealFilesAndStateWithTheMacsOwnPaths) {
    BuiltMac mac(json::parse(R"({
      "apps": [{"path": "/Applications/Quill.app", "info": {"CFBundleIdentifier": "io.quill", "CFBundleExecutable": "Quill"}}],
      "launchJobs": [
        {"label": "io.quill.agent", "program": "/Applications/Quill.app/Contents/MacOS/Quill", "loaded": true,
         "keys": {"RunAtLoad": true}},
        {"label": "io.quill.helper", "scope": "daemons", "format": "binary",
         "programArguments": ["/Library/PrivilegedHelperTools/io.quill.helper", "--daemon"]},
        {"fileName": "io.quill.nolabel.plist", "scope": "agents", "programArguments": ["~/bin/q"]}],
      "containers": [{"identifier": "io.quill"}, {"identifier": "io.quill.share", "folder": "1C7B2F1E-6E0B-4F0A-9D57-3A1D1E0C2B11"},
                     {"identifier": "QS12345678.group.io.quill", "group": true}],
      "receipts": [{"id": "io.quill.pkg", "version": "2.0", "installTime": "2024-03-01T09:30:00Z",
                    "files": ["/Applications/Quill.app", {"path": "/Library/Quill/gone.txt", "gid": 20}],
                    "format": "xml"}]})"));

    // The first job gives no scope and lands in the user's own LaunchAgents under /Users/alex, in
    // a file named from its label plus .plist.
    auto agent = readPlist(mac.path("/Users/alex/Library/LaunchAgents/io.quill.agent.plist"));
    ASSERT_TRUE(agent);
    EXPECT_EQ(member(agent, "Label"), "io.quill.agent");
    EXPECT_EQ(member(agent, "Program"), "/Applications/Quill.app/Contents/MacOS/Quill");
    // Entries under "keys" are copied into the job's property list alongside the derived keys.
    EXPECT_TRUE(plist_dict_get_item(agent.get(), "RunAtLoad"));

    const std::string daemonPath = mac.path("/Library/LaunchDaemons/io.quill.helper.plist");
    // "format": "binary" must yield a binary property list. rfind with start 0 returns 0 only when
    // the text begins with the bplist00 magic.
    EXPECT_EQ(readFileText(daemonPath).rfind("bplist00", 0), 0u);
    auto daemon = PropertyList::readFile(daemonPath);
    ASSERT_TRUE(daemon);
    EXPECT_EQ(
        daemon->root()["ProgramArguments"].stringArray(),
        (std::vector<std::string>{"/Library/PrivilegedHelperTools/io.quill.helper", "--daemon"}));
    // With scope "agents" the third job goes to /Library/LaunchAgents under its given fileName. It
    // has no label, so its file has no Label key, and the ~ in its argument is expanded to
    // /Users/alex.
    auto unlabelled =
        PropertyList::readFile(mac.path("/Library/LaunchAgents/io.quill.nolabel.plist"));
    ASSERT_TRUE(unlabelled);
    EXPECT_FALSE(unlabelled->root().hasKey("Label"));
    EXPECT_EQ(unlabelled->root()["ProgramArguments"].stringArray(),
              std::vector<std::string>{"/Users/alex/bin/q"});

    // Only the job marked loaded is loaded, in the user's GUI domain.
    auto loaded = PropertyList::readFile(mac.path("/private/var/db/SimulatedMac/LoadedJobs.plist"));
    ASSERT_TRUE(loaded);
    // Only the first job sets "loaded": true, so exactly one entry is expected, recorded in the
    // gui domain with its plist path and program.
    const auto jobs = loaded->root()["jobs"].arrayItems();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]["Label"].string(), "io.quill.agent");
    EXPECT_EQ(jobs[0]["Domain"].string(), "gui");
    EXPECT_EQ(jobs[0]["Plist"].string(), "/Users/alex/Library/LaunchAgents/io.quill.agent.plist");
    EXPECT_EQ(jobs[0]["Program"].string(), "/Applications/Quill.app/Contents/MacOS/Quill");

    // Each pair gives the Mac-side folder and the identifier its metadata must hold. A plain
    // container is named by its identifier, "folder" overrides that name, and "group": true moves
    // it under Group Containers.
    for (const auto& [folder, identifier] : std::vector<std::pair<std::string, std::string>>{
             {"~/Library/Containers/io.quill", "io.quill"},
             {"~/Library/Containers/1C7B2F1E-6E0B-4F0A-9D57-3A1D1E0C2B11", "io.quill.share"},
             {"~/Library/Group Containers/QS12345678.group.io.quill",
              "QS12345678.group.io.quill"}}) {
        // substr(2) drops the leading "~/" so homePath resolves the rest inside the host's home
        // folder.
        const std::string onDisk = mac.host().homePath(folder.substr(2));
        auto metadata =
            PropertyList::readFile(onDisk + "/.com.apple.containermanagerd.metadata.plist");
        ASSERT_TRUE(metadata) << folder;
        EXPECT_EQ(metadata->root()["MCMMetadataIdentifier"].string(), identifier);
    }
    // A container also gets an empty Data/Library/Preferences tree inside it.
    EXPECT_TRUE(fs::is_directory(
        mac.host().homePath("Library/Containers/io.quill/Data/Library/Preferences")));

    auto receipt = readPlist(mac.path("/private/var/db/receipts/io.quill.pkg.plist"));
    ASSERT_TRUE(receipt);
    EXPECT_EQ(member(receipt, "PackageIdentifier"), "io.quill.pkg");
    EXPECT_EQ(member(receipt, "PackageVersion"), "2.0");
    // The receipt gives no "location", so its install prefix is written as the empty string.
    EXPECT_EQ(member(receipt, "InstallPrefixPath"), "");
    // Listing /Applications/Quill.app expands to the bundle's contents as the apps section built
    // them, and every parent folder gets its own line. Modes are octal with the type bits, 40755
    // for folders and 100755 for the executable. The gid 20 given for gone.txt appears only on its
    // own line; its parent folders keep 0/0.
    EXPECT_EQ(readFileText(mac.path("/private/var/db/receipts/io.quill.pkg.bom")),
              ".\t40755\t0/0\n"
              "./Applications\t40755\t0/80\n"
              "./Applications/Quill.app\t40755\t0/80\n"
              "./Applications/Quill.app/Contents\t40755\t0/80\n"
              "./Applications/Quill.app/Contents/Info.plist\t100644\t0/80\n"
              "./Applications/Quill.app/Contents/MacOS\t40755\t0/80\n"
              "./Applications/Quill.app/Contents/MacOS/Quill\t100755\t0/80\n"
              "./Library\t40755\t0/0\n"
              "./Library/Quill\t40755\t0/0\n"
              "./Library/Quill/gone.txt\t100644\t0/20\n");

    // Nothing the Mac holds names the folder it was built in: it can be moved.
    for (const auto& entry : fs::recursive_directory_iterator(mac.root())) {
        // Only regular files are searched, and any path containing /usr/ is left out. Every other
        // file must not contain the text of the build root.
        if (!entry.is_regular_file() || entry.path().string().find("/usr/") != std::string::npos)
            continue;
        EXPECT_EQ(readFileText(entry.path()).find(mac.root()), std::string::npos) << entry.path();
    }
}

// The state files store values in the form the matching tools print them, so some inputs are
// rewritten on the way in.
TEST(RegistrationSections, StateFilesHoldWhatTheToolsPrint) {
    BuiltMac mac(json::parse(R"({
      "systemExtensions": [{"identifier": "io.q.filter", "teamID": "QS12345678", "state": "activated waiting for user",
                            "originPath": "/Applications/Q.app/Contents/Library/SystemExtensions/io.q.filter.systemextension"}],
      "plugIns": [{"identifier": "io.q.share", "path": "/Applications/Q.app/Contents/PlugIns/Share.appex"}],
      "backgroundItems": [{"type": "login item", "identifier": "io.q.helper", "url": "Contents/Library/LoginItems/H.app"}],
      "profiles": [{"identifier": "io.q.profile", "scope": "user"}]})"));
    auto database = PropertyList::readFile(mac.path("/Library/SystemExtensions/db.plist"));
    ASSERT_TRUE(database);
    const auto extension = database->root()["extensions"].arrayItems().at(0);
    // "activated waiting for user" is stored with underscores instead of spaces. The categories
    // list is filled in although the description names none.
    EXPECT_EQ(extension["state"].string(), "activated_waiting_for_user");
    EXPECT_EQ(extension["categories"].stringArray(),
              std::vector<std::string>{"com.apple.system_extension.network_extension"});

    auto plugins = PropertyList::readFile(mac.path("/private/var/db/SimulatedMac/PlugInKit.plist"));
    ASSERT_TRUE(plugins);
    // parentBundle is the plug-in path cut back to its enclosing app:
    // .../Q.app/Contents/PlugIns/Share.appex gives /Applications/Q.app.
    EXPECT_EQ(plugins->root()["plugins"].arrayItems().at(0)["parentBundle"].string(),
              "/Applications/Q.app");

    auto items =
        PropertyList::readFile(mac.path("/private/var/db/SimulatedMac/BackgroundItems.plist"));
    ASSERT_TRUE(items);
    const auto item = items->root()["items"].arrayItems().at(0);
    // A "login item" gets the identifier prefix "4.", while the relative URL is kept exactly as
    // given.
    EXPECT_EQ(item["identifier"].string(), "4.io.q.helper");
    EXPECT_EQ(item["relativeURL"].string(), "Contents/Library/LoginItems/H.app");

    auto profiles = PropertyList::readFile(
        mac.path("/private/var/db/SimulatedMac/ConfigurationProfiles.plist"));
    ASSERT_TRUE(profiles);
    // A user-scoped profile records the user it belongs to, alex.
    EXPECT_EQ(profiles->root()["profiles"].arrayItems().at(0)["user"].string(), "alex");

    // The same description always builds the same state.
    BuiltMac twin(json::parse(
        R"({"plugIns": [{"identifier": "io.q.share", "path": "/Applications/Q.app/Contents/PlugIns/Share.appex"}]})"));
    // A second build from a smaller description must write a plug-in state file byte for byte
    // equal to the first. The test fails if anything that differs between builds, such as the root
    // folder, enters it.
    EXPECT_EQ(readFileText(twin.path("/private/var/db/SimulatedMac/PlugInKit.plist")),
              readFileText(mac.path("/private/var/db/SimulatedMac/PlugInKit.plist")));
}

// name becomes the test name suffix, description is the JSON to build, location the expected path
// to the fault, and message a fragment the error text must contain.
struct SectionErrorCase {
    std::string name;
    std::string description;
    std::string location;
    std::string message;
};

// Lets googletest print a failing case by its name rather than as raw bytes.
void PrintTo(const SectionErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class RegistrationSectionErrors : public ::testing::TestWithParam<SectionErrorCase> {};

TEST_P(RegistrationSectionErrors, AreReportedAtTheirLocationAndBuildNothing) {
    const auto& param = GetParam();
    TempDir temp;
    const std::string target = temp / "mac";
    // An engaged optional means the build failed; the test goes no further without one.
    auto error = standin::buildSimulatedMac(json::parse(param.description), target);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->location, param.location);
    // The message is matched by fragment only, so its wording around the fragment may change
    // freely.
    EXPECT_NE(error->message.find(param.message), std::string::npos) << error->message;
    // A failed build must leave no target folder at all, not a partly filled one.
    EXPECT_FALSE(fs::exists(target));
}

// Locations are JSON Pointer style paths into the description, with array indexes from 0, so
// "/receipts/1/id" names the second receipt's id. The final lambda names each instance after its
// case.
INSTANTIATE_TEST_SUITE_P(
    Builder, RegistrationSectionErrors,
    ::testing::Values(
        SectionErrorCase{"JobFileNameClimbsOut",
                         R"({"launchJobs": [{"label": "a", "fileName": "../../x.plist"}]})",
                         "/launchJobs/0/fileName", "plain file name"},
        SectionErrorCase{"JobWithoutName", R"({"launchJobs": [{"program": "/bin/x"}]})",
                         "/launchJobs/0", "needs a \"label\" or a \"fileName\""},
        SectionErrorCase{"LoadedJobWithoutLabel",
                         R"({"launchJobs": [{"fileName": "x.plist", "loaded": true}]})",
                         "/launchJobs/0/loaded", "without a label"},
        SectionErrorCase{"JobLabelOnTwoLines", R"({"launchJobs": [{"label": "a\nb"}]})",
                         "/launchJobs/0/label", "one line"},
        SectionErrorCase{"UnknownScope", R"({"launchJobs": [{"label": "a", "scope": "boot"}]})",
                         "/launchJobs/0/scope", "must be one of"},
        SectionErrorCase{"ReceiptIdWithSlash", R"({"receipts": [{"id": "../../etc/x"}]})",
                         "/receipts/0/id", "plain file name"},
        SectionErrorCase{
            "ReceiptFileOutsideLocation",
            R"({"receipts": [{"id": "a", "location": "Applications", "files": ["/Library/x"]}]})",
            "/receipts/0/files/0", "does not lie in the package's location"},
        SectionErrorCase{"ReceiptFileClimbsOut",
                         R"({"receipts": [{"id": "a", "files": ["/Applications/../../x"]}]})",
                         "/receipts/0/files/0", "contains \"..\""},
        SectionErrorCase{"ReceiptFileRelative",
                         R"({"receipts": [{"id": "a", "files": ["Applications/A.app"]}]})",
                         "/receipts/0/files/0", "must be a Mac path"},
        SectionErrorCase{"ReceiptModeWithoutType",
                         R"({"receipts": [{"id": "a", "files": [{"path": "/x", "mode": "755"}]}]})",
                         "/receipts/0/files/0/mode", "file type"},
        SectionErrorCase{"ReceiptTwice", R"({"receipts": [{"id": "a"}, {"id": "a"}]})",
                         "/receipts/1/id", "already described at /receipts/0"},
        SectionErrorCase{"ReceiptBadDate", R"({"receipts": [{"id": "a", "installTime": "today"}]})",
                         "/receipts/0/installTime", "UTC date"},
        SectionErrorCase{"KeychainItemWithoutClass",
                         R"({"keychainItems": [{"label": "Acme", "service": "com.acme"}]})",
                         "/keychainItems/0", "lacks the required key \"class\""},
        SectionErrorCase{"ExtensionWithoutTeam", R"({"systemExtensions": [{"identifier": "a"}]})",
                         "/systemExtensions/0", "\"teamID\""},
        SectionErrorCase{
            "ExtensionNameOnTwoLines",
            R"({"systemExtensions": [{"identifier": "a", "teamID": "T", "name": "x\ny"}]})",
            "/systemExtensions/0/name", "one line"},
        SectionErrorCase{
            "ExtensionState",
            R"({"systemExtensions": [{"identifier": "a", "teamID": "T", "state": "on"}]})",
            "/systemExtensions/0/state", "must be one of"},
        SectionErrorCase{"PlugInRelativePath",
                         R"({"plugIns": [{"identifier": "a", "path": "A.appex"}]})",
                         "/plugIns/0/path", "must be a Mac path"},
        SectionErrorCase{"BackgroundItemType",
                         R"({"backgroundItems": [{"type": "service", "identifier": "a"}]})",
                         "/backgroundItems/0/type", "must be one of"},
        SectionErrorCase{
            "BackgroundItemDisposition",
            R"({"backgroundItems": [{"type": "app", "identifier": "a", "disposition": {"on": true}}]})",
            "/backgroundItems/0/disposition/on", "unknown key"},
        SectionErrorCase{"ContainerFolderClimbsOut",
                         R"({"containers": [{"identifier": "a", "folder": ".."}]})",
                         "/containers/0/folder", "plain folder name"},
        SectionErrorCase{"ProfileScope",
                         R"({"profiles": [{"identifier": "a", "scope": "device"}]})",
                         "/profiles/0/scope", "must be one of"},
        SectionErrorCase{"SectionNotAnArray", R"({"plugIns": {}})", "/plugIns",
                         "must be an array"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tarnwick::testing
