#include "standin/common/CodeSignatureStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "standin/common/PlistSupport.h"

namespace fs = std::filesystem;

namespace tarnwick::standin {

namespace {

void setString(plist_t dict, const char* key, const std::string& value) {
    plist_dict_set_item(dict, key, plist_new_string(value.c_str()));
}

bool isRealDirectory(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool hasCodeDirectory(const fs::path& folder) {
    struct stat status {};
    return ::lstat((folder / kCodeDirectoryName).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

std::string encodeSignatureRecord(const SignatureRecord& record) {
    PlistHandle dict(plist_new_dict());
    setString(dict.get(), "Identifier", record.identifier);
    if (record.teamIdentifier) setString(dict.get(), "TeamIdentifier", *record.teamIdentifier);
    plist_t authorities = plist_new_array();
    for (const auto& authority : record.authorities)
        plist_array_append_item(authorities, plist_new_string(authority.c_str()));
    plist_dict_set_item(dict.get(), "Authority", authorities);
    setString(dict.get(), "Format", record.format);
    setString(dict.get(), "MainExecutable", record.mainExecutable);
    plist_dict_set_item(dict.get(), "InfoPlistEntries",
                        plist_new_uint(static_cast<uint64_t>(record.infoPlistEntries)));
    if (record.strictError) setString(dict.get(), "StrictError", *record.strictError);
    setString(dict.get(), "EntitlementsLeadingText", record.entitlementsLeadingText);
    return serializePlist(dict.get(), PlistFormat::xml);
}

std::optional<SignatureRecord> decodeSignatureRecord(std::string_view bytes) {
    PlistHandle root = parsePlist(bytes);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
    plist_t dict = root.get();
    plist_t identifier = plist_dict_get_item(dict, "Identifier");
    if (!isPlistString(identifier)) return std::nullopt;

    SignatureRecord record;
    record.identifier = plistString(identifier);
    if (plist_t team = plist_dict_get_item(dict, "TeamIdentifier"); isPlistString(team))
        record.teamIdentifier = plistString(team);
    if (plist_t authorities = plist_dict_get_item(dict, "Authority");
        authorities && plist_get_node_type(authorities) == PLIST_ARRAY) {
        for (uint32_t i = 0; i < plist_array_get_size(authorities); ++i)
            record.authorities.push_back(plistString(plist_array_get_item(authorities, i)));
    }
    record.format = plistString(plist_dict_get_item(dict, "Format"));
    record.mainExecutable = plistString(plist_dict_get_item(dict, "MainExecutable"));
    if (plist_t entries = plist_dict_get_item(dict, "InfoPlistEntries");
        entries && plist_get_node_type(entries) == PLIST_UINT) {
        uint64_t value = 0;
        plist_get_uint_val(entries, &value);
        record.infoPlistEntries = static_cast<std::int64_t>(value);
    }
    if (plist_t strict = plist_dict_get_item(dict, "StrictError"); isPlistString(strict))
        record.strictError = plistString(strict);
    record.entitlementsLeadingText =
        plistString(plist_dict_get_item(dict, "EntitlementsLeadingText"));
    return record;
}

std::optional<std::string> findSignatureFolder(const std::string& bundlePath) {
    const fs::path bundle(bundlePath);
    const std::string folder(kSignatureFolderName);

    if (isRealDirectory(bundle / "Contents")) {
        if (hasCodeDirectory(bundle / "Contents" / folder)) return "Contents/" + folder;
        return std::nullopt;
    }
    if (isRealDirectory(bundle / "Wrapper")) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(bundle / "Wrapper", ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            if (!name.ends_with(".app")) continue;
            if (!isRealDirectory(bundle / "Wrapper" / name)) continue;
            if (hasCodeDirectory(bundle / "Wrapper" / name / folder))
                return "Wrapper/" + name + "/" + folder;
        }
    }
    if (hasCodeDirectory(bundle / folder)) return folder;
    return std::nullopt;
}

}  // namespace tarnwick::standin
