#include "core/orphans/InstalledEcosystem.h"
#include "core/planner/ArtifactScanner.h"

namespace tarnwick::ArtifactScanner {

const std::vector<UserLibraryLocation>& userLibraryLocations() {
    using enum ArtifactCategory;
    static const std::vector<UserLibraryLocation> rows{
        {"Library/Application Support", "Application Support", userData, true},
        {"Library/Application Scripts", "Application Scripts", userData, false},
        {"Library/Caches", "Caches", userData, true},
        {"Library/Cookies", "Cookies", userData, false},
        {"Library/Preferences", "Preferences", userData, true},
        {"Library/Preferences/ByHost", "Preferences (ByHost)", userData, false},
        {"Library/Logs", "Logs", userData, true},
        {"Library/Saved Application State", "Saved Application State", userData, false},
        {"Library/HTTPStorages", "HTTPStorages", userData, false},
        {"Library/WebKit", "WebKit", userData, false},
        {"Library/Containers", "Containers", container, false},
        {"Library/LaunchAgents", "LaunchAgents", userLaunchAgent, false},
        {"Library/Services", "Services", userData, false},
        {"Library/Input Methods", "Input Methods", userData, false},
        {"Library/PreferencePanes", "PreferencePanes", userData, false},
        {"Library/Audio/Plug-Ins", "Audio Plug-Ins", userData, false},
        {"Library/Internet Plug-Ins", "Internet Plug-Ins", userData, false},
        {"Library/Screen Savers", "Screen Savers", userData, false},
        {"Library/Autosave Information", "Autosave Information", userData, false},
        {"Library/QuickLook", "QuickLook", userData, false},
        {"Library/Spotlight", "Spotlight", userData, false},
    };
    return rows;
}

const std::vector<SystemLibraryLocation>& systemLibraryLocations() {
    static const std::vector<SystemLibraryLocation> rows = [] {
        std::vector<SystemLibraryLocation> made;
        for (std::string_view path :
             {"/Library/Application Support", "/Library/Caches", "/Library/Preferences",
              "/Library/Logs/DiagnosticReports", "/Library/PrivilegedHelperTools",
              "/Library/Frameworks", "/Library/Extensions", "/Library/QuickLook",
              "/Library/Spotlight", "/Library/PreferencePanes"})
            made.push_back(
                {path, path, path != "/Library/Frameworks" && path != "/Library/Extensions"});
        return made;
    }();
    return rows;
}

const std::unordered_set<std::string_view>& standardUserLibraryDirs() {
    // One table of the system's own ~/Library folders, shared with the leftover scan.
    return OrphanScanner::standardUserLibraryDirs;
}

const std::set<std::string, std::less<>>& ignoredVendorWords() {
    static const std::set<std::string, std::less<>> words{"apple",  "apps",   "software", "labs",
                                                          "studio", "mobile", "client",   "helper",
                                                          "group",  "mac"};
    return words;
}

const std::set<std::string, std::less<>>& ignoredProductWords() {
    static const std::set<std::string, std::less<>> words{
        "app", "main", "client", "desktop", "helper", "mac", "macos", "osx", "ios"};
    return words;
}

}  // namespace tarnwick::ArtifactScanner
