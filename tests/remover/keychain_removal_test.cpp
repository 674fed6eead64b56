// A login-keychain item cannot be put back once deleted, and the keychain tool
// deletes the first item that matches what it is given: only the item that
// was listed may go, and only when nothing else answers to its attributes.
#include <gtest/gtest.h>

#include "BuiltMac.h"
#include "TreeSnapshot.h"
#include "core/orphans/KeychainTraces.h"
#include "core/remover/OrphanRemoval.h"
#include "core/system/CommandRunner.h"

namespace tarnwick {
namespace {

using testing::BuiltMac;
using testing::TreeSnapshot;

// Builds one keychain item in the form BuiltMac takes, always of the generic password class; the
// strings go in unchanged, so a backslash in the account stays one character.
nlohmann::json genericPassword(const std::string& label, const std::string& service,
                               const std::string& account) {
    return {
        {"class", "genericPassword"}, {"label", label}, {"service", service}, {"account", account}};
}

// Runs the simulated Mac's own security tool on the login keychain and parses its dump, so records
// come back in the order the dump lists them.
std::vector<OrphanScanner::KeychainRecord> listed(const BuiltMac& mac) {
    const CommandResult dump = CommandRunner::run(
        mac.path("/usr/bin/security"),
        {"dump-keychain", mac.host().homePath("Library/Keychains/login.keychain-db")}, 10);
    // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions returning
    // void; a failed dump is still parsed, and the caller's size checks then fail.
    EXPECT_EQ(dump.exitCode, 0) << dump.stderr;
    return OrphanScanner::parseKeychainDump(dump.stdout);
}

// The item as the leftover scan hands it to removal.
OrphanItem itemFor(const BuiltMac& mac, const OrphanScanner::KeychainRecord& record) {
    OrphanItem item;
    // Missing attributes become empty fields, so both separators always appear: label Sync,
    // service com.driftwave.sync and account alex give keychain:genp:Sync|com.driftwave.sync|alex,
    // while label Sync alone gives keychain:genp:Sync||.
    item.path = "keychain:genp:" + record.label.value_or("") + "|" + record.service.value_or("") +
                "|" + record.account.value_or("");
    item.kind = OrphanItemKind::keychainGeneric;
    item.displayTitle = "Keychain: " + record.label.value_or("");
    item.payload = {
        {OrphanPayloadKey::keychain, mac.host().homePath("Library/Keychains/login.keychain-db")},
        {OrphanPayloadKey::identityExact, record.identityExact ? "true" : "false"}};
    // Only the attributes the record has are set, so an absent one is a missing key rather than an
    // empty string.
    if (record.label) item.payload[OrphanPayloadKey::label] = *record.label;
    if (record.service) item.payload[OrphanPayloadKey::service] = *record.service;
    if (record.account) item.payload[OrphanPayloadKey::account] = *record.account;
    return item;
}

TEST(KeychainRemoval, DeletesOnlyTheListedItemWhenAnotherSharesLabelAndAccount) {
    // The user's own password comes first: a deletion by label and account
    // alone would take it. The backslash makes the account listed in hexadecimal.
    BuiltMac mac({{"user", "alex"},
                  {"keychainItems",
                   {genericPassword("Sync", "com.user.own", "CORP\\alex"),
                    genericPassword("Sync", "com.driftwave.sync", "CORP\\alex")}}});
    const auto before = listed(mac);
    ASSERT_EQ(before.size(), 2u);
    // Both items share label and account, so the account check cannot tell them apart; the check
    // on the remaining service at the end is what shows the second one went.
    const auto& vendor = before[1];
    // The parse has turned the hexadecimal listing back into the account text, backslash included.
    ASSERT_EQ(vendor.account, std::optional<std::string>("CORP\\alex"));
    ASSERT_TRUE(vendor.identityExact);

    // False asks for a real removal; the dry-run test passes true.
    const RemovalReport report =
        SafetyRemover::trashOrphanItems(mac.host(), {itemFor(mac, vendor)}, false);
    ASSERT_EQ(report.actions.size(), 1u);
    EXPECT_TRUE(report.actions[0].succeeded) << report.actions[0].detail;
    EXPECT_EQ(report.verifiedAbsentCount, 1);

    const auto after = listed(mac);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].service, std::optional<std::string>("com.user.own"));
}

// One refusal scenario: which keychain to build, how to spoil the scanned item, and the prefix the
// failed action's detail must start with.
struct RefusalCase {
    const char* name;
    bool twinItem;  // a second item with the very same attributes
    // A plain function pointer, so every case's lambda must capture nothing.
    void (*alter)(OrphanItem& item);
    const char* detailStart;
};

class KeychainRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(KeychainRefusal, LeavesTheKeychainAsItWas) {
    const RefusalCase& c = GetParam();
    nlohmann::json items = {genericPassword("Sync", "com.driftwave.sync", "alex")};
    if (c.twinItem) items.push_back(genericPassword("Sync", "com.driftwave.sync", "alex"));
    BuiltMac mac({{"user", "alex"}, {"keychainItems", items}});
    const auto records = listed(mac);
    ASSERT_FALSE(records.empty());
    // With a twin, both records are identical, so the first stands for either.
    OrphanItem item = itemFor(mac, records[0]);
    c.alter(item);
    // Taken after the item is altered and before removal, so any change the call makes shows up.
    const TreeSnapshot before = TreeSnapshot::take(mac.root());

    const RemovalReport report = SafetyRemover::trashOrphanItems(mac.host(), {item}, false);
    ASSERT_EQ(report.actions.size(), 1u);
    EXPECT_FALSE(report.actions[0].succeeded);
    EXPECT_TRUE(report.actions[0].detail.starts_with(c.detailStart)) << report.actions[0].detail;
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeychainRefusal,
    ::testing::Values(
        RefusalCase{"IdentityNotExact", false,
                    [](OrphanItem& i) { i.payload[OrphanPayloadKey::identityExact] = "false"; },
                    "Insufficient keychain attributes to match item safely"},
        RefusalCase{"TwoItemsAnswer", true, [](OrphanItem&) {}, "2 login keychain items match"},
        RefusalCase{"NoIdentifyingAttribute", false,
                    [](OrphanItem& i) {
                        // identityExact stays true, so the refusal comes only from having no
                        // label, service or account to match by.
                        i.payload.erase(OrphanPayloadKey::label);
                        i.payload.erase(OrphanPayloadKey::service);
                        i.payload.erase(OrphanPayloadKey::account);
                    },
                    "Insufficient keychain attributes to match item safely"},
        RefusalCase{"AnotherKeychain", false,
                    [](OrphanItem& i) { i.payload[OrphanPayloadKey::keychain] += ".other"; },
                    "Safety stop: refusing non-login keychain path"},
        RefusalCase{"AppleHandlerDomain", false,
                    [](OrphanItem& i) {
                        // Turning the item into a handler with only a vendor domain shows that the
                        // same entry point sorts items by kind and refuses this domain before
                        // changing anything.
                        i.kind = OrphanItemKind::launchServicesHandler;
                        i.payload = {{OrphanPayloadKey::vendorDomain, "com.applesoft"}};
                    },
                    "Invalid or protected vendor domain"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnwick
