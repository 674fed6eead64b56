#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/records/UninstallRecords.h"
#include "platform/Host.h"

namespace tarnwick {

enum class OrphanItemKind {
    file,
    pkgReceipt,
    keychainGeneric,
    keychainInternet,
    keychainCertificate,
    launchServicesHandler,
    launchServicesRegistration,
};

template <>
struct EnumCases<OrphanItemKind> {
    static constexpr std::array<std::pair<OrphanItemKind, std::string_view>, 7> table{{
        {OrphanItemKind::file, "File / Folder"},
        {OrphanItemKind::pkgReceipt, "Package Receipt"},
        {OrphanItemKind::keychainGeneric, "Keychain Password"},
        {OrphanItemKind::keychainInternet, "Keychain Internet"},
        {OrphanItemKind::keychainCertificate, "Keychain Certificate"},
        {OrphanItemKind::launchServicesHandler, "LaunchServices Handlers"},
        {OrphanItemKind::launchServicesRegistration, "LaunchServices Cache"},
    }};
};

// One trace of an application that is no longer installed. Identity: `path`,
// a file path for `file` items and a synthetic key ("pkg:…", "keychain:…",
// "lshandlers:…", "lsreg:…") for the others.
struct OrphanItem {
    std::string path;
    std::string locationLabel;
    std::int64_t sizeBytes = 0;
    bool isSymlink = false;
    bool requiresAdmin = false;
    std::string matchedBy;
    OrphanItemKind kind = OrphanItemKind::file;
    std::optional<std::string> displayTitle;
    std::map<std::string, std::string> payload;  // keys below
    bool selected = false;

    const std::string& id() const { return path; }
    // `displayTitle` when present, else `path` with the home folder shown as "~".
    std::string labelForDisplay(const Host& host) const;
    bool operator==(const OrphanItem&) const = default;
};

// The payload keys that scanning writes and removal reads.
namespace OrphanPayloadKey {
inline constexpr const char* pkgID = "pkgID";
inline constexpr const char* keychain = "keychain";
inline constexpr const char* label = "label";
inline constexpr const char* service = "service";
inline constexpr const char* account = "account";
inline constexpr const char* server = "server";
inline constexpr const char* vendorDomain = "vendorDomain";
inline constexpr const char* pathsJSON = "pathsJSON";
inline constexpr const char* count = "count";
// Keychain items: "true" when every attribute that names the item was listed
// in a form whose bytes are certain, so a deletion can name exactly this item.
inline constexpr const char* identityExact = "identityExact";
// Receipts: "~" for a receipt of the user's home (installed "for me only"),
// absent for the system's volume "/".
inline constexpr const char* receiptVolume = "volume";
}  // namespace OrphanPayloadKey

inline constexpr const char* kHomeReceiptVolume = "~";

// A receipt of a package installed for the user alone, kept in the home.
inline bool isHomeReceipt(const OrphanItem& item) {
    const auto found = item.payload.find(OrphanPayloadKey::receiptVolume);
    return item.kind == OrphanItemKind::pkgReceipt && found != item.payload.end() &&
           found->second == kHomeReceiptVolume;
}

// The traces attributed to one vendor or identifier. Identity: `identifier`.
struct OrphanGroup {
    std::string identifier;
    std::string displayName;
    std::string confidence;
    std::vector<OrphanItem> items;

    const std::string& id() const { return identifier; }
    std::int64_t totalBytes() const;
    std::int64_t selectedBytes() const;
    bool hasAdminItems() const;
    bool operator==(const OrphanGroup&) const = default;
};

// "Review (1 trace)" for one item, "High ({n} traces)" otherwise.
std::string orphanConfidenceText(std::size_t itemCount);

struct OrphanScanResult {
    std::vector<OrphanGroup> groups;
    int installedAppCount = 0;
    std::vector<CoverageWarning> coverageWarnings;

    std::int64_t totalBytes() const;
};

// "~" for the home folder itself, "~/…" below it, the path unchanged otherwise.
std::string abbreviatingWithTilde(const std::string& path, const std::string& home);

}  // namespace tarnwick

template <>
struct std::hash<tarnwick::OrphanItem> {
    std::size_t operator()(const tarnwick::OrphanItem& v) const noexcept;
};
template <>
struct std::hash<tarnwick::OrphanGroup> {
    std::size_t operator()(const tarnwick::OrphanGroup& v) const noexcept;
};
