#pragma once

#include <QObject>

class QMenu;

namespace vorlith {

// The chords a menu shows beside its items ("Ctrl+,", "Ctrl+Q") act while that menu is open
// and has the keyboard, as the item would when chosen: the menu closes, then the item is
// triggered. Qt never fires a widget shortcut of an action that lives only in a popup menu,
// and an application-wide shortcut would take the chord from every other window of ours.
// Disabled and hidden items ignore their chord.
class MenuKeyEquivalents final : public QObject {
public:
    // Watches `menu`'s keys for as long as the menu lives (it owns the watcher).
    static void install(QMenu& menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit MenuKeyEquivalents(QMenu& menu);
};

} // namespace vorlith
