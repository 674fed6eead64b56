#pragma once

#include <optional>
#include <string>

#include "core/records/UninstallRecords.h"
#include "platform/Host.h"

namespace tarnwick::SafetyRemover {

// What the item now at `trashPath` is, recorded right after it was moved there
// from `originalPath`, so that it can be put back and recognised as the same
// item. Absent when nothing is at `trashPath`.
std::optional<TrashedItem> describeTrashedItem(const Host& host, const std::string& originalPath,
                                               const std::string& trashPath);

// The type of the item at `path` by a status query that does not follow links.
std::optional<TrashedItemType> itemTypeAt(const std::string& path);

// The CFBundleIdentifier of the folder at `path` when the item was an ".app"
// bundle at `originalPath`; absent for anything else or when it cannot be read.
std::optional<std::string> bundleIdentifierFor(const Host& host, const std::string& originalPath,
                                               const std::string& path);

}  // namespace tarnwick::SafetyRemover
