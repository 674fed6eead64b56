#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/Host.h"

// How path safety recognises a place however a path spells it. A Mac's disk
// is case-insensitive, its /var and /tmp are links into /private, and a
// linked folder on the way can lead anywhere; so a standardised path is
// compared both as written and with the links of its folders resolved, each
// in caseless form.
namespace tarnwick::PathSafety::places {

// Resolves folders for one validation; each folder is looked up once.
class FolderResolver {
  public:
    // The path with every symbolic link in its folders resolved as far as
    // they exist; the last component is kept as it is (a link there is the
    // item itself, not what it points to).
    std::string physicalForm(const std::string& path);
    // The path with every link resolved, the last component included;
    // nothing when it does not exist.
    std::optional<std::string> realPath(const std::string& path);

  private:
    std::unordered_map<std::string, std::optional<std::string>> resolved_;
};

// The two ways one path names its place, each in caseless form.
struct Spellings {
    std::string written;
    std::string physical;
};
Spellings spellingsOf(FolderResolver& resolver, const std::string& standardizedPath);

// Every caseless spelling of every protected root of the host.
std::unordered_set<std::string> protectedRootSpellings(const Host& host, FolderResolver& resolver);

bool matchesAny(const Spellings& place, const std::unordered_set<std::string>& spellings);

// Whether either spelling reaches into a cloud-synchronised store.
bool liesInCloudStore(const Spellings& place);

// The system's own folder (a Mac path such as "/System") that the place lies
// at or below, in either spelling; empty when none. Nothing there is ever an
// application's to remove, nor a place to put anything back.
std::string systemsOwnFolderHolding(const Host& host, FolderResolver& resolver,
                                    const Spellings& place);

// The folders whose items the system runs with root's rights (launch daemons,
// privileged helpers, extensions); a Mac path, empty when none holds the place.
std::string privilegedFolderHolding(const Host& host, FolderResolver& resolver,
                                    const Spellings& place);

// Whether the path, with its folders' links resolved, lies at or below the
// simulated Mac's root.
bool liesInsideSimulatedMac(const Host& host, FolderResolver& resolver,
                            const std::string& standardizedPath);

// Whether the path names the simulated Mac's root itself, in any spelling.
bool namesSimulatedMacRoot(const Host& host, FolderResolver& resolver, const Spellings& place);

}  // namespace tarnwick::PathSafety::places
