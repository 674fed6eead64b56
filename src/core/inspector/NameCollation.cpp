#include <algorithm>
#include <numeric>

#include "core/inspector/AppInspectorInternal.h"

namespace tarnwick::AppInspector {

std::vector<InstalledApp> sortedByName(std::vector<InstalledApp> apps,
                                       const text::NameCollator& collator) {
    // One key per name: collating keys once is far cheaper than comparing names in the sort.
    std::vector<std::string> keys;
    keys.reserve(apps.size());
    for (const InstalledApp& app : apps) keys.push_back(collator.sortKey(app.name));

    std::vector<std::size_t> order(apps.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });

    std::vector<InstalledApp> sorted;
    sorted.reserve(apps.size());
    for (std::size_t index : order) sorted.push_back(std::move(apps[index]));
    return sorted;
}

}  // namespace tarnwick::AppInspector
