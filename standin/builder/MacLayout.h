#pragma once

#include "standin/builder/BuildContext.h"

namespace tarnwick::standin {

// The manifest ".host.json" that lets Host open the simulated Mac by its root.
void writeHostManifest(BuildContext& context);

// The folders every Mac has, the links /var, /tmp and /etc into /private, and
// the user's home with its Library.
void buildMacLayout(BuildContext& context);

// The stand-in program at each system tool's macOS path: copied into the Mac
// once, and every tool path a hard link to that copy.
void installStandinTools(BuildContext& context);

}  // namespace tarnwick::standin
