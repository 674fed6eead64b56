#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// The one Unicode story of the library, told by ICU: case mapping, user-perceived
// characters, terminal columns and the collation of names.
namespace tarnwick::text {

// The full Unicode lower-case mapping (language-neutral, so "İ" becomes "i̇" and
// "ΣΑΣ" becomes "σας"). Bytes that are not well-formed UTF-8 are kept as they are.
std::string lowercased(std::string_view utf8);

// User-perceived characters (extended grapheme clusters); each malformed byte counts as one.
std::size_t graphemeCount(std::string_view utf8);

// Whether the first character is upper-case by the Unicode property.
bool startsWithUppercase(std::string_view utf8);

// Terminal columns taken by the text: wide and full-width clusters and emoji take two,
// controls and clusters of only combining or invisible marks none, the rest one.
std::size_t displayWidth(std::string_view utf8);

// Orders names with a locale's collation, ignoring letter case (accents still count).
class NameCollator {
  public:
    // `localeName` in ICU's form ("de", "sv_SE"); empty means the user's locale.
    explicit NameCollator(const std::string& localeName = std::string());
    ~NameCollator();
    NameCollator(NameCollator&&) noexcept;
    NameCollator& operator=(NameCollator&&) noexcept;

    // Negative, zero or positive as `a` sorts before, with, or after `b`.
    int compare(std::string_view a, std::string_view b) const;
    // Keys compare with `<` exactly as the names collate; equal keys mean equal names.
    std::string sortKey(std::string_view utf8Name) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tarnwick::text
