#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/records/OrphanRecords.h"
#include "platform/Host.h"

// Where installer receipts are kept: the system's volume "/", and the user's
// home for packages installed "for me only" (pkgutil's volume "~"), which the
// user forgets without administrator rights.
namespace tarnwick::OrphanScanner::detail {

struct ReceiptVolume {
    bool isHome = false;
    std::string volume;         // what pkgutil's --volume takes: a Mac path
    std::string folder;         // where its receipt files lie, on disk
    std::string locationLabel;  // "/private/var/db/receipts", "~/Library/Receipts"
    // The Mac path a receipt's file list is relative to ("/", "/Users/alex").
    std::string filesRelativeTo;
};

// The system's volume first, then the home.
std::array<ReceiptVolume, 2> receiptVolumes(const Host& host);

// pkgutil's arguments for `command` on the volume ("--volume", home, … for the home).
std::vector<std::string> pkgutilArguments(const ReceiptVolume& volume,
                                          std::vector<std::string> command);

// The leftover item of an installer receipt on the volume.
OrphanItem receiptItem(const ReceiptVolume& volume, const std::string& receipt);

// The receipt's own files, which its size is measured from.
std::vector<std::string> receiptFiles(const ReceiptVolume& volume, const std::string& receipt);

// The install location of `pkgutil --pkg-info`'s answer ("Applications"; empty
// for the volume itself), without slashes at its ends.
std::string receiptLocation(std::string_view pkgInfo);

// Whether one of `bundleMacPaths` is named by a line of `pkgutil --files` on the
// volume: paths relative to the receipt's install `location` on the volume (the
// home, for the home's receipts).
bool fileListNamesBundle(const ReceiptVolume& volume, const std::string& location,
                         std::string_view fileList, const std::vector<std::string>& bundleMacPaths);

}  // namespace tarnwick::OrphanScanner::detail
