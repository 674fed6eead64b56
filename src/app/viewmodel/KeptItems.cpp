#include <algorithm>

#include "app/viewmodel/TarnwickViewModel.h"
#include "core/userdata/KeptPlaces.h"

namespace tarnwick::app {

void TarnwickViewModel::alwaysKeep(const QString& path) {
    if (!userData_.addKeptEntry(path)) return;
    const auto keep = UserData::readKeepList(host_);
    if (keep.problem) return;
    UserData::KeptPlaces kept(host_, keep.list);
    std::vector<DiscoveredArtifact> artifacts = editableArtifacts_;
    std::erase_if(artifacts,
                  [&](const DiscoveredArtifact& a) { return kept.keeperOf(a).has_value(); });
    if (artifacts.size() != editableArtifacts_.size()) setEditableArtifacts(std::move(artifacts));
    std::vector<OrphanGroup> groups = orphanGroups_;
    for (auto& group : groups)
        std::erase_if(group.items, [&](const OrphanItem& item) {
            return kept.keeperOf(group, item).has_value();
        });
    std::erase_if(groups, [](const OrphanGroup& group) { return group.items.empty(); });
    setOrphanGroups(std::move(groups));
}

}  // namespace tarnwick::app
