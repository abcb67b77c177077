// Quit requests and shut-down.
#include "app/shell/coordinator/AppCoordinator.h"

#include "app/output/feedback/FeedbackCoordinator.h"
#include "app/shell/coordinator/HeldRequests.h"
#include "app/shell/pinrequests/PinRequestRoad.h"
#include "platform/AlertPresenter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace vorlith {

namespace {

// A nested event loop (a menu, an alert, a dialog) runs above the program's own.
bool insideNestedLoop()
{
    return QThread::currentThread()->loopLevel() > 1;
}

} // namespace

void AppCoordinator::quitApplication()
{
    requestTermination();
}

void AppCoordinator::requestTermination()
{
    if (m_terminationPending)
        return;
    m_terminationPending = true;
    answerTermination();
}

void AppCoordinator::answerTermination()
{
    // A request made inside a nested loop waits until that loop has ended: quitting from
    // within it would leave its caller running on a program being torn down.
    if (insideNestedLoop()) {
        // A notice or a menu has nothing to answer: it ends now. A question (the quit review
        // itself among them) and the save panel wait for the user.
        if (m_services.alerts)
            m_services.alerts->dismissNotices();
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        QPointer<AppCoordinator> self(this);
        QTimer::singleShot(50, this, [self] {
            if (self)
                self->answerTermination();
        });
        return;
    }
    const TerminateReply reply = applicationShouldTerminate();
    if (reply == TerminateReply::later)
        return; // the review answers through requestTermination again
    m_terminationPending = false;
    if (reply == TerminateReply::cancel) {
        refreshAfterChange();
        return;
    }
    if (m_services.quitting)
        m_services.quitting();
    applicationWillTerminate();
    QCoreApplication::exit(0);
}

void AppCoordinator::applicationWillTerminate()
{
    // Requests from other programs give back their file access; running tasks end; what is still
    // held is never carried out (a start waiting for its files reads that the program ended).
    m_heldRequests->drop();
    m_pinRoad->shutdown();
    if (m_feedbackCoordinator)
        m_feedbackCoordinator->shutdown();
    // Nothing is written at quit.
}

} // namespace vorlith
