#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/plist/PropertyList.h"
#include "core/system/CommandRunner.h"
#include "platform/Host.h"
#include "platform/PlatformError.h"
#include "platform/Trash.h"

namespace tarnwick::gate {

class Gate;

// What the user chose for one run: the items it may change and the
// application it removes (none for leftovers and put-backs).
struct Selection {
    std::set<std::string> paths;
    std::string appIdentifier;
};

// The answer of a tool run through the gate: a refusal (nothing ran), or the
// tool's own answer.
struct ToolRun {
    std::string refusal;  // why the gate did not run it; empty when it ran
    CommandResult result;
    bool nothingToDo = false;  // the refusal only says that the run has no reason to happen

    bool refused() const { return !refusal.empty(); }
};

// What an item must still be to leave the Trash with administrator rights.
struct ItemShape {
    bool isFolder = false;
    std::optional<uid_t> owner;
    std::optional<unsigned> mode;  // permission bits (07777)
};

// The steps one administrator prompt carries out, each handed to Tarnwick's
// own privileged program (never to a shell as path strings).
struct AdministratorRun {
    struct Move {
        std::string source;
        std::string trashName;  // a plain name in the source's Trash folder
    };
    struct PutBack {
        std::string trashPath;
        std::string originalPath;
        ItemShape shape;
    };
    struct Bootout {
        std::string domain;  // "system" or "gui/{uid}"
        std::string label;
        std::string plistPath;  // the chosen plist the job was read from
    };
    std::vector<Move> moves;
    std::vector<PutBack> putBacks;
    std::vector<Bootout> bootouts;      // run before the moves
    std::vector<std::string> receipts;  // receipt identifiers to forget
    std::string prompt;
};

// Everything that changes the Mac. Only a Gate hands one out; each effect is
// checked by the gate's rules right before it runs, and a refusal leaves the
// Mac as it was. Nothing else in the core can reach the platform's mutating
// calls or run a tool that changes state: those ask for a permit only this
// class can make.
class Effects {
  public:
    Effects(const Effects&) = delete;
    Effects& operator=(const Effects&) = delete;

    const Host& host() const { return host_; }

    // Why the chosen item at `path` may not be moved or unlinked now; empty
    // when it may.
    [[nodiscard]] std::string removalRefusal(const std::string& path,
                                             bool allowUnreadableRootOwnedDir) const;
    // Into the Trash as the current user; the new location.
    std::variant<std::string, platform::PlatformError> moveToTrash(const std::string& path);
    std::optional<platform::PlatformError> unlinkSymbolicLink(const std::string& path);
    // Out of the Trash as the current user, to a destination the gate allows,
    // only while the item still has the recorded shape (checked where nobody
    // can swap it; see platform::PutBackCheck).
    std::optional<platform::PlatformError> putBack(const std::string& trashPath,
                                                   const std::string& originalPath,
                                                   const ItemShape& shape);

    // One administrator prompt for every step; a step the gate refuses is
    // left out and named in `refusals` (by its position in its list).
    struct AdministratorOutcome {
        CommandResult result;
        bool ran = false;
        // Per step of each list, in its order: why the gate left it out (empty
        // when it was handed over) and its number in the privileged run.
        std::vector<std::string> moveRefusals, putBackRefusals, bootoutRefusals, receiptRefusals;
        std::vector<int> moveSteps, putBackSteps, bootoutSteps, receiptSteps;

        // The output with white space trimmed, and whether the prompt was cancelled.
        std::string output() const;
        bool canceled() const;
        // What the privileged program said about step `number`; empty when nothing.
        std::string stepFailure(int number) const;
    };
    AdministratorOutcome runAsAdministrator(const AdministratorRun& run, double timeoutSeconds);

    // launchctl bootout {domain}/{label} of the job whose chosen plist is `plistPath`.
    ToolRun bootOut(const std::string& domain, const std::string& label,
                    const std::string& plistPath);
    // tccutil reset All {identifier}: the application's own identifier only.
    ToolRun resetPrivacyGrants(const std::string& identifier);
    // defaults delete {identifier}: only a domain whose plist this run moved
    // to the Trash, and the application's own when the run removes one.
    ToolRun flushPreferencesDomain(const std::string& identifier);
    // pkgutil --volume {home} --forget {identifier}: a receipt of a package the
    // user installed for themselves, forgotten as the user.
    ToolRun forgetHomeReceipt(const std::string& identifier);
    // security delete-… of one login-keychain item.
    ToolRun deleteKeychainItem(const std::vector<std::string>& arguments);
    // lsregister -u of a bundle path of the Mac where nothing is any more.
    ToolRun unregisterApplication(const std::string& macPath);
    ToolRun collectRegistrationGarbage();
    // Rewrites the user's LaunchServices handler list with the roles naming
    // `vendorDomain` (or an identifier below it) left out, every other binding
    // as it was. Empty on success, else why not.
    std::string pruneHandlerBindings(const std::string& vendorDomain,
                                     const std::vector<PropertyList::TrimmedItem>& entries);

  private:
    friend class Gate;
    Effects(const Host& host, Selection selection)
        : host_(host), selection_(std::move(selection)) {}

    std::string chosenRefusal(const std::string& path) const;
    ToolRun runTool(std::string_view macTool, const std::vector<std::string>& arguments,
                    double timeoutSeconds);

    const Host& host_;
    Selection selection_;
    std::set<std::string> movedPreferenceDomains_;  // their plists went to the Trash in this run
};

// Hands out the one Effects of a run.
class Gate {
  public:
    Gate(const Host& host, Selection selection) : effects_(host, std::move(selection)) {}
    Effects& effects() { return effects_; }

  private:
    Effects effects_;
};

}  // namespace tarnwick::gate
