#include "ViewModelFixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tarnwick::testing {

nlohmann::json appEntry(const std::string& name, const std::string& bundleID) {
    return {{"path", "/Applications/" + name + ".app"},
            {"info",
             {{"CFBundleIdentifier", bundleID},
              {"CFBundleName", name},
              {"CFBundleShortVersionString", "1.0"}}},
            {"signature", {{"teamIdentifier", "ABCDE12345"}}}};
}

HeldCodesign::HeldCodesign(const BuiltMac& mac, const std::string& fragment) {
    const TempDir& scratch = mac.scratch();
    fifo_ = scratch / "hold.fifo";
    released_ = scratch / "hold.released";
    waiting_ = scratch / "hold.waiting";
    if (::mkfifo(fifo_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    const std::string codesign = mac.path("/usr/bin/codesign");
    const std::string real = scratch / "codesign-real";
    fs::copy_file(codesign, real);
    fs::remove(codesign);
    std::ofstream script(codesign);
    // The stand-in tells its tool and its Mac from argv[0], which `exec -a` keeps.
    script << "#!/bin/bash\n"
           << "case \"$*\" in *'" << fragment << "'*)\n"
           << "  if [ ! -e '" << released_ << "' ]; then touch '" << waiting_ << "'; read -r _ < '"
           << fifo_ << "'; fi;;\n"
           << "esac\n"
           << "exec -a \"$0\" '" << real << "' \"$@\"\n";
    script.close();
    fs::permissions(codesign, fs::perms(0755));
}

HeldCodesign::~HeldCodesign() {
    if (!releasedDone_ && isHolding()) release();
}

bool HeldCodesign::isHolding() const {
    return fs::exists(waiting_);
}

void HeldCodesign::release() {
    std::ofstream(released_).close();
    const int fd = ::open(fifo_.c_str(), O_WRONLY);
    if (fd >= 0) {
        (void)::write(fd, "go\n", 3);
        ::close(fd);
    }
    releasedDone_ = true;
}

DiscoveredArtifact artifact(const std::string& path, SafetyTier tier, std::int64_t size) {
    DiscoveredArtifact a;
    a.path = path;
    a.safetyTier = tier;
    a.selected = tier == SafetyTier::standard;
    a.sizeBytes = size;
    a.matchedBy = "test";
    a.category = tier == SafetyTier::manualSystem ? ArtifactCategory::systemLibrary
                                                  : ArtifactCategory::userData;
    return a;
}

OrphanItem orphanItem(const std::string& path, std::int64_t size, OrphanItemKind kind,
                      bool requiresAdmin) {
    OrphanItem item;
    item.path = path;
    item.sizeBytes = size;
    item.kind = kind;
    item.requiresAdmin = requiresAdmin;
    item.matchedBy = "test";
    return item;
}

OrphanGroup orphanGroup(const std::string& identifier, const std::string& displayName,
                        std::vector<OrphanItem> items) {
    OrphanGroup group;
    group.identifier = identifier;
    group.displayName = displayName;
    group.confidence = orphanConfidenceText(items.size());
    group.items = std::move(items);
    return group;
}

RemovalReport reportOf(const std::vector<std::string>& removed,
                       const std::vector<std::string>& failed) {
    RemovalReport report;
    for (const auto& p : removed) report.actions.emplace_back(p, "Moved to Trash", true, "ok");
    for (const auto& p : failed)
        report.actions.emplace_back(p, "Move to Trash", false, "Operation not permitted");
    report.verifiedAbsentCount = static_cast<int>(removed.size());
    report.lingeringPaths = failed;
    return report;
}

}  // namespace tarnwick::testing
