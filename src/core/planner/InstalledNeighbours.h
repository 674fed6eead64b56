#pragma once

// The applications installed beside the one being planned, and which of them a
// name points to: a plan never takes what another installed application owns.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/orphans/InstalledEcosystem.h"
#include "core/records/UninstallRecords.h"

namespace tarnwick::ArtifactScanner {

class InstalledNeighbours {
  public:
    InstalledNeighbours() = default;
    InstalledNeighbours(const OrphanScanner::InstalledEcosystem& eco, const AppInspection& target);

    struct Claim {
        std::vector<std::string> owners;  // the neighbours' names, in index order
        // A neighbour's identifier names the entry more closely than any of the target's.
        bool closerIdentifier = false;
    };
    // Which neighbours a lower-cased entry name belongs to: by an identifier (the entry is
    // it, or it followed by "." or a suffix such as "Updater"), by their name (with a version
    // or variant), or as their vendor's folder. `targetIdentifierLength`: the length of the
    // longest of the target's identifiers the entry matched, 0 for none.
    Claim claim(std::string_view lowerEntry, std::size_t targetIdentifierLength) const;

    // Neighbours of the target's vendor (same vendor domain or vendor word).
    const std::vector<std::string>& vendorSiblings() const { return vendorSiblings_; }
    // Other bundles with the target's identifier (their paths).
    const std::vector<std::string>& twins() const { return twins_; }

  private:
    struct Neighbour {
        std::string name;
        std::vector<std::string> identifiers;  // lower case, usable ones only
        std::vector<std::string> nameKeys;     // lower case
        std::optional<std::string> vendorToken;
    };
    std::vector<Neighbour> neighbours_;
    std::vector<std::string> vendorSiblings_;
    std::vector<std::string> twins_;
};

// Whether an identifier can name anything: at least two labels, the second not
// one of the words no vendor is identified by.
bool isUsableIdentifier(std::string_view lowerIdentifier);

// The lower-case forms an application's name is written in: as is, without spaces,
// without a trailing version ("Alfred 5" → "alfred"), and both; only those of 4+ characters
// that are not one of Apple's own folder names.
std::vector<std::string> nameKeys(std::string_view appName);

}  // namespace tarnwick::ArtifactScanner
