#include "skin/format/faces.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <optional>

namespace qv::skin {
namespace {

constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kBlack{0, 0, 0, 255};
// The face of a skin that names neither a window nor a button colour.
constexpr Rgba kPlainFace{240, 240, 240, 255};
// Faces of the systems' own looks differ by up to 20 between their channels
// (236,233,216 on one, 212,208,200 on another); a chosen colour more.
constexpr int kNeutralSpread = 32;

double linearChannel(std::uint8_t channel) {
    const double unit = channel / 255.0;
    return unit <= 0.03928 ? unit / 12.92 : std::pow((unit + 0.055) / 1.055, 2.4);
}

double relativeLuminance(Rgba c) {
    return 0.2126 * linearChannel(c.r) + 0.7152 * linearChannel(c.g) + 0.0722 * linearChannel(c.b);
}

// `face` moved towards `readableFace` (on which `text` is readable) just
// far enough for `text` to be readable on it too.
Rgba keepReadable(Rgba face, Rgba readableFace, Rgba text) {
    for (int percent = 0; percent < 100; percent += 5) {
        const Rgba moved = blendColour(face, readableFace, percent);
        if (contrastRatio(text, moved) >= kMinTextContrast) return moved;
    }
    return readableFace;
}

class TransformedPalette {
public:
    TransformedPalette(const Palette& palette, const ColourTransform& transform)
        : m_palette(palette), m_transform(transform) {}

    std::optional<Rgba> operator()(ColourRole role) const {
        const auto& colour = m_palette[static_cast<std::size_t>(role)];
        if (!colour) return std::nullopt;
        return m_transform.apply(*colour);
    }
    /// The first role the skin has, or `fallback`.
    Rgba first(std::initializer_list<ColourRole> roles, Rgba fallback) const {
        for (const ColourRole role : roles) {
            if (const auto colour = (*this)(role)) return *colour;
        }
        return fallback;
    }

private:
    const Palette& m_palette;
    const ColourTransform& m_transform;
};

}  // namespace

int luma(Rgba c) { return (299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000; }

double contrastRatio(Rgba a, Rgba b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgba moveLuma(Rgba colour, int step) {
    if (step == 0) return colour;
    const Rgba target = step > 0 ? kWhite : kBlack;
    const int wanted = std::abs(step);
    for (int percent = 1; percent <= 100; ++percent) {
        const Rgba moved = blendColour(colour, target, percent);
        if (std::abs(luma(moved) - luma(colour)) >= wanted) return moved;
    }
    return Rgba{target.r, target.g, target.b, colour.a};
}

Rgba faceWithRoom(Rgba face) {
    const int brightness = luma(face);
    if (brightness > 255 - kMinFaceStep) return moveLuma(face, (255 - kMinFaceStep) - brightness);
    if (brightness < kMinFaceStep) return moveLuma(face, kMinFaceStep - brightness);
    return face;
}

bool isNeutral(Rgba c) {
    const int spread = std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
    return spread <= kNeutralSpread;
}

Rgba mapRelativeFace(Rgba given, Rgba systemFace, Rgba skinFace) {
    if (!isNeutral(given)) return given;
    const int difference = luma(given) - luma(systemFace);
    if (difference == 0) return skinFace;
    const int step = std::max(std::abs(difference), kMinFaceStep);
    return moveLuma(skinFace, difference > 0 ? step : -step);
}

Rgba faceReadingText(Rgba face, Rgba text, double minimum) {
    const int away = luma(face) >= luma(text) ? 1 : -1;
    for (int step = 0; step <= 255; ++step) {
        const Rgba moved = moveLuma(face, away * step);
        if (contrastRatio(text, moved) >= minimum) return moved;
    }
    return moveLuma(face, away * 255);
}

Rgba readableOn(Rgba text, Rgba face) {
    if (contrastRatio(text, face) >= kMinTextContrast) return text;
    // One of the two always reads: the ratio to the better is 4.58 at least.
    const Rgba black{kBlack.r, kBlack.g, kBlack.b, text.a};
    const Rgba white{kWhite.r, kWhite.g, kWhite.b, text.a};
    return contrastRatio(black, face) >= contrastRatio(white, face) ? black : white;
}

Rgba readableKeepingHue(Rgba text, Rgba face) {
    if (contrastRatio(text, face) >= kMinTextContrast) return text;
    const bool darkFace = contrastRatio(kWhite, face) >= contrastRatio(kBlack, face);
    const Rgba towards = darkFace ? kWhite : kBlack;
    for (int percent = 5; percent <= 100; percent += 5) {
        const Rgba moved = blendColour(text, towards, percent);
        if (contrastRatio(moved, face) >= kMinTextContrast) return moved;
    }
    return readableOn(text, face);
}

WindowLook makeWindowLook(const Palette& palette, const ColourTransform& transform) {
    using enum ColourRole;
    const TransformedPalette colour(palette, transform);
    WindowLook look;
    look.face = faceWithRoom(colour.first({Window, Button}, kPlainFace));
    look.text = readableOn(colour.first({WindowText, Text, ButtonText}, kBlack), look.face);
    look.editFace = colour.first({Base}, look.face);
    look.editText = readableOn(colour.first({Text}, look.text), look.editFace);
    look.buttonFace = colour.first({Button}, look.face);
    look.buttonText = readableOn(colour.first({ButtonText, WindowText}, look.text), look.buttonFace);
    // The gradient's top and the pressed face go only as far from the face
    // as the text stays readable on them.
    look.buttonTop = keepReadable(colour.first({Midlight}, blendColour(look.buttonFace, kWhite, 30)),
                                  look.buttonFace, look.buttonText);
    look.buttonPressed = keepReadable(colour.first({Mid}, blendColour(look.buttonFace, kBlack, 25)),
                                      look.buttonFace, look.buttonText);
    // The outline that stands out from the window around the button: the
    // dark edge on light skins, the light one on dark skins.
    const Rgba dark = colour.first({Dark}, blendColour(look.buttonFace, kBlack, 50));
    const Rgba light = colour.first({Light}, blendColour(look.buttonFace, kWhite, 60));
    look.buttonFrame = contrastRatio(dark, look.face) >= contrastRatio(light, look.face) ? dark : light;
    look.mutedText = colour.first({PlaceholderText}, blendColour(look.text, look.face, 50));
    return look;
}

}  // namespace qv::skin
