#include "standin/builder/BundleIcon.h"

#include <zlib.h>

#include <array>
#include <cctype>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace tarnwick::standin {

namespace {

// 5 × 7 glyphs, one row a byte, the leftmost pixel in bit 4.
constexpr std::array<std::array<std::uint8_t, 7>, 36> kGlyphs{{
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},  // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},  // C
    {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E},  // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},  // E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},  // F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},  // G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},  // J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},  // K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},  // L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},  // M
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},  // N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},  // P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},  // Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},  // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},  // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},  // V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},  // W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},  // X
    {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04},  // Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},  // Z
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
}};

const std::array<std::uint8_t, 7>* glyphFor(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isupper(u) || std::islower(u)) return &kGlyphs[std::toupper(u) - 'A'];
    if (std::isdigit(u)) return &kGlyphs[26 + (u - '0')];
    return nullptr;
}

void putBigEndian32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void appendChunk(std::string& png, std::string_view type, std::string_view data) {
    putBigEndian32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.append(type);
    png.append(data);
    const auto* bytes = reinterpret_cast<const Bytef*>(png.data() + start);
    putBigEndian32(
        png, static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(png.size() - start))));
}

// RGBA rows, each led by PNG's "no filter" byte.
std::vector<std::uint8_t> drawIcon(int size, std::uint32_t rgb, char initial) {
    const std::size_t stride = static_cast<std::size_t>(size) * 4 + 1;
    std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(size), 0);
    const int margin = size / 16;
    const int radius = size / 5;
    const int lo = margin, hi = size - 1 - margin;
    const auto* glyph = glyphFor(initial);
    const int cell = size / 11;  // glyph pixel size: 5 × 7 cells, centred
    const int glyphLeft = (size - 5 * cell) / 2, glyphTop = (size - 7 * cell) / 2;

    for (int y = 0; y < size; ++y) {
        std::uint8_t* row = rows.data() + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < size; ++x) {
            if (x < lo || x > hi || y < lo || y > hi) continue;
            // Outside a rounded corner stays transparent.
            const int cx = x < lo + radius ? lo + radius : x > hi - radius ? hi - radius : x;
            const int cy = y < lo + radius ? lo + radius : y > hi - radius ? hi - radius : y;
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius) continue;
            std::uint8_t* pixel = row + 1 + static_cast<std::size_t>(x) * 4;
            bool ink = false;
            if (glyph && x >= glyphLeft && y >= glyphTop) {
                const int gx = (x - glyphLeft) / cell, gy = (y - glyphTop) / cell;
                ink = gx < 5 && gy < 7 && ((*glyph)[gy] >> (4 - gx) & 1);
            }
            pixel[0] = ink ? 0xFF : static_cast<std::uint8_t>(rgb >> 16);
            pixel[1] = ink ? 0xFF : static_cast<std::uint8_t>(rgb >> 8);
            pixel[2] = ink ? 0xFF : static_cast<std::uint8_t>(rgb);
            pixel[3] = 0xFF;
        }
    }
    return rows;
}

std::string encodePng(int size, const std::vector<std::uint8_t>& rows) {
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, rows.data(),
                  static_cast<uLong>(rows.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("cannot compress an icon image");
    packed.resize(packedSize);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putBigEndian32(header, static_cast<std::uint32_t>(size));
    putBigEndian32(header, static_cast<std::uint32_t>(size));
    header.append(
        {8, 6, 0, 0, 0});  // 8 bits a sample, RGBA, deflate, no filter method, no interlace
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", {});
    return png;
}

}  // namespace

std::string makeIcns(std::uint32_t rgb, char initial) {
    std::string elements;
    for (const auto& [type, size] :
         {std::pair<std::string_view, int>{"ic07", 128}, {"ic08", 256}}) {
        const std::string png = encodePng(size, drawIcon(size, rgb, initial));
        elements.append(type);
        putBigEndian32(elements, static_cast<std::uint32_t>(png.size() + 8));
        elements.append(png);
    }
    std::string icns("icns");
    putBigEndian32(icns, static_cast<std::uint32_t>(elements.size() + 8));
    return icns + elements;
}

std::uint32_t iconColorFor(const std::string& name) {
    // A few saturated colours that carry white text well.
    constexpr std::array<std::uint32_t, 8> kPalette{0xD9534F, 0xE08A1E, 0x3C9A5F, 0x2F80C2,
                                                    0x7D5BBE, 0xC2497A, 0x1F9AA0, 0x5A6B7D};
    const auto hash =
        crc32(0, reinterpret_cast<const Bytef*>(name.data()), static_cast<uInt>(name.size()));
    return kPalette[hash % kPalette.size()];
}

}  // namespace tarnwick::standin
