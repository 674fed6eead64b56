#include "TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tarnwick::testing {

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tarnwick-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    ::chmod(pattern.c_str(), 0755);
    path_ = fs::canonical(pattern).string();
}

TempDir::~TempDir() {
    // Restore access to anything a test locked down so that removal succeeds.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(
             path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
    }
    ::chmod(path_.c_str(), 0755);
    fs::remove_all(path_, ec);
}

std::string TempDir::makeDir(const std::string& relative, unsigned mode) const {
    std::string p = *this / relative;
    fs::create_directories(p);
    ::chmod(p.c_str(), mode);
    return p;
}

std::string TempDir::writeFile(const std::string& relative, const std::string& content) const {
    std::string p = *this / relative;
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
}

std::string TempDir::makeSymlink(const std::string& relative, const std::string& target) const {
    std::string p = *this / relative;
    fs::create_directories(fs::path(p).parent_path());
    fs::create_symlink(target, p);
    return p;
}

}  // namespace tarnwick::testing
