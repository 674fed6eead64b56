// Helpers of the seed passes, and the passes over places that hold several
// applications' data: installed vendors' folders and crash reporters' folders.

#include "core/orphans/SeedPassSupport.h"

#include "core/orphans/InstalledEcosystem.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"

namespace tarnwick::OrphanScanner::detail {

// Tries the seeds in order; the first that gives a reason makes the item.
void matchFirstSeed(ScanContext& context, const std::vector<VendorSeed>& seeds,
                    const std::string& folder, const std::string& name, const std::string& label,
                    bool isSystem, const SeedRule& rule,
                    const std::optional<PathUtilities::NameCheck>& goneIfNoticed) {
    for (const VendorSeed& seed : seeds) {
        if (auto reason = rule(seed)) {
            context.addItem(seed.vendorDomain,
                            context.fileItem(folder, name, label, isSystem, std::move(*reason)),
                            goneIfNoticed);
            return;
        }
    }
}

void matchFirstSeed(ScanContext& context, const std::vector<const VendorSeed*>& seeds,
                    const std::string& folder, const std::string& name, const std::string& label,
                    bool isSystem, const SeedRule& rule,
                    const std::optional<PathUtilities::NameCheck>& goneIfNoticed) {
    for (const VendorSeed* seed : seeds) {
        if (auto reason = rule(*seed)) {
            context.addItem(seed->vendorDomain,
                            context.fileItem(folder, name, label, isSystem, std::move(*reason)),
                            goneIfNoticed);
            return;
        }
    }
}

SeedsByFirstByte::SeedsByFirstByte(const std::vector<VendorSeed>& seeds) {
    for (const VendorSeed& seed : seeds) {
        std::array<bool, 256> starts{};
        auto add = [&](const std::string& word) {
            if (!word.empty()) starts[static_cast<unsigned char>(word.front())] = true;
        };
        add(seed.vendorToken);
        for (const std::string& word : seed.productTokens) add(word);
        for (const std::string& word : seed.appNames) add(word);
        for (std::size_t byte = 0; byte < starts.size(); ++byte)
            if (starts[byte]) byByte_[byte].push_back(&seed);
    }
}

const std::vector<const VendorSeed*>& SeedsByFirstByte::candidatesFor(
    std::string_view lowerName) const {
    static const std::vector<const VendorSeed*> none;
    return lowerName.empty() ? none : byByte_[static_cast<unsigned char>(lowerName.front())];
}

bool containsDomainAndDot(std::string_view name, std::string_view domain) {
    for (auto at = name.find(domain); at != std::string_view::npos; at = name.find(domain, at + 1))
        if (at + domain.size() < name.size() && name[at + domain.size()] == '.') return true;
    return false;
}

bool startsWithDomainAndDot(std::string_view name, std::string_view domain) {
    return name.size() > domain.size() && name.starts_with(domain) && name[domain.size()] == '.';
}

// Names no seed may take: Apple's folders, and the names and vendor words of what is
// installed (a folder "Google" while a browser of that vendor is installed).
bool isNeverSeedName(const ScanContext& context, const std::string& lowerName) {
    return isAppleFolderName(lowerName) || isInstalledOwnerWord(lowerName, context.eco);
}

const std::set<std::string>& subsystemFolders(const ScanContext& context,
                                              const std::string& vendorDomain) {
    static const std::set<std::string> none;
    const auto it = context.logSubsystemFolders.find(vendorDomain);
    return it == context.logSubsystemFolders.end() ? none : it->second;
}

bool holdsInstalledAppsData(const ScanContext& context, const std::string& path) {
    // isDirectory never follows a link.
    if (!PathUtilities::isDirectory(path)) return false;
    for (const std::string& inner : PathUtilities::listDirectory(path).entries) {
        if (inner.find('.') == std::string::npos) continue;  // no identifier
        if (isOwnedByInstalledApp(text::lowercased(inner), context.eco)) return true;
    }
    return false;
}

PathUtilities::NameCheck installedDataCheck(const ScanContext& context) {
    return {2, [&context](std::string_view name) {
                // Only a name with a dot can carry an identifier (lower-casing adds no dot).
                if (name.find('.') == std::string_view::npos) return false;
                std::string lower = text::lowercased(name);
                if (lower.ends_with(".json")) lower.resize(lower.size() - 5);
                return lower.find('.') != std::string::npos &&
                       isOwnedByInstalledApp(lower, context.eco);
            }};
}

std::optional<std::string> seedWordPrefixOf(const VendorSeed& seed, const std::string& name,
                                            const std::string& lowerName) {
    auto fits = [&](const std::string& word) {
        return !word.empty() && lowerName.starts_with(word) && matchesTokenPrefix(name, word);
    };
    if (fits(seed.vendorToken)) return seed.vendorToken;
    for (const std::string& word : seed.productTokens)
        if (fits(word)) return word;
    for (const std::string& word : seed.appNames)
        if (fits(word)) return word;
    return std::nullopt;
}

// One of the seed's gone applications' names, alone or with a version or variant.
std::optional<std::string> appNameOf(const VendorSeed& seed, const std::string& lowerName) {
    for (const std::string& name : seed.appNames)
        if (matchesNameWithVersion(lowerName, name)) return name;
    return std::nullopt;
}

// Sub-entries named by a gone application's registered name, with a version or variant
// ("JetBrains/PyCharm2025.1" once PyCharm is gone and other JetBrains applications stay).
void scanInsideInstalledVendorFolder(ScanContext& context, const std::vector<VendorSeed>& seeds,
                                     const std::string& folder, const std::string& label) {
    const std::string vendor = text::lowercased(text::lastPathComponent(folder));
    for (const std::string& name : context.list(folder).entries) {
        if (name.starts_with(".")) continue;
        const std::string ln = text::lowercased(name);
        if (isNeverSeedName(context, ln)) continue;
        matchFirstSeed(context, seeds, folder, name, label, false,
                       [&](const VendorSeed& seed) -> std::optional<std::string> {
                           if (auto app = appNameOf(seed, ln))
                               return "Uninstalled app's folder by its registered name (" + *app +
                                      ")";
                           // "JetBrains/Toolbox" once "JetBrains Toolbox" is gone.
                           for (const std::string& inVendor : seed.namesInVendorFolder)
                               if (inVendor.starts_with(vendor + "/") &&
                                   matchesNameWithVersion(ln, inVendor.substr(vendor.size() + 1)))
                                   return "Uninstalled app's folder by its name without the "
                                          "vendor's (" +
                                          inVendor + ")";
                           return std::nullopt;
                       });
    }
}

// Crash reporters keep one folder per application, by identifier or by name
// ("com.plausiblelabs.crashreporter.data/com.acme.app", "SentryCrash/Acme").
void scanCrashReporterFolders(ScanContext& context, const std::vector<VendorSeed>& seeds) {
    for (const char* relative : {"Library/Caches", "Library/Application Support"}) {
        const std::string base = context.host.homePath(relative);
        for (const std::string& folderName : context.list(base).entries) {
            const std::string lower = text::lowercased(folderName);
            if (lower.find("crash") == std::string::npos &&
                lower.find("bugsnag") == std::string::npos)
                continue;
            if (lower.starts_with("com.apple.") || protectedFolderNames.contains(lower)) continue;
            const std::string folder = text::joinPath(base, folderName);
            // isDirectory never follows a link.
            if (!PathUtilities::isDirectory(folder)) continue;
            const std::string label = "~/" + std::string(relative) + "/" + folderName;
            for (const std::string& name : context.list(folder).entries) {
                if (name.starts_with(".")) continue;
                const std::string ln = text::lowercased(name);
                if (isNeverSeedName(context, ln) || isOwnedByInstalledApp(ln, context.eco))
                    continue;
                matchFirstSeed(context, seeds, folder, name, label, false,
                               [&](const VendorSeed& seed) -> std::optional<std::string> {
                                   if (ln == seed.vendorDomain ||
                                       startsWithDomainAndDot(ln, seed.vendorDomain))
                                       return "Crash reporter data (" + name + ")";
                                   if (auto word = seedWordPrefixOf(seed, name, ln))
                                       return "Crash reporter data (" + *word + ")";
                                   return std::nullopt;
                               });
            }
        }
    }
}

}  // namespace tarnwick::OrphanScanner::detail
