// The names a gone application's registration points to beyond its identifier.

#include "core/orphans/GoneAppRules.h"

#include <algorithm>

#include "core/orphans/InstalledEcosystem.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"
#include "core/text/UnicodeWords.h"

namespace tarnwick::OrphanScanner::detail {

namespace {

// Derives, from a gone application's registered name and identifier, the spellings and identifier
// fragments its leftovers may carry, and tests candidate names against them. goneAppNameForms
// builds the name forms and isUsableNameForm screens them against the installed index in
// context.eco. goneIdentifierFormOf, goneAppKeyOfForm and goneAppGroupOf walk context.staleApps in
// order and return on the first application that fits, so that order decides which application a
// name is given to. goneSeedKeyOf instead tries the dotted prefixes of an identifier against
// context.seeds, once nothing installed owns it. Every function here only reads the context.
std::vector<std::string> wordsOf(const std::string& lowerName) {
    return text::splitNonEmpty(lowerName, ' ');
}

// Joins words[from, to) with the separator and yields an empty string when from >= to; `to` must
// not pass words.size().
std::string joinedWords(const std::vector<std::string>& words, std::size_t from, std::size_t to,
                        std::string_view separator) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) out += separator;
        out += words[i];
    }
    return out;
}

// Both spellings of several words: with spaces and without.
void addWords(std::set<std::string>& forms, const std::vector<std::string>& words, std::size_t from,
              std::size_t to) {
    // An empty range would add an empty form, so it adds nothing.
    if (to <= from) return;
    forms.insert(joinedWords(words, from, to, " "));
    forms.insert(joinedWords(words, from, to, ""));
}

// Only a to z count, so callers pass lower-cased words; an empty word is false.
bool isAsciiLetters(std::string_view word) {
    return !word.empty() &&
           std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool startsAtLabel(std::string_view lowerName, std::string_view form) {
    return text::equalsOrStartsWithFollowedBy(lowerName, form);
}

// A domain of two labels that names one vendor and nothing installed.
bool isDistinctiveGoneDomain(const ScanContext& context, const std::vector<std::string>& labels) {
    // The vendor word must have at least four characters, be generic neither as vendor nor as
    // product, and belong to no installed domain or owner word; {"com","proxyman"} qualifies only
    // while nothing installed uses com.proxyman.
    if (labels.size() != 2) return false;
    const std::string& word = labels[1];
    return characterCount(word) >= 4 && !genericVendorTokens.contains(word) &&
           !genericProductTokens.contains(word) &&
           !context.eco.vendorDomains.contains(labels[0] + "." + word) &&
           !isInstalledOwnerWord(word, context.eco);
}

// True when the piece is an owner word, or when one of its leading substrings of 5 up to size()-1
// bytes is one; "dockerdesktop" tries "docke", "docker", … "dockerdeskto", so an installed
// "docker" matches.
bool isInstalledWordOrPrefix(const ScanContext& context, const std::string& piece) {
    if (context.eco.ownerWords.contains(piece)) return true;
    for (std::size_t n = 5; n < piece.size(); ++n)
        if (context.eco.ownerWords.contains(piece.substr(0, n))) return true;
    return false;
}

}  // namespace

std::set<std::string> goneAppNameForms(std::string_view registeredName,
                                       std::string_view identifier) {
    const std::string name = text::lowercased(registeredName);
    const std::vector<std::string> words = wordsOf(name);
    const std::vector<std::string> labels = text::identifierLabels(text::lowercased(identifier));
    std::set<std::string> forms;
    // A name with no words yields no forms at all.
    if (words.empty()) return forms;
    forms.insert(name);
    // "Sublime Text 3" adds "sublime text 3" and "sublimetext3"; its last word is digits only, so
    // the next rule adds "sublime text" and "sublimetext".
    addWords(forms, words, 0, words.size());
    const std::string& last = words.back();
    // "Sublime Text 3": without the version.
    if (words.size() > 1 && last.find_first_not_of("0123456789.") == std::string::npos)
        addWords(forms, words, 0, words.size() - 1);
    // "zoom.us": letters and digits only.
    std::string plain;
    // The name's letter-or-digit words are concatenated with nothing between them.
    for (const std::string& word : text::letterOrNumberWords(name)) plain += word;
    forms.insert(plain);
    // "CleanShot X": without a one- or two-letter variant.
    if (words.size() > 1 && characterCount(last) <= 2 && isAsciiLetters(last))
        addWords(forms, words, 0, words.size() - 1);
    // "Adobe Creative Cloud" (com.adobe.…): without the vendor's word, where two words or
    // more are left; one word alone is looked for only in the vendor's folder.
    if (words.size() > 2 && labels.size() >= 2 && words[0] == labels[1])
        addWords(forms, words, 1, words.size());
    // Forms under four characters, counted as code points, are dropped before the three-letter
    // rule below, so a short name returns only through that rule.
    std::erase_if(forms, [](const std::string& form) { return characterCount(form) < 4; });
    // "VLC" (org.videolan.vlc): a short name the identifier repeats.
    if (characterCount(name) == 3 && isAsciiLetters(name) && !labels.empty() &&
        labels.back() == name)
        forms.insert(name);
    return forms;
}

// The name must be exactly two words, the first equal to the identifier's second label; "Adobe
// Creative Cloud" has three words, gets nullopt here and is covered by the vendor-word rule in
// goneAppNameForms.
std::optional<std::string> goneAppNameInVendorFolder(std::string_view registeredName,
                                                     std::string_view identifier) {
    const std::vector<std::string> words = wordsOf(text::lowercased(registeredName));
    const std::vector<std::string> labels = text::identifierLabels(text::lowercased(identifier));
    if (words.size() != 2 || labels.size() < 2 || words[0] != labels[1] ||
        characterCount(words[1]) < 4 || genericProductTokens.contains(words[1]))
        return std::nullopt;
    return words[0] + "/" + words[1];
}

// True when the form may be used: at least three characters, so a three-letter form such as "vlc"
// survives, and not generic, not an Apple folder, not an installed owner word.
bool isUsableNameForm(const ScanContext& context, const std::string& form) {
    return characterCount(form) >= 3 && !genericProductTokens.contains(form) &&
           !genericVendorTokens.contains(form) && !isAppleFolderName(form) &&
           !isInstalledOwnerWord(form, context.eco);
}

std::optional<std::string> goneIdentifierFormOf(const ScanContext& context,
                                                const std::string& name) {
    const std::string lower = text::lowercased(name);
    // The returned prefix is cut from `name` at byte offsets measured on `lower`, so a name whose
    // lower case changes its byte length is refused.
    if (lower.size() != name.size()) return std::nullopt;
    for (const StaleApp& app : context.staleApps) {
        const std::vector<std::string> labels = text::identifierLabels(app.identifier);
        // At least three labels are needed so both the domain and the identifier without its top
        // label are shorter than the identifier.
        if (labels.size() < 3) continue;
        const std::vector<std::string> domain = {labels[0], labels[1]};
        if (isDistinctiveGoneDomain(context, domain)) {
            const std::string form = labels[0] + "." + labels[1];
            // The prefix keeps the original case of `name`.
            if (startsAtLabel(lower, form)) return name.substr(0, form.size());
        }
        // "jetbrains.pycharm": the vendor's word must name someone.
        if (characterCount(labels[1]) < 4 || genericVendorTokens.contains(labels[1])) continue;
        // Drops the top label and its dot: com.jetbrains.pycharm gives "jetbrains.pycharm".
        const std::string withoutTop = app.identifier.substr(labels[0].size() + 1);
        if (startsAtLabel(lower, withoutTop)) return name.substr(0, withoutTop.size());
    }
    return std::nullopt;
}

std::optional<std::string> goneAppKeyOfForm(const ScanContext& context, std::string_view lid) {
    for (const StaleApp& app : context.staleApps) {
        const std::vector<std::string> labels = text::identifierLabels(app.identifier);
        if (labels.size() < 3) continue;
        const std::string domain = labels[0] + "." + labels[1];
        const std::string withoutTop = app.identifier.substr(labels[0].size() + 1);
        // Unlike goneIdentifierFormOf, no distinctiveness test applies; either form at the start
        // of lid picks the first such application.
        if (!startsAtLabel(lid, domain) && !startsAtLabel(lid, withoutTop)) continue;
        // For com.jetbrains.pycharm the key is "com.jetbrains.pycharm" while com.jetbrains stays
        // installed, so that vendor's other files are not pulled in, and "com.jetbrains"
        // otherwise.
        return context.eco.vendorDomains.contains(domain) ? app.identifier : domain;
    }
    return std::nullopt;
}

bool laterLabelNamesGoneApp(const ScanContext& context, std::string_view lid) {
    const std::vector<std::string> pieces = text::identifierLabels(lid);
    // With fewer than three labels no label follows the vendor's.
    if (pieces.size() < 3) return false;
    bool names = false;
    for (const StaleApp& app : context.staleApps) {
        if (app.name.empty()) continue;
        // Forms are rebuilt for each gone application on every call and screened by
        // isUsableNameForm.
        for (const std::string& form : goneAppNameForms(app.name, app.identifier)) {
            if (!isUsableNameForm(context, form)) continue;
            // Only labels from the third on are compared; once one matches, the remaining
            // comparisons are skipped.
            for (std::size_t i = 2; i < pieces.size() && !names; ++i)
                names =
                    pieces[i] == form || (characterCount(form) >= 5 && pieces[i].starts_with(form));
        }
    }
    if (!names) return false;
    // A match still loses if any later label is, or starts with, an installed owner word.
    for (std::size_t i = 2; i < pieces.size(); ++i)
        if (isInstalledWordOrPrefix(context, pieces[i])) return false;
    return true;
}

std::optional<std::string> goneAppGroupOf(const ScanContext& context, const std::string& name) {
    std::string rest = name;
    bool stripped = false;
    // A ten-character team ID before the first dot is dropped, then "group." in any case, so
    // "TEAM.group.com.acme" loses both.
    if (const auto dot = rest.find('.');
        dot != std::string::npos && isAppleTeamID(rest.substr(0, dot))) {
        rest.erase(0, dot + 1);
        stripped = true;
    }
    if (text::lowercased(rest).starts_with("group.")) {
        rest.erase(0, 6);
        stripped = true;
    }
    // A name with neither prefix is no group or team container.
    if (!stripped) return std::nullopt;
    for (std::string_view suffix : droppedNameSuffixes)
        if (rest.ends_with(suffix)) rest.erase(rest.size() - suffix.size());
    const std::string lower = text::lowercased(rest);
    // As in goneIdentifierFormOf, a lower case that changes byte length is refused so the result
    // keeps its case.
    if (lower.size() != rest.size()) return std::nullopt;
    for (const StaleApp& app : context.staleApps)
        if (startsAtLabel(lower, app.identifier)) return rest;
    // "group.com.acme.plist" becomes "com.acme", which starts no stale identifier but is the
    // distinctive domain of a stale com.acme.app, and "com.acme" is returned.
    if (goneIdentifierFormOf(context, rest)) return rest;
    return std::nullopt;
}

std::optional<std::string> goneSeedKeyOf(const ScanContext& context, std::string_view lid) {
    // Anything an installed application owns, by identifier or otherwise, never falls under a
    // seed.
    if (isOwnedByInstalledApp(lid, context.eco) || isOwnedBeyondIdentifiers(lid, context.eco))
        return std::nullopt;
    // Prefixes are tried shortest first and the whole identifier last: "com.acme.app.help" tries
    // "com", "com.acme", "com.acme.app", then itself, so the shortest seed wins.
    for (std::size_t end = lid.find('.');; end = lid.find('.', end + 1)) {
        const std::string prefix(lid.substr(0, end));
        if (context.seeds.contains(prefix)) return prefix;
        if (end == std::string_view::npos) break;
    }
    return std::nullopt;
}

}  // namespace tarnwick::OrphanScanner::detail
