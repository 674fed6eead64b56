#include <gtest/gtest.h>

#include "core/orphans/SeedPassSupport.h"

namespace tarnwick::OrphanScanner::detail {
namespace {

TEST(SeedLookup, VendorDomainFollowedByADot) {
    struct Case {
        std::string name, domain;
        bool contains, startsWith;
    };
    const std::vector<Case> cases = {
        {"com.acme.app", "com.acme", true, true},
        {"com.acme", "com.acme", false, false},
        {"x.com.acme", "com.acme", false, false},
        {"com.acmex.app", "com.acme", false, false},
        // Only the second mention is followed by a dot.
        {"com.acmex.com.acme.app", "com.acme", true, false},
        {"tmp.com.acme.", "com.acme", true, false},
        {"", "com.acme", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(containsDomainAndDot(c.name, c.domain), c.contains) << c.name;
        EXPECT_EQ(startsWithDomainAndDot(c.name, c.domain), c.startsWith) << c.name;
    }
}

TEST(SeedLookup, SeedsByTheFirstByteOfTheirWordsInOrder) {
    std::vector<VendorSeed> seeds(4);
    seeds[0].vendorToken = "acme";
    seeds[0].productTokens = {"zeta"};
    seeds[1].appNames = {"beta app"};  // a gone application's seed: no vendor word
    seeds[2].vendorToken = "alpha";
    seeds[3].appNames = {
        "\xc3\xa9"
        "clair"};  // "éclair"
    const SeedsByFirstByte index(seeds);

    auto candidates = [&](std::string_view name) {
        std::vector<std::size_t> found;
        for (const VendorSeed* seed : index.candidatesFor(name))
            found.push_back(static_cast<std::size_t>(seed - seeds.data()));
        return found;
    };
    EXPECT_EQ(candidates("alpine"), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(candidates("zeta cache"), (std::vector<std::size_t>{0}));
    EXPECT_EQ(candidates("beta"), (std::vector<std::size_t>{1}));
    EXPECT_EQ(candidates("\xc3\xa9"
                         "clair 2"),
              (std::vector<std::size_t>{3}));
    EXPECT_TRUE(candidates("quill").empty());
    EXPECT_TRUE(candidates("").empty());
}

}  // namespace
}  // namespace tarnwick::OrphanScanner::detail
