#pragma once

#include <string>
#include <string_view>

namespace tarnwick::text {

// The form in which two names compare equal exactly when a case-insensitive
// Mac volume takes them for the same name: Unicode full case folding with
// canonical decomposition, so "LIBRARY", "library" and "Library" meet, and so
// do "é" typed precomposed and decomposed. Text that is not UTF-8 names no
// file on such a volume; it is folded in its ASCII letters only.
std::string caselessForm(std::string_view utf8);

}  // namespace tarnwick::text
