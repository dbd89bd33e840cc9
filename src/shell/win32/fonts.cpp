#include "shell/win32/fonts.h"

namespace qv::winshell {

HFONT Fonts::fontFor(const FontSpec& spec) {
    if (spec.face == FontFace::Default && spec.pixelHeight == 0 && spec.underline == Underline::No &&
        spec.weight == FontWeight::Regular)
        return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    const Key key{spec.face, spec.pixelHeight, spec.underline, spec.weight};
    auto found = m_fonts.find(key);
    if (found != m_fonts.end()) return found->second.get();

    LOGFONTW font{};
    if (spec.face == FontFace::Default) {
        ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    } else {
        // "宋体": the name a Chinese system knows SimSun by.
        wcscpy_s(font.lfFaceName, L"\x5B8B\x4F53");
        font.lfCharSet = GB2312_CHARSET;
    }
    // A negative height asks for the character height, as the template gives it.
    if (spec.pixelHeight > 0) font.lfHeight = -spec.pixelHeight;
    font.lfUnderline = spec.underline == Underline::Yes ? TRUE : FALSE;
    font.lfWeight = spec.weight == FontWeight::Bold ? FW_BOLD : FW_NORMAL;
    auto made = m_fonts.emplace(key, Font(::CreateFontIndirectW(&font)));
    return made.first->second.get();
}

}  // namespace qv::winshell
