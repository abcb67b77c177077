/*
 * Builds, shows and returns a non-modal Qt file dialog for picking existing PNG and JPEG files,
 * and passes the choice to `finished` when it closes. The dialog is created with no Qt parent.
 * FloatingWindows places it at the pin level relative to `parent` before it opens, and raises it
 * afterwards.
 */
#include "app/shell/pinrequests/ImageOpenPanel.h"

#include "app/base/panel/NameOnlyFileIcons.h"
#include "platform/FloatingWindows.h"
#include "platform/WindowLevel.h"

#include <QFileDialog>
#include <QMimeDatabase>

namespace vorlith {

QFileDialog* ImageOpenPanel::open(const std::shared_ptr<FloatingWindows>& windows, QWidget* parent,
                                  std::function<void(std::optional<QList<QUrl>>)> finished)
{
    auto* dialog = new QFileDialog(nullptr, QString::fromUtf8(title));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    NameOnlyFileIcons::install(dialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setMimeTypeFilters({QStringLiteral("image/png"), QStringLiteral("image/jpeg")});
    // Both kinds at once first, so a folder of mixed images shows whole.
    QStringList patterns;
    const QMimeDatabase database;
    for (const char* type : {"image/png", "image/jpeg"})
        patterns << database.mimeTypeForName(QString::fromLatin1(type)).globPatterns();
    // setMimeTypeFilters gives one filter per type. Putting the combined filter at the front makes
    // it the one selected first.
    QStringList filters = dialog->nameFilters();
    filters.prepend(QStringLiteral("PNG、JPEG 图片 (%1)").arg(patterns.join(QLatin1Char(' '))));
    dialog->setNameFilters(filters);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is the connection's context, so the slot cannot outlive it. A cancel, or an
    // accept with no URLs, reaches `finished` as nullopt rather than as an empty list.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, finished = std::move(finished)](int result) {
        const QList<QUrl> urls = dialog->selectedUrls();
        if (finished)
            finished(result == QDialog::Accepted && !urls.isEmpty() ? std::optional(urls) : std::nullopt);
    });
    if (windows)
        windows->placeDialog(dialog, parent, WindowLevel::pin);
    // open() returns at once, so callers get the dialog back while it is still showing.
    dialog->open();
    if (windows)
        windows->raise(dialog);
    return dialog;
}

} // namespace vorlith
