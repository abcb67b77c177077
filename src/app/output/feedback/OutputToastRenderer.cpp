/*
 * Shows the floating toast that follows one output request: a progress panel with a cancel button
 * that appears after a delay, then a success that goes away by itself, a failure that offers retry
 * or details, or a standalone notice. m_requestID tracks the current request, and the per-request
 * calls ignore any other id. begin remembers the anchor's display. show stores a Presentation, and
 * layOut builds or reuses the panel on that display's screen. The single pending timer, m_delay,
 * is replaced or cancelled at each step. dismiss lets go of the panel and fades it out when it
 * can.
 */
#include "app/output/feedback/OutputToastRenderer.h"

#include "app/base/InterfaceColors.h"
#include "app/base/InterfaceFonts.h"
#include "app/base/LightPalette.h"
#include "app/base/YUpSpace.h"
#include "app/base/panel/PanelWindow.h"
#include "app/output/feedback/OutputToastLayout.h"
#include "app/output/feedback/OutputToastSurface.h"
#include "app/output/feedback/ToastSymbolView.h"
#include "app/output/feedback/ToastText.h"
#include "core/Async.h"
#include "platform/FloatingWindows.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegion>
#include <QVBoxLayout>

#include <cmath>

namespace vorlith {

namespace {

// Rounds each edge on its own and takes the size from the rounded edges, so rects that touch stay
// touching; e.g. minX 10.4 and maxX 30.6 give x 10 and width 21.
QRect toPixels(const Rect& r)
{
    const int x = clampToInt(std::round(r.minX()));
    const int y = clampToInt(std::round(r.minY()));
    return QRect(x, y, clampToInt(std::round(r.maxX())) - x, clampToInt(std::round(r.maxY())) - y);
}

QString buttonStyle()
{
    const QColor ink = InterfaceColors::ink();
    return QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 6px; padding: 0; }"
                          "QPushButton:pressed { background: %4; }")
        .arg(ink.name(), InterfaceColors::panelBody().name(), InterfaceColors::groupBorder().name(),
             InterfaceColors::hover().name());
}

} // namespace

OutputToastRenderer::OutputToastRenderer(ToastEnvironment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment))
{
    // Without FloatingWindows nothing reports compositor changes, and applyCompositing then always
    // treats the screen as composited.
    if (m_environment.windows)
        connect(m_environment.windows.get(), &FloatingWindows::compositorChanged, this, [this] {
            // The mask and the shadows depend on it; lay the panel out again.
            if (m_panel && m_presentation)
                reshow();
        });
}

// The delay's task is stopped first. The panel is created without a parent, so it and the details
// window are deleted here by hand.
OutputToastRenderer::~OutputToastRenderer()
{
    cancelDelay();
    delete m_panel.data();
    delete m_detailsWindow.data();
}

void OutputToastRenderer::cancelDelay()
{
    m_delay.cancel();
    m_delay = TaskHandle();
}

// Only one delay runs at a time, since starting one cancels the last. The task holds a QPointer
// and the request id. After the sleep it does nothing if the renderer is gone, a stop was asked,
// or another request has taken over; dismiss clears the id, so that also counts. Otherwise it
// calls `then` with the id.
void OutputToastRenderer::startDelay(std::chrono::milliseconds duration, const QUuid& id,
                                     void (OutputToastRenderer::*then)(const QUuid&))
{
    cancelDelay();
    m_delay = TaskHandle::spawn([self = QPointer(this), duration, id, then](std::stop_token stop) -> QCoro::Task<> {
        auto wait = sleepFor(duration, stop);
        co_await wait;
        if (stop.stop_requested() || !self || self->m_requestID != id)
            co_return;
        (self.data()->*then)(id);
    });
}

// Opens the panel in its progress form only once progressDelay has passed, so short requests never
// show it; it uses the newest m_labelText.
void OutputToastRenderer::showProgressAfterDelay(const QUuid&)
{
    show(m_labelText, true, QStringLiteral("取消"), m_cancelAction, false, false);
}

void OutputToastRenderer::dismissIfCurrent(const QUuid&)
{
    dismiss();
}

// nullopt when no screen contains the point, or when the screen found carries no display number.
std::optional<quint32> OutputToastRenderer::displayUnder(const Point& point) const
{
    const std::optional<DisplayScreen> screen = m_environment.screens.screenAt(point);
    return screen ? screen->displayNumber : std::nullopt;
}

void OutputToastRenderer::begin(const QUuid& id, const Point& anchor, const QString& message, std::function<void()> cancel)
{
    // A request begun again (after a suspension) stays on its display.
    std::optional<std::optional<quint32>> remembered;
    // The nested optional tells "nothing remembered" apart from a remembered display that was
    // itself unknown (nullopt).
    if (m_requestID == id)
        remembered = m_originDisplayID;
    // dismiss clears m_requestID, which is why the id is compared before this call and set again
    // after it.
    dismiss();
    m_requestID = id;
    m_anchor = anchor;
    m_originDisplayID = remembered ? *remembered : displayUnder(anchor);
    m_labelText = message;
    m_cancelAction = std::move(cancel);
    // Nothing is shown yet: the panel appears only if the request is still current when
    // progressDelay ends.
    startDelay(m_environment.timing.progressDelay, id, &OutputToastRenderer::showProgressAfterDelay);
}

void OutputToastRenderer::progress(const QUuid& id, const QString& message)
{
    if (m_requestID != id)
        return;
    m_labelText = message;
    // Before the panel exists only the text changes, so the panel opens with the newest.
    if (m_panel)
        show(message, true, QStringLiteral("取消"), m_cancelAction, false, false);
}

// Moves the toast to the display under a new anchor and lays out the current presentation there at
// once.
void OutputToastRenderer::adoptOrigin(const Point& anchor)
{
    m_anchor = anchor;
    m_originDisplayID = displayUnder(anchor);
    reshow();
}

void OutputToastRenderer::reshow()
{
    if (!m_presentation)
        return;
    // A copy, because show replaces *m_presentation while its arguments would still refer into it.
    // The action comes from m_action, since Presentation holds none.
    const Presentation p = *m_presentation;
    show(p.message, p.progress, p.title, m_action, p.failed, p.notice);
}

// Hides the panel but keeps the request and its display, so a later begin with the same id resumes
// on that display. The pending delay is cancelled so that a hidden request never pops up by
// itself.
void OutputToastRenderer::suspend(const QUuid& id)
{
    if (m_requestID != id)
        return;
    cancelDelay();
    if (m_panel)
        m_panel->hide();
}

void OutputToastRenderer::success(const QUuid& id, const QString& message)
{
    if (m_requestID != id)
        return;
    cancelDelay();
    show(message, false, std::nullopt, {}, false, false);
    startDelay(m_environment.timing.successLifetime, id, &OutputToastRenderer::dismissIfCurrent);
}

// A notice is a request of its own with a fresh id, so it replaces whatever toast is showing.
// begin's progress delay is cancelled at once, the notice is shown directly, and it closes after
// noticeLifetime.
void OutputToastRenderer::showNotice(const QString& message, const Point& anchor)
{
    const QUuid id = QUuid::createUuid();
    begin(id, anchor, message, [] {});
    cancelDelay();
    show(message, false, std::nullopt, {}, false, true);
    startDelay(m_environment.timing.noticeLifetime, id, &OutputToastRenderer::dismissIfCurrent);
}

void OutputToastRenderer::failure(const QUuid& id, const QString& message, std::function<void()> retry)
{
    if (m_requestID != id)
        return;
    cancelDelay(); // a failure never dismisses itself
    std::optional<QString> title;
    std::function<void()> action;
    // Retry comes before details: 详情 is offered only when there is no retry and detailsText is
    // set. With neither, the failure shows no button.
    if (retry) {
        title = QStringLiteral("重试");
        action = std::move(retry);
    } else if (detailsText) {
        title = QStringLiteral("详情");
        action = [self = QPointer(this)] {
            if (self)
                self->showDetails();
        };
    }
    show(message, false, title, std::move(action), true, false);
}

// Clears the request and its actions at once but releases the panel separately. m_panel becomes
// null first, so a toast begun right after builds a new panel while the old one fades. The old
// panel is made click-through, then closed and deleted either at once or after the fade. The fade
// runs only when motion is allowed, a compositor exists and the panel is visible.
void OutputToastRenderer::dismiss()
{
    cancelDelay();
    m_requestID.reset();
    m_cancelAction = {};
    m_action = {};
    if (m_detailsWindow) {
        m_detailsWindow->close();
        m_detailsWindow->deleteLater();
        m_detailsWindow = nullptr;
    }
    m_presentation.reset();
    if (!m_panel)
        return;
    QPointer<QWidget> panel = m_panel;
    m_panel = nullptr;
    if (m_environment.windows)
        m_environment.windows->setClickThrough(panel, true);
    const bool fades = m_environment.windows && !m_environment.windows->reducesMotion()
        && m_environment.windows->hasCompositor() && panel->isVisible();
    if (!fades) {
        panel->close();
        panel->deleteLater();
        return;
    }
    auto* fade = new QPropertyAnimation(panel, "windowOpacity", panel);
    fade->setDuration(int(m_environment.timing.fade.count()));
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, panel, [panel] {
        if (panel) {
            panel->close();
            panel->deleteLater();
        }
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Returns the remembered display while it is still listed, else the first screen; nullopt only
// when no screen is listed at all.
std::optional<DisplayScreen> OutputToastRenderer::originScreen() const
{
    if (std::optional<DisplayScreen> own = m_environment.screens.screenNumbered(m_originDisplayID))
        return own;
    // Else the main screen, which Qt lists first.
    const std::vector<DisplayScreen> screens = m_environment.screens.screens();
    if (screens.empty())
        return std::nullopt;
    return screens.front();
}

// Builds the panel and its child widgets once and stores all the pointers together at the end;
// layOut sets their text, geometry and visibility. Both buttons call into the renderer rather than
// into an action, so they always run the current m_action.
void OutputToastRenderer::makePanel()
{
    auto* panel = new QWidget(nullptr);
    panel->setObjectName(QStringLiteral("output-feedback"));
    panel->setAccessibleName(QStringLiteral("output-feedback"));
    applyLightPalette(*panel);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setAttribute(Qt::WA_NoSystemBackground);
    if (m_environment.windows)
        m_environment.windows->place(panel, WindowLevel::toast, false);
    else
        panel->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    // The panel never becomes active, and Qt shows tool tips only in active windows: without
    // this a cut message could not be read whole and the close button's "关闭提示" never shows.
    panel->setAttribute(Qt::WA_AlwaysShowToolTips);

    auto* surface = new OutputToastSurface(m_environment.shadows, panel);
    auto* symbol = new ToastSymbolView(surface);
    auto* label = new QLabel(surface);
    label->setFont(InterfaceFonts::system(OutputToastLayout::textPixelSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, InterfaceColors::ink());
    label->setPalette(palette);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* spinner = new ToastSymbolView(surface);
    spinner->setKind(ToastSymbolView::Kind::spinner, InterfaceColors::ink());
    auto* button = new QPushButton(surface);
    button->setFont(InterfaceFonts::system(OutputToastLayout::buttonPixelSize, InterfaceFonts::Weight::medium));
    button->setStyleSheet(buttonStyle());
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QPushButton::clicked, this, &OutputToastRenderer::invokeAction);
    auto* close = new ToastCloseButton(surface);
    connect(close, &QAbstractButton::clicked, this, &OutputToastRenderer::closeNotice);

    m_panel = panel;
    m_surface = surface;
    m_symbol = symbol;
    m_label = label;
    m_spinner = spinner;
    m_button = button;
    m_closeButton = close;
}

void OutputToastRenderer::applyCompositing()
{
    const bool composited = !m_environment.windows || m_environment.windows->hasCompositor();
    m_surface->drawsShadows = composited;
    if (composited) {
        m_panel->clearMask();
        return;
    }
    // No compositor: the transparent margin would be black, so the window is cut to the body
    // and the one-pixel ring around it, which the surface then draws inside the cut.
    m_panel->setMask(OutputToastSurface::maskOutline(m_surface->bodyRect()));
}

// The presentation and action are stored even when no screen is found, so reshow or a later show
// can still lay them out.
void OutputToastRenderer::show(const QString& message, bool progress, const std::optional<QString>& buttonTitle,
                               std::function<void()> action, bool failed, bool notice)
{
    m_presentation = Presentation{message, progress, buttonTitle, failed, notice};
    m_action = std::move(action);
    const std::optional<DisplayScreen> screen = originScreen();
    if (!screen)
        return; // laid out by a later show
    layOut(*screen);
}

// Sizes the body from the message's widest line and line count, and places it in the screen's
// visible frame, in the y-up space of the first listed screen. It then places each child inside
// the body. The panel frame adds shadowMargin on each side, which is why bodyWidth subtracts it
// twice.
void OutputToastRenderer::layOut(const DisplayScreen& screen)
{
    const Presentation p = *m_presentation;
    const QFont font = InterfaceFonts::system(OutputToastLayout::textPixelSize);
    const QFontMetricsF metrics(font);
    const OutputToastLayout::Content content{ToastText::widestLine(p.message, metrics), p.title.has_value(), p.failed,
                                             int(ToastText::lines(p.message).size()), std::ceil(metrics.lineSpacing())};
    const std::vector<DisplayScreen> screens = m_environment.screens.screens();
    const YUpSpace space = YUpSpace::ofScreens(screens.empty() ? std::nullopt : std::optional<Rect>(screens.front().frame));
    const Rect body = OutputToastLayout::bodyFrame(content, screen.visibleFrame, verticalOffset, space);

    // justMade decides both the starting opacity and the fade-in; a panel that already exists only
    // changes in place.
    const bool justMade = !m_panel;
    if (justMade)
        makePanel();
    const QRect frame = toPixels(OutputToastLayout::panelFrame(body));
    m_panel->setGeometry(frame);
    m_surface->setGeometry(QRect(QPoint(0, 0), frame.size()));

    // Only toasts that offer something to press take clicks; the others let them through.
    if (m_environment.windows)
        m_environment.windows->setClickThrough(m_panel, !(p.progress || p.failed));
    m_surface->failed = p.failed;
    applyCompositing();
    m_surface->update();

    const double bodyWidth = frame.width() - 2 * OutputToastLayout::shadowMargin;
    const OutputToastLayout::Subviews views =
        OutputToastLayout::subviews(bodyWidth, frame.height(), p.title.has_value(), p.failed);
    const QRect labelFrame = toPixels(views.label);
    // The label shows the message cut to fit its width, and the tooltip keeps the whole text.
    m_label->setText(ToastText::fittedLines(p.message, metrics, labelFrame.width()).join(QLatin1Char('\n')));
    m_label->setToolTip(p.message);
    m_label->setGeometry(labelFrame);
    // The window is named by what it says, as window lists and screen readers read it.
    m_panel->setWindowTitle(p.message);

    // A failure outranks a notice for the symbol. During progress the symbol is hidden, and the
    // spinner takes the same frame.
    if (p.failed)
        m_symbol->setKind(ToastSymbolView::Kind::failure, InterfaceColors::toastError());
    else if (p.notice)
        m_symbol->setKind(ToastSymbolView::Kind::notice, InterfaceColors::secondary());
    else
        m_symbol->setKind(ToastSymbolView::Kind::success, InterfaceColors::focus());
    m_symbol->setGeometry(toPixels(views.symbol));
    m_symbol->setVisible(!p.progress);
    m_spinner->setGeometry(toPixels(views.symbol));
    m_spinner->setVisible(p.progress);
    m_spinner->setSpinning(p.progress);

    m_button->setText(p.title.value_or(QString()));
    m_button->setVisible(p.title.has_value());
    m_button->setGeometry(toPixels(views.button));
    // Only failures get the close button; they are also the only toasts that set no timer to
    // dismiss themselves.
    m_closeButton->setVisible(p.failed);
    m_closeButton->setGeometry(toPixels(views.closeButton));

    // A new panel starts transparent and fades in only with a compositor and without reduced
    // motion; otherwise it starts fully opaque.
    const bool fades = m_environment.windows && !m_environment.windows->reducesMotion()
        && m_environment.windows->hasCompositor();
    if (justMade)
        m_panel->setWindowOpacity(fades ? 0.0 : 1.0);
    // While the toast is not presented, the panel is laid out but not shown; setPresented(true)
    // shows it later as it stands.
    if (m_isPresented) {
        if (m_environment.windows)
            m_environment.windows->show(m_panel);
        else
            m_panel->show();
    }
    if (justMade && fades) {
        auto* fadeIn = new QPropertyAnimation(m_panel, "windowOpacity", m_panel);
        fadeIn->setDuration(int(m_environment.timing.fade.count()));
        fadeIn->setEndValue(1.0);
        fadeIn->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

// Hides or shows the panel without touching the request. With no panel only the flag changes, and
// layOut reads it when it builds one.
void OutputToastRenderer::setPresented(bool presented)
{
    m_isPresented = presented;
    if (!m_panel)
        return;
    if (!presented)
        m_panel->hide();
    else if (m_environment.windows)
        m_environment.windows->show(m_panel);
    else
        m_panel->show();
}

void OutputToastRenderer::invokeAction()
{
    // Copied first: the action may dismiss this toast, which clears it.
    const std::function<void()> action = m_action;
    if (action)
        action();
}

// Dismisses first, then calls onClose through a copy, so the handler may replace onClose or begin
// a new toast.
void OutputToastRenderer::closeNotice()
{
    dismiss();
    const std::function<void()> close = onClose;
    if (close)
        close();
}

void OutputToastRenderer::showDetails()
{
    // Keeps at most one details window, which a second call reuses; dismiss closes and deletes it.
    if (!detailsText)
        return;
    if (m_detailsWindow) {
        // Closed by the window manager it is only hidden: show it again.
        bringDetailsForward();
        return;
    }
    // A light utility window like About: Escape closes it, as it does every window of ours.
    auto* window = new PanelWindow;
    window->setWindowTitle(QStringLiteral("图片置顶结果"));
    window->setMinimumSize(320, 180);
    window->resize(480, 320);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, InterfaceColors::panelBody());
    window->setPalette(palette);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QPlainTextEdit(window);
    text->setReadOnly(true);
    text->setFrameShape(QFrame::NoFrame);
    text->setFont(InterfaceFonts::system(OutputToastLayout::textPixelSize));
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->document()->setDocumentMargin(16);
    text->setPlainText(*detailsText);
    layout->addWidget(text);
    m_detailsWindow = window;
    // It reports on images just pinned, which stay on top of other windows: it opens above
    // them (bringDetailsForward). A window manager still decorates and closes it, as a dialog.
    if (m_environment.windows)
        m_environment.windows->placeDialog(window, nullptr, WindowLevel::pin);

    // Centred on the visible frame of the toast's display when one is found; otherwise the window
    // stays where it was placed.
    if (const std::optional<DisplayScreen> screen = originScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(toQRectF(screen->visibleFrame).center().toPoint());
        window->move(frame.topLeft());
    }
    bringDetailsForward();
}

void OutputToastRenderer::bringDetailsForward()
{
    QWidget* window = m_detailsWindow;
    // Without FloatingWindows, plain Qt shows, raises and activates the window.
    if (!m_environment.windows) {
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    // Above the pins again, however it was left, with the keyboard; once the user turns to a
    // pin or another program it is an ordinary window, beneath that program's.
    m_environment.windows->showAsked(window);
}

} // namespace vorlith
