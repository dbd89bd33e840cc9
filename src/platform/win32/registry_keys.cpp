/*
 * Turns the store's roots and GBK names into what the wide registry functions take: a root into
 * its predefined key, a name into UTF-16 text.
 */
#include "platform/win32/registry_keys.h"

#include "platform/win32/wide_text.h"

namespace qv::platform::win32 {

HKEY rootKey(RegistryRoot root) {
    switch (root) {
        case RegistryRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
        case RegistryRoot::CurrentConfig: return HKEY_CURRENT_CONFIG;
        case RegistryRoot::CurrentUser: return HKEY_CURRENT_USER;
        case RegistryRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
        case RegistryRoot::Users: return HKEY_USERS;
    }
    // A value outside the five named roots falls back to the current user's key.
    return HKEY_CURRENT_USER;
}

std::optional<std::wstring> registryName(TextView gbk) {
    if (gbk.find('\0') != TextView::npos) return std::nullopt;
    return gbkToWide(gbk);
}

}  // namespace qv::platform::win32
