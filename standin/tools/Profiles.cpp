// The stand-in for macOS's `profiles`.
#include "standin/tools/ToolContext.h"

namespace tarnwick::standin {

// Not imitated yet: answers every call with a clear failure.
int runProfiles(ToolContext& context, const Arguments& arguments) {
    return reportNotSimulated(context, arguments);
}

}  // namespace tarnwick::standin
