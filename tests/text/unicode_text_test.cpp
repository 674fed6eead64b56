#include <gtest/gtest.h>

#include <string>

#include "core/text/UnicodeText.h"

namespace tarnwick {
namespace {

TEST(UnicodeText, LowercasedUsesTheFullMappingAndKeepsMalformedBytes) {
    struct Case {
        std::string input, expected;
    } cases[] = {
        {"COM.Example.EDITOR", "com.example.editor"},
        {"\u00c9DITEUR", "\u00e9diteur"},                // É
        {"\u0130stanbul", "i\u0307stanbul"},             // İ: two code points, not "i"
        {"\u03a3\u0391\u03a3", "\u03c3\u03b1\u03c2"},    // final sigma
        {"\u212a", "k"},                                 // Kelvin sign
        {"A\xff" "B\xc3", "a\xff" "b\xc3"},              // malformed bytes stay put
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(text::lowercased(c.input), c.expected) << c.input;
}

TEST(UnicodeText, GraphemeCountCountsUserPerceivedCharacters) {
    struct Case {
        std::string input;
        std::size_t expected;
    } cases[] = {
        {"abc", 3},
        {"e\u0301t\u00e9", 3},                          // combining accent joins its letter
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},  // family emoji sequence
        {"\U0001F1E9\U0001F1EA", 1},                    // flag
        {"\r\n", 1},
        {"ab\xff", 3},                                  // a malformed byte is one
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(text::graphemeCount(c.input), c.expected) << c.input;
}

TEST(UnicodeText, DisplayWidthCountsTerminalColumns) {
    EXPECT_EQ(text::displayWidth("Editor"), 6u);
    EXPECT_EQ(text::displayWidth("\u65e5\u672c"), 4u);     // two wide ideographs
    EXPECT_EQ(text::displayWidth("e\u0301"), 1u);
    EXPECT_EQ(text::displayWidth("\U0001F600 ok"), 5u);
    EXPECT_EQ(text::displayWidth("a\u200Bb"), 2u);         // zero-width space
}

TEST(UnicodeText, CollatorIgnoresCaseButNotAccents) {
    const text::NameCollator collator("en");
    EXPECT_EQ(collator.compare("editor", "EDITOR"), 0);
    EXPECT_EQ(collator.sortKey("editor"), collator.sortKey("Editor"));
    EXPECT_LT(collator.compare("editor", "\u00e9ditor"), 0);
    EXPECT_LT(collator.compare("apple", "Banana"), 0);
    EXPECT_LT(collator.sortKey("apple"), collator.sortKey("Banana"));
    // The POSIX locale's own collation is code-point order; names still sort alphabetically.
    EXPECT_LT(text::NameCollator("en_US_POSIX").compare("alpha", "Zeta"), 0);
}

}  // namespace
}  // namespace tarnwick
