/*
 * Writes skin files into the system and per-user places with chosen modification times, attaches
 * the engine, and compares the captured face pixel of a test window with a skin's expected face or
 * the system face. CopyChoice places up to one copy in each place from a ChoiceCase. BadFile
 * writes one malformed per-user file through a BadFileCase builder. Both derive from SkinFiles,
 * whose SetUp stops a test when the engine is incomplete and whose InstalledSkinFiles member gives
 * the two paths. Each test writes its files before calling faceAfterAttach, because the attach is
 * what reads them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine_support.h"
#include "look_support.h"

// Which skinh.she the engine reads (the newer of the system folder's and the
// per-user folder's), and files that are no skin: the plain look, whatever
// their bytes.

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class SkinFiles : public ::testing::Test {
protected:
    // An ASSERT in SetUp ends the test before its body runs, and the QV_ENGINE path is printed
    // with the failure.
    void SetUp() override { ASSERT_TRUE(engine().complete()) << QV_ENGINE; }
    /// The window's face after an attach with the files as they are now.
    skin::Rgba faceAfterAttach(const std::string& picture = {}) {
        // The attach comes before the window is created, so the window is built under whatever
        // skin the attach read from the files.
        engine().attach();
        const SkinTestWindow w;
        const Image image = capture(w.window());
        // With the default empty name, no picture is kept.
        if (!picture.empty()) keepPicture(image, picture);
        const POINT at = w.facePoint();
        return image.at(at.x, at.y);
    }
    // The files of one test, and the source of the system and per-user paths the tests write to.
    InstalledSkinFiles files;
};

// A copy in either place, or none; `skin` 0 is a file that is no skin.
struct Copy {
    // Values 1 and up are built skins passed to builtSkin.
    int skin = -1;  ///< -1: no file
    // Passed to InstalledSkinFiles::write as the file's time relative to now, so -600 dates a copy
    // ten minutes before one at -10.
    int secondsFromNow = 0;
};

struct ChoiceCase {
    const char* name;
    Copy system;
    Copy user;
    // Compared through expectedLook(*shown).face, or with systemFace() when empty.
    std::optional<int> shown;  ///< the skin on screen; nothing: the plain look
};

// Lets gtest print the case by its name instead of dumping the struct.
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class CopyChoice : public SkinFiles, public ::testing::WithParamInterface<ChoiceCase> {
protected:
    static void place(const fs::path& path, Copy copy) {
        // With -1 nothing is written, so the place keeps whatever state the fixture gave it.
        if (copy.skin < 0) return;
        // Ten readable bytes that are not a built skin stand for skin 0.
        const Bytes bytes = copy.skin == 0 ? Bytes{'n', 'o', 't', ' ', 'a', ' ', 's', 'k', 'i', 'n'} : builtSkin(copy.skin);
        InstalledSkinFiles::write(path, bytes, copy.secondsFromNow);
    }
};

TEST_P(CopyChoice, TheCopyWrittenLastIsShown) {
    const ChoiceCase& c = GetParam();
    place(files.systemFile(), c.system);
    place(files.userFile(), c.user);
    // An empty `shown` means the plain look, whose face is the system's.
    const skin::Rgba expected = c.shown ? expectedLook(*c.shown).face : systemFace();
    EXPECT_EQ(faceAfterAttach(), expected);
}

// WrittenAtTheSameMoment expects skin 2, so a tie goes to the system folder's copy.
// TheNewerIsNoSkin expects the plain look, so the newer file is chosen even when it is no skin,
// with no fallback to the older valid one.
INSTANTIATE_TEST_SUITE_P(
    Places, CopyChoice,
    ::testing::Values(ChoiceCase{"NoCopyAnywhere", {}, {}, std::nullopt},
                      ChoiceCase{"OnlyTheSystemFolders", {2, -60}, {}, 2},
                      ChoiceCase{"OnlyTheUsersFolders", {}, {29, -60}, 29},
                      ChoiceCase{"TheSystemFoldersIsNewer", {2, -10}, {29, -600}, 2},
                      ChoiceCase{"TheUsersFolderIsNewer", {2, -600}, {29, -10}, 29},
                      ChoiceCase{"TheNewerIsNoSkin", {2, -600}, {0, -10}, std::nullopt},
                      ChoiceCase{"TheOlderIsNoSkin", {0, -600}, {29, -10}, 29},
                      ChoiceCase{"WrittenAtTheSameMoment", {2, -60}, {29, -60}, 2}),
    [](const ::testing::TestParamInfo<ChoiceCase>& param) { return std::string(param.param.name); });

struct BadFileCase {
    const char* name;
    // Builds the bad file, or a folder, at the per-user path it is given.
    std::function<void(const fs::path&)> make;
};

void PrintTo(const BadFileCase& c, std::ostream* out) { *out << c.name; }

// Dated 60 seconds ahead, which makes it newer than any copy dated now or earlier.
void writeForUser(const fs::path& path, const Bytes& bytes) { InstalledSkinFiles::write(path, bytes, 60); }

// Each byte is the low eight bits of the 32-bit state after one xorshift step with shifts 13, 17
// and 5.
Bytes garbage(std::size_t size) {
    Bytes bytes(size);
    std::uint32_t state = 2463534242u;  // xorshift: the same bytes every run
    for (auto& b : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<std::uint8_t>(state);
    }
    return bytes;
}

// The min keeps resize from growing the skin when `keep` is past its end.
Bytes truncated(int id, std::size_t keep) {
    Bytes bytes = builtSkin(id);
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

// Pads with spaces up to `size`; a size below the skin's length would cut it instead.
Bytes padded(int id, std::size_t size) {
    Bytes bytes = builtSkin(id);
    bytes.resize(size, ' ');
    return bytes;
}

class BadFile : public SkinFiles, public ::testing::WithParamInterface<BadFileCase> {};

// First checks the face pixel, then attaches again and compares the whole window with a
// never-skinned capture.
TEST_P(BadFile, LeavesThePlainLook) {
    GetParam().make(files.userFile());
    const skin::Rgba face = faceAfterAttach();
    EXPECT_EQ(face, systemFace());
    engine().attach();
    const SkinTestWindow w;
    const Image image = capture(w.window());
    // Exactly 0.0: not a single pixel may differ.
    EXPECT_EQ(differingShare(image, plainCapture()), 0.0) << "the window differs from one never skinned";
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadFile,
    ::testing::Values(
        BadFileCase{"Empty", [](const fs::path& p) { writeForUser(p, {}); }},
        BadFileCase{"Garbage", [](const fs::path& p) { writeForUser(p, garbage(4096)); }},
        BadFileCase{"MagicAndGarbage",
                    [](const fs::path& p) {
                        // Eight leading bytes followed by 2000 bytes of garbage, 2008 bytes in
                        // all.
                        Bytes bytes{'.', 'S', 'H', 'E', 1, 0, 0xff, 0xff};
                        const Bytes rest = garbage(2000);
                        bytes.insert(bytes.end(), rest.begin(), rest.end());
                        writeForUser(p, bytes);
                    }},
        BadFileCase{"TruncatedInTheHeader", [](const fs::path& p) { writeForUser(p, truncated(1, 6)); }},
        BadFileCase{"TruncatedInThePalette", [](const fs::path& p) { writeForUser(p, truncated(1, 60)); }},
        BadFileCase{"TruncatedByOneByte",
                    [](const fs::path& p) { writeForUser(p, truncated(1, builtSkin(1).size() - 1)); }},
        BadFileCase{"OneByteOverTheLimit",
                    [](const fs::path& p) { writeForUser(p, padded(1, skin::kMaxSkinFileBytes + 1)); }},
        BadFileCase{"Huge", [](const fs::path& p) { writeForUser(p, garbage(32u << 20)); }},
        BadFileCase{"AFolderOfThatName",
                    [](const fs::path& p) {
                        // A directory at the skin file's path, so the candidate exists but is no
                        // regular file.
                        fs::create_directories(p);
                        // Dated 60 seconds ahead like the other cases, so the folder is the newest
                        // entry.
                        InstalledSkinFiles::dateAt(p, 60);
                    }}),
    [](const ::testing::TestParamInfo<BadFileCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qv::test
