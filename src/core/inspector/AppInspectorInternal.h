#pragma once

// Helpers of AppInspector that are not part of its public surface; exposed
// here so that tests and benchmarks can exercise them directly.

#include <cstddef>
#include <locale>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/inspector/AppInspector.h"
#include "core/plist/PropertyList.h"
#include "core/records/UninstallRecords.h"
#include "core/text/TextUtilities.h"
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

ComponentKind classifyKind(const std::string& path);

EmbeddedComponent inspectComponent(const Host& host, const std::string& path,
                                   const std::string& relativePath, ComponentKind kind);

// Whether anything exists at `path`, symbolic links followed.
bool existsFollowingLinks(const std::string& path);

// Why nothing can be found at `bundlePath` (links followed): the system's error.
platform::PlatformError whyBundleIsMissing(const std::string& bundlePath);
// Why the identity of the bundle at `bundlePath` cannot be read: not a folder,
// no Info.plist, an Info.plist that cannot be opened or is malformed, or one
// without a usable CFBundleIdentifier. Paths in it are relative to the bundle.
platform::PlatformError whyIdentityIsUnreadable(const Host& host, const std::string& bundlePath);

// "CFBundleShortVersionString" if it is a string (even empty), else
// "CFBundleVersion" if it is one; each caller has its own default.
std::optional<std::string> bundleVersion(const PlistNode& info);

// Apple's own identifiers, in any letter case.
bool isAppleBundleIdentifier(std::string_view bundleID);

// A bundle's Info.plist when it is a regular file (links followed) holding a
// dictionary. Named pipes and devices are refused rather than read.
std::optional<PropertyList> readInfoDictionary(const std::string& path);

// Orders display names case-insensitively with a locale's collation; a "C"
// or "POSIX" locale orders by code point after ASCII case folding.
class NameCollator {
  public:
    explicit NameCollator(const std::locale& locale);
    // The current user's locale from the environment, or "C" when that is unusable.
    static NameCollator forUserLocale();

    // Keys compare with `<` exactly as the names collate; equal keys mean equal names.
    std::wstring sortKey(std::string_view utf8Name) const;
    bool usesLocaleCollation() const { return collate_ != nullptr; }

  private:
    std::locale locale_;
    const std::ctype<wchar_t>* ctype_ = nullptr;
    const std::collate<wchar_t>* collate_ = nullptr;
};

}  // namespace tarnwick::AppInspector
