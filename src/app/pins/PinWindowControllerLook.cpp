// PinWindowController: the pin's look with and without a compositor: the ring's translucency,
// its shadow or the window manager's, and the shapes of the windows.
#include "app/pins/PinWindowController.h"

#include "app/base/RoundedWindowMask.h"
#include "app/editor/EditorHostView.h"
#include "app/editor/chrome/CaptureToolbar.h"
#include "app/pins/PinChromeSurface.h"
#include "app/pins/PinContentView.h"
#include "app/pins/PinDecorationView.h"
#include "app/pins/PinScaleView.h"
#include "platform/FloatingWindows.h"

namespace vorlith {

bool PinWindowController::ringDrawsSomething() const
{
    // Without a compositor a ring that draws nothing would be a black frame; where the window
    // manager draws the shadow it would be an empty window painted above the pins over it.
    return ringCastsShadow() || m_decoration->active || m_decoration->editing;
}

// The pin's shadow is the ring's, unless the window manager draws it beneath the image window.
// KWin paints the ring, a window that bypasses it, above every window it manages whatever the
// server's stacking says: a covered pin's shadow lay over the pins above it and our dialogs.
bool PinWindowController::ringCastsShadow() const
{
    return windows().hasCompositor() && !windows().drawsShadows();
}

// With a compositor the ring is mostly shadow, through which clicks reach the windows beneath;
// it takes the pointer only on the resize bands around the image (`ringInputRegion`), unseen.
// Without one the ring's window is cut to what it draws, its border and its handles, and takes
// the presses there (half of each handle lies outside the image, its inner corner outside the
// image's rounded shape). Either way its view hands them to the content view.
void PinWindowController::setRingShown(bool shown)
{
    m_windowSet->setRingShown(shown);
}

void PinWindowController::showCompositedLook()
{
    const bool compositor = windows().hasCompositor();
    matchRingTranslucency(compositor);
    m_decoration->composited = compositor;
    m_decoration->shadowsShown = ringCastsShadow();
    handShadowToWindowManager();
    m_controls->translucent = compositor;
    m_scaleLabel->translucent = compositor;
    m_controls->update();
    m_scaleLabel->update();
    // The image is opaque and shaped to its rounded body either way: a translucent window of
    // its size would be cleared, blended and composited again at every zoom step.
    m_windowSet->shapeImage(PinContentView::roundedRegion(contentWindow()->size()));
    if (compositor)
        m_windowSet->shapeComposited(m_decoration->card().toAlignedRect().adjusted(2, 2, -2, -2));
    else
        m_windowSet->shapeOpaque(m_decoration->solidRegion(), m_controls->bodyRegion(), m_scaleLabel->bodyRegion());
    shapeChromeWindow();
    m_decoration->update();
}

void PinWindowController::handShadowToWindowManager()
{
    const bool handed = windows().drawsShadows();
    const double ratio = contentWindow()->devicePixelRatioF();
    if (handed == m_shadowHanded && (!handed || ratio == m_shadowRatio))
        return;
    m_shadowHanded = handed;
    m_shadowRatio = ratio;
    const PinDecorationView::ManagerShadow shadow =
        handed ? PinDecorationView::windowManagerShadow(ratio) : PinDecorationView::ManagerShadow{};
    windows().setShadow(contentWindow(), shadow.image, shadow.reach);
}

// Without a compositor the ring is drawn opaque inside its mask, yet a translucent window
// would still make the X server keep an offscreen copy of it and blend that onto the screen,
// and reallocate the copy at every zoom step, since the ring changes size with the image
// (about 6 ms a step for a ring around a 1440-wide image). So the ring's window is
// translucent only while something composites, and is made again when that changes.
void PinWindowController::matchRingTranslucency(bool compositor)
{
    if (m_windowSet->ringTranslucent() == compositor)
        return;
    const bool shown = borderWindow()->isVisible();
    m_windowSet->remakeRing(compositor);
    if (shown && ringDrawsSomething()) {
        setRingShown(true);
        m_windowSet->restackSatellites();
    }
}

void PinWindowController::shapeChromeWindow()
{
    const CaptureToolbar* toolbar = m_host ? m_host->toolbar() : nullptr;
    if (windows().hasCompositor() || !toolbar)
        m_windowSet->shapeChrome(std::nullopt);
    else
        m_windowSet->shapeChrome(roundedWindowMask(QRectF(toolbar->geometry()), toolbar->cornerRadius()));
}

} // namespace vorlith
