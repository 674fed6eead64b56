/*
 * Formats a count with its noun: the singular only for exactly one, otherwise the given plural or
 * the singular plus "s".
 */
#include "cli/Wording.h"

namespace tarnwick::cli {

std::string counted(std::size_t count, std::string_view singular, std::string_view plural) {
    std::string text = std::to_string(count) + " ";
    if (count == 1) return text + std::string(singular);
    if (plural.empty()) return text + std::string(singular) + "s";
    return text + std::string(plural);
}

}  // namespace tarnwick::cli
