#pragma once

#include "standin/builder/DescriptionSections.h"

namespace tarnwick::standin {

// The "receipts" member: installer receipts in /private/var/db/receipts, each
// a receipt property list and a file list of what the package installed.
BuildStep parseReceipts(const nlohmann::json& value, const std::string& pointer,
                        const MacPaths& paths);

}  // namespace tarnwick::standin
