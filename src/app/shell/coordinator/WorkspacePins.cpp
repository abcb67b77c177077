/*
 * Adapts a shared PinWorkspace to the coordinator's CoordinatorPins interface, mostly by
 * forwarding each call to the workspace. `connect` reshapes the coordinator's callbacks into the
 * workspace's hook signatures. `pins` flattens each workspace entry into a PinState snapshot.
 * Capture leases wrap a CapturePreparationLease behind the abstract CaptureLease, so the
 * coordinator never sees the workspace type.
 */
#include "app/shell/coordinator/WorkspacePins.h"

#include "app/editor/EditorDocument.h"
#include "app/editor/EditorHostView.h"
#include "app/editor/chrome/ToolProperties.h"
#include "app/output/OutputService.h"
#include "app/pins/CapturePreparationLease.h"
#include "app/pins/PinWindowController.h"
#include "app/pins/PinWorkspace.h"

namespace vorlith {

namespace {

// Owns a CapturePreparationLease built on the workspace for as long as the coordinator holds the
// returned lease, and passes `restore` and `hidVisibleWindow` straight to it.
class WorkspaceCaptureLease final : public CoordinatorPins::CaptureLease {
public:
    explicit WorkspaceCaptureLease(PinWorkspace& workspace) : m_lease(workspace) {}
    void restore() override { m_lease.restore(); }
    bool hidVisibleWindow() const override { return m_lease.hidVisibleWindow(); }

private:
    CapturePreparationLease m_lease;
};

} // namespace

WorkspacePins::WorkspacePins(std::shared_ptr<PinWorkspace> workspace, MakeHost makeHost)
    : m_workspace(std::move(workspace)), m_makeHost(std::move(makeHost))
{
    // The workspace keeps its own copy of the factory, so the editors of pins it adds are built by
    // the coordinator's collaborators.
    m_workspace->makeHost = m_makeHost;
}

WorkspacePins::~WorkspacePins() = default;

void WorkspacePins::connect(Callbacks callbacks)
{
    m_workspace->onChanged = callbacks.onChanged;
    m_workspace->onDisplayFailure = callbacks.onDisplayFailure;
    auto closed = callbacks.onClosed;
    // The coordinator is told only the closed document's id. Nothing is reported when the callback
    // is empty or the document is null.
    m_workspace->onClosed = [closed](std::shared_ptr<EditorDocument> document) {
        if (closed && document)
            closed(document->id());
    };
    auto success = callbacks.onOutputSuccess;
    // The host view the workspace passes is dropped, so the coordinator receives only the message.
    // An empty callback makes this hook do nothing.
    m_workspace->onOutputSuccess = [success](const QString& message, EditorHostView*) {
        if (success)
            success(message);
    };
}

bool WorkspacePins::add(std::shared_ptr<EditorDocument> document, const Point& near,
                        const std::vector<QUuid>& batchEarlier)
{
    return m_workspace->add(std::move(document), near, batchEarlier);
}

int WorkspacePins::limit() const
{
    return PinWorkspace::maximumPins;
}

bool WorkspacePins::holdsKeyboardWork(const EditorHostView& host)
{
    const ToolProperties* strip = host.properties();
    // True if any one condition holds: suspended input, busy or locked output, a gesture or
    // toolbar drag, active text input, or a property strip with invalid input. The strip is
    // checked only when the host has one.
    return host.inputSuspended() || host.output().isBusy() || host.record().session.isOutputLocked() || host.hasGesture()
        || host.isDraggingToolbar() || host.hasActiveTextInput() || (strip && strip->hasInvalidInput());
}

std::vector<CoordinatorPins::PinState> WorkspacePins::pins() const
{
    std::vector<PinState> states;
    for (const PinWorkspace::Entry& entry : m_workspace->windows()) {
        const PinWindowController* pin = entry.controller;
        // Entries without a controller are skipped, so the result can be shorter than `windows()`.
        if (!pin)
            continue;
        PinState state;
        state.documentID = entry.id;
        state.visible = pin->contentWindow() && pin->contentWindow()->isVisible();
        state.restoringVisibility = pin->isRestoringVisibility();
        state.outputLocked = pin->document().session.isOutputLocked();
        // A pin without a host leaves its output, keyboard, termination and drag fields as
        // PinState initialises them.
        if (const EditorHostView* host = pin->host()) {
            state.outputBusy = host->output().isBusy();
            state.holdsKeyboardWork = holdsKeyboardWork(*host);
            state.pendingTerminationWork = host->hasPendingTerminationWork();
            state.dragging = host->hasGesture() || host->isDraggingToolbar();
        }
        states.push_back(state);
    }
    return states;
}

std::optional<QUuid> WorkspacePins::activeEditor() const
{
    return m_workspace->activeEditor();
}

bool WorkspacePins::hasGesture() const
{
    return m_workspace->hasGesture();
}

bool WorkspacePins::settleForCapture()
{
    return m_workspace->settleForCapture();
}

void WorkspacePins::toggleVisibility()
{
    m_workspace->toggleVisibility();
}

void WorkspacePins::constrainToAvailableScreens()
{
    for (const PinWorkspace::Entry& entry : m_workspace->windows()) {
        if (entry.controller)
            entry.controller->constrainToAvailableScreens();
    }
}

QSet<quint32> WorkspacePins::contentWindowIDs() const
{
    return m_workspace->contentWindowIDs();
}

std::unique_ptr<CoordinatorPins::CaptureLease> WorkspacePins::beginCaptureLease()
{
    return std::make_unique<WorkspaceCaptureLease>(*m_workspace);
}

void WorkspacePins::setTerminationSuspended(bool suspended)
{
    for (const PinWorkspace::Entry& entry : m_workspace->windows()) {
        if (entry.controller)
            entry.controller->setTerminationSuspended(suspended);
    }
}

void WorkspacePins::remove(const QUuid& documentID)
{
    m_workspace->remove(documentID);
}

bool WorkspacePins::locate(const QUuid& documentID)
{
    PinWindowController* pin = m_workspace->pin(documentID);
    // An unknown id returns false, so the caller can tell that nothing was located.
    if (!pin)
        return false;
    // A disposed pin is not shown but is still offered `bringToFront`. The keyboard follows only
    // when `bringToFront` reports success.
    if (!pin->isDisposed())
        pin->show(); // show() also records the pin as requested visible
    // The user comes back to it: the keyboard comes too (the review that asked had it, and
    // left it where the server put it). A pin still waiting for its picture takes it when it
    // shows, as a window manager gives a new window the keyboard.
    if (pin->bringToFront())
        pin->makeKey();
    return true;
}

} // namespace vorlith
