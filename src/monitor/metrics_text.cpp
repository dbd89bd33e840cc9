/*
 * Renders metric families as exposition text in either format: for each family a HELP line and a
 * TYPE line, then one line per sample. All help and label text passes through escaped. That
 * function walks the text by the UTF-8 sequences that sequenceAt accepts, and writes one U+FFFD
 * for each byte that does not begin one. number turns the three kinds of sample value into text.
 * isValidName is a separate check that exposition itself does not call.
 */
#include "monitor/metrics_text.h"

#include <charconv>
#include <cmath>

namespace qv::metrics {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

/// The length of the well-formed UTF-8 sequence at `at`, or 0.
std::size_t sequenceAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // Bytes 0x80 to 0xBF, 0xC0, 0xC1 and 0xF5 to 0xFF leave length at 0, so they are rejected as
    // leads.
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    // These narrowed bounds apply to the second byte only. They reject overlong forms (E0, F0),
    // surrogates (ED) and values above U+10FFFF (F4).
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    // A sequence cut off by the end of the text is rejected as well.
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        const bool fits = i == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        if (!fits) return 0;
    }
    return length;
}

enum class Quotes { Escaped, Kept };

/// `text` as the format writes it: backslash and line feed escaped, double
/// quotes too where asked, bytes that are not UTF-8 replaced.
std::string escaped(std::string_view text, Quotes quotes) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sequenceAt(text, at);
        // Only the lead byte is replaced, and the walk resumes at the next byte. For example, ED
        // A0 80 becomes three U+FFFD, since A0 and 80 then fail as leads.
        if (length == 0) {
            out += kReplacement;
            ++at;
            continue;
        }
        // Only the lead byte is compared, and a lead byte of a longer sequence is never one of
        // these ASCII characters, so such sequences are copied whole.
        const char c = text[at];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '"' && quotes == Quotes::Escaped) {
            out += "\\\"";
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

std::string number(const Value& value) {
    if (const auto* whole = std::get_if<std::uint64_t>(&value)) return std::to_string(*whole);
    if (const auto* signedWhole = std::get_if<std::int64_t>(&value)) return std::to_string(*signedWhole);
    // Neither integer alternative matched, so the variant holds a double.
    const double real = std::get<double>(value);
    if (std::isnan(real)) return "NaN";
    if (std::isinf(real)) return real > 0 ? "+Inf" : "-Inf";
    char buffer[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // for example 0.1 as "0.1".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, real);
    return error == std::errc{} ? std::string(buffer, end) : "NaN";
}

// For example, name x_total with label kind=file and value 5 gives the line x_total{kind="file"}
// 5. Label values are escaped, but label names are written as given.
std::string sampleLine(const std::string& name, const Sample& sample) {
    std::string line = name;
    if (!sample.labels.empty()) {
        line += '{';
        for (std::size_t i = 0; i < sample.labels.size(); ++i) {
            if (i > 0) line += ',';
            line += sample.labels[i].name + "=\"" + escaped(sample.labels[i].value, Quotes::Escaped) + '"';
        }
        line += '}';
    }
    return line + ' ' + number(sample.value) + '\n';
}

std::string_view typeName(Type type) { return type == Type::Counter ? "counter" : "gauge"; }

}  // namespace

std::string exposition(std::span<const Family> families, Format format) {
    std::string text;
    // HELP text escapes double quotes only in OpenMetrics.
    const Quotes helpQuotes = format == Format::OpenMetrics ? Quotes::Escaped : Quotes::Kept;
    for (const Family& family : families) {
        const bool counter = family.type == Type::Counter;
        // Sample lines add _total to a counter's name in both formats.
        const std::string sampleName = counter ? family.name + "_total" : family.name;
        // HELP and TYPE name the family, for example passes in OpenMetrics but passes_total in
        // Prometheus.
        const std::string& described = format == Format::OpenMetrics ? family.name : sampleName;
        text += "# HELP " + described + ' ' + escaped(family.help, helpQuotes) + '\n';
        text += "# TYPE " + described + ' ' + std::string(typeName(family.type)) + '\n';
        for (const Sample& sample : family.samples) text += sampleLine(sampleName, sample);
    }
    // Written even when there are no families.
    if (format == Format::OpenMetrics) text += "# EOF\n";
    return text;
}

bool isValidName(const std::string& name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // Letters, underscore and colon may appear anywhere, and digits anywhere but first. Any
        // other byte, non-ASCII bytes included, fails the name.
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

}  // namespace qv::metrics
