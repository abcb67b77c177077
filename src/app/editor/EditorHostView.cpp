// EditorHostView: data, construction and wiring, the callbacks, the edit rule of gestures,
// input suspension, the window lifecycle and the content operations the interaction concerns
// share.
// The renderer first: its error type hashes through an unqualified qHash(int) that the tool
// table's qHash(CaptureTool) would hide if that were declared before it.
#include "rendering/AnnotationRenderer.h"

#include "app/editor/EditorHostView.h"

#include "app/base/InterfaceColors.h"
#include "app/base/InterfaceFonts.h"
#include "app/base/LightPalette.h"
#include "app/editor/DiscoveryHintPanel.h"
#include "app/editor/EditorDocument.h"
#include "app/editor/chrome/CaptureHint.h"
#include "app/editor/chrome/CaptureLoupeView.h"
#include "app/editor/chrome/CaptureToolbar.h"
#include "app/editor/chrome/FilledLine.h"
#include "app/editor/chrome/HintExitButton.h"
#include "app/editor/chrome/OverlayChromeShadows.h"
#include "app/editor/chrome/StripLabel.h"
#include "app/editor/chrome/ToolProperties.h"
#include "app/output/OutputService.h"
#include "app/output/feedback/FeedbackCoordinator.h"
#include "platform/x11/X11Pasteboard.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include <cmath>

namespace vorlith {

// The name given to assistive technology for this view; the constructor sets it with
// setAccessibleName.
const QString EditorHostView::accessibilityLabel = QStringLiteral("截图选区");

// The style a tool uses when the document's style table has no entry for it; refresh, shownStyle
// and hasPendingTerminationWork read the table through value() with this as the default.
AnnotationStyle EditorHostView::fallbackStyle()
{
    return AnnotationStyle{.color = RGBA::Red, .width = 2, .opacity = 0.35, .fontSize = 28, .mosaicSize = 16};
}

namespace {

// Same as fallbackStyle except for a font size of 24, the same figure refresh falls back to for
// the marker diameter; restore inserts it when a recovered capture holds no number style.
AnnotationStyle fallbackNumberStyle()
{
    AnnotationStyle style = EditorHostView::fallbackStyle();
    style.fontSize = 24;
    return style;
}

// True for any of Qt's three text-entry widget types, read-only or not; a null widget gives false
// because qobject_cast of null yields null.
bool isTextInput(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget)
        || qobject_cast<const QTextEdit*>(widget);
}

// Editable means one of the three text types and not read-only; any other widget, or null, answers
// false.
bool isEditable(const QWidget* widget)
{
    if (auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (auto* rich = qobject_cast<const QTextEdit*>(widget))
        return !rich->isReadOnly();
    return false;
}

// Leaves any widget that is not one of the three text types untouched.
void setEditable(QWidget* widget, bool editable)
{
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        line->setReadOnly(!editable);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        plain->setReadOnly(!editable);
    else if (auto* rich = qobject_cast<QTextEdit*>(widget))
        rich->setReadOnly(!editable);
}

// The annotation kind the property strip is configured for: select shows the rounded-rectangle
// controls and shape defers to the chosen shape. The return after the switch covers a tool value
// outside the listed cases.
Annotation::Kind shownKind(CaptureTool tool, Shape shapeKind)
{
    switch (tool) {
    case CaptureTool::select: return Annotation::Kind::roundedRectangle;
    case CaptureTool::shape: return shape::annotationKind(shapeKind);
    case CaptureTool::arrow: return Annotation::Kind::arrow;
    case CaptureTool::highlight: return Annotation::Kind::highlight;
    case CaptureTool::pen: return Annotation::Kind::pen;
    case CaptureTool::text: return Annotation::Kind::text;
    case CaptureTool::mosaic: return Annotation::Kind::mosaic;
    case CaptureTool::number: return Annotation::Kind::number;
    }
    return Annotation::Kind::roundedRectangle;
}

} // namespace

// An environment with every hook present, so callers need not call fillDefaults themselves.
EditorHostEnvironment EditorHostEnvironment::standard()
{
    EditorHostEnvironment environment;
    environment.fillDefaults();
    return environment;
}

// Fills only the hooks that are empty, so injected clocks or pointer sources stay in place; the
// constructor calls it again, which makes a default-constructed Environment usable.
void EditorHostEnvironment::fillDefaults()
{
    if (!now)
        now = [] { return Clock::now(); };
    if (!globalPointer)
        globalPointer = [] { return QPointF(QCursor::pos()); };
    if (!modalWindowShown)
        modalWindowShown = [] { return QApplication::activeModalWidget() != nullptr; };
}

// Members are initialised in declaration order, and m_record comes before m_picture, which reads
// the document's image and size through it. Missing output collaborators are replaced here by new
// ones.
EditorHostView::EditorHostView(std::shared_ptr<EditorDocument> record, bool isPinned,
                               std::shared_ptr<OutputService> output, std::shared_ptr<OutputCoordinator> outputs,
                               std::shared_ptr<FeedbackCoordinator> feedback, Environment environment, QWidget* parent)
    : QWidget(parent),
      m_record(std::move(record)),
      m_isPinned(isPinned),
      m_environment(std::move(environment)),
      m_picture(m_record->source().image, m_record->source().geometry.size, InterfaceColors::captureMask()),
      m_output(output ? std::move(output) : std::make_shared<OutputService>(std::make_shared<X11Pasteboard>())),
      m_outputs(outputs ? std::move(outputs) : std::make_shared<OutputCoordinator>()),
      m_outputToast(std::move(feedback))
{
    Q_ASSERT(m_record);
    m_environment.fillDefaults();
    const Size size = m_record->source().geometry.size;
    // The widget takes the document's size rounded to pixels, never below 1×1: a width of 0.4
    // rounds to 0 and becomes 1.
    resize(std::max(1, clampToInt(std::round(size.width))), std::max(1, clampToInt(std::round(size.height))));
    // With this attribute Qt does not clear the background before painting, so the paint path has
    // to cover every pixel it is asked to repaint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events then arrive with no button held, which the loupe and hover tracking rely on.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(accessibilityLabel);
    // The chrome is light whatever the desktop theme: Qt's own controls in it (the strip's
    // fields, the output buttons, the text box, tool tips) take the light palette from here.
    applyLightPalette(*this);
    InterfaceFonts::applyToApplication();

    // Back to front: shadows, pill, toolbar, feedback, output buttons, loupe.
    m_chrome.chromeShadows = new OverlayChromeShadows(this);
    // The shadows span the whole view; the Resize case in event() keeps them that size.
    m_chrome.chromeShadows->setGeometry(rect());
    m_chrome.captureHint = new CaptureHint(this);
    // The pill's exit button takes the same path as Esc, unwinding whatever is in progress first.
    connect(m_chrome.captureHint->exitButton(), &QAbstractButton::clicked, this, [this] { exitCapture(); });
    m_chrome.toolbar = new CaptureToolbar(this);
    // The strip is created without a parent and is handed to the toolbar below with
    // embedProperties.
    m_chrome.properties = new ToolProperties;
    // The callbacks are wired only after both the toolbar and the strip exist, since each wiring
    // function writes into one of them.
    wireToolbar();
    wireProperties();
    buildFeedback();
    m_chrome.loupe = new CaptureLoupeView(this);
    m_chrome.loupe->resize(CaptureLoupeView::loupeWidth, CaptureLoupeView::loupeHeight);

    // Every piece of chrome starts hidden; the refresh at the end of the constructor places what
    // should show.
    m_chrome.toolbar->hide();
    m_chrome.properties->hide();
    m_chrome.toolbar->embedProperties(m_chrome.properties);
    m_chrome.loupe->hide();

    // Each tick of the return monitor runs returnMonitorTick at the environment's interval;
    // stopTimers halts it.
    m_chrome.returnTimer.setInterval(m_environment.returnTick);
    connect(&m_chrome.returnTimer, &QTimer::timeout, this, [this] { returnMonitorTick(); });
    // The hover hint fires once per start, after the environment's delay.
    m_chrome.hoverHintTimer.setSingleShot(true);
    m_chrome.hoverHintTimer.setInterval(m_environment.hoverHintDelay);
    connect(&m_chrome.hoverHintTimer, &QTimer::timeout, this, [this] { hoverHintFired(); });
    // The chrome stands where it belongs from the first picture on.
    refresh();
}

// Callbacks are cleared before the timers stop and the output ends, so nothing these steps set off
// can call back into the view.
EditorHostView::~EditorHostView()
{
    // The chrome outlives this body (children go in QWidget's destructor, and a pin's toolbar
    // lives in the pin's window): a bar hidden mid-drag ends its drag then, and must not
    // reach a view that is half gone.
    unwireChrome();
    stopTimers();
    // An output that outlives its view would hold the application's one output permit and the
    // document's lock for good.
    m_compositionTask.cancel();
    // Ending with false reports the session's output as not succeeded.
    finishSessionOutput(false);
    // A view that is its own window installed the filter on itself, and that needs no removal
    // while it is being destroyed.
    if (m_observedWindow && m_observedWindow != this)
        m_observedWindow->removeEventFilter(this);
}

namespace {

// A callback for the chrome that calls into the view while it exists and does nothing after.
template <typename Call> auto whileAlive(EditorHostView* view, Call call)
{
    // The QPointer only observes the view; once the view is destroyed it becomes null and the call
    // is skipped. The generic parameter pack lets one helper fit callbacks of any signature.
    return [self = QPointer<EditorHostView>(view), call](auto&&... args) {
        if (self)
            call(*self, std::forward<decltype(args)>(args)...);
    };
}

} // namespace

void EditorHostView::wireToolbar()
{
    CaptureToolbar* toolbar = m_chrome.toolbar;
    // Tool keys and the pin button both end in performTool; the pin button sends the fixed key
    // "pin".
    toolbar->onAction = whileAlive(this, [](EditorHostView& v, const QString& key) { v.performTool(key); });
    toolbar->onPin = whileAlive(this, [](EditorHostView& v) { v.performTool(QStringLiteral("pin")); });
    // Unlike the others, this callback returns a value: when the view is gone it answers false, so
    // the toolbar does not begin a drag.
    toolbar->onDragBegan = [self = QPointer<EditorHostView>(this)](const QMouseEvent&) {
        return self && self->beginToolbarDrag();
    };
    toolbar->onDragged = whileAlive(this, [](EditorHostView& v, const QMouseEvent&) { v.dragToolbar(); });
    toolbar->onDragEnded = whileAlive(this, [](EditorHostView& v, const QMouseEvent&) { v.endToolbarDrag(); });
    toolbar->onHover = whileAlive(this, [](EditorHostView& v) { v.hoverToolbar(); });
    toolbar->onHoverEnded = whileAlive(this, [](EditorHostView& v) { v.toolbarHoverEnded(); });
    // The buttons are rebuilt only when the toolbar's pinned mode differs from this view's.
    if (toolbar->isPinnedEditing != m_isPinned) {
        toolbar->isPinnedEditing = m_isPinned;
        toolbar->rebuildButtons();
    }
}

void EditorHostView::wireProperties()
{
    ToolProperties* strip = m_chrome.properties;
    // Both callbacks reach changeStyle; the last argument tells a committing change (false) from a
    // preview (true).
    strip->onChange = whileAlive(this, [](EditorHostView& v, const AnnotationStyle& style, Annotation::Kind kind) {
        v.changeStyle(style, kind, false);
    });
    strip->onPreview = whileAlive(this, [](EditorHostView& v, const AnnotationStyle& style, Annotation::Kind kind) {
        v.changeStyle(style, kind, true);
    });
    strip->onShapeChoice = whileAlive(this, [](EditorHostView& v, Annotation::Kind kind) { v.chooseShape(kind); });
    strip->onNumberChange = whileAlive(this, [](EditorHostView& v, int number) { v.changeNumber(number); });
    strip->onDiameterChange = whileAlive(this, [](EditorHostView& v, double diameter) { v.changeDiameter(diameter); });
    // A value the strip rejects is reported in the feedback label.
    strip->onValidationFailure =
        whileAlive(this, [](EditorHostView& v, const QString& message) { v.showFeedback(message); });
    strip->onReturnToCanvas = whileAlive(this, [](EditorHostView& v) { v.returnToCanvas(); });
}

// Empties every callback wireToolbar and wireProperties set, so chrome that outlives the view,
// such as a pin's toolbar in another window, cannot call into it.
void EditorHostView::unwireChrome()
{
    CaptureToolbar* toolbar = m_chrome.toolbar;
    toolbar->onAction = {};
    toolbar->onPin = {};
    toolbar->onDragBegan = {};
    toolbar->onDragged = {};
    toolbar->onDragEnded = {};
    toolbar->onHover = {};
    toolbar->onHoverEnded = {};
    ToolProperties* strip = m_chrome.properties;
    strip->onChange = {};
    strip->onPreview = {};
    strip->onShapeChoice = {};
    strip->onNumberChange = {};
    strip->onDiameterChange = {};
    strip->onValidationFailure = {};
    strip->onReturnToCanvas = {};
}

void EditorHostView::buildFeedback()
{
    // A word-wrapped label with white text on the feedback colour; autoFillBackground is needed
    // for the Window colour to be painted at all.
    m_chrome.feedback = new QLabel(this);
    QLabel* label = m_chrome.feedback;
    label->setWordWrap(true);
    label->setFont(InterfaceFonts::system(12));
    label->setAutoFillBackground(true);
    label->setContentsMargins(8, 4, 8, 4);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, InterfaceColors::feedbackBody());
    palette.setColor(QPalette::WindowText, InterfaceColors::white());
    label->setPalette(palette);
    label->hide();

    // Both output buttons start hidden; each click goes to its own handler.
    m_chrome.cancelOutputButton = new QPushButton(QStringLiteral("取消输出"), this);
    m_chrome.cancelOutputButton->hide();
    m_chrome.retryButton = new QPushButton(QStringLiteral("重试"), this);
    m_chrome.retryButton->hide();
    connect(m_chrome.cancelOutputButton, &QAbstractButton::clicked, this, [this] { cancelOutput(); });
    connect(m_chrome.retryButton, &QAbstractButton::clicked, this, [this] { retryOutput(); });
}

// --- State queries ---

bool EditorHostView::mayInteract() const
{
    // An absent canInteract permits input; otherwise the owner decides.
    return !canInteract || canInteract();
}

bool EditorHostView::outputBusy() const
{
    return m_output->isBusy();
}

bool EditorHostView::busy() const
{
    // Busy while an output runs, while the session holds its output lock, or while input is
    // suspended; refresh then disables the toolbar and the strip's controls.
    return outputBusy() || m_record->session.isOutputLocked() || m_suspension.inputSuspended;
}

bool EditorHostView::hasDocument() const
{
    // False before a selection has produced a document; viewDidMoveToWindow only places the loupe
    // at the pointer in that state.
    return m_record->session.document().has_value();
}

void EditorHostView::setEditingEnabled(bool enabled)
{
    // The refresh brings the chrome up to date with the new mode.
    m_isEditingEnabled = enabled;
    refresh();
}

QWidget* EditorHostView::textScroll() const
{
    // The text editor doubles as its own scroll view, so this is the same widget as the editor
    // while one is open.
    return m_text.textScroll;
}

void EditorHostView::setGesture(std::optional<EditorGesture> gesture)
{
    // A pin move only moves the owner's window through onPinMoved and changes no content, so it
    // opens no edit; every other gesture opens a gesture edit on the session.
    m_pointer.gesture = std::move(gesture);
    if (m_pointer.gesture && !std::holds_alternative<gesture::PinMove>(*m_pointer.gesture))
        m_record->session.beginEdit(EditorSession::EditKind::gesture);
}

bool EditorHostView::hasActiveTextInput() const
{
    // Text input counts as active when a text box is open here, or when a text field has focus in
    // this view's window or in the toolbar's window, which may be a different one.
    if (m_text.textEditor)
        return true;
    if (isTextInput(window()->focusWidget()))
        return true;
    return isTextInput(m_chrome.toolbar->window()->focusWidget());
}

bool EditorHostView::hasPendingTerminationWork() const
{
    // Pending work exists only with a document: an output in flight, a selection or mark list that
    // differs from the document's committed content, or text typed in the open editor that is not
    // yet on its mark.
    const EditorSession& session = m_record->session;
    const std::optional<CaptureDocument>& document = session.document();
    if (!document)
        return false;
    if (document->isPendingOutput())
        return true;
    const std::optional<Rect> selection = session.selection();
    if (!selection || *selection != document->content().selection
        || session.annotations() != document->content().annotations)
        return true;
    if (!m_text.textEditor)
        return false;
    // Newlines are normalised first, so a change of line-ending style alone does not count as
    // unsaved text.
    const QString text = AnnotationRenderer::normalizedNewlines(m_text.textEditor->toPlainText());
    const auto& marks = session.annotations();
    const auto mark = m_text.editingID
        ? std::find_if(marks.begin(), marks.end(), [&](const Annotation& a) { return a.id == *m_text.editingID; })
        : marks.end();
    // With no mark behind the editor, the text counts only when it holds more than whitespace: "
    // \n" is not work, "a" is.
    if (mark == marks.end())
        return !text.trimmed().isEmpty();
    if (mark->text != text)
        return true;
    // The mark's style is compared with the text tool's current style, which is also what a commit
    // would give it.
    const AnnotationStyle committed = m_record->styles.value(CaptureTool::text, fallbackStyle());
    return mark->style != committed;
}

// --- Transform ---

void EditorHostView::setViewScale(double scale)
{
    // The assertion stops debug builds; in release builds a zero, negative, NaN or infinite scale
    // is ignored and nothing changes.
    Q_ASSERT(std::isfinite(scale) && scale > 0);
    if (!(std::isfinite(scale) && scale > 0))
        return;
    // This floor affects only positive scales below 0.001.
    m_viewScale = std::max(scale, 0.001);
    // Clearing the shown rectangle makes the view show the whole document again.
    m_shown.reset();
    const Size size = m_record->source().geometry.size;
    resize(std::max(1, clampToInt(std::round(size.width * m_viewScale))),
           std::max(1, clampToInt(std::round(size.height * m_viewScale))));
    setNeedsDisplay();
}

// Besides the rectangle and scale themselves, the scaled size must be finite: a very large
// rectangle times a large scale can overflow to infinity, and that is refused too.
bool EditorHostView::setViewport(const Rect& shown, double scale)
{
    const Rect r = shown.standardized();
    const double width = r.width() * scale;
    const double height = r.height() * scale;
    if (!r.isFinite() || r.isEmpty() || !std::isfinite(scale) || !(scale > 0) || !std::isfinite(width)
        || !std::isfinite(height))
        return false;
    m_viewScale = scale;
    m_shown = r;
    resize(std::max(1, clampToInt(std::round(width))), std::max(1, clampToInt(std::round(height))));
    setNeedsDisplay();
    return true;
}

double EditorHostView::viewScale() const
{
    return m_viewScale;
}

QTransform EditorHostView::documentToView() const
{
    // With no viewport the map is a uniform scale from the origin.
    if (!m_shown)
        return QTransform::fromScale(m_viewScale, m_viewScale);
    // The shown rectangle fills the widget exactly: a pin's window is sized by rounding its
    // corners to pixels, up to one pixel off the scaled size, and a row or column the image
    // left out kept what the window's buffer held before (a strip of an earlier, larger zoom
    // along the edge). The stretch is below a pixel across the whole window.
    const double sx = width() > 0 ? width() / m_shown->width() : m_viewScale;
    const double sy = height() > 0 ? height() / m_shown->height() : m_viewScale;
    QTransform transform = QTransform::fromScale(sx, sy);
    // The translation acts before the scale, so a point p maps to (p − origin) × s: with origin
    // (100, 50) and s = 2, (110, 60) becomes (20, 20).
    transform.translate(-m_shown->minX(), -m_shown->minY());
    return transform;
}

Rect EditorHostView::bounds() const
{
    // This is the document area in view: the viewport when one is set, otherwise the whole source
    // image.
    if (m_shown)
        return *m_shown;
    const Size size = m_record->source().geometry.size;
    return Rect(0, 0, size.width, size.height);
}

Rect EditorHostView::toView(const Rect& documentRect) const
{
    // The mapped rectangle is the axis-aligned box of the transformed corners.
    return toRect(documentToView().mapRect(toQRectF(documentRect)));
}

// --- Suspension ---

void EditorHostView::setInputSuspended(bool suspended)
{
    // Repeated calls with the same value are ignored, so the saved responder is not overwritten by
    // a second suspend.
    if (suspended == m_suspension.inputSuspended)
        return;
    if (suspended) {
        m_suspension.inputSuspended = true;
        stopTimers();
        orderOutDiscoveryPanel();
        m_chrome.hoverHintVisible = false;
        // The strip's unfinished input is kept before focus leaves it, and restoreInputDraft
        // brings it back on resume.
        m_chrome.properties->preserveInputDraft();
        QWidget* responder = window()->focusWidget();
        m_suspension.suspendedResponder = responder;
        // Only a text field is made read-only; its earlier editability is recorded so that
        // resuming does not make an already read-only field editable.
        m_suspension.suspendedFieldEditor = isTextInput(responder) ? responder : nullptr;
        m_suspension.suspendedEditorWasEditable = responder && isEditable(m_suspension.suspendedFieldEditor);
        if (m_suspension.suspendedFieldEditor)
            setEditable(m_suspension.suspendedFieldEditor, false);
        if (m_text.textEditor)
            m_text.textEditor->setReadOnly(true);
        if (responder)
            responder->clearFocus();
        // Keys held when input stops would never see their release, so they are all let go here.
        releaseAllKeys();
        refresh();
        return;
    }
    m_suspension.inputSuspended = false;
    // Resuming undoes each step in turn: the field's editability, the open text box's read-only
    // state, then the focus.
    if (m_suspension.suspendedFieldEditor)
        setEditable(m_suspension.suspendedFieldEditor, m_suspension.suspendedEditorWasEditable);
    m_suspension.suspendedFieldEditor = nullptr;
    if (m_text.textEditor)
        m_text.textEditor->setReadOnly(false);
    if (m_suspension.suspendedResponder)
        m_suspension.suspendedResponder->setFocus(Qt::OtherFocusReason);
    m_suspension.suspendedResponder = nullptr;
    // A refresh that ends in the view's destruction stops the resume here, before the draft is
    // restored.
    if (!refresh())
        return;
    m_chrome.properties->restoreInputDraft();
    startToolbarReturnMonitor();
}

bool EditorHostView::prepareForExternalAction()
{
    // External actions are refused while input is suspended, an output runs or is locked, or a
    // gesture is in progress; strip fields and typed text are then committed in that order, and
    // any failure refuses.
    if (m_suspension.inputSuspended || outputBusy() || m_record->session.isOutputLocked() || hasGesture())
        return false;
    if (!m_chrome.properties->flushPendingInputs())
        return false;
    return commitText();
}

void EditorHostView::cancelPinMove()
{
    // Only a pin move is cancelled; any other gesture is left as it is.
    if (!m_pointer.gesture || !std::holds_alternative<gesture::PinMove>(*m_pointer.gesture))
        return;
    m_pointer.gesture.reset();
    // The owner hears onPinMoveEnded(true) only when it heard the move begin, and the flag is
    // cleared first so a nested call cannot report the move twice.
    if (m_pointer.pinMoveStarted) {
        m_pointer.pinMoveStarted = false;
        if (!notify(onPinMoveEnded, true))
            return;
    }
    m_pointer.pinMoveStarted = false;
    // The cursor is set only if the view survived the refresh.
    if (refresh())
        setCursor(Qt::OpenHandCursor);
}

void EditorHostView::restore(const RecoveredCapture& saved)
{
    // Session, draft flag, tool, styles and shape all come from the recovered capture; an absent
    // number style is filled in so marker sizing always has a style to read.
    EditorDocument& record = *m_record;
    record.session.restore(saved.document);
    record.saveDraft = saved.saveDraft;
    record.tool = saved.tool;
    record.styles = saved.styles;
    record.shapeKind = saved.shapeKind;
    if (!record.styles.contains(CaptureTool::number))
        record.styles.insert(CaptureTool::number, fallbackNumberStyle());
    record.selectedMarkID = saved.selectedMarkID;
    // The property strip is open for every tool except select.
    m_chrome.propertiesOpen = record.tool != CaptureTool::select;
    renderMarks();
}

// --- Content operations ---

std::vector<Annotation> EditorHostView::visibleMarks() const
{
    // The mark being edited as text is left out because the text box shows it; the composite would
    // draw it twice otherwise.
    std::vector<Annotation> marks = m_record->session.annotations();
    if (m_text.editingID)
        std::erase_if(marks, [&](const Annotation& a) { return a.id == *m_text.editingID; });
    return marks;
}

CompositeRenderer::PreviewCompletion EditorHostView::previewCompletion()
{
    // The completion holds the view weakly, so a preview finishing after the view is gone does
    // nothing.
    return [self = QPointer<EditorHostView>(this)](const CompositeRenderer::PreviewResult& result) {
        if (!self)
            return;
        // A failed render shows a message first; if the view does not survive showing it, no
        // redraw is attempted.
        if (!result.succeeded() && !self->showFeedback(QStringLiteral("图片处理失败，请撤销本次修改或重试。")))
            return;
        self->setNeedsDisplay();
    };
}

// The preview is requested before the refresh, and the weak pointer tells whether the request left
// the view alive.
bool EditorHostView::renderMarks()
{
    const QPointer<EditorHostView> self(this);
    m_record->compositor().requestPreview(visibleMarks(), previewCompletion());
    return self && refresh();
}

// A commit needs a non-empty selection. The copy is committed first, and the document's memory
// gate, when present, decides on it before the live session changes.
bool EditorHostView::commitContent()
{
    EditorSession& session = m_record->session;
    const std::optional<Rect> selection = session.selection();
    if (!selection || selection->isEmpty())
        return false;
    // Committing a copy keeps the live session untouched if the commit fails or the gate refuses.
    EditorSession trial = session;
    if (!trial.commit())
        return false;
    if (m_record->canCommitSession) {
        const QPointer<EditorHostView> self(this);
        const bool allowed = m_record->canCommitSession(trial);
        if (!self)
            return false;
        if (!allowed) {
            // A refusal drops the open edit on the live session, redraws the content from before
            // it and explains why; the caller gets false.
            m_record->session.cancelEdit();
            if (renderMarks())
                showFeedback(QStringLiteral("内存预算不足，本次修改未提交，已有内容已保留。"));
            return false;
        }
    }
    // Only an accepted trial replaces the session, and the owner is told of the change after the
    // new content is rendered.
    m_record->session = std::move(trial);
    if (renderMarks())
        notify(onContentChanged);
    return true;
}

void EditorHostView::restoreContent()
{
    // The open edit is discarded and the content from before it is drawn again.
    m_record->session.cancelEdit();
    renderMarks();
}

std::optional<Annotation> EditorHostView::selectedMarker() const
{
    // Only a selected numbered marker counts; a selected mark of any other kind, or an id no
    // longer present, gives nothing.
    if (!m_record->selectedMarkID)
        return std::nullopt;
    for (const Annotation& mark : m_record->session.annotations())
        if (mark.id == *m_record->selectedMarkID)
            return mark.kind == Annotation::Kind::number ? std::optional<Annotation>(mark) : std::nullopt;
    return std::nullopt;
}

AnnotationStyle EditorHostView::shownStyle(const std::optional<Annotation>& marker) const
{
    // With the number tool and a selected marker, the strip shows that marker's own style rather
    // than the tool's.
    if (m_record->tool == CaptureTool::number && marker)
        return marker->style;
    return m_record->styles.value(m_record->tool, fallbackStyle());
}

bool EditorHostView::refresh()
{
    EditorDocument& record = *m_record;
    const bool isBusy = busy();
    const std::optional<CaptureDocument>& document = record.session.document();
    m_chrome.toolbar->refresh(record.tool, document && !document->undoStack().empty(),
                              document && !document->redoStack().empty(), isBusy);
    m_chrome.toolbar->setShapeKind(shape::annotationKind(record.shapeKind));

    const std::optional<Annotation> marker = selectedMarker();
    // The diameter is the selected marker's width, else the number style's font size, else 24.
    // Example: a marker 30 points wide gives 30; with none selected and a number style of size 24,
    // 24.
    const double diameter = marker ? marker->bounds().width()
        : record.styles.contains(CaptureTool::number) ? record.styles.value(CaptureTool::number).fontSize
                                                      : 24;
    m_chrome.properties->setNumberContext(record.session.nextNumber(),
                                          marker ? std::optional<int>(marker->number) : std::nullopt, diameter);
    m_chrome.properties->configure(record.tool, shownKind(record.tool, record.shapeKind), shownStyle(marker));
    // While busy every direct child of the strip is disabled except labels and separator lines,
    // which carry no input.
    for (QWidget* child : m_chrome.properties->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!qobject_cast<StripLabel*>(child) && !qobject_cast<FilledLine*>(child))
            child->setEnabled(!isBusy);
    }
    // The answer is setNeedsDisplay's, false when the view did not survive the redraw.
    return setNeedsDisplay();
}

// --- Window lifecycle ---

bool EditorHostView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    // Both a new parent and being shown can put the view in a different window, so both re-check
    // which window to observe.
    case QEvent::Show:
        viewDidMoveToWindow();
        break;
    case QEvent::Resize:
        m_chrome.chromeShadows->setGeometry(rect());
        layoutTextEditor(); // a zoomed pin: child widgets do not scale by themselves
        break;
    case QEvent::ShortcutOverride:
        // A shortcut the view claims is accepted here, which keeps the application's shortcuts
        // from acting on it.
        if (performKeyEquivalent(static_cast<QKeyEvent*>(event)))
            return true;
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool EditorHostView::eventFilter(QObject* watched, QEvent* event)
{
    // Only the observed window's deactivation and closing are acted on; every event still passes
    // on unchanged.
    if (watched == m_observedWindow) {
        if (event->type() == QEvent::WindowDeactivate)
            windowResignedKey();
        else if (event->type() == QEvent::Close)
            ownerWindowClosing();
    }
    return QWidget::eventFilter(watched, event);
}

void EditorHostView::viewDidMoveToWindow()
{
    // The condition reads as (has parent or visible): a hidden view without a parent observes no
    // window.
    QWidget* current = parentWidget() || isVisible() ? window() : nullptr;
    if (current == m_observedWindow)
        return;
    if (m_observedWindow)
        m_observedWindow->removeEventFilter(this);
    m_observedWindow = current;
    if (current) {
        current->installEventFilter(this);
        // On a capture overlay with no selection yet, the loupe is placed at the pointer at once,
        // in document points through the inverse of the view transform.
        if (!m_isPinned && !hasDocument()) {
            const QPointF local = mapFromGlobal(m_environment.globalPointer());
            updateLoupe(toPoint(documentToView().inverted().map(local)), false);
        }
        return;
    }
    // With no window left, timers, the discovery panel, the hover hint and held keys are all
    // cleared.
    stopTimers();
    orderOutDiscoveryPanel();
    m_chrome.hoverHintVisible = false;
    releaseAllKeys();
}

void EditorHostView::windowResignedKey()
{
    // Losing key status can hide key releases, and an unfinished pin move is cancelled along with
    // them.
    releaseAllKeys();
    cancelPinMove();
}

void EditorHostView::ownerWindowClosing()
{
    stopTimers();
    orderOutDiscoveryPanel();
    // Pending output feedback for this view is dropped as its window closes.
    m_outputToast.coordinator->removePending(m_outputToast.owner);
}

// Nothing the view draws changes with its focus, so QWidget's handlers, which repaint the whole
// widget, are not called: on a capture overlay that would be a second full-screen frame right
// after the first, when the overlay becomes key (and another on every Alt+Tab).
void EditorHostView::focusInEvent(QFocusEvent* event)
{
    event->accept();
}

void EditorHostView::focusOutEvent(QFocusEvent* event)
{
    event->accept();
    // Losing focus releases held keys, since their release events will not reach this view.
    resignFirstResponder();
}

void EditorHostView::resignFirstResponder()
{
    releaseAllKeys();
}

void EditorHostView::stopTimers()
{
    m_chrome.returnTimer.stop();
    // Clearing the token with the timer stops the return monitor entirely; the hover hint is
    // cancelled as well.
    m_chrome.returnToken.reset();
    cancelHoverHint();
}

void EditorHostView::releaseAllKeys()
{
    // The input policy keeps which keys count as held.
    m_inputPolicy.releaseAllKeys();
}

} // namespace vorlith
