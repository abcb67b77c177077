#pragma once

#include <QPointer>

#include <vector>

namespace vorlith {

class FloatingWindows;
class PinWindowController;

// The pins' image windows in the window system's stacking, remembered and put back: a capture's
// lease puts the pins back as they stood before it, and so does showing every pin again after
// hiding them all.
namespace pinStacking {

// The pins whose image window is visible, front first, as the window service stacks them.
[[nodiscard]] std::vector<QPointer<PinWindowController>> visibleFrontToBack(const std::vector<PinWindowController*>& pins,
                                                                           FloatingWindows& kit);
// Stacks the visible pins of `current` as `remembered` (front first) stood, with those it does
// not hold in front of them in their present order: each raised from the back, then its
// satellites laid over it again. Pins closed or hidden since are skipped.
void restore(FloatingWindows& kit, const std::vector<PinWindowController*>& current,
             const std::vector<QPointer<PinWindowController>>& remembered);

} // namespace pinStacking
} // namespace vorlith
