/*
 * Implements the derived values of the orphan records: tilde-abbreviated display labels, byte
 * totals summed over items and groups, the admin check, confidence text from an item count, and
 * hashes that fold every field in declaration order.
 */
#include "core/records/OrphanRecords.h"

#include <algorithm>
#include <numeric>

#include "core/text/TextUtilities.h"

namespace tarnwick {

std::string abbreviatingWithTilde(const std::string& path, const std::string& home) {
    // A root home would otherwise turn "/Users/a" into "~Users/a", since the suffix below starts
    // at index 1; an empty home is left alone too.
    if (home.empty() || home == "/") return path;
    if (path == home) return "~";
    // Keeps the text after the home prefix: home "/Users/a" and path "/Users/a/Library" give
    // "~/Library".
    if (text::isAtOrBelow(path, home)) return std::string("~").append(path, home.size());
    return path;
}

std::string OrphanItem::labelForDisplay(const Host& host) const {
    return displayTitle ? *displayTitle : abbreviatingWithTilde(path, host.home);
}

std::int64_t OrphanGroup::totalBytes() const {
    return std::accumulate(items.begin(), items.end(), std::int64_t{0},
                           [](std::int64_t sum, const OrphanItem& i) { return sum + i.sizeBytes; });
}

std::int64_t OrphanGroup::selectedBytes() const {
    return std::accumulate(
        items.begin(), items.end(), std::int64_t{0},
        [](std::int64_t sum, const OrphanItem& i) { return i.selected ? sum + i.sizeBytes : sum; });
}

bool OrphanGroup::hasAdminItems() const {
    return std::any_of(items.begin(), items.end(),
                       [](const OrphanItem& i) { return i.requiresAdmin; });
}

std::string orphanConfidenceText(std::size_t itemCount) {
    // Only a single trace is marked for review; any other count, zero included, reads as high
    // confidence.
    if (itemCount == 1) return "Review (1 trace)";
    return "High (" + std::to_string(itemCount) + " traces)";
}

std::int64_t OrphanScanResult::totalBytes() const {
    return std::accumulate(
        groups.begin(), groups.end(), std::int64_t{0},
        [](std::int64_t sum, const OrphanGroup& g) { return sum + g.totalBytes(); });
}

}  // namespace tarnwick

using namespace tarnwick;

std::size_t std::hash<OrphanItem>::operator()(const OrphanItem& v) const noexcept {
    // Includes `selected`, so toggling selection changes the hash, in step with the defaulted
    // equality.
    return hashAll(v.path, v.locationLabel, v.sizeBytes, v.isSymlink, v.requiresAdmin, v.matchedBy,
                   v.kind, v.displayTitle, v.payload, v.selected);
}

std::size_t std::hash<OrphanGroup>::operator()(const OrphanGroup& v) const noexcept {
    return hashAll(v.identifier, v.displayName, v.confidence, v.items);
}
