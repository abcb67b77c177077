#pragma once

#include <QFileIconProvider>

class QFileDialog;

namespace vorlith {

// Icons and type names for a file panel taken from the file's name and kind alone. Qt's own
// provider sniffs a regular file's contents when its name says nothing, and some files never
// answer a read (/proc/kmsg for root): the panel would hang on the GUI thread, or its gatherer
// thread would. Folders, links and devices are told apart by stat, which never blocks.
class NameOnlyFileIcons final : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

    // Gives the panel a provider of this kind that lives as long as the panel.
    static void install(QFileDialog* dialog);
};

} // namespace vorlith
