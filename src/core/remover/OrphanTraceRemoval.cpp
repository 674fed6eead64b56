/*
 * Removes leftover traces that are not plain files: a receipt installed in the user's home, a
 * login-keychain item, and LaunchServices handler bindings and registrations. Each function reads
 * its inputs from the item's payload map, makes the change through the gate's Effects and returns
 * one ItemActionLog. Receipts and registrations are judged afterwards by an independent look,
 * through pkgutil --pkg-info and lsregister -dump. Keychain deletion is counted in a dump both
 * before and, on failure, after the change, because the tool deletes the first match and cannot
 * undo it. Handler bindings are judged beforehand from the current entries.
 */
#include "core/remover/OrphanTraceRemoval.h"

#include <sys/stat.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <set>

#include "core/orphans/KeychainTraces.h"
#include "core/orphans/LaunchServicesTraces.h"
#include "core/plist/PropertyList.h"
#include "core/remover/RemovalActions.h"
#include "core/system/CommandRunner.h"
#include "core/system/PathUtilities.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"
#include "platform/JsonNesting.h"

namespace tarnwick::SafetyRemover {
namespace {

// Limits each security dump-keychain listing; one call can make up to two listings.
constexpr double kSecurityTimeoutSeconds = 10;
constexpr double kReceiptQueryTimeoutSeconds = 4;

// A missing key yields an empty string, so absent and empty attributes are treated alike below.
std::string payloadValue(const OrphanItem& item, const char* key) {
    const auto found = item.payload.find(key);
    return found == item.payload.end() ? std::string() : found->second;
}

// The only keychain these functions will change.
std::string loginKeychain(const Host& host) {
    return host.homePath("Library/Keychains/login.keychain-db");
}

// What the keychain tool is asked to match: the class it searches and the
// attribute values it compares.
struct KeychainQuery {
    std::string classType;
    std::optional<std::string> label, service, account, server;
    bool labelIsSubstring = false;  // certificates are found by a part of their name

    // An unset attribute matches any value. A set one must equal the record's value, and a record
    // lacking that attribute fails. The certificate label is the exception: for example, "Example"
    // matches a record labelled "Example Developer" when labelIsSubstring is set.
    bool matches(const OrphanScanner::KeychainRecord& record) const {
        if (record.classType != classType) return false;
        if (label) {
            if (!record.label) return false;
            if (labelIsSubstring ? record.label->find(*label) == std::string::npos
                                 : *record.label != *label)
                return false;
        }
        if (service && record.service != service) return false;
        if (account && record.account != account) return false;
        if (server && record.server != server) return false;
        return true;
    }
};

// How many listed items the query selects; nothing when the keychain cannot be listed.
std::optional<std::size_t> countMatches(const Host& host, const KeychainQuery& query) {
    const CommandResult listing =
        CommandRunner::run(host.path("/usr/bin/security"), {"dump-keychain", loginKeychain(host)},
                           kSecurityTimeoutSeconds);
    // A cut listing could hide a second match, or the item itself.
    if (!listing.isWholeAnswer() || listing.exitCode != 0) return std::nullopt;
    // Every parsed record is counted, so a count above one means the delete command could hit a
    // different item.
    std::size_t count = 0;
    for (const auto& record : OrphanScanner::parseKeychainDump(listing.stdout))
        if (query.matches(record)) ++count;
    return count;
}

ItemActionLog keychainLine(const OrphanItem& item, bool succeeded, std::string detail) {
    return {item.path, kActionKeychainRemove, succeeded, std::move(detail)};
}

}  // namespace

// The forget runs through the gate; a refusal is logged as a safety check and no query is made.
ItemActionLog removeHomeReceipt(gate::Effects& effects, const OrphanItem& item) {
    const std::string id = payloadValue(item, OrphanPayloadKey::pkgID);
    const gate::ToolRun forget = effects.forgetHomeReceipt(id);
    if (forget.refused()) return {item.path, kActionSafetyCheck, false, forget.refusal};
    const Host& host = effects.host();
    // The query names the home as its volume, using its Mac path when one exists and host.home
    // otherwise.
    const CommandResult query = CommandRunner::run(
        host.path("/usr/sbin/pkgutil"),
        {"--volume", host.macPath(host.home).value_or(host.home), "--pkg-info", id},
        kReceiptQueryTimeoutSeconds);
    // Only pkgutil's own answer that the home has no such receipt counts as gone.
    if (query.isWholeAnswer() && query.exitCode == 1 &&
        query.stderr.find("No receipt for") != std::string::npos)
        return {item.path, kActionPkgutilForget, true, "Forgot receipt " + id};
    // The failure detail comes from the forget's output, not from the query's.
    const std::string out = text::trimmedWhitespaceAndNewlines(forget.result.combinedOutput());
    return {item.path, kActionPkgutilForget, false,
            !out.empty() ? out : "Receipt still registered after pkgutil --forget"};
}

ItemActionLog removeKeychainOrphanItem(gate::Effects& effects, const OrphanItem& item) {
    const Host& host = effects.host();
    const std::string keychain = payloadValue(item, OrphanPayloadKey::keychain);
    // Both sides are standardized, so different spellings of the login keychain path are accepted
    // and every other keychain is refused.
    if (keychain.empty() || PathUtilities::standardizedPath(host, keychain) !=
                                PathUtilities::standardizedPath(host, loginKeychain(host)))
        return keychainLine(item, false, "Safety stop: refusing non-login keychain path");

    const std::string label = payloadValue(item, OrphanPayloadKey::label);
    const std::string service = payloadValue(item, OrphanPayloadKey::service);
    const std::string account = payloadValue(item, OrphanPayloadKey::account);
    const std::string server = payloadValue(item, OrphanPayloadKey::server);

    std::vector<std::string> arguments;
    KeychainQuery query;
    // Arguments and query are built together, so what is counted is what the tool is told to
    // delete.
    switch (item.kind) {
        case OrphanItemKind::keychainCertificate:
            // A certificate is deleted by -c with its label, which matches a part of the name.
            if (label.empty()) return keychainLine(item, false, "Missing certificate label");
            arguments = {"delete-certificate", "-c", label};
            query = {.classType = std::string(OrphanScanner::certificateClass),
                     .label = label,
                     .labelIsSubstring = true};
            break;
        case OrphanItemKind::keychainInternet:
            // An internet password needs a server; the account narrows the match when present.
            if (server.empty())
                return keychainLine(item, false, "Missing server attribute for internet password");
            arguments = {"delete-internet-password", "-s", server};
            query = {.classType = "inet", .server = server};
            if (!account.empty()) {
                arguments.insert(arguments.end(), {"-a", account});
                query.account = account;
            }
            break;
        case OrphanItemKind::keychainGeneric:
            arguments = {"delete-generic-password"};
            query = {.classType = "genp"};
            if (!label.empty())
                arguments.insert(arguments.end(), {"-l", label}), query.label = label;
            if (!service.empty())
                arguments.insert(arguments.end(), {"-s", service}), query.service = service;
            if (!account.empty())
                arguments.insert(arguments.end(), {"-a", account}), query.account = account;
            // Only the command name remains, so no label, service or account was given, and a
            // delete could hit any generic password.
            if (arguments.size() == 1)
                return keychainLine(item, false,
                                    "Insufficient keychain attributes to match item safely");
            break;
        default:
            return keychainLine(item, false, "Unsupported kind");
    }
    // The keychain path goes last, after all the match options.
    arguments.push_back(loginKeychain(host));

    // The keychain tool deletes the first item that matches, and a deleted item
    // cannot be put back: act only when the listing showed this item's
    // identifying attributes exactly and nothing else answers to them.
    if (payloadValue(item, OrphanPayloadKey::identityExact) != "true")
        return keychainLine(item, false,
                            "Insufficient keychain attributes to match item safely (the keychain "
                            "listing did not show them exactly); left in place");
    // No listing means failure, zero matches means already absent, and more than one match refuses
    // the delete. For example, two generic passwords sharing a service, with no account given,
    // count 2 and nothing is deleted.
    const auto before = countMatches(host, query);
    if (!before)
        return keychainLine(item, false, "Could not list the login keychain to confirm the item");
    if (*before == 0) return keychainLine(item, true, "Item already absent from login keychain");
    if (*before > 1)
        return keychainLine(item, false,
                            std::to_string(*before) +
                                " login keychain items match these attributes; none was deleted");

    const gate::ToolRun run = effects.deleteKeychainItem(arguments);
    // A gate refusal is reported with the gate's text, and no recount is made.
    if (run.refused()) return keychainLine(item, false, run.refusal);
    const CommandResult& result = run.result;
    if (result.exitCode == 0)
        return keychainLine(item, true,
                            "Removed " + item.labelForDisplay(host) + " from login keychain");
    const std::string out = text::trimmedWhitespaceAndNewlines(result.combinedOutput());
    // Certificates answer a miss with "Unable to delete certificate matching …"
    // rather than "could not be found": the listing decides.
    if (text::lowercased(out).find("could not be found") != std::string::npos ||
        countMatches(host, query) == std::size_t{0})
        return keychainLine(item, true, "Item already absent from login keychain");
    // Reached when the item is still listed after the failed delete, or when the recount could not
    // be made. A nullopt count never equals zero, so an unlistable keychain is not taken as
    // success.
    return keychainLine(
        item, false, out.empty() ? "security exited with " + std::to_string(result.exitCode) : out);
}

ItemActionLog removeLaunchServicesHandlers(gate::Effects& effects, const OrphanItem& item) {
    auto line = [&](bool succeeded, std::string detail) {
        return ItemActionLog(item.path, kActionPruneHandlers, succeeded, std::move(detail));
    };
    const std::string vendorDomain = payloadValue(item, OrphanPayloadKey::vendorDomain);
    // The prefix test has no trailing dot, so any vendor domain beginning "com.apple" in any case
    // is refused.
    if (vendorDomain.empty() || text::lowercased(vendorDomain).starts_with("com.apple"))
        return line(false, "Invalid or protected vendor domain");

    const auto handlers = OrphanScanner::readLaunchServicesHandlers(effects.host());
    const std::string vendor = text::lowercased(vendorDomain);
    std::vector<PropertyList::TrimmedItem> entries;
    std::size_t dropped = 0;
    // Every entry is passed on, even one with nothing dropped, together with the role keys whose
    // bound value matches the vendor. The comparison is case-insensitive because both sides are
    // lowercased.
    for (const PlistNode& entry : handlers.entries) {
        PropertyList::TrimmedItem trimmed{entry, {}};
        for (const char* role : OrphanScanner::handlerRoleKeys) {
            const auto bound = entry[role].string();
            if (!bound) continue;
            const std::string lower = text::lowercased(*bound);
            if (text::equalsOrStartsWithFollowedBy(lower, vendor))
                trimmed.droppedKeys.push_back(role);
        }
        dropped += trimmed.droppedKeys.size();
        entries.push_back(std::move(trimmed));
    }
    // Nothing is written when no binding matches.
    if (dropped == 0) return line(true, "Dead LaunchServices handlers already absent");

    // An empty string from pruneHandlerBindings means success.
    if (std::string failure = effects.pruneHandlerBindings(vendorDomain, entries); !failure.empty())
        return line(
            false, "Failed to synchronize com.apple.launchservices.secure preferences: " + failure);
    return line(
        true, "Pruned " + std::to_string(dropped) + " dead handler binding(s) for " + vendorDomain);
}

ItemActionLog removeLaunchServicesRegistrations(gate::Effects& effects, const OrphanItem& item) {
    const Host& host = effects.host();
    auto line = [&](bool succeeded, std::string detail) {
        return ItemActionLog(item.path, kActionLaunchServicesUnregister, succeeded,
                             std::move(detail));
    };
    const auto found = item.payload.find(OrphanPayloadKey::pathsJSON);
    std::vector<std::string> paths;
    // The nesting check runs before parsing. Parse errors do not throw and give a non-array, which
    // leaves paths empty; non-string elements are skipped.
    if (found != item.payload.end() && !platform::excessiveJsonNesting(found->second)) {
        const auto decoded = nlohmann::json::parse(found->second, nullptr, false);
        if (decoded.is_array())
            for (const auto& value : decoded)
                if (value.is_string()) paths.push_back(value.get<std::string>());
    }
    // Without recorded paths, nothing is unregistered and no garbage collection runs.
    if (paths.empty()) return line(false, "No stale paths recorded");

    const std::string lsregister = host.path(OrphanScanner::lsregisterPath);
    std::vector<std::string> unregistered;
    for (const std::string& path : paths) {
        // Recorded paths are the Mac's own, as lsregister prints and takes them.
        struct stat status {};
        // A path is acted on only if it is absolute and lstat reports ENOENT for its host
        // location. A path that exists, or cannot be checked, is left alone.
        if (!path.starts_with("/") || ::lstat(host.path(path).c_str(), &status) == 0 ||
            errno != ENOENT)
            continue;
        const gate::ToolRun run = effects.unregisterApplication(path);
        // A refused path is skipped silently and does not count.
        if (run.refused()) continue;
        const CommandResult& result = run.result;
        // lsregister was seen to exit 1 for a path that no longer exists although
        // it dropped the record; the registrations listed afterwards decide.
        if (result.exitCode == 0 || result.exitCode == 1) unregistered.push_back(path);
    }
    // Garbage collection runs once, after the loop, even when no path was unregistered.
    effects.collectRegistrationGarbage();

    // The count starts as the number of paths attempted. When the dump answers whole, it becomes
    // the number of those that no longer appear in it.
    std::size_t count = unregistered.size();
    if (!unregistered.empty()) {
        const CommandResult dump = CommandRunner::run(
            lsregister, {"-dump"}, OrphanScanner::lsregisterDumpTimeoutSeconds(host));
        if (dump.isWholeAnswer() && dump.exitCode == 0) {
            std::set<std::string> stillRegistered;
            std::string_view rest(dump.stdout);
            while (!rest.empty()) {
                // A last line without a newline runs to the end, because npos is clamped to the
                // size; remove_prefix is clamped the same way.
                const std::size_t end = std::min(rest.find('\n'), rest.size());
                if (auto registered = OrphanScanner::registeredPathOfDumpLine(rest.substr(0, end)))
                    stillRegistered.insert(*registered);
                rest.remove_prefix(std::min(end + 1, rest.size()));
            }
            count = 0;
            for (const std::string& path : unregistered)
                if (!stillRegistered.contains(path)) ++count;
        } else {
            // A cut listing shows nothing either way.
            return line(true, "Unregistration of " + std::to_string(unregistered.size()) +
                                  " stale bundle(s) not verified: lsregister -dump did not "
                                  "answer whole");
        }
    }
    // The count can be zero here when every path still existed or was refused.
    return line(true, "Unregistered " + std::to_string(count) +
                          " stale bundle(s) & garbage-collected LaunchServices cache");
}

}  // namespace tarnwick::SafetyRemover
