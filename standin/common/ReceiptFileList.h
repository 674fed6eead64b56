#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::standin {

// One entry of an installer receipt's file list, as `lsbom` shows a bill of
// materials: the path relative to the package's install location ("." for the
// location itself, "./Foo.app/Contents"), the mode with its file-type bits
// (040755 for a folder, 0100644 for a file, 0120755 for a link), owner and group.
struct ReceiptFileEntry {
    std::string path;
    unsigned mode = 0;
    unsigned uid = 0;
    unsigned gid = 0;

    bool operator==(const ReceiptFileEntry&) const = default;
};

// The file list of a simulated receipt ("<id>.bom") is text, one entry a line
// in lsbom's layout: PATH TAB MODE(octal) TAB UID/GID. A path may hold tabs
// (the last two fields are taken from the right); it cannot hold a line feed.
std::string encodeReceiptFileList(const std::vector<ReceiptFileEntry>& entries);
// The entries of a file list; lines that do not have the layout are skipped.
std::vector<ReceiptFileEntry> decodeReceiptFileList(std::string_view text);

// A Mac path below the volume root made into a file-list path relative to the
// install location `prefix` ("" or "/" for the volume root, "Applications"):
// "/Applications/Foo.app" with prefix "Applications" → "./Foo.app". Empty
// when the path does not lie at or below the location.
std::string receiptRelativePath(std::string_view macPath, std::string_view prefix);

}  // namespace tarnwick::standin
