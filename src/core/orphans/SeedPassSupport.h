#pragma once

// What the passes that accept names by a vendor seed share.

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/orphans/ScanContext.h"

namespace tarnwick::OrphanScanner::detail {

using SeedRule = std::function<std::optional<std::string>(const VendorSeed&)>;

// Tries the seeds in order; the first that gives a reason makes the item (with the check
// that drops it: ScanContext::addItem).
void matchFirstSeed(ScanContext& context, const std::vector<VendorSeed>& seeds,
                    const std::string& folder, const std::string& name, const std::string& label,
                    bool isSystem, const SeedRule& rule,
                    const std::optional<PathUtilities::NameCheck>& goneIfNoticed = std::nullopt);
void matchFirstSeed(ScanContext& context, const std::vector<const VendorSeed*>& seeds,
                    const std::string& folder, const std::string& name, const std::string& label,
                    bool isSystem, const SeedRule& rule,
                    const std::optional<PathUtilities::NameCheck>& goneIfNoticed = std::nullopt);

// The seeds, in their order, that a lower-case name can start with a word of (vendor,
// products, application names): for the rules that accept a name only by such a word,
// looked up by the name's first byte instead of trying every seed.
class SeedsByFirstByte {
  public:
    explicit SeedsByFirstByte(const std::vector<VendorSeed>& seeds);
    const std::vector<const VendorSeed*>& candidatesFor(std::string_view lowerName) const;

  private:
    std::array<std::vector<const VendorSeed*>, 256> byByte_;
};

// "com.acme" followed by a dot somewhere in the name, or at its start; without building
// the dotted text for every seed.
bool containsDomainAndDot(std::string_view name, std::string_view domain);
bool startsWithDomainAndDot(std::string_view name, std::string_view domain);
// Names no seed may take: Apple's folders, and the names and vendor words of what is
// installed (a folder "Google" while a browser of that vendor is installed).
bool isNeverSeedName(const ScanContext& context, const std::string& lowerName);
// Notices an installed application's data two levels down at most, named by its
// identifier ("Mozilla/NativeMessagingHosts/com.acme.app.json"). Reads the context's index.
PathUtilities::NameCheck installedDataCheck(const ScanContext& context);
// A folder (never a link) holding an installed application's data under its identifier, one
// level down (a crash reporter's "com.plausiblelabs.crashreporter.data/com.acme.app").
bool holdsInstalledAppsData(const ScanContext& context, const std::string& path);
// The first of the seed's words (vendor, products, application names) the name starts
// with at a word boundary (`matchesTokenPrefix`); `lowerName` is the name lower-cased.
std::optional<std::string> seedWordPrefixOf(const VendorSeed& seed, const std::string& name,
                                            const std::string& lowerName);
// One of the seed's gone applications' names, alone or with a version or variant.
std::optional<std::string> appNameOf(const VendorSeed& seed, const std::string& lowerName);

// Sub-entries of an installed vendor's folder named by a gone application's registered
// name ("JetBrains/PyCharm2025.1" once PyCharm is gone and other JetBrains apps stay).
void scanInsideInstalledVendorFolder(ScanContext& context, const std::vector<VendorSeed>& seeds,
                                     const std::string& folder, const std::string& label);
// The folders in ~/Library/Logs a vendor's subsystems log to ("SYNC"), by vendor domain
// (`findLogSubsystemFolders`); none for a vendor without.
const std::set<std::string>& subsystemFolders(const ScanContext& context,
                                              const std::string& vendorDomain);

// The passes over several folders at once: vendors' folders in the Library folders
// (and the logs named by their words), crash reporters' per-application folders.
// `findLogSubsystemFolders` goes first: the vendor-folder pass reads what it found.
void findLogSubsystemFolders(ScanContext& context, const std::vector<VendorSeed>& seeds);
void scanVendorFolders(ScanContext& context, const std::vector<VendorSeed>& seeds);
void scanCrashReporterFolders(ScanContext& context, const std::vector<VendorSeed>& seeds);

}  // namespace tarnwick::OrphanScanner::detail
