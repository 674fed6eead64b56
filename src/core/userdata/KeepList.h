#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Host.h"

// The places and identifiers the user wants Tarnwick never to touch, kept in
// "~/Library/Application Support/Tarnwick/Keep.json".
namespace tarnwick::UserData {

struct KeepList {
    std::vector<std::string> paths;        // on disk, standardised when added
    std::vector<std::string> identifiers;  // lower-cased ("com.example.app")

    bool empty() const { return paths.empty() && identifiers.empty(); }
    bool operator==(const KeepList&) const = default;
};

struct KeepListRead {
    KeepList list;
    // Set when the file exists but cannot be used (damaged, foreign, a link);
    // the list is then empty and removals must not rely on it.
    std::optional<std::string> problem;
};

// No file yet is an empty list without a problem.
KeepListRead readKeepList(const Host& host);

// An entry the user typed: a path (absolute, or starting with "~") or a
// bundle-style identifier.
bool isPathEntry(const std::string& entry);
// A bundle-style identifier: ASCII letters, digits, ".", "-" and "_", with a
// dot, not starting with "." or "-", at most 255 characters.
bool isIdentifierEntry(const std::string& entry);

// Adds or removes one entry and writes the list atomically. A path is
// standardised first (the Mac's own path is what the file holds); an
// identifier is lower-cased. Empty on success, else the reason; a list that
// cannot be read is never overwritten.
std::string addToKeepList(const Host& host, const std::string& entry);
std::string removeFromKeepList(const Host& host, const std::string& entry);

}  // namespace tarnwick::UserData
