#pragma once

#include "app/pins/PinPointerTarget.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorlith {

// The content of one of a pin's eight resize panels: nearly invisible (white at 0.01, so the
// window is hit where it is drawn) and handing every pointer event to the pin's content view,
// which picks the handle from the global position. The pointer leaving is not forwarded: the
// owner asks again whether the pointer is over the pin (`onPointerExit`). Without a compositor
// the faint white would show black: a corner panel then draws the ring's handle instead.
class PinResizeView : public QWidget {
    Q_OBJECT
public:
    explicit PinResizeView(QWidget* parent = nullptr);

    // Held weakly: `object` is the target's QObject; once it is gone nothing is forwarded.
    void setTarget(QObject* object, PinPointerTarget* target);
    PinPointerTarget* target() const { return m_object ? m_target : nullptr; }
    std::function<void()> onPointerExit;
    // Set without a compositor: the handle centred in the view, drawn opaque with this border,
    // as the ring draws it beneath (the window is cut to it). Whoever sets it calls update().
    std::optional<QColor> solidHandle;
    // The handle's square in the view's coordinates.
    QRect handleSquare() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void forward(void (PinPointerTarget::*handler)(const PinPointer&), const PinPointer& pointer);

    QPointer<QObject> m_object;
    PinPointerTarget* m_target = nullptr;
};

} // namespace vorlith
