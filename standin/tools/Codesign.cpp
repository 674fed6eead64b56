// The stand-in for macOS's `codesign`.
#include "standin/tools/ToolContext.h"

namespace tarnwick::standin {

int runCodesign(ToolContext& context, const Arguments& arguments) {
    return reportNotSimulated(context, arguments);
}

}  // namespace tarnwick::standin
