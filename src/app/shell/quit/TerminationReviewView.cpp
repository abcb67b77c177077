/*
 * Builds the quit review alert's list as a scroll area of flat tool buttons, one per entry, each
 * carrying its entry's index in a "tag" property. build() sizes the view from the entry count and
 * lays the rows out through YUpSpace. It draws each icon with thumbnail(), which crops through
 * cutRect() and averages the crop down to device pixels. A click calls locate(), which reads the
 * tag back, records that entry's id and ends the enclosing QDialog with abortedResponse.
 */
#include "app/shell/quit/TerminationReviewView.h"

#include "app/base/InterfaceFonts.h"
#include "app/base/YUpSpace.h"
#include "app/editor/ImageCrop.h"
#include "rendering/Bitmap.h"

#include <QDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace vorlith {

namespace {

// The property that carries a row's entry index from build() to locate().
constexpr const char* tagProperty = "tag";

double primaryPixelRatio()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen the ratio falls back to 1.0, so thumbnails are then drawn at one
    // pixel per point.
    return screen ? screen->devicePixelRatio() : 1.0;
}

// One edge of the cut in whole pixels, held to 0...limit (the image's extent).
int pixelEdge(double rounded, int limit)
{
    // Clamping happens in double before the int conversion, so the conversion never sees an
    // out-of-range value; for example, floor(-3.2) = -4 becomes 0.
    return int(std::clamp(rounded, 0.0, double(limit)));
}

} // namespace

// The ratio is read once, here; build() draws every thumbnail with it.
TerminationReviewView::TerminationReviewView(QList<Entry> entries, QWidget* parent)
    : TerminationReviewView(std::move(entries), primaryPixelRatio(), parent)
{
}

TerminationReviewView::TerminationReviewView(QList<Entry> entries, double devicePixelRatio, QWidget* parent)
    : QScrollArea(parent), m_entries(std::move(entries))
{
    build(devicePixelRatio);
}

void TerminationReviewView::build(double devicePixelRatio)
{
    const int count = int(m_entries.size());
    // With 4 entries the content is 288 points tall, the view is min(288, 224) = 224, and the
    // scroll bar is on because 4 > 3; with 3 entries it is 216 with no bar.
    const int contentHeight = count * rowHeight;
    setFrameShape(QFrame::NoFrame);
    setFixedSize(viewWidth, std::min(contentHeight, maxHeight));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(count > rowsWithoutScrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);

    auto* content = new QWidget;
    content->setFixedSize(contentWidth, contentHeight);
    // Rows are laid out from the content's bottom edge up, so the first entry is at the top
    // and the 8-point gap stands above each button.
    const YUpSpace rows = YUpSpace::ofView(contentHeight);
    for (int i = 0; i < count; ++i) {
        const Entry& entry = m_entries[i];
        auto* button = new QToolButton(content);
        // The row index is reversed for the y-up space: with 3 entries, entry 0 gets y-up origin
        // 144, the highest row.
        const Rect frame(0, (count - 1 - i) * rowHeight, contentWidth, buttonHeight);
        button->setGeometry(toQRectF(rows.toYDown(frame)).toRect());
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setIconSize(thumbnailSize);
        button->setIcon(QIcon(thumbnail(entry, devicePixelRatio)));
        button->setText(entry.title);
        button->setFont(InterfaceFonts::system(12));
        // The tag is an index into m_entries; locate() checks its range before using it.
        button->setProperty(tagProperty, i);
        button->setToolTip(QString::fromUtf8(rowToolTip));
        button->setAccessibleName(entry.title + QString::fromUtf8(accessibleSuffix));
        // The lambda captures the button so that locate() can read that button's own tag.
        connect(button, &QToolButton::clicked, this, [this, button] { locate(button); });
        m_buttons.append(button);
    }

    setWidget(content);
    // The alert's ground shows through: setWidget() turns the content's fill on.
    content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

void TerminationReviewView::locate(const QObject* sender)
{
    // A null sender is ignored.
    if (!sender)
        return;
    bool isNumber = false;
    const int tag = sender->property(tagProperty).toInt(&isNumber);
    // A property that is not an integer, or an index outside the entries, leaves the selection and
    // the dialog untouched.
    if (!isNumber || tag < 0 || tag >= m_entries.size())
        return;
    m_selectedID = m_entries[tag].id;
    // Outside a QDialog only the id is recorded.
    if (auto* dialog = qobject_cast<QDialog*>(window()))
        dialog->done(abortedResponse);
}

QRect TerminationReviewView::cutRect(const Entry& entry)
{
    const QImage& image = entry.image;
    if (image.isNull())
        return {};
    // The scales are image pixels per logical point: a 2000-pixel-wide image of 1000 points gives
    // 2.0. A zero logical size gives a non-finite scale, which falls to the whole image below.
    const double scaleX = image.width() / entry.logicalSize.width;
    const double scaleY = image.height() / entry.logicalSize.height;
    // The selection is standardized before its edges are read.
    const Rect selection = entry.selection.standardized();
    if (!(std::isfinite(scaleX) && scaleX > 0 && std::isfinite(scaleY) && scaleY > 0) || !selection.isFinite()
        || selection.isEmpty())
        return image.rect();
    // Rounded outward, then cut to the image.
    const int left = pixelEdge(std::floor(selection.minX() * scaleX), image.width());
    // For example, minX 10.3 and maxX 20.6 at scale 2 give left = floor(20.6) = 20 and right =
    // ceil(41.2) = 42, a cut 22 pixels wide.
    const int right = pixelEdge(std::ceil(selection.maxX() * scaleX), image.width());
    const int top = pixelEdge(std::floor(selection.minY() * scaleY), image.height());
    const int bottom = pixelEdge(std::ceil(selection.maxY() * scaleY), image.height());
    // A selection lying wholly outside the image clamps both edges to the same bound, which leaves
    // zero width, so the whole image is shown.
    if (right <= left || bottom <= top)
        return image.rect();
    return QRect(left, top, right - left, bottom - top);
}

QPixmap TerminationReviewView::thumbnail(const Entry& entry, double devicePixelRatio)
{
    // A non-finite or non-positive ratio is treated as 1.0.
    const double ratio = std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // The canvas is sized in device pixels: 100 × 60 points is 200 × 120 pixels at ratio 2 and 150
    // × 90 at ratio 1.5.
    QImage canvas = Bitmap::create(int(std::lround(thumbnailSize.width() * ratio)),
                                   int(std::lround(thumbnailSize.height() * ratio)));
    // With the ratio set, the painter below works in points.
    canvas.setDevicePixelRatio(ratio);
    const QRect cut = cutRect(entry);
    // The cut shares the image's pixels: a 4K screenshot is not copied to draw 100 × 60 points.
    const QImage part = ImageCrop::shared(entry.image, cut);
    // A null image gives an empty cut and a null part; in that case the canvas is returned with
    // nothing drawn on it.
    if (!part.isNull() && !canvas.isNull()) {
        // The cut is fitted by its tighter side: an 800 × 600 cut gives min(0.125, 0.1) = 0.1, so
        // it is fitted to 80 × 60 and offset 10 points from the left.
        const double scale = std::min(thumbnailSize.width() / double(cut.width()),
                                      thumbnailSize.height() / double(cut.height()));
        const QSizeF fitted(cut.width() * scale, cut.height() * scale);
        const QRectF target(QPointF((thumbnailSize.width() - fitted.width()) / 2,
                                    (thumbnailSize.height() - fitted.height()) / 2),
                            fitted);
        // Scaled down by averaging: a painter's filtering reads a few source pixels per target
        // pixel, and a mark's thin lines vanish from a thumbnail a fifth of its size.
        const QSize pixels(std::max(1, int(std::lround(fitted.width() * ratio))),
                           std::max(1, int(std::lround(fitted.height() * ratio))));
        // The crop is pre-scaled to the target's device-pixel size (160 × 120 in the example at
        // ratio 2), so drawImage() maps it nearly one to one.
        const QImage small = part.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, small);
    }
    // The canvas is moved into the pixmap rather than copied by the caller.
    return QPixmap::fromImage(std::move(canvas));
}

} // namespace vorlith
