#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/OrphanRecords.h"
#include "core/records/UninstallRecords.h"
#include "core/system/ProtectedPlaces.h"
#include "core/userdata/KeepList.h"

// Applies the user's keep list to what planning and scanning found. Front ends
// call `dropKeptItems` on the finished plan or scan result, so nothing kept is
// ever shown, selected or handed to a removal.
namespace tarnwick::UserData {

// A kept path keeps everything at or below it however a path spells it:
// letter case, "..", "/private", links in its folders, and, when the kept path
// is itself a link, where it leads. A kept identifier keeps every item named by
// it or by an identifier below it ("com.example" keeps "com.example.app.plist").
class KeptPlaces {
  public:
    KeptPlaces(const Host& host, const KeepList& list);

    // The entry that keeps the item at `path` (as the user gave it); nothing
    // when the path is not kept.
    std::optional<std::string> keeperOfPath(const std::string& path);
    std::optional<std::string> keeperOfIdentifier(std::string_view identifier) const;
    std::optional<std::string> keeperOf(const DiscoveredArtifact& artifact);
    std::optional<std::string> keeperOf(const OrphanGroup& group, const OrphanItem& item);

  private:
    struct KeptPath {
        std::string shown;
        std::vector<std::string> spellings;  // caseless
    };
    const Host& host_;
    PathSafety::places::FolderResolver resolver_;
    std::vector<KeptPath> paths_;
    std::vector<std::string> identifiers_;
};

struct DroppedItems {
    std::size_t count = 0;
    std::int64_t bytes = 0;
};

// Removes every kept artifact from the plan.
DroppedItems dropKeptItems(const Host& host, const KeepList& list, UninstallPlan& plan);
// Removes every kept item from the scan result; groups left empty go too.
DroppedItems dropKeptItems(const Host& host, const KeepList& list, OrphanScanResult& result);

// Whether the application's preferences are kept (its identifier, or its
// preferences file), so its preferences domain must not be flushed either:
// flushing deletes the file a kept path protects.
bool keepsPreferencesDomain(const Host& host, const KeepList& list, const std::string& bundleID);

}  // namespace tarnwick::UserData
