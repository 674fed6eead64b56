#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <iterator>
#include <optional>

#include "core/inspector/AppInspectorInternal.h"
#include "core/system/DiskSize.h"
#include "core/system/ParallelTreeWalk.h"
#include "core/system/PathUtilities.h"
#include "platform/FileTreeWalk.h"

namespace tarnwick::AppInspector {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 10> kResourceExtensions{
    "strings", "png", "icns", "svg", "pdf", "html", "css", "js", "nib", "car"};
constexpr std::array<std::string_view, 5> kEmbeddedBundleExtensions{"app", "appex", "xpc",
                                                                    "systemextension", "kext"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view value) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

// A name (lower-cased) that marks an uninstaller rather than one of its resources.
bool isUninstallerName(const std::string& lowered) {
    return lowered.find("uninstall") != std::string::npos &&
           !contains(kResourceExtensions, text::pathExtension(lowered));
}

bool mentionsUninstall(std::string_view name) {
    constexpr std::string_view word = "uninstall";
    return std::search(name.begin(), name.end(), word.begin(), word.end(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           }) != name.end();
}

// An uninstaller application is one item: what it carries is not searched.
bool isUninstallerApp(const std::string& lowered) {
    return lowered.ends_with(".app") && isUninstallerName(lowered);
}

bool hasEmbeddedBundleExtension(std::string_view path) {
    return contains(kEmbeddedBundleExtensions, text::asciiLowercased(text::pathExtension(path)));
}

// Whether a folder, given relative to the content root, lies inside an
// uninstaller application.
bool insideUninstallerApp(std::string_view relativeFolder) {
    while (!relativeFolder.empty()) {
        const auto slash = relativeFolder.find('/');
        const std::string_view component = relativeFolder.substr(0, slash);
        if (isUninstallerApp(text::asciiLowercased(component))) return true;
        if (slash == std::string_view::npos) break;
        relativeFolder.remove_prefix(slash + 1);
    }
    return false;
}

// What one worker of a bundle walk collects.
struct BundleFindings {
    PathUtilities::SizeTally size;
    std::vector<std::string> uninstallers;
    std::vector<std::string> embedded;
    bool contentRootListed = false;
    // A folder inside the content root that the walk did not enter (another
    // volume, a loop) but a search of the content root alone would.
    bool contentRootIncomplete = false;
};

template <typename Member>
std::vector<std::string> mergedAndSorted(std::vector<BundleFindings>& findings, Member member) {
    std::vector<std::string> all;
    for (BundleFindings& found : findings)
        std::move((found.*member).begin(), (found.*member).end(), std::back_inserter(all));
    std::sort(all.begin(), all.end());
    return all;
}

}  // namespace

std::vector<std::string> findBuiltInUninstallers(const std::string& contentRoot) {
    std::vector<std::string> found;
    // Folders still to visit, relative to the root; one listing is open at a time.
    std::vector<std::string> pending{std::string()};
    bool atRoot = true;
    while (!pending.empty()) {
        const std::string relativeFolder = std::move(pending.back());
        pending.pop_back();
        std::error_code ec;
        const fs::path folder =
            relativeFolder.empty() ? fs::path(contentRoot) : fs::path(contentRoot) / relativeFolder;
        fs::directory_iterator it(folder, ec);
        if (ec && atRoot) return found;
        atRoot = false;
        // A failed step ends only this folder's listing; the others are still searched.
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const std::string relative =
                relativeFolder.empty() ? name : relativeFolder + "/" + name;
            const std::string lowered = text::asciiLowercased(name);
            std::error_code typeError;
            bool descend = !it->is_symlink(typeError) && it->is_directory(typeError);
            if (isUninstallerName(lowered)) {
                found.push_back(text::joinPath(contentRoot, relative));
                if (isUninstallerApp(lowered)) descend = false;
            }
            if (descend) pending.push_back(relative);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> findEmbeddedBundles(const Host& host, const std::string& bundlePath,
                                             const std::set<std::string>& excluding) {
    std::vector<std::string> found;
    platform::walkPhysicalTree(bundlePath, [&](const platform::TreeEntry& entry) {
        if (entry.kind != platform::TreeEntryKind::directory) return platform::WalkStep::proceed;
        // Standardising never changes a name's extension, so only candidates pay for it.
        if (!hasEmbeddedBundleExtension(entry.path)) return platform::WalkStep::proceed;
        std::string path = PathUtilities::standardizedPath(host, std::string(entry.path));
        if (!excluding.contains(path)) found.push_back(std::move(path));
        return platform::WalkStep::proceed;
    });
    std::sort(found.begin(), found.end());
    return found;
}

BundleContents walkBundle(const Host& host, const std::string& bundlePath,
                          const std::string& contentRoot, const std::set<std::string>& excluding,
                          std::size_t workers) {
    struct stat rootStatus {};
    if (bundlePath.empty() || ::lstat(bundlePath.c_str(), &rootStatus) != 0 ||
        !S_ISDIR(rootStatus.st_mode)) {
        // A link or a file: nothing to walk; the content root lies elsewhere.
        return {findBuiltInUninstallers(contentRoot),
                findEmbeddedBundles(host, bundlePath, excluding),
                PathUtilities::diskSize(bundlePath, std::nullopt, 1)};
    }

    std::vector<BundleFindings> findings(std::max<std::size_t>(workers, 1));
    auto considerBundle = [&](BundleFindings& found, std::string path) {
        path = PathUtilities::standardizedPath(host, path);
        if (!excluding.contains(path)) found.embedded.push_back(std::move(path));
    };
    if (hasEmbeddedBundleExtension(bundlePath)) considerBundle(findings[0], bundlePath);
    findings[0].contentRootListed = contentRoot == bundlePath;
    const std::string contentRootPrefix = contentRoot + "/";
    const std::string contentRootName = text::lastPathComponent(contentRoot);

    walkTreeInParallel(
        bundlePath, rootStatus, findings.size(), [&](std::size_t worker, const WalkedEntry& entry) {
            BundleFindings& found = findings[worker];
            if (entry.status) found.size.add(entry.kind, *entry.status);
            const bool isFolder = entry.kind == platform::TreeEntryKind::directory;
            if (isFolder && hasEmbeddedBundleExtension(entry.name))
                considerBundle(found, joinedWalkPath(entry.folder, entry.name));

            std::string_view relativeFolder;
            if (entry.folder == contentRoot) {
                relativeFolder = {};
            } else if (entry.folder.starts_with(contentRootPrefix)) {
                relativeFolder = entry.folder.substr(contentRootPrefix.size());
            } else {
                if (entry.entered && entry.name == contentRootName &&
                    joinedWalkPath(entry.folder, entry.name) == contentRoot)
                    found.contentRootListed = true;
                return;
            }
            if ((isFolder && !entry.entered) ||
                entry.kind == platform::TreeEntryKind::directoryCycle)
                found.contentRootIncomplete = true;
            if (!mentionsUninstall(entry.name)) return;  // most names: no copy made
            if (isUninstallerName(text::asciiLowercased(entry.name)) &&
                !insideUninstallerApp(relativeFolder))
                found.uninstallers.push_back(joinedWalkPath(entry.folder, entry.name));
        });

    BundleContents contents;
    std::vector<PathUtilities::SizeTally> tallies;
    for (BundleFindings& found : findings) tallies.push_back(std::move(found.size));
    contents.sizeBytes = PathUtilities::SizeTally::combined(tallies);
    contents.embeddedBundles = mergedAndSorted(findings, &BundleFindings::embedded);
    const bool listed = std::any_of(findings.begin(), findings.end(),
                                    [](const auto& found) { return found.contentRootListed; });
    const bool incomplete = std::any_of(findings.begin(), findings.end(), [](const auto& found) {
        return found.contentRootIncomplete;
    });
    // A content root the walk did not list whole (behind a link, below an
    // unreadable folder, holding another volume) is searched on its own.
    contents.builtInUninstallers = listed && !incomplete
                                       ? mergedAndSorted(findings, &BundleFindings::uninstallers)
                                       : findBuiltInUninstallers(contentRoot);
    return contents;
}

ComponentKind classifyKind(const std::string& path) {
    const std::string extension = text::asciiLowercased(text::pathExtension(path));
    if (extension == "appex") return ComponentKind::appExtension;
    if (extension == "xpc") return ComponentKind::xpcService;
    if (extension == "systemextension") return ComponentKind::systemExtension;
    if (extension == "kext") return ComponentKind::kernelExtension;
    return ComponentKind::nestedApp;
}

}  // namespace tarnwick::AppInspector
