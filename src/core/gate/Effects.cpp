/*
 * Carries out every change the program makes to the Mac, each behind the gate's checks. A method
 * first asks chosenRefusal, removalRefusal or the Policy rules for a reason to refuse, and only on
 * an empty answer calls a platform mutating call with an EffectPermit or runs a tool through
 * runTool. Two pieces of state are shared: selection_, fixed at construction, and
 * movedPreferenceDomains_, which moveToTrash fills and flushPreferencesDomain reads, so a domain
 * can be flushed only after its plist went to the Trash through this same object.
 * runAsAdministrator gathers the accepted steps of four lists into one osascript call and numbers
 * them, so stepFailure can read each step's message back.
 */
#include "core/gate/Effects.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/gate/Policy.h"
#include "core/gate/PrivilegedSteps.h"
#include "core/orphans/LaunchServicesTraces.h"
#include "core/system/PathSafety.h"
#include "core/system/PathUtilities.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"
#include "platform/PreferencesStore.h"

namespace tarnwick::gate {
namespace {

// Domain of the errors made from gate refusals, so callers can tell them apart from platform
// failures.
constexpr const char* kGateErrorDomain = "tarnwick.gate";
// Seconds each tool run may take; unregistering a bundle gets the shorter limit below.
constexpr double kToolTimeoutSeconds = 10;
constexpr double kUnregisterTimeoutSeconds = 5;
// Stripped from a file name to get a preferences domain or a launch job owner.
const std::string kPlistExtension = ".plist";

// Wraps a refusal text as a PlatformError with code 1, so moveToTrash, unlinkSymbolicLink and
// putBack return one error type whether the gate or the platform said no.
platform::PlatformError refusalError(std::string reason) {
    return {kGateErrorDomain, 1, std::move(reason), nullptr};
}

// A refusal with a default result; nothingToDo stays false, so callers treat it as a real refusal.
ToolRun refused(std::string reason) {
    return {std::move(reason), {}};
}

// Bytes below 0x20 and DEL count as control characters. The cast keeps UTF-8 bytes of 0x80 and
// above from turning negative on a signed char and being counted as control characters.
bool holdsControlCharacter(std::string_view value) {
    return std::any_of(value.begin(), value.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Case-insensitive, and the prefixes need their trailing dot: "COM.Apple.Safari" matches,
// "com.applesauce" does not.
bool isAppleName(std::string_view value) {
    const std::string lower = text::asciiLowercased(value);
    return lower == "com.apple" || lower.starts_with("com.apple.") ||
           lower.starts_with("group.com.apple.");
}

// A role naming the gone vendor's domain or an identifier below it.
bool namesVendor(const PlistNode& entry, const std::string& role, const std::string& vendor) {
    // A role with no string value cannot name the vendor, so a dropped key with such a value makes
    // pruneHandlerBindings refuse.
    const auto bound = entry[role.c_str()].string();
    if (!bound) return false;
    // Uses the same lowercasing as the vendor at the top of pruneHandlerBindings, so both sides
    // compare in one case.
    const std::string lower = text::lowercased(*bound);
    return text::equalsOrStartsWithFollowedBy(lower, vendor);
}

// Only keys listed in OrphanScanner::handlerRoleKeys count as roles; any other dropped key is
// refused.
bool isRoleKey(const std::string& key) {
    return std::any_of(std::begin(OrphanScanner::handlerRoleKeys),
                       std::end(OrphanScanner::handlerRoleKeys),
                       [&](const char* role) { return key == role; });
}

}  // namespace

// An exact string match against the chosen set, with no standardising: "/a/b/" and "/a/b" count as
// different items.
std::string Effects::chosenRefusal(const std::string& path) const {
    if (selection_.paths.contains(path)) return {};
    return "Refusing an item that was not chosen for this run: " + path;
}

// The selection is checked before the filesystem rules, so an unchosen path is refused without
// touching disk. The user-level removals pass false for the flag; runAsAdministrator's moves pass
// true.
std::string Effects::removalRefusal(const std::string& path,
                                    bool allowUnreadableRootOwnedDir) const {
    if (std::string refusal = chosenRefusal(path); !refusal.empty()) return refusal;
    const auto validation =
        PathSafety::validateForDeletion(host_, path, allowUnreadableRootOwnedDir);
    return validation.isSafe ? std::string() : validation.reason;
}

std::variant<std::string, platform::PlatformError> Effects::moveToTrash(const std::string& path) {
    if (std::string refusal = removalRefusal(path, false); !refusal.empty())
        return refusalError(std::move(refusal));
    // The string alternative holds the item's new location in the Trash.
    auto moved = platform::moveItemToTrash(platform::EffectPermit{}, host_, path);
    // A preferences file that went to the Trash is the one thing that lets its
    // domain be flushed.
    const std::string preferences = host_.homePath("Library/Preferences") + "/";
    const std::string name = text::lastPathComponent(path);
    if (std::holds_alternative<std::string>(moved) &&
        text::deletingLastPathComponent(path) + "/" == preferences &&
        name.size() > kPlistExtension.size() && name.ends_with(kPlistExtension))
        movedPreferenceDomains_.insert(name.substr(0, name.size() - kPlistExtension.size()));
    return moved;
}

// Same checks as moveToTrash, but nothing is recorded.
std::optional<platform::PlatformError> Effects::unlinkSymbolicLink(const std::string& path) {
    if (std::string refusal = removalRefusal(path, false); !refusal.empty())
        return refusalError(std::move(refusal));
    return platform::unlinkSymbolicLink(platform::EffectPermit{}, host_, path);
}

// The selection is checked against the original path, not the Trash path. The checks run in order
// and stop at the first refusal: chosen, destination rules, Trash path form, root-only folders.
// Here a missing owner or mode is passed on as it is to the platform check.
std::optional<platform::PlatformError> Effects::putBack(const std::string& trashPath,
                                                        const std::string& originalPath,
                                                        const ItemShape& shape) {
    std::string refusal = chosenRefusal(originalPath);
    if (refusal.empty()) refusal = putBackDestinationRefusal(host_, originalPath);
    if (refusal.empty()) refusal = reportPathRefusal(trashPath);
    if (refusal.empty()) refusal = privilegedPlaceRefusal(host_, originalPath, shape.owner);
    if (!refusal.empty()) return refusalError(std::move(refusal));
    // verify asks the platform to compare the item with the recorded folder flag, owner and mode
    // before moving it.
    platform::PutBackCheck check;
    check.verify = true;
    check.isFolder = shape.isFolder;
    check.owner = shape.owner;
    check.mode = shape.mode;
    return platform::moveItemOutOfTrash(platform::EffectPermit{}, host_, trashPath, originalPath,
                                        check);
}

Effects::AdministratorOutcome Effects::runAsAdministrator(const AdministratorRun& run,
                                                          double timeoutSeconds) {
    AdministratorOutcome outcome;
    std::vector<std::string> steps;
    // Counts accepted steps across all four lists in the order bootouts, moves, put-backs,
    // receipts, from 1; a refused step gets 0. Example: bootouts [accepted, refused] and one
    // accepted move give bootoutSteps {1, 0} and moveSteps {2}.
    int number = 0;
    for (const auto& bootout : run.bootouts) {
        std::string refusal = chosenRefusal(bootout.plistPath);
        // For uid 501 this is "gui/501"; unlike bootOut, this path also accepts the "system"
        // domain.
        const std::string userDomain = "gui/" + std::to_string(::getuid());
        if (refusal.empty() && bootout.domain != "system" && bootout.domain != userDomain)
            refusal = "Refusing launchd domain " + bootout.domain;
        if (refusal.empty()) {
            // With no application chosen, the owner comes from the plist's file name. For
            // "/Library/LaunchDaemons/com.x.helper.plist" the owner is "com.x.helper", so the
            // label must be that or start with "com.x.helper.".
            std::string owner = selection_.appIdentifier;
            if (owner.empty()) {
                owner = text::lastPathComponent(bootout.plistPath);
                if (owner.ends_with(kPlistExtension))
                    owner.resize(owner.size() - kPlistExtension.size());
            }
            refusal = launchLabelRefusal(bootout.label, owner);
        }
        outcome.bootoutRefusals.push_back(refusal);
        outcome.bootoutSteps.push_back(refusal.empty() ? ++number : 0);
        // Each step is a verb followed by its fixed number of arguments, all flattened into one
        // argument list.
        if (refusal.empty()) steps.insert(steps.end(), {"bootout", bootout.domain, bootout.label});
    }
    for (const auto& move : run.moves) {
        std::string refusal = removalRefusal(move.source, true);
        // The Trash name must be a single plain component; "", ".", ".." and anything like "a/b"
        // are refused.
        if (refusal.empty() &&
            (move.trashName.empty() || move.trashName == "." || move.trashName == ".." ||
             move.trashName.find('/') != std::string::npos))
            refusal = "Safety stop: not a plain name in the Trash: " + move.trashName;
        outcome.moveRefusals.push_back(refusal);
        outcome.moveSteps.push_back(refusal.empty() ? ++number : 0);
        if (refusal.empty()) steps.insert(steps.end(), {"move", move.source, move.trashName});
    }
    for (const auto& putBack : run.putBacks) {
        std::string refusal = chosenRefusal(putBack.originalPath);
        if (refusal.empty()) refusal = putBackDestinationRefusal(host_, putBack.originalPath);
        if (refusal.empty()) refusal = reportPathRefusal(putBack.trashPath);
        if (refusal.empty() && !platform::trashFolderHolding(host_, putBack.trashPath))
            refusal =
                "Refusing a Trash path that does not lie in a Trash folder: " + putBack.trashPath;
        if (refusal.empty())
            refusal = privilegedPlaceRefusal(host_, putBack.originalPath, putBack.shape.owner);
        // The owner and mode are sent as arguments, so both must be recorded. They are
        // dereferenced below only after this check has passed.
        if (refusal.empty() && (!putBack.shape.owner || !putBack.shape.mode))
            refusal =
                "The report does not record the owner and permissions this item had, so it "
                "is not put back with administrator rights; put it back in the Finder";
        outcome.putBackRefusals.push_back(refusal);
        outcome.putBackSteps.push_back(refusal.empty() ? ++number : 0);
        if (refusal.empty()) {
            // Masking keeps the permission bits only: mode 0100644 becomes "644". At most four
            // octal digits plus the NUL fit in eight bytes.
            char mode[8];
            std::snprintf(mode, sizeof mode, "%o", *putBack.shape.mode & 07777u);
            steps.insert(steps.end(), {"put-back", putBack.trashPath, putBack.originalPath,
                                       putBack.shape.isFolder ? "folder" : "item",
                                       std::to_string(*putBack.shape.owner), mode});
        }
    }
    for (const auto& receipt : run.receipts) {
        std::string refusal = identifierRefusal(receipt);
        if (refusal.empty() && !PathSafety::isSafePkgReceiptID(receipt))
            refusal = "Unsafe or protected package receipt ID";
        outcome.receiptRefusals.push_back(refusal);
        outcome.receiptSteps.push_back(refusal.empty() ? ++number : 0);
        if (refusal.empty()) steps.insert(steps.end(), {"forget", receipt});
    }
    // With no accepted step there is no prompt; ran stays false and result keeps its default.
    if (steps.empty()) return outcome;

    // The script goes to osascript with -e. The arguments after it reach the script in this order:
    // program path, prompt, optional --root, --user, then the steps.
    std::vector<std::string> arguments{"-e", std::string(kAdministratorScript),
                                       privilegedProgramPath(host_), run.prompt};
    if (host_.isSimulated()) arguments.insert(arguments.end(), {"--root", host_.root});
    arguments.insert(arguments.end(), {"--user", std::to_string(::getuid())});
    arguments.insert(arguments.end(), steps.begin(), steps.end());
    // The tool path is resolved through the host, like every other tool.
    outcome.result = CommandRunner::runEffect(
        platform::EffectPermit{}, host_.path("/usr/bin/osascript"), arguments, timeoutSeconds);
    // Set whenever the command was started, even if it failed; callers read result for the
    // outcome.
    outcome.ran = true;
    return outcome;
}

std::string Effects::AdministratorOutcome::output() const {
    return text::trimmedWhitespaceAndNewlines(result.combinedOutput());
}

bool Effects::AdministratorOutcome::canceled() const {
    const std::string out = output();
    // -128 is AppleScript's user-cancelled error number; the text match also catches the message
    // without the number.
    return out.find("-128") != std::string::npos ||
           text::asciiLowercased(out).find("user canceled") != std::string::npos;
}

// Reads the untrimmed output. The marker includes ": ", so "step 1: " does not match inside "step
// 11: ". A refused step has number 0 and gets an empty answer.
std::string Effects::AdministratorOutcome::stepFailure(int number) const {
    const std::string out = result.combinedOutput();
    const std::string marker = "step " + std::to_string(number) + ": ";
    const auto at = out.find(marker);
    if (number <= 0 || at == std::string::npos) return {};
    std::string reason = out.substr(at + marker.size());
    // Keeps only the rest of the marker's line.
    reason = reason.substr(0, reason.find_first_of("\r\n"));
    // osascript ends its message with the status in parentheses.
    if (const auto status = reason.rfind(" (");
        status != std::string::npos && reason.ends_with(")"))
        reason.resize(status);
    return reason;
}

ToolRun Effects::runTool(std::string_view macTool, const std::vector<std::string>& arguments,
                         double timeoutSeconds) {
    // One argument with a control character refuses the whole run; nothing is started.
    if (std::any_of(arguments.begin(), arguments.end(),
                    [](const std::string& argument) { return holdsControlCharacter(argument); }))
        return refused("Refusing a tool argument that holds a control character");
    return {{},
            CommandRunner::runEffect(platform::EffectPermit{}, host_.path(macTool), arguments,
                                     timeoutSeconds)};
}

ToolRun Effects::bootOut(const std::string& domain, const std::string& label,
                         const std::string& plistPath) {
    if (std::string refusal = chosenRefusal(plistPath); !refusal.empty()) return refused(refusal);
    // Only the current user's gui domain; the "system" domain is handled only through
    // runAsAdministrator.
    if (domain != "gui/" + std::to_string(::getuid()))
        return refused("Refusing launchd domain " + domain);
    // When no application is chosen, the owner is empty and launchLabelRefusal refuses every
    // label.
    if (std::string refusal = launchLabelRefusal(label, selection_.appIdentifier); !refusal.empty())
        return refused(refusal);
    // For uid 501 and label "com.x.helper" the target is "gui/501/com.x.helper".
    return runTool("/bin/launchctl", {"bootout", domain + "/" + label}, kToolTimeoutSeconds);
}

ToolRun Effects::resetPrivacyGrants(const std::string& identifier) {
    if (std::string refusal = identifierRefusal(identifier); !refusal.empty())
        return refused(refusal);
    // An exact, case-sensitive match. With no application chosen, the empty appIdentifier never
    // equals an identifier that passed the check above, so every reset is refused.
    if (identifier != selection_.appIdentifier)
        return refused("Refusing to reset the privacy grants of " + identifier +
                       ": not the application being removed");
    return runTool("/usr/bin/tccutil", {"reset", "All", identifier}, kToolTimeoutSeconds);
}

ToolRun Effects::flushPreferencesDomain(const std::string& identifier) {
    if (std::string refusal = identifierRefusal(identifier); !refusal.empty())
        return refused(refusal);
    // With no application chosen, any valid identifier may be flushed, as long as its plist went
    // to the Trash in this run.
    if (!selection_.appIdentifier.empty() && identifier != selection_.appIdentifier)
        return refused("Refusing to flush " + identifier + ": not the application's own domain");
    // Flushing deletes the domain outright: only what is already in the Trash may go.
    if (!movedPreferenceDomains_.contains(identifier))
        return ToolRun{"Not flushed: this run did not move ~/Library/Preferences/" + identifier +
                           ".plist to the Trash",
                       {},
                       true};
    return runTool("/usr/bin/defaults", {"delete", identifier}, kToolTimeoutSeconds);
}

ToolRun Effects::forgetHomeReceipt(const std::string& identifier) {
    if (std::string refusal = identifierRefusal(identifier); !refusal.empty())
        return refused(refusal);
    if (!PathSafety::isSafePkgReceiptID(identifier))
        return refused("Unsafe or protected package receipt ID");
    // The host's home is mapped to its path on the Mac, falling back to host_.home when no mapping
    // is given.
    const std::string home = host_.macPath(host_.home).value_or(host_.home);
    // "/" would name the system's receipts, which only the administrator forgets.
    if (home.empty() || home == "/" || !home.starts_with("/"))
        return refused("Refusing to forget a receipt on the volume " + home);
    return runTool("/usr/sbin/pkgutil", {"--volume", home, "--forget", identifier},
                   kToolTimeoutSeconds);
}

// The arguments are laid out as: verb first, login keychain path last, and alternating option and
// value between them.
ToolRun Effects::deleteKeychainItem(const std::vector<std::string>& arguments) {
    static const std::set<std::string> kVerbs{"delete-generic-password", "delete-internet-password",
                                              "delete-certificate"};
    const std::string login = host_.homePath("Library/Keychains/login.keychain-db");
    // The last argument must equal the host's login keychain path exactly.
    if (arguments.size() < 2 || !kVerbs.contains(arguments.front()) || arguments.back() != login)
        return refused("Safety stop: refusing non-login keychain path");
    const std::string folder = text::deletingLastPathComponent(login);
    struct stat status {};
    // lstat does not follow links, so a symlinked Keychains folder fails the directory test.
    if (!PathUtilities::liesInsideHost(host_, login) || ::lstat(folder.c_str(), &status) != 0 ||
        !S_ISDIR(status.st_mode))
        return refused("Safety stop: the login keychain's folder is a link or missing (" + folder +
                       ")");
    // Only even indices are checked, as values. In {"delete-generic-password", "-s", "com.x.app",
    // path}, index 1 "-s" is skipped and index 2 "com.x.app" is checked.
    for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
        const std::string& value = arguments[i];
        const bool isValue = i % 2 == 0;
        if (isValue && (value.empty() || value.front() == '-'))
            return refused("Refusing a keychain attribute that would be read as an option: " +
                           value);
        if (isValue && isAppleName(value))
            return refused("Refusing to delete Apple's keychain item " + value);
    }
    return runTool("/usr/bin/security", arguments, kToolTimeoutSeconds);
}

ToolRun Effects::unregisterApplication(const std::string& macPath) {
    if (std::string refusal = reportPathRefusal(macPath); !refusal.empty()) return refused(refusal);
    struct stat status {};
    // Refuses both when something exists there and when lstat fails for a reason other than
    // ENOENT, such as EACCES, where absence is not proven. lstat uses the host path, while
    // lsregister is given macPath.
    if (::lstat(host_.path(macPath).c_str(), &status) == 0 || errno != ENOENT)
        return refused("Refusing to unregister " + macPath + ": something is there");
    return runTool(OrphanScanner::lsregisterPath, {"-u", macPath}, kUnregisterTimeoutSeconds);
}

ToolRun Effects::collectRegistrationGarbage() {
    // Takes no input from the caller, so no gate check applies.
    return runTool(OrphanScanner::lsregisterPath, {"-gc"}, kToolTimeoutSeconds);
}

std::string Effects::pruneHandlerBindings(const std::string& vendorDomain,
                                          const std::vector<PropertyList::TrimmedItem>& entries) {
    // The vendor domain must pass the identifier rules before any entry is looked at.
    if (std::string refusal = identifierRefusal(vendorDomain); !refusal.empty()) return refusal;
    const std::string vendor = text::lowercased(vendorDomain);
    std::vector<PropertyList::TrimmedItem> kept;
    for (const auto& entry : entries) {
        // One dropped key that is not a role, or a role not naming the vendor, refuses the whole
        // rewrite before anything is written.
        for (const std::string& key : entry.droppedKeys)
            if (!isRoleKey(key) || !namesVendor(entry.item, key, vendor))
                return "Refusing to drop " + key + " of a handler entry: it does not name " +
                       vendorDomain;
        // Whether the entry still holds some role key that is not being dropped.
        const bool keepsARole =
            std::any_of(std::begin(OrphanScanner::handlerRoleKeys),
                        std::end(OrphanScanner::handlerRoleKeys), [&](const char* role) {
                            return entry.item.hasKey(role) &&
                                   std::find(entry.droppedKeys.begin(), entry.droppedKeys.end(),
                                             role) == entry.droppedKeys.end();
                        });
        // An entry left without any role binds nothing any more.
        if (keepsARole || entry.droppedKeys.empty()) kept.push_back(entry);
    }
    // Each folder on the way is checked with lstat, so a symlink, a missing folder or one outside
    // the host at any level stops the write.
    const std::string folder = host_.homePath("Library/Preferences/com.apple.LaunchServices");
    for (const std::string& step :
         {host_.homePath("Library"), host_.homePath("Library/Preferences"), folder}) {
        struct stat status {};
        if (::lstat(step.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            !PathUtilities::liesInsideHost(host_, step))
            return "Safety stop: " + step + " is a link, missing or outside the Mac";
    }
    // Replaces the whole LSHandlers value with the kept entries in binary form, in the secure
    // LaunchServices domain of host_.home.
    return platform::writePreferenceValue(platform::EffectPermit{}, host_.home,
                                          OrphanScanner::lsSecureDomain, "LSHandlers",
                                          PropertyList::binaryArrayOf(kept));
}

}  // namespace tarnwick::gate
