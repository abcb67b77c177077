// PinWindowController: the views its windows hold, the strip's buttons, and the host's callbacks.
#include "app/pins/PinWindowController.h"

#include "app/editor/EditorDocument.h"
#include "app/editor/EditorHostView.h"
#include "app/editor/chrome/CaptureToolbar.h"
#include "app/pins/PinActionButton.h"
#include "app/pins/PinChromeSurface.h"
#include "app/pins/PinContentView.h"
#include "app/pins/PinDecorationView.h"
#include "app/pins/PinGeometry.h"
#include "app/pins/PinResizeView.h"
#include "app/pins/PinScaleView.h"
#include "core/Uuid.h"
#include "platform/FloatingWindows.h"

namespace vorlith {

namespace {

// The view fills its window.
template <typename View>
View* fill(QWidget* window, View* view)
{
    // Parents the view first, then sizes it once to the window's current rectangle.
    view->setParent(window);
    view->setGeometry(window->rect());
    return view;
}

} // namespace
// m_host is used without a check, so the host must exist before this runs. The window set comes
// first, since the windows used below are reached through it.
void PinWindowController::makeWindows()
{
    m_windowSet = std::make_unique<PinWindowSet>(windows(), m_windowPrefix);
    // The chrome panel's key events go to eventFilter, which sends them on to the editor while
    // editing.
    chromeWindow()->installEventFilter(this);
    windows().setClickThrough(scaleWindow(), true);

    m_content = fill(contentWindow(), new PinContentView);
    m_content->controller = this;
    m_host->setParent(m_content);
    // The host starts outside edit mode and passes the pointer through, the same state
    // updateMouseTransparency sets when isEditing is false.
    m_host->setEditingEnabled(false);
    // Outside edit mode the content view takes the pointer.
    m_host->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_host->show();
    // eventFilter watches this window's activation changes so that a gesture or pin move is
    // cancelled when the window loses the keyboard.
    contentWindow()->installEventFilter(this);
    m_decoration = fill(borderWindow(), new PinDecorationView);
    // Added after the decoration in the same border window, so it sits above it and hands presses
    // on the ring to the content view.
    m_ringInput = fill(borderWindow(), new PinResizeView);
    m_ringInput->setTarget(m_content, m_content);
    m_ringInput->onPointerExit = [this] { updateHover(); };
    // Not filled: the label keeps its own size inside the scale window.
    m_scaleLabel = new PinScaleView(scaleWindow());
    // The toolbar moves into the chrome panel.
    m_chromeContent = fill(chromeWindow(), new QWidget);
    // Without a toolbar the chrome panel stays an empty widget.
    if (CaptureToolbar* toolbar = m_host->toolbar())
        toolbar->setParent(m_chromeContent);
}

// The four buttons are 29 wide and spaced 32 apart, from x 5 to x 101, so the last one ends at
// 130.
void PinWindowController::configureControls()
{
    m_windowSet->prepareStrip(pinGeometry::stripSize);
    m_controls = fill(controlsWindow(), new PinChromeSurface);
    m_controls->onPointerExit = [this] { updateHover(); };
    struct Row {
        int x;
        const char* icon;
        QString title;
    };
    const Row rows[] = {
        {5, "edit", QStringLiteral("编辑贴图")},
        {37, "reopen", QStringLiteral("恢复100%")},
        {69, "hide", QStringLiteral("隐藏贴图")},
        {101, "exit", QStringLiteral("关闭并丢弃")},
    };
    for (int i = 0; i < 4; ++i) {
        auto* button = new PinActionButton(QString::fromLatin1(rows[i].icon), rows[i].title, m_controls);
        button->setGeometry(rows[i].x, 5, 29, 29);
        m_buttons[size_t(i)] = button;
    }
    // setEditButton later relabels this first button between edit and done.
    m_editButton = m_buttons[0];
    // Listed in the same order as rows, so that button i runs action i.
    void (PinWindowController::*actions[])() = {&PinWindowController::toggleEdit, &PinWindowController::resetScale,
                                                &PinWindowController::hidePin, &PinWindowController::closePin};
    for (int i = 0; i < 4; ++i)
        connect(m_buttons[size_t(i)], &QAbstractButton::clicked, this, actions[i]);
}

void PinWindowController::wireHost()
{
    // Each callback holds the controller weakly. Once it is gone they do nothing, and canInteract
    // and onPinMoveBegan return false.
    QPointer<PinWindowController> self(this);
    m_host->onPositionChrome = [self](EditorHostView&) {
        if (self)
            self->positionChrome();
    };
    m_host->canInteract = [self] { return self && !self->isBlocked(); };
    m_host->onExit = [self] {
        if (self)
            self->leaveEditing();
    };
    m_host->onScaleRequest = [self](double factor, Point anchor) {
        if (self)
            self->scale(factor, anchor);
    };
    m_host->onPinMoveBegan = [self] { return self && self->beginMovingImage(); };
    m_host->onPinMoved = [self](Size offset) {
        if (self)
            self->pinMoved(offset);
    };
    m_host->onPinMoveEnded = [self](bool cancelled) {
        if (self)
            self->pinMoveEnded(cancelled);
    };
    m_host->toolbarPlacementContext = [self]() -> EditorHostView::PlacementContext {
        if (!self)
            return {};
        const Rect C = self->contentFrame();
        // The screen frame, or the content frame when there is no screen. The main bar width is 0
        // when there is no toolbar.
        const Rect T = self->contentScreen() ? self->contentScreen()->frame : C;
        const double width = self->m_host->toolbar() ? self->m_host->toolbar()->mainBarWidth() : 0;
        return {pinGeometry::toolbarSelection(C, T),
                ToolbarPlacementModel::Frame(T.size, Size{width, EditorHostView::placementReservedHeight}, width, 8,
                                             8, 10)};
    };
    m_host->toolbarPointerInPlacement = [self]() -> Point {
        if (!self)
            return {};
        const Rect T = self->contentScreen() ? self->contentScreen()->frame : self->contentFrame();
        const Point p = self->m_environment.pointer ? self->m_environment.pointer() : Point{};
        // Gives the pointer relative to T's top-left corner: a pointer at (1500, 300) on a screen
        // starting at (1440, 0) gives (60, 300).
        return {p.x - T.minX(), p.y - T.minY()};
    };
}

} // namespace vorlith
