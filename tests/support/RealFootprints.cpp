#include "RealFootprints.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tarnwick::realapps {

namespace {

std::string withoutAppExtension(const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    if (name.ends_with(".app")) name.resize(name.size() - 4);
    return name;
}

bool lies(const std::string& inner, const std::string& outer) {
    return inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '/';
}

}  // namespace

std::string RealApp::name() const {
    return bundles.empty() ? id : withoutAppExtension(bundles.front());
}

std::vector<RealApp> loadRealApps(const std::string& jsonPath) {
    std::ifstream in(jsonPath);
    if (!in) throw std::runtime_error("cannot read " + jsonPath);
    const nlohmann::json records = nlohmann::json::parse(in);
    std::vector<RealApp> apps;
    for (const auto& record : records) {
        RealApp app;
        app.id = record.at("id").get<std::string>();
        app.vendor = record.at("vendor").get<std::string>();
        for (const auto& bundle : record.at("apps"))
            app.bundles.push_back("/Applications/" + bundle.get<std::string>());
        app.bundleIdentifier = record.at("bundleIdentifier").get<std::string>();
        app.teamIdentifier = record.at("teamIdentifier").get<std::string>();
        for (const auto& embedded : record.at("embeddedBundles"))
            app.embedded.push_back({embedded.at("bundleId").get<std::string>(),
                                    embedded.at("path").get<std::string>()});
        for (const auto& leftover : record.at("leftovers"))
            app.leftovers.push_back({leftover.at("path").get<std::string>(),
                                     leftover.at("kind").get<std::string>() == "dir"});
        apps.push_back(std::move(app));
    }
    return apps;
}

nlohmann::json describeMac(const std::vector<RealApp>& apps) {
    nlohmann::json description{{"apps", nlohmann::json::array()},
                               {"directories", nlohmann::json::array()},
                               {"files", nlohmann::json::array()}};
    std::set<std::string> written;
    for (const RealApp& app : apps) {
        for (const std::string& bundle : app.bundles) {
            const std::string name = withoutAppExtension(bundle);
            nlohmann::json entry{{"path", bundle},
                                 {"info",
                                  {{"CFBundleIdentifier", app.bundleIdentifier},
                                   {"CFBundleName", name},
                                   {"CFBundleExecutable", name},
                                   {"CFBundleShortVersionString", "1.0"}}},
                                 {"signature", {{"teamIdentifier", app.teamIdentifier}}},
                                 {"embedded", nlohmann::json::array()}};
            for (const EmbeddedBundle& embedded : app.embedded)
                entry["embedded"].push_back(
                    {{"path", embedded.path},
                     {"info", {{"CFBundleIdentifier", embedded.identifier}}},
                     {"signature", {{"teamIdentifier", app.teamIdentifier}}}});
            description["apps"].push_back(std::move(entry));
        }
        for (const Leftover& leftover : app.leftovers) {
            if (!written.insert(leftover.path).second) continue;
            if (leftover.isDirectory)
                description["directories"].push_back({{"path", leftover.path}});
            else
                description["files"].push_back({{"path", leftover.path}, {"content", "x\n"}});
        }
    }
    return description;
}

Footprints::Footprints(const Host& host, const std::vector<RealApp>& apps)
    : host_(host), apps_(apps) {
    for (const RealApp& app : apps_) {
        std::vector<std::string> leftovers;
        for (const Leftover& leftover : app.leftovers)
            leftovers.push_back(onDiskPath(leftover.path));
        leftovers_.push_back(std::move(leftovers));
        std::vector<std::string> bundles;
        for (const std::string& bundle : app.bundles) bundles.push_back(onDiskPath(bundle));
        bundles_.push_back(std::move(bundles));
    }
}

std::string Footprints::onDiskPath(const std::string& macPath) const {
    if (macPath.starts_with("~/")) return host_.homePath(macPath.substr(2));
    return host_.path(macPath);
}

bool Footprints::covers(const std::string& item, const std::string& leftover) {
    return item == leftover || lies(leftover, item);
}

std::set<std::size_t> Footprints::ownersTouching(const std::string& path) const {
    std::set<std::size_t> owners;
    for (std::size_t app = 0; app < apps_.size(); ++app) {
        for (const auto* paths : {&leftovers_[app], &bundles_[app]})
            for (const std::string& owned : *paths)
                if (path == owned || lies(path, owned) || lies(owned, path)) owners.insert(app);
    }
    return owners;
}

PlanMeasure measurePlan(const Footprints& footprints, std::size_t app, const UninstallPlan& plan) {
    PlanMeasure measure;
    for (const std::string& leftover : footprints.leftoverPaths(app)) {
        ++measure.known;
        bool selected = false;
        bool atAll = false;
        for (const DiscoveredArtifact& artifact : plan.artifacts) {
            if (!Footprints::covers(artifact.path, leftover)) continue;
            atAll = true;
            selected = selected || artifact.selected;
        }
        measure.selected += selected;
        measure.atAll += atAll;
        if (!atAll) measure.missed.push_back(leftover);
        if (atAll && !selected) measure.unselected.push_back(leftover);
    }
    for (const DiscoveredArtifact& artifact : plan.artifacts) {
        std::set<std::size_t> owners = footprints.ownersTouching(artifact.path);
        if (owners.contains(app)) continue;
        if (owners.empty()) continue;
        if (artifact.selected) {
            measure.foreignSelected.push_back(artifact.path);
            continue;
        }
        bool named = false;
        for (std::size_t owner : owners)
            named = named ||
                    artifact.matchedBy.find(footprints.apps()[owner].name()) != std::string::npos;
        (named ? measure.foreignOffered : measure.foreignOfferedMute).push_back(artifact.path);
    }
    return measure;
}

ScanMeasure measureScan(const Footprints& footprints, std::optional<std::size_t> app,
                        const OrphanScanResult& result) {
    ScanMeasure measure;
    std::vector<std::string> reported;
    for (const OrphanGroup& group : result.groups)
        for (const OrphanItem& item : group.items)
            if (item.kind == OrphanItemKind::file) reported.push_back(item.path);
    if (app) {
        for (const std::string& leftover : footprints.leftoverPaths(*app)) {
            ++measure.known;
            bool found = false;
            for (const std::string& item : reported)
                found = found || Footprints::covers(item, leftover);
            measure.reported += found;
            if (!found) measure.missed.push_back(leftover);
        }
    }
    for (const std::string& item : reported) {
        std::set<std::size_t> owners = footprints.ownersTouching(item);
        if (app && owners.contains(*app)) continue;
        if (!owners.empty()) measure.installedReported.push_back(item);
    }
    return measure;
}

BundlesAside::BundlesAside(const Footprints& footprints, std::size_t app,
                           const std::string& aside) {
    std::filesystem::create_directories(aside);
    std::size_t n = 0;
    for (const std::string& bundle : footprints.bundlePaths(app)) {
        const std::string target = aside + "/" + std::to_string(n++) + ".app";
        std::filesystem::rename(bundle, target);
        moved_.emplace_back(bundle, target);
    }
}

BundlesAside::~BundlesAside() {
    for (const auto& [original, target] : moved_) {
        std::error_code ignored;
        std::filesystem::rename(target, original, ignored);
    }
}

}  // namespace tarnwick::realapps
