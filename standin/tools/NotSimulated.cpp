#include <ostream>

#include "standin/tools/ToolContext.h"

namespace tarnwick::standin {

int reportNotSimulated(ToolContext& context, const Arguments& arguments) {
    context.err << context.name << ": not simulated yet by the simulated Mac (" << context.macPath
                << ")";
    if (!arguments.empty()) {
        context.err << "; arguments:";
        for (const auto& argument : arguments) context.err << " '" << argument << "'";
    }
    context.err << '\n';
    return kNotSimulatedExitCode;
}

}  // namespace tarnwick::standin
