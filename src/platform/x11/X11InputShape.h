#pragma once

#include <QRegion>

#include <optional>

class QWidget;

namespace vorlith {

class X11WindowHints;

// Where a window of ours takes the pointer: everywhere, nowhere (clicks go through to the window
// beneath), or only within a region (XFixes input shapes, on Qt's connection, after Qt's own
// requests for the window).
class X11InputShape {
public:
    // Lets the clicks through `window` or takes them again. `hints` writes again what Qt writes
    // over when the window's flags change.
    static void setClickThrough(QWidget* window, bool clickThrough, X11WindowHints& hints);
    // `window` takes the pointer only within `region` (its own logical pixels), or wherever it
    // is drawn without one.
    static void setRegion(QWidget* window, const std::optional<QRegion>& region);
};

} // namespace vorlith
