#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "core/conversions.h"

// Every conversion over a fixed set of inputs, folded into one digest that
// was recorded from the Linux build. The Windows build (run under Wine) must
// give the same digest: the conversions rest on the C++ library's number
// reading and writing, which differ between C libraries when left to them.
//
// When the digest differs, write every result on both systems and compare:
//   QUORVEL_CONVERSIONS_TABLE=/tmp/linux.txt build/default/tests/test_core
//       --gtest_filter=ConversionsDigest.*
//   scripts/wine_prefix.sh start build/win32
//   eval "$(scripts/wine_prefix.sh env build/win32)"
//   QUORVEL_CONVERSIONS_TABLE=/tmp/win32.txt wine build/win32/tests/test_core.exe
//       --gtest_filter=ConversionsDigest.*
//   scripts/wine_prefix.sh stop build/win32
//   diff /tmp/linux.txt <(tr -d '\r' </tmp/win32.txt)
// A deliberate change to the conversions records the new digest here.

namespace qv {
namespace {

constexpr std::uint64_t kRecordedDigest = 0xbd9fbe5b783f82ea;
constexpr int kValueCount = 20000;
constexpr int kTextCount = 20000;

// FNV-1a over the result lines, in order.
class Digest {
public:
    explicit Digest(const char* tablePath) {
        if (tablePath != nullptr) m_table.open(tablePath);
    }
    void add(const std::string& line) {
        for (unsigned char c : line) m_hash = (m_hash ^ c) * kPrime;
        m_hash = (m_hash ^ '\n') * kPrime;
        if (m_table.is_open()) m_table << line << '\n';
    }
    std::uint64_t value() const { return m_hash; }

private:
    static constexpr std::uint64_t kPrime = 0x100000001b3ull;
    std::uint64_t m_hash = 0xcbf29ce484222325ull;
    std::ofstream m_table;
};

std::string Bits(std::uint64_t bits) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(bits));
    return buffer;
}

// Every bit of a result, the quiet bit of a not-a-number included: the two
// builds must not differ in any.
std::string ResultBits(double value) { return Bits(std::bit_cast<std::uint64_t>(value)); }

// Any bit pattern, and numbers with few decimals, where the rounding of
// halves and the 13-digit form are decided.
// Handed around as bits: on 32-bit x86 a double returned from a function
// passes through the x87 unit, which would make a signalling NaN quiet.
std::uint64_t ValueFrom(std::uint64_t random, int index) {
    if (index % 2 == 0) return random;
    const auto decimals = static_cast<int>(random % 9);
    double scale = 1.0;
    for (int i = 0; i < decimals; ++i) scale *= 10.0;
    const auto mantissa = static_cast<double>((random >> 8) % 100000000000ull);
    const double value = mantissa / scale;
    return std::bit_cast<std::uint64_t>((random >> 63) != 0 ? -value : value);
}

void AddValue(Digest& digest, std::uint64_t bits) {
    const double value = std::bit_cast<double>(bits);
    std::string line = Bits(bits) + " " + NumberToText(value);
    for (int places : {-2, 0, 1, 2, 5}) line += " " + ResultBits(RoundDecimal(value, places));
    line += " " + std::to_string(TruncateToInteger(value));
    line += " " + ResultBits(TextToNumber(NumberToText(value)));
    digest.add(line);
}

// Texts of digits, signs, points, exponents, spaces, full-width forms and
// stray letters, so that every branch of the readers is taken.
std::string TextFrom(std::mt19937_64& random) {
    static const char* const kPieces[] = {
        "0", "1", "5", "7", "9", "12", "000", "-", "+", ".", "e", "E", "d", "D", "e-", "e+",
        " ", "\t", "x", "M", "%", "\xa3\xb1", "\xa3\xb5", "\xa3\xae", "\xa3\xad", "\xa1\xa1",
        "\xd4\xbc", "99999999", "4294967296", "1e308", "1e-320", "\xa3\xc5",
    };
    constexpr auto kPieceCount = sizeof kPieces / sizeof kPieces[0];
    const auto length = 1 + random() % 8;
    std::string text;
    for (std::uint64_t i = 0; i < length; ++i) text += kPieces[random() % kPieceCount];
    return text;
}

void AddText(Digest& digest, const std::string& text) {
    digest.add(ResultBits(TextToNumber(text)) + " " + std::to_string(TextToInteger(text)) + " " +
               ToHalfWidth(text));
}

std::uint64_t ConversionsDigest() {
    Digest digest(std::getenv("QUORVEL_CONVERSIONS_TABLE"));
    std::mt19937_64 random(20261212);  // the engine's output is fixed by the standard
    for (int i = 0; i < kValueCount; ++i) AddValue(digest, ValueFrom(random(), i));
    for (int i = 0; i < kTextCount; ++i) AddText(digest, TextFrom(random));
    return digest.value();
}

std::string Hex(std::uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%016llx", static_cast<unsigned long long>(value));
    return buffer;
}

TEST(ConversionsDigest, MatchesTheLinuxBuild) {
    EXPECT_EQ(Hex(ConversionsDigest()), Hex(kRecordedDigest));
}

}  // namespace
}  // namespace qv
