#include "app/editor/CaptureTextView.h"
#include "app/editor/EditorDocument.h"
#include "app/editor/chrome/StripField.h"
#include "app/editor/chrome/ToolProperties.h"
#include "app/pins/PinActionButton.h"
#include "app/output/feedback/FeedbackCoordinator.h"
#include "app/pins/PinContentView.h"
#include "platform/x11/X11KeyCodes.h"
#include "rendering/AnnotationRenderer.h"
#include "pins/PinFixtures.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::test;

namespace {

// A pin whose edit requests are granted at once, as the workspace does for a lone pin.
struct EditedPin {
    PinFixture f;
    std::unique_ptr<PinWindowController> pin;
    int finished = 0;

    EditedPin()
    {
        pin = f.pin(Rect(0, 0, 400, 300));
        pin->show();
        pin->onRequestEdit = [this](const QUuid&) {
            pin->beginEditing();
            return true;
        };
        pin->onFinishEdit = [this](const QUuid&) { ++finished; };
    }

    void hostMouse(QEvent::Type type, QPointF local, Qt::MouseButtons held)
    {
        EditorHostView* host = pin->host();
        const QPointF global = host->mapToGlobal(local);
        QMouseEvent event(type, local, local, global, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(host, &event);
    }

    StripField* penWidth()
    {
        pin->host()->performTool(QStringLiteral("pen"));
        return pin->host()->properties()->field(ToolProperties::FieldRole::width);
    }
};

} // namespace

TEST(PinEditing, TheEditButtonEntersAndLeavesOnce)
{
    EditedPin e;
    PinWindowController& pin = *e.pin;
    EXPECT_TRUE(pin.host()->testAttribute(Qt::WA_TransparentForMouseEvents));
    pin.editButton()->click();
    EXPECT_TRUE(pin.isEditing);
    EXPECT_TRUE(pin.host()->isEditingEnabled());
    EXPECT_FALSE(pin.host()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(pin.editButton()->icon(), "check");
    EXPECT_EQ(pin.editButton()->toolTip(), QStringLiteral("完成"));
    EXPECT_EQ(pin.editButton()->accessibleName(), QStringLiteral("完成"));
    EXPECT_TRUE(pin.chromeWindow()->isVisible());
    // Nothing around the image resizes it.
    const QPoint corner = pin.contentWindow()->geometry().topLeft() - QPoint(8, 8);
    EXPECT_FALSE(e.f.ringTakes(pin, corner));
    EXPECT_TRUE(pin.controlsWindow()->isVisible());

    pin.editButton()->click();
    EXPECT_FALSE(pin.isEditing);
    EXPECT_EQ(e.finished, 1);
    EXPECT_FALSE(pin.host()->isEditingEnabled());
    EXPECT_TRUE(pin.host()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(pin.editButton()->icon(), "edit");
    EXPECT_EQ(pin.editButton()->toolTip(), "编辑贴图");
    EXPECT_FALSE(pin.chromeWindow()->isVisible());
    EXPECT_TRUE(e.f.ringTakes(pin, corner));
}

// Without a compositor the toolbar's panel keeps only the toolbar's rounded body (its corners
// would show black); with one it is whole, and it follows the compositor coming and going.
TEST(PinEditing, WithoutACompositorTheToolbarPanelKeepsOnlyItsRoundedBody)
{
    EditedPin e;
    PinWindowController& pin = *e.pin;
    e.f.kit->setCompositor(false);
    pin.editButton()->click();
    ASSERT_TRUE(pin.chromeWindow()->isVisible());
    const QRect panel = pin.chromeWindow()->rect();
    const QRegion mask = pin.chromeWindow()->mask();
    ASSERT_FALSE(mask.isEmpty());
    EXPECT_FALSE(mask.contains(panel.topLeft()));
    EXPECT_FALSE(mask.contains(panel.bottomRight()));
    EXPECT_TRUE(mask.contains(panel.center()));
    EXPECT_TRUE(mask.contains(QPoint(panel.center().x(), panel.top())));
    e.f.kit->setCompositor(true);
    pin.activateControls();
    EXPECT_TRUE(pin.chromeWindow()->mask().isEmpty());
}

TEST(PinEditing, BusyOutputAndRefusedCommitsChangeNothing)
{
    EditedPin e;
    PinWindowController& pin = *e.pin;
    // Entering while the output runs.
    std::optional<QUuid> token = e.f.document->session.beginOutput();
    pin.toggleEdit();
    pin.beginEditing();
    EXPECT_FALSE(pin.isEditing);
    e.f.document->session.finishOutput(*token, false);
    pin.toggleEdit();
    ASSERT_TRUE(pin.isEditing);
    // Hiding, copying, saving and leaving while the output runs.
    token = e.f.document->session.beginOutput();
    pin.hidePin();
    pin.copyPin();
    pin.savePin();
    pin.toggleEdit();
    EXPECT_TRUE(pin.contentWindow()->isVisible());
    EXPECT_TRUE(pin.isEditing);
    EXPECT_FALSE(e.f.outputs->isBusy());
    e.f.document->session.finishOutput(*token, false);
    // An invalid strip value the editor will not let go: hide and leave are refused.
    StripField* width = e.penWidth();
    ASSERT_TRUE(width);
    width->setText(QStringLiteral("99"));
    pin.hidePin();
    pin.toggleEdit();
    EXPECT_TRUE(pin.contentWindow()->isVisible());
    EXPECT_TRUE(pin.isEditing);
    EXPECT_EQ(e.finished, 0);
    // Mended, the pin hides and keeps edit mode.
    width->setText(QStringLiteral("5"));
    pin.hidePin();
    EXPECT_FALSE(pin.contentWindow()->isVisible());
    EXPECT_TRUE(pin.isEditing);
}

// In edit mode the editor's label says why.
TEST(PinEditing, CloseDuringACopySaysWhyAndKeepsThePin)
{
    EditedPin e;
    PinWindowController& pin = *e.pin;
    int closes = 0;
    pin.onClose = [&](const QUuid&) { ++closes; };
    pin.toggleEdit();
    ASSERT_TRUE(pin.isEditing);
    const std::optional<QUuid> token = e.f.document->session.beginOutput();
    pin.closePin();
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(pin.host()->feedbackLabel()->isVisible());
    EXPECT_EQ(pin.host()->feedbackLabel()->text(), "请先完成或取消当前输出，再关闭贴图。");
    e.f.document->session.finishOutput(*token, true);
    pin.closePin();
    EXPECT_EQ(closes, 1);
    // A real copy: refused while it runs, closing works once it has finished.
    QString copied;
    pin.host()->onOutputSuccess = [&](const QString& message) { copied = message; };
    pin.copyPin();
    ASSERT_TRUE(pin.outputBusy());
    pin.closePin();
    EXPECT_EQ(closes, 1);
    ASSERT_TRUE(runUntil([&] { return !pin.outputBusy(); }));
    EXPECT_EQ(copied, "已复制截图");
    pin.closePin();
    EXPECT_EQ(closes, 2);
    // A blocked pin does not even ask.
    pin.captureSuspended = true;
    pin.closePin();
    EXPECT_EQ(closes, 2);
}

// A pin copied from its strip, not in edit mode, whose editor label never shows: closing it
// while the copy runs says why in a notice toast, and the pin stays.
TEST(PinEditing, CloseDuringACopyOutsideEditModeSaysWhyInANotice)
{
    PinFixture f;
    auto pin = f.pin(Rect(0, 0, 400, 300));
    pin->show();
    int closes = 0;
    pin->onClose = [&](const QUuid&) { ++closes; };
    ASSERT_FALSE(pin->isEditing);
    const std::optional<QUuid> token = f.document->session.beginOutput();
    ASSERT_TRUE(pin->outputBusy());
    pin->closePin();
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(pin->host()->feedbackLabel()->isVisible());
    FeedbackCoordinator& toasts = *pin->host()->outputToast().coordinator;
    ASSERT_TRUE(toasts.ordinary()) << "the refusal said nothing";
    EXPECT_EQ(toasts.record(*toasts.ordinary())->message, PinWindowController::closeDuringOutputMessage);
    f.document->session.finishOutput(*token, true);
    pin->closePin();
    EXPECT_EQ(closes, 1);
}

// A message of the editor, a typed width refused here, shows whole on the image and on the
// screen, clear of the strip, the badge and the toolbar's panel that stand above the image (a
// 240 × 160 pin had "请输入 1～16 的" and the rest under its strip and badge), wherever the pin
// stands; a pin with no such room says it in a notice toast.
TEST(PinEditing, ARefusedWidthIsSaidWhereAllOfItIsSeen)
{
    struct Case {
        const char* what;
        Rect selection;
        std::optional<Point> at;
        bool onTheImage;
    };
    const Case cases[] = {
        {"a 240 × 160 pin", Rect(0, 0, 240, 160), std::nullopt, true},
        {"off the screen's left", Rect(0, 0, 240, 160), Point{-150, 300}, true},
        {"low on the screen", Rect(0, 0, 240, 160), Point{600, 735}, true},
        {"a 120 × 80 pin", Rect(0, 0, 120, 80), std::nullopt, false},
        {"hanging off the screen's bottom", Rect(0, 0, 240, 160), Point{600, 850}, false},
    };
    const QString refused = QStringLiteral("请输入 1～16 的整数");
    for (const auto& [what, selection, at, onTheImage] : cases) {
        SCOPED_TRACE(what);
        PinFixture f(solidImage(QSize(240, 160), HostViewFixture::pictureColor), Size{240, 160});
        auto pin = f.pin(selection, Point{500, 400});
        pin->show();
        if (at)
            pin->apply(*DocumentViewport::make(selection, *at, 1));
        editAndRefuseATypedWidth(*pin);
        QLabel* label = pin->host()->feedbackLabel();
        FeedbackCoordinator& toasts = *pin->host()->outputToast().coordinator;
        if (!onTheImage) {
            EXPECT_FALSE(label->isVisible());
            ASSERT_TRUE(toasts.ordinary());
            EXPECT_EQ(toasts.record(*toasts.ordinary())->message, refused);
            continue;
        }
        ASSERT_TRUE(label->isVisible());
        EXPECT_EQ(label->text(), refused);
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the text is cut";
        const QRect shown(pin->contentWindow()->geometry().topLeft() + label->pos(), label->size());
        EXPECT_TRUE(pin->contentWindow()->geometry().contains(shown));
        EXPECT_TRUE(toQRectF(f.screens.front().visibleFrame).toRect().contains(shown));
        for (QWidget* above : {pin->controlsWindow(), pin->scaleWindow(), pin->chromeWindow()}) {
            ASSERT_TRUE(above->isVisible());
            EXPECT_FALSE(above->geometry().intersects(shown)) << above->windowTitle().toStdString();
        }
        EXPECT_FALSE(toasts.ordinary());
    }
}

// The toolbar's panel is a window of its own, which a click on one of its buttons gives the
// keyboard: what it and its fields leave alone (the tool letters, Ctrl+Z) is the editor's, as on
// a capture, where the toolbar stands in the editor's window; what a field takes stays its own.
TEST(PinEditing, KeysThePanelLeavesAloneAreTheEditors)
{
    EditedPin e;
    PinWindowController& pin = *e.pin;
    pin.toggleEdit();
    ASSERT_TRUE(pin.isEditing);
    const auto key = [](QWidget* target, quint16 code, Qt::KeyboardModifiers modifiers, const QString& text) {
        for (const QEvent::Type type : {QEvent::ShortcutOverride, QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, Qt::Key_unknown, modifiers, code, 0, 0, text);
            event.ignore();
            QApplication::sendEvent(target, &event);
        }
    };
    key(pin.chromeWindow(), X11KeyCodes::r, {}, QStringLiteral("r"));
    EXPECT_EQ(e.f.document->tool, CaptureTool::highlight) << "a tool letter on the panel";

    // A stroke, then Ctrl+Z on the panel takes it back.
    e.f.document->tool = CaptureTool::pen;
    e.hostMouse(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton);
    e.hostMouse(QEvent::MouseMove, QPointF(160, 140), Qt::LeftButton);
    e.hostMouse(QEvent::MouseButtonRelease, QPointF(160, 140), Qt::NoButton);
    const auto marks = [&] { return e.f.document->session.document()->content().annotations.size(); };
    ASSERT_EQ(marks(), 1u);
    key(pin.chromeWindow(), X11KeyCodes::z, Qt::ControlModifier, QString());
    EXPECT_EQ(marks(), 0u) << "Ctrl+Z on the panel";

    // A field the user clicked keeps the letters it takes; the ones it leaves go on.
    StripField* width = e.penWidth();
    ASSERT_NE(width, nullptr);
    ASSERT_EQ(width->window(), pin.chromeWindow());
    key(width, X11KeyCodes::d, {}, QStringLiteral("d"));
    EXPECT_EQ(e.f.document->tool, CaptureTool::pen) << "a letter typed into the width field";
}

TEST(PinEditing, AMoveThenLossOfKeyPutsPinAndToolbarBack)
{
    EditedPin e;
    PinWindowController& pin = *e.pin;
    pin.toggleEdit();
    ASSERT_TRUE(pin.isEditing);
    e.f.document->tool = CaptureTool::select;
    const DocumentViewport before = pin.viewport();
    const ToolbarPlacementModel placement = e.f.document->toolbarPlacement;
    const QRect chromeBefore = pin.chromeWindow()->geometry();
    e.hostMouse(QEvent::MouseButtonPress, QPointF(200, 150), Qt::LeftButton);
    e.hostMouse(QEvent::MouseMove, QPointF(240, 125), Qt::LeftButton);
    ASSERT_TRUE(pin.moveStart());
    // y down: the pin follows the pointer 40 right and 25 up.
    EXPECT_EQ(pin.viewport().screenOrigin(), (before.screenOrigin() + Point{40, -25}));
    EXPECT_EQ(pin.chromeWindow()->geometry().topLeft() - chromeBefore.topLeft(), QPoint(40, -25));
    // A second move may not start meanwhile.
    EXPECT_FALSE(pin.beginMovingImage());
    QEvent deactivated(QEvent::ActivationChange);
    QApplication::sendEvent(pin.contentWindow(), &deactivated);
    EXPECT_FALSE(pin.moveStart());
    EXPECT_EQ(pin.viewport(), before);
    EXPECT_EQ(pin.chromeWindow()->geometry(), chromeBefore);
    EXPECT_EQ(e.f.document->toolbarPlacement.base(), placement.base());
    EXPECT_FALSE(pin.host()->hasGesture());
}

TEST(PinEditing, AHalfTypedFieldSurvivesTheFreezeUnapplied)
{
    EditedPin e;
    PinWindowController& pin = *e.pin;
    pin.toggleEdit();
    StripField* width = e.penWidth();
    ASSERT_TRUE(width);
    const AnnotationStyle before = pin.host()->properties()->annotationStyle();
    width->setFocus();
    ASSERT_EQ(pin.chromeWindow()->focusWidget(), width);
    width->setText(QStringLiteral("12"));
    width->setCursorPosition(1);
    const auto marks = e.f.document->session.annotations();
    const auto styles = e.f.document->styles;

    pin.setTerminationSuspended(true);
    EXPECT_TRUE(pin.isBlocked());
    EXPECT_FALSE(pin.host()->isEditingEnabled());
    EXPECT_TRUE(width->isReadOnly());
    // The review takes the keyboard: the field loses it without applying "12".
    QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(width, &focusOut);
    EXPECT_EQ(e.f.document->styles, styles);
    EXPECT_EQ(e.f.document->session.annotations(), marks);
    // Frozen, the pin stays opaque to clicks and ignores them.
    EXPECT_FALSE(e.f.kit->placed(pin.contentWindow())->clickThrough);
    pin.toggleEdit();
    pin.closePin();
    EXPECT_TRUE(pin.isEditing);

    pin.setTerminationSuspended(false);
    EXPECT_FALSE(width->isReadOnly());
    EXPECT_EQ(width->text(), "12");
    EXPECT_EQ(width->cursorPosition(), 1);
    EXPECT_EQ(pin.chromeWindow()->focusWidget(), width);
    EXPECT_TRUE(pin.host()->isEditingEnabled());
    EXPECT_EQ(e.f.document->styles, styles);
    EXPECT_EQ(pin.host()->properties()->annotationStyle(), before);
}

// The quit review freezes a pin hovered under a still pointer: its resize bands go while the
// review stands and come back when it is answered, though the pointer never moved (the hover
// was the same, and nothing put them back until the pointer left the pin and came again).
TEST(PinEditing, AHoveredPinGetsItsResizeBandsBackAfterTheFreeze)
{
    EditedPin e;
    PinWindowController& pin = *e.pin;
    pin.isActive = false;
    pin.setHovered(true);
    const QPoint corner = pin.contentWindow()->geometry().topLeft() - QPoint(8, 8);
    ASSERT_TRUE(e.f.ringTakes(pin, corner));
    pin.setTerminationSuspended(true);
    EXPECT_FALSE(e.f.ringTakes(pin, corner));
    pin.setTerminationSuspended(false);
    EXPECT_TRUE(pin.isHovered);
    EXPECT_TRUE(e.f.ringTakes(pin, corner));
}

TEST(PinEditing, AFrozenFieldLosingTheKeyboardAppliesNothing)
{
    EditedPin e;
    e.pin->toggleEdit();
    StripField* width = e.penWidth();
    ASSERT_TRUE(width);
    width->setFocus();
    width->setText(QStringLiteral("12"));
    const auto styles = e.f.document->styles;
    width->setReadOnly(true);
    QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(width, &focusOut);
    EXPECT_EQ(width->text(), "12");
    EXPECT_EQ(e.f.document->styles, styles);
    // Editable, the same loss applies the value.
    width->setReadOnly(false);
    width->setFocus();
    QApplication::sendEvent(width, &focusOut);
    EXPECT_EQ(e.f.document->styles.value(CaptureTool::pen).width, 12);
}

TEST(PinEditing, ThawClampsTheSavedSelectionToTheText)
{
    EditedPin e;
    PinWindowController& pin = *e.pin;
    pin.toggleEdit();
    StripField* width = e.penWidth();
    ASSERT_TRUE(width);
    width->setFocus();
    width->setText(QStringLiteral("123456789012345"));
    width->setSelection(5, 10);
    pin.setTerminationSuspended(true);
    EXPECT_EQ(pin.suspendedChrome().selection, std::pair(5, 10));
    width->setMaxLength(8); // the field takes fewer characters by the time it thaws
    pin.setTerminationSuspended(false);
    EXPECT_EQ(width->text(), "12345678");
    EXPECT_EQ(width->selectionStart(), 5);
    EXPECT_EQ(width->selectedText().size(), 3);
}

TEST(PinEditing, ATextTypedNearTheRightEdgeStaysInSightAndLandsWhereShown)
{
    EditedPin e;
    PinWindowController& pin = *e.pin;
    pin.editButton()->click();
    ASSERT_TRUE(pin.isEditing);
    EditorHostView* host = pin.host();
    host->performTool(QStringLiteral("text"));
    const QPointF at(host->width() - 40, host->height() / 2.0);
    e.hostMouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    e.hostMouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    CaptureTextView* editor = host->textEditor();
    ASSERT_TRUE(editor);
    const QString typed = QStringLiteral("说明文字 past");
    editor->setText(typed);
    // The editor holds the whole text inside the image: nothing typed is scrolled away.
    const QRect shown = editor->geometry();
    EXPECT_TRUE(host->rect().contains(shown)) << shown.x() << "," << shown.width();
    const double scale = pin.viewport().scale();
    const AnnotationStyle style = pin.document().styles.value(CaptureTool::text, EditorDocument::defaultStyle(CaptureTool::text));
    const double textWidth = AnnotationRenderer::textBounds(typed, Point{}, style.fontSize).width() * scale;
    EXPECT_GE(shown.width(), textWidth);
    EXPECT_LT(shown.x(), at.x());
    EXPECT_EQ(editor->horizontalScrollBar()->value(), 0);

    // Committed where it was shown, inside the image.
    ASSERT_TRUE(host->prepareForExternalAction());
    const Annotation& mark = pin.document().session.annotations().back();
    const Rect box = mark.bounds();
    const Rect image = pin.viewport().documentRect();
    EXPECT_NEAR((box.minX() - image.minX()) * scale, shown.x(), 1.5);
    EXPECT_LE(box.maxX(), image.maxX());
}
