#pragma once

#include <QObject>
#include <QString>

#include <deque>
#include <functional>

namespace vorlith {

// What the user asks of the program while it cannot take it yet: while the launch runs and its
// alerts wait for an answer (which may come much later: the user goes on working meanwhile),
// and from then on until all that was asked has been done. Each request is kept in the order it
// was asked and carried out once the launch is over, one after the other: the next only when
// the program is done with the one before (a capture closed, an import reported), so none finds
// the program busy and none is lost. A request asked again right after itself (a hot key
// pressed twice while nothing showed) is one request. Main thread only.
class HeldRequests : public QObject {
    Q_OBJECT
public:
    struct Request {
        // What the log calls it ("request.held kind=…"), and what tells a repeat.
        QString kind;
        std::function<void()> carryOut;
        // The same kind asked right before it, still waiting, stands for this one too.
        bool repeatIsOne = false;
    };

    // `busy`: whether the program is at work on something a request must wait for.
    explicit HeldRequests(std::function<bool()> busy, QObject* parent = nullptr);

    // True until release(), then until every request held has been carried out and the program
    // is done with the last of them.
    [[nodiscard]] bool holding() const { return !m_released || m_draining; }
    void hold(Request request);
    // The launch is over: the requests are carried out from the next turn of the event loop on.
    void release();
    // What kept the program busy may have ended: the next request is carried out on the next
    // turn of the event loop, if the program is free by then.
    void programChanged();
    // The program quits: what is still held is never carried out.
    void drop();
    [[nodiscard]] qsizetype waiting() const { return qsizetype(m_requests.size()); }

private:
    void schedule();
    void carryOutNext();

    std::function<bool()> m_busy;
    std::deque<Request> m_requests;
    bool m_released = false;
    bool m_draining = false;
    bool m_scheduled = false;
};

} // namespace vorlith
