#pragma once

#include <string>

namespace tarnwick::testing {

// A fresh folder below the system's temporary folder, readable by every user
// (tests drop to an unprivileged user), removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // `relative` joined to the folder.
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

    // Helpers for fixtures: parents are created as needed.
    std::string makeDir(const std::string& relative, unsigned mode = 0755) const;
    std::string writeFile(const std::string& relative, const std::string& content = {}) const;
    std::string makeSymlink(const std::string& relative, const std::string& target) const;

  private:
    std::string path_;
};

}  // namespace tarnwick::testing
