#include "app/base/panel/NameOnlyFileIcons.h"

#include <QFileDialog>
#include <QMimeDatabase>

#include <memory>

namespace vorlith {

namespace {

QMimeType mimeTypeByName(const QFileInfo& info)
{
    return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
}

// Holds the provider as a child of the panel: QFileDialog does not own the one it is given.
// The panel's model is an earlier child and goes first, so nothing uses the provider after it.
class NameOnlyFileIconsHolder final : public QObject {
public:
    explicit NameOnlyFileIconsHolder(QObject* parent) : QObject(parent) {}
    NameOnlyFileIcons provider;
};

} // namespace

QIcon NameOnlyFileIcons::icon(const QFileInfo& info) const
{
    if (!info.isFile())
        return QFileIconProvider::icon(info);
    const QMimeType type = mimeTypeByName(info);
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), icon(QAbstractFileIconProvider::File)));
}

QString NameOnlyFileIcons::type(const QFileInfo& info) const
{
    if (!info.isFile())
        return QFileIconProvider::type(info);
    const QMimeType type = mimeTypeByName(info);
    return type.comment().isEmpty() ? type.name() : type.comment();
}

void NameOnlyFileIcons::install(QFileDialog* dialog)
{
    if (!dialog)
        return;
    auto* holder = new NameOnlyFileIconsHolder(dialog);
    dialog->setIconProvider(&holder->provider);
    // Nor a folder's own icon settings: a folder is a folder.
    dialog->setOption(QFileDialog::DontUseCustomDirectoryIcons);
}

} // namespace vorlith
