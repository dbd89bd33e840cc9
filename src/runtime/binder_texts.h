#pragma once

#include <string_view>

// The binder's fatal-error texts, as GBK bytes; the UTF-8 form stands in the
// comments.

namespace qv::runtime::texts {

// "无法调用外部函数：库 " <library> "，函数 " <function>
inline constexpr std::string_view kBindFailedLibrary =
    "\xce\xde\xb7\xa8\xb5\xf7\xd3\xc3\xcd\xe2\xb2\xbf\xba\xaf\xca\xfd\xa3\xba\xbf\xe2 ";
inline constexpr std::string_view kBindFailedFunction = "\xa3\xac\xba\xaf\xca\xfd ";
// "系统库": the library named for functions bound without one
inline constexpr std::string_view kSystemLibraries = "\xcf\xb5\xcd\xb3\xbf\xe2";

}  // namespace qv::runtime::texts
