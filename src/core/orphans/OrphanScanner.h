#pragma once

#include "core/orphans/IdentifierMatching.h"
#include "core/orphans/InstalledEcosystem.h"
#include "core/orphans/KeychainTraces.h"
#include "core/orphans/LaunchServicesTraces.h"
#include "core/records/OrphanRecords.h"
#include "core/system/Progress.h"
#include "platform/Host.h"

namespace tarnwick::OrphanScanner {

// Every trace of applications that are no longer installed, grouped by vendor
// or identifier. Only reads; never fails.
OrphanScanResult scan(const Host& host, const ProgressObserver& progress = {});

}  // namespace tarnwick::OrphanScanner
