#pragma once

// Helpers of AppInspector that are not part of its public surface; exposed
// here so that tests and benchmarks can exercise them directly.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/inspector/AppInspector.h"
#include "core/plist/PropertyList.h"
#include "core/records/UninstallRecords.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"
#include "platform/Host.h"

namespace tarnwick::AppInspector {

// How many components have their code signature examined at the same time.
inline constexpr std::size_t kDefaultComponentConcurrency = 4;

// `inspect` with an explicit bound on concurrent component inspections (1 runs
// them one after another). Results are identical for every bound.
AppInspection inspect(const Host& host, const std::string& appPath,
                      std::size_t componentConcurrency);

// Uninstallers anywhere below `contentRoot` (links reported, never followed), ascending.
std::vector<std::string> findBuiltInUninstallers(const std::string& contentRoot);

// Embedded bundle folders below `bundlePath` (physical walk on one volume,
// standardised paths), minus `excluding`, ascending.
std::vector<std::string> findEmbeddedBundles(const Host& host, const std::string& bundlePath,
                                             const std::set<std::string>& excluding);

// What one walk of a bundle finds: exactly what findBuiltInUninstallers(contentRoot),
// findEmbeddedBundles(bundlePath, excluding) and diskSize(bundlePath) find
// walking it three times.
struct BundleContents {
    std::vector<std::string> builtInUninstallers;
    std::vector<std::string> embeddedBundles;
    std::int64_t sizeBytes = 0;
};
BundleContents walkBundle(const Host& host, const std::string& bundlePath,
                          const std::string& contentRoot, const std::set<std::string>& excluding,
                          std::size_t workers);

// The "TeamIdentifier=" line of `codesign -dv` output; none when absent or "not set".
std::optional<std::string> teamIdentifierFrom(const std::string& output);
// What a failed `codesign --verify` said, for the signature note.
std::string signatureNoteFrom(const std::string& verifyErrors);

ComponentKind classifyKind(const std::string& path);

EmbeddedComponent inspectComponent(const Host& host, const std::string& path,
                                   const std::string& relativePath, ComponentKind kind);

// `enumerateAppBundlePaths` that also collects the folders it could not list.
std::vector<std::string> enumerateAppBundlePaths(const std::vector<std::string>& folders,
                                                 std::vector<CoverageWarning>& unreadable);

// Whether anything exists at `path`, symbolic links followed.
bool existsFollowingLinks(const std::string& path);
// The same, counting what a simulated Mac's links lead to outside it as absent.
bool existsOnHost(const Host& host, const std::string& path);

// Why nothing can be found at `bundlePath` (links followed): the system's
// error, or a link that leads out of the simulated Mac.
platform::PlatformError whyBundleIsMissing(const Host& host, const std::string& bundlePath);
// Why the identity of the bundle at `bundlePath` cannot be read: not a folder,
// no Info.plist, an Info.plist that cannot be opened or is malformed, or one
// without a usable CFBundleIdentifier. Paths in it are relative to the bundle.
platform::PlatformError whyIdentityIsUnreadable(const Host& host, const std::string& bundlePath);

// "CFBundleShortVersionString" if it is a string (even empty), else
// "CFBundleVersion" if it is one; each caller has its own default.
std::optional<std::string> bundleVersion(const PlistNode& info);

// Apple's own identifiers, in any letter case.
bool isAppleBundleIdentifier(std::string_view bundleID);

// Whether `bundleID` can name a bundle: later steps match files, folders and
// registrations by it, so only white space, a "/" or a NUL cannot be one.
// (Empty is judged by each caller.)
bool isUsableBundleIdentifier(std::string_view bundleID);

// A bundle's Info.plist when it is a regular file of the host (links
// followed) holding a dictionary, read through the bounded reader.
std::optional<PropertyList> readInfoDictionary(const Host& host, const std::string& path);

// The listed application at `path`: a bundle with a readable, usable, non-Apple
// identifier; nothing otherwise.
std::optional<InstalledApp> installedApp(const Host& host, const std::string& path);

// Sorts stably by name with the collator (case ignored; equal names keep their order).
std::vector<InstalledApp> sortedByName(std::vector<InstalledApp> apps,
                                       const text::NameCollator& collator);

}  // namespace tarnwick::AppInspector
