// A menu's chords act while it is open: the enabled item whose chord is pressed is chosen as a
// click would choose it (the menu closes first); other keys are the menu's own.
#include "app/base/MenuKeyEquivalents.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::test;

TEST(MenuKeyEquivalents, TheChordOfAnEnabledItemChoosesItWhileTheMenuIsOpen)
{
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool settingsEnabled;
        const char* chosen; // none: nothing chosen, the menu stays
    };
    const Case cases[] = {
        {"Ctrl+, chooses the settings", Qt::Key_Comma, Qt::ControlModifier, true, "设置…"},
        {"Ctrl+Q chooses quit", Qt::Key_Q, Qt::ControlModifier, true, "退出 Vorlith"},
        {"a disabled item ignores its chord", Qt::Key_Comma, Qt::ControlModifier, false, nullptr},
        {"Q alone is not the chord", Qt::Key_Q, Qt::NoModifier, true, nullptr},
        {"Ctrl+Shift+Q is not the chord", Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, true, nullptr},
    };
    // Each case builds a fresh menu and list, so a choice or a closed menu in one case cannot leak
    // into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMenu menu;
        QStringList chosen;
        bool hiddenFirst = false;
        // Adds an item with an optional chord; an empty chord leaves the item without a shortcut.
        const auto add = [&](const QString& title, const QString& chord) {
            QAction* item = menu.addAction(title);
            if (!chord.isEmpty()) {
                item->setShortcut(QKeySequence(chord));
                item->setShortcutContext(Qt::WidgetShortcut);
            }
            // The title is captured by value because the slot outlives this call of add;
            // hiddenFirst records whether the menu was gone when the item ran.
            QObject::connect(item, &QAction::triggered, &menu, [&, title] {
                hiddenFirst = !menu.isVisible();
                chosen << title;
            });
            return item;
        };
        add(QStringLiteral("截图"), QString());
        // Only this item's enabled state varies by case; the first item has no chord and is never
        // chosen.
        add(QStringLiteral("设置…"), QStringLiteral("Ctrl+,"))->setEnabled(c.settingsEnabled);
        add(QStringLiteral("退出 Vorlith"), QStringLiteral("Ctrl+Q"));
        MenuKeyEquivalents::install(menu);
        menu.popup(QPoint(40, 40));
        // The key goes out only once the popup is visible, so it reaches an open menu.
        ASSERT_TRUE(runUntil([&] { return menu.isVisible(); }));
        QTest::keyClick(&menu, c.key, c.modifiers);
        if (c.chosen) {
            EXPECT_EQ(chosen, QStringList{QString::fromUtf8(c.chosen)});
            EXPECT_TRUE(hiddenFirst) << "the item ran while its menu was still up";
        } else {
            EXPECT_TRUE(chosen.isEmpty()) << chosen.join(QLatin1Char(' ')).toStdString();
        }
        // Cases that choose nothing leave the menu up, so it is hidden here.
        menu.hide();
    }
}
