/*
 * Keeps the group identifiers of the latest scan in a cache file of the invoking user, so shell
 * completion can offer them after clean. memoryFile chooses the file inside cacheFolder:
 * scan-groups for the real system, or scan-groups- followed by a hash of the root for a simulated
 * one. rememberScanGroups writes a temporary file and renames it into place, and
 * rememberedScanGroups reads it back line by line. Both give up quietly when no cache folder can
 * be found.
 */
#include "cli/ScanMemory.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/HomeDirectory.h"
#include "platform/Trash.h"

namespace tarnwick::cli {
namespace {

namespace fs = std::filesystem;

// The user's own cache folder: ~/Library/Caches on a Mac, the XDG one elsewhere.
fs::path cacheFolder() {
    // Off a Mac, XDG_CACHE_HOME is used only when it holds an absolute path. Otherwise HOME
    // decides, and an unset or relative HOME gives an empty path that turns the memory off.
    if (!platform::runningOnMac())
        if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
            return fs::path(xdg) / "tarnwick-cli";
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') return {};
    return fs::path(home) / (platform::runningOnMac() ? "Library/Caches" : ".cache") /
           "tarnwick-cli";
}

// One name per Mac: the real system, or a simulated Mac by its root (FNV-1a).
fs::path memoryFile(const Host& host) {
    const fs::path folder = cacheFolder();
    if (folder.empty()) return {};
    std::uint64_t hash = 1469598103934665603ULL;
    // Each byte of the root is mixed in as unsigned, so the same root always gives the same file
    // name.
    for (unsigned char c : host.root) hash = (hash ^ c) * 1099511628211ULL;
    const std::string name =
        host.isSimulated() ? "scan-groups-" + std::to_string(hash) : "scan-groups";
    return folder / name;
}

}  // namespace

void rememberScanGroups(const Host& host, const std::vector<std::string>& identifiers) {
    const fs::path file = memoryFile(host);
    if (file.empty()) return;
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error) return;
    // The temporary name carries the process ID, so concurrent scans write separate temporaries.
    // The rename then replaces the whole file at once.
    const fs::path temporary = file.string() + "." + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        // An identifier holding a line feed is skipped, because reading it back would split it
        // into two entries.
        for (const std::string& id : identifiers)
            if (id.find('\n') == std::string::npos) out << id << '\n';
        if (!out) {
            fs::remove(temporary, error);
            return;
        }
    }
    // If the rename fails, the temporary is removed and any earlier file is left as it was.
    fs::rename(temporary, file, error);
    if (error) fs::remove(temporary, error);
}

std::vector<std::string> rememberedScanGroups(const Host& host) {
    std::vector<std::string> identifiers;
    const fs::path file = memoryFile(host);
    if (file.empty()) return identifiers;
    std::ifstream in(file);
    // Empty lines are skipped, and a missing or unreadable file simply yields no identifiers.
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) identifiers.push_back(line);
    return identifiers;
}

}  // namespace tarnwick::cli
