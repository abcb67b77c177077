#pragma once

#include "app/shell/instance/InstanceChannel.h"
#include "app/shell/instance/PinRequestClient.h"

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace vorlith {

class InstanceClaim;

// How a start of the program begins, before it builds anything: the display decides whether
// it becomes the one instance of its user there. A start that takes the display's claim goes
// on as the instance; one that finds the claim held hands its request to the holder once that
// listens, or takes the claim itself should the holder end first. So two starts at once make
// one instance, whose request socket both reach, whatever each one's environment.
class InstanceLaunch {
public:
    // A start that ends here: its exit code, and what it writes on stderr (empty for none).
    struct Ended {
        int exitCode = 1;
        QString sentence;
    };
    struct Start {
        std::unique_ptr<InstanceClaim> claim; // held: this process is the instance, for its whole life
        std::optional<Ended> ended;           // set: end now
    };

    // For this process, on the display of $DISPLAY. `request` is what it asks a running
    // instance: the menu, or its files to pin. `onHeld` is told why, when the instance holds the
    // request to carry it out later: the start then waits until it has.
    [[nodiscard]] static Start begin(const QJsonObject& request,
                                     std::chrono::milliseconds wait = InstanceChannel::clientWait,
                                     const PinRequestClient::OnHeld& onHeld = {});
    // The hand-over, on any claim of `display`: nothing when this start took the claim. `wait`
    // bounds the whole of it: the holder's start-up and the answer. A request goes only where
    // this user's instance for that display can be listening (InstanceFolder::mayHoldSocket),
    // and only to a socket of this user's there. A holder that quits is waited for: this start
    // then takes the claim, or hands its request to whoever took it first.
    [[nodiscard]] static std::optional<Ended> handOver(InstanceClaim& claim, const QJsonObject& request,
                                                       const QString& display, std::chrono::milliseconds wait,
                                                       const PinRequestClient::OnHeld& onHeld = {});

    static QString noDisplayMessage();          // no DISPLAY: no X11 session to run in
    static QString noServerMessage(const QString& display);
    static QString unreachableMessage();        // it runs, and its socket cannot be reached
    static QString startingMessage();           // it holds the display and listens nowhere yet
    static QString endingMessage();             // it quits, and still held the display at the deadline
    static QString claimTakenMessage();         // another program holds the display's claim
    static QString menuNoAnswerMessage();       // "Vorlith 已在运行，但没有响应。"
};

} // namespace vorlith
