#include "app/base/MenuKeyEquivalents.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>

namespace vorlith {

namespace {

// The enabled, visible item whose chord is exactly the pressed one.
QAction* itemFor(const QMenu& menu, const QKeyEvent& press)
{
    const QKeySequence pressed(press.keyCombination());
    for (QAction* item : menu.actions()) {
        if (item->isSeparator() || !item->isVisible() || !item->isEnabled() || item->shortcut().isEmpty())
            continue;
        if (item->shortcut().matches(pressed) == QKeySequence::ExactMatch)
            return item;
    }
    return nullptr;
}

} // namespace

MenuKeyEquivalents::MenuKeyEquivalents(QMenu& menu) : QObject(&menu) {}

void MenuKeyEquivalents::install(QMenu& menu)
{
    menu.installEventFilter(new MenuKeyEquivalents(menu));
}

bool MenuKeyEquivalents::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* menu = qobject_cast<QMenu*>(watched);
    auto* press = static_cast<QKeyEvent*>(event);
    QAction* item = menu && !press->isAutoRepeat() ? itemFor(*menu, *press) : nullptr;
    if (!item)
        return QObject::eventFilter(watched, event);
    // As a click on the item: the menu goes first (its loop ends once this returns), then the
    // item's action runs.
    menu->hide();
    item->trigger();
    return true;
}

} // namespace vorlith
