/*
 * Helpers for the skin tests: a temporary directory under a random name that is removed with its
 * contents on destruction, and whole-file byte reads and writes. readText and bytesOf turn those
 * bytes into strings and back, and writeBytes first makes any missing parent folders, so a test
 * can write straight into a fresh drive tree.
 */
#include "skin_test_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace qv::test {

TempDir::TempDir() {
    // create_directory fails on a name that exists: a fresh one is ours alone.
    std::random_device entropy;
    // A hundred random names are tried, and a name that already exists just moves on to the next
    // one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate =
            std::filesystem::temp_directory_path() / ("quorvel-skin-" + std::to_string(entropy()));
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("no fresh temporary directory could be made");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Owner permissions are added back first, because a test may leave a folder it cannot enter;
    // errors are ignored so the destructor does not throw.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string readText(const std::filesystem::path& path) {
    const auto bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace qv::test
