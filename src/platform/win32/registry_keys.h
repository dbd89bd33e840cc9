#pragma once

#include <optional>
#include <string>

#include "core/text.h"
#include "platform/settings_store.h"
#include "platform/win32/windows_api.h"

namespace qv::platform::win32 {

/// The predefined key of a root.
HKEY rootKey(RegistryRoot root);

/// A key path or value name as the wide registry functions take it; none
/// when the text is not GBK or holds a zero byte before its end.
std::optional<std::wstring> registryName(TextView gbk);

}  // namespace qv::platform::win32
