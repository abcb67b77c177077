#pragma once

#include "app/shell/instance/InstanceServer.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace vorlith {

class HeldRequests;
class PinServiceProvider;

// The files `vorlith --pin` starts bring: the launch's own, held as the first request the program
// carries out once its launch is over, and those of later starts. Two `--pin` starts at once
// make one instance, and the one that lost the race must not find the road busy with the
// winner's files; the launch's alerts wait, without the keyboard, for an answer that may come
// much later, while the user goes on opening images with the program. So while the program
// holds requests (HeldRequests: its launch, and what was asked meanwhile, until done) a start's
// files are held among them, in the order asked, and the start is told at once that they wait
// and why (InstanceChannel::held), then whether they went to be pinned or why not; a start whose
// program quits first reads no second answer. Otherwise a request meets the road as it is.
// Main thread only.
class LaunchPinRequests {
public:
    using Handler = std::function<QJsonObject(const QJsonObject&)>;

    // `launchFiles`: the entries the launch brought, maybe none. `postNotice` tells the user, at
    // the pointer, why files the program took were not pinned. `alertWaits`: an alert of the
    // launch waits for the user's answer now.
    LaunchPinRequests(HeldRequests& held, PinServiceProvider& services, QStringList launchFiles,
                      std::function<void(const QString&)> postNotice, std::function<bool()> alertWaits);

    // The instance channel's pin handler: `road` while nothing is held.
    [[nodiscard]] InstanceServer::HoldingHandler handler(Handler road);

    static QString waitsForAlertMessage();    // a start told its files wait for an alert's answer
    static QString waitsForEarlierMessage();  // … for what was asked before them

private:
    QJsonObject hold(const QJsonObject& request, const InstanceServer::LaterAnswer& later);
    // The answer for the start whose files these are.
    QJsonObject pin(const QStringList& entries);

    HeldRequests& m_held;
    PinServiceProvider& m_services;
    std::function<void(const QString&)> m_postNotice;
    std::function<bool()> m_alertWaits;
    // Entries of the starts held now: as many as one request may carry.
    qsizetype m_heldEntries = 0;
};

} // namespace vorlith
