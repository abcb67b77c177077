#include "app/shell/coordinator/VorlithApplication.h"

#include "app/base/AppIcon.h"

#include <QEvent>
#include <QIcon>
#include <QPixmap>

namespace vorlith {

VorlithApplication::VorlithApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setQuitOnLastWindowClosed(false);
    setApplicationName(QStringLiteral("Vorlith"));
    setDesktopFileName(QStringLiteral("app.vorlith.Vorlith"));
    // Every window of ours carries the icon the desktop entry installs (the same picture), so
    // task bars and title bars show Vorlith rather than a generic window.
    setWindowIcon(QIcon(QPixmap::fromImage(appIcon())));
}

bool VorlithApplication::notify(QObject* receiver, QEvent* event)
{
    // Qt closes every popup as it passes this event on, and does nothing else with it: the
    // event filters and the receiver still get it.
    if (event->type() == QEvent::ApplicationDeactivate && popupsOutlastDeactivation && popupsOutlastDeactivation())
        return QCoreApplication::notify(receiver, event);
    return QApplication::notify(receiver, event);
}

bool VorlithApplication::event(QEvent* event)
{
    if (event->type() == QEvent::Quit && onQuitRequested) {
        event->accept();
        onQuitRequested();
        return true;
    }
    return QApplication::event(event);
}

} // namespace vorlith
