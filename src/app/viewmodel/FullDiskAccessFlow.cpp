// Full Disk Access, checked once when the window starts: what macOS refuses
// without it, shown in one banner instead of a trickle of unreadable folders.
#include "app/models/ArtifactListModel.h"
#include "app/viewmodel/BackgroundTask.h"
#include "app/viewmodel/TarnwickViewModel.h"

namespace tarnwick::app {

void TarnwickViewModel::checkFullDiskAccess() {
    if (!operations_.checkFullDiskAccess) return;
    runInBackground(
        pool_, this,
        [host = host_, check = operations_.checkFullDiskAccess] { return check(host); },
        [this](std::optional<CoverageWarning> warning) {
            if (!warning) return;
            fullDiskAccessWarning_ = std::move(warning);
            emit fullDiskAccessWarningChanged();
        });
}

void TarnwickViewModel::dismissFullDiskAccessWarning() {
    if (!fullDiskAccessWarning_) return;
    fullDiskAccessWarning_.reset();
    emit fullDiskAccessWarningChanged();
}

QVariantMap TarnwickViewModel::fullDiskAccessWarningInfo() const {
    if (!fullDiskAccessWarning_) return {};
    const QString folder = shownPath(host_, fullDiskAccessWarning_->path);
    return {{"folder", folder},
            {"message", QStringLiteral("macOS refused reading ") + folder +
                            QStringLiteral(": plans and leftover scans miss the folders it "
                                           "protects (Mail, Safari, other applications' "
                                           "containers).")},
            {"settingsPath",
             QStringLiteral("System Settings \u203A Privacy & Security \u203A Full Disk Access")}};
}

}  // namespace tarnwick::app
