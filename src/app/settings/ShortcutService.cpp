/*
 * Keeps each shortcut action's chord registered with a platform hot-key back end and turns the
 * back end's key events into one callback per press. Live registrations sit in m_registrations by
 * action, each with an id from takeID; receive maps an id back to its action and uses the press
 * gate to drop repeats. Suspending unregisters actions, and resuming registers them again only
 * once the chord's key is up, polling on a timer while it is down; chords the system refused stay
 * in m_refusedActions for quiet retries. A settings save calls prepareActions, then
 * commitPreparedActions with the same bindings or rollbackPrepared, and until then the new ids it
 * registered are held in m_prepared.
 */
#include "app/settings/ShortcutService.h"

#include "app/base/Diagnostics.h"
#include "app/settings/HotKeyError.h"
#include "platform/HotKeyRegistrarFactory.h"

#include <QStringList>
#include <QTimer>

#include <limits>

namespace vorlith {

// A null registrar falls back to the factory's. The callback captures this, which is why the
// destructor must clear it.
ShortcutService::ShortcutService(std::shared_ptr<HotKeyRegistering> registrar)
    : m_registrar(registrar ? std::move(registrar) : HotKeyRegistrarFactory::make())
{
    // The back end outlives no service: the service clears the callback when it goes.
    m_registrar->onEvent = [this](quint32 id, bool pressed) { receive(id, pressed); };
}

ShortcutService::~ShortcutService()
{
    // Stopped first so no poll timeout can call back into the service while its registrations are
    // being released.
    stopReleasePoll();
    // newIDs holds only ids a pending prepare registered itself; the ids it reused stay in
    // m_registrations, so each id is unregistered once.
    if (m_prepared) {
        for (quint32 id : m_prepared->newIDs)
            m_registrar->unregister(id);
    }
    for (const auto& [action, registration] : m_registrations)
        m_registrar->unregister(registration.id);
    m_registrar->onEvent = nullptr;
}

quint32 ShortcutService::takeID()
{
    const quint32 id = m_nextID;
    // Wraps from the largest value back to 1, never 0, which is the default id of a Registration:
    // an id equal to the maximum is handed out, then the next is 1.
    m_nextID = m_nextID == std::numeric_limits<quint32>::max() ? 1 : m_nextID + 1;
    return id;
}

// Only a refusal flagged alreadyHeld becomes duplicateChord, which recordFailure does not mark for
// retry; every other status becomes systemRefused and is retried later.
void ShortcutService::registerWithSystem(const ShortcutSpec& spec, quint32 id, Refusal refusal)
{
    try {
        m_registrar->registerHotKey(spec, id);
    } catch (const HotKeyRegistrationError& refused) {
        if (refusal == Refusal::logged)
            Diagnostics::event(QStringLiteral("hotkey.register.status=") + QString::number(refused.status));
        if (refused.alreadyHeld)
            throw HotKeyError::duplicateChord();
        throw HotKeyError::systemRefused(refused.status);
    }
    // Success is logged even on a quiet retry, so the log shows when a refused chord was finally
    // taken.
    Diagnostics::event(QStringLiteral("hotkey.register.status=0"));
}

void ShortcutService::unregisterID(quint32 id)
{
    m_registrar->unregister(id);
    // A press the gate still records as held would otherwise outlive its registration, and if
    // takeID wrapped back to this id, its first press would be taken for a repeat.
    m_pressGate.held.erase(id);
}

// Looks only at live registrations, not at prepared or suspended ones, and returns the first whose
// chord matches.
std::optional<quint32> ShortcutService::activeIDFor(const ShortcutSpec& chord) const
{
    for (const auto& [action, registration] : m_registrations) {
        if (registration.spec.sameChord(chord))
            return registration.id;
    }
    return std::nullopt;
}

// Starts from nothing: a pending prepare is rolled back and every live id released, so each action
// registers anew with a fresh id. Errors and refusals are cleared so only this pass's failures
// remain. Each action is tried on its own, and its failure is recorded, so one failure does not
// stop the other from registering.
void ShortcutService::registerActions(const ShortcutBindings& bindings)
{
    rollbackPrepared();
    for (const auto& [action, registration] : m_registrations)
        unregisterID(registration.id);
    m_registrations.clear();
    m_bindings = bindings;
    m_registrationErrors.clear();
    m_refusedActions.clear();

    std::exception_ptr first;
    for (ShortcutAction action : allShortcutActions) {
        const auto chord = bindings.find(action);
        if (chord == bindings.end())
            continue;
        try {
            const auto capture = bindings.find(ShortcutAction::capture);
            // Only pin is checked, so when both share a chord, capture keeps it and pin is
            // recorded as a duplicate, which is not retried.
            if (action == ShortcutAction::pin && capture != bindings.end() && capture->second.sameChord(chord->second))
                throw HotKeyError::duplicateChord();
            // The binding is already in m_bindings, which restoreRegistrationWhenReleased reads on
            // resume.
            if (m_suspendedActions.contains(action))
                continue; // registered when it is resumed
            const quint32 id = takeID();
            registerWithSystem(chord->second, id);
            m_registrations[action] = Registration{id, chord->second};
        } catch (const HotKeyError& error) {
            recordFailure(action, error);
            if (!first)
                first = std::current_exception();
        }
    }
    // Rethrown only after the loop, once every action has had its try.
    if (first)
        std::rethrow_exception(first);
}

// Either way ends in a restore pass. Resuming registers the newly resumed actions there, and
// suspending still lets that pass retry the actions left active.
void ShortcutService::setSuspended(bool suspended, const std::set<ShortcutAction>& actions)
{
    const std::set<ShortcutAction> before = m_suspendedActions;
    for (ShortcutAction action : actions) {
        if (suspended)
            m_suspendedActions.insert(action);
        else
            m_suspendedActions.erase(action);
    }
    // Suspending an action that is already suspended ends here and leaves any running poll alone.
    if (m_suspendedActions == before)
        return;
    stopReleasePoll();
    if (suspended) {
        // Releases the chords a pending save had registered, so none stays grabbed for an action
        // that is now off.
        rollbackPrepared();
        for (ShortcutAction action : actions) {
            const auto found = m_registrations.find(action);
            if (found == m_registrations.end())
                continue;
            const quint32 id = found->second.id;
            // The entry goes before its id is released, so nothing still maps the action to an id
            // the back end no longer holds.
            m_registrations.erase(found);
            unregisterID(id);
        }
        Diagnostics::event(QStringLiteral("hotkey.suspended"));
    }
    restoreRegistrationWhenReleased();
}

// Skips actions that are suspended, already registered or unbound, and those whose error is a
// duplicate; a refused action is tried again. A first failure is recorded, logged and passed to
// onResumeFailure, while a failed retry stays silent.
void ShortcutService::restoreRegistrationWhenReleased()
{
    bool pollNeeded = false;
    for (ShortcutAction action : allShortcutActions) {
        const auto chord = m_bindings.find(action);
        const bool retry = m_refusedActions.contains(action);
        if (m_suspendedActions.contains(action) || m_registrations.contains(action) ||
            (m_registrationErrors.contains(action) && !retry) || chord == m_bindings.end())
            continue;
        const ShortcutSpec& spec = chord->second;
        // The key alone, not the modifiers: whoever still holds it would start the action at
        // once, or leave its release to a grab that no longer exists.
        if (m_registrar->isKeyDown(spec.keyCode)) {
            pollNeeded = true;
            continue;
        }
        try {
            // Another live action already holding the same chord makes this one a duplicate, with
            // no system call.
            if (activeIDFor(spec))
                throw HotKeyError::duplicateChord();
            const quint32 id = takeID();
            // A chord still refused was logged when it first was; the retry that takes it is.
            registerWithSystem(spec, id, retry ? Refusal::quiet : Refusal::logged);
            m_registrations[action] = Registration{id, spec};
            m_registrationErrors.erase(action);
            m_refusedActions.erase(action);
            Diagnostics::event(QStringLiteral("hotkey.resumed"));
        } catch (const HotKeyError& error) {
            if (retry)
                continue; // still refused: said when it first was
            recordFailure(action, error);
            Diagnostics::event(QStringLiteral("hotkey.resume.failed"));
            if (onResumeFailure)
                onResumeFailure(std::current_exception());
        }
    }
    // Also stops the timer whose timeout may be running this call; a new one starts only while
    // some key is down, so polling ends once every key is up.
    stopReleasePoll();
    if (pollNeeded) {
        m_releaseTimer = std::make_unique<QTimer>();
        m_releaseTimer->setInterval(releasePollMilliseconds);
        // With the timer as context, the connection ends when the timer is deleted.
        QObject::connect(m_releaseTimer.get(), &QTimer::timeout, m_releaseTimer.get(),
                         [this] { restoreRegistrationWhenReleased(); });
        m_releaseTimer->start();
    }
}

// With no refused action this does nothing. Otherwise a full pass runs, and it also registers
// resumed actions whose keys have come up.
void ShortcutService::retryRefusedRegistrations()
{
    // A poll already running asks again by itself.
    if (!m_refusedActions.empty() && !releasePollRunning())
        restoreRegistrationWhenReleased();
}

// Replaces any earlier message for the action. A duplicate is not retried; it waits for new
// bindings, which registerActions and commitPreparedActions apply after clearing both sets.
void ShortcutService::recordFailure(ShortcutAction action, const HotKeyError& error)
{
    m_registrationErrors[action] = error.description();
    if (error.code() != HotKeyError::duplicateChordCode)
        m_refusedActions.insert(action);
}

void ShortcutService::stopReleasePoll()
{
    // The poll may stop itself from inside its own timeout: release the timer later.
    if (m_releaseTimer) {
        m_releaseTimer->stop();
        // release() also leaves m_releaseTimer null, so releasePollRunning reads false from here
        // on.
        m_releaseTimer.release()->deleteLater();
    }
}

bool ShortcutService::releasePollRunning() const
{
    return m_releaseTimer && m_releaseTimer->isActive();
}

// A press for id 3 puts 3 in the gate and is delivered; an auto-repeat press for 3 finds it there
// and is ignored; its release erases 3, so the next press is delivered.
void ShortcutService::receive(quint32 id, bool pressed)
{
    if (!pressed) {
        m_pressGate.held.erase(id);
        return;
    }
    std::optional<ShortcutAction> action;
    for (const auto& [candidate, registration] : m_registrations) {
        if (registration.id == id)
            action = candidate;
    }
    // Inserted even for an id that maps to no action or to a suspended one, so presses stay
    // repeats until that key's release comes.
    const bool repeated = !m_pressGate.held.insert(id).second;
    if (!action || m_suspendedActions.contains(*action) || repeated)
        return;
    Diagnostics::event(QStringLiteral("hotkey.pressed"));
    // onActionPressed takes precedence; onPressed hears only capture presses, and only when
    // onActionPressed is empty.
    if (onActionPressed)
        onActionPressed(*action);
    else if (*action == ShortcutAction::capture && onPressed)
        onPressed();
}

// Read from the bindings, not from the registrations, so it answers even while capture is
// suspended or refused.
std::optional<ShortcutSpec> ShortcutService::current() const
{
    const auto found = m_bindings.find(ShortcutAction::capture);
    return found == m_bindings.end() ? std::nullopt : std::optional<ShortcutSpec>(found->second);
}

std::optional<quint16> ShortcutService::activationKey() const
{
    const std::optional<ShortcutSpec> capture = current();
    return capture ? m_registrar->editorKeyID(capture->keyCode) : std::nullopt;
}

// These three pass straight to the registrar and use no state of the service.
std::optional<quint32> ShortcutService::keyCodeForEditorKeyID(quint16 keyID) const
{
    return m_registrar->keyCodeForEditorKeyID(keyID);
}

QString ShortcutService::keyCharacters(quint16 keyID) const
{
    return m_registrar->keyCharacters(keyID);
}

QString ShortcutService::keyName(quint16 keyID) const
{
    return m_registrar->keyName(keyID);
}

// Ordered by allShortcutActions, not by the map, and separated by a full-width colon. Two failures
// give two lines joined by a line feed.
std::optional<QString> ShortcutService::registrationError() const
{
    QStringList lines;
    for (ShortcutAction action : allShortcutActions) {
        const auto found = m_registrationErrors.find(action);
        if (found != m_registrationErrors.end())
            lines << messageName(action) + QStringLiteral("：") + found->second;
    }
    return lines.isEmpty() ? std::nullopt : std::optional<QString>(lines.join(QLatin1Char('\n')));
}

// Every registration is done before anything is committed. A capture chord equal to pin's throws
// before any registration. A chord already live keeps its id; any other chord gets a new id. If
// one of these fails, the new ids registered so far are released and nothing is left pending.
void ShortcutService::prepareActions(const ShortcutBindings& bindings)
{
    rollbackPrepared();
    const auto capture = bindings.find(ShortcutAction::capture);
    const auto pin = bindings.find(ShortcutAction::pin);
    if (capture != bindings.end() && pin != bindings.end() && capture->second.sameChord(pin->second))
        throw HotKeyError::duplicateChord();

    PreparedBindings prepared{bindings, {}, {}};
    std::set<quint32> registeredNow;
    for (ShortcutAction action : allShortcutActions) {
        const auto chord = bindings.find(action);
        if (chord == bindings.end())
            continue;
        // An unchanged (or swapped) chord keeps its registration: it never goes off.
        if (const std::optional<quint32> reused = activeIDFor(chord->second)) {
            prepared.registrations[action] = Registration{*reused, chord->second};
            continue;
        }
        const quint32 id = takeID();
        try {
            registerWithSystem(chord->second, id);
        } catch (...) {
            for (quint32 registered : registeredNow)
                unregisterID(registered);
            throw;
        }
        // Registering proves the chord is free; the action stays off until it is resumed.
        if (m_suspendedActions.contains(action)) {
            // Proven free, but stays off until the action is resumed.
            unregisterID(id);
            continue;
        }
        registeredNow.insert(id);
        prepared.newIDs.insert(id);
        prepared.registrations[action] = Registration{id, chord->second};
    }
    m_prepared = std::move(prepared);
}

// Does nothing unless the prepared bindings equal these exactly. Prepared registrations are kept
// unless their action is now suspended; live ids no longer kept are released, and so are new ids
// whose action is now suspended.
void ShortcutService::commitPreparedActions(const ShortcutBindings& bindings)
{
    if (!m_prepared || m_prepared->bindings != bindings)
        return;
    std::map<ShortcutAction, Registration> kept;
    std::set<quint32> keptIDs;
    for (const auto& [action, registration] : m_prepared->registrations) {
        if (m_suspendedActions.contains(action))
            continue;
        kept[action] = registration;
        keptIDs.insert(registration.id);
    }
    // Old capture with id 1 on A and pin with id 2 on B, then prepared capture reusing 1 and pin
    // on C with new id 5: the kept ids are {1, 5}, so only id 2 is released.
    for (const auto& [action, registration] : m_registrations) {
        if (!keptIDs.contains(registration.id))
            unregisterID(registration.id);
    }
    for (quint32 id : m_prepared->newIDs) {
        if (!keptIDs.contains(id))
            unregisterID(id);
    }
    m_registrations = std::move(kept);
    m_bindings = bindings;
    m_prepared.reset();
    // Every kept action is now registered, so the errors of the earlier bindings no longer apply.
    m_registrationErrors.clear();
    m_refusedActions.clear();
}

// Releases only the ids the prepare registered itself; reused ids belong to live registrations and
// stay.
void ShortcutService::rollbackPrepared()
{
    if (!m_prepared)
        return;
    for (quint32 id : m_prepared->newIDs)
        unregisterID(id);
    m_prepared.reset();
}

} // namespace vorlith
