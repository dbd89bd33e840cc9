// Builds the skin files from their readable sources:
//   skin_compiler <skins.txt> <style.qss.in> <output directory>
// writes skin_01.she .. skin_NN.she, one per block of skins.txt, and fails
// (non-zero exit, message on stderr) on anything it cannot make sense of.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "skin/format/colour.h"
#include "skin/format/skin_file.h"

namespace {

using qv::skin::ColourRole;
using qv::skin::Rgba;

// One [id] block of the sources file: its number as written and the last value given to each key.
struct SkinSource {
    int id = 0;
    std::map<std::string, std::string> fields;
};

// Strips spaces, tabs and carriage returns from both ends: "  a b\r" gives "a b", and a line
// holding only those gives an empty string.
std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// Every error ends the whole run with status 1 after one line on stderr, so skins after the
// failing one are never written.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "skin_compiler: %s\n", message.c_str());
    std::exit(1);
}

// Binary mode keeps the file's bytes, line endings included, as they are.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Blank and comment lines are counted too, so the number in an error is the line's number in the
// file.
std::vector<SkinSource> parseSources(const std::string& text) {
    std::vector<SkinSource> skins;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        // A bracketed line opens a new block; its id is checked for order only in main.
        if (line.front() == '[' && line.back() == ']') {
            skins.push_back(SkinSource{std::stoi(line.substr(1, line.size() - 2)), {}});
            continue;
        }
        const auto eq = line.find('=');
        // A key line before the first block has no skin to go in, so it fails like a line with no
        // '='.
        if (eq == std::string::npos || skins.empty()) {
            fail("line " + std::to_string(number) + ": expected [id] or key = value");
        }
        // Splits at the first '=', so a value may itself contain '='. A repeated key overwrites
        // the earlier value.
        skins.back().fields[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    return skins;
}

// Accepts only #rrggbb of exactly seven characters, and alpha is always 255. Example: "#1a2b3c"
// gives 26, 43, 60.
Rgba parseColour(const std::string& text) {
    if (text.size() != 7 || text[0] != '#') fail("not a #rrggbb colour: " + text);
    auto byte = [&](int at) { return static_cast<std::uint8_t>(std::stoi(text.substr(at, 2), nullptr, 16)); };
    return Rgba{byte(1), byte(3), byte(5), 255};
}

/// Perceived lightness, 0 (black) to 255 (white).
int lightness(Rgba c) { return (299 * c.r + 587 * c.g + 114 * c.b) / 1000; }

/// A face that stands out lighter than the window in every skin: well
/// lighter on a light window (on the classic silver one, about the
/// template's own 236 grey), a little lighter on a dark one, where the
/// skin's light text has to stay readable on it.
Rgba lighterFace(Rgba window) {
    // A window below lightness 128 counts as dark. Example: silver 192,192,192 gives
    // (299+587+114)*192/1000 = 192, so it moves 60 percent toward white. A window of 40,40,40
    // gives 40 and moves only 12 percent.
    constexpr int kDarkBelow = 128;
    constexpr int kOnLight = 60, kOnDark = 12;  // percent of the way to white
    const Rgba white{255, 255, 255, 255};
    return qv::skin::blendColour(window, white, lightness(window) < kDarkBelow ? kOnDark : kOnLight);
}

// Alpha is not written. The buffer holds '#', six hex digits and the terminator.
std::string colourText(Rgba c) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", c.r, c.g, c.b);
    return hex;
}

// Turns one source block into the palette and the template variables. It keeps a reference to the
// block, which must outlive it; in main the sources vector does.
class SkinBuilder {
public:
    explicit SkinBuilder(const SkinSource& source) : m_source(source) {}

    // A missing key ends the run naming the skin and the key, so every key that palette() and
    // variables() read is required in each block.
    std::string field(const std::string& key) const {
        const auto it = m_source.fields.find(key);
        if (it == m_source.fields.end()) fail("skin " + std::to_string(m_source.id) + " lacks " + key);
        return it->second;
    }
    Rgba colour(const std::string& key) const { return parseColour(field(key)); }
    int number(const std::string& key) const { return std::stoi(field(key)); }

    // The bevel roles are blends of the button colour: toward white for Light (60) and Midlight
    // (30), and toward black for Mid (25), Dark (50) and Shadow (75).
    qv::skin::Palette palette() const {
        const Rgba white{255, 255, 255, 255}, black{0, 0, 0, 255};
        const Rgba button = colour("button"), text = colour("text"), base = colour("base");
        qv::skin::Palette p;
        auto set = [&](ColourRole role, Rgba c) { p[static_cast<std::size_t>(role)] = c; };
        set(ColourRole::Window, colour("window"));
        set(ColourRole::WindowText, text);
        set(ColourRole::Base, base);
        set(ColourRole::AlternateBase, qv::skin::blendColour(base, colour("window"), 50));
        set(ColourRole::Text, text);
        set(ColourRole::Button, button);
        set(ColourRole::ButtonText, text);
        set(ColourRole::BrightText, white);
        set(ColourRole::Highlight, colour("accent"));
        set(ColourRole::HighlightedText, colour("accent_text"));
        set(ColourRole::Light, qv::skin::blendColour(button, white, 60));
        set(ColourRole::Midlight, qv::skin::blendColour(button, white, 30));
        set(ColourRole::Mid, qv::skin::blendColour(button, black, 25));
        set(ColourRole::Dark, qv::skin::blendColour(button, black, 50));
        set(ColourRole::Shadow, qv::skin::blendColour(button, black, 75));
        set(ColourRole::ToolTipBase, base);
        set(ColourRole::ToolTipText, text);
        set(ColourRole::Link, colour("accent"));
        set(ColourRole::PlaceholderText, qv::skin::blendColour(text, base, 50));
        return p;
    }

    // Gives the values for the style template's placeholders. Example: gradient 30 blends
    // button_top 30 toward white and button_bottom 30/3 = 10 toward black (20 gives 6). Radius 6
    // gives small_radius 3, while radius 2 keeps 2.
    std::map<std::string, std::string> variables() const {
        const Rgba white{255, 255, 255, 255}, black{0, 0, 0, 255};
        const Rgba button = colour("button"), window = colour("window"), accent = colour("accent");
        const int gradient = number("gradient");
        // title reuses the accent colour and button_text reuses the text colour, so neither has
        // its own key.
        return {
            {"window", colourText(window)},
            {"text", colourText(colour("text"))},
            {"base", colourText(colour("base"))},
            {"accent", colourText(accent)},
            {"accent_text", colourText(colour("accent_text"))},
            {"border", colourText(colour("border"))},
            {"title", colourText(accent)},
            {"button_text", colourText(colour("text"))},
            {"button_top", colourText(qv::skin::blendColour(button, white, gradient))},
            {"button_bottom", colourText(qv::skin::blendColour(button, black, gradient / 3))},
            {"hover", colourText(qv::skin::blendColour(button, accent, 25))},
            {"pressed", colourText(qv::skin::blendColour(button, black, 18))},
            {"group_back", colourText(qv::skin::blendColour(window, colour("base"), 35))},
            {"lighter_face", colourText(lighterFace(window))},
            {"muted", colourText(qv::skin::blendColour(colour("text"), window, 55))},
            {"radius", std::to_string(number("radius"))},
            {"small_radius", std::to_string(std::min(number("radius"), 3))},
            {"border_width", std::to_string(number("border_width"))},
        };
    }

private:
    const SkinSource& m_source;
};

// Replaces each {{key}} in one left-to-right pass, and replaced values are not scanned again.
// Example: "a{{x}}b" with x = 1 gives "a1b".
std::string fillTemplate(const std::string& text, const std::map<std::string, std::string>& vars) {
    std::string out;
    std::size_t at = 0;
    while (true) {
        const auto open = text.find("{{", at);
        if (open == std::string::npos) break;
        const auto close = text.find("}}", open);
        if (close == std::string::npos) fail("unclosed {{ in the style template");
        // Keys are matched exactly, spaces included: "{{ x }}" looks up " x " and fails.
        const std::string key = text.substr(open + 2, close - open - 2);
        const auto it = vars.find(key);
        if (it == vars.end()) fail("unknown template variable " + key);
        out += text.substr(at, open - at) + it->second;
        at = close + 2;
    }
    // Text after the last placeholder is appended unchanged, as is the whole template when it has
    // none.
    return out + text.substr(at);
}

}  // namespace

// Each skin is built, checked and written before the next one, so a failure leaves the earlier
// files in place.
int main(int argc, char** argv) {
    if (argc != 4) fail("usage: skin_compiler <skins.txt> <style.qss.in> <output directory>");
    const auto sources = parseSources(readFile(argv[1]));
    const std::string style = readFile(argv[2]);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // Ids must run 1, 2, 3 with no gaps, since the file number comes from the position. An
        // empty sources file writes nothing and succeeds.
        if (sources[i].id != static_cast<int>(i) + 1) fail("skins must be numbered 1, 2, 3 ... in order");
        SkinBuilder builder(sources[i]);
        qv::skin::SkinFile skin;
        skin.name = builder.field("name");
        skin.palette = builder.palette();
        skin.styleSheet = fillTemplate(style, builder.variables());
        const auto bytes = qv::skin::encodeSkinFile(skin);
        // The encoded bytes must decode to an equal SkinFile, so a skin the format cannot carry
        // stops the run here.
        if (qv::skin::parseSkinFile(bytes) != skin) fail("skin " + std::to_string(i + 1) + " does not read back");
        char name[32];
        // The leading '/' joins the name to the directory argument. Skin 1 gives "/skin_01.she"
        // and skin 12 gives "/skin_12.she".
        std::snprintf(name, sizeof name, "/skin_%02zu.she", i + 1);
        std::ofstream out(std::string(argv[3]) + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A stream that failed to open also fails the write, so this one check covers both cases.
        if (!out) fail(std::string("cannot write ") + argv[3] + name);
    }
    return 0;
}
