/*
 * Checks fittedPixelSize against synthetic faces whose line spacing and CJK advance are fixed
 * shares of the pixel size. It covers a SongTi face keeping its design size, substitutes being
 * shrunk, and the lower bound of one pixel.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ui/font_fit.h"

namespace qv {
namespace {

/// A face whose metrics grow with the pixel size by the given shares.
std::function<FaceMetrics(int)> faceOf(double lineShare, double cjkShare) {
    // Adding 0.999 before truncating rounds any fraction up: 12 × 1.17 = 14.04 gives 15, and 10 ×
    // 1.17 = 11.7 gives 12.
    return [=](int size) {
        return FaceMetrics{.lineSpacing = static_cast<int>(size * lineShare + 0.999),
                           .cjkAdvance = static_cast<int>(size * cjkShare + 0.999)};
    };
}

TEST(FittedPixelSize, ASubstituteTakesNoMoreRoomThanSongTiAndSongTiKeepsItsSize) {
    struct Case {
        const char* what;
        int design;
        FaceFound face;
        std::function<FaceMetrics(int)> measure;
        int expected;
    };
    // The last two rows show the floor: a face that cannot fit at any size still yields 1, and a
    // design size of 1 stays 1.
    const Case cases[] = {
        {"宋体 itself", 12, FaceFound::SongTi, faceOf(1.5, 1.5), 12},
        {"lines 1.17 of the size (WenQuanYi Micro Hei)", 12, FaceFound::Substitute, faceOf(1.17, 1.0), 10},
        {"the same at the note's 10 pixels", 10, FaceFound::Substitute, faceOf(1.17, 1.0), 8},
        {"already 宋体's room", 14, FaceFound::Substitute, faceOf(1.0, 1.0), 14},
        {"wide CJK glyphs on tight lines", 12, FaceFound::Substitute, faceOf(1.0, 1.2), 10},
        {"nothing fits", 12, FaceFound::Substitute, faceOf(20.0, 1.0), 1},
        {"one pixel", 1, FaceFound::Substitute, faceOf(3.0, 3.0), 1},
    };
    // The description string names the failing case.
    for (const Case& c : cases) EXPECT_EQ(fittedPixelSize(c.design, c.face, c.measure), c.expected) << c.what;
}

}  // namespace
}  // namespace qv
