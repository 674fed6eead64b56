/*
 * Builds the InstalledEcosystem index of what is installed (identifiers, vendor domains, name
 * tokens, embedded components and derived lookups) and answers whether an identifier belongs to
 * something installed. Indexer::run gathers bundles from fixed roots on the host, from deeper
 * subfolders and from registered paths, indexes each bundle into its own InstalledEcosystem and
 * merges them in order, adds Python.app, preference panes and Homebrew casks, and only then
 * derives owner words, products and identifier prefixes. extend repeats the per-bundle and derived
 * steps for more bundles. registeredExistingBundles turns a LaunchServices dump into existing
 * on-disk paths for run, and isOwnedByInstalledApp queries the finished index. Parallel steps
 * write to separate slots or fields and are merged afterwards in input order.
 */
#include "core/orphans/InstalledEcosystem.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <iterator>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/inspector/AppInspector.h"
#include "core/orphans/IdentifierMatching.h"
#include "core/orphans/LaunchServicesTraces.h"
#include "core/plist/PropertyList.h"
#include "core/system/BoundedParallel.h"
#include "core/system/PathUtilities.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"

namespace tarnwick::OrphanScanner {

namespace {

// Folders under a bundle's content root whose entries are tried as embedded bundles; only
// ".framework" entries of Frameworks are searched further, in kFrameworkSubfolders.
constexpr std::array<std::string_view, 8> kEmbeddedFolders = {
    "PlugIns",     "Extensions",         "Watch",
    "XPCServices", "Library/LoginItems", "Library/SystemExtensions",
    "Helpers",     "Frameworks",
};
constexpr std::array<std::string_view, 4> kFrameworkSubfolders = {
    "Versions/A/XPCServices", "Versions/A/Helpers", "XPCServices", "Helpers"};

// Application bundles in folders below the two levels discovery opens
// ("/Applications/Suite/Extras/Deep.app"), down to `depth` levels.
void addDeeperBundles(const std::string& folder, int depth, std::vector<std::string>& found) {
    // `depth` is the number of folder levels still listed; from bundlesBelowDiscovery, with 2,
    // ".app" folders are found one or two levels below a root's grandchild.
    if (depth <= 0) return;
    for (const std::string& name : PathUtilities::listDirectory(folder).entries) {
        if (name.starts_with(".")) continue;
        const std::string child = text::joinPath(folder, name);
        // isDirectory never follows a link.
        if (!PathUtilities::isDirectory(child)) continue;
        // An application bundle is recorded and not entered, so bundles inside it are left to
        // embedded indexing.
        if (name.ends_with(".app")) {
            found.push_back(child);
            continue;
        }
        addDeeperBundles(child, depth - 1, found);
    }
}

// Bundles in the application folders' subfolders below the levels discovery lists.
std::vector<std::string> bundlesBelowDiscovery(const std::vector<std::string>& roots) {
    std::vector<std::string> found;
    for (const std::string& root : roots) {
        const std::vector<std::string> names = PathUtilities::listDirectory(root).entries;
        // Each entry on its own, side by side; taken in the listing's order.
        std::vector<std::vector<std::string>> perEntry(names.size());
        // Chunks of 64 entries run across the machine's cores; entry i writes only perEntry[i].
        forEachBoundedInChunks(names.size(), 64, machineCores(), [&](std::size_t i) {
            const std::string& name = names[i];
            const std::string child = text::joinPath(root, name);
            // Bundles directly in the root or directly in its subfolders are skipped; only deeper
            // levels are searched here.
            if (name.starts_with(".") || name.ends_with(".app") ||
                !PathUtilities::isDirectory(child))
                return;
            for (const std::string& inner : PathUtilities::listDirectory(child).entries) {
                const std::string grandchild = text::joinPath(child, inner);
                // Symbolic links at the second level are skipped; deeper levels rely on
                // isDirectory not following links.
                if (inner.starts_with(".") || inner.ends_with(".app") ||
                    PathUtilities::isSymlink(grandchild))
                    continue;
                addDeeperBundles(grandchild, 2, perEntry[i]);
            }
        });
        for (std::vector<std::string>& bundles : perEntry)
            std::move(bundles.begin(), bundles.end(), std::back_inserter(found));
    }
    return found;
}

// Holds the host and the index being built; run and extend move eco_ out at the end, so one
// Indexer serves one call.
class Indexer {
  public:
    explicit Indexer(const Host& host) : host_(host) {}

    InstalledEcosystem run(const std::vector<std::string>& registeredBundles) {
        // Only the first two roots are also searched below discovery's levels.
        const std::vector<std::string> roots = {
            host_.path("/Applications"),
            host_.homePath("Applications"),
            host_.path("/System/Applications"),
            host_.path("/System/Applications/Utilities"),
            host_.path("/System/Library/CoreServices"),
            host_.path("/Library/PreferencePanes"),
            host_.homePath("Library/PreferencePanes"),
        };
        // Installed too, though discovery does not list them: bundles deeper in the
        // application folders (looked for beside discovery) and bundles registered where
        // they still are.
        std::vector<std::string> apps;
        std::vector<std::string> elsewhere;
        // Two tasks side by side, each writing its own vector.
        forEachBounded(2, 2, [&](std::size_t part) {
            if (part == 0)
                apps = AppInspector::enumerateAppBundlePaths(roots);
            else
                elsewhere = bundlesBelowDiscovery({roots[0], roots[1]});
        });
        // Counts only discovered bundles; preference panes add to it below, deeper and registered
        // bundles do not.
        eco_.indexedBundleCount = static_cast<int>(apps.size());
        elsewhere.insert(elsewhere.end(), registeredBundles.begin(), registeredBundles.end());
        std::unordered_set<std::string> known(apps.begin(), apps.end());
        // Deeper and registered paths are added only when their exact path string is new, after
        // the discovered ones.
        for (std::string& path : elsewhere)
            if (known.insert(path).second) apps.push_back(std::move(path));
        addBundles(apps, roots);

        const std::string versions = host_.path("/Library/Frameworks/Python.framework/Versions");
        for (const std::string& name : PathUtilities::listDirectory(versions).entries) {
            if (name.starts_with(".")) continue;
            const std::string pythonApp =
                text::joinPath(text::joinPath(versions, name), "Resources/Python.app");
            // Python.app is recorded top-level only: no folder tokens and no embedded bundles.
            if (exists(pythonApp)) recordTopLevelBundle(pythonApp);
        }

        // Every ".prefPane" directly in a root is counted and recorded as a top-level bundle.
        for (const std::string& root : roots) {
            for (const std::string& name : PathUtilities::listDirectory(root).entries) {
                if (!name.ends_with(".prefPane")) continue;
                ++eco_.indexedBundleCount;
                recordTopLevelBundle(text::joinPath(root, name));
            }
        }

        for (const std::string& cask :
             PathUtilities::listDirectory(host_.path("/opt/homebrew/Caskroom")).entries) {
            std::string lower = text::lowercased(cask);
            // A cask's lower-cased name goes into both the identifiers and the name tokens.
            eco_.bundleIDs.insert(lower);
            eco_.nameTokens.insert(std::move(lower));
        }
        // Derived sets come last because they read the finished identifiers, name tokens and
        // bundles.
        recordOwnerWords();
        return std::move(eco_);
    }

    // Each bundle is read on its own (most of the time goes to reading property lists);
    // the sets are merged in the bundles' order.
    void addBundles(const std::vector<std::string>& apps, const std::vector<std::string>& roots) {
        // Each bundle gets a fresh Indexer and its own InstalledEcosystem; hardware_concurrency
        // may report 0, hence the floor of 1.
        std::vector<InstalledEcosystem> perApp(apps.size());
        forEachBounded(apps.size(), std::max(1u, std::thread::hardware_concurrency()),
                       [&](std::size_t i) {
                           Indexer one(host_);
                           one.recordFolderTokens(apps[i], roots);
                           // Embedded bundles are read only when the top bundle has a readable
                           // identifier.
                           if (auto top = one.recordTopLevelBundle(apps[i]))
                               one.recordEmbeddedBundles(top->first, top->second);
                           perApp[i] = std::move(one.eco_);
                       });
        // Only bundles and these four sets are merged; set merge keeps the first copy of a
        // duplicate, and bundles keep the input order.
        for (InstalledEcosystem& part : perApp) {
            std::move(part.bundles.begin(), part.bundles.end(), std::back_inserter(eco_.bundles));
            eco_.bundleIDs.merge(part.bundleIDs);
            eco_.foreignComponentIDs.merge(part.foreignComponentIDs);
            eco_.vendorDomains.merge(part.vendorDomains);
            eco_.nameTokens.merge(part.nameTokens);
        }
    }

    // With no roots, every bundle's parent folder name becomes a name token; the prefix sets and
    // productsByDomain are rebuilt from scratch, while ownerWords only gains words.
    InstalledEcosystem extend(InstalledEcosystem eco, const std::vector<std::string>& more) {
        eco_ = std::move(eco);
        addBundles(more, {});
        recordOwnerWords();
        return std::move(eco_);
    }

  private:
    // The owner words and products of a run of bundles, found on a thread of its own.
    struct WordsOfBundles {
        std::unordered_set<std::string> ownerWords;
        std::unordered_map<std::string, std::vector<std::string>> productsByDomain;
    };

    // Words under four code points, generic tokens and Apple folder names are never owner words.
    static void addOwnerWord(std::unordered_set<std::string>& words, std::string word) {
        if (text::decodedUTF8(word).size() < 4 || genericVendorTokens.contains(word) ||
            genericProductTokens.contains(word) || isAppleFolderName(word))
            return;
        words.insert(std::move(word));
    }

    // The names and vendor words of everything installed, per vendor domain the words of
    // its products, and the identifiers' prefixes: the two sets of sets side by side.
    void recordOwnerWords() {
        // The two parts write disjoint fields: prefixes and first three labels, against owner
        // words and products.
        forEachBounded(2, 2, [&](std::size_t part) {
            if (part == 0)
                recordIdentifierPrefixes();
            else
                recordNamesAndProducts();
        });
    }

    void recordIdentifierPrefixes() {
        eco_.identifierPrefixes.clear();
        eco_.firstThreeLabels.clear();
        for (const std::string& id : eco_.bundleIDs) {
            // "com.acme.app.helper" adds "com", "com.acme" and "com.acme.app"; a dot at offset 0
            // adds no empty prefix.
            for (std::size_t dot = id.find('.'); dot != std::string::npos;
                 dot = id.find('.', dot + 1))
                if (dot > 0) eco_.identifierPrefixes.insert(id.substr(0, dot));
            const auto pieces = text::identifierLabels(id);
            if (pieces.size() >= 3)
                eco_.firstThreeLabels.insert(pieces[0] + "." + pieces[1] + "." + pieces[2]);
        }
    }

    void recordNamesAndProducts() {
        eco_.productsByDomain.clear();
        // Name tokens are screened into owner words before the runs start.
        for (const std::string& token : eco_.nameTokens) addOwnerWord(eco_.ownerWords, token);
        // The bundles in runs side by side; each domain's products joined in the bundles' order.
        constexpr std::size_t kBundlesPerRun = 64;
        const std::size_t bundles = eco_.bundles.size();
        // Rounds up: 130 bundles give three runs of 64, 64 and 2.
        std::vector<WordsOfBundles> runs((bundles + kBundlesPerRun - 1) / kBundlesPerRun);
        forEachBounded(runs.size(), machineCores(), [&](std::size_t run) {
            const std::size_t last = std::min(bundles, (run + 1) * kBundlesPerRun);
            for (std::size_t b = run * kBundlesPerRun; b < last; ++b)
                addWordsOf(eco_.bundles[b], runs[run]);
        });
        // Runs are merged in order, so each domain's products follow the bundles' order.
        for (WordsOfBundles& run : runs) {
            eco_.ownerWords.merge(run.ownerWords);
            for (auto& [domain, products] : run.productsByDomain) {
                auto& all = eco_.productsByDomain[domain];
                std::move(products.begin(), products.end(), std::back_inserter(all));
            }
        }
    }

    static void addWordsOf(const InstalledBundle& bundle, WordsOfBundles& found) {
        // "Sublime Text 3" gives "sublime text 3", "sublimetext3", "sublime text" and "sublime"; a
        // name without a space keeps its whole as the unversioned form and the first word.
        const std::string name = text::lowercased(bundle.name);
        std::string compact = name;
        std::erase(compact, ' ');
        std::string unversioned = name;
        if (const auto space = name.rfind(' ');
            space != std::string::npos &&
            name.find_first_not_of("0123456789.", space + 1) == std::string::npos)
            unversioned.erase(space);
        const std::vector<std::string> words = {name, compact, unversioned,
                                                name.substr(0, name.find(' '))};
        for (const std::string& word : words) addOwnerWord(found.ownerWords, word);
        std::vector<std::string> ids = bundle.embeddedIDs;
        ids.push_back(bundle.identifier);
        for (const std::string& id : ids) {
            const auto pieces = text::identifierLabels(id);
            // Identifiers with fewer than two labels give no domain and are skipped.
            if (pieces.size() < 2) continue;
            auto& products = found.productsByDomain[pieces[0] + "." + pieces[1]];
            // A third label of four bytes or more is a product, and the name's four words are
            // added for every identifier, duplicates included.
            if (pieces.size() >= 3 && pieces[2].size() >= 4) products.push_back(pieces[2]);
            products.insert(products.end(), words.begin(), words.end());
            // "Cisco-Systems.Spark", "Mattermost.Desktop": the vendor comes first.
            const bool domainFirst = std::any_of(
                reverseDNSPrefixes.begin(), reverseDNSPrefixes.end(),
                [&](std::string_view p) { return p.substr(0, p.size() - 1) == pieces[0]; });
            // When the first label is no known top label it names the vendor:
            // "cisco-systems.spark" adds "cisco-systems" and "cisco".
            if (!domainFirst) {
                addOwnerWord(found.ownerWords, pieces[0]);
                addOwnerWord(found.ownerWords, pieces[0].substr(0, pieces[0].find('-')));
            }
        }
    }

    // symlink_status makes a link count even when its target is missing; any error counts as
    // absent.
    static bool exists(const std::string& path) {
        std::error_code error;
        return std::filesystem::symlink_status(path, error).type() !=
                   std::filesystem::file_type::not_found &&
               !error;
    }

    // Missing or empty CFBundleIdentifier gives nullopt; the identifier is lower-cased, so every
    // lookup in the index is lower-case.
    std::optional<std::string> identifierOf(const AppInspector::BundleLayout& layout) const {
        const auto info = PropertyList::readFile(layout.infoPlistPath);
        if (!info) return std::nullopt;
        auto id = info->root()["CFBundleIdentifier"].string();
        if (!id || id->empty()) return std::nullopt;
        return text::lowercased(*id);
    }

    // A bundle directly in a root adds nothing; "/Applications/Acme Suite/Acme Editor.app" adds
    // "acme suite" and "acme".
    void recordFolderTokens(const std::string& app, const std::vector<std::string>& roots) {
        const std::string parent = text::deletingLastPathComponent(app);
        for (const auto& root : roots)
            if (parent == root) return;
        const std::string name = text::lowercased(text::lastPathComponent(parent));
        if (name.empty()) return;
        eco_.nameTokens.insert(name);
        const std::string first = name.substr(0, name.find(' '));
        if (!first.empty() && text::decodedUTF8(first).size() >= 4) eco_.nameTokens.insert(first);
    }

    // Returns the layout and the host's vendor domain so embedded bundles can be compared with it.
    std::optional<std::pair<AppInspector::BundleLayout, std::optional<std::string>>>
    recordTopLevelBundle(const std::string& path) {
        auto layout = AppInspector::resolveBundleLayout(host_, path);
        if (!layout) return std::nullopt;
        auto id = identifierOf(*layout);
        if (!id) return std::nullopt;
        eco_.bundleIDs.insert(*id);
        eco_.bundles.push_back(
            {path, text::deletingPathExtension(text::lastPathComponent(path)), *id, {}});
        std::optional<std::string> hostVendor;
        const auto pieces = text::identifierLabels(*id);
        // An identifier of two labels or more records its vendor domain, and its second label
        // becomes a name token.
        if (pieces.size() >= 2) {
            hostVendor = pieces[0] + "." + pieces[1];
            eco_.vendorDomains.insert(*hostVendor);
            eco_.nameTokens.insert(pieces[1]);
        }
        return std::make_pair(std::move(*layout), hostVendor);
    }

    void recordEmbeddedBundle(const std::string& path,
                              const std::optional<std::string>& hostVendor) {
        auto layout = AppInspector::resolveBundleLayout(host_, path);
        if (!layout) return;
        auto id = identifierOf(*layout);
        if (!id) return;
        // The last recorded bundle is the host, since recordEmbeddedBundles runs right after
        // recordTopLevelBundle on a per-bundle Indexer.
        if (!eco_.bundles.empty()) eco_.bundles.back().embeddedIDs.push_back(*id);
        const auto prefix = vendorPrefix(*id);
        // Only a component of the host's own vendor domain joins bundleIDs; com.other.helper
        // inside com.acme.app is foreign.
        if (hostVendor && prefix && *hostVendor == *prefix)
            eco_.bundleIDs.insert(*id);
        else
            eco_.foreignComponentIDs.insert(*id);
    }

    void recordEmbeddedBundles(const AppInspector::BundleLayout& layout,
                               const std::optional<std::string>& hostVendor) {
        for (std::string_view folderName : kEmbeddedFolders) {
            const std::string folder = text::joinPath(layout.contentRoot, folderName);
            for (const std::string& name : PathUtilities::listDirectory(folder).entries) {
                const std::string entry = text::joinPath(folder, name);
                // Every entry is tried; resolveBundleLayout and identifierOf decide whether it is
                // a bundle.
                recordEmbeddedBundle(entry, hostVendor);
                if (folderName != "Frameworks" || !name.ends_with(".framework")) continue;
                for (std::string_view sub : kFrameworkSubfolders) {
                    const std::string inner = text::joinPath(entry, sub);
                    for (const std::string& innerName : PathUtilities::listDirectory(inner).entries)
                        recordEmbeddedBundle(text::joinPath(inner, innerName), hostVendor);
                }
            }
        }
    }

    // A reference: the Host must outlive the Indexer.
    const Host& host_;
    InstalledEcosystem eco_;
};

}  // namespace

// "com.acme.app" gives "com.acme"; fewer than two labels give nullopt.
std::optional<std::string> vendorPrefix(std::string_view identifier) {
    const auto pieces = text::identifierLabels(identifier);
    if (pieces.size() < 2) return std::nullopt;
    return pieces[0] + "." + pieces[1];
}

InstalledEcosystem indexInstalledEcosystem(const Host& host) {
    return Indexer(host).run({});
}

InstalledEcosystem indexInstalledEcosystem(const Host& host,
                                           const std::vector<std::string>& registeredBundles) {
    return Indexer(host).run(registeredBundles);
}

InstalledEcosystem withMoreBundles(const Host& host, InstalledEcosystem eco,
                                   const std::vector<std::string>& bundles) {
    return Indexer(host).extend(std::move(eco), bundles);
}

std::vector<std::string> registeredExistingBundles(const Host& host, std::string_view dump) {
    std::vector<std::string> paths;
    std::size_t start = 0;
    // Splits the dump on newlines; a last line without one is still read.
    while (start < dump.size()) {
        const std::size_t end = std::min(dump.find('\n', start), dump.size());
        const std::string_view line = dump.substr(start, end - start);
        start = end + 1;
        if (line.find("path:") == std::string_view::npos) continue;
        const auto path = registeredPathOfDumpLine(line);
        // Only absolute ".app" paths; system, trash and NUL-bearing paths are skipped next.
        if (!path || !path->starts_with("/") || !path->ends_with(".app")) continue;
        if (path->starts_with("/System/") || path->find("/.Trash/") != std::string::npos ||
            path->find('\0') != std::string::npos)
            continue;
        // A bundle inside another one is that one's part, indexed with it.
        if (path->find(".app/") != std::string::npos) continue;
        paths.push_back(std::move(*path));
    }
    // Looked up on disk side by side, each into its own slot; taken in the dump's order.
    std::vector<std::optional<std::string>> onDisk(paths.size());
    // Each path is mapped through the host and kept only when it is a directory lying inside the
    // host.
    forEachBoundedInChunks(paths.size(), 64, machineCores(), [&](std::size_t i) {
        auto bundle = host.onDiskPath(paths[i]);
        if (bundle && PathUtilities::isDirectory(*bundle) &&
            PathUtilities::liesInsideHost(host, *bundle))
            onDisk[i] = std::move(bundle);
    });
    std::vector<std::string> bundles;
    std::unordered_set<std::string> seen;
    // Duplicates after mapping are dropped, keeping the dump's order.
    for (auto& bundle : onDisk)
        if (bundle && seen.insert(*bundle).second) bundles.push_back(std::move(*bundle));
    return bundles;
}

bool isOwnedByInstalledApp(std::string_view candidate, const InstalledEcosystem& eco) {
    const std::string c(candidate);
    // Exact installed identifiers and foreign components are owned.
    if (eco.bundleIDs.contains(c) || eco.foreignComponentIDs.contains(c)) return true;
    // Updater identifiers count as owned while any application of their vendor domain is
    // installed.
    if (eco.vendorDomains.contains("com.microsoft") &&
        (c.starts_with("com.microsoft.autoupdate") || c == "com.microsoft.update.agent"))
        return true;
    if (eco.vendorDomains.contains("com.google") && c.starts_with("com.google.keystone"))
        return true;
    static constexpr std::array<std::string_view, 5> officeApps = {
        "com.microsoft.word", "com.microsoft.excel", "com.microsoft.powerpoint",
        "com.microsoft.outlook", "com.microsoft.onenote.mac"};
    // The first installed Office application decides, and the loop stops there; with none
    // installed the shared Office identifiers are not owned this way.
    for (std::string_view office : officeApps) {
        if (!eco.bundleIDs.contains(std::string(office))) continue;
        if (c == "com.microsoft.office" || c == "com.microsoft.shared" ||
            c.starts_with("com.microsoft.office.") || c.starts_with("com.microsoft.office365"))
            return true;
        break;
    }
    // An empty candidate gets past the rules above and is owned by none below.
    if (c.empty()) return false;
    // Rule 6 by lookups: an installed identifier is a prefix of c ending before a ".", c is
    // such a prefix of an installed identifier, or both share their first three labels.
    for (std::size_t dot = c.find('.'); dot != std::string::npos; dot = c.find('.', dot + 1))
        if (dot > 0 && eco.bundleIDs.contains(c.substr(0, dot))) return true;
    // "com.acme" is owned while "com.acme.app" is installed.
    if (eco.identifierPrefixes.contains(c)) return true;
    const auto candidatePieces = text::identifierLabels(c);
    // "com.acme.app.x" is owned by an installed "com.acme.app.y" through the shared first three
    // labels.
    if (candidatePieces.size() >= 3 &&
        eco.firstThreeLabels.contains(candidatePieces[0] + "." + candidatePieces[1] + "." +
                                      candidatePieces[2]))
        return true;
    // An index built without the derived sets (tests build one by hand) walks the identifiers.
    if (!eco.identifierPrefixes.empty() || eco.bundleIDs.empty()) return false;
    for (const std::string& b : eco.bundleIDs) {
        // The same prefix and three-label rules, checked identifier by identifier.
        if (b.size() > c.size() && b.starts_with(c) && b[c.size()] == '.') return true;
        const auto installedPieces = text::identifierLabels(b);
        if (candidatePieces.size() >= 3 && installedPieces.size() >= 3 &&
            installedPieces[0] == candidatePieces[0] && installedPieces[1] == candidatePieces[1] &&
            installedPieces[2] == candidatePieces[2])
            return true;
    }
    return false;
}

}  // namespace tarnwick::OrphanScanner
