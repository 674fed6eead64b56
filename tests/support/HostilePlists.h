#pragma once

// Small crafted property lists that once hung, crashed or exhausted the reader.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick::testing {

// One object of a binary property list: its encoded bytes, then references to
// other objects (written after the bytes, one reference width each).
struct BinaryObject {
    std::string bytes;
    std::vector<std::uint64_t> refs;
};

// A "bplist00" file of `objects` with the first as root; refs and offsets use
// the smallest width that fits unless `refWidth` is given.
std::string binaryPlist(const std::vector<BinaryObject>& objects, unsigned refWidth = 0);

// The marker byte (and extended count) of a container or string with `count` members.
std::string binaryMarker(std::uint8_t type, std::uint64_t count);

// `levels` arrays, each holding the next one twice: 2^levels paths to the leaf.
std::string binaryReferenceBomb(unsigned levels);
// `levels` arrays nested one in the other.
std::string binaryNested(unsigned levels);
// One array holding `uses` references to a single string of `length` bytes.
std::string binarySharedString(std::size_t length, unsigned uses);
// A dictionary of ASCII string members in binary form; values may hold any byte (a NUL too).
std::string binaryStringDictionary(const std::vector<std::pair<std::string, std::string>>& members);
// `levels` arrays nested in an XML plist.
std::string xmlNested(std::size_t levels);

}  // namespace tarnwick::testing
