#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarnwick::cli {

// The candidate a mistyped word most likely meant ("unistall" → "uninstall",
// "--dryrun" → "--dry-run"): the nearest by edits (a letter added, dropped,
// changed, or two swapped), if it is near enough to be a typing slip.
std::optional<std::string> nearestTo(std::string_view typed,
                                     std::span<const std::string_view> candidates);

// " (did you mean 'X'?)" for a near miss, else nothing.
std::string didYouMean(std::string_view typed, std::span<const std::string_view> candidates);

}  // namespace tarnwick::cli
