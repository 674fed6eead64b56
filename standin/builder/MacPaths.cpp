#include "standin/builder/MacPaths.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/text/TextUtilities.h"
#include "platform/Host.h"
#include "standin/builder/BuildFailure.h"
#include "standin/common/StandinToolPaths.h"

namespace tarnwick::standin {

namespace {

// Normalised components of a relative path; fails on "..", NUL and emptiness.
std::vector<std::string> components(std::string_view path, std::string_view original,
                                    const std::string& pointer) {
    std::vector<std::string> parts = text::pathComponents(path);
    if (std::find(parts.begin(), parts.end(), "..") != parts.end())
        fail(pointer, "the path \"" + std::string(original) +
                          "\" contains \"..\"; paths must stay inside the simulated Mac");
    if (path.find('\0') != std::string_view::npos)
        fail(pointer, "the path \"" + std::string(original) + "\" contains a NUL character");
    return parts;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string result;
    for (const auto& part : parts) result += (result.empty() ? "" : "/") + part;
    return result;
}

}  // namespace

MacPaths MacPaths::forUser(const std::string& user) {
    MacPaths paths;
    paths.user = user;
    paths.home = "Users/" + user;
    paths.userCacheDir = "private/var/folders/q8/3k9x1m2n5b7v8c0000gn/C";
    paths.userTempDir = "private/var/folders/q8/3k9x1m2n5b7v8c0000gn/T";
    return paths;
}

std::string MacPaths::rootRelative(std::string_view macPath, const std::string& pointer) const {
    std::string base;
    std::string_view rest;
    struct Prefix {
        std::string_view text;
        const std::string MacPaths::*folder;
    };
    static constexpr std::array<Prefix, 3> prefixes{
        {{"~", &MacPaths::home},
         {"$DARWIN_USER_CACHE_DIR", &MacPaths::userCacheDir},
         {"$DARWIN_USER_TEMP_DIR", &MacPaths::userTempDir}}};
    bool matched = false;
    for (const auto& prefix : prefixes) {
        if (macPath == prefix.text ||
            (macPath.starts_with(prefix.text) && macPath.size() > prefix.text.size() &&
             macPath[prefix.text.size()] == '/')) {
            base = this->*prefix.folder;
            rest = macPath.substr(prefix.text.size());
            matched = true;
            break;
        }
    }
    if (!matched) {
        if (!macPath.starts_with("/"))
            fail(pointer, "the path \"" + std::string(macPath) +
                              "\" must be absolute (\"/…\") or start with \"~/\", "
                              "\"$DARWIN_USER_CACHE_DIR/\" "
                              "or \"$DARWIN_USER_TEMP_DIR/\"");
        rest = macPath;
    }

    std::vector<std::string> parts = components(rest, macPath, pointer);
    if (base.empty()) {
        if (parts.empty())
            fail(pointer, "the path \"" + std::string(macPath) + "\" names the root itself");
        if (parts.front() == "var" || parts.front() == "tmp" || parts.front() == "etc")
            parts.insert(parts.begin(), "private");
        return joined(parts);
    }
    const std::string tail = joined(parts);
    return tail.empty() ? base : base + "/" + tail;
}

void refuseReservedPath(const std::string& path, const std::string& pointer) {
    const auto covers = [&](std::string_view reserved) {
        return path == reserved || (path.starts_with(reserved) && path[reserved.size()] == '/');
    };
    if (covers(kHostManifestName))
        fail(pointer, "\"/" + std::string(kHostManifestName) +
                          "\" is the simulated Mac's manifest, which the builder writes itself");
    for (const auto& tool : standinTools())
        if (covers(tool.macPath.substr(1)))
            fail(pointer, "\"" + std::string(tool.macPath) +
                              "\" is where the builder installs the stand-in " +
                              std::string(tool.name) + "; a description cannot put anything there");
}

std::string bundleRelative(std::string_view path, const std::string& pointer) {
    if (path.starts_with("/") || path.starts_with("~"))
        fail(pointer, "the path \"" + std::string(path) + "\" must be relative to the bundle");
    std::string result = joined(components(path, path, pointer));
    if (result.empty())
        fail(pointer, "the path \"" + std::string(path) + "\" names the bundle itself");
    return result;
}

std::string joinRelative(const std::string& base, const std::string& relative) {
    if (base.empty()) return relative;
    if (relative.empty()) return base;
    return base + "/" + relative;
}

std::string relativeLinkText(const std::string& linkPath, const std::string& target) {
    std::string text;
    for (char c : linkPath)
        if (c == '/') text += "../";
    return text + target;
}

}  // namespace tarnwick::standin
