#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <string>

#include "BuiltMac.h"
#include "app/viewmodel/LibraryOperations.h"
#include "core/records/OrphanRecords.h"
#include "core/records/UninstallRecords.h"

namespace tarnwick::testing {

// How long a test waits for the library's work on a background thread: its
// stand-in tools run slowly under the sanitizers on a busy machine.
constexpr int kLibraryWaitMs = 60000;

// A description entry for a plain signed application at /Applications/{name}.app.
nlohmann::json appEntry(const std::string& name, const std::string& bundleID);

// Replaces the Mac's `codesign` with a script that, for a bundle path
// containing `fragment`, waits until the test releases it, then runs the real
// stand-in. Lets a test hold one inspection back for as long as it wants.
class HeldCodesign {
  public:
    HeldCodesign(const BuiltMac& mac, const std::string& fragment);
    ~HeldCodesign();
    // True once an inspection waits on the hold.
    bool isHolding() const;
    // Lets the waiting run and every later one through.
    void release();

  private:
    std::string fifo_, released_, waiting_;
    bool releasedDone_ = false;
};

DiscoveredArtifact artifact(const std::string& path, SafetyTier tier, std::int64_t size);
OrphanItem orphanItem(const std::string& path, std::int64_t size,
                      OrphanItemKind kind = OrphanItemKind::file, bool requiresAdmin = false);
OrphanGroup orphanGroup(const std::string& identifier, const std::string& displayName,
                        std::vector<OrphanItem> items);
// A report with one successful action per path in `removed` and one failed action per
// path in `failed`.
RemovalReport reportOf(const std::vector<std::string>& removed,
                       const std::vector<std::string>& failed);

inline QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace tarnwick::testing
