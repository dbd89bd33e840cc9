#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "core/application.h"

// The start-up reset must put both of the processor's floating-point units
// back: the x87 unit (function results on 32-bit x86 pass through it) and the
// SSE unit (where the arithmetic is done). Whatever ran before the program's
// own code may have left either one rounding upward or trapping.

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>

namespace qv {
namespace {

struct ControlWords {
    std::uint16_t x87;
    std::uint32_t mxcsr;
};

// x87 control word bits: exception masks 0-5, precision 8-9, rounding 10-11.
constexpr std::uint16_t kX87AllMasked = 0x003F;
constexpr std::uint16_t kX87RoundUp = 0x0800;
constexpr std::uint16_t kX87RoundDown = 0x0400;
constexpr std::uint16_t kX87RoundTowardZero = 0x0C00;
constexpr std::uint16_t kX87Precision24 = 0x0000;
constexpr std::uint16_t kX87Precision64 = 0x0300;
constexpr std::uint16_t kX87ReservedBit = 0x0040;
constexpr std::uint16_t kX87ZeroDivideMask = 0x0004;
constexpr std::uint16_t kX87InvalidMask = 0x0001;
constexpr std::uint16_t kX87OverflowMask = 0x0008;

// MXCSR bits: flags 0-5, denormals-are-zero 6, masks 7-12, rounding 13-14,
// flush-to-zero 15.
constexpr std::uint32_t kMxcsrAllFlags = 0x003F;
constexpr std::uint32_t kMxcsrDenormalsAreZero = 0x0040;
constexpr std::uint32_t kMxcsrAllMasked = 0x1F80;
constexpr std::uint32_t kMxcsrRoundUp = 0x4000;
constexpr std::uint32_t kMxcsrRoundDown = 0x2000;
constexpr std::uint32_t kMxcsrRoundTowardZero = 0x6000;
constexpr std::uint32_t kMxcsrFlushToZero = 0x8000;
constexpr std::uint32_t kMxcsrZeroDivideMask = 0x0200;
constexpr std::uint32_t kMxcsrInvalidMask = 0x0080;
constexpr std::uint32_t kMxcsrInexactMask = 0x1000;

// What the reset leaves: on 32-bit Windows the system's own default (53-bit
// precision), elsewhere the C library's (64-bit).
#if defined(_WIN32) && defined(__i386__)
constexpr std::uint16_t kX87AfterReset = 0x027F;
#else
constexpr std::uint16_t kX87AfterReset = 0x037F;
#endif
constexpr std::uint32_t kMxcsrAfterReset = 0x1F80;

ControlWords ReadControlWords() {
    std::uint16_t x87 = 0;
    asm volatile("fnstcw %0" : "=m"(x87));
    return {x87, _mm_getcsr()};
}

void WriteControlWords(ControlWords words) {
    // Pending x87 flags would trap at the next x87 instruction once unmasked.
    asm volatile("fnclex\n\tfldcw %0" : : "m"(words.x87));
    _mm_setcsr(words.mxcsr);
}

bool AllExceptionsMasked(ControlWords words) {
    return (words.x87 & kX87AllMasked) == kX87AllMasked &&
           (words.mxcsr & kMxcsrAllMasked) == kMxcsrAllMasked;
}

std::string Hex(std::uint32_t bits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%04X", static_cast<unsigned>(bits));
    return buffer;
}

std::string ShortestText(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// 1177 / 100 divided in the environment of the moment: the operands are read
// and the result written through volatile objects, which the compiler keeps
// between the control-register writes around the call. Plain arithmetic it
// would fold, or move across them.
volatile double gDividend = 1177.0;
volatile double gDivisor = 100.0;

double Quotient() {
    volatile double quotient = gDividend / gDivisor;
    return quotient;
}

struct AfterReset {
    ControlWords words;
    std::optional<double> quotient;  // none while an exception is unmasked
};

// Disturbs both units, resets, and divides in the environment the reset left;
// the test's own environment is put back before anything is compared.
AfterReset ResetFrom(ControlWords disturbed) {
    const ControlWords saved = ReadControlWords();
    WriteControlWords(disturbed);
    ResetFloatingPointEnvironment();
    AfterReset after{ReadControlWords(), std::nullopt};
    // With an exception still unmasked the division could end the test
    // program instead of failing the case.
    if (AllExceptionsMasked(after.words)) after.quotient = Quotient();
    WriteControlWords(saved);
    return after;
}

struct DisturbedCase {
    const char* what;
    ControlWords words;
};

const DisturbedCase kDisturbedCases[] = {
    {"upward, zero division unmasked",
     {kX87ReservedBit | kX87Precision64 | kX87RoundUp | (kX87AllMasked & ~kX87ZeroDivideMask),
      kMxcsrRoundUp | (kMxcsrAllMasked & ~kMxcsrZeroDivideMask)}},
    {"downward, invalid unmasked, sticky flags",
     {kX87ReservedBit | kX87Precision64 | kX87RoundDown | (kX87AllMasked & ~kX87InvalidMask),
      kMxcsrRoundDown | (kMxcsrAllMasked & ~kMxcsrInvalidMask) | kMxcsrAllFlags}},
    {"toward zero, 24-bit x87, x87 overflow and SSE inexact unmasked, flush to zero",
     {kX87ReservedBit | kX87Precision24 | kX87RoundTowardZero |
          (kX87AllMasked & ~kX87OverflowMask),
      kMxcsrRoundTowardZero | (kMxcsrAllMasked & ~kMxcsrInexactMask) | kMxcsrFlushToZero |
          kMxcsrDenormalsAreZero}},
};

TEST(FloatingPointReset, PutsBothUnitsBackToTheStartupState) {
    for (const auto& c : kDisturbedCases) {
        const AfterReset after = ResetFrom(c.words);
        EXPECT_EQ(Hex(after.words.x87), Hex(kX87AfterReset)) << "x87 after " << c.what;
        EXPECT_EQ(Hex(after.words.mxcsr), Hex(kMxcsrAfterReset)) << "MXCSR after " << c.what;
        ASSERT_TRUE(after.quotient.has_value()) << "an exception still unmasked after " << c.what;
        EXPECT_EQ(*after.quotient, 11.77) << c.what;
        EXPECT_EQ(ShortestText(*after.quotient), "11.77") << c.what;
    }
}

// The same division in the disturbed environment, so that the case above
// would see a difference if the reset left the rounding alone.
TEST(FloatingPointReset, UpwardRoundingChangesTheQuotientWithoutIt) {
    const ControlWords saved = ReadControlWords();
    WriteControlWords({saved.x87, kMxcsrAllMasked | kMxcsrRoundUp});
    const double quotient = Quotient();
    WriteControlWords(saved);
    EXPECT_EQ(ShortestText(quotient), "11.770000000000001");
}

}  // namespace
}  // namespace qv

#endif  // x86
