/*
 * Gives the running program's file path after utf8ToGbk.
 */
#include "platform/module_path.h"

#include "platform/codec.h"
#include "platform/linux/executable_file.h"

namespace qv::platform {

Text executablePath() { return utf8ToGbk(linux_files::executableFilePath()); }

}  // namespace qv::platform
