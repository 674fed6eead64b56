#include "RemoverTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "BuiltMac.h"
#include "ChildProcessTest.h"
#include "core/remover/SafetyRemover.h"
#include "standin/common/SimulatedState.h"

namespace fs = std::filesystem;

namespace tarnwick::testing {

const nlohmann::json kVendorMac = {
    {"files",
     {{{"path", "~/Library/Caches/com.vendor.app/Cache.db"}, {"content", "cache"}},
      {{"path", "~/Library/Application Support/Vendor/Plugins/plugin.bin"}, {"content", "plugin"}},
      {{"path", "~/Library/Application Support/Vendor/settings.json"}, {"content", "{}"}},
      {{"path", "~/Documents/Precious/thesis.txt"}, {"content", "years of work"}},
      {{"path", "~/.Trash/older.txt"}, {"content", "already here"}}}}};

DiscoveredArtifact artifact(const std::string& path, ArtifactCategory category, std::int64_t size) {
    DiscoveredArtifact a;
    a.path = path;
    a.category = category;
    a.sizeBytes = size;
    a.selected = true;
    return a;
}

void changeOwnerTree(const std::string& path, uid_t uid, gid_t gid) {
    if (::lchown(path.c_str(), uid, gid) != 0) throw std::runtime_error("lchown " + path);
    if (fs::is_directory(fs::symlink_status(path)))
        for (const auto& entry : fs::recursive_directory_iterator(path))
            if (::lchown(entry.path().c_str(), uid, gid) != 0)
                throw std::runtime_error("lchown " + entry.path().string());
}

void writeText(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

ChildOutcome moveToTrashAsUnprivilegedUser(const Host& host, const std::string& path) {
    return runAsUnprivilegedUser([&]() -> std::string {
        const auto line = SafetyRemover::moveToTrash(host, path, false);
        return line.succeeded ? std::string() : "not moved: " + line.detail;
    });
}

void prepareForUnprivilegedUser(const BuiltMac& mac) {
    changeOwnerTree(mac.host().home, kNobodyUid, kNobodyGid);
    const std::string osascript = mac.path("/usr/bin/osascript");
    const std::string copy = osascript + ".copy";
    fs::copy_file(osascript, copy);
    fs::rename(copy, osascript);  // no longer a hard link shared with the other tools
    if (::chown(osascript.c_str(), 0, 0) != 0 || ::chmod(osascript.c_str(), 04755) != 0)
        throw std::runtime_error("cannot make " + osascript + " setuid root");
}

void startPromptLog(const BuiltMac& mac) {
    fs::create_directories(mac.path(std::string(standin::state::kServicesFolder)));
    std::ofstream(mac.path(std::string(standin::state::kAdminPromptLog)));
}

std::vector<std::string> promptLog(const BuiltMac& mac) {
    std::ifstream in(mac.path(std::string(standin::state::kAdminPromptLog)));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace tarnwick::testing
