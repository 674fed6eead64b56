#pragma once

#include <cstdint>
#include <string>

namespace tarnwick::standin {

// An application icon in Apple's .icns container: one 128 × 128 PNG element
// ('ic07') and one 256 × 256 PNG element ('ic08'), a rounded square of `rgb`
// (0xRRGGBB) with the bundle's initial in white. Letters without a glyph
// (anything but A–Z and 0–9) leave the square plain.
std::string makeIcns(std::uint32_t rgb, char initial);

// A colour picked from a name, so every bundle of a described Mac gets a
// stable colour of its own without one being written down.
std::uint32_t iconColorFor(const std::string& name);

}  // namespace tarnwick::standin
