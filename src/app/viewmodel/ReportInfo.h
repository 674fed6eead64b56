#pragma once

#include <QVariantMap>

#include "core/records/UninstallRecords.h"
#include "platform/Host.h"

namespace tarnwick::app {

// A removal report as the window reads it: outcome, counts, one row per action,
// the failures as "• {path}: {detail}" lines, and whether a failure reads like
// missing permissions.
QVariantMap reportInfo(const RemovalReport& report, const Host& host);

}  // namespace tarnwick::app
