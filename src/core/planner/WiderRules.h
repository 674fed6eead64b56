#pragma once

// Name rules beyond the bundle identifier and the exact application name: what
// real applications name their files by (a helper's suffix, a version, the
// vendor's identifiers, the team, the vendor's word). Each has its own reason.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/UninstallRecords.h"

namespace tarnwick::ArtifactScanner {

// The name without an ending that follows an identifier in file names (".plist",
// ".savedstate"); lower case in, lower case out.
std::string_view withoutFileSuffix(std::string_view lower);

struct WiderMatch {
    std::string reason;
    // Named by the vendor or the team rather than this application: shared while
    // another application of the vendor is installed.
    bool vendorShared = false;
    // The length of the application's identifier the name starts with, 0 for none.
    std::size_t identifierLength = 0;
};

class WiderMatcher {
  public:
    explicit WiderMatcher(const AppInspection& inspection);

    // The first wider rule an entry name matches; letter case as listed.
    std::optional<WiderMatch> match(std::string_view entryName) const;
    // Only the rules that look at identifiers (for names that are identifiers:
    // recent-items lists, native messaging hosts, help indexes).
    std::optional<WiderMatch> matchIdentifier(std::string_view lowerName) const;
    // The longest of the application's identifiers the lower-cased name is, or starts
    // with followed by "." or a helper's suffix; 0 for none.
    std::size_t identifierLength(std::string_view lowerName) const;

    const std::vector<std::string>& nameKeys() const { return nameKeys_; }
    // "com.acme" of "com.acme.app"; empty when the identifier names no vendor.
    const std::string& vendorDomain() const { return vendorDomain_; }
    // The name without a trailing edition word ("Synology Drive Client" → "synology drive",
    // "CleanShot X" → "cleanshot"), in the forms of `nameKeys`.
    const std::vector<std::string>& editionKeys() const { return editionKeys_; }

  private:
    // The name's other forms and the identifier families (WiderNameForms.cpp).
    void deriveNameForms(const AppInspection& inspection);
    std::optional<WiderMatch> byIdentifierVariant(std::string_view lower) const;
    std::optional<WiderMatch> byNameWithVersion(std::string_view lower) const;
    std::optional<WiderMatch> byNamePrefix(std::string_view entry, std::string_view lower) const;
    std::optional<WiderMatch> byIdentifierNamingApp(std::string_view lower) const;
    std::optional<WiderMatch> byVendorIdentifier(std::string_view lower,
                                                 std::string_view listed) const;
    std::optional<WiderMatch> byVendorName(std::string_view entry, std::string_view lower) const;
    std::optional<WiderMatch> byTeam(std::string_view lower) const;
    std::optional<WiderMatch> byVendorGroup(std::string_view lower) const;
    std::optional<WiderMatch> byFamily(std::string_view lower) const;
    std::optional<WiderMatch> byProductDomain(std::string_view lower) const;
    std::optional<WiderMatch> byIdentifierEndingInName(std::string_view lower) const;
    std::optional<WiderMatch> byNameWithoutEdition(std::string_view lower) const;
    std::optional<WiderMatch> byNameRcFile(std::string_view lower) const;
    std::optional<WiderMatch> byNameWithoutVendor(std::string_view lower) const;
    std::optional<WiderMatch> byDomainNamedByApp(std::string_view lower) const;
    std::optional<WiderMatch> bySoftwareTag(std::string_view lower) const;

    std::string appName_;
    std::vector<std::string> identifiers_;  // lower case, usable ones
    std::vector<std::string> identifiersAsGiven_;
    std::vector<std::string> nameKeys_;
    std::vector<std::string> editionKeys_;
    // "Adobe Creative Cloud" → "creative cloud": the name after the vendor's word, when
    // two words or more remain.
    std::vector<std::string> vendorlessKeys_;
    // Three-label stems of the application's own longer identifiers
    // ("com.acme.suite" of "com.acme.suite.SafariExtension"), and the product's own
    // domains they name ("com.suite"); lower case.
    std::vector<std::string> families_;
    std::vector<std::string> productDomains_;
    // The vendor's word is the application's name: the vendor's identifiers are its family.
    bool namesakeVendor_ = false;
    std::string vendorDomain_;  // empty when the identifier names no vendor
    std::optional<std::string> vendor_;
    std::optional<std::string> product_;
    std::string team_;  // lower case, empty when unknown
    std::string teamAsGiven_;
};

}  // namespace tarnwick::ArtifactScanner
