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

PinWindowSet::PinWindowSet(FloatingWindows& kit, const QString& prefix, const QString& resizePrefix) : m_kit(kit)
{
    make(prefix, resizePrefix);
    place();
}

PinWindowSet::~PinWindowSet()
{
    // The image window first: the host inside it unwires the toolbar the chrome panel holds.
    m_image.reset();
}

void PinWindowSet::make(const QString& prefix, const QString& resizePrefix)
{
    m_image = makePinWindow(prefix + QStringLiteral("image"), false);
    m_chrome = makePinWindow(prefix + QStringLiteral("editor"), true);
    m_ring = makePinWindow<RingWindow>(prefix + QStringLiteral("decoration"), m_kit.hasCompositor());
    // Every pixel the ring shows is painted, in either look: nothing to fill first.
    m_ring->setAttribute(Qt::WA_NoSystemBackground);
    m_strip = makePinWindow(prefix + QStringLiteral("actions"), true);
    m_badge = makePinWindow(prefix + QStringLiteral("scale"), true);
    for (int i = 0; i < resizePanelCount; ++i)
        m_resizePanels[size_t(i)] = makePinWindow(resizePrefix + QString::number(i), true);
    const QString title = nextPinTitle();
    m_image->setWindowTitle(title);
    m_chrome->setWindowTitle(title + QStringLiteral(" 工具栏"));
    m_ring->setWindowTitle(title + QStringLiteral(" 边框"));
    m_strip->setWindowTitle(title + QStringLiteral(" 操作"));
    m_badge->setWindowTitle(title + QStringLiteral(" 缩放"));
    for (auto& panel : m_resizePanels)
        panel->setWindowTitle(title + QStringLiteral(" 调整大小"));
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
    // Satellites, bottom first: ring, resize panels, badge, strip.
    m_kit.attachSatellite(m_ring.get(), m_image.get());
    for (auto& panel : m_resizePanels)
        m_kit.attachSatellite(panel.get(), m_image.get());
    m_kit.attachSatellite(m_badge.get(), m_image.get());
    m_kit.attachSatellite(m_strip.get(), m_image.get());
    for (QWidget* window : {m_image.get(), m_chrome.get(), m_ring.get(), m_strip.get(), m_badge.get()})
        m_kit.setRole(window, window->objectName());
    for (auto& panel : m_resizePanels)
        m_kit.setRole(panel.get(), panel->objectName());
}

std::array<QWidget*, PinWindowSet::resizePanelCount> PinWindowSet::resizePanels() const
{
    std::array<QWidget*, resizePanelCount> panels{};
    for (int i = 0; i < resizePanelCount; ++i)
        panels[size_t(i)] = m_resizePanels[size_t(i)].get();
    return panels;
}

void PinWindowSet::layOutRing(const Rect& frame)
{
    m_ring->setGeometry(pinGeometry::windowRect(pinGeometry::ringFrame(frame)));
}

void PinWindowSet::layOutResizePanels(const Rect& frame)
{
    const std::array<Rect, resizePanelCount> panels = pinGeometry::resizePanelFrames(frame);
    for (int i = 0; i < resizePanelCount; ++i)
        m_resizePanels[size_t(i)]->setGeometry(pinGeometry::windowRect(panels[size_t(i)]));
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
    std::vector<QWidget*> order{m_image.get(), m_ring.get(), m_strip.get(), m_badge.get(), m_chrome.get()};
    for (QWidget* panel : resizePanels())
        order.push_back(panel);
    for (QWidget* window : order) {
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

void PinWindowSet::showResizePanels(bool shown)
{
    for (auto& panel : m_resizePanels)
        panel->setVisible(shown && !panel->geometry().isEmpty());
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
    m_ring->setMask(image.isValid() ? QRegion(whole).subtracted(image) : QRegion(whole));
    m_strip->clearMask();
    m_badge->clearMask();
}

void PinWindowSet::shapeOpaque(const QRegion& ring, const QRegion& strip, const QRegion& badge)
{
    if (!ring.isEmpty())
        m_ring->setMask(ring);
    m_strip->setMask(strip);
    m_badge->setMask(badge);
    for (auto& panel : m_resizePanels)
        panel->hide();
}

void PinWindowSet::shapeChrome(const std::optional<QRegion>& body)
{
    if (body)
        m_chrome->setMask(*body);
    else
        m_chrome->clearMask();
}

void PinWindowSet::setRingShown(bool shown, bool clickThrough)
{
    auto* ring = static_cast<RingWindow*>(m_ring.get());
    if (!shown) {
        ring->release();
        return;
    }
    if (!ring->isVisible()) {
        ring->winId();
        m_kit.setRole(ring, ring->objectName());
        m_kit.setClickThrough(ring, clickThrough);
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
