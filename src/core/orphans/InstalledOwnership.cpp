// Ownership beyond identifiers: what the names, vendor words and products of the
// installed applications point to is theirs, never a leftover.

#include <algorithm>

#include "core/orphans/IdentifierMatching.h"
#include "core/orphans/InstalledEcosystem.h"
#include "core/text/TextUtilities.h"

namespace tarnwick::OrphanScanner {

namespace {

// "getacme" → "acme": the words vendors put before their name in a domain.
std::string_view withoutVerbPrefix(std::string_view label) {
    for (std::string_view verb : {"get", "use", "try", "join"})
        if (label.size() >= verb.size() + 4 && label.starts_with(verb))
            return label.substr(verb.size());
    return label;
}

constexpr std::string_view kIdentifierSuffixes[] = {"-",     "updater", "update",  "helper",
                                                    "agent", "daemon",  "launcher"};

}  // namespace

bool isInstalledOwnerWord(std::string_view name, const InstalledEcosystem& eco) {
    return eco.ownerWords.contains(std::string(name));
}

bool isOwnedBeyondIdentifiers(std::string_view candidate, const InstalledEcosystem& eco) {
    const auto pieces = text::identifierLabels(candidate);
    if (pieces.size() < 2) return false;
    // An installed identifier followed by "-" or a helper's word: by lookups of prefixes.
    for (std::size_t length = 1; length < candidate.size(); ++length) {
        const std::string_view rest = candidate.substr(length);
        if (std::none_of(std::begin(kIdentifierSuffixes), std::end(kIdentifierSuffixes),
                         [&](std::string_view s) { return rest.starts_with(s); }))
            continue;
        if (eco.bundleIDs.contains(std::string(candidate.substr(0, length)))) return true;
    }
    const std::string domain = pieces[0] + "." + pieces[1];
    // Everything of an installed vendor is its applications': their helpers, versions,
    // products and settings ("com.acme.crashreporter", "com.acme.3", "com.acme.pdinfo").
    // Only a registration of a gone product lifts this (see the first pass).
    if (eco.productsByDomain.contains(domain)) {
        return true;
    } else {
        // Another spelling of an installed vendor or application ("com.getacme").
        const std::string_view label = pieces[1];
        const std::string_view head = label.substr(0, label.find('-'));
        for (std::string_view word : {label, withoutVerbPrefix(label), head})
            if (word.size() >= 4 && eco.ownerWords.contains(std::string(word))) return true;
    }
    for (std::size_t i = 2; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        if (eco.ownerWords.contains(piece)) return true;
        // "dockerdesktop", "docker-frontend" while Docker is installed.
        for (std::size_t n = 5; n < piece.size(); ++n)
            if (eco.ownerWords.contains(piece.substr(0, n))) return true;
    }
    return false;
}

}  // namespace tarnwick::OrphanScanner
