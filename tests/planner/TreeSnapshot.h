#pragma once

// Everything a tree holds, to show that an operation that only reads changed nothing:
// paths, types, modes, owners, sizes, modification times, link texts and content hashes.

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tarnwick::testing {

// Links are recorded, never followed.
inline void snapshotInto(const std::string& root, const std::string& relative,
                         std::map<std::string, std::string>& entries,
                         std::map<std::pair<dev_t, ino_t>, std::size_t>& hashes) {
    const std::string path = relative.empty() ? root : root + "/" + relative;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return;
    std::ostringstream text;
    text << std::oct << status.st_mode << std::dec << ' ' << status.st_uid << ':' << status.st_gid
         << ' ' << status.st_size << ' ' << status.st_mtim.tv_sec << '.' << status.st_mtim.tv_nsec;
    if (S_ISLNK(status.st_mode)) {
        text << " -> " << std::filesystem::read_symlink(path).string();
    } else if (S_ISREG(status.st_mode)) {
        // Hard-linked copies (the stand-in tools) are read once.
        auto [known, added] = hashes.try_emplace({status.st_dev, status.st_ino}, 0);
        if (added) {
            std::ifstream in(path, std::ios::binary);
            known->second = std::hash<std::string>{}(std::string(std::istreambuf_iterator<char>(in), {}));
        }
        text << " #" << known->second;
    }
    entries[relative.empty() ? "." : relative] = text.str();
    if (!S_ISDIR(status.st_mode)) return;
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    for (const std::string& name : names)
        snapshotInto(root, relative.empty() ? name : relative + "/" + name, entries, hashes);
}

inline std::map<std::string, std::string> treeSnapshot(const std::string& root) {
    std::map<std::string, std::string> entries;
    std::map<std::pair<dev_t, ino_t>, std::size_t> hashes;
    snapshotInto(root, "", entries, hashes);
    return entries;
}

}  // namespace tarnwick::testing
