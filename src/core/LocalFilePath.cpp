#include "core/LocalFilePath.h"

#include <QDir>
#include <QString>

namespace vorlith::localFilePath {

std::optional<QByteArray> of(const QUrl& url)
{
    if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // The fully encoded path is ASCII; decoding it ourselves keeps every byte as it was.
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!path.startsWith('/') || path.contains('\0'))
        return std::nullopt;
    return path;
}

QUrl urlOf(const QByteArray& path)
{
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
}

QByteArray cleaned(const QByteArray& path)
{
    // Latin-1 maps each byte to one character and back, so the cleaning sees bytes.
    return QDir::cleanPath(QString::fromLatin1(path)).toLatin1();
}

QByteArray withoutDotSteps(const QByteArray& path)
{
    QByteArray tidy;
    tidy.reserve(path.size());
    for (const QByteArray& step : path.split('/')) {
        if (step.isEmpty() || step == ".")
            continue;
        if (!tidy.isEmpty() || path.startsWith('/'))
            tidy += '/';
        tidy += step;
    }
    if (tidy.isEmpty())
        return path.startsWith('/') ? QByteArray("/") : QByteArray(".");
    // "a.png/" names no file, "a.png" does: a final slash stays.
    if (path.endsWith('/'))
        tidy += '/';
    return tidy;
}

} // namespace vorlith::localFilePath
