#include "core/orphans/ReceiptVolumes.h"

#include "core/text/TextUtilities.h"

namespace tarnwick::OrphanScanner::detail {

std::array<ReceiptVolume, 2> receiptVolumes(const Host& host) {
    const std::string homeMacPath = host.macPath(host.home).value_or(host.home);
    return {{
        {false, "/", host.path("/private/var/db/receipts"), "/private/var/db/receipts", "/"},
        {true, homeMacPath, host.homePath("Library/Receipts"), "~/Library/Receipts", homeMacPath},
    }};
}

std::vector<std::string> pkgutilArguments(const ReceiptVolume& volume,
                                          std::vector<std::string> command) {
    if (volume.isHome) command.insert(command.begin(), {"--volume", volume.volume});
    return command;
}

OrphanItem receiptItem(const ReceiptVolume& volume, const std::string& receipt) {
    OrphanItem item;
    item.locationLabel = volume.locationLabel;
    item.kind = OrphanItemKind::pkgReceipt;
    item.displayTitle = receipt;
    item.payload = {{OrphanPayloadKey::pkgID, receipt}};
    if (volume.isHome) {
        // Its own key, so the same identifier on both volumes is two traces.
        item.path = "pkg:~/" + receipt;
        item.matchedBy = "Installer package receipt in the home (pkgutil --volume ~ --forget)";
        item.payload[OrphanPayloadKey::receiptVolume] = kHomeReceiptVolume;
    } else {
        item.path = "pkg:" + receipt;
        item.requiresAdmin = true;
        item.matchedBy = "Installer package receipt (pkgutil --forget)";
    }
    return item;
}

std::vector<std::string> receiptFiles(const ReceiptVolume& volume, const std::string& receipt) {
    return {text::joinPath(volume.folder, receipt + ".bom"),
            text::joinPath(volume.folder, receipt + ".plist")};
}

std::string receiptLocation(std::string_view pkgInfo) {
    std::size_t start = 0;
    while (start < pkgInfo.size()) {
        const std::size_t end = std::min(pkgInfo.find('\n', start), pkgInfo.size());
        const std::string_view line = pkgInfo.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with("location:")) continue;
        std::string location = text::trimmedWhitespaceAndNewlines(line.substr(9));
        while (location.starts_with("/")) location.erase(0, 1);
        while (location.ends_with("/")) location.pop_back();
        return location;
    }
    return {};
}

bool fileListNamesBundle(const ReceiptVolume& volume, const std::string& location,
                         std::string_view fileList,
                         const std::vector<std::string>& bundleMacPaths) {
    std::vector<std::string> bundles;  // relative to the location, as the list names them
    std::string base = volume.filesRelativeTo == "/" ? "/" : volume.filesRelativeTo + "/";
    if (!location.empty()) base += location + "/";
    for (const std::string& path : bundleMacPaths)
        if (path.starts_with(base) && path.size() > base.size())
            bundles.push_back(path.substr(base.size()));
    std::size_t start = 0;
    while (start < fileList.size()) {
        const std::size_t end = std::min(fileList.find('\n', start), fileList.size());
        std::string_view line = fileList.substr(start, end - start);
        start = end + 1;
        if (line.starts_with("./")) line.remove_prefix(2);
        for (const std::string& bundle : bundles)
            if (line == bundle || (line.starts_with(bundle) && line.size() > bundle.size() &&
                                   line[bundle.size()] == '/'))
                return true;
    }
    return false;
}

}  // namespace tarnwick::OrphanScanner::detail
