/*
 * Builds and runs the capture editor's floating toolbar. rebuildButtons() turns the list from
 * entries() into ToolButtons and separators, placed left to right in y-up frames, and forwards
 * each click as its key to onAction or onPin. refresh() and setShapeKind() store the state the
 * editor pushes in, so rebuildButtons() can replay it onto a new row. An embedded ToolProperties
 * strip sits below the main row: layoutEmbeddedProperties() grows the bar to fit it and raises
 * every button and separator by the strip's height. A press on the background of the bar or the
 * strip drives a drag through onDragBegan, onDragged and onDragEnded, with a made-up release when
 * the real one is lost.
 */
#include "app/editor/chrome/CaptureToolbar.h"

#include "app/base/InterfaceColors.h"
#include "app/base/SystemColors.h"
#include "app/editor/chrome/FilledLine.h"
#include "app/editor/chrome/ToolButton.h"
#include "app/editor/chrome/ToolProperties.h"
#include "app/base/UnflippedFrame.h"
#include "core/ChordLabel.h"
#include "core/ShortcutSpec.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vorlith {

namespace {

// One main-row button. key is both the command reported on a press and the key of m_buttons; width
// is its frame width in points.
struct Entry {
    QString key;
    QString title;
    double width;
    QString toolTip;
};

// A button's tool tip with the chord that does the same: "撤销（Ctrl+Z）".
QString withChord(const QString& text, quint32 modifiers, const QString& keyName)
{
    return text + QStringLiteral("（") + chordLabel(modifiers, keyName) + QStringLiteral("）");
}

// Gives the main row in layout order: each tool in allCases order, then undo, redo, pin (only
// outside pinned editing), save, copy, and finally done or exit.
std::vector<Entry> entries(bool pinnedEditing)
{
    std::vector<Entry> list;
    for (CaptureTool tool : captureTool::allCases) {
        const QString title = captureTool::title(tool);
        // The shape button is 62 wide and every other tool 44. A tool's chord is its bare shortcut
        // letter, with no modifier.
        list.push_back({captureTool::rawValue(tool), title, tool == CaptureTool::shape ? 62.0 : 44.0,
                        withChord(title, 0, captureTool::shortcutLetter(tool))});
    }
    list.push_back({QStringLiteral("undo"), QStringLiteral("撤销"), 44,
                    withChord(QStringLiteral("撤销"), ShortcutSpec::command, QStringLiteral("Z"))});
    list.push_back({QStringLiteral("redo"), QStringLiteral("重做"), 44,
                    withChord(QStringLiteral("重做"), ShortcutSpec::command | ShortcutSpec::shift, QStringLiteral("Z"))});
    if (!pinnedEditing)
        list.push_back({QStringLiteral("pin"), QStringLiteral("贴图"), 44, QStringLiteral("将当前截图置顶悬浮显示")});
    list.push_back({QStringLiteral("save"), QStringLiteral("保存"), 44, QStringLiteral("保存")});
    // copy is 57 wide. It is the only button that rebuildButtons() makes primary.
    list.push_back({QStringLiteral("copy"), QStringLiteral("复制"), 57, withChord(QStringLiteral("复制图片"), 0, QStringLiteral("Enter"))});
    if (pinnedEditing)
        list.push_back({QStringLiteral("done"), CaptureToolbar::doneTitle(), 44, CaptureToolbar::doneTitle()});
    else
        list.push_back({QStringLiteral("exit"), QStringLiteral("退出"), 44, withChord(QStringLiteral("退出截图"), 0, QStringLiteral("Esc"))});
    return list;
}

// A separator comes before the history pair, the first output and the last button.
bool separatorBefore(const QString& key, bool pinnedEditing)
{
    // Outside pinned editing the separators fall before undo, pin and exit. In pinned editing pin
    // is absent, so they fall before undo, save and done.
    return key == QStringLiteral("undo") || key == (pinnedEditing ? QStringLiteral("save") : QStringLiteral("pin")) || key == (pinnedEditing ? QStringLiteral("done") : QStringLiteral("exit"));
}

struct ShapeLook {
    QString title;
    QString icon;
};

// Only the three shape kinds have a look; any other kind gives nullopt, which setShapeKind()
// ignores. The titles and icon names repeat propertyStrip::shapeOptions(), so the two must change
// together or the bar and strip will disagree.
std::optional<ShapeLook> shapeLook(Annotation::Kind kind)
{
    switch (kind) {
    case Annotation::Kind::roundedRectangle:
        return ShapeLook{QStringLiteral("圆角矩形"), QStringLiteral("shape")};
    case Annotation::Kind::ellipse:
        return ShapeLook{QStringLiteral("椭圆"), QStringLiteral("ellipse")};
    case Annotation::Kind::line:
        return ShapeLook{QStringLiteral("直线"), QStringLiteral("line")};
    default:
        return std::nullopt;
    }
}

bool stripShown(const ToolProperties* strip)
{
    // m_embeddedProperties is a QPointer, so a strip that has been deleted reads as null and
    // counts as not shown.
    return strip && !strip->isHidden();
}

} // namespace

QString CaptureToolbar::doneTitle()
{
    return QStringLiteral("完成");
}

CaptureToolbar::CaptureToolbar(QWidget* parent) : FloatingSurface(parent)
{
    setBorderColor(InterfaceColors::toolbarOuter());
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::OpenHandCursor);
    // Builds the non-pinned row at once, so the bar has buttons and a width before anyone sets
    // isPinnedEditing.
    rebuildButtons();
}

// Out of line: the header knows the strip's type only by name.
ToolProperties* CaptureToolbar::embeddedProperties() const
{
    return m_embeddedProperties;
}

void CaptureToolbar::rebuildButtons()
{
    // Old children are hidden now but deleted on a later event-loop turn, so a button whose
    // clicked signal is still being delivered is not destroyed under it.
    for (ToolButton* button : std::as_const(m_buttons)) {
        button->hide();
        button->deleteLater();
    }
    for (FilledLine* line : m_separators) {
        line->hide();
        line->deleteLater();
    }
    m_buttons.clear();
    m_buttonKeys.clear();
    m_separators.clear();

    // x runs from a 6-point left margin. A separator takes 10 points and is drawn 3 in; a button
    // takes its width plus a 3-point gap. For example, after a 44-wide button at x=6, x becomes
    // 53, and a separator before the next button moves it to 63.
    double x = 6;
    for (const Entry& entry : entries(isPinnedEditing)) {
        if (separatorBefore(entry.key, isPinnedEditing)) {
            auto* line = new FilledLine(systemColors::separator(), this);
            // y here is measured from the bar's bottom with no strip. layoutEmbeddedProperties()
            // moves the separator to h + 16.
            UnflippedFrame::place(line, Rect(x + 3, 16, 1, 27));
            line->show();
            m_separators.push_back(line);
            x += 10;
        }
        auto* button = new ToolButton(entry.key, entry.title, this);
        UnflippedFrame::place(button, Rect(x, 6, entry.width, ToolButton::buttonHeight));
        button->setPrimary(entry.key == QStringLiteral("copy"));
        button->setToolTip(entry.toolTip);
        const QString key = entry.key;
        // key is copied into the closure because entry belongs to the temporary vector from
        // entries(), which is gone after the loop.
        connect(button, &QAbstractButton::clicked, this, [this, key] { pressed(key); });
        button->show();
        m_buttons.insert(entry.key, button);
        m_buttonKeys.append(entry.key);
        x += entry.width + 3;
    }
    // The last button already added a 3-point gap, so 3 more gives a 6-point right margin that
    // matches the left one.
    m_mainBarWidth = x + 3;

    // Replays the stored shape kind, strip layout and button state onto the fresh buttons.
    setShapeKind(m_shapeKind);
    layoutEmbeddedProperties();
    refresh(m_activeTool, m_canUndo, m_canRedo, m_busy);
}

// Stores the state first so that rebuildButtons() can replay it. The chosen button is the one
// whose key equals the tool's raw value.
void CaptureToolbar::refresh(CaptureTool tool, bool undo, bool redo, bool busy)
{
    m_activeTool = tool;
    m_canUndo = undo;
    m_canRedo = redo;
    m_busy = busy;
    const QString chosenKey = captureTool::rawValue(tool);
    for (ToolButton* button : std::as_const(m_buttons)) {
        button->setChosen(button->key == chosenKey);
        button->setEnabled(!busy);
        button->update();
    }
    // This runs after the loop because the loop enables every button whenever not busy; undo and
    // redo also need their own flag.
    if (ToolButton* b = button(QStringLiteral("undo")))
        b->setEnabled(!busy && undo);
    if (ToolButton* b = button(QStringLiteral("redo")))
        b->setEnabled(!busy && redo);
}

void CaptureToolbar::setShapeKind(Annotation::Kind kind)
{
    const std::optional<ShapeLook> look = shapeLook(kind);
    if (!look)
        return;
    // The kind is stored before the button lookup, so a kind set while no shape button exists
    // still shows after the next rebuildButtons().
    m_shapeKind = kind;
    ToolButton* shapeButton = button(QStringLiteral("shape"));
    if (!shapeButton)
        return;
    shapeButton->setText(look->title);
    shapeButton->displayedIconName = look->icon;
    shapeButton->setAccessibleName(look->title);
    shapeButton->setToolTip(look->title + QStringLiteral("（W；再次按 W 切换形状）"));
    shapeButton->update();
}

void CaptureToolbar::embedProperties(ToolProperties* strip)
{
    if (strip != m_embeddedProperties) {
        // The old strip is released only if this bar still parents it. Qt hides a widget when it
        // is reparented, so a new strip needs the show() below.
        if (m_embeddedProperties && m_embeddedProperties->parentWidget() == this)
            m_embeddedProperties->setParent(nullptr);
        m_embeddedProperties = strip;
        if (strip) {
            strip->setEmbedded(true);
            strip->setParent(this);
            strip->show();
        }
    }
    // Runs even when the strip is unchanged, so calling it again lays the bar out after the strip
    // has resized.
    layoutEmbeddedProperties();
}

void CaptureToolbar::layoutEmbeddedProperties()
{
    const bool shown = stripShown(m_embeddedProperties);
    // Read before the bar resizes: its resize puts its children back at their recorded
    // frames, which would give a strip rebuilt since then its old size.
    const QSize stripSize = m_embeddedProperties ? m_embeddedProperties->size() : QSize();
    // h is the block under the main row: the strip's height plus 7. The width allows 11 points on
    // each side of the strip. For example, a strip 47 tall gives h=54 and a bar 117 tall; the bar
    // is never narrower than m_mainBarWidth.
    const double h = shown ? stripSize.height() + 7 : 0;
    const double w = shown ? stripSize.width() + 22 : 0;
    const QSize before = size();
    resize(int(std::max(w, m_mainBarWidth)), int(h + mainBarHeight));
    const bool resized = size() != before;
    bool moved = false;
    // Frames are measured from the bar's bottom: a new height moves every child.
    const auto placeAt = [&moved, resized](QWidget* widget, const Rect& frame) {
        if (!resized && UnflippedFrame::of(widget) == frame)
            return;
        UnflippedFrame::place(widget, frame);
        moved = true;
    };
    for (ToolButton* button : std::as_const(m_buttons)) {
        Rect frame = UnflippedFrame::of(button);
        // Buttons sit h + 6 above the bottom and separators h + 16. With h=0 these are the same
        // offsets that rebuildButtons() used.
        frame.origin.y = h + 6;
        placeAt(button, frame);
    }
    for (FilledLine* line : m_separators) {
        Rect frame = UnflippedFrame::of(line);
        frame.origin.y = h + 16;
        placeAt(line, frame);
    }
    if (m_embeddedProperties)
        placeAt(m_embeddedProperties, Rect(11, 6, stripSize.width(), stripSize.height()));
    // The view places its chrome at every drag step: a layout that changes nothing repaints
    // nothing (the view beneath the bar would be repainted with it).
    if (moved || resized)
        update();
}

void CaptureToolbar::pressed(const QString& key)
{
    // pin goes to onPin only while that callback is set; otherwise it reaches onAction like any
    // other key.
    if (key == QStringLiteral("pin") && onPin) {
        onPin();
        return;
    }
    if (onAction)
        onAction(key);
}

bool CaptureToolbar::barMousePress(QMouseEvent* event)
{
    // The editor decides. With no onDragBegan no drag ever starts, and the press is reported as
    // not taken.
    m_dragging = onDragBegan ? onDragBegan(*event) : false;
    if (!m_dragging)
        return false;
    // Recorded so that endLostDrag() can make up a release at the last position seen.
    m_lastDragLocal = mapFromGlobal(event->globalPosition());
    m_lastDragGlobal = event->globalPosition();
    setCursor(Qt::ClosedHandCursor);
    return true;
}

bool CaptureToolbar::barMouseMove(QMouseEvent* event)
{
    if (!m_dragging)
        return false;
    m_lastDragLocal = mapFromGlobal(event->globalPosition());
    m_lastDragGlobal = event->globalPosition();
    if (onDragged)
        onDragged(*event);
    return true;
}

bool CaptureToolbar::barMouseRelease(QMouseEvent* event)
{
    if (!m_dragging)
        return false;
    endDrag(*event);
    return true;
}

void CaptureToolbar::endDrag(const QMouseEvent& release)
{
    // Cleared first: the callback may hide the bar, which must not end the drag a second time.
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
    if (onDragEnded)
        onDragEnded(release);
}

// Does nothing unless a drag is running. Otherwise it builds a left-button release at the last
// drag position with the current keyboard modifiers, so onDragEnded still hears that the drag
// ended.
void CaptureToolbar::endLostDrag()
{
    if (!m_dragging)
        return;
    const QMouseEvent release(QEvent::MouseButtonRelease, m_lastDragLocal, m_lastDragLocal, m_lastDragGlobal,
                              Qt::LeftButton, Qt::NoButton, QGuiApplication::keyboardModifiers());
    endDrag(release);
}

void CaptureToolbar::mousePressEvent(QMouseEvent* event)
{
    // An ignored event goes on to the parent widget, as Qt's event propagation does.
    if (!barMousePress(event))
        event->ignore();
}

void CaptureToolbar::mouseMoveEvent(QMouseEvent* event)
{
    if (!barMouseMove(event))
        event->ignore();
}

void CaptureToolbar::mouseReleaseEvent(QMouseEvent* event)
{
    if (!barMouseRelease(event))
        event->ignore();
}

void CaptureToolbar::hideEvent(QHideEvent* event)
{
    // A hidden bar gets no release.
    endLostDrag();
    FloatingSurface::hideEvent(event);
}

bool CaptureToolbar::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        // A hover without a pressed button during a drag means the release went elsewhere.
        if (m_dragging && !(QGuiApplication::mouseButtons() & Qt::LeftButton))
            endLostDrag();
        if (onHover)
            onHover();
        // The open hand is set only on entry and never during a drag, so a running drag keeps its
        // closed hand.
        if (event->type() == QEvent::HoverEnter && !m_dragging)
            setCursor(Qt::OpenHandCursor);
        break;
    case QEvent::HoverLeave:
        if (onHoverEnded)
            onHoverEnded();
        break;
    // A broken mouse grab means the release will not arrive here.
    case QEvent::UngrabMouse:
        endLostDrag();
        break;
    default:
        break;
    }
    return FloatingSurface::event(event);
}

void CaptureToolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Paints the FloatingSurface body first. Over it go a 1-point inner ring inset 1.5 points with
    // radius 12, the drag grip, the strip separator and the strip's focus ring.
    paintSurface(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());

    QPainterPath inner;
    inner.addRoundedRect(bounds.adjusted(1.5, 1.5, -1.5, -1.5), 12, 12);
    painter.setPen(QPen(InterfaceColors::toolbarInner(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(inner);

    const double h = height();
    QPainterPath grip;
    // In y-up terms, y = h - 6 with height 3 puts the 26-wide grip 3 to 6 points below the top
    // edge, centred across the bar.
    grip.addRoundedRect(UnflippedFrame::toYDown(Rect(bounds.center().x() - 13, h - 6, 26, 3), h), 1.5, 1.5);
    painter.fillPath(grip, InterfaceColors::dragHandle());

    if (const std::optional<Rect> line = propertySeparatorLine())
        painter.fillRect(UnflippedFrame::toYDown(*line, h), InterfaceColors::propertySeparator());
    // The strip's focus ring may reach past the strip's own edge: painted here, beneath the
    // strip's transparent body.
    if (stripShown(m_embeddedProperties)) {
        if (const std::optional<QRectF> ring = m_embeddedProperties->focusRing())
            ToolProperties::paintFocusRing(painter, ring->translated(m_embeddedProperties->pos()));
    }
}

std::optional<Rect> CaptureToolbar::propertySeparatorLine() const
{
    if (!stripShown(m_embeddedProperties))
        return std::nullopt;
    // The strip sits at y=6, so its top is 6 plus its height. The line is 3 above that and spans
    // the width less 6 on each side.
    const double stripTop = 6 + m_embeddedProperties->height();
    return Rect(6, stripTop + 3, width() - 12, 1);
}

} // namespace vorlith
