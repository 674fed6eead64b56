#pragma once

// SafetyRemover: everything that removes. Files and folders only ever go to
// the Trash; only symbolic links are unlinked.
#include "core/remover/AdminOrphanBatch.h"
#include "core/remover/AppReset.h"
#include "core/remover/OrphanRemoval.h"
#include "core/remover/RemovalActions.h"
#include "core/remover/TrashMover.h"
#include "core/remover/UninstallExecution.h"
