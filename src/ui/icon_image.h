#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Decoding of an icon resource (the ICO layout: a directory, then one BMP
// image with its AND mask per entry) into plain pixels.

namespace qv {

struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;  // 0xAARRGGBB, top row first
};

/// One image of the resource as it is stored: its size and its BMP bytes
/// (header, colours and AND mask), as the system's icon functions take them.
struct IconEntry {
    int width = 0;
    int height = 0;
    std::span<const std::uint8_t> image;
};

/// The usable image of `side` x `side` pixels, or else the usable image
/// closest to it; none when the bytes hold no usable image.
std::optional<IconEntry> findIconEntry(std::span<const std::uint8_t> bytes, int side);

/// The usable images of the resource, in directory order. Palettised (1, 4
/// and 8 bits) and 32-bit entries are read; PNG entries, other depths and
/// entries that reach past the bytes are skipped, so bytes without a usable
/// image give an empty list.
std::vector<IconImage> decodeIconResource(std::span<const std::uint8_t> bytes);

}  // namespace qv
