// The dialog presenter's alerts, offscreen: a notice (one button) ends when notices are
// dismissed, answering its button; a question stays up for the user.
#include "app/base/AlertDialog.h"
#include "app/base/DialogAlertPresenter.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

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
