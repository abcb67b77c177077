#include "app/pins/PinWindowSet.h"

#include "app/pins/PinGeometry.h"
#include "platform/FloatingWindows.h"

namespace vorlith {

namespace {

// The ring's window. Its native window goes while the ring is hidden: its backing store is
// larger than the image it surrounds, and an idle pin would keep it for nothing. It is also made
// again when its translucency changes (the visual is chosen when the native window is made).
class RingWindow final : public QWidget {
public:
    void release()
    {
        hide();
        if (testAttribute(Qt::WA_WState_Created))
            destroy();
    }
};

template <typename Window = QWidget>
std::unique_ptr<QWidget> makePinWindow(const QString& name, bool translucent)
{
    auto window = std::make_unique<Window>();
    window->setObjectName(name);
    // Before the native window exists: a translucent window needs a visual with alpha.
    window->setAttribute(Qt::WA_TranslucentBackground, translucent);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    return window;
}

// What a pin's windows are called in task lists and window managers' menus: a window without
// a title of its own is named after the program, and KWin numbers windows that share a title,
// so the quit review read "Vorlith <11>". Each pin is numbered in the order pins are made.
QString nextPinTitle()
{
    static int made = 0;
    return QStringLiteral("贴图 %1").arg(++made);
}

} // namespace

PinWindowSet::PinWindowSet(FloatingWindows& kit, const QString& prefix) : m_kit(kit)
{
    make(prefix);
    place();
}

PinWindowSet::~PinWindowSet()
{
    // The image window first: the host inside it unwires the toolbar the chrome panel holds.
    m_image.reset();
}

void PinWindowSet::make(const QString& prefix)
{
    m_image = makePinWindow(prefix + QStringLiteral("image"), false);
    m_chrome = makePinWindow(prefix + QStringLiteral("editor"), true);
    m_ring = makePinWindow<RingWindow>(prefix + QStringLiteral("decoration"), m_kit.hasCompositor());
    // Every pixel the ring shows is painted, in either look: nothing to fill first.
    m_ring->setAttribute(Qt::WA_NoSystemBackground);
    m_strip = makePinWindow(prefix + QStringLiteral("actions"), true);
    m_badge = makePinWindow(prefix + QStringLiteral("scale"), true);
    const QString title = nextPinTitle();
    m_image->setWindowTitle(title);
    m_chrome->setWindowTitle(title + QStringLiteral(" 工具栏"));
    m_ring->setWindowTitle(title + QStringLiteral(" 边框"));
    m_strip->setWindowTitle(title + QStringLiteral(" 操作"));
    m_badge->setWindowTitle(title + QStringLiteral(" 缩放"));
}

void PinWindowSet::place()
{
    m_kit.place(m_image.get(), WindowLevel::pin, true);
    m_kit.keepOnAllDesktops(m_image.get());
    m_chrome->setWindowFlags(Qt::FramelessWindowHint);
    // Shown beside the image being edited, the toolbar's panel must not take the keyboard from
    // it (a window manager focuses a newly mapped dialog): the tool letters and shortcuts are the
    // editor's. A click into one of the panel's fields still gives the panel the keyboard.
    m_chrome->setAttribute(Qt::WA_ShowWithoutActivating);
    m_kit.placeDialog(m_chrome.get(), m_image.get(), WindowLevel::pin);
    // A window manager manages the panel: it goes where the image goes, out of the task bar.
    m_kit.keepOnAllDesktops(m_chrome.get());
    // Satellites, bottom first: ring, badge, strip.
    m_kit.attachSatellite(m_ring.get(), m_image.get());
    m_kit.attachSatellite(m_badge.get(), m_image.get());
    m_kit.attachSatellite(m_strip.get(), m_image.get());
    for (QWidget* window : {m_image.get(), m_chrome.get(), m_ring.get(), m_strip.get(), m_badge.get()})
        m_kit.setRole(window, window->objectName());
}

void PinWindowSet::layOutRing(const Rect& frame)
{
    m_ring->setGeometry(pinGeometry::windowRect(pinGeometry::ringFrame(frame)));
}

void PinWindowSet::layOutStrip(const Rect& frame, const Rect& visible)
{
    m_strip->setGeometry(pinGeometry::windowRect(pinGeometry::stripFrame(frame, visible)));
}

void PinWindowSet::layOutBadge(const Rect& frame, const Size& size)
{
    m_badge->setGeometry(pinGeometry::windowRect(pinGeometry::badgeFrame(frame, size)));
}

void PinWindowSet::layOutChrome(const Rect& screen, const Point& origin, const Size& size)
{
    m_chrome->setGeometry(pinGeometry::windowRect(pinGeometry::chromeFrame(screen, origin, size)));
}

void PinWindowSet::showOrRaise(QWidget* window)
{
    if (window->isVisible())
        m_kit.raise(window);
    else
        m_kit.show(window);
}

void PinWindowSet::restackSatellites()
{
    m_kit.restackSatellites(m_image.get());
}

void PinWindowSet::orderOut(bool close)
{
    for (QWidget* window : {m_image.get(), m_ring.get(), m_strip.get(), m_badge.get(), m_chrome.get()}) {
        window->hide();
        if (close)
            window->close();
    }
}

void PinWindowSet::prepareStrip(const Size& size)
{
    m_strip->resize(int(size.width), int(size.height));
    // The strip never becomes the active window, and Qt shows tool tips only in active
    // windows: the buttons' names would never show.
    m_strip->setAttribute(Qt::WA_AlwaysShowToolTips);
}

void PinWindowSet::setRingInput(const std::optional<QRegion>& region)
{
    if (region == m_ringInput)
        return;
    m_ringInput = region;
    applyRingInput();
}

void PinWindowSet::applyRingInput()
{
    // Kept by the window system with the native window, which a hidden ring gives back.
    if (m_ring->testAttribute(Qt::WA_WState_Created))
        m_kit.setInputRegion(m_ring.get(), m_ringInput);
}

void PinWindowSet::showStripAndBadge(bool shown)
{
    m_badge->setVisible(shown);
    m_strip->setVisible(shown);
}

void PinWindowSet::hideChrome()
{
    m_chrome->hide();
}

void PinWindowSet::shapeImage(const QRegion& body)
{
    m_image->setMask(body);
}

void PinWindowSet::shapeComposited(const QRect& image)
{
    // The ring is a frame: its window leaves out the image it surrounds, so the
    // compositor blends, and Qt paints and sends, only the band around it.
    const QRect whole = m_ring->rect();
    m_ringShape = image.isValid() ? QRegion(whole).subtracted(image) : QRegion(whole);
    m_stripShape.reset();
    m_badgeShape.reset();
    applyShapes();
}

void PinWindowSet::shapeOpaque(const QRegion& ring, const QRegion& strip, const QRegion& badge)
{
    if (!ring.isEmpty())
        m_ringShape = ring;
    m_stripShape = strip;
    m_badgeShape = badge;
    applyShapes();
}

void PinWindowSet::setCover(const QRegion& cover)
{
    if (cover == m_cover)
        return;
    m_cover = cover;
    applyShapes();
}

void PinWindowSet::followCover()
{
    // Nothing covers the pin and nothing was cut: nothing to move.
    if (m_cover.isEmpty() && !m_coverCut)
        return;
    applyShapes();
}

namespace {

// The window's mask, and what it shows beyond the one before painted again: Qt paints a window
// only inside its mask, so a part uncovered kept what it showed when last painted (a border the
// pin had while it was active).
void reshape(QWidget* window, const QRegion& mask)
{
    const QRegion before = window->mask();
    if (mask == before)
        return;
    window->setMask(mask);
    if (!before.isEmpty())
        if (const QRegion grown = mask.subtracted(before); !grown.isEmpty())
            window->update(grown);
}

// The window shows, and takes the pointer, inside `shape` (its own coordinates; none: whole) less
// the global `cover`. Qt reads an empty mask as none: a window covered whole is given one that
// holds none of its pixels. True when something was cut.
bool shapeLessCover(QWidget* window, const std::optional<QRegion>& shape, const QRegion& cover)
{
    const QRect whole = window->rect();
    const QRegion covered = cover.translated(-window->geometry().topLeft()).intersected(whole);
    if (covered.isEmpty()) {
        if (shape)
            reshape(window, *shape);
        else if (!window->mask().isEmpty())
            // Whole again, as a shape of its whole rectangle: mutter painted nothing more of a
            // window whose shape went from none of its pixels straight to no shape at all.
            reshape(window, QRegion(whole));
        return false;
    }
    const QRegion shown = (shape ? *shape : QRegion(whole)).subtracted(covered);
    reshape(window, shown.isEmpty() ? QRegion(-1, -1, 1, 1) : shown);
    return true;
}

} // namespace

void PinWindowSet::applyShapes()
{
    bool cut = false;
    if (m_ringShape)
        cut |= shapeLessCover(m_ring.get(), m_ringShape, m_cover);
    cut |= shapeLessCover(m_strip.get(), m_stripShape, m_cover);
    cut |= shapeLessCover(m_badge.get(), m_badgeShape, m_cover);
    m_coverCut = cut;
}

void PinWindowSet::shapeChrome(const std::optional<QRegion>& body)
{
    if (body)
        m_chrome->setMask(*body);
    else
        m_chrome->clearMask();
}

void PinWindowSet::setRingShown(bool shown)
{
    auto* ring = static_cast<RingWindow*>(m_ring.get());
    if (!shown) {
        ring->release();
        return;
    }
    if (!ring->isVisible()) {
        const bool made = !ring->testAttribute(Qt::WA_WState_Created);
        ring->winId();
        m_kit.setRole(ring, ring->objectName());
        if (made)
            applyRingInput();
    }
    ring->show();
}

bool PinWindowSet::ringTranslucent() const
{
    return m_ring->testAttribute(Qt::WA_TranslucentBackground);
}

void PinWindowSet::remakeRing(bool translucent)
{
    auto* ring = static_cast<RingWindow*>(m_ring.get());
    ring->release();
    ring->setAttribute(Qt::WA_TranslucentBackground, translucent);
    ring->setAttribute(Qt::WA_NoSystemBackground);
}

} // namespace vorlith
