#pragma once

#include <string>
#include <string_view>
#include <vector>

// Word and upper-case rules of Unicode, by ICU, for matching names.
namespace tarnwick::text {

// The full Unicode upper-case mapping ("ß" becomes "SS"); malformed bytes are kept.
std::string uppercased(std::string_view utf8);
// The text with its first character upper-cased and the rest unchanged.
std::string capitalizedFirstCharacter(std::string_view utf8);
// Maximal runs of letters and numbers (combining marks stay with their letter);
// everything else separates. Malformed bytes separate too.
std::vector<std::string> letterOrNumberWords(std::string_view utf8);
// Whether the code point has the Unicode Uppercase property.
bool isUppercase(char32_t codePoint);

}  // namespace tarnwick::text
