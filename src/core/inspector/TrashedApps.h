#pragma once

#include <optional>
#include <string>

#include "core/records/UninstallRecords.h"
#include "platform/Host.h"

// Applications a person dragged to the Trash: the bundle is gone for them, what it
// left behind is not.
namespace tarnwick::AppInspector {

// Whether `bundlePath` lies directly in a Trash folder of the Mac (the home's
// ".Trash" or a volume's ".Trashes/{uid}"), reached without symbolic links.
bool liesInTrash(const Host& host, const std::string& bundlePath);

// The application at `path` when it is a real ".app" bundle folder (not a
// link) lying directly in a Trash of the Mac, with a readable, non-Apple
// bundle identifier; nothing otherwise. Its `path` is `path`.
std::optional<InstalledApp> trashedApplication(const Host& host, const std::string& path);

}  // namespace tarnwick::AppInspector
