/*
 * Walks the visible Qt Quick items below a root and collects one message per drawing fault.
 * collect runs each check on an item and then recurses into its children. Geometry is compared
 * after mapping to scene coordinates, so rectangles from different parents can be measured against
 * each other. Properties are read by name, so a missing one reads as zero or empty.
 * mnemonicShownText renders what a mnemonic label actually draws, for the message.
 */
#include "app/probe/LayoutCheck.h"

#include <QQuickItem>

namespace tarnwick::app {

namespace {

bool shown(const QQuickItem* item) {
    // The walk up catches a transparent ancestor, which the item's own opacity does not reveal.
    for (const QQuickItem* at = item; at; at = at->parentItem())
        if (!at->isVisible() || at->opacity() <= 0.0) return false;
    // A zero-sized item draws nothing, so it counts as not shown.
    return item->width() > 0 && item->height() > 0;
}

// Where a text item draws its text, in scene coordinates.
QRectF drawnTextRect(const QQuickItem* text) {
    // Example: width 100, paddings 4 and 4, contentWidth 50. Left-aligned text gives x 4, centred
    // gives (100−50)/2 = 25, and right-aligned gives 100−4−50 = 46.
    const qreal left = text->property("leftPadding").toReal();
    const qreal top = text->property("topPadding").toReal();
    // Text wider than the space between the paddings is measured only up to that space.
    const qreal width = std::min(text->property("contentWidth").toReal(),
                                 text->width() - left - text->property("rightPadding").toReal());
    const qreal height = text->property("contentHeight").toReal();
    qreal x = left;
    const int alignment = text->property("horizontalAlignment").toInt();
    if (alignment == Qt::AlignHCenter) x = (text->width() - width) / 2;
    if (alignment == Qt::AlignRight)
        x = text->width() - text->property("rightPadding").toReal() - width;
    // The width is clamped to zero for when the paddings exceed the item's width.
    return text->mapRectToScene(QRectF(x, top, std::max<qreal>(width, 0), height));
}

const QQuickItem* firstTextItem(const QQuickItem* item) {
    // The search is depth-first, taking the item itself before any of its children.
    if (item->inherits("QQuickText")) return item;
    for (const QQuickItem* child : item->childItems())
        if (const QQuickItem* text = firstTextItem(child)) return text;
    return nullptr;
}

void checkBoxLabel(const QQuickItem* control, QStringList& problems) {
    const auto* indicator = control->property("indicator").value<QQuickItem*>();
    const auto* content = control->property("contentItem").value<QQuickItem*>();
    // A missing or hidden indicator or label leaves nothing to compare.
    if (!indicator || !content || !shown(indicator) || !shown(content)) return;
    const QQuickItem* text = firstTextItem(content);
    if (!text || text->property("text").toString().isEmpty()) return;
    const QRectF box = indicator->mapRectToScene(indicator->boundingRect());
    const QRectF label = drawnTextRect(text);
    // Touching edges are fine; a pixel of overlap hides part of a letter.
    if (box.intersected(label).width() >= 1 && box.intersected(label).height() >= 1)
        problems << QStringLiteral(
                        "check box \"%1\": its box (x %2–%3) covers its label (from x %4)")
                        .arg(text->property("text").toString())
                        .arg(box.left())
                        .arg(box.right())
                        .arg(label.left());
}

// What a banner shows must lie inside it: a row too wide for the window pushes
// its last button (the one that dismisses it) out of the banner.
void checkBannerContent(const QQuickItem* banner, const QQuickItem* item, QStringList& problems) {
    // The frame grows by a pixel each way so that content sitting exactly on its border passes.
    // The message takes that pixel back off.
    const QRectF frame = banner->mapRectToScene(banner->boundingRect()).adjusted(-1, -1, 1, 1);
    for (const QQuickItem* child : item->childItems()) {
        if (!shown(child)) continue;
        const QRectF drawn = child->mapRectToScene(child->boundingRect());
        const bool isControl = child->inherits("QQuickAbstractButton");
        if ((isControl || child->inherits("QQuickText")) && !frame.contains(drawn)) {
            const QString label = child->property("text").toString();
            problems << QStringLiteral("banner \"%1\": \"%2\" (x %3–%4) lies outside it (x %5–%6)")
                            .arg(banner->objectName(), label)
                            .arg(drawn.left())
                            .arg(drawn.right())
                            .arg(frame.left() + 1)
                            .arg(frame.right() - 1);
        }
        // A button's own parts are not checked separately, since the button as a whole already is.
        // Other items are searched against the same banner frame.
        if (!isControl) checkBannerContent(banner, child, problems);
    }
}

void collect(const QQuickItem* item, QStringList& problems) {
    // A hidden or transparent item hides its whole subtree, so nothing below it is checked.
    if (!item->isVisible() || item->opacity() <= 0.0) return;
    if (item->inherits("QQuickCheckBox") || item->inherits("QQuickRadioButton") ||
        item->inherits("QQuickSwitch"))
        checkBoxLabel(item, problems);
    // The class is matched by its exact name. Example: "Save && Quit" passes, while "Save & Quit"
    // is reported as drawn "Save  Quit".
    if (qstrcmp(item->metaObject()->className(), "QQuickMnemonicLabel") == 0 && shown(item)) {
        const QString text = item->property("text").toString();
        if (QString(text).remove(QStringLiteral("&&")).contains(u'&'))
            problems << QStringLiteral(
                            "control text \"%1\" is drawn as \"%2\": its \"&\" is taken "
                            "for a keyboard mnemonic")
                            .arg(text, mnemonicShownText(text));
    }
    // A banner is recognised only by its objectName suffix.
    if (item->objectName().endsWith(QStringLiteral("Banner")) && shown(item))
        checkBannerContent(item, item, problems);
    // A tool's tab-separated columns, drawn as they are, spread across the line.
    if (item->inherits("QQuickText") && shown(item) &&
        item->property("text").toString().contains(u'\t'))
        problems << QStringLiteral("text \"%1\" shows a tool's raw tab-separated columns")
                        .arg(item->property("text").toString());
    for (const QQuickItem* child : item->childItems()) collect(child, problems);
}

}  // namespace

// A lone "&" is dropped even at the end of the text, where there is no next letter.
QString mnemonicShownText(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            shown += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == u'&') {
            shown += u'&';
            ++i;
        }
    }
    return shown;
}

QStringList layoutProblems(const QQuickItem* root) {
    QStringList problems;
    // A null root yields no problems.
    if (root) collect(root, problems);
    return problems;
}

}  // namespace tarnwick::app
