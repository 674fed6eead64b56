/*
 * Checks how the installed-app list from AppInspector is measured and ordered on a Mac built by
 * BuiltMac from a JSON description. Listing leaves every size unset; sizes appear only after
 * measureAppSizes. Last-use times come only from readLastUsedTimes, and the tests set them through
 * each bundle's access time. sortedApps orders the apps by name, size or last use, puts apps whose
 * key is unknown at the end, and falls back to name order when no app has the key. The names of
 * the orders round-trip through appOrderName and appOrderNamed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "BuiltMac.h"
#include "core/inspector/AppInspector.h"
#include "core/inspector/AppListOrder.h"
#include "core/planner/ArtifactScanner.h"

namespace tarnwick {
namespace {

using testing::BuiltMac;

// One app description: a bundle at `path` with the given identifier and a single resource file of
// `bytes` copies of 'x', so the bundle's measured size grows with `bytes`.
nlohmann::json app(const std::string& path, const std::string& id, std::size_t bytes) {
    return {
        {"path", path},
        {"info", {{"CFBundleIdentifier", id}}},
        {"files", {{{"path", "Contents/Resources/data"}, {"content", std::string(bytes, 'x')}}}}};
}

// Three apps whose name, size and last use each order them differently.
nlohmann::json threeApps() {
    // Sizes of 300000, 20000 and 90000 bytes give the largest-first order Beta, Gamma, alpha. The
    // case-insensitive name order is alpha, Beta, Gamma.
    return {{"apps",
             {app("/Applications/Beta.app", "com.beta.app", 300000),
              app("/Applications/alpha.app", "com.alpha.app", 20000),
              app("/Applications/Gamma.app", "com.gamma.app", 90000)}}};
}

// Only the access time changes, because the second timespec is UTIME_OMIT and leaves the
// modification time as it is. AT_SYMLINK_NOFOLLOW makes a link's own time change rather than its
// target's.
void setAccessTime(const std::string& path, std::int64_t seconds) {
    const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

std::vector<std::string> names(const std::vector<InstalledApp>& apps) {
    std::vector<std::string> result;
    for (const auto& a : apps) result.push_back(a.name);
    return result;
}

// The size the list shows is the size inspect shows and the plan moves for the bundle.
TEST(AppListOrder, ABundlesSizeIsTheSameInTheListInTheInspectionAndInThePlan) {
    BuiltMac mac(threeApps());
    auto apps = AppInspector::listInstalledApps(mac.host());
    // Listing alone must not measure, so every sizeBytes is still empty here.
    for (const auto& a : apps) EXPECT_FALSE(a.sizeBytes) << "listing measures nothing";
    AppInspector::measureAppSizes(apps);
    for (const auto& a : apps) {
        ASSERT_TRUE(a.sizeBytes) << a.name;
        const auto inspection = AppInspector::inspect(mac.host(), a.path);
        EXPECT_EQ(*a.sizeBytes, inspection.appSizeBytes) << a.name;
        const auto plan = ArtifactScanner::buildUninstallPlan(mac.host(), a.path);
        // The plan's last artifact is compared as the bundle's own entry, so list, inspection and
        // plan must report one size.
        EXPECT_EQ(*a.sizeBytes, plan.artifacts.back().sizeBytes) << a.name;
    }
}

TEST(AppListOrder, SortsByNameSizeOrLastUseWithUnknownValuesLast) {
    BuiltMac mac(threeApps());
    // Access times of 1.7, 1.6 and 1.75 billion seconds give the newest-first order Gamma, alpha,
    // Beta.
    setAccessTime(mac.path("/Applications/alpha.app"), 1'700'000'000);
    setAccessTime(mac.path("/Applications/Beta.app"), 1'600'000'000);
    setAccessTime(mac.path("/Applications/Gamma.app"), 1'750'000'000);
    auto apps = AppInspector::listInstalledApps(mac.host());
    AppInspector::readLastUsedTimes(apps);
    EXPECT_EQ(names(AppInspector::sortedApps(apps, AppInspector::AppOrder::lastUsed)),
              (std::vector<std::string>{"Gamma", "alpha", "Beta"}));
    // Not measured yet: by name.
    EXPECT_EQ(names(AppInspector::sortedApps(apps, AppInspector::AppOrder::size)),
              (std::vector<std::string>{"alpha", "Beta", "Gamma"}));
    // After this, sizes are known, so the size order no longer falls back to names.
    AppInspector::measureAppSizes(apps);
    // With its time cleared, alpha has an unknown last use and moves behind Gamma and Beta in the
    // last-use order.
    apps[0].lastUsedTime.reset();  // alpha: never opened, as far as the Mac knows
    EXPECT_EQ(names(AppInspector::sortedApps(apps, AppInspector::AppOrder::size)),
              (std::vector<std::string>{"Beta", "Gamma", "alpha"}));
    EXPECT_EQ(names(AppInspector::sortedApps(apps, AppInspector::AppOrder::lastUsed)),
              (std::vector<std::string>{"Gamma", "Beta", "alpha"}));
    // Sorting the size order again by name gives plain name order, so the name sort depends on the
    // names alone and not on the order it is given.
    EXPECT_EQ(
        names(AppInspector::sortedApps(AppInspector::sortedApps(apps, AppInspector::AppOrder::size),
                                       AppInspector::AppOrder::name)),
        (std::vector<std::string>{"alpha", "Beta", "Gamma"}));

    // Each order's name maps back to the same order, and the lookup is case-sensitive, so a
    // capitalised "Size" finds no order.
    for (auto order : {AppInspector::AppOrder::name, AppInspector::AppOrder::size,
                       AppInspector::AppOrder::lastUsed})
        EXPECT_EQ(AppInspector::appOrderNamed(AppInspector::appOrderName(order)), order);
    EXPECT_FALSE(AppInspector::appOrderNamed("Size"));
}

}  // namespace
}  // namespace tarnwick
