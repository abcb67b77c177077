// The keyboard held for a window of ours: keys Qt hands to another ordinary window of ours go to
// the holder; our dialogs keep theirs.
#include "platform/x11/X11KeyboardGrab.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::test;

namespace {

// A window that counts the keys it is given.
template <typename Base>
struct KeyCounting : Base {
    using Base::Base;
    int keys = 0;
    void keyPressEvent(QKeyEvent* event) override
    {
        ++keys;
        event->accept();
    }
};

void press(QWidget& receiver)
{
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&receiver, &escape);
}

} // namespace

// A window manager may give the input focus to a pin while a capture's overlay holds the
// keyboard (KWin, busy, carried out a clicked pin's activation late): Escape still ends the
// capture.
TEST(X11KeyboardGrab, KeysForAnotherWindowOfOursGoToTheHolderButADialogKeepsItsOwn)
{
    KeyCounting<QWidget> holder;
    holder.setGeometry(0, 0, 300, 200);
    holder.show();
    KeyCounting<QWidget> pin(nullptr, Qt::Tool);
    pin.setGeometry(400, 0, 200, 100);
    pin.show();
    KeyCounting<QDialog> dialog;
    dialog.show();
    ASSERT_TRUE(runUntil([&] { return holder.isVisible() && pin.isVisible() && dialog.isVisible(); }));

    X11KeyboardGrab grab;
    grab.hold(&holder);
    ASSERT_TRUE(runUntil([&] { return grab.grabWindow() == &holder; })) << "the grab was never made";

    press(pin);
    EXPECT_EQ(holder.keys, 1) << "the key stayed with the pin";
    EXPECT_EQ(pin.keys, 0);
    press(dialog);
    EXPECT_EQ(dialog.keys, 1) << "a dialog of ours lost its key";
    EXPECT_EQ(holder.keys, 1);

    grab.release(&holder);
    ASSERT_TRUE(runUntil([&] { return grab.grabWindow() == nullptr; }));
    press(pin);
    EXPECT_EQ(pin.keys, 1) << "kept from the pin once nobody holds";
}
