#pragma once

#include <QApplication>

#include <functional>

namespace vorlith {

// The program's QApplication: closing a window never quits it, Qt's own quit (the session
// manager, QCoreApplication::quit) becomes a request the coordinator answers instead of closing
// every window itself, and the open popups may outlast a report that the application stopped
// being the active one, which otherwise closes them all.
class VorlithApplication : public QApplication {
    Q_OBJECT
public:
    VorlithApplication(int& argc, char** argv);

    // A quit request from Qt; absent: Qt's own quit.
    std::function<void()> onQuitRequested;
    // Whether the popups open now stay open when the application is reported inactive;
    // absent: they close, as Qt closes them.
    std::function<bool()> popupsOutlastDeactivation;

    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool event(QEvent* event) override;
};

} // namespace vorlith
