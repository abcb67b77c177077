/*
 * Builds and runs the tool property strip. For the current CaptureTool, rebuild() lays out shape
 * options, colour swatches, labelled number fields with steppers, a slider with a readout, and a
 * warning label, advancing one running x. Each control writes into the strip's own m_style, m_kind
 * and number context, then reports through onChange, onPreview, onShapeChoice, onNumberChange or
 * onDiameterChange. syncControls() then pushes the stored state back onto every control. m_typed
 * tracks the typed fields; buttons and steppers flush pending typed input first and give up if the
 * flush fails. Inside a CaptureToolbar the strip hands its background mouse events to the bar's
 * drag, and the bar paints its focus ring.
 */
#include "app/editor/chrome/ToolProperties.h"

#include "app/base/InterfaceColors.h"
#include "app/base/InterfaceFonts.h"
#include "app/editor/chrome/CaptureToolbar.h"
#include "app/editor/chrome/ColorSwatch.h"
#include "app/editor/chrome/CompletionSlider.h"
#include "app/editor/chrome/FilledLine.h"
#include "app/editor/chrome/NumberStepper.h"
#include "app/editor/chrome/ShapeOptionButton.h"
#include "app/editor/chrome/StripField.h"
#include "app/editor/chrome/StripLabel.h"
#include "app/editor/chrome/ToolIcon.h"
#include "app/base/UnflippedFrame.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vorlith {

namespace propertyStrip {

namespace {

RGBA hex(quint32 rgb)
{
    // Splits 0xRRGGBB into channels scaled from 0 to 1, fully opaque. For example, 0x00FF00 gives
    // (0, 1, 0, 1).
    return RGBA{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1};
}

} // namespace

const std::array<Swatch, 6>& palette()
{
    // A function-local static, built once on the first call; the returned reference stays valid
    // for the whole program.
    static const std::array<Swatch, 6> table{{
        {hex(0xFF3B30), QStringLiteral("红")},
        {hex(0xFFCC00), QStringLiteral("黄")},
        {hex(0x007AFF), QStringLiteral("蓝")},
        {hex(0x00B83F), QStringLiteral("绿")},
        {hex(0x111111), QStringLiteral("黑")},
        {hex(0xFFFFFF), QStringLiteral("白")},
    }};
    return table;
}

const std::array<Swatch, 7>& backgrounds()
{
    // The first entry has no colour. Choosing it sets the text background to nullopt.
    static const std::array<Swatch, 7> table{{
        {std::nullopt, QStringLiteral("无底色")},
        {hex(0xFFF3B0), QStringLiteral("浅黄")},
        {hex(0xFFFFFF), QStringLiteral("白色")},
        {hex(0xF9D9D5), QStringLiteral("浅红")},
        {hex(0xDCE9FC), QStringLiteral("浅蓝")},
        {hex(0xDEEED9), QStringLiteral("浅绿")},
        {hex(0x111111), QStringLiteral("深色")},
    }};
    return table;
}

const std::array<ShapeOption, 3>& shapeOptions()
{
    // These titles and icon names repeat the toolbar's shapeLook(), so the two tables must change
    // together.
    static const std::array<ShapeOption, 3> table{{
        {Annotation::Kind::roundedRectangle, QStringLiteral("圆角矩形"), QStringLiteral("shape")},
        {Annotation::Kind::ellipse, QStringLiteral("椭圆"), QStringLiteral("ellipse")},
        {Annotation::Kind::line, QStringLiteral("直线"), QStringLiteral("line")},
    }};
    return table;
}

} // namespace propertyStrip

namespace {

using FieldRole = ToolProperties::FieldRole;

std::optional<FieldRole> roleOf(int tag)
{
    // Turns a stepper's tag back into a role. Only tags 0 to 3 convert; any other tag gives
    // nullopt, and numberStepped() then does nothing.
    if (tag < 0 || tag > 3)
        return std::nullopt;
    return FieldRole(tag);
}

QFont labelFont()
{
    return InterfaceFonts::system(11);
}

} // namespace

ToolProperties::ToolProperties(QWidget* parent) : FloatingSurface(parent)
{
    // Starts zero wide and stripHeight tall; rebuild() sets the real width.
    resize(0, int(stripHeight));
}

void ToolProperties::setEmbedded(bool embedded)
{
    m_embedded = embedded;
    // Embedded, the strip has a transparent body and no border, so the bar's surface shows
    // through.
    setBodyColor(embedded ? QColor(Qt::transparent) : InterfaceColors::floatingBody());
    setBorderWidth(embedded ? 0 : 1);
}

NumberStepper* ToolProperties::stepper(FieldRole role) const
{
    const auto it = m_steppers.find(role);
    return it == m_steppers.end() ? nullptr : it->second;
}

// ---- building -------------------------------------------------------------------------------

template <typename T> T* ToolProperties::adopt(T* control)
{
    // Each control is recorded so that the next rebuild() can remove it. It is shown because a
    // child created after its parent is visible stays hidden until show() is called.
    m_controls.emplace_back(control);
    control->show();
    return control;
}

void ToolProperties::configure(CaptureTool tool, Annotation::Kind kind, const AnnotationStyle& style)
{
    // With the same tool and existing controls, only the state is refreshed and the widgets are
    // kept. The select tool adds no controls, so configuring it always rebuilds.
    if (tool == m_tool && !m_controls.empty()) {
        m_kind = kind;
        m_style = style;
        syncControls();
        return;
    }
    m_tool = tool;
    m_kind = kind;
    m_style = style;
    rebuild();
}

void ToolProperties::rebuild()
{
    // A control being replaced may be running its own handler right now (Return in a field
    // that applied a number): it is hidden at once and deleted on a later turn.
    for (const QPointer<QWidget>& control : m_controls) {
        if (control) {
            control->hide();
            control->deleteLater();
        }
    }
    m_controls.clear();
    m_typed.clear();
    m_steppers.clear();
    m_fieldFrames.clear();
    m_swatches.clear();
    m_shapeButtons.clear();
    m_slider = nullptr;
    m_numberLabel = nullptr;
    m_exhaustionLabel = nullptr;
    // Goes back to zero width; updateContentWidth() below sets the new width.
    resize(0, int(stripHeight));

    double x = 0;
    if (m_tool == CaptureTool::shape)
        addShapeOptions(x);
    // select and mosaic get no colour palette; the shape tool gets its shape buttons before the
    // palette.
    if (m_tool != CaptureTool::select && m_tool != CaptureTool::mosaic)
        addSwatches(x, propertyStrip::palette(), 0);
    switch (m_tool) {
    case CaptureTool::select:
        break;
    case CaptureTool::shape:
    case CaptureTool::arrow:
    case CaptureTool::pen:
        addSeparator(x);
        addLabel(x, QStringLiteral("粗细"), 22);
        addField(FieldRole::width, QStringLiteral("粗细"), x, 43);
        break;
    case CaptureTool::text:
        addSeparator(x);
        addLabel(x, QStringLiteral("字号"), 22);
        addField(FieldRole::fontSize, QStringLiteral("字号"), x, 43);
        addSeparator(x);
        addLabel(x, QStringLiteral("底色"), 22);
        addSwatches(x, propertyStrip::backgrounds(), backgroundTag);
        break;
    case CaptureTool::highlight:
        addSeparator(x);
        addLabel(x, QStringLiteral("不透明度"), 44);
        // Opacity is stored from 0 to 1 but shown on a slider from 0 to 100.
        addSliderBlock(x, QStringLiteral("不透明度"), m_style.opacity * 100, 0, 100);
        break;
    case CaptureTool::mosaic:
        addLabel(x, QStringLiteral("颗粒"), 22);
        addSliderBlock(x, QStringLiteral("颗粒"), m_style.mosaicSize, 8, 32);
        break;
    case CaptureTool::number: {
        // The field's label depends on m_editingSelectedNumber; setNumberContext() rebuilds when
        // that flag flips.
        const QString name = m_editingSelectedNumber ? QStringLiteral("当前编号") : QStringLiteral("下一编号");
        addSeparator(x);
        addLabel(x, name, 44);
        addField(FieldRole::number, name, x, 53);
        addSeparator(x);
        addLabel(x, QStringLiteral("大小"), 22);
        addField(FieldRole::diameter, QStringLiteral("数字大小"), x, 43);
        // x is passed by value, so the label adds nothing to m_contentWidth. updateContentWidth()
        // adds exhaustionRoom while the label is shown.
        addExhaustionLabel(x);
        break;
    }
    }
    // Kept at least 1, so select, which places nothing, still gets a 1-point width.
    m_contentWidth = std::max(x, 1.0);
    updateContentWidth();
    if (!m_embedded)
        setCornerRadius(11);
    syncControls();
}

void ToolProperties::addSeparator(double& x)
{
    auto* line = adopt(new FilledLine(InterfaceColors::propertySeparator(), this));
    // The line sits 12 points in, and x advances 25, which leaves roughly 12 points on each side.
    UnflippedFrame::place(line, Rect(x + 12, 13.5, 1, 20));
    x += 25;
}

void ToolProperties::addLabel(double& x, const QString& text, double minimumWidth)
{
    auto* label = adopt(new StripLabel(text, labelFont(), this));
    // The label takes its text width rounded up plus 4, but never less than minimumWidth. For
    // example, a natural width of 19.2 gives 24, more than 22, so x then advances 30.
    const double w = std::max(std::ceil(label->naturalWidth()) + 4, minimumWidth);
    UnflippedFrame::place(label, Rect(x, 15.5, w, 16.5));
    x += w + 6;
}

void ToolProperties::addSwatches(double& x, std::span<const propertyStrip::Swatch> table, int tag)
{
    for (size_t i = 0; i < table.size(); ++i) {
        auto* swatch = adopt(new ColorSwatch(table[i].color, this));
        swatch->tag = tag;
        // The swatches are 28 wide at a 29-point pitch, so each has a 1-point gap.
        UnflippedFrame::place(swatch, Rect(x + 29.0 * double(i), 9.5, 28, 28));
        swatch->setToolTip(table[i].name);
        swatch->setAccessibleName(table[i].name);
        connect(swatch, &QAbstractButton::clicked, this, [this, swatch] {
            // The tag separates the background swatches from the palette ones, both in this shared
            // handler and in syncControls().
            if (swatch->tag == backgroundTag)
                backgroundChanged(swatch);
            else
                colorChanged(swatch);
        });
        m_swatches.push_back(swatch);
    }
    // Six swatches take 173, seven 202: 29 apiece, less one.
    x += 29.0 * double(table.size()) - 1;
}

void ToolProperties::addShapeOptions(double& x)
{
    const auto& options = propertyStrip::shapeOptions();
    for (size_t i = 0; i < options.size(); ++i) {
        auto* button = adopt(new ShapeOptionButton(options[i].kind, options[i].iconName, this));
        UnflippedFrame::place(button, Rect(x + 39.0 * double(i), 6, 36, 35));
        button->setText(options[i].title);
        button->setAccessibleName(options[i].title);
        button->setToolTip(options[i].title);
        button->setSelected(options[i].kind == m_kind);
        connect(button, &QAbstractButton::clicked, this, [this, button] { shapeChanged(button); });
        m_shapeButtons.push_back(button);
    }
    // Three 36-wide buttons at a 39-point pitch span 114, which is 117 less the trailing 3.
    x += 117 - 3;
    addSeparator(x);
}

void ToolProperties::addField(FieldRole role, const QString& name, double& x, double width)
{
    const FieldRange bounds = range(role);
    const std::optional<double> current = value(role);
    // The recorded frame is where paintEvent() draws the white box and focusRing() draws the ring.
    // The text sits 2 points in, leaving the right 20 for the stepper at width - 17.
    m_fieldFrames[role] = Rect(x, 11, width, 25);

    auto* text = adopt(new StripField(int(role), this));
    UnflippedFrame::place(text, Rect(x + 2, 15, width - 20, 17));
    text->setFont(labelFont());
    text->setAccessibleName(name);
    text->setText(TypedNumberFields::shown(current));
    text->canEndEditing = [this, role] { return m_typed.mayEndEditing(role); };
    // While a field is being edited, the host keeps clicks from taking its focus; the ring is
    // repainted whenever editing starts or ends.
    text->onBeganEditing = [this, text] {
        holdClicksFor(text);
        refreshFocusRing();
    };
    text->onEndedEditing = [this, role] {
        holdClicksFor(nullptr);
        refreshFocusRing();
        m_typed.endedEditing(role);
    };
    text->onCancel = [this] { cancelPendingInputs(); };
    // Leaves for the canvas only if every pending value is accepted. A rejected entry does not
    // trigger onReturnToCanvas.
    text->onReturn = [this] {
        if (flushPendingInputs())
            returnToCanvas();
    };
    m_typed.add(role, text);

    auto* arrows = adopt(new NumberStepper(this));
    UnflippedFrame::place(arrows, Rect(x + width - 17, 13, 15, 21));
    arrows->tag = int(role);
    arrows->minimum = bounds.min;
    arrows->maximum = bounds.max;
    arrows->increment = 1;
    arrows->autorepeat = true;
    // With no current value, for example when the numbers are used up, the stepper starts at the
    // range minimum.
    arrows->setValue(current.value_or(bounds.min));
    arrows->setAccessibleName(name + QStringLiteral("调节"));
    arrows->setToolTip(QStringLiteral("增加或减小") + name);
    // The stepper asks this before acting. It answers false if the strip is gone or the typed
    // values fail to flush.
    arrows->beforeInteraction = [self = QPointer(this)] { return self && self->flushPendingInputs(); };
    arrows->onAction = [this, arrows] { numberStepped(arrows); };
    arrows->onFocusChanged = [this] { refreshFocusRing(); };
    m_steppers[role] = arrows;
    x += width;
}

void ToolProperties::addSliderBlock(double& x, const QString& label, double value, int minimum, int maximum)
{
    auto* slider = adopt(new CompletionSlider(this));
    slider->setRange(minimum, maximum);
    slider->setValue(int(std::lround(value)));
    UnflippedFrame::place(slider, Rect(x, 15.5, 130, 16));
    slider->setAccessibleName(label);
    slider->onAction = [this, slider] { sliderChanged(slider); };
    // A live drag reports only through onPreview (in sliderChanged()); onFinish commits through
    // onChange. self is checked again after onChange, so a strip destroyed during the callback is
    // not touched.
    slider->onFinish = [self = QPointer(this)] {
        if (!self)
            return;
        if (self->onChange)
            self->onChange(self->m_style, self->m_kind);
        if (self)
            self->syncControls();
    };
    m_slider = slider;
    x += 136;

    auto* readout = adopt(new StripLabel(numberText(value), InterfaceFonts::system(11), this));
    readout->setMonospacedDigits(true);
    readout->setAlignRight(true);
    // The readout is right-aligned with fixed-width digits, at least 40 wide, so the text does not
    // jump as the number changes.
    const double w = std::max(std::ceil(readout->naturalWidth()) + 4, 40.0);
    UnflippedFrame::place(readout, Rect(x, 15.5, w, 16.5));
    m_numberLabel = readout;
    x += w;
}

void ToolProperties::addExhaustionLabel(double x)
{
    auto* label = adopt(new StripLabel(QStringLiteral("已到999，请设置下一编号"), labelFont(), this));
    const double w = std::max(std::ceil(label->naturalWidth()) + 4, 145.0);
    UnflippedFrame::place(label, Rect(x + 12, 15.5, w, 16.5));
    // Visible only while numbersUsedUp(); syncControls() keeps this up to date.
    label->setVisible(numbersUsedUp());
    m_exhaustionLabel = label;
}

// ---- values ---------------------------------------------------------------------------------

std::optional<double> ToolProperties::value(FieldRole role) const
{
    switch (role) {
    case FieldRole::width:
        return m_style.width;
    case FieldRole::fontSize:
        return m_style.fontSize;
    case FieldRole::number: {
        // Shows the selected number while one is being edited, otherwise the next number; either
        // can be absent, which gives nullopt.
        const std::optional<int> n = m_editingSelectedNumber ? m_selectedNumber : m_nextNumber;
        return n ? std::optional<double>(*n) : std::nullopt;
    }
    case FieldRole::diameter:
        return m_diameter;
    }
    return std::nullopt;
}

QString ToolProperties::numberText(double value) const
{
    // Rounds to a whole number; for example, 37.6 shows as "38%" for highlight and "38" for
    // mosaic.
    return QString::number(std::lround(value)) + (m_tool == CaptureTool::highlight ? QStringLiteral("%") : QString());
}

// Width and font size report the whole style through onChange and resync. Number and diameter
// report through their own callbacks and do not sync here; numberStepped() does that itself.
void ToolProperties::apply(double value, FieldRole role)
{
    switch (role) {
    case FieldRole::width:
    case FieldRole::fontSize:
        (role == FieldRole::width ? m_style.width : m_style.fontSize) = value;
        if (onChange)
            onChange(m_style, m_kind);
        syncControls();
        break;
    case FieldRole::number: {
        // std::lround rounds halves away from zero, so 4.5 becomes 5.
        const int number = int(std::lround(value));
        (m_editingSelectedNumber ? m_selectedNumber : m_nextNumber) = number;
        if (onNumberChange)
            onNumberChange(number);
        break;
    }
    case FieldRole::diameter:
        m_diameter = value;
        if (onDiameterChange)
            onDiameterChange(value);
        break;
    }
}

void ToolProperties::validationFailed(const QString& message)
{
    if (onValidationFailure)
        onValidationFailure(message);
}

bool ToolProperties::numbersUsedUp() const
{
    // Used up means there is no next number and no selected number being edited.
    return !m_nextNumber && !m_editingSelectedNumber;
}

bool ToolProperties::skipsEmpty(FieldRole role, const QString& text) const
{
    // Nothing typed while the numbers are used up: there is nothing to validate.
    return role == FieldRole::number && text.isEmpty() && numbersUsedUp();
}

double ToolProperties::sliderValue() const
{
    return m_tool == CaptureTool::highlight ? m_style.opacity * 100 : m_style.mosaicSize;
}

// ---- the flush-before-interaction rule -------------------------------------------------------

bool ToolProperties::flushPendingInputs()
{
    return m_typed.flush();
}

bool ToolProperties::hasInvalidInput() const
{
    return m_typed.hasInvalidInput();
}

void ToolProperties::holdClicksFor(QWidget* field)
{
    // A click on a button of the bar or the strip must not take the keyboard from the field
    // being edited: Qt gives focus to the first ancestor that accepts clicks (the editor),
    // unless that ancestor's focus proxy already has it. While a field is edited, the bar
    // accepts clicks with the field as its proxy.
    QWidget* host = qobject_cast<CaptureToolbar*>(parentWidget()) ? parentWidget() : this;
    host->setFocusProxy(field);
    host->setFocusPolicy(field ? Qt::ClickFocus : Qt::NoFocus);
}

void ToolProperties::cancelPendingInputs()
{
    // Drops the edit, restores the shown values from state, then hands focus back through
    // onReturnToCanvas or, if that is not set, to the parent.
    m_typed.abandonEditing();
    syncControls();
    if (onReturnToCanvas)
        onReturnToCanvas();
    else if (parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
}

void ToolProperties::returnToCanvas()
{
    if (onReturnToCanvas)
        onReturnToCanvas();
}

// ---- control actions ------------------------------------------------------------------------

void ToolProperties::colorChanged(ColorSwatch* swatch)
{
    // A swatch without a colour is ignored, and nothing applies unless pending typed input
    // flushes.
    if (!swatch || !swatch->value || !flushPendingInputs())
        return;
    m_style.color = *swatch->value;
    // onChange may cause this strip to be destroyed; self makes that visible before members are
    // touched again.
    QPointer self(this);
    if (onChange)
        onChange(m_style, m_kind);
    if (!self)
        return;
    syncControls();
    returnToCanvas();
}

void ToolProperties::backgroundChanged(ColorSwatch* swatch)
{
    if (!swatch || !flushPendingInputs())
        return;
    // value may be nullopt, which is the no-background swatch, so unlike colorChanged() it is not
    // checked.
    m_style.background = swatch->value;
    QPointer self(this);
    if (onChange)
        onChange(m_style, m_kind);
    if (!self)
        return;
    syncControls();
    returnToCanvas();
}

void ToolProperties::shapeChanged(ShapeOptionButton* button)
{
    if (!button || !flushPendingInputs())
        return;
    m_kind = button->kind;
    QPointer self(this);
    if (onShapeChoice)
        onShapeChoice(m_kind);
    if (!self)
        return;
    // The tool is unchanged, so configure() keeps the controls and only resyncs, which marks the
    // new shape button.
    configure(m_tool, m_kind, m_style);
}

void ToolProperties::sliderChanged(CompletionSlider* slider)
{
    if (!slider)
        return;
    // Stores the value and updates the readout at every move, but reports only through onPreview.
    // Unlike the buttons, it does not flush typed input.
    const double v = slider->value();
    if (m_tool == CaptureTool::highlight)
        m_style.opacity = v / 100;
    else
        m_style.mosaicSize = v;
    slider->update();
    if (m_numberLabel)
        m_numberLabel->setText(numberText(v));
    if (onPreview)
        onPreview(m_style, m_kind);
}

void ToolProperties::numberStepped(NumberStepper* stepper)
{
    if (!stepper || !stepper->isEnabled())
        return;
    const std::optional<FieldRole> role = roleOf(stepper->tag);
    if (!role)
        return;
    const FieldRange bounds = range(*role);
    // Rounded, then clamped to the role's range. For example, with the range 1 to 10, 10.6 rounds
    // to 11 and is clamped to 10.
    const double v = std::clamp(std::round(stepper->value()), bounds.min, bounds.max);
    QPointer self(this);
    apply(v, *role);
    if (self)
        syncControls();
}

// ---- state in and out -----------------------------------------------------------------------

void ToolProperties::syncControls()
{
    update();
    for (ColorSwatch* swatch : m_swatches) {
        if (swatch->tag == backgroundTag)
            swatch->setSelected(swatch->value == m_style.background);
        else
            swatch->setSelected(swatch->value && *swatch->value == m_style.color);
    }
    for (ShapeOptionButton* button : m_shapeButtons)
        button->setSelected(button->kind == m_kind);
    for (const auto& [role, text] : m_typed.fields()) {
        const std::optional<double> current = value(role);
        // A field being edited keeps what the user typed; only its stepper follows the state.
        if (!TypedNumberFields::isEditing(text))
            text->setText(TypedNumberFields::shown(current));
        if (NumberStepper* arrows = stepper(role))
            arrows->setValue(current.value_or(1));
    }
    if (m_slider) {
        m_slider->setValue(int(std::lround(sliderValue())));
        m_slider->update();
    }
    if (m_numberLabel)
        m_numberLabel->setText(numberText(sliderValue()));
    if (m_exhaustionLabel)
        m_exhaustionLabel->setVisible(numbersUsedUp());
    updateContentWidth();
}

void ToolProperties::updateContentWidth()
{
    // Extra room is added only for the number tool while the numbers are used up, which is when
    // the exhaustion label is visible.
    const bool exhausted = m_tool == CaptureTool::number && numbersUsedUp();
    resize(int(std::lround(m_contentWidth + (exhausted ? exhaustionRoom : 0))), int(stripHeight));
}

void ToolProperties::setNumberContext(std::optional<int> nextNumber, std::optional<int> selectedNumber, double diameter)
{
    m_nextNumber = nextNumber;
    m_selectedNumber = selectedNumber;
    m_diameter = diameter;
    const bool editingSelected = selectedNumber.has_value();
    const bool changed = editingSelected != m_editingSelectedNumber;
    m_editingSelectedNumber = editingSelected;
    // A rebuild happens only when the editing mode flips under the number tool, because the
    // field's label changes; every other change only resyncs.
    if (changed && m_tool == CaptureTool::number)
        rebuild();
    else
        syncControls();
}

void ToolProperties::preserveInputDraft()
{
    m_suspendedDraft = m_typed.draft();
}

void ToolProperties::restoreInputDraft()
{
    if (!m_suspendedDraft)
        return;
    const SuspendedDraft draft = std::move(*m_suspendedDraft);
    // Reset before restoring, so each preserved draft is restored at most once.
    m_suspendedDraft.reset();
    m_typed.restore(draft);
}

void ToolProperties::focusNumberInput()
{
    // Only the number tool has this field; for any other tool nothing happens.
    if (m_tool != CaptureTool::number)
        return;
    if (StripField* text = field(FieldRole::number)) {
        text->setFocus(Qt::OtherFocusReason);
        text->selectAll();
    }
}

// ---- mouse and drawing ----------------------------------------------------------------------

bool ToolProperties::acceptsFirstMouse() const
{
    auto* toolbar = qobject_cast<const CaptureToolbar*>(parentWidget());
    // A standalone strip never accepts a first click; embedded, it accepts one only while the bar
    // is not busy.
    return toolbar && !toolbar->busy();
}

void ToolProperties::mousePressEvent(QMouseEvent* event)
{
    auto* toolbar = qobject_cast<CaptureToolbar*>(parentWidget());
    // A standalone strip starts no drag, so the event is ignored.
    if (!toolbar || !toolbar->barMousePress(event))
        event->ignore();
}

void ToolProperties::mouseMoveEvent(QMouseEvent* event)
{
    auto* toolbar = qobject_cast<CaptureToolbar*>(parentWidget());
    if (!toolbar || !toolbar->barMouseMove(event))
        event->ignore();
}

void ToolProperties::mouseReleaseEvent(QMouseEvent* event)
{
    auto* toolbar = qobject_cast<CaptureToolbar*>(parentWidget());
    if (!toolbar || !toolbar->barMouseRelease(event))
        event->ignore();
}

void ToolProperties::refreshFocusRing()
{
    update();
    // The bar is repainted too, because when embedded it is the bar that draws the ring.
    if (auto* toolbar = qobject_cast<CaptureToolbar*>(parentWidget()))
        toolbar->update();
}

std::optional<QRectF> ToolProperties::focusRing() const
{
    // Returns the frame of the first field, in m_fieldFrames order, that is being edited or whose
    // stepper has focus. The frame is converted to y-down and grown 3 points on each side.
    for (const auto& [role, frame] : m_fieldFrames) {
        const NumberStepper* arrows = stepper(role);
        if (TypedNumberFields::isEditing(field(role)) || (arrows && arrows->hasFocus()))
            return UnflippedFrame::toYDown(frame, height()).adjusted(-3, -3, 3, 3);
    }
    return std::nullopt;
}

void ToolProperties::paintFocusRing(QPainter& painter, const QRectF& ring)
{
    // Saves and restores the painter, so the caller's painter, which is the bar's when embedded,
    // keeps its own state.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(ring, 7, 7);
    painter.setPen(QPen(InterfaceColors::focus(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

void ToolProperties::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintSurface(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& [role, frame] : m_fieldFrames) {
        const QRectF box = UnflippedFrame::toYDown(frame, height());
        QPainterPath body;
        // Inset by half a point so that the 1-point border falls on whole pixels.
        body.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        painter.fillPath(body, InterfaceColors::white());
        painter.setPen(QPen(InterfaceColors::fieldBorder(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(body);
    }
    // A standalone strip paints its own ring; when embedded, the bar paints it underneath the
    // transparent body.
    if (!qobject_cast<CaptureToolbar*>(parentWidget())) {
        if (const std::optional<QRectF> ring = focusRing())
            paintFocusRing(painter, *ring);
    }
}

} // namespace vorlith
