/*
 * Checks that UtilityWindowCaptureLease hides the visible windows it is given, records which one
 * held the keyboard and which widget had focus, and on restore shows them again and returns key
 * and focus. The tests build RecordingWindow instances that share one QStringList, so the order of
 * show events can be asserted. activate makes a window active with focus before the lease is taken
 * from QApplication::activeWindow(). The cases cover restore order, a repeated restore, windows
 * destroyed during the lease, and a key window outside the list.
 */
#include "app/capture/UtilityWindowCaptureLease.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace vorlith;
using namespace vorlith::test;

namespace {

// A top-level window that notes the order in which windows are shown.
class RecordingWindow : public QWidget {
public:
    // m_shown is borrowed, not owned, so the list must outlive the window because every show
    // appends to it.
    RecordingWindow(QString name, QStringList* shown) : m_name(std::move(name)), m_shown(shown)
    {
        setWindowTitle(m_name);
        resize(200, 120);
        auto* layout = new QVBoxLayout(this);
        first = new QLineEdit(this);
        second = new QLineEdit(this);
        layout->addWidget(first);
        layout->addWidget(second);
    }
    QLineEdit* first;
    QLineEdit* second;

protected:
    // Appends on every show, including the first show during setup, which is why the tests clear
    // the list before restoring.
    void showEvent(QShowEvent*) override { *m_shown << m_name; }

private:
    QString m_name;
    QStringList* m_shown;
};

// Requests activation and focus, then runs the event loop through runUntil until both hold,
// returning false if runUntil gives up first.
bool activate(QWidget* window, QWidget* focus)
{
    window->activateWindow();
    focus->setFocus();
    return runUntil([&] { return window->isActiveWindow() && QApplication::focusWidget() == focus; });
}

} // namespace

TEST(UtilityWindowCaptureLease, HidesTheVisibleWindowsAndRestoresKeyAndFocus)
{
    QStringList shown;
    auto settings = std::make_unique<RecordingWindow>("settings", &shown);
    auto about = std::make_unique<RecordingWindow>("about", &shown);
    auto update = std::make_unique<RecordingWindow>("update", &shown); // never shown
    settings->show();
    about->show();
    ASSERT_TRUE(activate(settings.get(), settings->second));
    // Drops the show events from setup so that only those caused by restore are compared.
    shown.clear();

    // The null entry and the never-shown update window are passed on purpose. windows() keeps only
    // settings and about, in input order, and the key window and responder come from the active
    // window passed in.
    UtilityWindowCaptureLease lease({settings.get(), nullptr, update.get(), about.get()}, QApplication::activeWindow());
    EXPECT_EQ(lease.windows(), (std::vector<QWidget*>{settings.get(), about.get()}));
    EXPECT_EQ(lease.keyWindow(), settings.get());
    EXPECT_EQ(lease.responder(), settings->second);
    EXPECT_FALSE(settings->isVisible());
    EXPECT_FALSE(about->isVisible());
    EXPECT_FALSE(update->isVisible());

    // Something else takes the focus while the capture runs.
    about->first->setFocus();
    // Focus moved to about->first after the lease was taken, yet restore returns it to
    // settings->second, the responder recorded at construction.
    lease.restore();
    EXPECT_EQ(shown, (QStringList{"about", "settings"})) << "last first, so the first ends on top";
    EXPECT_TRUE(settings->isVisible());
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(update->isVisible()) << "an invisible window is neither hidden nor shown";
    EXPECT_TRUE(runUntil([&] { return settings->isActiveWindow(); }));
    EXPECT_EQ(QApplication::focusWidget(), settings->second);
    EXPECT_TRUE(lease.restored());

    // Hiding settings by hand and restoring again shows that restore acts only once; restored()
    // already reports true.
    settings->hide();
    lease.restore();
    EXPECT_FALSE(settings->isVisible()) << "a second restore does nothing";
}

TEST(UtilityWindowCaptureLease, WindowsClosedMeanwhileAreNotBroughtBack)
{
    QStringList shown;
    auto settings = std::make_unique<RecordingWindow>("settings", &shown);
    auto about = std::make_unique<RecordingWindow>("about", &shown);
    settings->show();
    about->show();
    ASSERT_TRUE(activate(about.get(), about->first));

    UtilityWindowCaptureLease lease({settings.get(), about.get()}, QApplication::activeWindow());
    EXPECT_EQ(lease.keyWindow(), about.get());
    // Destroying the key window during the lease means restore shows only settings, keyWindow()
    // reads null, and the destroyed window's slot in windows() reads as null rather than being
    // removed.
    about.reset(); // the key window closes during the capture
    shown.clear();
    lease.restore();
    EXPECT_EQ(shown, QStringList{"settings"});
    EXPECT_EQ(lease.keyWindow(), nullptr);
    EXPECT_EQ(lease.windows(), (std::vector<QWidget*>{settings.get(), nullptr}));
}

TEST(UtilityWindowCaptureLease, NoKeyWindowWhenNoneOfThemHadTheKeyboard)
{
    QStringList shown;
    auto elsewhere = std::make_unique<RecordingWindow>("elsewhere", &shown);
    auto about = std::make_unique<RecordingWindow>("about", &shown);
    elsewhere->show();
    about->show();
    ASSERT_TRUE(activate(elsewhere.get(), elsewhere->first));

    // The active window, elsewhere, is not in the list, so there is no key window or responder,
    // yet restore still shows about.
    UtilityWindowCaptureLease lease({about.get()}, QApplication::activeWindow());
    EXPECT_EQ(lease.keyWindow(), nullptr);
    EXPECT_EQ(lease.responder(), nullptr);
    lease.restore();
    EXPECT_TRUE(about->isVisible());
}
