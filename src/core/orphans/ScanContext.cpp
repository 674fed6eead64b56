#include "core/orphans/ScanContext.h"

#include <algorithm>
#include <array>

#include "core/system/BoundedParallel.h"
#include "core/system/Permissions.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"

namespace tarnwick::OrphanScanner::detail {

// A body of `inOrderSideBySide` running on this thread: where its items go, its phase.
struct ScanContext::SideBySideCall {
    const ScanContext* context;
    std::vector<HeldItem>* held;
    std::string phase;
};

thread_local ScanContext::SideBySideCall* ScanContext::currentCall_ = nullptr;

ScanContext::ScanContext(const Host& h, const ProgressObserver& p)
    : host(h), sizes(machineCores()), progress(p) {}

ScanContext::SideBySideCall* ScanContext::callOfThisThread() const {
    return currentCall_ && currentCall_->context == this ? currentCall_ : nullptr;
}

void ScanContext::report(const std::string& phase, const std::string& currentPath) {
    if (!progress) return;
    ProgressUpdate update;
    update.phase = phase;
    update.done = foldersListed;
    update.currentPath = currentPath;
    std::lock_guard lock(progressLock_);
    update.itemsFound = itemsFound();
    progress(update);
}

void ScanContext::setPhase(std::string phase) {
    if (SideBySideCall* call = callOfThisThread())
        call->phase = std::move(phase);
    else
        phase_ = std::move(phase);
}

std::string ScanContext::currentPhase() const {
    const SideBySideCall* call = callOfThisThread();
    return call ? call->phase : phase_;
}

PathUtilities::DirectoryListing ScanContext::list(const std::string& folder) {
    return listInPhase(folder, currentPhase());
}

PathUtilities::DirectoryListing ScanContext::listInPhase(const std::string& folder,
                                                         const std::string& phase) {
    auto listing = PathUtilities::listDirectory(folder);
    std::sort(listing.entries.begin(), listing.entries.end());
    ++foldersListed;
    report(phase, folder);
    return listing;
}

void ScanContext::inOrderSideBySide(std::size_t count,
                                    const std::function<void(std::size_t)>& body) {
    std::vector<std::vector<HeldItem>> held(count);
    const std::string phase = currentPhase();
    forEachBounded(count, machineCores(), [&](std::size_t i) {
        SideBySideCall call{this, &held[i], phase};
        SideBySideCall* const outer = currentCall_;
        currentCall_ = &call;
        try {
            body(i);
        } catch (...) {
            currentCall_ = outer;
            throw;
        }
        currentCall_ = outer;
    });
    // Inside an outer call this adds to the outer call's items, in order again.
    SideBySideCall* const outer = callOfThisThread();
    for (std::vector<HeldItem>& items : held)
        for (HeldItem& one : items) {
            if (outer)
                outer->held->push_back(std::move(one));
            else
                keep(std::move(one));
        }
}

std::vector<ScanContext::ListingSlice> ScanContext::listInSlices(
    const std::vector<std::string>& folders) {
    // Enough entries that a slice outweighs handing it to a thread.
    constexpr std::size_t kEntriesPerSlice = 64;
    std::vector<PathUtilities::DirectoryListing> listings(folders.size());
    const std::string phase = currentPhase();
    forEachBounded(folders.size(), machineCores(),
                   [&](std::size_t i) { listings[i] = listInPhase(folders[i], phase); });
    std::vector<ListingSlice> slices;
    for (std::size_t folder = 0; folder < folders.size(); ++folder) {
        auto& entries = listings[folder].entries;
        if (entries.empty() && listings[folder].warning)
            slices.push_back({folder, {}, std::move(listings[folder].warning)});
        for (std::size_t start = 0; start < entries.size(); start += kEntriesPerSlice) {
            const auto end = std::min(entries.size(), start + kEntriesPerSlice);
            slices.push_back({folder,
                              {std::make_move_iterator(entries.begin() + start),
                               std::make_move_iterator(entries.begin() + end)},
                              start == 0 ? std::move(listings[folder].warning) : std::nullopt});
        }
    }
    return slices;
}

void ScanContext::addItem(const std::string& groupKey, OrphanItem item,
                          std::optional<PathUtilities::NameCheck> goneIfNoticed) {
    if (auto identity = identityOf(item))
        addIdentified(groupKey, std::move(*identity), std::move(item), std::move(goneIfNoticed));
}

std::optional<std::string> ScanContext::identityOf(const OrphanItem& item) const {
    if (item.kind != OrphanItemKind::file) return item.path;
    if (PathUtilities::isSIPProtected(item.path)) return std::nullopt;
    return PathUtilities::standardizedPath(host, item.path);
}

void ScanContext::addIdentified(const std::string& groupKey, std::string identity, OrphanItem item,
                                std::optional<PathUtilities::NameCheck> goneIfNoticed) {
    if (item.kind == OrphanItemKind::file) sizes.request(item.path, goneIfNoticed);
    HeldItem held{groupKey, std::move(identity), std::move(item), std::move(goneIfNoticed)};
    if (SideBySideCall* call = callOfThisThread()) {
        call->held->push_back(std::move(held));
        return;
    }
    keep(std::move(held));
}

void ScanContext::keep(HeldItem held) {
    if (!seenPaths_.insert(held.key).second) return;
    OrphanItem& item = held.item;
    if (item.kind == OrphanItemKind::file) {
        matchedFilePaths.insert(held.key);
        sizeSources[item.path] = {item.path};
        if (held.goneIfNoticed) goneIfNoticed_.insert_or_assign(item.path, *held.goneIfNoticed);
    }
    groupsByKey[held.groupKey].push_back(std::move(item));
}

void ScanContext::dropItemsWhoseCheckNoticed() {
    if (goneIfNoticed_.empty()) return;
    for (auto group = groupsByKey.begin(); group != groupsByKey.end();) {
        std::erase_if(group->second, [&](const OrphanItem& item) {
            const auto check = goneIfNoticed_.find(item.path);
            if (check == goneIfNoticed_.end()) return false;
            // An earlier request measured the path without the check: asked here.
            const auto answer = sizes.checkAnswer(item.path);
            return answer ? *answer
                          : PathUtilities::diskSizeChecking(item.path, 1, check->second).noticed;
        });
        group = group->second.empty() ? groupsByKey.erase(group) : std::next(group);
    }
}

std::optional<std::string> ScanContext::recordSeed(const std::string& identifier,
                                                   bool isGroupContainer, bool /*isReceipt*/) {
    const std::string lower = text::lowercased(identifier);
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= lower.size()) {
        const std::size_t end = std::min(lower.find('.', start), lower.size());
        if (end > start) components.push_back(lower.substr(start, end - start));
        start = end + 1;
    }
    if (components.size() <= 2) return std::nullopt;
    const std::string vendorDomain = components[0] + "." + components[1];
    const std::string& vendorToken = components[1];
    const std::string head = vendorToken.substr(0, vendorToken.find('-'));
    if (characterCount(vendorToken) < 4 || genericVendorTokens.contains(vendorToken) ||
        eco.vendorDomains.contains(vendorDomain) || eco.nameTokens.contains(vendorToken) ||
        eco.nameTokens.contains(head))
        return std::nullopt;

    if (!isGroupContainer) evidencedVendors.insert(vendorDomain);
    auto [it, inserted] = seeds.try_emplace(vendorDomain);
    VendorSeed& seed = it->second;
    if (inserted) {
        seed.vendorDomain = vendorDomain;
        seed.vendorToken = vendorToken;
    }
    const std::string& product = components[2];
    const bool generic = genericProductTokens.contains(product);
    const std::size_t length = characterCount(product);
    if (isGroupContainer && length >= 3 && !generic) seed.groupComponentTokens.insert(product);
    if (length >= 4 && !generic) seed.productTokens.insert(product);
    return vendorDomain;
}

std::optional<std::string> ScanContext::recordTwoLabelSeed(const std::string& identifier) {
    const std::string lower = text::lowercased(identifier);
    const auto dot = lower.find('.');
    if (dot == std::string::npos || lower.find('.', dot + 1) != std::string::npos)
        return std::nullopt;
    const std::string first = lower.substr(0, dot);
    const std::string second = lower.substr(dot + 1);
    auto usable = [&](const std::string& word) {
        return characterCount(word) >= 4 && !genericVendorTokens.contains(word) &&
               !genericProductTokens.contains(word) && !eco.nameTokens.contains(word) &&
               !std::any_of(reverseDNSPrefixes.begin(), reverseDNSPrefixes.end(),
                            [&](std::string_view p) { return p.substr(0, p.size() - 1) == word; });
    };
    const std::string token = usable(second) ? second : usable(first) ? first : std::string();
    if (token.empty() || eco.vendorDomains.contains(lower)) return std::nullopt;
    evidencedVendors.insert(lower);
    auto [it, inserted] = seeds.try_emplace(lower);
    if (inserted) {
        it->second.vendorDomain = lower;
        it->second.vendorToken = token;
    }
    return lower;
}

std::string ScanContext::recordProductSeed(const std::string& identifier) {
    const std::string lower = text::lowercased(identifier);
    auto [it, inserted] = seeds.try_emplace(lower);
    if (inserted) it->second.vendorDomain = lower;
    evidencedVendors.insert(lower);
    return lower;
}

OrphanItem ScanContext::fileItem(const std::string& folder, const std::string& name,
                                 const std::string& label, bool isSystem,
                                 std::string matchedBy) const {
    OrphanItem item;
    item.path = text::joinPath(folder, name);
    item.locationLabel = label;
    item.isSymlink = PathUtilities::isSymlink(item.path);
    item.requiresAdmin = isSystem || Permissions::requiresAdminForRename(item.path);
    item.matchedBy = std::move(matchedBy);
    item.kind = OrphanItemKind::file;
    return item;
}

std::vector<VendorSeed> ScanContext::seedList() const {
    std::vector<VendorSeed> list;
    for (const auto& [domain, seed] : seeds) list.push_back(seed);
    return list;
}

std::string folderIgnoringCase(const std::string& base, const std::string& relative) {
    std::string current = base;
    const std::vector<std::string> components = text::pathComponents(relative);
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::string& component = components[i];
        const std::string exact = text::joinPath(current, component);
        if (PathUtilities::isDirectory(exact)) {
            current = exact;
            continue;
        }
        const std::string wanted = text::lowercased(component);
        std::string found;
        auto entries = PathUtilities::listDirectory(current).entries;
        std::sort(entries.begin(), entries.end());
        for (const std::string& entry : entries) {
            if (text::lowercased(entry) != wanted) continue;
            if (!PathUtilities::isDirectory(text::joinPath(current, entry))) continue;
            found = entry;
            break;
        }
        if (found.empty()) {
            // Not there: the rest as spelt, so the listing finds nothing.
            for (; i < components.size(); ++i) current = text::joinPath(current, components[i]);
            return current;
        }
        current = text::joinPath(current, found);
    }
    return current;
}

void ScanContext::releasePassState() {
    // Each structure takes about a millisecond to free: they are let go of side by side.
    const auto release = [](auto& member) { [[maybe_unused]] const auto gone = std::move(member); };
    const std::array<std::function<void()>, 6> parts = {
        [&] {
            release(eco.bundles);
            release(eco.nameTokens);
            release(eco.identifierPrefixes);
            release(eco.firstThreeLabels);
        },
        [&] {
            release(eco.bundleIDs);
            release(eco.foreignComponentIDs);
            release(eco.vendorDomains);
            release(pass1Hits);
        },
        [&] {
            release(eco.ownerWords);
            release(goneIfNoticed_);
            release(staleApps);
        },
        [&] { release(eco.productsByDomain); },
        [&] {
            release(matchedFilePaths);
            release(launchServicesDump);
            release(goneRegistrations);
            release(keychainDump);
        },
        [&] {
            release(seenPaths_);
            release(sizeSources);
        },
    };
    forEachBounded(parts.size(), parts.size(), [&](std::size_t i) { parts[i](); });
    release(eco);
}

}  // namespace tarnwick::OrphanScanner::detail
