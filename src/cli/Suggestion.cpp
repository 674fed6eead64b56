#include "cli/Suggestion.h"

#include <algorithm>
#include <vector>

#include "core/text/TextUtilities.h"

namespace tarnwick::cli {
namespace {

// Optimal string alignment distance: insertions, deletions, substitutions and
// swaps of neighbours, each one edit.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::optional<std::string> nearestTo(std::string_view typed,
                                     std::span<const std::string_view> candidates) {
    // Long words and options are only slips while one or two letters are off,
    // short ones while one is.
    const std::string lowered = text::asciiLowercased(typed);
    const std::size_t reach = lowered.size() >= 6 ? 2 : 1;
    std::optional<std::string> best;
    std::size_t bestDistance = reach + 1;
    for (std::string_view candidate : candidates) {
        const std::size_t distance = editDistance(lowered, candidate);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = std::string(candidate);
        }
    }
    return best;
}

std::string didYouMean(std::string_view typed, std::span<const std::string_view> candidates) {
    const auto nearest = nearestTo(typed, candidates);
    return nearest ? " (did you mean '" + *nearest + "'?)" : std::string();
}

}  // namespace tarnwick::cli
