#pragma once

#include <QByteArray>
#include <QDeadlineTimer>

namespace vorlith {

// The mark that the one running program of a user leaves on the display it serves. Every start
// on that display finds it, whatever its environment says (an autostart and a terminal may name
// different runtime folders, `env -i` names none). The holder publishes where it takes requests
// once it listens; a later start reads that and hands its request over.
//
// On X11 the mark is a selection named for the user, owned by a window of the holder: the
// server lets it go when the holder's connection ends, however the process ends.
class InstanceClaim {
public:
    enum class Outcome { claimed, heldElsewhere };

    // What a later start learns of the holder.
    struct Holder {
        enum class Kind {
            listening, // it published where it takes requests
            gone,      // the mark is free again: the holder ended before it listened
            silent,    // it holds the mark and published nothing before the deadline
        };
        Kind kind = Kind::silent;
        QByteArray socketPath; // listening: where
    };

    virtual ~InstanceClaim() = default;

    // Takes the mark when no one holds it, in one step that no other start can come between.
    virtual Outcome claim() = 0;
    // The holder only: tells later starts where requests go.
    virtual void publish(const QByteArray& socketPath) = 0;
    // A later start: waits until the holder publishes, goes, or the deadline passes.
    virtual Holder waitForHolder(QDeadlineTimer deadline) = 0;
};

} // namespace vorlith
