/*
 * Turns an icon resource into plain ARGB pixels, or picks one stored image whole. entryBytes
 * yields each directory entry's byte range within the resource. layoutOf checks an entry's BMP
 * header and places its palette, colour rows and AND mask. decodeEntry reads every pixel from that
 * layout through colourAt and maskedOut, while findIconEntry needs layoutOf alone, so the entry it
 * returns keeps its raw bytes.
 */
#include "ui/icon_image.h"

#include <optional>

namespace qv {
namespace {

constexpr std::size_t kDirectoryHeader = 6;
constexpr std::size_t kDirectoryEntry = 16;
constexpr std::size_t kInfoHeaderMin = 40;
constexpr int kMaxIconSide = 256;

std::uint32_t readU16(std::span<const std::uint8_t> b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}

std::uint32_t readU32(std::span<const std::uint8_t> b, std::size_t at) {
    return readU16(b, at) | (readU16(b, at + 2) << 16);
}

// Rows are padded to whole 32-bit words: 20 pixels at 4 bits take 80 bits, rounded up to 96, so 12
// bytes, and the 20-pixel mask row takes 4.
std::size_t rowBytes(int width, int bitsPerPixel) {
    return ((static_cast<std::size_t>(width) * bitsPerPixel + 31) / 32) * 4;
}

struct BmpLayout {
    int width;
    int height;  // of the colour image: half the header's height
    int bits;
    std::size_t palette;  // offset of the palette within the entry
    std::size_t colours;  // palette entries
    std::size_t pixels;   // offset of the colour rows
    std::size_t mask;     // offset of the AND mask rows
    std::size_t end;
};

std::optional<BmpLayout> layoutOf(std::span<const std::uint8_t> e) {
    if (e.size() < kInfoHeaderMin) return std::nullopt;
    const std::size_t headerSize = readU32(e, 0);
    const auto width = static_cast<std::int32_t>(readU32(e, 4));
    const auto doubleHeight = static_cast<std::int32_t>(readU32(e, 8));
    const int bits = static_cast<int>(readU16(e, 14));
    const std::uint32_t compression = readU32(e, 16);
    if (headerSize < kInfoHeaderMin || headerSize > e.size() || compression != 0) return std::nullopt;
    // The stored height covers the colour rows and the mask rows together, so it must be even; a
    // 32x32 image stores 64.
    if (width <= 0 || width > kMaxIconSide || doubleHeight <= 0 || doubleHeight % 2 != 0 ||
        doubleHeight / 2 > kMaxIconSide)
        return std::nullopt;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 32) return std::nullopt;
    BmpLayout l{width, doubleHeight / 2, bits, headerSize, 0, 0, 0, 0};
    if (bits <= 8) {
        const std::size_t used = readU32(e, 32);
        const std::size_t full = std::size_t{1} << bits;
        l.colours = (used == 0 || used > full) ? full : used;
    }
    // With a 40-byte header, 16x16 at 4 bits and a used count of 0 (so all 16 colours), the pixels
    // start at 40+64=104, the mask at 104+16*8=232, and the end is 232+16*4=296.
    l.pixels = l.palette + 4 * l.colours;
    l.mask = l.pixels + rowBytes(l.width, bits) * l.height;
    l.end = l.mask + rowBytes(l.width, 1) * l.height;
    if (l.end > e.size()) return std::nullopt;
    return l;
}

std::uint32_t colourAt(std::span<const std::uint8_t> e, const BmpLayout& l, std::size_t row, int x) {
    const std::size_t at = l.pixels + row * rowBytes(l.width, l.bits);
    // A 32-bit pixel is stored blue, green, red, alpha, which the little-endian read turns into
    // 0xAARRGGBB.
    if (l.bits == 32) return readU32(e, at + 4 * static_cast<std::size_t>(x));
    const std::size_t bitIndex = static_cast<std::size_t>(x) * l.bits;
    // Pixels fill each byte from its high bits: at 4 bits, x=2 is the high nibble of byte 1 (shift
    // 4) and x=3 its low nibble (shift 0).
    const int shift = 8 - l.bits - static_cast<int>(bitIndex % 8);
    const std::size_t index = (e[at + bitIndex / 8] >> shift) & ((1u << l.bits) - 1);
    if (index >= l.colours) return 0;
    return readU32(e, l.palette + 4 * index) | 0xff000000u;
}

bool maskedOut(std::span<const std::uint8_t> e, const BmpLayout& l, std::size_t row, int x) {
    // A set AND-mask bit marks a transparent pixel; x=10 tests bit 0x20 of the row's byte 1.
    const std::size_t at = l.mask + row * rowBytes(l.width, 1) + static_cast<std::size_t>(x) / 8;
    return (e[at] & (0x80 >> (x % 8))) != 0;
}

std::optional<IconImage> decodeEntry(std::span<const std::uint8_t> e) {
    const std::optional<BmpLayout> l = layoutOf(e);
    if (!l) return std::nullopt;
    IconImage image{l->width, l->height, {}};
    image.argb.reserve(static_cast<std::size_t>(l->width) * l->height);
    for (int y = 0; y < l->height; ++y) {
        const std::size_t row = static_cast<std::size_t>(l->height - 1 - y);  // bottom-up
        for (int x = 0; x < l->width; ++x) {
            const std::uint32_t colour = colourAt(e, *l, row, x);
            // 32-bit entries take transparency from alpha alone and ignore the mask; a transparent
            // pixel is stored as 0, with its colour dropped too.
            const bool transparent = l->bits == 32 ? (colour >> 24) == 0 : maskedOut(e, *l, row, x);
            image.argb.push_back(transparent ? 0u : colour);
        }
    }
    return image;
}

/// The entries' stored bytes that lie within the resource, in directory order.
std::vector<std::span<const std::uint8_t>> entryBytes(std::span<const std::uint8_t> bytes) {
    std::vector<std::span<const std::uint8_t>> entries;
    if (bytes.size() < kDirectoryHeader) return entries;
    if (readU16(bytes, 0) != 0 || readU16(bytes, 2) != 1) return entries;
    const std::size_t count = readU16(bytes, 4);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kDirectoryHeader + i * kDirectoryEntry;
        // A directory cut short ends the list, and an entry whose range leaves the bytes is
        // skipped; the check subtracts so that offset plus size cannot wrap.
        if (at + kDirectoryEntry > bytes.size()) break;
        const std::size_t size = readU32(bytes, at + 8);
        const std::size_t offset = readU32(bytes, at + 12);
        if (offset > bytes.size() || size > bytes.size() - offset) continue;
        entries.push_back(bytes.subspan(offset, size));
    }
    return entries;
}

}  // namespace

std::vector<IconImage> decodeIconResource(std::span<const std::uint8_t> bytes) {
    std::vector<IconImage> images;
    for (const auto entry : entryBytes(bytes)) {
        if (auto image = decodeEntry(entry)) images.push_back(std::move(*image));
    }
    return images;
}

std::optional<IconEntry> findIconEntry(std::span<const std::uint8_t> bytes, int side) {
    std::optional<IconEntry> best;
    for (const auto entry : entryBytes(bytes)) {
        const std::optional<BmpLayout> layout = layoutOf(entry);
        if (!layout) continue;
        const IconEntry candidate{layout->width, layout->height, entry};
        // Only widths are compared, and on an equal distance the earlier entry stays, so for side
        // 32 with 16 and 48 stored, 16 wins.
        const auto distance = [side](const IconEntry& e) { return e.width > side ? e.width - side : side - e.width; };
        if (!best || distance(candidate) < distance(*best)) best = candidate;
    }
    return best;
}

}  // namespace qv
