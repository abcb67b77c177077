#include "app/pins/PinWindowController.h"

#include "app/base/RoundedWindowMask.h"
#include "app/editor/EditorDocument.h"
#include "app/editor/EditorHostView.h"
#include "app/editor/chrome/CaptureToolbar.h"
#include "app/editor/chrome/ToolProperties.h"
#include "app/pins/PinActionButton.h"
#include "app/pins/PinChromeSurface.h"
#include "app/pins/PinContentView.h"
#include "app/pins/PinDecorationView.h"
#include "app/pins/PinGeometry.h"
#include "app/pins/PinResizeView.h"
#include "app/pins/PinScaleView.h"
#include "app/pins/PinWindowSet.h"
#include "core/Uuid.h"
#include "platform/FloatingWindows.h"

#include <QMenu>

namespace vorlith {

const QString PinWindowController::displayFailureMessage =
    QStringLiteral("贴图暂时无法显示，请先关闭部分贴图后重试。原有内容仍然保留。");

namespace {

// The view fills its window.
template <typename View>
View* fill(QWidget* window, View* view)
{
    view->setParent(window);
    view->setGeometry(window->rect());
    return view;
}

} // namespace

std::unique_ptr<PinWindowController> PinWindowController::make(std::shared_ptr<EditorDocument> document,
                                                               EditorHostView* host, const Rect& selection,
                                                               std::optional<Point> near, PinEnvironment environment,
                                                               const std::vector<Rect>& batchEarlier)
{
    Q_ASSERT(document && host && environment.windows);
    if (!document || !host || !environment.windows)
        return nullptr;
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
    if (!viewport)
        return nullptr;
    return std::unique_ptr<PinWindowController>(
        new PinWindowController(std::move(document), host, *viewport, std::move(environment)));
}

PinWindowController::PinWindowController(std::shared_ptr<EditorDocument> document, EditorHostView* host,
                                         DocumentViewport viewport, PinEnvironment environment)
    : m_document(std::move(document)), m_host(host), m_viewport(viewport), m_environment(std::move(environment))
{
    m_windowPrefix = QStringLiteral("pin.") + uuidString(m_document->id()) + QStringLiteral(".")
                   + uuidString(QUuid::createUuid()) + QStringLiteral(".");
    makeWindows();
    wireHost();
    configureControls();
    // The look changes, and so do the windows shown: a ring that draws nothing without a
    // compositor, or the resize panels.
    connect(m_environment.windows.get(), &FloatingWindows::compositorChanged, this, [this] {
        showCompositedLook();
        activateControls();
    });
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
    apply(m_viewport);
}

PinWindowController::~PinWindowController() = default;

void PinWindowController::makeWindows()
{
    m_windowSet = std::make_unique<PinWindowSet>(windows(), m_windowPrefix,
                                                 QStringLiteral("pin.") + uuidString(m_document->id())
                                                     + QStringLiteral(".resize."));
    chromeWindow()->installEventFilter(this);
    windows().setClickThrough(borderWindow(), ringLetsClicksThrough());
    windows().setClickThrough(scaleWindow(), true);

    m_content = fill(contentWindow(), new PinContentView);
    m_content->controller = this;
    m_host->setParent(m_content);
    m_host->setEditingEnabled(false);
    // Outside edit mode the content view takes the pointer.
    m_host->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_host->show();
    contentWindow()->installEventFilter(this);
    m_decoration = fill(borderWindow(), new PinDecorationView);
    m_ringInput = fill(borderWindow(), new PinResizeView);
    m_ringInput->drawn = false;
    m_ringInput->setTarget(m_content, m_content);
    m_ringInput->onPointerExit = [this] { updateHover(); };
    m_scaleLabel = new PinScaleView(scaleWindow());
    for (int i = 0; i < 8; ++i) {
        auto* view = fill(resizeWindow(i), new PinResizeView);
        view->setTarget(m_content, m_content);
        view->onPointerExit = [this] { updateHover(); };
        m_resizeViews[size_t(i)] = view;
    }
    // The toolbar moves into the chrome panel.
    m_chromeContent = fill(chromeWindow(), new QWidget);
    if (CaptureToolbar* toolbar = m_host->toolbar())
        toolbar->setParent(m_chromeContent);
}

void PinWindowController::configureControls()
{
    controlsWindow()->resize(int(pinGeometry::stripSize.width), int(pinGeometry::stripSize.height));
    m_controls = fill(controlsWindow(), new PinChromeSurface);
    // The strip never becomes the active window, and Qt shows tool tips only in active
    // windows: the buttons' names would never show.
    controlsWindow()->setAttribute(Qt::WA_AlwaysShowToolTips);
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
    m_editButton = m_buttons[0];
    void (PinWindowController::*actions[])() = {&PinWindowController::toggleEdit, &PinWindowController::resetScale,
                                                &PinWindowController::hidePin, &PinWindowController::closePin};
    for (int i = 0; i < 4; ++i)
        connect(m_buttons[size_t(i)], &QAbstractButton::clicked, this, actions[i]);
}

void PinWindowController::wireHost()
{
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
        return {p.x - T.minX(), p.y - T.minY()};
    };
}

EditorHostView* PinWindowController::host() const
{
    return m_host;
}

bool PinWindowController::hasGesture() const
{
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
    if (m_isDisposed)
        return;
    // A move (same rectangle, scale and window size) only moves windows: nothing is painted
    // again, so a drag costs what moving a plain window costs.
    const bool moveOnly = viewport.documentRect() == m_viewport.documentRect()
        && viewport.scale() == m_viewport.scale() && m_host->size() == m_content->size()
        && pinGeometry::windowRect(viewport.screenRect()).size() == contentWindow()->size();
    const QRect before = contentWindow()->geometry();
    m_viewport = viewport;
    placeImageWindow();
    layOutAround(moveOnly);
    if (contentWindow()->isVisible() && contentWindow()->geometry() != before)
        moved();
}

void PinWindowController::layOutAround(bool moveOnly)
{
    const Rect F = contentFrame();
    m_windowSet->layOutRing(F);
    if (!moveOnly) {
        m_content->setGeometry(contentWindow()->rect());
        m_host->setViewport(m_viewport.documentRect(), m_viewport.scale());
        m_host->setGeometry(m_content->rect());
        m_host->setMask(PinContentView::roundedRegion(m_host->size()));
        m_decoration->setGeometry(borderWindow()->rect());
        m_ringInput->setGeometry(borderWindow()->rect());
        m_decoration->update();
    }
    positionControls();
    m_windowSet->layOutResizePanels(F);
    for (int i = 0; i < PinWindowSet::resizePanelCount; ++i)
        m_resizeViews[size_t(i)]->setGeometry(resizeWindow(i)->rect());
    if (!moveOnly)
        showCompositedLook();
    if (isEditing)
        positionChrome();
}

void PinWindowController::placeImageWindow()
{
    const QRect wanted = pinGeometry::windowRect(contentFrame());
    // Qt asks the window system only for a place it does not have already.
    if (contentWindow()->geometry().topLeft() != wanted.topLeft())
        m_requestedPlaces.asked(wanted.topLeft());
    contentWindow()->setGeometry(wanted);
}

void PinWindowController::imageWindowReported(QPoint topLeft)
{
    if (m_isDisposed)
        return;
    // A place we asked for, however late it is reported: the viewport has been there already,
    // and taking it back would move the pin to where it was.
    if (m_requestedPlaces.answers(topLeft)) {
        m_placeAfterGesture.reset();
        return;
    }
    // A window manager that maps a window where its rule says, not where it was asked (i3 puts
    // a floating window's frame there, and the image inside by the frame's border and title):
    // the pin is asked once more to stand where it was made, a capture's pin on its region. A
    // manager that keeps it elsewhere again is followed.
    if (std::exchange(m_mapPlacementDue, false) && !hasGesture()) {
        placeImageWindow();
        return;
    }
    // Never under a dragging pointer: the drag asks for the next place itself.
    if (hasGesture()) {
        m_placeAfterGesture = topLeft;
        return;
    }
    followImageWindow(topLeft);
}

void PinWindowController::gestureEnded()
{
    // Only once the window system has answered the drag's last step: before that, the window
    // manager's choice may be older than the place the drag asked for last. A manager that
    // puts the window elsewhere than asked (openbox keeps a pin resized past the screen's edge
    // inside it) never confirms that step; its own place is its answer when it came after the
    // step, which Qt then holds as the window's place.
    if (!m_placeAfterGesture || hasGesture())
        return;
    if (m_requestedPlaces.awaiting() && contentWindow()->geometry().topLeft() != *m_placeAfterGesture)
        return;
    followImageWindow(*std::exchange(m_placeAfterGesture, std::nullopt));
}

void PinWindowController::followImageWindow(QPoint topLeft)
{
    m_requestedPlaces.clear();
    if (topLeft == pinGeometry::windowRect(contentFrame()).topLeft())
        return;
    const std::optional<DocumentViewport> there = DocumentViewport::make(
        m_viewport.documentRect(), Point{double(topLeft.x()), double(topLeft.y())}, m_viewport.scale());
    if (!there)
        return;
    m_viewport = *there;
    // Qt has the place already; a window manager that rounds it differently is told again.
    placeImageWindow();
    layOutAround(true);
    moved();
}

void PinWindowController::positionControls()
{
    const Rect F = contentFrame();
    std::optional<DisplayScreen> screen = contentScreen();
    const Rect V = screen ? screen->visibleFrame : F;
    m_windowSet->layOutStrip(F, V);
    m_scaleLabel->setPercentage(pinGeometry::percentage(m_viewport.scale()));
    const Size badge{double(m_scaleLabel->width()), double(m_scaleLabel->height())};
    m_windowSet->layOutBadge(F, badge);
    m_scaleLabel->move(0, 0);
}

void PinWindowController::positionChrome()
{
    QWidget* text = m_host->textScroll();
    if (text && isEditing && text->isVisible()) {
        // Both windows as the viewport lays them out, whatever Qt believes of either.
        const Rect F = contentFrame();
        const QPoint imageInRing = pinGeometry::windowRect(F).topLeft()
                                 - pinGeometry::windowRect(pinGeometry::ringFrame(F)).topLeft();
        const QPoint local = text->mapTo(contentWindow(), QPoint(0, 0)) + imageInRing;
        m_decoration->textInputFrame = Rect(local.x(), local.y(), text->width(), text->height());
    } else {
        m_decoration->textInputFrame.reset();
    }
    m_decoration->update();
    if (m_placingChrome || !isEditing) {
        if (!isEditing || captureSuspended)
            chromeWindow()->hide();
        return;
    }
    if (m_isDisposed || captureSuspended || !m_requestedVisible) {
        if (captureSuspended)
            chromeWindow()->hide();
        return;
    }
    m_placingChrome = true;
    m_host->prepareToolbarLayout();
    const EditorHostView::PlacementContext context = m_host->toolbarPlacementContext();
    const Point p = m_document->toolbarPlacement.resolve(context.selection, context.frame);
    const Rect C = contentFrame();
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
    m_placingChrome = false;
}

// --- Stacking and compositing ---

void PinWindowController::showWindow(QWidget* window)
{
    m_windowSet->showOrRaise(window);
}

void PinWindowController::activateControls()
{
    if (!m_requestedVisible || !contentWindow()->isVisible() || m_isDisposed || captureSuspended)
        return;
    m_decoration->editing = isEditing;
    m_decoration->active = isActive || isHovered;
    m_decoration->update();
    const bool compositor = windows().hasCompositor();
    setRingShown(ringDrawsSomething());
    // Without a compositor the panels' faint white would be black; the image's own corners
    // and inner bands still resize then. Where the window manager draws the shadow (KWin), it
    // also paints the panels above every pin: a covered pin's showed as faint bands on the pin
    // above it, so they come only with the pin's ring.
    const bool panelsShown = compositor && (ringCastsShadow() || isActive || isHovered);
    for (QWidget* panel : m_windowSet->resizePanels())
        panel->setVisible(!isEditing && !terminationSuspended && panelsShown && !panel->geometry().isEmpty());
    const bool stripShown = isActive || isHovered || isEditing;
    scaleWindow()->setVisible(stripShown);
    controlsWindow()->setVisible(stripShown);
    // The satellites shown or hidden above, put in their places at once (which asks the
    // window system nothing when they stand there already).
    m_windowSet->restackSatellites();
    if (isEditing)
        showWindow(chromeWindow());
    showCompositedLook();
}

// With a compositor the ring is mostly shadow, through which clicks reach the windows beneath,
// and the resize panels take the presses around the image. Without one the ring's window is
// cut to what it draws, its border and its handles, and takes the presses there (half of each
// handle lies outside the image, its inner corner outside the image's rounded shape): its view
// hands them to the content view, as a resize panel does.
bool PinWindowController::ringLetsClicksThrough() const
{
    return windows().hasCompositor();
}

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

void PinWindowController::setRingShown(bool shown)
{
    m_windowSet->setRingShown(shown, ringLetsClicksThrough());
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
    contentWindow()->setMask(PinContentView::roundedRegion(contentWindow()->size()));
    if (compositor) {
        // The ring is a frame: its window leaves out the image it surrounds, so the
        // compositor blends, and Qt paints and sends, only the band around it.
        const QRect whole = borderWindow()->rect();
        const QRect image = m_decoration->card().toAlignedRect().adjusted(2, 2, -2, -2);
        borderWindow()->setMask(image.isValid() ? QRegion(whole).subtracted(image) : QRegion(whole));
        controlsWindow()->clearMask();
        scaleWindow()->clearMask();
    } else {
        const QRegion ring = m_decoration->solidRegion();
        if (!ring.isEmpty())
            borderWindow()->setMask(ring);
        controlsWindow()->setMask(m_controls->bodyRegion());
        scaleWindow()->setMask(m_scaleLabel->bodyRegion());
        for (QWidget* panel : m_windowSet->resizePanels())
            panel->hide();
    }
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
        chromeWindow()->clearMask();
    else
        chromeWindow()->setMask(roundedWindowMask(QRectF(toolbar->geometry()), toolbar->cornerRadius()));
}

void PinWindowController::updateHover()
{
    if (m_isDisposed)
        return;
    // Not from the frame: a pin covered by a newer one under a still pointer is left while the
    // pointer stays inside its frame, and it would keep its strip and ring for good.
    setHovered(contentWindow()->isVisible() && windows().underPointer(contentWindow()));
}

void PinWindowController::setHovered(bool hovered)
{
    // Asked again with the same answer (the pointer moved on the image, or crossed into another
    // of our windows as a restack moved it): nothing to redraw or restack.
    if (m_isDisposed || hovered == isHovered)
        return;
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
    if (m_document->session.annotations() != m_document->compositor().cachedMarks()) {
        startRestoringRender();
        return;
    }
    m_document->compositor().requestPreview(m_host->visibleMarks(), m_host->previewCompletion());
    if (m_isDisposed || !m_host)
        return;
    m_host->update();
    if (!m_host->refresh())
        return;
    const bool wasVisible = contentWindow()->isVisible();
    if (!wasVisible)
        m_mapPlacementDue = true;
    showWindow(contentWindow());
    activateControls();
    if (!wasVisible && onVisibilityChanged)
        onVisibilityChanged();
}

void PinWindowController::startRestoringRender()
{
    if (m_isRestoringVisibility)
        return;
    m_isRestoringVisibility = true;
    const QUuid generation = QUuid::createUuid();
    m_visibilityGeneration = generation;
    QPointer<PinWindowController> self(this);
    m_document->compositor().requestPreview(
        m_document->session.annotations(), [self, generation](const CompositeRenderer::PreviewResult& result) {
            if (!self || self->m_isDisposed || self->m_visibilityGeneration != generation)
                return;
            self->m_isRestoringVisibility = false;
            if (!self->m_requestedVisible)
                return;
            if (!result.succeeded()) {
                if (self->onDisplayFailure)
                    self->onDisplayFailure(displayFailureMessage);
                return;
            }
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
    m_visibilityGeneration = QUuid::createUuid();
    if (m_isRestoringVisibility) {
        m_document->compositor().cancelPreview();
        m_isRestoringVisibility = false;
    }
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
    return !onRequestActivation || onRequestActivation(m_document->id());
}

bool PinWindowController::bringToFront()
{
    if (isBlocked())
        return false;
    if (onRequestActivation && !onRequestActivation(m_document->id()))
        return false;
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
    std::optional<DisplayScreen> screen = pinGeometry::mostOverlapping(contentFrame(), screens);
    if (!screen && m_environment.mainScreen)
        screen = m_environment.mainScreen();
    if (!screen)
        return;
    const Point origin = pinGeometry::constrainedOrigin(contentFrame(), screen->visibleFrame);
    if (const std::optional<DocumentViewport> moved =
            DocumentViewport::make(m_viewport.documentRect(), origin, m_viewport.scale()))
        apply(*moved);
}

void PinWindowController::dispose()
{
    if (m_isDisposed)
        return;
    m_isDisposed = true;
    m_requestedVisible = false;
    m_visibilityGeneration = QUuid::createUuid();
    m_isRestoringVisibility = false;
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
    orderOutAll(true);
}

} // namespace vorlith
