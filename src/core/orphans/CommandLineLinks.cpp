#include <sys/stat.h>

#include <cerrno>

#include "core/orphans/ScanContext.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"

// Command-line links an uninstalled vendor's installer put into /usr/local/bin.
// Only a link whose target is gone is proposed: a live link still runs
// something, and a link of anything installed has no seed to match.
namespace tarnwick::OrphanScanner::detail {

namespace {

constexpr std::string_view kLinkFolder = "/usr/local/bin";

// The Mac path a link's text names ("../x" is relative to the link's folder).
std::string targetMacPath(const std::string& linkText) {
    if (linkText.starts_with("/")) return linkText;
    return text::joinPath(kLinkFolder, linkText);
}

// Whether nothing is at the Mac path, judged inside the Mac: a link's absolute
// text names the Mac's own path, never the disk of the machine looking at it.
bool goneInsideMac(const Host& host, const std::string& macPath) {
    const auto onDisk = host.onDiskPath(macPath);
    if (!onDisk) return false;
    struct stat status {};
    return ::lstat(onDisk->c_str(), &status) != 0 && errno == ENOENT;
}

// Whether a component of the target path names the seed's vendor: one of its
// reverse-DNS identifiers, its vendor or a product token, or a bundle or folder
// named after it ("Driftwave Notes.app").
bool namesVendor(const std::vector<std::string>& components, const VendorSeed& seed) {
    for (const std::string& component : components) {
        if (auto id = extractReverseDNSID(component, false)) {
            const std::string lower = text::lowercased(*id);
            if (lower == seed.vendorDomain || lower.starts_with(seed.vendorDomain + "."))
                return true;
        }
        std::string stem = component;
        if (text::lowercased(stem).ends_with(".app")) stem.resize(stem.size() - 4);
        const std::string lower = text::lowercased(stem);
        if (lower == seed.vendorToken || seed.productTokens.contains(lower)) return true;
        if (matchesTokenPrefix(stem, seed.vendorToken)) return true;
    }
    return false;
}

}  // namespace

void scanCommandLineLinks(ScanContext& context, const std::vector<VendorSeed>& seeds) {
    const std::string folder = context.host.path(kLinkFolder);
    for (const std::string& name : context.list(folder).entries) {
        if (name.starts_with(".")) continue;
        const std::string path = text::joinPath(folder, name);
        if (!PathUtilities::isSymlink(path)) continue;
        const auto linkText = PathUtilities::readSymlinkTarget(path);
        if (!linkText || linkText->empty()) continue;
        const auto onDisk = context.host.onDiskPath(targetMacPath(*linkText));
        if (!onDisk) continue;
        const auto target = context.host.macPath(*onDisk);
        if (!target || !goneInsideMac(context.host, *target)) continue;
        const std::vector<std::string> components = text::pathComponents(*target);
        for (const VendorSeed& seed : seeds) {
            if (!namesVendor(components, seed)) continue;
            context.addItem(seed.vendorDomain,
                            context.fileItem(folder, name, std::string(kLinkFolder), false,
                                             "Dangling command-line link to " + *target));
            break;
        }
    }
}

}  // namespace tarnwick::OrphanScanner::detail
