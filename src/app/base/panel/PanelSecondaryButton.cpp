/*
 * Draws a flat push button in the secondary look, with an optional image before its title.
 * `contentLayout` is the one place the image and title boxes are worked out. `paintEvent` and
 * `displayedTitle` both use it, so the elision width always matches the box the title is drawn in.
 * Without a leading image, the title takes the whole width less an inset of 10 on each side.
 */
#include "app/base/panel/PanelSecondaryButton.h"

#include "app/base/InterfaceFonts.h"
#include "app/base/panel/PanelControlDrawing.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace vorlith {

namespace {

constexpr double horizontalInset = 10;
constexpr double imageBox = 16;
constexpr double imageAdvance = 24; // the image's box and the gap before the title

} // namespace

PanelSecondaryButton::PanelSecondaryButton(const QString& title, QWidget* parent) : QPushButton(title, parent)
{
    setFont(InterfaceFonts::system(12));
    setFlat(true);
    setFocusPolicy(Qt::TabFocus);
}

void PanelSecondaryButton::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void PanelSecondaryButton::setImagePosition(ImagePosition position)
{
    m_imagePosition = position;
    update();
}

// An image empty in either dimension counts as none, which also keeps the scale in `contentLayout`
// from dividing by zero.
bool PanelSecondaryButton::drawsLeadingImage() const
{
    const QSizeF size = m_image.deviceIndependentSize();
    return !m_image.isNull() && m_imagePosition == ImagePosition::leading && size.width() > 0 && size.height() > 0;
}

PanelSecondaryButton::ContentLayout PanelSecondaryButton::contentLayout() const
{
    const QRectF bounds = rect();
    const QRectF content = bounds.adjusted(horizontalInset, 0, -horizontalInset, 0);
    if (!drawsLeadingImage())
        return {std::nullopt, content};

    const double titleWidth = QFontMetricsF(font()).horizontalAdvance(text());
    // The title and the image's advance are centred as one block, capped by the inset width. For
    // example, a 100-wide title in a 200-wide button gives min(124, 180) = 124, with its left at
    // 100 − 62 = 38.
    const double contentWidth = std::min(titleWidth + imageAdvance, content.width());
    const double left = bounds.center().x() - contentWidth / 2;
    const QSizeF size = m_image.deviceIndependentSize();
    // Fits the image into the 16 box while keeping its aspect ratio: a 32 × 16 image scales by 0.5
    // to 16 × 8, centred vertically in the button and horizontally in the box.
    const double scale = std::min(imageBox / size.width(), imageBox / size.height());
    const QSizeF scaled = size * scale;
    const QRectF image(left + (imageBox - scaled.width()) / 2, (bounds.height() - scaled.height()) / 2,
                       scaled.width(), scaled.height());
    // The title starts 24 after the block's left edge; when the block is capped, the title's width
    // shrinks and `displayedTitle` elides to fit.
    return {image, QRectF(left + imageAdvance, 0, std::max(0.0, contentWidth - imageAdvance), bounds.height())};
}

QString PanelSecondaryButton::displayedTitle() const
{
    return QFontMetricsF(font()).elidedText(text(), Qt::ElideMiddle, contentLayout().text.width());
}

void PanelSecondaryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The background shows highlighted while the button is held down.
    panelControlDrawing::background(painter, rect(), isDown());

    const ContentLayout layout = contentLayout();
    if (layout.image) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The image fades with the title when the button is disabled.
        painter.setOpacity(isEnabled() ? 1.0 : panelControlDrawing::disabledOpacity);
        painter.drawImage(*layout.image, m_image);
        painter.restore();
    }

    const QFontMetricsF metrics(font());
    const double titleHeight = metrics.height();
    // Centres a line of the font's height vertically within the layout's title box.
    const QRectF titleRect(layout.text.x(), layout.text.y() + (layout.text.height() - titleHeight) / 2,
                           layout.text.width(), titleHeight);
    painter.setFont(font());
    painter.setPen(panelControlDrawing::titleColor(isEnabled()));
    painter.drawText(titleRect, Qt::AlignCenter | Qt::TextSingleLine, displayedTitle());

    if (panelControlDrawing::showsFocusRing(*this))
        panelControlDrawing::focusRing(painter, rect(), 6);
}

} // namespace vorlith
