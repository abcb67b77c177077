#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace vorlith {

class X11SatelliteStack;

// Keeps the satellites (a pin's ring, strip, badge and resize panels) off the screen while a
// dialog of ours stands above the pins (an alert, the quit review, a pin's save panel). They
// bypass the window manager, and mutter keeps such windows above every window it manages
// whenever it restacks: the rings, badge and strip of the pins stood over the quit review that
// covered their images. The satellites' native windows are unmapped while such a dialog is
// shown, and each one Qt maps meanwhile is unmapped again; once none is shown, those Qt holds
// visible are mapped and put back above their owners. Qt's own view of them does not change.
// Requests go on Qt's connection.
class X11SatelliteConcealment final : public QObject, public QAbstractNativeEventFilter {
public:
    explicit X11SatelliteConcealment(X11SatelliteStack& satellites, QObject* parent = nullptr);

    // While `dialog` is shown, no satellite is on the screen.
    void concealWhileShown(QWidget* dialog);
    // `dialog`, still shown, no longer stands above the pins (X11WindowsInFront).
    void endConcealment(QWidget* dialog);
    bool concealing() const { return m_concealing; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();
    void updateSoon();

    X11SatelliteStack& m_satellites;
    std::vector<QPointer<QWidget>> m_dialogs;
    bool m_concealing = false;
};

} // namespace vorlith
