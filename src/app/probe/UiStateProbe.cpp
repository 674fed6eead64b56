/*
 * Every tenth of a second, serialises the window's visible, identifiable items as JSON and
 * rewrites the file only when the bytes differ. collect walks the item tree carrying two things.
 * One is the clip rectangle of clipping ancestors, so that off-screen items drop out. The other is
 * a slash-joined path built from objectNames. Item views are walked through liveRows, so pooled
 * delegates stay out. The probe is a child of the window, and `window_` is a QPointer, so snapshot
 * yields empty once the window is gone. QSaveFile writes the file atomically, and `written_`
 * changes only after a successful commit, so a failed write is retried on the next tick.
 */
#include "app/probe/UiStateProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QSet>

#include "app/probe/LayoutCheck.h"

namespace tarnwick::app {

namespace {

// Accessible.name lives on an attached object, a child of its item.
QString accessibleName(const QQuickItem* item) {
    // The attached object is found by its class name, and an item without one gives an empty name.
    for (const QObject* child : item->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child->property("name").toString();
    return {};
}

// The delegates a list view shows now, with its header, footer and highlight.
QSet<const QQuickItem*> liveRows(const QQuickItem* view) {
    QSet<const QQuickItem*> rows;
    for (const char* extra : {"headerItem", "footerItem", "highlightItem"})
        if (const auto* it = view->property(extra).value<QQuickItem*>()) rows.insert(it);
    const int count = view->property("count").toInt();
    auto* mutableView = const_cast<QQuickItem*>(view);  // itemAtIndex only looks
    for (int index = 0; index < count; ++index) {
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(mutableView, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row),
                                  Q_ARG(int, index));
        if (row) rows.insert(row);
    }
    return rows;
}

// Example: "sidebar" holding an unnamed item that holds "search" yields the path "sidebar/search",
// because unnamed items pass their parent's path through.
void collect(const QQuickItem* item, QRectF clip, const QString& path, QJsonArray& out) {
    if (!item->isVisible() || item->opacity() <= 0.0) return;
    const QRectF rect = item->mapRectToScene(item->boundingRect());
    if (item->clip()) clip = clip.intersected(rect);
    const QString objectName = item->objectName();
    const QString childPath =
        objectName.isEmpty() ? path : (path.isEmpty() ? objectName : path + u'/' + objectName);

    const QString name = accessibleName(item);
    const QVariant text = item->property("text");
    // An item whose centre lies outside the clip counts as hidden, even when part of it shows.
    const bool shown = rect.width() > 0 && rect.height() > 0 && clip.contains(rect.center());
    if (shown && (!objectName.isEmpty() || !name.isEmpty() ||
                  (text.isValid() && !text.toString().isEmpty()))) {
        QJsonObject entry{{"type", QString::fromLatin1(item->metaObject()->className())},
                          {"path", childPath},
                          {"x", rect.x()},
                          {"y", rect.y()},
                          {"width", rect.width()},
                          {"height", rect.height()},
                          {"enabled", item->isEnabled()},
                          {"focus", item->hasActiveFocus()}};
        if (!objectName.isEmpty()) entry["objectName"] = objectName;
        if (!name.isEmpty()) entry["name"] = name;
        // Zero-width spaces only mark where a line may break; they are not read.
        if (text.isValid()) entry["text"] = text.toString().remove(QChar(0x200B));
        // Only items that have a checked property get the field.
        if (const QVariant checked = item->property("checked"); checked.isValid())
            entry["checked"] = checked.toBool();
        out.append(entry);
    }
    // A list view keeps delegates it has given up in a pool for reuse, still
    // "visible" though not drawn: of its content, only the rows it shows count.
    if (item->inherits("QQuickItemView")) {
        const auto* content = item->property("contentItem").value<QQuickItem*>();
        const QSet<const QQuickItem*> rows = liveRows(item);
        for (const QQuickItem* child : item->childItems()) {
            // Children of the view other than its content item are walked as usual.
            if (child != content) {
                collect(child, clip, childPath, out);
                continue;
            }
            // The content item's own clip is applied by hand here, because collect is not called
            // on it.
            const QRectF contentClip =
                child->clip() ? clip.intersected(child->mapRectToScene(child->boundingRect()))
                              : clip;
            for (const QQuickItem* row : child->childItems())
                if (rows.contains(row)) collect(row, contentClip, childPath, out);
        }
        // The return keeps the general loop below from walking pooled rows again.
        return;
    }
    for (const QQuickItem* child : item->childItems()) collect(child, clip, childPath, out);
}

}  // namespace

void UiStateProbe::installIfRequested(QQmlApplicationEngine& engine) {
    const QString file = qEnvironmentVariable("TARNWICK_UI_STATE_FILE");
    if (file.isEmpty()) return;
    // Only the first root that is a window gets a probe.
    for (QObject* root : engine.rootObjects())
        if (auto* window = qobject_cast<QQuickWindow*>(root)) {
            new UiStateProbe(window, file);  // owned by the window
            return;
        }
}

UiStateProbe::UiStateProbe(QQuickWindow* window, QString file)
    : QObject(window), window_(window), file_(std::move(file)) {
    // Polling keeps the probe out of the views; a tenth of a second is quick
    // enough for a program that waits for conditions.
    connect(&timer_, &QTimer::timeout, this, &UiStateProbe::writeIfChanged);
    // The timer is a member, so it stops when the probe is destroyed along with its window.
    timer_.start(100);
}

QByteArray UiStateProbe::snapshot() const {
    if (!window_) return {};
    QJsonArray items;
    // The whole window is the first clip, so items outside the window are left out.
    const QRectF whole(QPointF(0, 0), window_->size());
    collect(window_->contentItem(), whole, {}, items);
    const QJsonObject state{
        {"title", window_->title()},
        {"width", window_->width()},
        {"height", window_->height()},
        {"active", window_->isActive()},
        {"items", items},
        {"layoutProblems", QJsonArray::fromStringList(layoutProblems(window_->contentItem()))}};
    return QJsonDocument(state).toJson(QJsonDocument::Indented);
}

void UiStateProbe::writeIfChanged() {
    const QByteArray state = snapshot();
    if (state == written_) return;
    QSaveFile out(file_);
    // Any failure returns without recording the state, so the next tick tries again.
    if (!out.open(QIODevice::WriteOnly) || out.write(state) != state.size() || !out.commit())
        return;
    written_ = state;
}

}  // namespace tarnwick::app
