/*
 * Finds what LaunchServices still holds for vendors that are gone, in two parts. Handler bindings
 * are read from the user's secure LaunchServices preferences, through the preferences store first
 * and then the plist file. Each seed with at least one entry naming its domain gets one item that
 * counts those entries. Registrations come from the "path:" lines of `lsregister -dump`. A path
 * outside /System and the Trash that is gone from disk, or lies at or below a reported file, is a
 * candidate. Candidates whose path component matches a seed token are grouped per vendor into one
 * item holding the paths as JSON. A dump that did not come whole yields a coverage warning
 * instead.
 */
#include "core/orphans/LaunchServicesTraces.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "core/system/BoundedParallel.h"
#include "core/system/CommandRunner.h"
#include "core/system/PathUtilities.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"
#include "core/text/Utf8.h"
#include "platform/PreferencesStore.h"

namespace tarnwick::OrphanScanner {

namespace {

// `lsregister -dump` prints every registration, many MB on a busy Mac: the time
// limit grows with the database it reads, from 20 s up to 120 s.
constexpr double kDumpBaseSeconds = 20;
// The limit is the base plus one second per 2 MB of database, capped here. For example, 50 MB
// gives 20 + 25 = 45 s, while 300 MB would give 170 s and is cut to 120 s.
constexpr double kDumpMaxSeconds = 120;
constexpr double kDatabaseBytesPerSecond = 2.0 * 1024 * 1024;

// Any failure gives nullopt: no document, "LSHandlers" missing or not an array, or even one
// element that is not a dictionary. The document is moved into the result alongside the entries
// because they belong to it.
std::optional<LaunchServicesHandlers> handlersOf(std::optional<PropertyList> document) {
    if (!document) return std::nullopt;
    const PlistNode array = document->root()["LSHandlers"];
    if (!array.isArray()) return std::nullopt;
    LaunchServicesHandlers handlers;
    handlers.entries = array.arrayItems();
    if (!std::all_of(handlers.entries.begin(), handlers.entries.end(),
                     [](const PlistNode& e) { return e.isDictionary(); }))
        return std::nullopt;
    handlers.document = std::move(document);
    return handlers;
}

std::string_view trimmedSpacesAndTabs(std::string_view s) {
    // A carriage return is the rest of a CRLF line end.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The shortest accepted form is "0x" plus one digit plus ")", such as "0x1)". So "0x)" is
// rejected.
bool isHandleSuffix(std::string_view s) {
    // "0x" followed by hexadecimal digits and ")" up to the end.
    if (s.size() < 4 || !s.starts_with("0x") || s.back() != ')') return false;
    return std::all_of(s.begin() + 2, s.end() - 1, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

bool existsOnDisk(const std::string& path) {
    struct stat status {};
    // An empty path or one holding a NUL counts as absent. `c_str` would end at the NUL and stat a
    // different path.
    return !path.empty() && path.find('\0') == std::string::npos &&
           ::lstat(path.c_str(), &status) == 0;
}

// The path itself or one of the folders above it was reported by the file passes.
bool isAtOrBelowReported(const std::string& path, const std::set<std::string>& reported) {
    // Walks up one folder at a time. "/Applications/Foo.app/Contents" tests itself, then
    // "/Applications/Foo.app", then "/Applications"; erasing at slash 0 leaves "/", which ends the
    // loop unchecked. A path with no slash tests only itself.
    std::string current = path;
    while (!current.empty() && current != "/") {
        if (reported.contains(current)) return true;
        const auto slash = current.rfind('/');
        if (slash == std::string::npos) break;
        current.erase(slash == 0 ? 1 : slash);
    }
    return false;
}

}  // namespace

double lsregisterDumpTimeoutSeconds(const Host& host) {
    // With no cache folder the size is unknown, so the base limit applies.
    if (!host.userCacheDir) return kDumpBaseSeconds;
    const std::string cache = *host.userCacheDir;
    // Replaces the cache folder's last component with "0" and appends the database's place below
    // it.
    const std::string database =
        cache.substr(0, cache.find_last_of('/')) +
        "/0/com.apple.LaunchServices.dv/com.apple.LaunchServices-5000-v2.csstore";
    struct stat status {};
    // A missing database, or something that is not a regular file, keeps the base limit.
    if (::stat(database.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return kDumpBaseSeconds;
    return std::min(kDumpMaxSeconds, kDumpBaseSeconds + static_cast<double>(status.st_size) /
                                                            kDatabaseBytesPerSecond);
}

LaunchServicesHandlers parseLaunchServicesHandlers(std::span<const std::uint8_t> bytes) {
    if (auto handlers = handlersOf(PropertyList::parse(bytes))) return std::move(*handlers);
    return {};
}

LaunchServicesHandlers readLaunchServicesHandlers(const Host& host) {
    // Only when the preferences store gives no usable handlers is the plist file read directly.
    if (auto bytes = platform::readPreferencesDomain(host.home, lsSecureDomain)) {
        if (auto handlers = handlersOf(PropertyList::parse(std::span<const std::uint8_t>(*bytes))))
            return std::move(*handlers);
    }
    const std::string file = host.homePath(
        "Library/Preferences/com.apple.LaunchServices/com.apple.launchservices.secure.plist");
    // A FIFO or device in the file's place would block a reader or never end.
    struct stat status {};
    // `stat` follows symlinks, so a link to a regular file is still read.
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
    if (auto handlers = handlersOf(PropertyList::readFile(file))) return std::move(*handlers);
    return {};
}

bool isDeadHandlerEntry(const PlistNode& entry, std::string_view vendorDomain) {
    // Both sides are lower-cased, so the comparison ignores case. The first role that names the
    // domain is enough.
    const std::string vl = text::lowercased(vendorDomain);
    for (const char* role : handlerRoleKeys) {
        const auto bound = entry[role].string();
        if (!bound) continue;
        const std::string sl = text::lowercased(*bound);
        if (text::equalsOrStartsWithFollowedBy(sl, vl)) return true;
    }
    return false;
}

std::optional<std::string> registeredPathOfDumpLine(std::string_view line) {
    line = trimmedSpacesAndTabs(line);
    // Only lines that start with "path:" after trimming qualify, not lines that merely contain it.
    if (!line.starts_with("path:")) return std::nullopt;
    std::string_view path = trimmedSpacesAndTabs(line.substr(5));
    // Only the handle the dump appends is cut off, so a name that itself holds
    // " (0x" stays whole.
    const auto handle = path.rfind(" (0x");
    // Only the last " (0x" is tested. "/Applications/Foo (0x1).app (0x1a2b)" becomes
    // "/Applications/Foo (0x1).app". "/x/Foo (0xzz)" stays whole because "0xzz)" is not a handle.
    if (handle != std::string_view::npos && isHandleSuffix(path.substr(handle + 2)))
        path = path.substr(0, handle);
    return std::string(path);
}

CommandResult runLaunchServicesDump(const Host& host) {
    return CommandRunner::run(host.path(lsregisterPath), {"-dump"},
                              lsregisterDumpTimeoutSeconds(host));
}

std::string_view dumpText(const CommandResult& dump) {
    // The view points into `dump`'s bytes, so the result must not outlive `dump`.
    if (!dump.isWholeAnswer() || dump.exitCode != 0) return {};
    return {reinterpret_cast<const char*>(dump.stdoutData.data()), dump.stdoutData.size()};
}

std::vector<Registration> parseRegistrations(std::string_view dump) {
    std::vector<Registration> records;
    std::optional<Registration> current;
    auto field = [](std::string_view line, std::string_view key) -> std::optional<std::string> {
        line = trimmedSpacesAndTabs(line);
        if (!line.starts_with(key)) return std::nullopt;
        return std::string(trimmedSpacesAndTabs(line.substr(key.size())));
    };
    std::size_t start = 0;
    while (start < dump.size()) {
        // A last line with no newline runs to the end of the dump.
        const std::size_t end = std::min(dump.find('\n', start), dump.size());
        const std::string_view line = dump.substr(start, end - start);
        start = end + 1;
        // A path line starts a new record and closes the one before it, even with no separator
        // line between them.
        if (auto path = registeredPathOfDumpLine(line)) {
            if (current) records.push_back(std::move(*current));
            current = Registration{std::move(*path), {}, {}};
        } else if (current && current->name.empty()) {
            if (auto name = field(line, "name:")) current->name = std::move(*name);
        }
        // Likewise, the first "identifier:" line fills the identifier once.
        if (current && current->identifier.empty())
            if (auto id = field(line, "identifier:")) current->identifier = std::move(*id);
        // A "----" line closes the record. Lines between it and the next path line belong to no
        // record.
        if (line.starts_with("----") && current) {
            records.push_back(std::move(*current));
            current.reset();
        }
    }
    // The dump may end without a separator, so the last open record is kept.
    if (current) records.push_back(std::move(*current));
    return records;
}

std::optional<CoverageWarning> scanLaunchServicesTraces(
    const Host& host, const std::vector<VendorSeed>& seeds,
    const std::set<std::string>& matchedFilePaths, const AddItem& addItem) {
    return scanLaunchServicesTraces(host, seeds, matchedFilePaths, addItem,
                                    runLaunchServicesDump(host));
}

std::optional<CoverageWarning> scanLaunchServicesTraces(
    const Host& host, const std::vector<VendorSeed>& seeds,
    const std::set<std::string>& matchedFilePaths, const AddItem& addItem,
    const CommandResult& dump) {
    // Handler bindings are read from the preferences whatever the dump holds, so they are reported
    // even when the dump is cut.
    const LaunchServicesHandlers handlers = readLaunchServicesHandlers(host);
    for (const VendorSeed& seed : seeds) {
        // An entry may count for several seeds when more than one domain matches it.
        const auto dead = std::count_if(
            handlers.entries.begin(), handlers.entries.end(),
            [&](const PlistNode& entry) { return isDeadHandlerEntry(entry, seed.vendorDomain); });
        // A seed with no dead entries gets no handler item.
        if (dead == 0) continue;
        OrphanItem item;
        item.path = "lshandlers:" + seed.vendorDomain;
        item.locationLabel = "~/Library/Preferences/com.apple.LaunchServices";
        item.matchedBy = "Dead URL/UTI handler bindings in com.apple.launchservices.secure.plist";
        item.kind = OrphanItemKind::launchServicesHandler;
        item.displayTitle =
            "LaunchServices Handlers (" + std::to_string(dead) + " dead binding(s))";
        item.payload = {{OrphanPayloadKey::vendorDomain, seed.vendorDomain},
                        {OrphanPayloadKey::count, std::to_string(dead)}};
        addItem(seed.vendorDomain, std::move(item));
    }

    // A cut dump may end inside a path, which then names nothing on disk and looks stale;
    // it is read as nothing, and said so.
    if (!dump.isWholeAnswer())
        return CoverageWarning{
            "lsreg:",
            dump.timedOut
                ? "lsregister -dump did not finish within " +
                      std::to_string(static_cast<int>(lsregisterDumpTimeoutSeconds(host))) +
                      " seconds; stale registrations were not looked for"
                : "lsregister -dump was cut off; stale registrations were "
                  "not looked for"};
    // A whole dump from a failing tool, or one with empty output, gives neither items nor a
    // warning.
    if (dumpText(dump).empty()) return std::nullopt;

    // Per seed, the tokens worth trying.
    std::vector<std::vector<std::string>> seedTokens;
    for (const VendorSeed& seed : seeds) seedTokens.push_back(seed.tokens());

    std::vector<std::string> registered;
    const std::string_view output(reinterpret_cast<const char*>(dump.stdoutData.data()),
                                  dump.stdoutData.size());
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = std::min(output.find('\n', start), output.size());
        const std::string_view line = output.substr(start, end - start);
        start = end + 1;
        // A cheap test first; most lines hold no "path:" and skip the full parse.
        if (line.find("path:") == std::string_view::npos) continue;
        auto path = registeredPathOfDumpLine(line);
        // Relative paths, system bundles and anything inside a Trash folder are never candidates.
        if (!path || !path->starts_with("/")) continue;
        if (path->starts_with("/System/") || path->find("/.Trash/") != std::string::npos) continue;
        // The payload carries paths as JSON text, which holds only UTF-8; a NUL
        // would end the path early wherever it is used.
        if (!text::isValidUtf8(*path) || path->find('\0') != std::string::npos) continue;
        registered.push_back(std::move(*path));
    }

    // Reported or gone: asked of the disk, each registration into its own slot.
    std::vector<char> candidates(registered.size(), 0);
    // Work runs in chunks of 64 across the cores. Each call writes only its own slot, and
    // `vector<char>` keeps the slots separate bytes, where `vector<bool>` would pack them into
    // shared words.
    forEachBoundedInChunks(registered.size(), 64, machineCores(), [&](std::size_t i) {
        // The standardised form is compared with `matchedFilePaths`, while existence is asked of
        // the host path itself.
        const std::string onDisk = PathUtilities::standardizedPath(host, host.path(registered[i]));
        // A registration is a candidate when it or a folder above it was reported, or when nothing
        // is found at its path.
        candidates[i] = matchedFilePaths.contains(onDisk) ||
                        isAtOrBelowReported(onDisk, matchedFilePaths) ||
                        !existsOnDisk(host.path(registered[i]));
    });

    // The map orders items by vendor domain, and the set drops duplicate paths and sorts them.
    std::map<std::string, std::set<std::string>> stale;
    for (std::size_t r = 0; r < registered.size(); ++r) {
        if (!candidates[r]) continue;
        const std::string& path = registered[r];
        // Empty components are dropped. A path matches a seed when any component matches any of
        // its tokens.
        const auto components = text::splitNonEmpty(path, '/');
        for (std::size_t s = 0; s < seeds.size(); ++s) {
            const bool matched =
                std::any_of(components.begin(), components.end(), [&](const auto& c) {
                    return std::any_of(
                        seedTokens[s].begin(), seedTokens[s].end(),
                        [&](const auto& token) { return matchesWordOrPrefix(c, token); });
                });
            if (!matched) continue;
            stale[seeds[s].vendorDomain].insert(path);
            // The first matching seed takes the path, so each path is listed under one vendor
            // only.
            break;
        }
    }

    for (const auto& [vendorDomain, paths] : stale) {
        // If the JSON library throws, the item still goes out with "[]", while its count keeps the
        // number of paths.
        std::string pathsJSON = "[]";
        try {
            pathsJSON = nlohmann::json(std::vector<std::string>(paths.begin(), paths.end())).dump();
        } catch (const nlohmann::json::exception&) {
        }
        OrphanItem item;
        item.path = "lsreg:" + vendorDomain;
        item.locationLabel = "LaunchServices Database";
        item.matchedBy = "Stale app entries in LaunchServices (lsregister -u + -gc)";
        item.kind = OrphanItemKind::launchServicesRegistration;
        item.displayTitle =
            "LaunchServices Cache (" + std::to_string(paths.size()) + " stale app registration(s))";
        item.payload = {{OrphanPayloadKey::pathsJSON, pathsJSON},
                        {OrphanPayloadKey::count, std::to_string(paths.size())}};
        addItem(vendorDomain, std::move(item));
    }
    // Once the dump came whole, the registration part raises no warning, whether or not it found
    // anything.
    return std::nullopt;
}

}  // namespace tarnwick::OrphanScanner
