/*
 * Tests for reading a file manager's selection, for the coordinator that turns that reading into a
 * pin source, and for capturing where a pin request came from. Each reader test scripts a fake
 * endpoint, whose recorded step names such as permission, location1, count, item1, location2 and
 * ask let the tests check which exchanges happened, and a fake focus that says which application
 * is in front. The reader results are then fed to the coordinator's prepare and resolve, which
 * must map every result to files, the clipboard or a message. The origin tests drive capture with
 * scripted focus, pointer and screen lists.
 */
#include "app/shell/pinrequests/FileManagerSelectionReader.h"
#include "app/shell/pinrequests/PinRequestCoordinator.h"
#include "platform/x11/X11FileManagerEndpoint.h"
#include "support/FakeApplicationFocus.h"
#include "support/FakeFileManagerEndpoint.h"
#include "support/TaskOutcome.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

namespace vorlith {
namespace {

using namespace test;
using namespace std::chrono_literals;
using Kind = FileManagerSelectionResult::Kind;
using Permission = FileManagerEndpoint::Permission;

// Default front application of the fake focus; originOf copies its pid and window class, and tests
// compare against it to mean "a file manager is in front".
const FrontApplication fileManager{42, 7, QStringLiteral("Files")};

// Builds an origin with a fresh id and the shortcut trigger; with no front application the pid and
// bundle fields stay empty, which the coordinator treats as "no application in front".
PinOriginContext originOf(const std::optional<FrontApplication>& front)
{
    PinOriginContext origin;
    origin.id = QUuid::createUuid();
    origin.trigger = PinTrigger::shortcut;
    if (front) {
        origin.frontPID = front->pid;
        origin.frontBundleID = front->windowClass;
    }
    return origin;
}

// A reader over a scripted file manager, with real files to classify: images by name, a
// folder and a text file that are no images, an item without a telling name.
class FileManagerReaderTest : public ::testing::Test {
protected:
    // Writes real entries so classification has something to look at: a folder, a text file, and
    // an extensionless two-byte blob. a.png and b.jpg are never created, so cases using them
    // depend on images being judged by name alone.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QDir(folder.path()).mkdir(QStringLiteral("album"));
        QFile text(path(QStringLiteral("notes.txt")));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("notes");
        QFile blob(path(QStringLiteral("blob")));
        ASSERT_TRUE(blob.open(QIODevice::WriteOnly));
        blob.write("\x01\x02");
    }

    // Helpers that turn a bare name into a path inside the temporary folder, into the fake
    // endpoint's encoded item for that path, or into the file URL the results are compared with.
    QString path(const QString& name) const { return QDir(folder.path()).filePath(name); }
    QByteArray item(const QString& name) const { return FakeFileManagerEndpoint::fileItem(path(name)); }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }

    // Each call binds whatever endpoint the fixture holds at that moment, so tests that swap in a
    // fresh endpoint must do it before calling snapshot. The screen check captures this, so
    // flipping hasScreens later changes what an already built reader sees.
    std::shared_ptr<FileManagerSelectionReader> reader(std::chrono::milliseconds budget = 2s)
    {
        return std::make_shared<FileManagerSelectionReader>(endpoint, FileManagerSelectionReader::focusIdentity(focus),
                                                       [this] { return hasScreens; }, budget);
    }
    // Runs one read for the file manager origin. If the task does not finish, the fallback
    // unavailable("unfinished") is returned so the following equality check fails with a readable
    // value instead of crashing.
    FileManagerSelectionResult snapshot(std::chrono::milliseconds budget = 2s, std::stop_token stop = {})
    {
        auto outcome = finish(reader(budget)->snapshot(originOf(fileManager), stop));
        EXPECT_TRUE(outcome.finished);
        return outcome.value.value_or(FileManagerSelectionResult::unavailable(QStringLiteral("unfinished")));
    }

    QTemporaryDir folder;
    std::shared_ptr<FakeFileManagerEndpoint> endpoint = std::make_shared<FakeFileManagerEndpoint>();
    std::shared_ptr<FakeApplicationFocus> focus = std::make_shared<FakeApplicationFocus>(fileManager);
    bool hasScreens = true;
};

// The same window rectangle is scripted for both location reads, so the context stays unchanged
// and only the item list decides the result.
TEST_F(FileManagerReaderTest, SelectionIsClassifiedAndKeptInItsOrder)
{
    const FileManagerLocation window = FileManagerLocation::window(5, Rect{100, 200, 400, 300});
    struct Case {
        const char* name;
        std::vector<QString> items;
        FileManagerSelectionResult expected;
    };
    // Expected behaviour by case: any image makes the whole list selected, with folders and
    // unknown items kept in their original order. Folders and text alone give noImages with the
    // window. An unknown item with no image gives unavailable.
    const std::vector<Case> cases{
        {"image and folder", {QStringLiteral("album"), QStringLiteral("a.png")},
         FileManagerSelectionResult::selected({{url(QStringLiteral("album")), url(QStringLiteral("a.png"))}, window})},
        {"empty", {}, FileManagerSelectionResult::noImages(window)},
        {"folders and text", {QStringLiteral("album"), QStringLiteral("notes.txt")}, FileManagerSelectionResult::noImages(window)},
        {"an item that cannot be judged", {QStringLiteral("notes.txt"), QStringLiteral("blob")},
         FileManagerSelectionResult::unavailable(FileManagerSelectionReader::unrecognizedItemsMessage())},
        {"an image beside an unknown item", {QStringLiteral("blob"), QStringLiteral("b.jpg")},
         FileManagerSelectionResult::selected({{url(QStringLiteral("blob")), url(QStringLiteral("b.jpg"))}, window})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh endpoint per case keeps steps() limited to this case's exchanges; reusing it
        // would make first() always be the earliest case's step.
        endpoint = std::make_shared<FakeFileManagerEndpoint>();
        endpoint->script.locations = {window};
        std::vector<std::optional<QByteArray>> items;
        for (const QString& name : c.items)
            items.push_back(item(name));
        endpoint->script.items = items;
        EXPECT_EQ(snapshot(), c.expected);
        // Every successful read starts by checking permission and ends with the second location
        // read, which is what lets the reader notice a window that moved while items were read.
        EXPECT_EQ(endpoint->steps().first(), QStringLiteral("permission"));
        EXPECT_EQ(endpoint->steps().last(), QStringLiteral("location2"));
    }
}

// One bad entry spoils the selection even when the other item is a valid image, so the result is
// unreadable rather than a partial list.
TEST_F(FileManagerReaderTest, ItemsThatAreNoFileReferencesMakeTheSelectionUnreadable)
{
    const std::vector<std::pair<const char*, std::optional<QByteArray>>> cases{
        {"missing", std::nullopt},
        {"web address", QByteArray("https://example.com/a.png")},
        {"not UTF-8", QByteArray("file:///tmp/\xff\xfe.png")},
        {"not a URL", QByteArray("file://[broken/a.png")},
    };
    for (const auto& [name, bad] : cases) {
        SCOPED_TRACE(name);
        endpoint->script.items = std::vector<std::optional<QByteArray>>{item(QStringLiteral("a.png")), bad};
        EXPECT_EQ(snapshot(), FileManagerSelectionResult::unavailable(FileManagerSelectionReader::unreadableItemsMessage()));
    }
}

// Uses a 20s budget because reading itemLimit items through the fake takes longer than the default
// 2s.
TEST_F(FileManagerReaderTest, AtMostTenThousandItemsAreRead)
{
    std::vector<std::optional<QByteArray>> items(FileManagerSelectionReader::itemLimit, item(QStringLiteral("a.png")));
    endpoint->script.items = items;
    const FileManagerSelectionResult all = snapshot(20s);
    ASSERT_EQ(all.kind(), Kind::selected);
    EXPECT_EQ(all.snapshot()->urls.size(), FileManagerSelectionReader::itemLimit);

    // One item over the limit is rejected from the count alone: the missing item1 step shows that
    // no item is fetched once the count exceeds itemLimit.
    items.push_back(item(QStringLiteral("a.png")));
    endpoint = std::make_shared<FakeFileManagerEndpoint>();
    endpoint->script.items = items;
    EXPECT_EQ(snapshot(20s), FileManagerSelectionResult::unavailable(FileManagerSelectionReader::incompleteSelectionMessage()));
    EXPECT_FALSE(endpoint->steps().contains(QStringLiteral("item1"))) << "an oversized selection is not read";

    endpoint = std::make_shared<FakeFileManagerEndpoint>();
    // A missing item list is treated like an oversized one, as an incomplete selection.
    endpoint->script.items = std::nullopt; // not a list
    EXPECT_EQ(snapshot(), FileManagerSelectionResult::unavailable(FileManagerSelectionReader::incompleteSelectionMessage()));
}

// failStep names the exchange that fails with the given error code; an empty failStep means only
// the permission answer decides the result.
TEST_F(FileManagerReaderTest, PermissionAndExchangeFailuresBecomeResults)
{
    struct Case {
        const char* name;
        Permission permission;
        QString failStep;
        FileManagerError::Code code;
        FileManagerSelectionResult expected;
    };
    using Code = FileManagerError::Code;
    // Permission answers map directly: needsConsent and denied keep their kinds and unavailable
    // becomes a message. Exchange errors map by code: needsConsent and notPermitted become the
    // same kinds, timedOut becomes timedOut, noSuchObject becomes the unknown window message, and
    // malformed becomes the read failed message.
    const std::vector<Case> cases{
        {"consent not given", Permission::needsConsent, {}, Code::other, FileManagerSelectionResult::needsConsent()},
        {"refused", Permission::denied, {}, Code::other, FileManagerSelectionResult::denied()},
        {"permission unknown", Permission::unavailable, {}, Code::other,
         FileManagerSelectionResult::unavailable(FileManagerSelectionReader::unavailableMessage())},
        {"consent asked by an exchange", Permission::granted, QStringLiteral("count"), Code::needsConsent,
         FileManagerSelectionResult::needsConsent()},
        {"refused by an exchange", Permission::granted, QStringLiteral("item1"), Code::notPermitted,
         FileManagerSelectionResult::denied()},
        {"deadline", Permission::granted, QStringLiteral("location2"), Code::timedOut, FileManagerSelectionResult::timedOut()},
        {"not a file manager window", Permission::granted, QStringLiteral("location1"), Code::noSuchObject,
         FileManagerSelectionResult::unavailable(FileManagerSelectionReader::unknownWindowMessage())},
        {"no way to address it", Permission::granted, QStringLiteral("permission"), Code::malformed,
         FileManagerSelectionResult::unavailable(FileManagerSelectionReader::readFailedMessage())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        endpoint = std::make_shared<FakeFileManagerEndpoint>();
        endpoint->script.permission = c.permission;
        endpoint->script.items = std::vector<std::optional<QByteArray>>{item(QStringLiteral("a.png"))};
        endpoint->script.failStep = c.failStep;
        endpoint->script.failure = FileManagerError(c.code);
        EXPECT_EQ(snapshot(), c.expected);
        // Reading only reports missing consent; asking the user is left to the coordinator.
        EXPECT_FALSE(endpoint->steps().contains(QStringLiteral("ask"))) << "reading never asks the user";
    }
}

TEST_F(FileManagerReaderTest, ContextChangesAndTheBudget)
{
    const FileManagerLocation first = FileManagerLocation::window(5, Rect{0, 0, 400, 300});
    const FileManagerLocation moved = FileManagerLocation::window(5, Rect{10, 0, 400, 300});

    SCOPED_TRACE("the window moved between the two location reads");
    // Same window id with x moved from 0 to 10 between the two location reads is enough to call
    // the context changed.
    endpoint->script.locations = {first, moved};
    EXPECT_EQ(snapshot(), FileManagerSelectionResult::contextChanged());

    SCOPED_TRACE("another application came to the front during the read");
    endpoint = std::make_shared<FakeFileManagerEndpoint>();
    endpoint->script.items = std::vector<std::optional<QByteArray>>{item(QStringLiteral("a.png"))};
    // Switches the front application in the middle of the read, at the second location step, to
    // show that focus is checked again after the exchanges.
    endpoint->script.onStep = [this](const QString& step) {
        if (step == QStringLiteral("location2"))
            focus->setFront(FrontApplication{43, 9, QStringLiteral("Gedit")});
    };
    EXPECT_EQ(snapshot(), FileManagerSelectionResult::contextChanged());

    SCOPED_TRACE("the front was already another one when the read began");
    // The focus still reports Gedit from the previous case, so the reader must give up before any
    // exchange, which the empty steps() confirms. The focus is then restored for the remaining
    // cases.
    endpoint = std::make_shared<FakeFileManagerEndpoint>();
    EXPECT_EQ(snapshot(), FileManagerSelectionResult::contextChanged());
    EXPECT_TRUE(endpoint->steps().isEmpty());
    focus->setFront(fileManager);

    SCOPED_TRACE("the file manager answers too slowly");
    // This reuses the endpoint created just above. A 150ms answer delay against a 100ms budget
    // must give timedOut, not a partial result.
    endpoint->script.delay = 150ms;
    EXPECT_EQ(snapshot(100ms), FileManagerSelectionResult::timedOut());

    SCOPED_TRACE("the caller gave up");
    endpoint = std::make_shared<FakeFileManagerEndpoint>();
    endpoint->script.delay = 100ms;
    std::stop_source giveUp;
    // Stopping after 20ms while each answer takes 100ms: a caller that gives up is reported as
    // contextChanged, not as timedOut.
    QTimer::singleShot(20, [&] { giveUp.request_stop(); });
    EXPECT_EQ(snapshot(2s, giveUp.get_token()), FileManagerSelectionResult::contextChanged());

    SCOPED_TRACE("no display");
    hasScreens = false;
    EXPECT_EQ(snapshot(), FileManagerSelectionResult::unavailable(FileManagerSelectionReader::noScreenMessage()));
}

// --- The decision ----------------------------------------------------------------------------

class PinResolveTest : public FileManagerReaderTest {
protected:
    // Resolves with a fresh coordinator and a prepared request built by hand, so each case
    // controls the front application and the reading independently of a real read.
    PinRequestCoordinator::Resolution resolve(const std::optional<FrontApplication>& front,
                                              std::optional<FileManagerSelectionResult> fileManagerSelection)
    {
        PinRequestCoordinator coordinator(reader());
        auto outcome = finish(coordinator.resolve(PreparedPinRequest{originOf(front), std::move(fileManagerSelection)}));
        EXPECT_TRUE(outcome.finished);
        return outcome.value.value_or(PinRequestCoordinator::Resolution::message(QStringLiteral("unfinished")));
    }
};

TEST_F(PinResolveTest, TheSourceFollowsTheReading)
{
    using Resolution = PinRequestCoordinator::Resolution;
    const QList<QUrl> files{url(QStringLiteral("a.png"))};
    const FileManagerLocation window = FileManagerLocation::window(5, Rect{100, 200, 400, 300});
    const FrontApplication editor{50, 3, QStringLiteral("Gedit")};
    struct Case {
        const char* name;
        std::optional<FrontApplication> front;
        std::optional<FileManagerSelectionResult> fileManagerSelection;
        Resolution expected;
    };
    // The reading matters only when the file manager is in front: with another application the
    // timedOut reading is ignored and the clipboard is used. For a window, the pin point is the
    // rectangle's centre: 100 + 400/2 = 300 and 200 + 300/2 = 350. The desktop has no point. An
    // unavailable reading's own text is passed through unchanged.
    const std::vector<Case> cases{
        {"another application in front", editor, FileManagerSelectionResult::timedOut(), Resolution::clipboard()},
        {"no application in front", std::nullopt, std::nullopt, Resolution::clipboard()},
        {"file manager not read", fileManager, std::nullopt, Resolution::message(PinRequestCoordinator::notReadMessage())},
        {"images in a window", fileManager, FileManagerSelectionResult::selected({files, window}),
         Resolution::files(files, Point{300, 350})},
        {"images on the desktop", fileManager, FileManagerSelectionResult::selected({files, FileManagerLocation::desktop()}),
         Resolution::files(files, std::nullopt)},
        {"no images", fileManager, FileManagerSelectionResult::noImages(window), Resolution::clipboard()},
        {"unreadable", fileManager, FileManagerSelectionResult::unavailable(QStringLiteral("读不了")),
         Resolution::message(QStringLiteral("读不了"))},
        {"timed out", fileManager, FileManagerSelectionResult::timedOut(), Resolution::message(PinRequestCoordinator::timedOutMessage())},
        {"changed", fileManager, FileManagerSelectionResult::contextChanged(),
         Resolution::message(PinRequestCoordinator::contextChangedMessage())},
        {"denied", fileManager, FileManagerSelectionResult::denied(), Resolution::message(PinRequestCoordinator::deniedMessage())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolve(c.front, c.fileManagerSelection), c.expected);
        // Checked against the fixture's endpoint because the coordinator's reader was built from
        // it.
        EXPECT_FALSE(endpoint->steps().contains(QStringLiteral("ask")));
    }
}

// Whatever the user answers, the request ends in a message and never in files; a granted answer
// only says so, so the user has to trigger the pin again.
TEST_F(PinResolveTest, MissingConsentAsksOnceAndNeverPins)
{
    const std::vector<std::pair<Permission, QString>> cases{
        {Permission::granted, PinRequestCoordinator::permissionGrantedMessage()},
        {Permission::needsConsent, PinRequestCoordinator::permissionMissingMessage()},
        {Permission::denied, PinRequestCoordinator::permissionMissingMessage()},
        {Permission::unavailable, PinRequestCoordinator::permissionUnavailableMessage()},
    };
    for (const auto& [answer, message] : cases) {
        SCOPED_TRACE(message.toStdString());
        endpoint = std::make_shared<FakeFileManagerEndpoint>();
        endpoint->script.permissionWhenAsked = answer;
        EXPECT_EQ(resolve(fileManager, FileManagerSelectionResult::needsConsent()), PinRequestCoordinator::Resolution::message(message));
        // Exactly one step, the ask: the coordinator neither re-reads the permission nor retries
        // the selection after asking.
        EXPECT_EQ(endpoint->steps(), QStringList{QStringLiteral("ask")});
    }
}

TEST_F(PinResolveTest, PrepareReadsOnlyAFileManagerInFront)
{
    endpoint->script.items = std::vector<std::optional<QByteArray>>{item(QStringLiteral("a.png"))};
    PinRequestCoordinator coordinator(reader());
    auto prepared = finish(coordinator.prepare(originOf(fileManager)));
    ASSERT_TRUE(prepared.value && prepared.value->fileManagerSelection);
    EXPECT_EQ(prepared.value->fileManagerSelection->kind(), Kind::selected);

    // After the front switches to another application, prepare skips reading entirely: no
    // selection is attached and the endpoint records no steps.
    const FrontApplication editor{50, 3, QStringLiteral("Gedit")};
    focus->setFront(editor);
    endpoint = std::make_shared<FakeFileManagerEndpoint>();
    PinRequestCoordinator other(reader());
    prepared = finish(other.prepare(originOf(editor)));
    ASSERT_TRUE(prepared.value);
    EXPECT_FALSE(prepared.value->fileManagerSelection);
    EXPECT_TRUE(endpoint->steps().isEmpty());
}

// The X11 endpoint recognises none of these common file manager window classes, so even with one
// in front, prepare attaches no selection and resolve falls back to the clipboard.
TEST(PinRequestX11Endpoint, NothingIsAFileManagerSoTheClipboardIsUsed)
{
    auto endpoint = std::make_shared<X11FileManagerEndpoint>();
    for (const char* windowClass : {"Nautilus", "org.gnome.Nautilus", "Thunar", "dolphin", "Pcmanfm"})
        EXPECT_FALSE(endpoint->isFileManager(QString::fromLatin1(windowClass))) << windowClass;
    auto focus = std::make_shared<FakeApplicationFocus>(FrontApplication{42, 7, QStringLiteral("Nautilus")});
    PinRequestCoordinator coordinator(std::make_shared<FileManagerSelectionReader>(
        endpoint, FileManagerSelectionReader::focusIdentity(focus), [] { return true; }));
    auto prepared = finish(coordinator.prepare(originOf(FrontApplication{42, 7, QStringLiteral("Nautilus")})));
    ASSERT_TRUE(prepared.value);
    EXPECT_FALSE(prepared.value->fileManagerSelection);
    auto resolution = finish(coordinator.resolve(*prepared.value));
    ASSERT_TRUE(resolution.value);
    EXPECT_EQ(*resolution.value, PinRequestCoordinator::Resolution::clipboard());
}

// --- The origin ------------------------------------------------------------------------------

TEST(PinOrigin, RecordsTheFrontApplicationThePointerAndItsDisplay)
{
    // Screen 22 spans x 1000 to 1800 and y 0 to 600, to the right of screen 11.
    const std::vector<DisplayScreen> two{
        {11, Rect{0, 0, 1000, 800}, Rect{0, 0, 1000, 780}},
        {22, Rect{1000, 0, 800, 600}, Rect{1000, 0, 800, 600}},
    };
    struct Case {
        const char* name;
        std::vector<DisplayScreen> screens;
        Point pointer;
        std::optional<quint32> displayID;
    };
    // The pointer at x 1000 sits on the shared edge and is expected on 22, the screen that starts
    // there. At y 700 it is below screen 22 and off every screen, and the expected display is 11,
    // the first one listed. With no screens there is no display id.
    const std::vector<Case> cases{
        {"on the second screen", two, Point{1200, 10}, 22},
        {"on the edge the second screen starts", two, Point{1000, 0}, 22},
        {"below the second screen, off every screen", two, Point{1200, 700}, 11},
        {"no screens", {}, Point{5, 5}, std::nullopt},
    };
    auto focus = std::make_shared<FakeApplicationFocus>(FrontApplication{42, 7, QStringLiteral("Gimp")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambdas capture the loop case by reference, which is fine only because the
        // environment is used within this iteration.
        PinOriginEnvironment environment{focus, [&] { return c.pointer; }, ScreenLookup([&] { return c.screens; })};
        const PinOriginContext origin = PinOriginContext::capture(PinTrigger::menu, environment);
        EXPECT_FALSE(origin.id.isNull());
        EXPECT_EQ(origin.trigger, PinTrigger::menu);
        EXPECT_EQ(origin.frontPID, 42);
        EXPECT_EQ(origin.frontBundleID, QStringLiteral("Gimp"));
        EXPECT_EQ(origin.mouseLocation, c.pointer);
        EXPECT_EQ(origin.displayID, c.displayID);
    }
    // With nothing in front, capture leaves both front fields empty while still filling the id.
    focus->setFront(std::nullopt);
    const PinOriginContext alone = PinOriginContext::capture(
        PinTrigger::shortcut, PinOriginEnvironment{focus, [] { return Point{}; }, ScreenLookup([&] { return two; })});
    EXPECT_FALSE(alone.frontPID);
    EXPECT_FALSE(alone.frontBundleID);
    // Even a capture with no focus and no pointer function gets a new id, distinct from the
    // earlier one.
    EXPECT_NE(alone.id, PinOriginContext::capture(PinTrigger::shortcut, PinOriginEnvironment{nullptr, {}, ScreenLookup([] { return std::vector<DisplayScreen>{}; })}).id);
}

} // namespace
} // namespace vorlith
