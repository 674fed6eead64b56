#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <string>

#include "HostilePlists.h"
#include "core/plist/PropertyList.h"

namespace tarnwick {
namespace {

using namespace testing;

std::string xmlDict(const std::string& members) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>" +
           members + "</dict></plist>\n";
}

// The binary form libplist itself writes for `xml`.
std::string binaryOf(const std::string& xml) {
    plist_t node = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &node);
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    std::string out(bytes, length);
    std::free(bytes);
    plist_free(node);
    return out;
}

std::string manyElements(std::size_t count) {
    std::string members = "<key>k</key><array>";
    for (std::size_t i = 0; i < count; ++i) members += "<true/>";
    return xmlDict(members + "</array>");
}

TEST(PropertyListLimits, ParsesWhatRealListsHoldAndRefusesWhatWouldExhaustTheReader) {
    const PlistLimits defaults;
    const std::string ordinary = xmlDict(
        "<!-- a comment with <dict> inside --><key>CFBundleIdentifier</key>"
        "<string>com.example.A</string><key>Note</key><string><![CDATA[<array><array>]]></string>"
        "<key>Types</key><array><dict><key>Name</key><string>a &amp; b</string></dict></array>");
    std::vector<BinaryObject> cycle{{binaryMarker(0xA0, 1), {0}}};
    std::vector<BinaryObject> outOfRange{{binaryMarker(0xA0, 1), {7}}, {"\x09", {}}};
    std::string lyingTable = binaryReferenceBomb(3);
    lyingTable[lyingTable.size() - 1] = '\x7F';  // the offset table "lies" past the end

    struct Case {
        const char* name;
        std::string bytes;
        bool readable;
    };
    const Case cases[] = {
        {"ordinary XML with comment, CDATA and entity", ordinary, true},
        {"the same list in binary form", binaryOf(ordinary), true},
        {"a few shared references", binaryReferenceBomb(10), true},
        {"binary nested to the depth limit", binaryNested(defaults.maxDepth), true},
        {"XML nested to the depth limit", xmlNested(defaults.maxDepth), true},
        {"binary nested one deeper", binaryNested(defaults.maxDepth + 1), false},
        {"XML nested one deeper", xmlNested(defaults.maxDepth + 1), false},
        {"2^40 paths through shared arrays", binaryReferenceBomb(40), false},
        {"100,000 nested binary arrays", binaryNested(100'000), false},
        {"2,000,000 nested XML arrays", xmlNested(2'000'000), false},
        {"10,000 nested XML arrays", xmlNested(10'000), false},
        {"one 1 MiB string used 64 times", binarySharedString(1 << 20, 64), false},
        {"more XML elements than the object limit", manyElements(defaults.maxObjects + 1), false},
        {"an array that holds itself", binaryPlist(cycle), false},
        {"a reference past the last object", binaryPlist(outOfRange), false},
        {"an offset table past the end", lyingTable, false},
        {"a text holding a NUL the parser would cut at",
         binaryStringDictionary({{"CFBundleIdentifier", std::string("com.a\0b", 7)}}), false},
        {"binary strings without NUL", binaryStringDictionary({{"CFBundleIdentifier", "com.a"}}),
         true},
        {"truncated binary", binaryOf(ordinary).substr(0, 40), false},
        {"unterminated XML comment", xmlDict("<!-- <dict>"), false},
    };
    for (const Case& c : cases) {
        const auto list = PropertyList::parse(std::string_view(c.bytes));
        EXPECT_EQ(list.has_value(), c.readable) << c.name;
        if (list && c.readable) {
            EXPECT_TRUE(list->root().exists()) << c.name;
        }
    }
    // The reference bomb is a small file.
    EXPECT_LT(binaryReferenceBomb(40).size(), 256u);
}

TEST(PropertyListLimits, ParsedValuesKeepTheirContent) {
    const std::string xml = xmlDict(
        "<key>Note</key><string><![CDATA[<array>]]></string>"
        "<key>Name</key><string>a &amp; b</string>");
    for (const std::string& bytes : {xml, binaryOf(xml)}) {
        const auto list = PropertyList::parse(std::string_view(bytes));
        ASSERT_TRUE(list);
        EXPECT_EQ(list->root()["Note"].string(), "<array>");
        EXPECT_EQ(list->root()["Name"].string(), "a & b");
    }
}

TEST(PropertyListLimits, CallersMayWidenOrNarrowTheLimits) {
    const std::string deep = xmlNested(300);
    EXPECT_FALSE(PropertyList::parse(std::string_view(deep)));
    PlistLimits wide;
    wide.maxDepth = 400;
    EXPECT_TRUE(PropertyList::parse(std::string_view(deep), wide));

    const std::string ordinary = xmlDict("<key>A</key><string>x</string>");
    PlistLimits exact;
    exact.maxBytes = ordinary.size();
    EXPECT_TRUE(PropertyList::parse(std::string_view(ordinary), exact));
    exact.maxBytes = ordinary.size() - 1;
    EXPECT_FALSE(PropertyList::parse(std::string_view(ordinary), exact));
}

}  // namespace
}  // namespace tarnwick
