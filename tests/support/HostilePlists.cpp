#include "HostilePlists.h"

namespace tarnwick::testing {
namespace {

unsigned widthFor(std::uint64_t value) {
    unsigned width = 1;
    while (width < 8 && (value >> (8 * width)) != 0) ++width;
    return width;
}

void appendBigEndian(std::string& out, std::uint64_t value, unsigned width) {
    for (unsigned i = width; i-- > 0;) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string binaryMarker(std::uint8_t type, std::uint64_t count) {
    std::string out;
    if (count < 15) {
        out.push_back(static_cast<char>(type | count));
    } else {
        out.push_back(static_cast<char>(type | 0x0F));
        out.push_back(static_cast<char>(0x13));  // an 8-byte integer follows
        appendBigEndian(out, count, 8);
    }
    return out;
}

std::string binaryPlist(const std::vector<BinaryObject>& objects, unsigned refWidth) {
    if (refWidth == 0) refWidth = widthFor(objects.size());
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const BinaryObject& object : objects) {
        offsets.push_back(out.size());
        out += object.bytes;
        for (std::uint64_t ref : object.refs) appendBigEndian(out, ref, refWidth);
    }
    const std::uint64_t tableOffset = out.size();
    const unsigned offsetWidth = widthFor(tableOffset);
    for (std::uint64_t offset : offsets) appendBigEndian(out, offset, offsetWidth);
    out.append(6, '\0');
    out.push_back(static_cast<char>(offsetWidth));
    out.push_back(static_cast<char>(refWidth));
    appendBigEndian(out, objects.size(), 8);
    appendBigEndian(out, 0, 8);
    appendBigEndian(out, tableOffset, 8);
    return out;
}

std::string binaryReferenceBomb(unsigned levels) {
    std::vector<BinaryObject> objects;
    for (unsigned i = 0; i < levels; ++i)
        objects.push_back({binaryMarker(0xA0, 2), {i + 1, i + 1}});
    objects.push_back({std::string(1, '\x09'), {}});  // true
    return binaryPlist(objects);
}

std::string binaryNested(unsigned levels) {
    std::vector<BinaryObject> objects;
    for (unsigned i = 0; i + 1 < levels; ++i) objects.push_back({binaryMarker(0xA0, 1), {i + 1}});
    objects.push_back({binaryMarker(0xA0, 0), {}});
    return binaryPlist(objects);
}

std::string binarySharedString(std::size_t length, unsigned uses) {
    std::vector<BinaryObject> objects;
    objects.push_back({binaryMarker(0xA0, uses), std::vector<std::uint64_t>(uses, 1)});
    objects.push_back({binaryMarker(0x50, length) + std::string(length, 'x'), {}});
    return binaryPlist(objects);
}

std::string binaryStringDictionary(
    const std::vector<std::pair<std::string, std::string>>& members) {
    std::vector<BinaryObject> objects(1);
    objects[0].bytes = binaryMarker(0xD0, members.size());
    std::vector<std::uint64_t> values;
    for (const auto& [key, value] : members) {
        objects[0].refs.push_back(objects.size());
        objects.push_back({binaryMarker(0x50, key.size()) + key, {}});
        values.push_back(objects.size());
        objects.push_back({binaryMarker(0x50, value.size()) + value, {}});
    }
    objects[0].refs.insert(objects[0].refs.end(), values.begin(), values.end());
    return binaryPlist(objects);
}

std::string xmlNested(std::size_t levels) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    out.reserve(out.size() + levels * 15 + 10);
    for (std::size_t i = 0; i < levels; ++i) out += "<array>";
    for (std::size_t i = 0; i < levels; ++i) out += "</array>";
    return out + "</plist>\n";
}

}  // namespace tarnwick::testing
