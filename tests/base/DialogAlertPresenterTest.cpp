// The dialog presenter's alerts, offscreen: a notice (one button) ends when notices are
// dismissed, answering its button; a question stays up for the user. Escape and the close
// button answer what the alert names for them, or nothing.
#include "app/base/AlertDialog.h"
#include "app/base/DialogAlertPresenter.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace vorlith;
using namespace vorlith::test;

namespace {

// The alert dialog that is up now, if any.
AlertDialog* shownAlert()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<AlertDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

TEST(DialogAlertPresenter, DismissingNoticesEndsANoticeButNotAQuestion)
{
    DialogAlertPresenter presenter(nullptr);
    struct Case {
        const char* name;
        QStringList buttons;
        bool dismissed;
    };
    const Case cases[] = {
        {"a notice", {QStringLiteral("知道了")}, true},
        {"a question", {QStringLiteral("允许"), QStringLiteral("手动检查")}, false},
    };
    for (const Case& c : cases) {
        bool stillUpAfterDismissing = false;
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(runUntil([] { return shownAlert() != nullptr; }));
            presenter.dismissNotices();
            spin(std::chrono::milliseconds(50));
            AlertDialog* dialog = shownAlert();
            stillUpAfterDismissing = dialog != nullptr;
            if (dialog)
                dialog->done(Alert::secondButton); // the user's answer
        });
        const int answer = presenter.run({QStringLiteral("标题"), QStringLiteral("说明"), c.buttons});
        EXPECT_EQ(stillUpAfterDismissing, !c.dismissed) << c.name;
        EXPECT_EQ(answer, c.dismissed ? Alert::firstButton : Alert::secondButton) << c.name;
    }
    presenter.dismissNotices(); // with none up: nothing to do
}

// Escape and the window's close answer only the button the alert names for them; an alert that
// names none stays up until a button is chosen, so a discarding choice is never taken for a
// dismissal.
TEST(DialogAlertPresenter, EscapeAndCloseAnswerOnlyTheNamedButton)
{
    DialogAlertPresenter presenter(nullptr);
    const QStringList twoButtons{QStringLiteral("返回处理"), QStringLiteral("退出并丢弃")};
    struct Case {
        const char* name;
        QStringList buttons;
        std::optional<int> escapeButton;
        bool byClose; // the window's close button rather than the Escape key
        std::optional<int> answer; // none: the alert stays up
    };
    const Case cases[] = {
        {"Escape goes back", twoButtons, 0, false, Alert::firstButton},
        {"close goes back", twoButtons, 0, true, Alert::firstButton},
        {"Escape on a cancel that stands last", {QStringLiteral("允许"), QStringLiteral("手动检查")}, 1, false,
         Alert::secondButton},
        {"Escape on a notice", {QStringLiteral("知道了")}, 0, false, Alert::firstButton},
        {"Escape with nothing named", twoButtons, std::nullopt, false, std::nullopt},
        {"close with nothing named", twoButtons, std::nullopt, true, std::nullopt},
        {"a named button that does not exist", twoButtons, 2, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool stayedUp = false;
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(runUntil([] { return shownAlert() != nullptr; }));
            AlertDialog* dialog = shownAlert();
            if (c.byClose)
                dialog->close();
            else
                QTest::keyClick(dialog, Qt::Key_Escape);
            spin(std::chrono::milliseconds(50));
            stayedUp = shownAlert() == dialog;
            if (stayedUp)
                dialog->buttons().last()->click(); // the user chooses in the end
        });
        Alert alert{QStringLiteral("标题"), QStringLiteral("说明"), c.buttons};
        alert.escapeButton = c.escapeButton;
        const int answer = presenter.run(alert);
        EXPECT_EQ(stayedUp, !c.answer.has_value());
        EXPECT_EQ(answer, c.answer.value_or(Alert::firstButton + int(c.buttons.size()) - 1));
    }
}

// A guarded choice (a consent, work discarded): as it comes up, nothing typed or clicked
// answers it, and as it takes the keyboard again no key does; once the moment has passed the
// same keys and clicks answer it. An unguarded alert answers at once.
TEST(DialogAlertPresenter, AGuardedChoiceTakesNoKeyOrClickAsItComesUp)
{
    DialogAlertPresenter presenter(nullptr);
    using Attempt = std::function<void(AlertDialog&)>;
    struct Case {
        const char* name;
        Attempt attempt;
    };
    const Case cases[] = {
        {"Return", [](AlertDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }},
        {"Return on the button", [](AlertDialog& d) { QTest::keyClick(d.buttons().first(), Qt::Key_Return); }},
        {"space on the button", [](AlertDialog& d) { QTest::keyClick(d.buttons().first(), Qt::Key_Space); }},
        {"Escape", [](AlertDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"a click", [](AlertDialog& d) { QTest::mouseClick(d.buttons().first(), Qt::LeftButton); }},
        {"the close button", [](AlertDialog& d) { d.close(); }},
    };
    for (const bool guarded : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (guarded ? " guarded" : " unguarded"));
            bool withinGuard = false;
            bool answeredAtOnce = false;
            bool keyGuardedOnActivation = false;
            bool clicksFreeOnActivation = false;
            QTimer::singleShot(0, [&] {
                ASSERT_TRUE(runUntil([] { return shownAlert() != nullptr; }));
                AlertDialog* dialog = shownAlert();
                c.attempt(*dialog);
                withinGuard = dialog->guardsClicks() && dialog->guardsKeys();
                spin(std::chrono::milliseconds(20));
                answeredAtOnce = shownAlert() != dialog;
                if (answeredAtOnce)
                    return;
                // The moment passes; the alert then comes back to the keyboard.
                ASSERT_TRUE(runUntil([&] { return !dialog->guardsKeys(); }));
                QEvent activated(QEvent::WindowActivate);
                QCoreApplication::sendEvent(dialog, &activated);
                keyGuardedOnActivation = dialog->guardsKeys();
                clicksFreeOnActivation = !dialog->guardsClicks();
                ASSERT_TRUE(runUntil([&] { return !dialog->guardsKeys(); }));
                c.attempt(*dialog);
            });
            Alert alert{QStringLiteral("允许自动检查 Vorlith 更新？"), QString(), {QStringLiteral("允许"), QStringLiteral("手动检查")}};
            alert.escapeButton = 1;
            alert.guarded = guarded;
            const int answer = presenter.run(alert);
            if (!guarded) {
                EXPECT_TRUE(answeredAtOnce);
            } else if (withinGuard) {
                EXPECT_FALSE(answeredAtOnce) << "answered as it came up";
                EXPECT_TRUE(keyGuardedOnActivation);
                EXPECT_TRUE(clicksFreeOnActivation);
            }
            const bool escapes = std::string(c.name) == "Escape" || std::string(c.name) == "the close button";
            EXPECT_EQ(answer, escapes ? Alert::secondButton : Alert::firstButton);
        }
    }
}
