#pragma once

#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/orphans/IdentifierMatching.h"
#include "core/plist/PropertyList.h"
#include "core/records/OrphanRecords.h"
#include "core/system/CommandRunner.h"
#include "platform/Host.h"

// Handler bindings and registrations that LaunchServices still holds for
// vendors that are gone.
namespace tarnwick::OrphanScanner {

inline constexpr std::string_view lsSecureDomain =
    "com.apple.LaunchServices/com.apple.launchservices.secure";
inline constexpr std::string_view lsregisterPath =
    "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/"
    "Support/lsregister";
inline constexpr const char* handlerRoleKeys[] = {"LSHandlerRoleAll", "LSHandlerRoleViewer",
                                                  "LSHandlerRoleEditor", "LSHandlerRoleShell"};

// The user's handler entries: the dictionaries of "LSHandlers", which `document` owns.
struct LaunchServicesHandlers {
    std::optional<PropertyList> document;
    std::vector<PlistNode> entries;
};

// The entries of the preferences' bytes; empty when malformed or of the wrong types.
LaunchServicesHandlers parseLaunchServicesHandlers(std::span<const std::uint8_t> bytes);

// Empty when the preferences are missing, unreadable, malformed or of the wrong types.
LaunchServicesHandlers readLaunchServicesHandlers(const Host& host);

// A role of the entry names the vendor domain or an identifier below it (any case).
bool isDeadHandlerEntry(const PlistNode& entry, std::string_view vendorDomain);

// The time limit of `lsregister -dump`, grown with the LaunchServices database it reads.
double lsregisterDumpTimeoutSeconds(const Host& host);

// The bundle path of one "path:" line of `lsregister -dump`, without its handle.
std::optional<std::string> registeredPathOfDumpLine(std::string_view line);

using AddItem = std::function<void(const std::string& groupKey, OrphanItem item)>;

// `lsregister -dump`, and its text when the answer is whole and the tool succeeded
// (empty otherwise: a cut dump may end inside a path).
CommandResult runLaunchServicesDump(const Host& host);
std::string_view dumpText(const CommandResult& dump);

// One bundle record of the dump.
struct Registration {
    std::string path;  // the Mac's path, without the handle
    std::string name;
    std::string identifier;
};
std::vector<Registration> parseRegistrations(std::string_view dump);

// `matchedFilePaths`: standardised on-disk paths of every file item reported.
// A registration dump that did not come whole is read as nothing and answered
// with a warning saying so (its time limit grows with the database).
std::optional<CoverageWarning> scanLaunchServicesTraces(
    const Host& host, const std::vector<VendorSeed>& seeds,
    const std::set<std::string>& matchedFilePaths, const AddItem& addItem);
// The same with the dump already made.
std::optional<CoverageWarning> scanLaunchServicesTraces(
    const Host& host, const std::vector<VendorSeed>& seeds,
    const std::set<std::string>& matchedFilePaths, const AddItem& addItem,
    const CommandResult& dump);

}  // namespace tarnwick::OrphanScanner
