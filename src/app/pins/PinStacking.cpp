/*
 * Reads the front-to-back order of pins' content windows from the window kit and restores it,
 * putting pins missing from a remembered order in front.
 */
#include "app/pins/PinStacking.h"

#include "app/pins/PinWindowController.h"
#include "platform/FloatingWindows.h"

#include <set>

namespace vorlith::pinStacking {

std::vector<QPointer<PinWindowController>> visibleFrontToBack(const std::vector<PinWindowController*>& pins,
                                                             FloatingWindows& kit)
{
    std::vector<QPointer<PinWindowController>> ordered;
    // The kit's order drives the loop; pins whose window it does not list are left out.
    for (QWidget* window : kit.frontToBack())
        for (PinWindowController* pin : pins)
            if (pin->contentWindow() == window && window->isVisible())
                ordered.emplace_back(pin);
    return ordered;
}

void restore(FloatingWindows& kit, const std::vector<PinWindowController*>& current,
             const std::vector<QPointer<PinWindowController>>& remembered)
{
    std::set<const PinWindowController*> known;
    for (const QPointer<PinWindowController>& pin : remembered)
        if (pin)
            known.insert(pin);
    std::vector<PinWindowController*> fresh;
    for (PinWindowController* pin : current)
        if (!pin->isDisposed() && !known.count(pin))
            fresh.push_back(pin);
    std::vector<QPointer<PinWindowController>> order = visibleFrontToBack(fresh, kit);
    order.insert(order.end(), remembered.begin(), remembered.end());
    std::vector<QPointer<PinWindowController>> raised;
    // Raising back to front leaves the first of order on top, fresh pins above remembered ones;
    // destroyed remembered pins are null and skipped.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        PinWindowController* pin = *it;
        if (!pin || pin->isDisposed() || !pin->contentWindow()->isVisible())
            continue;
        kit.raise(pin->contentWindow());
        raised.emplace_back(pin);
    }
    // Controls are activated only after every raise, back to front.
    for (const QPointer<PinWindowController>& pin : raised)
        if (pin)
            pin->activateControls();
}

} // namespace vorlith::pinStacking
