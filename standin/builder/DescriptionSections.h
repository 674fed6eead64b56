#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "standin/builder/BuildContext.h"

namespace tarnwick::standin {

// One top-level member of a description and the code that understands it.
// A new concern (receipts, launch jobs, keychain items …) is one more entry
// here with its own source file.
struct DescriptionSection {
    std::string_view key;
    // Checks the member's value completely and returns what builds it.
    BuildStep (*parse)(const nlohmann::json& value, const std::string& pointer,
                       const MacPaths& paths);
};

// Every section, in the order in which they are built.
std::span<const DescriptionSection> descriptionSections();

}  // namespace tarnwick::standin
