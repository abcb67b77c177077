#pragma once

#include "app/pins/PinEnvironment.h"
#include "core/Geometry.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorlith {

class EditorDocument;
class EditorHostView;
class PinWindowController;

// The open pins, keyed by their document's id, at most 10, and the rules between them: one
// active pin, one pin in edit mode, nothing new while a pin drags or outputs. The coordinator
// makes one and keeps it; it sets the callbacks and reads `windows`, never writes it.
//
// Every refusal is a false answer (or nothing done) without a message: callers say what they
// must. The controllers are this object's children; a removed one is disposed at once and
// deleted later (its own close button may be what removed it).
class PinWorkspace : public QObject {
    Q_OBJECT
public:
    static constexpr int maximumPins = 10;

    explicit PinWorkspace(PinEnvironment environment, QObject* parent = nullptr);
    ~PinWorkspace() override;

    struct Entry {
        QUuid id;
        PinWindowController* controller;
    };
    // In the order the pins were added (the lease restores in this "table order").
    const std::vector<Entry>& windows() const { return m_windows; }
    // The same pins' controllers, in that order.
    std::vector<PinWindowController*> controllers() const;
    PinWindowController* pin(const QUuid& id) const;
    const std::optional<QUuid>& activeEditor() const { return m_activeEditor; }
    const std::optional<QUuid>& activePin() const { return m_activePin; }
    const PinEnvironment& environment() const { return m_environment; }

    std::function<void()> onChanged;
    std::function<void(std::shared_ptr<EditorDocument> document)> onClosed;
    std::function<EditorHostView*(std::shared_ptr<EditorDocument> document)> makeHost;
    std::function<void(const QString& message, EditorHostView* host)> onOutputSuccess;
    std::function<void(const QString& message)> onDisplayFailure;

    // `near` in Qt's global coordinates; the pin is centred there, else on the main screen.
    // `batchEarlier`: the earlier pins of its batch, in order, none of which it may bury.
    bool add(std::shared_ptr<EditorDocument> document, std::optional<Point> near,
             const std::vector<QUuid>& batchEarlier = {});
    void remove(const QUuid& id);
    bool toggleVisibility();
    bool settleForCapture();
    bool hasGesture() const;
    bool hasOutput() const;
    // The X window ids of the visible pins' image windows (what a capture keeps in its images).
    QSet<quint32> contentWindowIDs() const;
    bool prepareForActivation(const QUuid& id);
    bool edit(const QUuid& id);
    void setActivePin(const std::optional<QUuid>& id);

    // How long after a pin comes or goes what it freed is given back to the system (after the
    // pin's first paint, and after a closed pin's windows are deleted).
    static constexpr std::chrono::milliseconds freedMemoryDelay{300};

private:
    void wire(PinWindowController* controller);
    void changed();
    // Once this turn is over, the pins ask the window system again whether the pointer is over
    // them: the hovered ones after a pin moved, every one after a pin came or went.
    void reviewHover(bool everyPin);
    // Where the visible pins stand, read from the window system: now (it restacked them), or once
    // this turn is over (a pin came or went, however many).
    void readStacking();
    void readStackingSoon();
    // Each pin is told what of the pins in front of it covers it.
    void updateCovers();

    PinEnvironment m_environment;
    QTimer m_giveBackFreed;
    std::vector<Entry> m_windows;
    // The pins that stood visible when all were hidden, front first: shown again in that order.
    std::vector<QPointer<PinWindowController>> m_hiddenFrontToBack;
    std::optional<QUuid> m_activeEditor;
    std::optional<QUuid> m_activePin;
    bool m_hoverReviewQueued = false;
    bool m_hoverReviewAll = false;
    // The visible pins front first, as last read.
    std::vector<QPointer<PinWindowController>> m_stacking;
    bool m_stackingReadQueued = false;
};

} // namespace vorlith
