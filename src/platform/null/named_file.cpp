#include "platform/named_file.h"

// A platform without files.

namespace qv::platform {

NamedFileWrite replaceNamedFile(const std::string&, std::string_view) {
    return {.written = false, .reason = "this build writes no files"};
}

}  // namespace qv::platform
