#pragma once

#include <string>
#include <string_view>

namespace tarnwick::standin {

// The user of a description that names none.
inline constexpr const char* kDefaultMacUser = "alex";

// Where the user's folders of a simulated Mac lie, relative to its root.
struct MacPaths {
    std::string user;
    std::string home;          // "Users/alex"
    std::string userCacheDir;  // "private/var/folders/…/C"
    std::string userTempDir;   // "private/var/folders/…/T"

    static MacPaths forUser(const std::string& user);

    // A path of the description as a path relative to the root:
    //   "/Applications/Foo.app"            → "Applications/Foo.app"
    //   "~/Library/Caches"                 → "Users/alex/Library/Caches"
    //   "$DARWIN_USER_CACHE_DIR/com.x"     → the per-user cache folder's "com.x"
    //   "/var/db", "/tmp", "/etc"          → below "private", as the links on a Mac lead
    // Fails at `pointer` for anything else, for "..", and for the root itself.
    std::string rootRelative(std::string_view macPath, const std::string& pointer) const;
};

// Fails at `pointer` when the root-relative `path` is, or lies below, a place
// the builder fills itself: the manifest and the stand-in tools.
void refuseReservedPath(const std::string& path, const std::string& pointer);

// A path inside a bundle ("Contents/PlugIns/X.appex"), checked: relative, no "..".
std::string bundleRelative(std::string_view path, const std::string& pointer);

// Joins two relative paths.
std::string joinRelative(const std::string& base, const std::string& relative);

// The link text that leads from a link at root-relative `linkPath` to the
// root-relative `target`, staying inside the simulated Mac.
std::string relativeLinkText(const std::string& linkPath, const std::string& target);

}  // namespace tarnwick::standin
