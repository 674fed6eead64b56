#include "core/text/ByteCount.h"

#include <algorithm>

#include "platform/Formatters.h"

namespace tarnwick::text {

std::string formatBytes(std::int64_t bytes) {
    return platform::formatByteCount(std::max<std::int64_t>(bytes, 0));
}

}  // namespace tarnwick::text
