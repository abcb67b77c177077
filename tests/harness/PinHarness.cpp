// pin_harness: pinned images as the application shows them, driven through a line protocol so
// that X11 tests and the pin benchmarks can watch them from another process. The pins live in
// a real PinWorkspace on the X11 window service, as the coordinator keeps them: each is the
// real window controller with a real editor view. It is a test program, not part of the
// application.
//
// Commands (standard input, one per line) and answers (standard output, one line each):
//   open FILE [selection=X,Y,W,H] [near=X,Y] [MARKS]
//                         -> "opened pin=N content=XID" once shown: the PNG as a document
//                            (one point per pixel), the selection (default: the whole image)
//                            and marks (a JSON array of annotations, the rest of the line)
//                            committed; the workspace adds it (the new pin is the active one)
//   state                 -> one "pin index=N content=XID ring=XID strip=XID badge=XID
//                            chrome=XID frame=X,Y,W,H ring_frame= strip_frame=
//                            badge_frame= (server pixels) scale=S percent=P visible= active=
//                            hovered= editing= strip_shown= badge_shown= menu=0|1" line per pin
//                            (menu: its context menu is up), "stack ROLE …"
//                            (our visible windows front first, ROLE = N.image, N.decoration,
//                            N.actions, N.scale, N.editor), "key ROLE|none" (our
//                            active window), "tooltip TEXT|none" (the tool tip shown),
//                            "compositor=0|1", then "end"
//   hover pin=N on|off    -> "hovered pin=N"
//   activate pin=N        -> "activated pin=N ok=0|1": brought to the front through the
//                            workspace, which makes it the active pin
//   zoom pin=N factor=F   -> "zoomed pin=N ms=T scale=S": the viewport scaled about the image's
//                            centre, T from applying it until the image, ring and badge have
//                            painted and the server has them (the strip only moves)
//   plain-zoom pin=N factor=F
//                         -> "plain-zoomed ms=T": the baseline, one plain top-level QWidget
//                            (made at the first) resized to the pin's size times F and drawing
//                            the document's composite scaled, timed the same way; the pin
//                            itself does not change
//   edit pin=N            -> "editing pin=N ok=0|1": edit mode as the workspace grants it, the
//                            toolbar in the chrome (as the edit button asks; a double click too)
//   drag pin=N by=DX,DY [from=X,Y] [steps=K] [cancel]
//                         -> "dragged pin=N origin=X,Y scale=S": a left-button drag of K steps
//                            (default 4) sent to the image as Qt mouse events, from a global
//                            point (logical; default the image's centre, a corner or edge
//                            resizes), released, or put back with Esc before the release
//   wheel pin=N at=X,Y delta=D [pixel]
//                         -> "wheeled pin=N origin=X,Y scale=S": one wheel event at a global
//                            point, D in eighths of a degree (120 a notch) or, with pixel, pixels
//   lease [stop]          -> "leased hid=0|1 content=XID,…": a capture's lease on the workspace
//                            taken (panels off screen, the server caught up), whether it hid a
//                            window shown, and the image windows a capture keeps; with stop,
//                            the harness then stops itself (SIGSTOP) before it handles another
//                            event, so only what the lease did is on screen until it is continued
//   restore               -> "restored": the lease given back (a second one does nothing)
//   tool pin=N key=K      -> "tool pin=N": the editor's command K ("arrow", "pen", "undo", …)
//   toolbar pin=N         -> "toolbar pin=N KEY=RECT …": each toolbar button in server pixels
//   copy pin=N            -> "copying pin=N"; later, unasked, "output pin=N message=M" when a
//                            copy or save of the pin succeeded
//   menu pin=N at=X,Y     -> "menu pin=N item0=RECT … item5=RECT": the context menu popped up at
//                            a point (logical), its items in server pixels
//   freeze pin=N on|off   -> "frozen pin=N on|off": the quit review's freeze
//   strip pin=N           -> "strip pin=N field=RECT text=T focused=0|1 readonly=0|1 width=W
//                            tool=RAW keyboard=0|1": the first field of the editor's property
//                            strip, the pen's width, the editor's tool and whether the field's
//                            window has the keyboard
//   caught-up             -> "caught-up" once every event the server sent before it is handled
//   viewport pin=N        -> "viewport pin=N origin=X,Y scale=S" (logical, unrounded)
//   (unasked) "closed pin=N" when a pin's own close button or menu closed it
//   visible pin=N on|off  -> "visible pin=N on|off": shown or hidden as its hide button does
//   paints pin=N          -> "paints pin=N host=K": paint events of the pin's editor view so far
//   plain-window pin=N    -> "plain-window xid=XID frame=RECT": the drag baseline, one plain
//                            top-level QWidget of the pin's size at its place, drawing the
//                            document's composite scaled and moving itself in its own mouse
//                            move handler while the left button is held
//   plain-image FILE frame=X,Y,W,H
//                         -> "plain-shown": the memory benchmark's baseline, one more plain
//                            top-level QWidget at the frame (logical) keeping the PNG and drawing
//                            it scaled; they stay until the harness quits
//   close pin=N           -> "closed pin=N": removed from the workspace (disposed and deleted);
//                            "error busy" while its output runs
//   renders               -> "renders N": blurs the ring's shadow painter has made
//   quit                  -> exits
// Errors: "error MESSAGE".
#include "app/editor/EditorDocument.h"
#include "harness/HarnessLines.h"
#include "harness/PinHosts.h"
#include "app/editor/EditorHostView.h"
#include "app/output/OutputCoordinator.h"
#include "app/output/OutputService.h"
#include "app/output/feedback/FeedbackCoordinator.h"
#include "app/pins/CapturePreparationLease.h"
#include "app/pins/PinChromeSurface.h"
#include "app/pins/PinContentView.h"
#include "app/pins/PinDecorationView.h"
#include "app/pins/PinEnvironment.h"
#include "app/pins/PinScaleView.h"
#include "app/pins/PinWindowController.h"
#include "app/pins/PinWorkspace.h"
#include "app/editor/chrome/CaptureToolbar.h"
#include "app/editor/chrome/StripField.h"
#include "app/editor/chrome/ToolButton.h"
#include "app/editor/chrome/ToolProperties.h"
#include "core/Annotation.h"
#include "core/Json.h"
#include "platform/x11/X11FloatingWindows.h"
#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/XcbConnection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QImageReader>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolTip>
#include <QUuid>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <memory>
#include <map>
#include <set>
#include <unistd.h>
#include <vector>

namespace vorlith {
namespace {

using harness::option;
using harness::say;
using harness::xid;



std::vector<double> numbers(const QString& text)
{
    std::vector<double> values;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        values.push_back(part.toDouble());
    return values;
}

// A window's rectangle in the server's pixels.
QString nativeRect(const QWidget* widget)
{
    const QScreen* screen = widget->screen();
    const QPoint corner = screen ? screen->geometry().topLeft() : QPoint();
    const double scale = widget->devicePixelRatioF();
    const QPointF topLeft = QPointF(corner) + QPointF(widget->geometry().topLeft() - corner) * scale;
    return QStringLiteral("%1,%2,%3,%4")
        .arg(qRound(topLeft.x()))
        .arg(qRound(topLeft.y()))
        .arg(qRound(widget->width() * scale))
        .arg(qRound(widget->height() * scale));
}

// The baseline of a zoom: the composite drawn scaled into a plain window.
using PlainZoom = harness::PlainImage;

// The baseline of a drag: a plain window that follows the pointer from its own mouse handler.
class PlainDrag final : public QWidget {
public:
    explicit PlainDrag(QImage image) : QWidget(nullptr, Qt::FramelessWindowHint), m_image(std::move(image)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), m_image);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        m_press = event->globalPosition().toPoint();
        m_start = pos();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (event->buttons() & Qt::LeftButton)
            move(m_start + event->globalPosition().toPoint() - m_press);
    }

private:
    QImage m_image;
    QPoint m_press;
    QPoint m_start;
};

class Harness final : public QObject {
public:
    Harness()
        : m_input([this](const QString& line) { perform(line); })
    {
        m_workspace->makeHost = [this](std::shared_ptr<EditorDocument> document) {
            return m_services.makeHost(std::move(document));
        };
        m_workspace->onChanged = [this] { announceShown(); };
        m_workspace->onClosed = [this](std::shared_ptr<EditorDocument> document) {
            for (size_t i = 0; i < m_pins.size(); ++i)
                if (m_pins[i] && m_pins[i]->sharedDocument() == document) {
                    m_pins[i] = nullptr;
                    m_announce.erase(int(i));
                    say(QStringLiteral("closed pin=%1").arg(i));
                }
        };
        m_workspace->onOutputSuccess = [this](const QString& message, EditorHostView* host) {
            for (size_t i = 0; i < m_pins.size(); ++i)
                if (m_pins[i] && m_pins[i]->host() == host)
                    say(QStringLiteral("output pin=%1 message=%2").arg(i).arg(message));
        };
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            if (const auto counted = m_paintCounted.find(watched); counted != m_paintCounted.end())
                ++counted->second;
        if (event->type() == QEvent::Paint && m_waiting.erase(watched) && m_waiting.empty())
            QMetaObject::invokeMethod(this, [this] { finishTiming(); }, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    PinWindowController* pinAt(const QStringList& words)
    {
        bool ok = false;
        const int index = option(words, QStringLiteral("pin")).toInt(&ok);
        if (!ok || index < 0 || index >= int(m_pins.size()) || !m_pins[size_t(index)]) {
            say(QStringLiteral("error no such pin"));
            return nullptr;
        }
        return m_pins[size_t(index)].data();
    }

    // "opened" for each new pin once its image window shows (at once, or after its render).
    void announceShown()
    {
        for (auto it = m_announce.begin(); it != m_announce.end();) {
            const PinWindowController* pin = m_pins[size_t(*it)].data();
            if (pin && pin->contentWindow()->isVisible()) {
                say(QStringLiteral("opened pin=%1 content=%2").arg(*it).arg(xid(pin->contentWindow())));
                it = m_announce.erase(it);
            } else
                ++it;
        }
    }

    void perform(const QString& line)
    {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString command = words.value(0);
        try {
            if (command == QLatin1String("open"))
                open(line, words);
            else if (command == QLatin1String("state"))
                state();
            else if (command == QLatin1String("caught-up")) {
                // Every event the server sent before this round trip is handled: input a test
                // made (xdotool syncs before it exits) has reached the windows when this answers.
                XcbConnection::sync(XcbConnection::qtConnection());
                QCoreApplication::processEvents();
                say(QStringLiteral("caught-up"));
            }
            else if (command == QLatin1String("hover")) {
                if (PinWindowController* pin = pinAt(words)) {
                    pin->isHovered = words.contains(QStringLiteral("on"));
                    pin->decoration()->hovered = pin->isHovered;
                    pin->activateControls();
                    say(QStringLiteral("hovered pin=%1").arg(option(words, QStringLiteral("pin"))));
                }
            } else if (command == QLatin1String("activate")) {
                if (PinWindowController* pin = pinAt(words)) {
                    const bool ok = pin->bringToFront();
                    say(QStringLiteral("activated pin=%1 ok=%2").arg(option(words, QStringLiteral("pin"))).arg(int(ok)));
                }
            } else if (command == QLatin1String("zoom") || command == QLatin1String("plain-zoom"))
                zoom(words, command == QLatin1String("plain-zoom"));
            else if (command == QLatin1String("edit")) {
                if (PinWindowController* pin = pinAt(words)) {
                    const bool ok = m_workspace->edit(pin->document().id());
                    say(QStringLiteral("editing pin=%1 ok=%2").arg(option(words, QStringLiteral("pin"))).arg(int(ok)));
                }
            } else if (interaction(command, words)) {
            } else if (command == QLatin1String("close")) {
                // "closed" comes from the workspace's onClosed, as for the pin's own close button.
                if (PinWindowController* pin = pinAt(words)) {
                    m_workspace->remove(pin->document().id());
                    if (m_workspace->pin(pin->document().id()))
                        say(QStringLiteral("error busy"));
                }
            } else if (command == QLatin1String("plain-image"))
                plainImage(words);
            else if (command == QLatin1String("lease"))
                lease(words.contains(QLatin1String("stop")));
            else if (command == QLatin1String("restore")) {
                if (!m_lease)
                    say(QStringLiteral("error no lease"));
                else {
                    m_lease->restore();
                    say(QStringLiteral("restored"));
                }
            } else if (command == QLatin1String("renders"))
                say(QStringLiteral("renders %1").arg(PinDecorationView::shadowPainter().renders()));
            else if (command == QLatin1String("quit"))
                QCoreApplication::quit();
            else
                say(QStringLiteral("error unknown command ") + command);
        } catch (const std::exception& error) {
            say(QStringLiteral("error ") + QString::fromUtf8(error.what()));
        }
    }

    void plainImage(const QStringList& words)
    {
        QImage image = QImageReader(words.value(1)).read();
        const std::vector<double> frame = numbers(option(words, QStringLiteral("frame")));
        if (image.isNull() || frame.size() != 4) {
            say(QStringLiteral("error plain-image needs a PNG and frame=X,Y,W,H"));
            return;
        }
        auto window = std::make_unique<harness::PlainImage>(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        window->setGeometry(qRound(frame[0]), qRound(frame[1]), qRound(frame[2]), qRound(frame[3]));
        window->show();
        m_plainImages.push_back(std::move(window));
        say(QStringLiteral("plain-shown"));
    }

    // As the coordinator does when a capture starts: one lease at a time.
    void lease(bool stop)
    {
        if (m_lease && !m_lease->restored()) {
            say(QStringLiteral("error leased"));
            return;
        }
        m_lease = std::make_unique<CapturePreparationLease>(*m_workspace);
        // As the capture does before it grabs: the server has handled what the lease sent.
        XcbConnection::sync(XcbConnection::qtConnection());
        QStringList kept;
        for (quint32 id : m_workspace->contentWindowIDs())
            kept << QStringLiteral("0x%1").arg(id, 0, 16);
        kept.sort();
        say(QStringLiteral("leased hid=%1 content=%2").arg(int(m_lease->hidVisibleWindow())).arg(kept.join(QLatin1Char(','))));
        if (stop)
            ::raise(SIGSTOP);
    }

    void open(const QString& line, const QStringList& words)
    {
        QImageReader reader(words.value(1));
        QImage image = reader.read();
        if (image.isNull()) {
            say(QStringLiteral("error cannot read ") + words.value(1));
            return;
        }
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const Size size{double(image.width()), double(image.height())};
        Rect selection(0, 0, size.width, size.height);
        if (const std::vector<double> r = numbers(option(words, QStringLiteral("selection"))); r.size() == 4)
            selection = Rect(r[0], r[1], r[2], r[3]);
        std::optional<Point> near;
        if (const std::vector<double> p = numbers(option(words, QStringLiteral("near"))); p.size() == 2)
            near = Point{p[0], p[1]};
        const QUuid id = QUuid::createUuid();
        auto document = std::make_shared<EditorDocument>(
            EditorImageSource{QUuid::createUuid(), image, CaptureGeometry{size, size}}, SaveDraft{},
            EditorSession(id, std::nullopt, DocumentOrigin::localFile));
        document->session.setSelection(selection);
        document->session.commit();
        if (const qsizetype at = line.indexOf(QLatin1Char('[')); at >= 0) {
            std::vector<Annotation> marks;
            for (const Json& each : json::parse(line.mid(at).toStdString()))
                marks.push_back(Annotation::fromJson(each));
            document->session.beginEdit(EditorSession::EditKind::gesture);
            document->session.setAnnotations(std::move(marks));
            document->session.commit();
        }
        if (!m_workspace->add(document, near)) {
            say(QStringLiteral("error cannot pin"));
            return;
        }
        m_pins.emplace_back(m_workspace->pin(document->id()));
        m_announce.insert(int(m_pins.size()) - 1);
        announceShown();
    }

    void state()
    {
        for (size_t i = 0; i < m_pins.size(); ++i) {
            PinWindowController* pin = m_pins[i].data();
            if (!pin)
                continue;
            say(QStringLiteral("pin index=%1 content=%2 ring=%3 strip=%4 badge=%5 chrome=%6 frame=%7 "
                               "ring_frame=%8 strip_frame=%9 badge_frame=%10 scale=%11 percent=%12 visible=%13 "
                               "active=%14 hovered=%15 editing=%16 strip_shown=%17 badge_shown=%18 menu=%19")
                    .arg(i)
                    .arg(xid(pin->contentWindow()), xid(pin->borderWindow()), xid(pin->controlsWindow()),
                         xid(pin->scaleWindow()), xid(pin->chromeWindow()), nativeRect(pin->contentWindow()),
                         nativeRect(pin->borderWindow()), nativeRect(pin->controlsWindow()),
                         nativeRect(pin->scaleWindow()))
                    .arg(pin->viewport().scale(), 0, 'g', 10)
                    .arg(pin->scaleLabel()->percentage())
                    .arg(int(pin->contentWindow()->isVisible()))
                    .arg(int(pin->isActive))
                    .arg(int(pin->isHovered))
                    .arg(int(pin->isEditing))
                    .arg(int(pin->controlsWindow()->isVisible()))
                    .arg(int(pin->scaleWindow()->isVisible()))
                    .arg(int(pin->contextMenu() && pin->contextMenu()->isVisible())));
        }
        QStringList stack;
        for (QWidget* window : m_floating->frontToBack())
            stack << role(window);
        say(QStringLiteral("stack ") + stack.join(QLatin1Char(' ')));
        QWidget* key = QApplication::activeWindow();
        say(QStringLiteral("key ") + (key ? role(key) : QStringLiteral("none")));
        say(QStringLiteral("tooltip ") + (QToolTip::isVisible() ? QToolTip::text() : QStringLiteral("none")));
        say(QStringLiteral("compositor=%1").arg(int(m_floating->hasCompositor())));
        say(QStringLiteral("end"));
    }

    QString role(QWidget* window) const
    {
        for (size_t i = 0; i < m_pins.size(); ++i) {
            if (!m_pins[i])
                continue;
            const QString name = window->objectName();
            const QString prefix = QStringLiteral("pin.") + uuidPart(i);
            if (name.startsWith(prefix))
                return QStringLiteral("%1.%2").arg(i).arg(name.section(QLatin1Char('.'), -1));
        }
        return QStringLiteral("other");
    }

    QString uuidPart(size_t index) const
    {
        return m_pins[index]->contentWindow()->objectName().section(QLatin1Char('.'), 1, 1);
    }

    void zoom(const QStringList& words, bool plain)
    {
        PinWindowController* pin = pinAt(words);
        if (!pin)
            return;
        const double factor = option(words, QStringLiteral("factor")).toDouble();
        const DocumentViewport& now = pin->viewport();
        const Point centre{now.screenRect().midX(), now.screenRect().midY()};
        const std::optional<DocumentViewport> next = now.scaled(now.scale() * factor, centre);
        if (!next) {
            say(QStringLiteral("error cannot zoom"));
            return;
        }
        QTimer::singleShot(3000, this, [this, generation = ++m_timingGeneration] {
            if (generation == m_timingGeneration && !m_answer.isEmpty()) {
                say(QStringLiteral("error not painted"));
                m_answer.clear();
            }
        });
        if (plain) {
            // One plain window, made once and kept, as the pin's windows are; it stays beneath
            // the pin (which stays on top) and paints all the same.
            if (!m_plain) {
                m_plain = std::make_unique<PlainZoom>(pin->document().compositor().cachedImage());
                m_plain->installEventFilter(this);
                m_plain->setGeometry(pin->contentWindow()->geometry());
                m_plain->show();
            }
            const QSize size(qRound(next->screenRect().width()), qRound(next->screenRect().height()));
            m_waiting = {m_plain.get()};
            m_answer = QStringLiteral("plain-zoomed");
            m_timing.start();
            if (m_plain->size() == size)
                m_plain->update();
            m_plain->resize(size);
            return;
        }
        m_timing.start();
        // The strip keeps its size and only moves: nothing in it is painted again.
        QWidget* watched[] = {pin->host(), pin->decoration(), pin->scaleLabel()};
        m_waiting.clear();
        for (QWidget* widget : watched) {
            widget->installEventFilter(this);
            m_waiting.insert(widget);
        }
        m_answer = QStringLiteral("zoomed pin=%1 scale=%2").arg(option(words, QStringLiteral("pin"))).arg(next->scale(), 0, 'g', 10);
        pin->apply(*next);
    }

    void finishTiming()
    {
        if (m_answer.isEmpty())
            return;
        const double painted = double(m_timing.nsecsElapsed()) / 1e6;
        m_floating->flush(); // the server has what was painted
        const double ms = double(m_timing.nsecsElapsed()) / 1e6;
        say(m_answer + QStringLiteral(" ms=%1 painted_ms=%2").arg(ms, 0, 'f', 3).arg(painted, 0, 'f', 3));
        m_answer.clear();
    }

    // --- Interaction commands ---

    bool interaction(const QString& command, const QStringList& words)
    {
        static const QStringList commands{"tool",   "toolbar", "copy",    "menu",   "freeze",       "strip",
                                          "viewport", "visible", "paints", "plain-window", "drag", "wheel"};
        if (!commands.contains(command))
            return false;
        PinWindowController* pin = pinAt(words);
        if (!pin)
            return true;
        const QString index = option(words, QStringLiteral("pin"));
        if (command == QLatin1String("tool")) {
            pin->host()->performTool(option(words, QStringLiteral("key")));
            say(QStringLiteral("tool pin=%1").arg(index));
        } else if (command == QLatin1String("toolbar")) {
            QString line = QStringLiteral("toolbar pin=%1").arg(index);
            if (const CaptureToolbar* bar = pin->host()->toolbar())
                for (const QString& key : bar->buttonKeys()) {
                    const ToolButton* button = bar->button(key);
                    line += QStringLiteral(" %1=%2").arg(key, button && button->isVisible() ? harness::nativeRectText(button)
                                                                                            : QStringLiteral("none"));
                }
            say(line);
        } else if (command == QLatin1String("copy")) {
            pin->copyPin();
            say(QStringLiteral("copying pin=%1").arg(index));
        } else if (command == QLatin1String("menu")) {
            const std::vector<double> p = numbers(option(words, QStringLiteral("at")));
            pin->showContextMenu(p.size() == 2 ? QPoint(qRound(p[0]), qRound(p[1])) : QCursor::pos());
            QMenu* menu = pin->contextMenu();
            if (!menu) {
                say(QStringLiteral("menu pin=%1 none").arg(index));
                return true;
            }
            // Answered once the menu is on screen, where its items can be clicked.
            QTimer::singleShot(300, this, [menu = QPointer<QMenu>(menu), index] {
                if (!menu) {
                    say(QStringLiteral("menu pin=%1 none").arg(index));
                    return;
                }
                QString line = QStringLiteral("menu pin=%1").arg(index);
                const QList<QAction*> actions = menu->actions();
                for (int i = 0; i < actions.size(); ++i) {
                    const QRect item = menu->actionGeometry(actions[i]);
                    const double scale = menu->devicePixelRatioF();
                    const QPoint global = menu->mapToGlobal(item.topLeft());
                    const QPoint corner = menu->screen() ? menu->screen()->geometry().topLeft() : QPoint();
                    const QPointF native = QPointF(corner) + QPointF(global - corner) * scale;
                    line += QStringLiteral(" item%1=%2,%3,%4,%5")
                                .arg(i)
                                .arg(qRound(native.x()))
                                .arg(qRound(native.y()))
                                .arg(qRound(item.width() * scale))
                                .arg(qRound(item.height() * scale));
                }
                say(line);
            });
        } else if (command == QLatin1String("freeze")) {
            const bool on = words.contains(QStringLiteral("on"));
            pin->setTerminationSuspended(on);
            say(QStringLiteral("frozen pin=%1 %2").arg(index, on ? QStringLiteral("on") : QStringLiteral("off")));
        } else if (command == QLatin1String("strip")) {
            const StripField* field = pin->host()->properties()->findChild<StripField*>();
            const AnnotationStyle pen = pin->document().styles.value(CaptureTool::pen,
                                                                     EditorDocument::defaultStyle(CaptureTool::pen));
            say(QStringLiteral("strip pin=%1 field=%2 text=%3 focused=%4 readonly=%5 width=%6 tool=%7 keyboard=%8")
                    .arg(index, field && field->isVisible() ? harness::nativeRectText(field) : QStringLiteral("none"),
                         field ? field->text() : QString())
                    .arg(int(field && field->window()->focusWidget() == field))
                    .arg(int(field && field->isReadOnly()))
                    .arg(pen.width)
                    .arg(captureTool::rawValue(pin->document().tool))
                    .arg(int(field && field->window()->isActiveWindow())));
        } else if (command == QLatin1String("visible")) {
            const bool on = words.contains(QStringLiteral("on"));
            pin->setVisible(on);
            say(QStringLiteral("visible pin=%1 %2").arg(index, on ? QStringLiteral("on") : QStringLiteral("off")));
        } else if (command == QLatin1String("paints")) {
            if (!m_paintCounted.count(pin->host())) {
                m_paintCounted[pin->host()] = 0;
                pin->host()->installEventFilter(this);
            }
            say(QStringLiteral("paints pin=%1 host=%2").arg(index).arg(m_paintCounted[pin->host()]));
        } else if (command == QLatin1String("plain-window")) {
            if (!m_plainDrag) {
                m_plainDrag = std::make_unique<PlainDrag>(pin->document().compositor().cachedImage());
                m_plainDrag->setGeometry(pin->contentWindow()->geometry());
                m_plainDrag->show();
            }
            say(QStringLiteral("plain-window xid=%1 frame=%2").arg(xid(m_plainDrag.get()), nativeRect(m_plainDrag.get())));
        } else if (command == QLatin1String("viewport"))
            say(viewportText(QStringLiteral("viewport"), index, pin));
        else if (command == QLatin1String("drag"))
            drag(pin, words, index);
        else if (command == QLatin1String("wheel"))
            wheel(pin, words, index);
        return true;
    }

    static QString viewportText(const QString& answer, const QString& index, const PinWindowController* pin)
    {
        const DocumentViewport& v = pin->viewport();
        return QStringLiteral("%1 pin=%2 origin=%3,%4 scale=%5")
            .arg(answer, index)
            .arg(v.screenOrigin().x, 0, 'g', 12)
            .arg(v.screenOrigin().y, 0, 'g', 12)
            .arg(v.scale(), 0, 'g', 12);
    }

    // Qt's own events, as the image window receives them from the server.
    static void sendMouse(QWidget* target, QEvent::Type type, QPointF global, Qt::MouseButton button,
                          Qt::MouseButtons buttons)
    {
        const QPointF local = target->mapFromGlobal(global);
        QMouseEvent event(type, local, local, global, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }

    void drag(PinWindowController* pin, const QStringList& words, const QString& index)
    {
        const std::vector<double> by = numbers(option(words, QStringLiteral("by")));
        if (by.size() != 2) {
            say(QStringLiteral("error drag needs by=DX,DY"));
            return;
        }
        const Rect image = pin->viewport().screenRect();
        QPointF from(image.midX(), image.midY());
        if (const std::vector<double> p = numbers(option(words, QStringLiteral("from"))); p.size() == 2)
            from = QPointF(p[0], p[1]);
        const QString stepsText = option(words, QStringLiteral("steps"));
        const int steps = stepsText.isEmpty() ? 4 : std::max(1, stepsText.toInt());
        const QPointer<PinWindowController> weak(pin);
        QWidget* target = pin->content();
        sendMouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= steps && weak; ++i)
            sendMouse(target, QEvent::MouseMove, from + QPointF(by[0], by[1]) * (double(i) / steps), Qt::NoButton,
                      Qt::LeftButton);
        if (weak && words.contains(QStringLiteral("cancel"))) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, X11KeyCodes::escape, 0, 0);
            QCoreApplication::sendEvent(target, &escape);
        }
        if (weak)
            sendMouse(target, QEvent::MouseButtonRelease, from + QPointF(by[0], by[1]), Qt::LeftButton, Qt::NoButton);
        if (!weak) {
            say(QStringLiteral("error no such pin"));
            return;
        }
        say(viewportText(QStringLiteral("dragged"), index, pin));
    }

    void wheel(PinWindowController* pin, const QStringList& words, const QString& index)
    {
        const std::vector<double> at = numbers(option(words, QStringLiteral("at")));
        if (at.size() != 2) {
            say(QStringLiteral("error wheel needs at=X,Y"));
            return;
        }
        const int delta = option(words, QStringLiteral("delta")).toInt();
        const bool pixel = words.contains(QStringLiteral("pixel"));
        QWidget* target = pin->content();
        const QPointF global(at[0], at[1]);
        const QPointF local = target->mapFromGlobal(global);
        QWheelEvent event(local, global, pixel ? QPoint(0, delta) : QPoint(), pixel ? QPoint() : QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        const QPointer<PinWindowController> weak(pin);
        QCoreApplication::sendEvent(target, &event);
        if (!weak) {
            say(QStringLiteral("error no such pin"));
            return;
        }
        say(viewportText(QStringLiteral("wheeled"), index, pin));
    }

    std::map<QObject*, int> m_paintCounted;
    std::unique_ptr<PlainDrag> m_plainDrag;
    harness::PinHostServices m_services;
    const std::shared_ptr<X11FloatingWindows>& m_floating = m_services.floating;
    // Made after the window service it uses; the pins are its children. Indices stay: a closed
    // pin leaves an empty place.
    std::unique_ptr<PinWorkspace> m_workspace = std::make_unique<PinWorkspace>(m_services.environment());
    std::vector<QPointer<PinWindowController>> m_pins;
    std::unique_ptr<CapturePreparationLease> m_lease;
    std::set<int> m_announce;
    std::set<QObject*> m_waiting;
    QString m_answer;
    QElapsedTimer m_timing;
    std::unique_ptr<PlainZoom> m_plain;
    std::vector<std::unique_ptr<harness::PlainImage>> m_plainImages;
    int m_timingGeneration = 0;
    harness::InputLines m_input;
};

} // namespace
} // namespace vorlith

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    vorlith::Harness harness;
    vorlith::harness::say(QStringLiteral("ready"));
    return app.exec();
}
