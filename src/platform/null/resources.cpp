#include "platform/resources.h"

// Programs built for this system take their data in with their code (the
// skin payloads are assembled into the image) and carry no named resources.

namespace qv::platform {

std::span<const std::uint8_t> programResource(TextView) { return {}; }

}  // namespace qv::platform
