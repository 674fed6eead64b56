#pragma once

#include <string>
#include <string_view>
#include <vector>

// Small text and path-text helpers shared across the library.
namespace tarnwick::text {

// Trims Unicode white space and line breaks at both ends.
std::string trimmedWhitespaceAndNewlines(std::string_view value);
// Trims Unicode white space (not line breaks) at both ends.
std::string trimmedWhitespace(std::string_view value);
std::string asciiLowercased(std::string_view value);
// Code points of UTF-8 text; malformed bytes become U+FFFD.
std::u32string decodedUTF8(std::string_view value);
std::string lastPathComponent(std::string_view path);
// The extension of a file name or path ("" for none; a leading dot starts no extension).
std::string pathExtension(std::string_view path);
std::string deletingPathExtension(std::string_view name);
std::string deletingLastPathComponent(std::string_view path);
std::string joinPath(std::string_view folder, std::string_view name);
// The pieces of `text` between `separator`s, without empty ones.
std::vector<std::string> splitNonEmpty(std::string_view text, char separator);
// The components of a path, without empty and "." ones; ".." is kept.
std::vector<std::string> pathComponents(std::string_view path);
// The dot-separated labels of an identifier, without empty ones.
std::vector<std::string> identifierLabels(std::string_view identifier);
// Whether `path` is `folder` itself or lies below it (whole components only).
bool isAtOrBelow(std::string_view path, std::string_view folder);
// `text` is `prefix`, or `prefix` followed by one of `separators`: "com.acme" names
// "com.acme.app" but not "com.acmesoft".
bool equalsOrStartsWithFollowedBy(std::string_view text, std::string_view prefix,
                                  std::string_view separators = ".");

}  // namespace tarnwick::text
