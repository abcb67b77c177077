#include "app/pins/CapturePreparationLease.h"

#include "app/editor/EditorHostView.h"
#include "app/pins/PinStacking.h"
#include "app/pins/PinWindowController.h"
#include "app/pins/PinWorkspace.h"
#include "platform/FloatingWindows.h"

#include <utility>

namespace vorlith {

CapturePreparationLease::CapturePreparationLease(PinWorkspace& workspace)
    : m_workspace(&workspace), m_kit(workspace.environment().windows),
      // As the window system has it: Qt's record of the active window lags it.
      m_previousKeyWindow(m_kit->keyboardWindow())
{
    const std::vector<PinWindowController*> pins = workspace.controllers();
    for (PinWindowController* pin : pins)
        m_controllers.emplace_back(pin);
    FloatingWindows& kit = *m_kit;
    m_visibleFrontToBack = pinStacking::visibleFrontToBack(pins, kit);
    for (PinWindowController* pin : pins) {
        if (pin->isDisposed())
            continue;
        pin->captureSuspended = true;
        if (EditorHostView* host = pin->host())
            host->setEditingEnabled(false);
        kit.setClickThrough(pin->contentWindow(), true);
        for (QWidget* panel : {pin->borderWindow(), pin->controlsWindow(), pin->scaleWindow(), pin->chromeWindow()}) {
            if (panel->isVisible())
                m_hidVisibleWindow = true;
            panel->hide();
        }
        if (EditorHostView* host = pin->host())
            host->update();
    }
    // The panels' windows go at once, but where they covered an image the server keeps their
    // pixels until that image's window paints again (its background is none), which a busy
    // machine may not get to before the capture grabs: each image paints now, after the unmaps
    // on the same connection, so the screen holds the images alone once the server has both.
    for (PinWindowController* pin : pins) {
        if (!pin->isDisposed() && pin->contentWindow()->isVisible())
            pin->contentWindow()->repaint();
    }
    kit.flush();
}

void CapturePreparationLease::restore()
{
    if (std::exchange(m_restored, true))
        return;
    for (const QPointer<PinWindowController>& pin : m_controllers) {
        if (!pin || pin->isDisposed())
            continue;
        pin->captureSuspended = false;
        if (EditorHostView* host = pin->host())
            host->setEditingEnabled(pin->isEditing && !pin->terminationSuspended);
        if (!pin)
            continue;
        // A frozen pin stays opaque too (it ignores clicks itself).
        m_kit->setClickThrough(pin->contentWindow(), false);
        if (pin->requestedVisible()) {
            pin->activateControls();
            pin->positionChrome();
        }
        if (pin && pin->host())
            pin->host()->update();
    }
    FloatingWindows& kit = *m_kit;
    if (m_previousKeyWindow && m_previousKeyWindow->isVisible())
        kit.activate(m_previousKeyWindow);
    // Pins added meanwhile end in front; the others stand as they stood.
    pinStacking::restore(kit, m_workspace ? m_workspace->controllers() : std::vector<PinWindowController*>{},
                         m_visibleFrontToBack);
    m_controllers.clear();
    m_visibleFrontToBack.clear();
}

} // namespace vorlith
