/*
 * Finds login-keychain items that vendors who are gone left behind. `runKeychainDump` runs
 * `security dump-keychain` on the login keychain, but only when its file exists. The scan parses
 * the listing into records and skips any record whose service or account an installed application
 * owns. It then tries each seed's tokens in seed order and reports the item under the first seed
 * that matches. `itemFor` builds a generic password, internet password or certificate item, each
 * with its own path prefix and payload; it drops records of any other class.
 */
#include "core/orphans/KeychainTraces.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/system/CommandRunner.h"
#include "core/text/UnicodeText.h"

namespace tarnwick::OrphanScanner {

namespace {

// The dump's time limit in seconds. The scan reads only a whole answer, so a listing cut short
// yields no items.
constexpr double kDumpTimeoutSeconds = 6;

bool fileExists(const std::string& path) {
    struct stat status {};
    // `lstat` does not follow a final symlink, so a dangling link still counts as present.
    return ::lstat(path.c_str(), &status) == 0;
}

// An absent attribute never matches. A present value is first turned into display text, so
// malformed bytes become U+FFFD before word-or-prefix matching against each token.
bool valueMatches(const std::optional<std::string>& value, const std::vector<std::string>& tokens) {
    if (!value) return false;
    const std::string text = keychainDisplayText(*value);
    return std::any_of(tokens.begin(), tokens.end(),
                       [&](const std::string& token) { return matchesWordOrPrefix(text, token); });
}

// Returns nullopt when none of the class's identifying attributes match or the class is not
// handled. Otherwise the item carries the keychain path and whether its identity is exact.
std::optional<OrphanItem> itemFor(const KeychainRecord& record,
                                  const std::vector<std::string>& tokens,
                                  const std::string& keychain) {
    OrphanItem item;
    item.locationLabel = "Login Keychain";
    item.payload[OrphanPayloadKey::keychain] = keychain;
    item.payload[OrphanPayloadKey::identityExact] = record.identityExact ? "true" : "false";
    // Dereferences without checking; it is called only on values already known to be present.
    auto show = [](const std::optional<std::string>& v) { return keychainDisplayText(*v); };

    if (record.classType == "genp") {
        if (!valueMatches(record.label, tokens) && !valueMatches(record.service, tokens) &&
            !valueMatches(record.account, tokens))
            return std::nullopt;
        // The raw values are joined with "|", and an absent one is left empty. For example, label
        // "Foo", no service and account "me" give "keychain:genp:Foo||me".
        item.path = "keychain:genp:" + record.label.value_or("") + "|" +
                    record.service.value_or("") + "|" + record.account.value_or("");
        item.kind = OrphanItemKind::keychainGeneric;
        item.matchedBy = "Login Keychain password (" +
                         (record.account ? show(record.account) : std::string("generic")) + ")";
        // Takes the first present attribute of label, service and account. Because one of them
        // matched above, at least one of them is present.
        const auto& first = record.label     ? record.label
                            : record.service ? record.service
                                             : record.account;
        item.displayTitle = "Keychain: " + (first ? show(first) : std::string("Generic Password"));
        if (record.label) item.payload[OrphanPayloadKey::label] = *record.label;
        if (record.service) item.payload[OrphanPayloadKey::service] = *record.service;
        if (record.account) item.payload[OrphanPayloadKey::account] = *record.account;
        return item;
    }
    if (record.classType == "inet") {
        if (!valueMatches(record.server, tokens) && !valueMatches(record.securityDomain, tokens) &&
            !valueMatches(record.label, tokens))
            return std::nullopt;
        // The host may fall back to the label or the fixed text, because a match on the security
        // domain alone leaves both server and label possibly absent.
        const std::string host = record.server  ? *record.server
                                 : record.label ? *record.label
                                                : std::string("Internet Password");
        item.path = "keychain:inet:" + host + "|" + record.account.value_or("");
        item.kind = OrphanItemKind::keychainInternet;
        item.matchedBy = "Login Keychain internet password (" +
                         keychainDisplayText(record.account ? *record.account : host) + ")";
        item.displayTitle = "Keychain: " + keychainDisplayText(host);
        item.payload[OrphanPayloadKey::server] = host;
        if (record.account) item.payload[OrphanPayloadKey::account] = *record.account;
        if (record.label) item.payload[OrphanPayloadKey::label] = *record.label;
        return item;
    }
    if (record.classType == certificateClass) {
        // A certificate is identified only by its label, so an absent or empty label is never
        // reported.
        if (!record.label || record.label->empty() || !valueMatches(record.label, tokens))
            return std::nullopt;
        item.path = "keychain:cert:" + *record.label;
        item.kind = OrphanItemKind::keychainCertificate;
        item.matchedBy = "Login Keychain vendor certificate";
        item.displayTitle = "Certificate: " + show(record.label);
        item.payload[OrphanPayloadKey::label] = *record.label;
        return item;
    }
    // Any other class, such as keys, is never reported.
    return std::nullopt;
}

}  // namespace

std::optional<CommandResult> runKeychainDump(const Host& host) {
    const std::string keychain = host.homePath("Library/Keychains/login.keychain-db");
    // Without the keychain file no command is run, and the caller scans nothing.
    if (!fileExists(keychain)) return std::nullopt;
    return CommandRunner::run(host.path("/usr/bin/security"), {"dump-keychain", keychain},
                              kDumpTimeoutSeconds);
}

void scanLoginKeychainTraces(const Host& host, const std::vector<VendorSeed>& seeds,
                             const AddItem& addItem) {
    // This overload treats no identifier as owned by an installed application.
    if (auto dump = runKeychainDump(host))
        scanLoginKeychainTraces(host, seeds, addItem, *dump,
                                [](std::string_view) { return false; });
}

void scanLoginKeychainTraces(const Host& host, const std::vector<VendorSeed>& seeds,
                             const AddItem& addItem, const CommandResult& dump,
                             const std::function<bool(std::string_view)>& ownedByInstalled) {
    // Recomputed here so that each item's payload names the keychain it came from.
    const std::string keychain = host.homePath("Library/Keychains/login.keychain-db");
    // A cut listing may end inside an item, with half its attributes.
    if (!dump.isWholeAnswer() || dump.exitCode != 0 || dump.stdoutData.empty()) return;

    // Tokens are computed once per seed; `seedTokens[s]` belongs to `seeds[s]`.
    std::vector<std::vector<std::string>> seedTokens;
    for (const VendorSeed& seed : seeds) seedTokens.push_back(seed.tokens());

    const std::string_view listing(reinterpret_cast<const char*>(dump.stdoutData.data()),
                                   dump.stdoutData.size());
    for (const KeychainRecord& record : parseKeychainDump(listing)) {
        // An installed application's own item, named by its identifier.
        auto owned = [&](const std::optional<std::string>& value) {
            // The identifier is lower-cased before the question, as the callback expects.
            return value && ownedByInstalled(text::lowercased(*value));
        };
        const bool installedOwn = owned(record.service) || owned(record.account);
        if (installedOwn) continue;
        // Seeds are tried in order, and `break` stops after the first hit. An item is therefore
        // reported once, under the earliest matching seed.
        for (std::size_t s = 0; s < seeds.size(); ++s) {
            if (auto item = itemFor(record, seedTokens[s], keychain)) {
                addItem(seeds[s].vendorDomain, std::move(*item));
                break;
            }
        }
    }
}

}  // namespace tarnwick::OrphanScanner
