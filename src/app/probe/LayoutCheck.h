#pragma once

#include <QStringList>

class QQuickItem;

namespace tarnwick::app {

// Faults of the drawn window that a person sees at once and a test of the view
// model cannot: a check box whose box is drawn over its own label, a control
// text whose "&" Qt takes for a keyboard mnemonic and does not show, a system
// tool's line shown with its raw tab-separated columns, and a banner (an item
// whose objectName ends in "Banner") whose texts or buttons lie outside it.
// Looks at the visible items below `root`; one line per fault, empty when
// there is none.
QStringList layoutProblems(const QQuickItem* root);

// The text a mnemonic label draws for `text`: "&&" shows as "&", a single "&"
// is dropped (it only underlines the next letter).
QString mnemonicShownText(const QString& text);

}  // namespace tarnwick::app
