// Renders every look of a pin's chrome (the ring, the strip, the badge) at scale 1 and 2 into
// build/test-output/pin-*.png (looked at by eye), and samples the pixels that tell the looks
// apart.
#include "app/base/InterfaceColors.h"
#include "app/pins/PinActionButton.h"
#include "app/pins/PinChromeSurface.h"
#include "app/pins/PinDecorationView.h"
#include "app/pins/PinScaleView.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>

using namespace vorlith;
using namespace vorlith::test;

namespace {

// A photo-like image under the ring, so its shadow and border read as they will on screen.
void paintBackdrop(QPainter& painter, const QSize& size)
{
    // Light fill over the whole widget, so every pixel of the result is opaque before the window
    // is laid on top.
    painter.fillRect(QRect(QPoint(0, 0), size), QColor(236, 238, 232));
    // A dark band over the lower third (the rect runs past the bottom and is clipped); for a 288 ×
    // 208 ring it starts at y = 138.
    painter.fillRect(QRect(0, size.height() * 2 / 3, size.width(), size.height()), QColor(70, 86, 104));
}

// Returns an image in device pixels: a 288 × 208 widget at scale 2 gives 576 × 416, and the device
// pixel ratio lets painters keep working in logical coordinates.
QImage renderWidget(QWidget* widget, double scale, const std::function<void(QPainter&)>& under = {})
{
    // The window's own pixels first (it clears them to transparent), then composited over
    // what lies beneath, as a compositor shows it.
    QImage window((QSizeF(widget->size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    window.setDevicePixelRatio(scale);
    window.fill(Qt::transparent);
    // Only DrawChildren is passed, without DrawWindowBackground, so the window holds nothing but
    // what the widget paints itself.
    widget->render(&window, QPoint(), QRegion(), QWidget::DrawChildren);
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    paintBackdrop(painter, widget->size());
    // The optional layer goes between backdrop and window, as the image under the ring.
    if (under)
        under(painter);
    // Same device pixel ratio as the target, so the window covers it exactly at the origin.
    painter.drawImage(QPoint(), window);
    return image;
}

// Lays images side by side in device pixels, each followed by an 8-pixel gap: widths 100, 120 and
// 80 give a 324-wide row as high as the tallest.
QImage row(const std::vector<QImage>& images)
{
    int width = 0, height = 0;
    for (const QImage& image : images) {
        width += image.width() + 8;
        height = std::max(height, image.height());
    }
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    QPainter painter(&out);
    int x = 0;
    for (const QImage& image : images) {
        QImage plain = image;
        // Ratio reset on a copy so a @2x image is drawn at its full pixel size, not shrunk back to
        // logical size.
        plain.setDevicePixelRatio(1);
        painter.drawImage(x, 0, plain);
        x += image.width() + 8;
    }
    return out;
}

// Compares red, green and blue only, each within the tolerance; alpha is ignored.
bool near(QRgb a, const QColor& b, int tolerance = 12)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance
        && std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// One state of the ring: the three flags set on the view, and whether a text input frame is given.
struct RingLook {
    const char* name;
    bool active, hovered, editing;
    bool text;
};

// The hovered look is also active, and the text look is editing, which the expectations below rely
// on.
const RingLook ringLooks[] = {
    {"active", true, false, false, false},   {"hovered", true, true, false, false},
    {"editing", false, false, true, false},  {"off", false, false, false, false},
    {"text-backing", false, false, true, true},
};

// The image the ring surrounds, drawn where the card is.
void paintImage(QPainter& painter, const PinDecorationView& ring)
{
    // Saved and restored so the antialiasing hint does not carry over to the window drawn
    // afterwards with the same painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(ring.card(), 8, 8);
    painter.fillPath(card, QColor(196, 90, 60));
    painter.restore();
}

} // namespace

TEST(PinViewsGallery, RingLooks)
{
    for (double scale : {1.0, 2.0}) {
        std::vector<QImage> images;
        for (const RingLook& look : ringLooks) {
            PinDecorationView ring;
            // 88 adds 44 on each side, so the card is expected at (44, 44) and 200 × 120, which
            // the sample points below assume.
            ring.resize(200 + 88, 120 + 88);
            ring.active = look.active;
            ring.hovered = look.hovered;
            ring.editing = look.editing;
            if (look.text)
                ring.textInputFrame = Rect(150, 100, 180, 40); // sticks out to the right
            const QImage image = renderWidget(&ring, scale, [&](QPainter& p) { paintImage(p, ring); });
            images.push_back(image);
            SCOPED_TRACE(look.name);
            // Maps a logical point to a device pixel by scaling and truncating: (43.5, 43.5) is
            // pixel 43 at scale 1 and 87 at scale 2.
            const auto at = [&](double x, double y) { return image.pixel(int(x * scale), int(y * scale)); };
            // The top border's outer half over the light backdrop: tinted by the border when
            // shown (darker when hovered), the backdrop with its shadow otherwise.
            const int border = qGray(at(144, 43.5));
            // A hovered ring needs a darker border (below 185) than a plain active or editing one
            // (below 205); a hidden border leaves the light backdrop above 200.
            const bool borderShown = look.active || look.editing;
            if (!borderShown)
                EXPECT_GT(border, 200);
            else
                EXPECT_LT(border, look.hovered ? 185 : 205);
            // A handle's white middle on the top-left corner.
            const QRgb handle = at(44 + 3, 44 + 3);
            // Handles show only on an active ring that is not being edited; std::hex prints the
            // pixel on failure.
            EXPECT_EQ(near(handle, Qt::white, 6), look.active && !look.editing) << std::hex << handle;
            // The shadow darkens below the card (offset down), and nothing is painted inside it.
            EXPECT_LT(qGray(at(144, 44 + 120 + 10)), qGray(at(144, 10)));
            // (144, 104) is the card's centre, 44 + 100 across and 44 + 60 down, so any paint of
            // the ring there changes the image's colour.
            EXPECT_TRUE(near(at(144, 104), QColor(196, 90, 60), 2));
            if (look.text) { // the backing outside the card is white, inside it the image shows
                EXPECT_TRUE(near(at(280, 120), Qt::white, 3));
                EXPECT_TRUE(near(at(200, 120), QColor(196, 90, 60), 2));
            }
        }
        saveTestImage(row(images), QStringLiteral("pin-ring@%1x").arg(scale));
    }
}

TEST(PinViewsGallery, ZoomingTheRingNeverBlursAgain)
{
    PinDecorationView ring;
    ring.resize(400, 300);
    (void)renderWidget(&ring, 1);
    // Read after a first render, so the shadow made for the first size is not counted; only later
    // resizes must add none.
    const int renders = PinDecorationView::shadowPainter().renders();
    for (int width : {410, 431, 452, 900, 1500}) {
        // Keeps a 4:3 shape with integer division: 431 gives 323.
        ring.resize(width, width * 3 / 4);
        (void)renderWidget(&ring, 1);
    }
    EXPECT_EQ(PinDecorationView::shadowPainter().renders(), renders);
}

TEST(PinViewsGallery, StripWithHoveredAndDisabledButtons)
{
    for (double scale : {1.0, 2.0}) {
        PinChromeSurface strip;
        // Fits four 29-wide buttons at x = 5, 37, 69 and 101, the last ending at 130.
        strip.resize(135, 39);
        const char* icons[] = {"edit", "reopen", "hide", "exit"};
        std::vector<PinActionButton*> buttons;
        for (int i = 0; i < 4; ++i) {
            auto* button = new PinActionButton(icons[i], QStringLiteral("b%1").arg(i), &strip);
            button->setGeometry(5 + 32 * i, 5, 29, 29);
            buttons.push_back(button);
        }
        // Sent straight to the button, not routed through the window system.
        QHoverEvent hover(QEvent::HoverEnter, QPointF(10, 10), QPointF(10, 10), QPointF(-1, -1));
        QApplication::sendEvent(buttons[1], &hover);
        buttons[2]->setEnabled(false);
        // The disabled button gets the same hover, so the check below shows it ignores it.
        QHoverEvent hoverDisabled(QEvent::HoverEnter, QPointF(10, 10), QPointF(10, 10), QPointF(-1, -1));
        QApplication::sendEvent(buttons[2], &hoverDisabled);
        // Without the hover state the pixel checks below would test nothing.
        ASSERT_TRUE(buttons[1]->hovered());
        const QImage image = renderWidget(&strip, scale);
        saveTestImage(image, QStringLiteral("pin-strip@%1x").arg(scale));
        const auto at = [&](double x, double y) { return image.pixel(int(x * scale), int(y * scale)); };
        // The hovered button's corner carries the hover fill; the disabled one's does not.
        EXPECT_TRUE(near(at(37 + 3, 5 + 3), InterfaceColors::pinControlHover(), 3));
        // Strict tolerance: the disabled corner must not even come close to the hover fill.
        EXPECT_FALSE(near(at(69 + 3, 5 + 3), InterfaceColors::pinControlHover(), 1));
        // The disabled icon is light: its darkest pixel is far from the ink.
        int darkestEnabled = 255, darkestDisabled = 255;
        // Scans rows 8 to 30 across the full width of button 3 (enabled, at 101) and button 2
        // (disabled, at 69).
        for (int y = 8; y < 31; ++y)
            for (int x = 0; x < 29; ++x) {
                darkestEnabled = std::min(darkestEnabled, qGray(at(101 + x, y)));
                darkestDisabled = std::min(darkestDisabled, qGray(at(69 + x, y)));
            }
        EXPECT_LT(darkestEnabled, 80);
        EXPECT_GT(darkestDisabled, 110); // 0.35 of the ink; strokes overlap at joints
    }
}

TEST(PinViewsGallery, BadgeSizesItselfToItsText)
{
    for (double scale : {1.0, 2.0}) {
        std::vector<QImage> images;
        // Two, three and four digits, so the width check covers texts of different lengths.
        for (int percentage : {29, 100, 1000}) {
            PinScaleView badge;
            badge.setPercentage(percentage);
            const QString text = QString::number(percentage) + "%";
            EXPECT_EQ(badge.text(), text);
            // The accessible name is a fixed prefix followed by the same text.
            EXPECT_EQ(badge.accessibleName(), "显示比例 " + text);
            const double textWidth = QFontMetricsF(PinScaleView::font()).horizontalAdvance(text);
            // Width is the text advance rounded up plus 12: an advance of 27.3 gives 40; the
            // height stays 18 for every percentage.
            EXPECT_EQ(badge.width(), int(std::ceil(textWidth)) + 12);
            EXPECT_EQ(badge.height(), 18);
            images.push_back(renderWidget(&badge, scale));
        }
        saveTestImage(row(images), QStringLiteral("pin-badge@%1x").arg(scale));
    }
}

TEST(PinViewsGallery, DecorationSolidRegionFollowsItsLook)
{
    PinDecorationView ring;
    // 188 = 100 + 88, so the card spans 44 to 144: (44, 44) is its corner under the border, (40,
    // 40) a handle outside it, (94, 94) its centre, (10, 10) the shadow margin.
    ring.resize(188, 188);
    EXPECT_TRUE(ring.solidRegion().contains(QPoint(44, 44)));
    EXPECT_TRUE(ring.solidRegion().contains(QPoint(40, 40))); // a handle
    EXPECT_FALSE(ring.solidRegion().contains(QPoint(94, 94))); // the image
    EXPECT_FALSE(ring.solidRegion().contains(QPoint(10, 10))); // the shadow
    ring.editing = true;
    ring.active = false;
    // Editing without being active drops the handles from the region.
    EXPECT_FALSE(ring.solidRegion().contains(QPoint(40, 40)));
    ring.editing = false;
    // Neither active nor editing: no border and no handles, so nothing is solid.
    EXPECT_TRUE(ring.solidRegion().isEmpty());
}

TEST(PinViewsGallery, RingWithoutCompositorIsOpaqueWhereItIsShown)
{
    for (double scale : {1.0, 2.0}) {
        std::vector<QImage> images;
        for (const RingLook& look : ringLooks) {
            PinDecorationView ring;
            ring.resize(200 + 88, 120 + 88);
            // Without a compositor nothing blends the window, so what it draws must be fully
            // opaque.
            ring.composited = false;
            ring.active = look.active;
            ring.hovered = look.hovered;
            ring.editing = look.editing;
            // Rendered without a backdrop so each pixel's alpha can be read as the window's own.
            QImage window((QSizeF(ring.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
            window.setDevicePixelRatio(scale);
            window.fill(Qt::transparent);
            ring.render(&window, QPoint(), QRegion(), QWidget::DrawChildren);
            // Every pixel inside the mask is opaque (no compositor blends it), every pixel
            // outside is untouched.
            const QRegion mask = ring.solidRegion();
            int opaque = 0;
            for (int y = 0; y < window.height(); ++y)
                for (int x = 0; x < window.width(); ++x) {
                    // Truncating division maps device pixels back to logical ones: at scale 2,
                    // pixels 88 and 89 both fall on 44.
                    const QPoint logical(int(x / scale), int(y / scale));
                    const int alpha = qAlpha(window.pixel(x, y));
                    if (mask.contains(logical)) {
                        // ASSERT ends the test at the first bad pixel instead of reporting every
                        // one.
                        ASSERT_EQ(alpha, 255) << look.name << " " << x << "," << y;
                        ++opaque;
                    } else {
                        ASSERT_EQ(alpha, 0) << look.name << " " << x << "," << y;
                    }
                }
            // Only looks with a border drawn (active, hovered, editing, text) may paint anything;
            // the off look paints nothing.
            EXPECT_EQ(opaque > 0, look.active || look.editing) << look.name;
            // A second render over the backdrop, kept only for the gallery image.
            images.push_back(renderWidget(&ring, scale, [&](QPainter& p) { paintImage(p, ring); }));
        }
        saveTestImage(row(images), QStringLiteral("pin-ring-opaque@%1x").arg(scale));
    }
}

TEST(PinViewsGallery, StripAndBadgeWithoutCompositorAreOpaqueInsideTheirBodies)
{
    PinChromeSurface strip;
    strip.resize(135, 39);
    // Both views are told there is no translucency before rendering.
    strip.translucent = false;
    PinScaleView badge;
    badge.setPercentage(29);
    badge.translucent = false;
    for (double scale : {1.0, 2.0}) {
        for (QWidget* view : {static_cast<QWidget*>(&strip), static_cast<QWidget*>(&badge)}) {
            // The views are held as QWidget pointers, so the body region is taken from the
            // concrete object.
            const QRegion body = view == &strip ? strip.bodyRegion() : badge.bodyRegion();
            QImage window((QSizeF(view->size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
            window.setDevicePixelRatio(scale);
            window.fill(Qt::transparent);
            view->render(&window, QPoint(), QRegion(), QWidget::DrawChildren);
            int translucentInside = 0;
            for (int y = 0; y < window.height(); ++y)
                for (int x = 0; x < window.width(); ++x)
                    if (body.contains(QPoint(int(x / scale), int(y / scale))) && qAlpha(window.pixel(x, y)) != 255)
                        ++translucentInside;
            EXPECT_EQ(translucentInside, 0) << view->metaObject()->className() << " at " << scale;
        }
    }
    saveTestImage(renderWidget(&strip, 2), QStringLiteral("pin-strip-opaque@2x"));
}
