// Renders every look of the editor chrome at scale 1 and 2 into build/test-output/chrome-*.png
// (looked at by eye), and samples a few pixels or parts of each so a later change that breaks a look
// fails here.
#include "app/base/InterfaceColors.h"
#include "app/editor/chrome/CaptureHint.h"
#include "app/editor/chrome/CaptureLoupeView.h"
#include "app/editor/chrome/CaptureToolbar.h"
#include "app/editor/chrome/ColorSwatch.h"
#include "app/editor/chrome/CompletionSlider.h"
#include "app/editor/chrome/HintExitButton.h"
#include "app/editor/chrome/LoupeSample.h"
#include "app/editor/chrome/OverlayChromeShadows.h"
#include "app/editor/chrome/ToolButton.h"
#include "app/editor/chrome/ToolProperties.h"
#include "editor/ChromeFixture.h"
#include "support/TestSupport.h"
#include "support/WidgetGallery.h"

#include <QApplication>
#include <QFont>
#include <QHoverEvent>
#include <QPainter>

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::test;

namespace {

using Tile = GalleryTile;

// Paints a dark base, vertical stripes 20 wide every 40, and a light lower half, so translucent
// chrome is seen over dark, striped and light ground in one picture. Starting the stripes at minus
// the height only adds stripes left of the edge, which are clipped.
void paintBackdrop(QPainter& painter, const QSize& size)
{
    painter.fillRect(QRect(QPoint(0, 0), size), QColor(58, 74, 92));
    for (int x = -size.height(); x < size.width(); x += 40)
        painter.fillRect(QRect(x, 0, 20, size.height()), QColor(96, 120, 88));
    painter.fillRect(QRect(0, size.height() / 2, size.width(), size.height() / 2), QColor(232, 228, 214));
}

// Works in logical coordinates on a device-pixel image: a 728x63 toolbar with margin 24 at scale 2
// gives a logical 776x111 and a 1552x222 image whose device pixel ratio lets the painter keep
// logical units. Only DrawChildren is passed, so the backdrop stays wherever the widget paints
// nothing itself.
QImage renderWidget(QWidget* widget, double scale, int margin = 24)
{
    const QSize logical = widget->size() + QSize(2 * margin, 2 * margin);
    QImage image((QSizeF(logical) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    paintBackdrop(painter, logical);
    widget->render(&painter, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
    return image;
}

// Sends a synthetic enter with the new position inside at (5,5) and the old one outside, or a
// leave with the two swapped. The event goes straight to the widget, so its hover state is set
// before the next render.
void hover(QWidget* w, bool in)
{
    QHoverEvent e(in ? QEvent::HoverEnter : QEvent::HoverLeave, in ? QPointF(5, 5) : QPointF(-1, -1),
                  QPointF(-1, -1), in ? QPointF(-1, -1) : QPointF(5, 5));
    QApplication::sendEvent(w, &e);
}

// Highlight is drawn in yellow, and text alone gets a background colour so its strip starts with a
// background swatch chosen; every other tool keeps the red base style.
AnnotationStyle styleFor(CaptureTool tool)
{
    AnnotationStyle style{.color = RGBA::Red, .width = 4, .opacity = 0.35, .fontSize = 28, .mosaicSize = 16};
    if (tool == CaptureTool::highlight)
        style.color = RGBA::Yellow;
    if (tool == CaptureTool::text)
        style.background = RGBA{1, 0xF3 / 255.0, 0xB0 / 255.0, 1};
    return style;
}

// A toolbar with its properties strip embedded, laid out as the editor shows it for one tool.
struct Bar {
    CaptureToolbar toolbar;
    // Heap-allocated because embedProperties makes the toolbar its parent, as EmbeddedStripFrames
    // checks, so the toolbar frees it.
    ToolProperties* strip = new ToolProperties;
    explicit Bar(CaptureTool tool, bool pinned = false)
    {
        // The pinned flag must be set and the buttons rebuilt before embedding, since the rebuild
        // changes the button set and the bar's width.
        toolbar.isPinnedEditing = pinned;
        if (pinned)
            toolbar.rebuildButtons();
        toolbar.embedProperties(strip);
        strip->configure(tool, Annotation::Kind::roundedRectangle, styleFor(tool));
        toolbar.refresh(tool, true, false, false);
        // The editor hides the strip of a tool without controls.
        strip->setVisible(tool != CaptureTool::select);
        // Laid out last, after the visibility change, since a hidden strip only shrinks the bar
        // back to the single row once layoutEmbeddedProperties runs.
        toolbar.layoutEmbeddedProperties();
    }
};

// Turns a logical point into a device pixel by scaling and truncating: (30.5, 40) at scale 2 reads
// pixel (61, 80).
QColor pixel(const QImage& image, double x, double y, double scale)
{
    return image.pixelColor(int(x * scale), int(y * scale));
}

// Compares red, green and blue only, each within the tolerance, and ignores alpha.
bool near(const QColor& a, const QColor& b, int tolerance = 4)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// A 400x300 field of 10-pixel cells whose hue follows x+y and whose saturation alternates by
// column, so neighbouring loupe pixels differ. The one red cell covers the centre (200,150).
QImage colourfulImage()
{
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    for (int y = 0; y < 300; y += 10)
        for (int x = 0; x < 400; x += 10)
            p.fillRect(x, y, 10, 10, QColor::fromHsv((x + y) % 360, 160 + (x / 10 % 2) * 60, 230));
    p.fillRect(195, 145, 10, 10, QColor(255, 59, 48));
    return image;
}

} // namespace

// One sheet per scale: a tile for each tool's strip, then the number strip when exhausted and with
// a marker chosen, then the pinned-editing set.
TEST(ChromeGallery, ToolbarWithEachToolsStrip)
{
    const int margin = 24;
    for (double scale : {1.0, 2.0}) {
        std::vector<Tile> tiles;
        for (CaptureTool tool : captureTool::allCases) {
            Bar bar(tool);
            const QImage image = renderWidget(&bar.toolbar, scale, margin);
            // The chosen tool's button: the selection tint inside its rounded corner.
            const QRect b = bar.toolbar.button(captureTool::rawValue(tool))->geometry();
            // Samples 4 right of the button's left edge and 24 down, about halfway down the
            // 47-high button, where the corner rounding does not reach.
            EXPECT_TRUE(near(pixel(image, margin + b.x() + 4, margin + b.y() + 24, scale), InterfaceColors::selection()))
                << captureTool::rawValue(tool).toStdString();
            // The primary copy button, enabled: the brand colour.
            const QRect copy = bar.toolbar.button("copy")->geometry();
            EXPECT_TRUE(near(pixel(image, margin + copy.x() + 4, margin + copy.y() + 24, scale), InterfaceColors::brand()));
            tiles.push_back({captureTool::rawValue(tool), image});
        }
        // Changing the number context resizes the strip, so the bar is laid out again before it is
        // rendered.
        Bar exhausted(CaptureTool::number);
        exhausted.strip->setNumberContext(std::nullopt, std::nullopt, 24);
        exhausted.toolbar.layoutEmbeddedProperties();
        tiles.push_back({"number, 999 used", renderWidget(&exhausted.toolbar, scale, margin)});
        Bar selected(CaptureTool::number);
        selected.strip->setNumberContext(8, 5, 32);
        selected.toolbar.layoutEmbeddedProperties();
        tiles.push_back({"number, marker 5 selected", renderWidget(&selected.toolbar, scale, margin)});
        Bar pinned(CaptureTool::pen, true);
        tiles.push_back({"pinned editing", renderWidget(&pinned.toolbar, scale, margin)});
        saveTestImage(gallerySheet(tiles, scale), QStringLiteral("chrome-toolbars-scale%1").arg(int(scale)));
    }
}

// Covers hover, pressed-colour, disabled and shape-title looks; each block builds its own bar so
// no state leaks between tiles.
TEST(ChromeGallery, ButtonStatesAndShapes)
{
    const int margin = 24;
    for (double scale : {1.0, 2.0}) {
        std::vector<Tile> tiles;
        {
            Bar bar(CaptureTool::arrow);
            // With the strip hidden and the bar laid out again, the bar is the single 63-high row.
            bar.strip->hide();
            bar.toolbar.layoutEmbeddedProperties();
            hover(bar.toolbar.button("text"), true);
            hover(bar.toolbar.button("copy"), true);
            const QImage image = renderWidget(&bar.toolbar, scale, margin);
            const QRect copy = bar.toolbar.button("copy")->geometry();
            // A hovered primary copy button is expected in the brand's pressed colour, not in the
            // plain hover tint the text button gets.
            EXPECT_TRUE(near(pixel(image, margin + copy.x() + 4, margin + copy.y() + 24, scale),
                             InterfaceColors::brandPressed()));
            const QRect text = bar.toolbar.button("text")->geometry();
            EXPECT_TRUE(near(pixel(image, margin + text.x() + 4, margin + text.y() + 24, scale), InterfaceColors::hover()));
            tiles.push_back({"arrow chosen, text hovered, copy hovered, undo enabled, redo disabled", image});
        }
        {
            Bar bar(CaptureTool::pen);
            bar.strip->hide();
            // By the cases in this file and RefreshSetsChosenAndEnabledStates, the flags read as
            // undo possible, redo possible and busy; busy disables every button.
            bar.toolbar.refresh(CaptureTool::pen, true, true, true);
            bar.toolbar.layoutEmbeddedProperties();
            const QImage image = renderWidget(&bar.toolbar, scale, margin);
            const QRect copy = bar.toolbar.button("copy")->geometry();
            EXPECT_TRUE(near(pixel(image, margin + copy.x() + 4, margin + copy.y() + 24, scale),
                             InterfaceColors::brandDisabled()));
            tiles.push_back({"busy: every button disabled", image});
        }
        for (Annotation::Kind kind : {Annotation::Kind::roundedRectangle, Annotation::Kind::ellipse, Annotation::Kind::line}) {
            Bar bar(CaptureTool::shape);
            // The toolbar retitles the shape button, and the strip is configured again so its
            // chosen shape option matches the same kind.
            bar.toolbar.setShapeKind(kind);
            bar.strip->configure(CaptureTool::shape, kind, styleFor(CaptureTool::shape));
            tiles.push_back({"shape: " + bar.toolbar.button("shape")->text(), renderWidget(&bar.toolbar, scale, margin)});
        }
        saveTestImage(gallerySheet(tiles, scale), QStringLiteral("chrome-buttons-scale%1").arg(int(scale)));
    }
}

namespace {

// Where a child of the strip stands in renderWidget's picture of it (device pixels).
QImage shownPart(const QImage& rendered, const QWidget& strip, const QWidget& part, double scale, int margin)
{
    // Maps the child's origin into the strip, offsets it by the margin and scales to device
    // pixels: a child at (139,9) with margin 16 at scale 2 is cut from (310,50) at twice its size.
    const QRect logical(part.mapTo(&strip, QPoint(margin, margin)), part.size());
    return rendered.copy(QRectF(QPointF(logical.topLeft()) * scale, QSizeF(logical.size()) * scale).toRect());
}

// The swatches of `strip` that are chosen, as "colour" or "background" with their value's
// red, green and blue (none for the "no colour" swatch).
QStringList chosenSwatches(const ToolProperties& strip)
{
    // Listed in the order of strip.swatches(); the value's channels become a lowercase #rrggbb
    // name.
    QStringList chosen;
    for (const ColorSwatch* swatch : strip.swatches()) {
        if (!swatch->selected())
            continue;
        QString name = swatch->tag == ToolProperties::backgroundTag ? QStringLiteral("background ") : QStringLiteral("colour ");
        name += swatch->value ? QColor::fromRgbF(float(swatch->value->red), float(swatch->value->green), float(swatch->value->blue)).name()
                              : QStringLiteral("none");
        chosen << name;
    }
    return chosen;
}

} // namespace

// Renders strips that are not embedded and checks that one control's state shows in that control
// only.
TEST(ChromeGallery, StripControlsOnTheirOwn)
{
    const int margin = 16;
    for (double scale : {1.0, 2.0}) {
        // Names the scale in any failure, since both passes run the same checks.
        SCOPED_TRACE(scale);
        std::vector<Tile> tiles;
        {
            ToolProperties strip;
            // Highlight has a slider block, so disabling it can be compared against the enabled
            // render.
            strip.configure(CaptureTool::highlight, Annotation::Kind::highlight, styleFor(CaptureTool::highlight));
            const QImage enabled = renderWidget(&strip, scale, margin);
            tiles.push_back({"highlight strip, not embedded", enabled});
            strip.slider()->setEnabled(false);
            const QImage image = renderWidget(&strip, scale, margin);
            tiles.push_back({"disabled slider", image});
            // A disabled slider shows it; nothing else of the strip changes.
            EXPECT_NE(shownPart(image, strip, *strip.slider(), scale, margin),
                      shownPart(enabled, strip, *strip.slider(), scale, margin));
            for (const ColorSwatch* swatch : strip.swatches())
                EXPECT_EQ(shownPart(image, strip, *swatch, scale, margin), shownPart(enabled, strip, *swatch, scale, margin));
        }
        {
            ToolProperties strip;
            // No background is set here, so the background row should have its empty swatch
            // chosen.
            strip.configure(CaptureTool::text, Annotation::Kind::text,
                            AnnotationStyle{.color = RGBA{1, 1, 1, 1}, .width = 2, .fontSize = 28});
            const QImage image = renderWidget(&strip, scale, margin);
            tiles.push_back({"text strip: white chosen, no background chosen", image});
            EXPECT_EQ(chosenSwatches(strip), (QStringList{QStringLiteral("colour #ffffff"), QStringLiteral("background none")}));
            // A chosen swatch looks chosen: drawn unchosen, its picture changes.
            for (ColorSwatch* swatch : strip.swatches()) {
                // Each chosen swatch is drawn unchosen once and then restored, so every later
                // comparison is against the original image with the others still chosen.
                if (!swatch->selected())
                    continue;
                swatch->setSelected(false);
                EXPECT_NE(shownPart(renderWidget(&strip, scale, margin), strip, *swatch, scale, margin),
                          shownPart(image, strip, *swatch, scale, margin));
                swatch->setSelected(true);
            }
        }
        saveTestImage(gallerySheet(tiles, scale), QStringLiteral("chrome-strips-scale%1").arg(int(scale)));
    }
}

// The pill in both exit states, the overlay shadows under real chrome, and the loupe at the centre
// and at a corner of the source.
TEST(ChromeGallery, PillShadowsAndLoupe)
{
    const int margin = 24;
    const QImage source = colourfulImage();
    for (double scale : {1.0, 2.0}) {
        std::vector<Tile> tiles;
        {
            CaptureHint pill;
            const QImage image = renderWidget(&pill, scale, margin);
            // Samples the pill's left end at half its 34-pixel height against its fill colour with
            // a loose tolerance of 18.
            EXPECT_TRUE(near(pixel(image, margin + 6, margin + 17, scale), QColor(40, 48, 39), 18));
            tiles.push_back({"pill with exit", image});
            hover(pill.exitButton(), true);
            tiles.push_back({"pill, exit hovered", renderWidget(&pill, scale, margin)});
            // Hiding the exit button narrows the pill, as WidthComesFromTheMessageFontMetrics
            // checks.
            pill.configure(QStringLiteral("松开确定截图范围"), false);
            tiles.push_back({"pill without exit", renderWidget(&pill, scale, margin)});
        }
        {
            QWidget stage;
            stage.resize(820, 200);
            // Created first, so the toolbar and pill created after it paint over it, siblings
            // being drawn in creation order.
            auto* shadows = new OverlayChromeShadows(&stage);
            shadows->resize(stage.size());
            auto* bar = new CaptureToolbar(&stage);
            bar->move(40, 40);
            auto* pill = new CaptureHint(&stage);
            pill->move(40, 140);
            QColor wide = InterfaceColors::pinShadow(), tight = wide, black(0, 0, 0, 17);
            wide.setAlpha(38);
            tight.setAlpha(18);
            // Each item gives a frame at the chrome's own place on the stage, a radius and a list
            // of shadow layers; the toolbar gets two layers and the pill one.
            shadows->setItems({
                {Rect(40, 40, bar->width(), bar->height()), 13, {{14, 20, wide}, {2, 3, tight}}},
                {Rect(40, 140, pill->width(), pill->height()), 9, {{3, 7.5, black}}},
            });
            // Margin 0 so the stage fills the picture edge to edge.
            tiles.push_back({"overlay shadows under the toolbar and the pill", renderWidget(&stage, scale, 0)});
        }
        {
            CaptureLoupeView loupe;
            loupe.showSample(*LoupeSample::take(source, Point{100, 75}, Size{200, 150}), false);
            tiles.push_back({"loupe, centre", renderWidget(&loupe, scale, margin)});
            // Sampling at the source's corner leaves part of the loupe past the image, which the
            // check below expects drawn white.
            loupe.showSample(*LoupeSample::take(source, Point{0, 0}, Size{200, 150}), true);
            const QImage corner = renderWidget(&loupe, scale, margin);
            EXPECT_TRUE(near(pixel(corner, margin + 20, margin + 20, scale), Qt::white)) << "the empty upper-left";
            tiles.push_back({"loupe, top-left pixel, dragging", corner});
        }
        saveTestImage(gallerySheet(tiles, scale), QStringLiteral("chrome-overlay-scale%1").arg(int(scale)));
    }
}

// Checks the focus ring around the width field while the fixture is typing into it.
TEST(ChromeGallery, FieldBeingEdited)
{
    ChromeFixture f;
    // Typing happens once, before both scales, so each render shows the same editing state.
    f.type(ToolProperties::FieldRole::width, "0");
    for (double scale : {1.0, 2.0}) {
        const QImage image = renderWidget(f.toolbar, scale, 24);
        // The focus ring: 3 outside the field's box, in the focus colour.
        const QRect box = toQRectF(f.strip->fieldFrames().at(ToolProperties::FieldRole::width)).toRect();
        const QPoint stripAt = f.strip->geometry().topLeft();
        // The box is y-up inside a 47-high strip, so its y-down top is 47 minus its y and height;
        // half the height more gives the ring's middle. A box at y 11 and 25 high has its top at
        // 11 and its middle at 23.5, plus the strip's top and the margin of 24.
        const double ringY = 24 + stripAt.y() + (47 - box.y() - box.height()) + box.height() / 2.0;
        // 3 left of the box, where the ring is drawn outside the field.
        const double ringX = 24 + stripAt.x() + box.x() - 3;
        EXPECT_TRUE(near(pixel(image, ringX, ringY, scale), InterfaceColors::focus(), 40))
            << pixel(image, ringX, ringY, scale).name().toStdString();
        saveTestImage(image, QStringLiteral("chrome-field-editing-scale%1").arg(int(scale)));
    }
}
