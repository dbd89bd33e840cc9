/*
 * Compares the engine library and the skin files that BuiltInSkinPayloads returns from the test
 * program's resources with the built files at QV_ENGINE_PAYLOAD and QV_SKIN_DIR, byte for byte.
 * Files are read whole through fileBytes, and the payloads are copied into vectors so gtest can
 * compare and print them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "skin/payloads.h"

// A program carrying the payload resources (payloads.rc, as the window
// program carries them) gives back the built engine and the 29 built skins
// byte for byte.

namespace qv::skin {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened leaves the stream failed, and the result is an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Turns the skin namespace's Bytes range into a vector so it compares with the file contents.
std::vector<std::uint8_t> copyOf(Bytes bytes) { return {bytes.begin(), bytes.end()}; }

TEST(PayloadResources, AreTheBuiltEngineByteForByte) {
    const std::vector<std::uint8_t> built = fileBytes(QV_ENGINE_PAYLOAD);
    // More than 4096 bytes, so an empty or missing payload file fails here before the comparison.
    ASSERT_GT(built.size(), 4096u) << QV_ENGINE_PAYLOAD;
    EXPECT_EQ(copyOf(BuiltInSkinPayloads().library()), built);
}

TEST(PayloadResources, AreTheTwentyNineBuiltSkinsByteForByte) {
    for (std::int32_t id = 1; id <= kSkinCount; ++id) {
        // The same two-digit naming as the built skins, for example skin_07.she.
        const std::string name = std::string(id < 10 ? "skin_0" : "skin_") + std::to_string(id) + ".she";
        const std::vector<std::uint8_t> built = fileBytes(fs::path(QV_SKIN_DIR) / name);
        ASSERT_FALSE(built.empty()) << name;
        const auto carried = BuiltInSkinPayloads().skinFile(id);
        ASSERT_TRUE(carried) << name;
        EXPECT_EQ(copyOf(*carried), built) << name;
    }
}

// Ids 30 and 74 must exist with no bytes, while 0 and 75 must return nothing at all.
TEST(PayloadResources, LeaveTheIdsBeyondTheSkinsEmptyUpTo74AndUnknownOutside) {
    for (std::int32_t id : {30, 74}) {
        const auto bytes = BuiltInSkinPayloads().skinFile(id);
        ASSERT_TRUE(bytes) << id;
        EXPECT_TRUE(bytes->empty()) << id;
    }
    for (std::int32_t id : {0, 75}) EXPECT_FALSE(BuiltInSkinPayloads().skinFile(id)) << id;
}

}  // namespace
}  // namespace qv::skin
