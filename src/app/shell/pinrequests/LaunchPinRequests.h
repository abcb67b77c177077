#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace vorlith {

class PinServiceProvider;

// The files a `vorlith --pin` start brought, pinned once the program is up, and the pin requests
// of other starts that come before: two `--pin` starts at once make one instance, and the one
// that lost the race must not find the road busy with the winner's files; and the launch's
// alerts wait, without the keyboard, for an answer that may come much later, while the user
// goes on opening images with the program. Those requests are accepted, held and pinned right
// after the launch's own files (at once when it brought none); from then on a request meets the
// road as it is (busy only while an import really runs). Main thread only.
class LaunchPinRequests {
public:
    using Handler = std::function<QJsonObject(const QJsonObject&)>;

    // `launchFiles`: the entries the launch brought, maybe none.
    // `postNotice` tells the user, at the pointer, why files the program took were not pinned.
    // Requests are held from now on, so one that comes before the launch's files are handed
    // over cannot take the road from them.
    LaunchPinRequests(PinServiceProvider& services, QStringList launchFiles,
                      std::function<void(const QString&)> postNotice);

    // The instance channel's pin handler: `road` once the launch's files are done, before that
    // the holding one.
    [[nodiscard]] Handler handler(Handler road);
    // Pins the launch's files and the requests held, once the launch's alerts are answered.
    void begin();
    // Whether the launch's own files are still being pinned.
    [[nodiscard]] bool launching() const { return m_launching; }

private:
    QJsonObject hold(const QJsonObject& request);
    void pin(const QStringList& entries);
    void launchEnded();

    PinServiceProvider& m_services;
    QStringList m_launchFiles;
    std::function<void(const QString&)> m_postNotice;
    bool m_launching = true;
    QStringList m_held;
};

} // namespace vorlith
