#include "TreeSnapshot.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace tarnwick::testing {

namespace {

std::string digestOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::uint64_t h = 1469598103934665603ull;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            h = (h ^ static_cast<unsigned char>(buffer[i])) * 1099511628211ull;
        if (!in) break;
    }
    return std::to_string(h);
}

}  // namespace

OrphanTreeSnapshot::OrphanTreeSnapshot(const std::string& root) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string path = it->path().string();
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) continue;
        std::ostringstream entry;
        entry << std::oct << status.st_mode << std::dec << " " << status.st_uid << ":"
              << status.st_gid;
        if (S_ISLNK(status.st_mode))
            entry << " -> " << fs::read_symlink(path, ec).string();
        else if (S_ISREG(status.st_mode))
            entry << " " << status.st_size << " " << digestOf(path);
        entries_[path.substr(root.size())] = entry.str();
    }
}

std::string OrphanTreeSnapshot::differences(const OrphanTreeSnapshot& other) const {
    std::string out;
    for (const auto& [path, entry] : entries_) {
        auto it = other.entries_.find(path);
        if (it == other.entries_.end())
            out += "gone: " + path + "\n";
        else if (it->second != entry)
            out += "changed: " + path + "\n";
    }
    for (const auto& [path, entry] : other.entries_)
        if (!entries_.contains(path)) out += "added: " + path + "\n";
    return out;
}

}  // namespace tarnwick::testing
