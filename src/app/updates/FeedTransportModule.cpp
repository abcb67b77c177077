/*
 * Looks for the feed transport's shared library in each given folder in turn and builds a
 * transport through its exported factory. A folder without the file is skipped, and a library that
 * lacks the entry point is logged and skipped.
 */
#include "app/updates/FeedTransportModule.h"

#include "app/base/Diagnostics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace vorlith {

QStringList FeedTransportModule::defaultFolders()
{
    const QDir program(QCoreApplication::applicationDirPath());
    // The installed folder is a build-time path relative to the program; cleanPath() folds any
    // ".." in it.
    return {program.path(), QDir::cleanPath(program.filePath(QStringLiteral(VORLITH_FEED_MODULE_FOLDER)))};
}

std::unique_ptr<FeedTransport> FeedTransportModule::load(const QStringList& folders, bool systemProxy)
{
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(QLatin1String(fileName));
        if (!QFileInfo(path).isFile())
            continue;
        QLibrary library(path);
        // resolve() loads the library. The local QLibrary going out of scope does not unload it.
        const auto entry = reinterpret_cast<Entry>(library.resolve(entryName));
        if (!entry) {
            Diagnostics::event(QStringLiteral("update.module.unusable"));
            continue;
        }
        // The caller owns the factory's result; a null result gives an empty pointer, and no later
        // folder is tried.
        return std::unique_ptr<FeedTransport>(entry(systemProxy));
    }
    return nullptr;
}

} // namespace vorlith
