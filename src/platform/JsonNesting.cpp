#include "platform/JsonNesting.h"

namespace tarnwick::platform {

std::optional<std::size_t> excessiveJsonNesting(std::string_view text, std::size_t maxNesting) {
    std::size_t level = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++level > maxNesting) return i;
        } else if ((c == ']' || c == '}') && level > 0) {
            --level;
        }
    }
    return std::nullopt;
}

}  // namespace tarnwick::platform
