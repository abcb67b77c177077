/*
 * Keeps one pin's windows (image, ring, strip, badge and, while editing, the toolbar's panel) laid
 * out from a single `DocumentViewport`. `make` fits a viewport to a screen, and the constructor
 * builds and wires the windows and lays them out once. After that, `apply` is the main entry: it
 * stores the viewport, sets the image window and places everything around it. Reports of where the
 * window system actually put the image window pass through `PinPlacementFollower`, which decides
 * whether to ignore the report, ask again or adopt it. `show` may first wait for an asynchronous
 * render that a generation id ties to the latest request. Once `dispose` runs, almost every method
 * returns early.
 */
#include "app/pins/PinWindowController.h"

#include "app/editor/EditorDocument.h"
#include "app/editor/EditorHostView.h"
#include "app/editor/chrome/CaptureToolbar.h"
#include "app/editor/chrome/ToolProperties.h"
#include "app/pins/PinContentView.h"
#include "app/pins/PinDecorationView.h"
#include "app/pins/PinGeometry.h"
#include "app/pins/PinResizeView.h"
#include "app/pins/PinScaleView.h"
#include "app/pins/PinWindowSet.h"
#include "core/Uuid.h"
#include "platform/FloatingWindows.h"

#include <QLabel>
#include <QMenu>

#include <algorithm>

namespace vorlith {

namespace {

// As the editor shows its feedback label: room for two lines at least.
constexpr double feedbackMinHeight = 48;

} // namespace

const QString PinWindowController::displayFailureMessage =
    QStringLiteral("贴图暂时无法显示，请先关闭部分贴图后重试。原有内容仍然保留。");

std::unique_ptr<PinWindowController> PinWindowController::make(std::shared_ptr<EditorDocument> document,
                                                               EditorHostView* host, const Rect& selection,
                                                               std::optional<Point> near, PinEnvironment environment,
                                                               const std::vector<Rect>& batchEarlier)
{
    // Catches missing parts in debug builds; release builds reach the check below and answer
    // nullptr.
    Q_ASSERT(document && host && environment.windows);
    if (!document || !host || !environment.windows)
        return nullptr;
    // Screen for fitting: the main screen when the environment can name one, else the first listed
    // screen, else a fixed 1280×800 frame at the origin, so fitting always has bounds.
    std::optional<DisplayScreen> screen = environment.mainScreen ? environment.mainScreen() : std::nullopt;
    if (!screen && environment.screens) {
        const std::vector<DisplayScreen> screens = environment.screens();
        if (!screens.empty())
            screen = screens.front();
    }
    const Rect visible = screen ? screen->visibleFrame : Rect(0, 0, 1280, 800);
    const std::optional<Rect> keptClear = environment.keptClear ? environment.keptClear() : std::nullopt;
    const std::optional<DocumentViewport> viewport =
        pinGeometry::fittedViewport(selection, visible, near, keptClear, batchEarlier);
    // When no viewport can be fitted, no controller is made and the caller gets nullptr.
    if (!viewport)
        return nullptr;
    // The constructor is private, so `make` calls `new` itself rather than `std::make_unique`.
    return std::unique_ptr<PinWindowController>(
        new PinWindowController(std::move(document), host, *viewport, std::move(environment)));
}

PinWindowController::PinWindowController(std::shared_ptr<EditorDocument> document, EditorHostView* host,
                                         DocumentViewport viewport, PinEnvironment environment)
    : m_document(std::move(document)), m_host(host), m_viewport(viewport), m_environment(std::move(environment))
{
    // Joins the document's id with a fresh uuid, so two pins of the same document get different
    // prefixes.
    m_windowPrefix = QStringLiteral("pin.") + uuidString(m_document->id()) + QStringLiteral(".")
                   + uuidString(QUuid::createUuid()) + QStringLiteral(".");
    // The windows must exist before wiring and control setup, and before the `apply` below, which
    // reads `contentWindow()`.
    makeWindows();
    wireHost();
    configureControls();
    // The look changes, and so do the windows shown: a ring that draws nothing without a
    // compositor, or the resize panels.
    connect(m_environment.windows.get(), &FloatingWindows::compositorChanged, this, [this] {
        showCompositedLook();
        activateControls();
    });
    // Only the image window's reports matter; every other window is placed from the viewport.
    connect(m_environment.windows.get(), &FloatingWindows::windowReported, this,
            [this](QWidget* window, QPoint topLeft) {
                if (window == contentWindow())
                    imageWindowReported(topLeft);
            });
    // A selection changed since the pin was fitted: show that, at the same place and scale.
    if (const std::optional<Rect> selection = m_document->session.selection();
        selection && *selection != m_viewport.documentRect())
        if (const std::optional<DocumentViewport> replaced = m_viewport.replacingDocumentRect(*selection))
            m_viewport = *replaced;
    // `apply` compares against `m_viewport` itself, so whether this first layout is a full one
    // depends only on whether the new windows already have matching sizes.
    apply(m_viewport);
}

PinWindowController::~PinWindowController() = default;

EditorHostView* PinWindowController::host() const
{
    return m_host;
}

bool PinWindowController::hasGesture() const
{
    // Either the content view's own drag, or a move of the image whose starting point was
    // recorded.
    return m_content->hasGesture() || m_moveStart.has_value();
}

bool PinWindowController::isBlocked() const
{
    return m_isDisposed || m_isRestoringVisibility || captureSuspended || terminationSuspended;
}

Rect PinWindowController::contentFrame() const
{
    return m_viewport.screenRect();
}

std::optional<DisplayScreen> PinWindowController::contentScreen() const
{
    // The screen the image stands on most; else the main screen, else the first.
    const std::vector<DisplayScreen> screens = m_environment.screens ? m_environment.screens() : std::vector<DisplayScreen>{};
    const Rect F = contentFrame();
    std::optional<DisplayScreen> best;
    // Starting at 0 with a strict `>` means a screen that only touches the frame along an edge
    // never wins. For example, a frame split 300×200 on one screen and 100×200 on another picks
    // the first screen.
    double bestArea = 0;
    for (const DisplayScreen& screen : screens)
        if (const std::optional<Rect> common = screen.frame.intersected(F))
            if (common->width() * common->height() > bestArea) {
                best = screen;
                bestArea = common->width() * common->height();
            }
    if (best)
        return best;
    if (m_environment.mainScreen)
        if (std::optional<DisplayScreen> main = m_environment.mainScreen())
            return main;
    return screens.empty() ? std::nullopt : std::optional(screens.front());
}

// --- Layout ---

void PinWindowController::apply(const DocumentViewport& viewport)
{
    // The viewport is not stored once disposed, so a late call changes nothing.
    if (m_isDisposed)
        return;
    // A move (same rectangle, scale and window size) only moves windows: nothing is painted
    // again, so a drag costs what moving a plain window costs.
    const bool moveOnly = viewport.documentRect() == m_viewport.documentRect()
        && viewport.scale() == m_viewport.scale() && m_host->size() == m_content->size()
        && pinGeometry::windowRect(viewport.screenRect()).size() == contentWindow()->size();
    // Kept so that `onMoved` fires only when a visible image window really changed geometry.
    const QRect before = contentWindow()->geometry();
    m_viewport = viewport;
    placeImageWindow();
    layOutAround(moveOnly);
    if (contentWindow()->isVisible() && contentWindow()->geometry() != before)
        moved();
}

void PinWindowController::layOutAround(bool moveOnly)
{
    // The ring is laid out first: the decoration and the ring's input view take `borderWindow()`'s
    // rect below.
    const Rect F = contentFrame();
    m_windowSet->layOutRing(F);
    if (!moveOnly) {
        // Order matters: the content view is sized from the image window, the host from the
        // content view, and the mask from the host's size.
        m_content->setGeometry(contentWindow()->rect());
        m_host->setViewport(m_viewport.documentRect(), m_viewport.scale());
        m_host->setGeometry(m_content->rect());
        m_host->setMask(PinContentView::roundedRegion(m_host->size()));
        m_decoration->setGeometry(borderWindow()->rect());
        m_ringInput->setGeometry(borderWindow()->rect());
        m_decoration->update();
    }
    // Runs on every path, so the strip and badge follow the image even on a plain move.
    positionControls();
    if (!moveOnly) {
        // The bands depend on the frame's size, so they are rebuilt only here. A move only brings
        // the cover along with the windows.
        m_windowSet->setRingInput(ringInputRegion());
        showCompositedLook();
    } else {
        m_windowSet->followCover();
    }
    if (isEditing)
        positionChrome();
}

void PinWindowController::placeImageWindow()
{
    // The place asked for is noted before `setGeometry`, so the report this provokes can be told
    // from one the window manager chose.
    const QRect wanted = pinGeometry::windowRect(contentFrame());
    m_placement.placing(contentWindow()->geometry().topLeft(), wanted.topLeft());
    contentWindow()->setGeometry(wanted);
}

void PinWindowController::imageWindowReported(QPoint topLeft)
{
    if (m_isDisposed)
        return;
    // `keep` does nothing, `askAgain` sets the window where the viewport has it once more, and
    // `follow` makes the reported place the viewport's origin.
    switch (m_placement.reported(topLeft, hasGesture())) {
    case PinPlacementFollower::Step::keep:
        return;
    case PinPlacementFollower::Step::askAgain:
        placeImageWindow();
        return;
    case PinPlacementFollower::Step::follow:
        followImageWindow(topLeft);
        return;
    }
}

void PinWindowController::gestureEnded()
{
    // The follower can return a place that arrived during the drag; it is adopted only now.
    if (const std::optional<QPoint> place = m_placement.gestureEnded(contentWindow()->geometry().topLeft(), hasGesture()))
        followImageWindow(*place);
}

void PinWindowController::followImageWindow(QPoint topLeft)
{
    // The follower is told first, even when the place turns out to be the current one.
    m_placement.following();
    if (topLeft == pinGeometry::windowRect(contentFrame()).topLeft())
        return;
    // Same document rect and scale, new origin. If no viewport can be made there, the old one
    // stays.
    const std::optional<DocumentViewport> there = DocumentViewport::make(
        m_viewport.documentRect(), Point{double(topLeft.x()), double(topLeft.y())}, m_viewport.scale());
    if (!there)
        return;
    m_viewport = *there;
    // Qt has the place already; a window manager that rounds it differently is told again.
    placeImageWindow();
    // The size is unchanged, so the windows around the image only move.
    layOutAround(true);
    moved();
}

void PinWindowController::positionControls()
{
    const Rect F = contentFrame();
    std::optional<DisplayScreen> screen = contentScreen();
    // Without a screen, the strip is fitted within the image's own frame.
    const Rect V = screen ? screen->visibleFrame : F;
    m_windowSet->layOutStrip(F, V);
    // The percentage is set before the label's size is read, so the badge is laid out with the
    // size after the update.
    m_scaleLabel->setPercentage(pinGeometry::percentage(m_viewport.scale()));
    const Size badge{double(m_scaleLabel->width()), double(m_scaleLabel->height())};
    m_windowSet->layOutBadge(F, badge);
    m_scaleLabel->move(0, 0);
}

void PinWindowController::positionChrome()
{
    placeChrome();
    placeFeedback();
}

void PinWindowController::placeChrome()
{
    QWidget* text = m_host->textScroll();
    if (text && isEditing && text->isVisible()) {
        // Both windows as the viewport lays them out, whatever Qt believes of either.
        const Rect F = contentFrame();
        // The decoration lives in the ring window, so image-window points are shifted by the
        // image's offset inside the ring. With the ring's top-left 20 px above and left of the
        // image's, a text box at (5,5) in the image lands at (25,25) in the ring.
        const QPoint imageInRing = pinGeometry::windowRect(F).topLeft()
                                 - pinGeometry::windowRect(pinGeometry::ringFrame(F)).topLeft();
        const QPoint local = text->mapTo(contentWindow(), QPoint(0, 0)) + imageInRing;
        m_decoration->textInputFrame = Rect(local.x(), local.y(), text->width(), text->height());
    } else {
        m_decoration->textInputFrame.reset();
    }
    m_decoration->update();
    // A call made while the panel is being placed returns without placing it again. The panel is
    // hidden only when not editing or when a capture suspends the pin.
    if (m_placingChrome || !isEditing) {
        if (!isEditing || captureSuspended)
            hideChrome();
        return;
    }
    if (m_isDisposed || captureSuspended || !m_requestedVisible) {
        if (captureSuspended)
            hideChrome();
        return;
    }
    m_placingChrome = true;
    // The host prepares its toolbar layout before its placement context is read.
    m_host->prepareToolbarLayout();
    const EditorHostView::PlacementContext context = m_host->toolbarPlacementContext();
    const Point p = m_document->toolbarPlacement.resolve(context.selection, context.frame);
    const Rect C = contentFrame();
    // Placement is bounded by the whole screen frame, not its visible frame; without a screen, by
    // the image's frame.
    const Rect T = contentScreen() ? contentScreen()->frame : C;
    if (CaptureToolbar* toolbar = m_host->toolbar()) {
        const Size size{double(toolbar->width()), double(toolbar->height())};
        m_windowSet->layOutChrome(T, p, size);
        m_chromeContent->setGeometry(chromeWindow()->rect());
        toolbar->move(0, 0);
        toolbar->show();
    }
    shapeChromeWindow();
    showWindow(chromeWindow());
    // Cleared before `moved()`, so a callback that places the chrome again is not refused.
    m_placingChrome = false;
    // The panel covers the pins beneath as the image does.
    moved();
}

void PinWindowController::hideChrome()
{
    // Read before hiding, so `onMoved` fires only when the panel actually went away.
    const bool shown = chromeWindow()->isVisible();
    m_windowSet->hideChrome();
    // It covered the pins beneath as the image does.
    if (shown)
        moved();
}

void PinWindowController::placeFeedback()
{
    QLabel* label = m_host ? m_host->feedbackLabel() : nullptr;
    if (!label || label->isHidden() || m_isDisposed)
        return;
    const Rect F = contentFrame();
    const std::optional<DisplayScreen> screen = contentScreen();
    std::vector<Rect> keptClear;
    // Visible satellites become areas the label must stay clear of.
    for (QWidget* window : {controlsWindow(), scaleWindow(), chromeWindow()})
        if (window->isVisible())
            keptClear.push_back(toRect(QRectF(window->geometry())));
    // The label keeps its own size at any zoom: its points are the image window's.
    const std::optional<Rect> frame = pinGeometry::feedbackFrame(
        F, screen ? screen->visibleFrame : F, keptClear,
        [label](double width) { return std::max(feedbackMinHeight, double(label->heightForWidth(int(width)))); });
    // No room on the image: the label is hidden and its text is shown as a notice at the image's
    // centre.
    if (!frame) {
        label->hide();
        m_host->outputToast().showNotice(label->text(), F.center());
        return;
    }
    // Global frame to image-window coordinates. A frame at (510,320) with the image window at
    // (500,300) gives (10,20).
    label->setGeometry(pinGeometry::windowRect(*frame).translated(-pinGeometry::windowRect(F).topLeft()));
}

// --- Stacking and compositing ---

void PinWindowController::showWindow(QWidget* window)
{
    m_windowSet->showOrRaise(window);
}

void PinWindowController::activateControls()
{
    // Nothing is raised or shown for a pin that is hidden, disposed or suspended by a capture.
    if (!m_requestedVisible || !contentWindow()->isVisible() || m_isDisposed || captureSuspended)
        return;
    m_decoration->editing = isEditing;
    m_decoration->active = isActive || isHovered;
    m_decoration->update();
    m_windowSet->setRingInput(ringInputRegion());
    setRingShown(ringDrawsSomething());
    // The strip and badge show while the pin is active, hovered or edited.
    m_windowSet->showStripAndBadge(isActive || isHovered || isEditing);
    // The satellites shown or hidden above, put in their places at once (which asks the
    // window system nothing when they stand there already).
    m_windowSet->restackSatellites();
    // The chrome is shown again after the satellites are restacked.
    if (isEditing)
        showWindow(chromeWindow());
    showCompositedLook();
}

void PinWindowController::updateHover()
{
    if (m_isDisposed)
        return;
    // Not from the frame: a pin covered by a newer one under a still pointer is left while the
    // pointer stays inside its frame, and it would keep its strip and ring for good.
    setHovered(contentWindow()->isVisible() && windows().underPointer(contentWindow()));
}

// No region means the ring takes input where it draws; an empty region means it takes none.
std::optional<QRegion> PinWindowController::ringInputRegion() const
{
    // Without a compositor the ring takes the presses where it draws, its border and handles.
    if (!windows().hasCompositor())
        return std::nullopt;
    // Nothing around the image resizes an edited or frozen pin.
    if (isEditing || terminationSuspended)
        return QRegion();
    // The resize bands: corners 24 wide, edges 12, centred on the image's edges. The image's own
    // window takes the inner halves itself (PinContentView finds the handle there too).
    const Rect F = contentFrame();
    // The bands are in global coordinates; they are moved into the ring window's own coordinates,
    // and empty bands are dropped.
    const QPoint ring = pinGeometry::windowRect(pinGeometry::ringFrame(F)).topLeft();
    QRegion bands;
    for (const Rect& band : pinGeometry::resizePanelFrames(F))
        if (band.width() > 0 && band.height() > 0)
            bands += pinGeometry::windowRect(band).translated(-ring);
    return bands;
}

void PinWindowController::setCovered(const QRegion& cover)
{
    if (!m_isDisposed)
        m_windowSet->setCover(cover);
}

QRegion PinWindowController::coverRegion() const
{
    if (m_isDisposed || !contentWindow()->isVisible())
        return {};
    const QRect image = pinGeometry::windowRect(contentFrame());
    // `m_body` is rebuilt only when the image size changes; the members are mutable so this const
    // method can refill the cache.
    if (image.size() != m_bodySize) {
        m_bodySize = image.size();
        m_body = PinContentView::roundedRegion(image.size());
    }
    QRegion covered = m_body.translated(image.topLeft());
    if (chromeWindow()->isVisible())
        covered += chromeWindow()->geometry();
    return covered;
}

void PinWindowController::setHovered(bool hovered)
{
    // Asked again with the same answer (the pointer moved on the image, or crossed into another
    // of our windows as a restack moved it): nothing to redraw or restack.
    if (m_isDisposed || hovered == isHovered)
        return;
    // The same state is kept both here and on the decoration, which draws from its own copy.
    isHovered = hovered;
    m_decoration->hovered = hovered;
    m_decoration->update();
    activateControls();
}

// --- Visibility ---

void PinWindowController::show()
{
    if (m_isDisposed)
        return;
    m_requestedVisible = true;
    // The session's marks differ from what the compositor last rendered. A render is started
    // instead, and its callback calls `show` again.
    if (m_document->session.annotations() != m_document->compositor().cachedMarks()) {
        startRestoringRender();
        return;
    }
    m_document->compositor().requestPreview(m_host->visibleMarks(), m_host->previewCompletion());
    // Checked again after the preview request, in case the pin was disposed or the host went
    // meanwhile.
    if (m_isDisposed || !m_host)
        return;
    m_host->update();
    // When the refresh fails, nothing is shown, but the pin still counts as requested visible.
    if (!m_host->refresh())
        return;
    const bool wasVisible = contentWindow()->isVisible();
    // The follower is told of the mapping before the first show, and only then.
    if (!wasVisible)
        m_placement.mapping();
    showWindow(contentWindow());
    activateControls();
    // Called only on the change from hidden to shown.
    if (!wasVisible && onVisibilityChanged)
        onVisibilityChanged();
}

void PinWindowController::startRestoringRender()
{
    // Only one restoring render runs at a time.
    if (m_isRestoringVisibility)
        return;
    m_isRestoringVisibility = true;
    // The callback acts only if its generation is still current. `setVisible(false)` and `dispose`
    // each make a new one, so a render that finishes after either is ignored.
    const QUuid generation = QUuid::createUuid();
    m_visibilityGeneration = generation;
    QPointer<PinWindowController> self(this);
    m_document->compositor().requestPreview(
        m_document->session.annotations(), [self, generation](const CompositeRenderer::PreviewResult& result) {
            if (!self || self->m_isDisposed || self->m_visibilityGeneration != generation)
                return;
            self->m_isRestoringVisibility = false;
            // Hidden meanwhile: the flag is cleared, but nothing is shown.
            if (!self->m_requestedVisible)
                return;
            // A failed render leaves the pin hidden and reports `displayFailureMessage`.
            if (!result.succeeded()) {
                if (self->onDisplayFailure)
                    self->onDisplayFailure(displayFailureMessage);
                return;
            }
            // Runs `show` again, which compares the marks afresh.
            self->show();
        });
}

void PinWindowController::setVisible(bool visible)
{
    if (m_isDisposed)
        return;
    m_requestedVisible = visible;
    if (visible) {
        show();
        return;
    }
    const bool wasVisible = contentWindow()->isVisible();
    // Makes any pending restore callback stale before the render is cancelled.
    m_visibilityGeneration = QUuid::createUuid();
    if (m_isRestoringVisibility) {
        m_document->compositor().cancelPreview();
        m_isRestoringVisibility = false;
    }
    // Hides the windows without closing them.
    orderOutAll(false);
    if (wasVisible && onVisibilityChanged)
        onVisibilityChanged();
}

void PinWindowController::moved()
{
    if (onMoved)
        onMoved();
}

void PinWindowController::orderOutAll(bool close)
{
    m_windowSet->orderOut(close);
}

bool PinWindowController::requestActivation() const
{
    if (isBlocked())
        return false;
    // Without a callback, activation is always allowed.
    return !onRequestActivation || onRequestActivation(m_document->id());
}

bool PinWindowController::bringToFront()
{
    if (isBlocked())
        return false;
    if (onRequestActivation && !onRequestActivation(m_document->id()))
        return false;
    // The activation callback may have disposed the pin.
    if (m_isDisposed)
        return false;
    showWindow(contentWindow());
    activateControls();
    return true;
}

void PinWindowController::constrainToAvailableScreens()
{
    if (m_isDisposed)
        return;
    const std::vector<DisplayScreen> screens = m_environment.screens ? m_environment.screens() : std::vector<DisplayScreen>{};
    // Uses the screen the frame overlaps most, else the main screen; with neither, the pin stays
    // where it is.
    std::optional<DisplayScreen> screen = pinGeometry::mostOverlapping(contentFrame(), screens);
    if (!screen && m_environment.mainScreen)
        screen = m_environment.mainScreen();
    if (!screen)
        return;
    // Same rect and scale, so `apply` usually takes the move-only path.
    const Point origin = pinGeometry::constrainedOrigin(contentFrame(), screen->visibleFrame);
    if (const std::optional<DocumentViewport> moved =
            DocumentViewport::make(m_viewport.documentRect(), origin, m_viewport.scale()))
        apply(*moved);
}

void PinWindowController::dispose()
{
    // Repeated calls do nothing.
    if (m_isDisposed)
        return;
    m_isDisposed = true;
    m_requestedVisible = false;
    // A new generation and a cleared flag make any pending preview callback return at once.
    m_visibilityGeneration = QUuid::createUuid();
    m_isRestoringVisibility = false;
    // The host is held by a `QPointer` and may already be gone.
    if (m_host) {
        m_host->setEditingEnabled(false);
        m_host->onScaleRequest = nullptr;
        m_host->cancelOutput();
    }
    m_document->compositor().cancelPreview();
    m_moveStart.reset();
    m_suspendedChrome = {};
    m_content->cancelGesture(); // gives the pointer's shape back; the pin itself stays put
    if (m_menu)
        m_menu->close();
    // Closes the windows rather than just hiding them.
    orderOutAll(true);
}

} // namespace vorlith
