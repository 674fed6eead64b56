#include <unordered_set>

#include "core/inspector/AppInspectorInternal.h"
#include "core/system/BoundedParallel.h"
#include "core/system/ParallelTreeWalk.h"
#include "core/system/PathUtilities.h"

namespace tarnwick::AppInspector {

namespace {

[[noreturn]] void throwUnreadableIdentity(const Host& host, const std::string& bundlePath) {
    throw TarnwickError(
        3,
        "Could not read CFBundleIdentifier from " + bundlePath +
            " (checked Contents/Info.plist, WrappedBundle/Info.plist, and Info.plist)",
        whyIdentityIsUnreadable(host, bundlePath));
}

std::string relativeTo(const std::string& bundlePath, const std::string& path) {
    const std::string prefix = bundlePath + "/";
    return path.starts_with(prefix) ? path.substr(prefix.size()) : path;
}

const std::string& identifierOrRelativePath(const EmbeddedComponent& component) {
    return component.bundleID ? *component.bundleID : component.relativePath;
}

void addComponentBlockers(const EmbeddedComponent& component,
                          std::vector<UninstallBlocker>& blockers) {
    if (component.kind == ComponentKind::kernelExtension) {
        blockers.emplace_back(BlockerKind::kernelExtension,
                              "Embedded Kernel Extension (.kext): " + component.relativePath,
                              "Use the vendor uninstaller to unload and remove the kext cleanly.",
                              component.path);
    } else if (component.kind == ComponentKind::systemExtension) {
        blockers.emplace_back(
            BlockerKind::systemExtension,
            "Embedded System Extension: " + identifierOrRelativePath(component),
            "Use the vendor/OS removal process while the host app is still installed, then reboot.",
            component.path);
    }
    if (component.extensionPoint) {
        const std::string point = text::asciiLowercased(*component.extensionPoint);
        const std::string detail = "Extension point '" + *component.extensionPoint +
                                   "' requires vendor/OS removal before deleting the host app.";
        if (point.find("fileprovider") != std::string::npos)
            blockers.emplace_back(BlockerKind::fileProviderExtension,
                                  "File Provider Extension: " + identifierOrRelativePath(component),
                                  detail, component.path);
        if (point.find("networkextension") != std::string::npos)
            blockers.emplace_back(BlockerKind::networkExtension,
                                  "Network Extension: " + identifierOrRelativePath(component),
                                  detail, component.path);
    }
    if (component.hasNetworkExtensionEntitlement)
        blockers.emplace_back(
            BlockerKind::networkExtension,
            "Network Extension Entitlement: " + identifierOrRelativePath(component),
            "Contains com.apple.developer.networking.networkextension — remove VPN/filter via app "
            "or System Settings first.",
            component.path);
}

}  // namespace

AppInspection inspect(const Host& host, const std::string& appPath) {
    return inspect(host, appPath, kDefaultComponentConcurrency);
}

AppInspection inspect(const Host& host, const std::string& appPath,
                      std::size_t componentConcurrency) {
    const std::string bundlePath = PathUtilities::standardizedPath(host, appPath);
    if (!bundlePath.ends_with(".app"))
        throw TarnwickError(1, "Target must be an .app bundle: " + bundlePath);
    // What a simulated Mac's links lead to outside it is not there.
    if (!existsOnHost(host, bundlePath))
        throw TarnwickError(2, "App not found: " + bundlePath,
                            whyBundleIsMissing(host, bundlePath));

    std::vector<UninstallBlocker> blockers;
    if (PathUtilities::isSymlink(bundlePath))
        blockers.emplace_back(
            BlockerKind::invalidAppPath, "Target app path is a symbolic link",
            "Recipe Step 1 requires inspecting the real .app bundle, not a symlink.", bundlePath);
    const std::string parent = text::deletingLastPathComponent(bundlePath);
    if (parent.find(".app/") != std::string::npos || parent.ends_with(".app"))
        blockers.emplace_back(
            BlockerKind::invalidAppPath, "App is nested inside another .app bundle",
            "Uninstall the parent application instead of a nested helper bundle.", bundlePath);

    const auto layout = resolveBundleLayout(host, bundlePath);
    if (!layout) throwUnreadableIdentity(host, bundlePath);
    const auto plist = readInfoDictionary(host, layout->infoPlistPath);
    if (!plist) throwUnreadableIdentity(host, bundlePath);
    const PlistNode info = plist->root();
    const auto bundleID = info["CFBundleIdentifier"].string();
    if (!bundleID || bundleID->empty() || !isUsableBundleIdentifier(*bundleID))
        throwUnreadableIdentity(host, bundlePath);

    AppInspection inspection;
    inspection.appPath = bundlePath;
    inspection.appName = resolvedAppName(bundlePath, info, layout->isWrappediOSApp);
    inspection.bundleID = *bundleID;
    inspection.version = bundleVersion(info).value_or("unknown");
    inspection.isWrappediOSApp = layout->isWrappediOSApp;

    if (isAppleBundleIdentifier(*bundleID))
        blockers.emplace_back(
            BlockerKind::appleSystemApp, "Apple system app (" + *bundleID + ")",
            "Never uninstall apps whose CFBundleIdentifier starts with com.apple.", bundlePath);

    // Uninstallers, embedded bundles and the size come from one walk of the bundle.
    std::set<std::string> excluded{bundlePath};
    if (layout->isWrappediOSApp) excluded.insert(layout->contentRoot);
    BundleContents contents =
        walkBundle(host, bundlePath, layout->contentRoot, excluded, defaultTreeWalkWorkers());
    inspection.builtInUninstallers = std::move(contents.builtInUninstallers);
    for (const std::string& uninstaller : inspection.builtInUninstallers)
        blockers.emplace_back(
            BlockerKind::builtInUninstaller, "Built-in uninstaller found",
            "Use the vendor's uninstaller first, then re-scan for leftovers: " + uninstaller,
            uninstaller);

    const std::vector<std::string>& embedded = contents.embeddedBundles;

    // Each component's signature queries are independent, so they run side by side;
    // every result lands in its own slot, keeping the order fixed.
    std::vector<EmbeddedComponent> components(embedded.size() + 1);
    forEachBounded(components.size(), componentConcurrency, [&](std::size_t index) {
        if (index == 0) {
            components[0] =
                inspectComponent(host, bundlePath, ".", ComponentKind::hostApp, contents.sizeBytes);
        } else {
            const std::string& path = embedded[index - 1];
            components[index] =
                inspectComponent(host, path, relativeTo(bundlePath, path), classifyKind(path));
        }
    });

    std::unordered_set<std::string> seenIDs, seenGroups;
    for (const EmbeddedComponent& component : components) {
        if (component.bundleID && !component.bundleID->empty() &&
            seenIDs.insert(*component.bundleID).second)
            inspection.allBundleIDs.push_back(*component.bundleID);
        for (const std::string& group : component.appGroups)
            if (!group.empty() && seenGroups.insert(group).second)
                inspection.exactAppGroups.push_back(group);
        addComponentBlockers(component, blockers);
    }

    const EmbeddedComponent& hostComponent = components.front();
    inspection.teamID = hostComponent.teamID;
    inspection.signatureValid = hostComponent.signatureValid;
    inspection.signatureNote = hostComponent.signatureNote;
    inspection.components = std::move(components);
    inspection.blockers = std::move(blockers);
    inspection.appSizeBytes = contents.sizeBytes;
    return inspection;
}

}  // namespace tarnwick::AppInspector
