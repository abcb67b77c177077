#pragma once

#include <QByteArray>
#include <QDeadlineTimer>

#include <functional>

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
    // What befalls the holder's mark while it runs.
    enum class Change {
        lost,    // another client took it
        retaken, // it was free again and is the holder's once more
    };

    // What a later start learns of the holder.
    struct Holder {
        enum class Kind {
            listening, // it published where it takes requests (which need not be true: check)
            gone,      // the mark is free again: the holder ended before it listened
            silent,    // a start of the program holds it and published nothing before the deadline
            ending,    // the holder quits and still held it at the deadline: it takes no more requests
            foreign,   // another program holds it: no start of ours took it that way
        };
        Kind kind = Kind::silent;
        QByteArray socketPath; // listening: where
        // listening: the client that holds the mark is a process of this user, as the display's
        // server knows it (nothing a client can say of itself); false when it cannot tell.
        bool thisUsers = false;
    };

    virtual ~InstanceClaim() = default;

    // Takes the mark when no one holds it, in one step that no other start can come between.
    virtual Outcome claim() = 0;
    // The holder only: tells later starts where requests go.
    virtual void publish(const QByteArray& socketPath) = 0;
    // The holder only, once an event loop runs, for the rest of its life: answers what comes
    // for the mark (nobody may read it: a request for it is refused, so no client waits on the
    // holder), and when another client takes it, takes it back as soon as it is free again.
    // `onChange` hears of both.
    virtual void keep(std::function<void(Change)> onChange) = 0;
    // The holder only, once its quit is approved: tells later starts that it takes no more
    // requests, so that they wait for it to go and take the mark then. It holds the mark until
    // it lets go of what a later instance would meet (its hot keys, its tray icon): until the
    // claim is destroyed. Not taken back once lost.
    virtual void end() = 0;
    // A later start: waits until the holder publishes, goes, or the deadline passes; a holder
    // that ends is waited for until it goes.
    virtual Holder waitForHolder(QDeadlineTimer deadline) = 0;
};

} // namespace vorlith
