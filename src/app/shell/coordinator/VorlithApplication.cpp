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
