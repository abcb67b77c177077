/*
 * Tests the shortcut service against a fake registrar that reports presses, releases, taken
 * chords, held keys and each register call, with the log captured so journal events can be
 * checked. Each fixture binds capture to F1 and pin to F2 and records the actions the service
 * reports. The tests cover one action per physical press, refusals and their per-action messages,
 * suspending and resuming around a held key, and retries of refused chords. They also cover the
 * two-phase change of chords: prepareActions registers the new set beside the old,
 * commitPreparedActions switches to it only for the same map, and rollbackPrepared or a failure
 * drops it.
 */
#include "app/settings/HotKeyError.h"
#include "app/settings/ShortcutService.h"
#include "platform/UnavailableHotKeyRegistrar.h"
#include "support/FakeHotKeyRegistrar.h"
#include "support/MemoryLogSink.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::test;

namespace {

// Key codes 122, 120 and 99 are what the fake's taken, keysDown and idOf are keyed by below; none
// of the three carries a modifier.
const ShortcutSpec f1{122, 0, QStringLiteral("F1")};
const ShortcutSpec f2{120, 0, QStringLiteral("F2")};
const ShortcutSpec f3{99, 0, QStringLiteral("F3")};

// The registrar is shared with the service, so a test can drive presses through it and inspect its
// state after the service has acted.
struct ServiceFixture {
    ScopedLogCapture log;
    std::shared_ptr<FakeHotKeyRegistrar> registrar = std::make_shared<FakeHotKeyRegistrar>();
    ShortcutService service{registrar};
    std::vector<ShortcutAction> pressed;

    ServiceFixture()
    {
        service.onActionPressed = [this](ShortcutAction a) { pressed.push_back(a); };
    }
    void bindDefaults() { service.registerActions({{ShortcutAction::capture, f1}, {ShortcutAction::pin, f2}}); }
    // at() throws when the action has no registration, so this is only called after that action's
    // chord was registered.
    quint32 idOf(ShortcutAction action) const { return service.registrations().at(action).id; }
};

} // namespace

TEST(ShortcutService, OneActionPerPhysicalPress)
{
    ServiceFixture f;
    f.bindDefaults();
    const quint32 capture = f.idOf(ShortcutAction::capture);
    f.registrar->press(capture);
    f.registrar->press(capture); // repeats while held
    f.registrar->press(capture);
    EXPECT_EQ(f.pressed, std::vector{ShortcutAction::capture});
    f.registrar->release(capture);
    f.registrar->press(capture);
    f.registrar->press(f.idOf(ShortcutAction::pin));
    EXPECT_EQ(f.pressed, (std::vector{ShortcutAction::capture, ShortcutAction::capture, ShortcutAction::pin}));
    // Only reported actions are logged: the two held repeats add no hotkey.pressed event, so three
    // events match three actions.
    EXPECT_EQ(f.log.events().count(QStringLiteral("hotkey.pressed")), 3);
}

TEST(ShortcutService, PlainCallbackServesCaptureOnly)
{
    ServiceFixture f;
    // With the action callback cleared the service falls back to onPressed, which a pin press does
    // not reach, so one capture is counted.
    f.service.onActionPressed = nullptr;
    int captures = 0;
    f.service.onPressed = [&] { ++captures; };
    f.bindDefaults();
    f.registrar->press(f.idOf(ShortcutAction::pin));
    f.registrar->press(f.idOf(ShortcutAction::capture));
    EXPECT_EQ(captures, 1);
}

TEST(ShortcutService, EqualChordsLeavePinFailed)
{
    ServiceFixture f;
    try {
        // Capture is registered first; pin, equal to it, is refused with code 1 while capture
        // stays registered.
        f.service.registerActions({{ShortcutAction::capture, f1}, {ShortcutAction::pin, f1}});
        ADD_FAILURE() << "no error";
    } catch (const HotKeyError& e) {
        EXPECT_EQ(e.code(), 1);
    }
    EXPECT_TRUE(f.service.registrations().contains(ShortcutAction::capture));
    EXPECT_FALSE(f.service.registrations().contains(ShortcutAction::pin));
    EXPECT_EQ(f.service.registrationError(),
              QStringLiteral("图片置顶：截图和图片置顶不能使用相同快捷键，请修改其中一项。"));
    EXPECT_EQ(f.service.bindings().size(), 2u) << "both chords are remembered, registered or not";
}

TEST(ShortcutService, TakenChordsAreListedPerAction)
{
    ServiceFixture f;
    // Both default chords are taken, so each registration fails with the fake's status 10 and the
    // error joins one line per action, capture first.
    f.registrar->taken = {{122, 0}, {120, 0}};
    EXPECT_THROW(f.bindDefaults(), HotKeyError);
    EXPECT_EQ(f.service.registrationError(),
              QStringLiteral("截图：无法注册该快捷键，可能已被系统或其他应用占用。请换一个按键。\n"
                             "图片置顶：无法注册该快捷键，可能已被系统或其他应用占用。请换一个按键。"));
    EXPECT_EQ(f.log.events(), (QStringList{"hotkey.register.status=10", "hotkey.register.status=10"}));
}

// A session without global grabs refuses every chord: it says so, not that another program may
// hold the key, since no other key would do.
TEST(ShortcutService, ASessionWithoutGlobalGrabsSaysSo)
{
    ShortcutService service(std::make_shared<UnavailableHotKeyRegistrar>());
    EXPECT_THROW(service.registerActions({{ShortcutAction::capture, f1}, {ShortcutAction::pin, f2}}), HotKeyError);
    EXPECT_EQ(service.registrationError(), QStringLiteral("截图：Wayland 会话不允许 X11 程序使用全局快捷键。\n"
                                                          "图片置顶：Wayland 会话不允许 X11 程序使用全局快捷键。"));
}

TEST(ShortcutService, SuspendReleasesAndResumeWaitsForTheKeyToBeUp)
{
    ServiceFixture f;
    f.bindDefaults();
    const quint32 old = f.idOf(ShortcutAction::capture);
    // keysDown holds key codes; 122 is F1, the capture chord, still down when capture is
    // suspended.
    f.registrar->keysDown.insert(122); // F1 held while the capture starts
    f.service.setSuspended(true, {ShortcutAction::capture});
    EXPECT_FALSE(f.registrar->active.contains(old));
    f.registrar->press(old); // an event already on its way
    EXPECT_TRUE(f.pressed.empty());

    f.log.sink().clear();
    f.service.setSuspended(true, {ShortcutAction::capture});
    EXPECT_TRUE(f.log.events().isEmpty()) << "suspending again changes nothing";

    // Resuming does not register while the key is down: a poll starts and registers only once it
    // finds F1 up.
    f.service.setSuspended(false, {ShortcutAction::capture});
    EXPECT_FALSE(f.service.registrations().contains(ShortcutAction::capture));
    EXPECT_TRUE(f.service.releasePollRunning());
    spin(std::chrono::milliseconds(100));
    EXPECT_FALSE(f.service.registrations().contains(ShortcutAction::capture)) << "still held";

    f.registrar->keysDown.clear();
    // Once F1 is up the poll registers capture under a fresh id and stops itself.
    EXPECT_TRUE(runUntil([&] { return f.service.registrations().contains(ShortcutAction::capture); }, 1s));
    EXPECT_FALSE(f.service.releasePollRunning());
    EXPECT_NE(f.idOf(ShortcutAction::capture), old) << "ids are never reused";
    EXPECT_TRUE(f.log.events().contains(QStringLiteral("hotkey.resumed")));
}

TEST(ShortcutService, FailedResumeIsReportedOnce)
{
    ServiceFixture f;
    f.bindDefaults();
    int failures = 0;
    f.service.onResumeFailure = [&](const std::exception_ptr&) { ++failures; };
    f.service.setSuspended(true, {ShortcutAction::pin});
    f.registrar->taken.insert({120, 0}); // someone took F2 meanwhile
    f.service.setSuspended(false, {ShortcutAction::pin});
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(f.log.events().contains(QStringLiteral("hotkey.resume.failed")));
    EXPECT_TRUE(f.service.registrationError()->startsWith(QStringLiteral("图片置顶：")));
    // restoreRegistrationWhenReleased does not retry the failed pin, so no second failure is
    // reported.
    f.service.restoreRegistrationWhenReleased();
    EXPECT_EQ(failures, 1) << "a failed action waits for the next registration";
}

// The coordinator retries a refused chord at every change of state, for as long as the program
// runs: the journal hears of the refusal once and of the retry that takes the chord once.
TEST(ShortcutService, ARefusedChordIsLoggedOnceHoweverOftenItIsRetried)
{
    ServiceFixture f;
    // Only F2 is taken: capture registers with status 0 and pin is refused with status 10, and the
    // five retries add no event.
    f.registrar->taken = {{120, 0}};
    EXPECT_THROW(f.bindDefaults(), HotKeyError);
    for (int i = 0; i < 5; ++i)
        f.service.retryRefusedRegistrations();
    EXPECT_FALSE(f.service.registrations().contains(ShortcutAction::pin));
    EXPECT_EQ(f.log.events(), (QStringList{"hotkey.register.status=0", "hotkey.register.status=10"}));

    f.log.sink().clear();
    f.registrar->taken.clear(); // the other program let F2 go
    // Of two retries, the first takes F2 and logs its status and hotkey.resumed; the second finds
    // nothing refused and logs nothing.
    f.service.retryRefusedRegistrations();
    f.service.retryRefusedRegistrations();
    EXPECT_TRUE(f.service.registrations().contains(ShortcutAction::pin));
    EXPECT_EQ(f.log.events(), (QStringList{"hotkey.register.status=0", "hotkey.resumed"}));
}

TEST(ShortcutService, SwappedChordsKeepTheirRegistrations)
{
    ServiceFixture f;
    f.bindDefaults();
    const quint32 captureID = f.idOf(ShortcutAction::capture);
    const quint32 pinID = f.idOf(ShortcutAction::pin);
    f.registrar->calls.clear();
    const ShortcutBindings swapped{{ShortcutAction::capture, f2}, {ShortcutAction::pin, f1}};
    // Both new chords are already registered, under the other action, so prepare and commit reuse
    // the two registrations without a single registrar call.
    f.service.prepareActions(swapped);
    f.service.commitPreparedActions(swapped);
    EXPECT_TRUE(f.registrar->calls.isEmpty());
    EXPECT_EQ(f.idOf(ShortcutAction::capture), pinID);
    f.registrar->press(captureID); // F1's id now means pin
    EXPECT_EQ(f.pressed, std::vector{ShortcutAction::pin});
}

TEST(ShortcutService, FailedPrepareLeavesTheActiveRegistrations)
{
    ServiceFixture f;
    f.bindDefaults();
    const auto before = f.registrar->active;
    // Pin's new chord with modifier bits 0x100 is taken, so prepare fails after F3 was registered
    // for capture and has to release it again.
    f.registrar->taken.insert({120, 0x100});
    const ShortcutBindings next{{ShortcutAction::capture, f3}, {ShortcutAction::pin, {120, 0x100, QStringLiteral("⌘F2")}}};
    try {
        f.service.prepareActions(next);
        ADD_FAILURE() << "no error";
    } catch (const HotKeyError& e) {
        EXPECT_EQ(e.code(), FakeHotKeyRegistrar::takenStatus);
    }
    EXPECT_EQ(f.registrar->active, before) << "F3, registered in this phase, is released again";
    EXPECT_FALSE(f.service.prepared());

    // Pin's chord shares F3's code and modifiers with capture and prepare refuses it; the active
    // registrations stay as they were.
    EXPECT_THROW(f.service.prepareActions({{ShortcutAction::capture, f3}, {ShortcutAction::pin, {99, 0, QStringLiteral("x")}}}),
                 HotKeyError);
    EXPECT_EQ(f.registrar->active, before);
}

TEST(ShortcutService, PrepareWhileSuspendedProvesTheChordOnly)
{
    ServiceFixture f;
    f.bindDefaults();
    f.service.setSuspended(true, {ShortcutAction::pin});
    // Pin is suspended, so its new chord F3 is registered only to prove it free and released at
    // once; it is registered for real when pin resumes.
    const ShortcutBindings next{{ShortcutAction::capture, f1}, {ShortcutAction::pin, f3}};
    f.registrar->calls.clear();
    f.service.prepareActions(next);
    EXPECT_EQ(f.registrar->calls.size(), 2) << f.registrar->calls.join(", ").toStdString();
    EXPECT_TRUE(f.registrar->calls[0].startsWith(QStringLiteral("register")));
    EXPECT_TRUE(f.registrar->calls[1].startsWith(QStringLiteral("unregister")));
    f.service.commitPreparedActions(next);
    EXPECT_EQ(f.registrar->idOf(99), 0u);
    f.service.setSuspended(false, {ShortcutAction::pin});
    EXPECT_NE(f.registrar->idOf(99), 0u);
}

TEST(ShortcutService, CommitOfAnotherMapChangesNothing)
{
    ServiceFixture f;
    f.bindDefaults();
    const ShortcutBindings next{{ShortcutAction::capture, f1}, {ShortcutAction::pin, f3}};
    f.service.prepareActions(next);
    // The map differs from the prepared one only by a label, yet commit ignores it: the
    // preparation stays and pin is still bound to F2.
    ShortcutBindings relabelled = next;
    relabelled[ShortcutAction::pin].label = QStringLiteral("F3 ");
    f.service.commitPreparedActions(relabelled);
    EXPECT_TRUE(f.service.prepared());
    EXPECT_EQ(f.service.bindings().at(ShortcutAction::pin), f2);
    // Rollback drops the prepared F3 and keeps the F2 registration.
    f.service.rollbackPrepared();
    EXPECT_EQ(f.registrar->idOf(99), 0u);
    EXPECT_NE(f.registrar->idOf(120), 0u);
}

TEST(ShortcutService, ReleaseEndsEverythingAndActivationKeyComesFromTheBackEnd)
{
    auto registrar = std::make_shared<FakeHotKeyRegistrar>();
    {
        // The service lives only in this block so the effect of its destruction on the registrar
        // can be checked after it.
        ShortcutService service(registrar);
        service.registerActions({{ShortcutAction::capture, f1}, {ShortcutAction::pin, f2}});
        // 1122 is the fake's key id for F1's code 122, so the activation key is the capture
        // chord's key as the back end numbers it.
        EXPECT_EQ(service.activationKey(), quint16(1122));
        // Prepare adds F3 beside F1 and F2, three active grabs, so the check after the block shows
        // a pending preparation is released as well.
        service.prepareActions({{ShortcutAction::capture, f3}, {ShortcutAction::pin, f2}});
        EXPECT_EQ(registrar->active.size(), 3u);
    }
    EXPECT_TRUE(registrar->active.empty());
    EXPECT_FALSE(registrar->onEvent);
}
