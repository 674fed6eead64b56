#include "standin/builder/MacLayout.h"

#include <nlohmann/json.hpp>

#include "platform/Host.h"
#include "standin/builder/BuildFailure.h"
#include "standin/common/StandinToolPaths.h"

namespace tarnwick::standin {

namespace {

constexpr const char* kSystemFolders[] = {
    "Applications/Utilities",
    "Library/Application Support",
    "Library/Audio/Plug-Ins/Components",
    "Library/Audio/Plug-Ins/HAL",
    "Library/Caches",
    "Library/Extensions",
    "Library/Fonts",
    "Library/Frameworks",
    "Library/Input Methods",
    "Library/Internet Plug-Ins",
    "Library/LaunchAgents",
    "Library/LaunchDaemons",
    "Library/Logs",
    "Library/PreferencePanes",
    "Library/Preferences",
    "Library/PrivilegedHelperTools",
    "Library/QuickLook",
    "Library/Receipts",
    "Library/Screen Savers",
    "Library/Services",
    "Library/Spotlight",
    "Library/StartupItems",
    "Library/SystemExtensions",
    "System/Applications/Utilities",
    "System/Library/CoreServices",
    "System/Library/Extensions",
    "System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/Support",
    "System/Library/LaunchAgents",
    "System/Library/LaunchDaemons",
    "System/Library/PrivateFrameworks",
    "Users/Shared",
    "bin",
    "sbin",
    "usr/bin",
    "usr/sbin",
    "usr/lib",
    "usr/libexec",
    "usr/local/bin",
    "usr/local/lib",
    "usr/local/share",
    "opt/homebrew/bin",
    "opt/homebrew/Caskroom",
    "opt/homebrew/Cellar",
    "opt/homebrew/etc",
    "opt/homebrew/lib",
    "opt/homebrew/share",
    "opt/homebrew/var",
    "private/etc",
    "private/tmp",
    "private/var/db/receipts",
    "private/var/log",
    "private/var/tmp",
};

constexpr const char* kHomeFolders[] = {
    ".Trash",
    "Applications",
    "Desktop",
    "Documents",
    "Downloads",
    "Movies",
    "Music",
    "Pictures",
    "Public",
    "Library/Application Scripts",
    "Library/Application Support/CrashReporter",
    "Library/Caches",
    "Library/Containers",
    "Library/Cookies",
    "Library/Group Containers",
    "Library/HTTPStorages",
    "Library/Internet Plug-Ins",
    "Library/Keychains",
    "Library/LaunchAgents",
    "Library/Logs/DiagnosticReports",
    "Library/PreferencePanes",
    "Library/Preferences/ByHost",
    "Library/QuickLook",
    "Library/Saved Application State",
    "Library/Services",
    "Library/Spotlight",
    "Library/WebKit",
};

}  // namespace

void writeHostManifest(BuildContext& context) {
    const nlohmann::json manifest = {
        {"home", context.paths.home},
        {"userCacheDir", context.paths.userCacheDir},
        {"userTempDir", context.paths.userTempDir},
        {"user", context.paths.user},
    };
    atLocation("", [&] {
        context.tree.writeFile(std::string(kHostManifestName), manifest.dump(2) + "\n");
    });
}

void buildMacLayout(BuildContext& context) {
    SafeTree& tree = context.tree;
    atLocation("", [&] {
        for (const char* folder : kSystemFolders) tree.makeDirectories(folder);
        for (const char* folder : kHomeFolders)
            tree.makeDirectories(context.paths.home + "/" + folder);
        tree.makeDirectories(context.paths.userCacheDir);
        tree.makeDirectories(context.paths.userTempDir);
        // As on a Mac: everyone may create files in the temporary folders.
        tree.setMode("private/tmp", 01777);
        tree.setMode("private/var/tmp", 01777);
        tree.makeSymlink("var", "private/var");
        tree.makeSymlink("tmp", "private/tmp");
        tree.makeSymlink("etc", "private/etc");
    });
}

void installStandinTools(BuildContext& context) {
    atLocation("", [&] {
        // One copy of the program inside the Mac, which every other tool path
        // names: the Mac never shares a file with anything outside it, and even
        // a copied Mac holds the program only once.
        std::string first;
        for (const auto& tool : standinTools()) {
            const std::string path(tool.macPath.substr(1));
            if (first.empty()) {
                context.tree.copyFile(context.options.standinToolPath, path, 0755);
                first = path;
            } else {
                context.tree.makeHardLink(path, first);
            }
        }
    });
}

}  // namespace tarnwick::standin
