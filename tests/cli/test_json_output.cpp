#include <gtest/gtest.h>

#include "shell/cli/json_output.h"

namespace qv::cli {
namespace {

TEST(JsonOutput, TellsWellFormedUtf8FromEveryOtherByteSequence) {
    struct Case {
        std::string bytes;
        bool utf8;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xe7\x9a\xae\xe8\x82\xa4", true},    // 皮肤
        {"\xf0\x9f\x98\x80", true},            // U+1F600
        {"x\xff\xfey", false},                 // bytes of no encoding
        {"\xc0\xaf", false},                   // an overlong "/"
        {"\xe0\x80\xaf", false},               // an overlong "/" in three bytes
        {"\xed\xa0\x80", false},               // a surrogate
        {"\xf4\x90\x80\x80", false},           // beyond U+10FFFF
        {"\xe7\x9a", false},                   // cut short
        {"\xc6\xa4\xb7\xf4", false},           // GBK 皮肤
    };
    for (const Case& c : cases) EXPECT_EQ(isUtf8(c.bytes), c.utf8) << hexBytes(c.bytes);
}

TEST(JsonOutput, ANameOfAnyBytesGivesValidJsonWithItsExactBytesBeside) {
    nlohmann::ordered_json process;
    putText(process, "name", "x\xff\xfey");
    putText(process, "status", "fine");
    const std::string text = dumpJson(process);
    const auto parsed = nlohmann::json::parse(text);  // throws on invalid JSON
    EXPECT_EQ(parsed["name"], "x\xef\xbf\xbd\xef\xbf\xbdy");
    EXPECT_EQ(parsed["name_bytes"], "78fffe79");
    EXPECT_EQ(parsed["status"], "fine");
    EXPECT_FALSE(parsed.contains("status_bytes"));
}

}  // namespace
}  // namespace qv::cli
