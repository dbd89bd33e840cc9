#pragma once

#include <map>

#include "shell/win32/gdi.h"
#include "ui/window_template.h"

// The fonts of the window: the system's default GUI font, and 宋体 with the
// GB2312 character set at the heights the template gives (the system
// substitutes a font of its own where 宋体 is not installed).

namespace qv::winshell {

class Fonts {
public:
    /// The font of `spec`, made on first use and kept for the window's life.
    HFONT fontFor(const FontSpec& spec);

private:
    struct Key {
        FontFace face;
        int pixelHeight;
        Underline underline;
        FontWeight weight;
        auto operator<=>(const Key&) const = default;
    };
    std::map<Key, Font> m_fonts;
};

}  // namespace qv::winshell
