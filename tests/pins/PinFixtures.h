#pragma once

#include "app/editor/EditorHostView.h"
#include "app/editor/chrome/ColorSwatch.h"
#include "app/editor/chrome/StripField.h"
#include "app/editor/chrome/ToolProperties.h"
#include "app/pins/PinEnvironment.h"
#include "app/pins/PinWindowController.h"
#include "editor/HostViewFixture.h"
#include "support/FakeFloatingWindows.h"

#include <QTest>

#include <memory>

namespace vorlith::test {

// A pin over the editor fixture's 1440 × 900 document, on scripted screens (a 1440 × 900
// primary whose visible frame loses a 25-point bar, and a second screen to its right), with
// the fake window service and a scripted pointer.
struct PinFixture : HostViewFixture {
    std::shared_ptr<FakeFloatingWindows> kit = std::make_shared<FakeFloatingWindows>();
    std::vector<DisplayScreen> screens{
        {1, Rect(0, 0, 1440, 900), Rect(0, 25, 1440, 875)},
        {2, Rect(1440, 0, 1920, 1080), Rect(1440, 0, 1920, 1080)},
    };
    Point pinPointer{-1000, -1000};

    explicit PinFixture(QImage image = solidImage(QSize(2880, 1800), pictureColor), Size size = logical)
        : HostViewFixture(std::move(image), size)
    {
    }

    PinEnvironment pinEnvironment()
    {
        PinEnvironment e;
        e.windows = kit;
        e.screens = [this] { return screens; };
        e.mainScreen = [this]() -> std::optional<DisplayScreen> {
            return screens.empty() ? std::nullopt : std::optional(screens.front());
        };
        e.pointer = [this] { return pinPointer; };
        kit->pointer = [this] { return std::optional(QPoint(qRound(pinPointer.x), qRound(pinPointer.y))); };
        return e;
    }

    std::unique_ptr<PinWindowController> pin(const Rect& selection, std::optional<Point> near = std::nullopt)
    {
        commitSelection(selection);
        return PinWindowController::make(document, make(true), selection, near, pinEnvironment());
    }

    // The pin's ring takes the pointer at the global point, as the window service was told: it is
    // shown, and the point lies inside its shape and the region where it takes the pointer.
    bool ringTakes(const PinWindowController& pin, QPoint global) const
    {
        QWidget* ring = pin.borderWindow();
        const QPoint inside = global - ring->geometry().topLeft();
        const FakeFloatingWindows::Placed* placed = kit->placed(ring);
        return ring->isVisible() && ring->rect().contains(inside) && placed && !placed->clickThrough
            && (ring->mask().isEmpty() || ring->mask().contains(inside)) && (!placed->input || placed->input->contains(inside));
    }
};

// The pin enters editing, as the workspace lets a lone pin; then 圆角矩形, 999 typed into 粗细 and
// a colour clicked, which the editor refuses with "请输入 1～16 的整数".
inline void editAndRefuseATypedWidth(PinWindowController& pin)
{
    pin.onRequestEdit = [&pin](const QUuid&) {
        pin.beginEditing();
        return true;
    };
    pin.toggleEdit();
    ASSERT_TRUE(pin.isEditing);
    pin.host()->performTool(QStringLiteral("shape"));
    ToolProperties* strip = pin.host()->properties();
    StripField* width = strip->field(ToolProperties::FieldRole::width);
    ASSERT_TRUE(width);
    width->setFocus();
    width->setText(QStringLiteral("999"));
    ColorSwatch* swatch = strip->swatches()[2];
    QTest::mouseClick(swatch, Qt::LeftButton, {}, swatch->rect().center());
}

} // namespace vorlith::test
