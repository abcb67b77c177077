/*
 * Tests the save dialog wrapper using a temporary folder seeded with three files, driving the
 * panel through its accessors and the real Qt widgets inside its dialog. Each fixture test opens
 * the panel with a draft name and format and waits for the dialog to show. Every finish report is
 * appended to finishes, so a test can check both the result and that it came only once. The cases
 * cover the dialog's layout, the fallback for a missing draft folder, format switching, the
 * extension added on confirm, the replace question and its input guard, the completer popup, and a
 * repeated cancel.
 */
#include "app/output/FileDialogSavePanel.h"
#include "app/base/AlertDialog.h"
#include "support/TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::test;

namespace {

class FileDialogSavePanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One byte each is enough for the files to exist; 会议记录.jpg is the name the replace test
        // collides with.
        for (const char* name : {"截图 2024-04-30 18.02.44.png", "会议记录.jpg", "notes.txt"}) {
            QFile file(folder.filePath(QString::fromUtf8(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        // Appending instead of overwriting lets tests compare against a one-element list, so a
        // duplicate report fails the check.
        panel.onFinished = [this](bool accepted) { finishes << accepted; };
    }

    void open(const QString& name, ImageFormat format)
    {
        panel.open({QStringLiteral("保存截图"), QStringLiteral("保存"), QStringLiteral("名称："), folder.path(), name, format});
        // The dialog may become visible only after events are processed, so runUntil pumps the
        // loop until it is shown.
        ASSERT_TRUE(runUntil([&] { return panel.dialog()->isVisible(); }));
    }

    QPushButton* saveButton() const
    {
        // The Save-role button is the one whose text the panel takes from the second field of the
        // open request.
        return panel.dialog()->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
    }

    QTemporaryDir folder;
    FileDialogSavePanel panel;
    QList<bool> finishes;
};

TEST_F(FileDialogSavePanelTest, ShowsTheDraftWithOurFormatRow)
{
    open(QStringLiteral("截图 2024-05-01 09.30.15"), ImageFormat::jpeg);
    QFileDialog* dialog = panel.dialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("保存截图"));
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(saveButton()->text(), QStringLiteral("保存"));
    EXPECT_EQ(panel.nameFieldText(), QStringLiteral("截图 2024-05-01 09.30.15"));
    EXPECT_EQ(panel.directory(), QDir(folder.path()).absolutePath());
    ASSERT_NE(panel.formatPicker(), nullptr);
    EXPECT_EQ(panel.formatPicker()->count(), 2);
    EXPECT_EQ(panel.formatPicker()->itemText(0), QStringLiteral("PNG"));
    EXPECT_EQ(panel.formatPicker()->itemText(1), QStringLiteral("JPEG"));
    EXPECT_EQ(panel.formatTitle(), QStringLiteral("JPEG"));
    EXPECT_TRUE(panel.formatPicker()->isVisible());
    // The panel's own picker stands where the built-in type combo was, which stays hidden; the
    // format label's text is not passed to open, so the panel sets it itself.
    EXPECT_FALSE(dialog->findChild<QWidget*>(QStringLiteral("fileTypeCombo"))->isVisible());
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text(), QStringLiteral("名称："));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("fileTypeLabel"))->text(), QStringLiteral("格式："));

    // Wait for the folder's files to be listed before the picture is taken.
    auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    // The folder is listed asynchronously; the result is not asserted, so the picture is still
    // taken if the wait times out.
    runUntil([&] { return list && list->model()->rowCount(list->rootIndex()) > 0; });
    // Gives pending paints time to land before grabbing.
    spin(100ms);
    saveTestImage(dialog->grab().toImage(), QStringLiteral("save-panel-jpeg"));
}

// Trailing slashes are dropped and a missing folder climbs to its nearest existing parent, as with
// 已删除/更深 giving 截图. Relative, empty, and absolute paths whose only existing ancestor is the root
// give the home folder. An explicit "/" stays "/".
TEST(FileDialogSavePanelFolder, AMissingDraftFolderOpensTheNearestOneThatExists)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("截图/2024")));
    const QString base = QDir(folder.path()).absolutePath();
    const struct {
        QString draft;
        QString opened;
    } cases[] = {
        {base + QStringLiteral("/截图/2024"), base + QStringLiteral("/截图/2024")},
        {base + QStringLiteral("/截图/2024/"), base + QStringLiteral("/截图/2024")},
        {base + QStringLiteral("/截图/已删除/更深"), base + QStringLiteral("/截图")},
        {QStringLiteral("/vorlith-missing-folder/a"), QDir::homePath()},
        {QStringLiteral("relative/folder"), QDir::homePath()},
        {QString(), QDir::homePath()},
        {QStringLiteral("/"), QStringLiteral("/")},
    };
    for (const auto& c : cases) {
        // Labels any failure with the draft path being tried.
        SCOPED_TRACE(c.draft.toStdString());
        EXPECT_EQ(FileDialogSavePanel::existingFolder(c.draft), c.opened);
    }
}

TEST_F(FileDialogSavePanelTest, FormatPopUpReportsAndNewFilterLeavesTheNameAlone)
{
    open(QStringLiteral("notes.txt"), ImageFormat::png);
    int changes = 0;
    panel.onFormatChanged = [&] { ++changes; };
    // Moving to index 1 (JPEG) must fire onFormatChanged exactly once.
    panel.formatPicker()->setCurrentIndex(1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(panel.formatTitle(), QStringLiteral("JPEG"));
    // Narrowing the filter must not touch the typed name, even though notes.txt matches neither
    // format.
    panel.setAllowedFormat(ImageFormat::jpeg);
    EXPECT_EQ(panel.nameFieldText(), QStringLiteral("notes.txt")) << "the engine rewrites names, not the dialog";
    EXPECT_EQ(panel.dialog()->nameFilters(), QStringList{FileDialogSavePanel::nameFilter(ImageFormat::jpeg)});
}

TEST_F(FileDialogSavePanelTest, ConfirmedNameGetsTheChosenFormatsExtension)
{
    open(QStringLiteral("截图 2024-05-01 09.30.15"), ImageFormat::png);
    // JPEG is picked, so a typed .png is not the chosen extension, and .jpg is appended rather
    // than swapped in: report.png becomes report.png.jpg.
    panel.formatPicker()->setCurrentIndex(1);
    panel.nameField()->setText(QStringLiteral("report.png"));
    saveButton()->click();
    ASSERT_TRUE(runUntil([&] { return !finishes.isEmpty(); }));
    EXPECT_EQ(finishes, QList<bool>{true});
    EXPECT_EQ(panel.selectedFile(), QDir(folder.path()).absoluteFilePath(QStringLiteral("report.png.jpg")));
    EXPECT_EQ(panel.nameFieldText(), QStringLiteral("report.png.jpg"));
}

TEST_F(FileDialogSavePanelTest, ReplacingAnExistingFileIsConfirmed)
{
    // The JPEG draft resolves to 会议记录.jpg, which SetUp created, so saving must ask before
    // replacing.
    open(QStringLiteral("会议记录"), ImageFormat::jpeg);
    saveButton()->click();
    AlertDialog* box = nullptr;
    // Also stores the dialog in box so the later lines can press its buttons.
    const auto question = [&] {
        box = panel.dialog()->findChild<AlertDialog*>();
        return box && box->isVisible();
    };
    ASSERT_TRUE(runUntil(question));
    EXPECT_TRUE(box->messageLabel()->text().contains(QStringLiteral("“会议记录.jpg”已存在")));
    EXPECT_TRUE(finishes.isEmpty()) << "the panel stays open while the question is asked";
    saveTestImage(box->grab().toImage(), QStringLiteral("save-panel-replace"));
    // Keeping the file is the default; "替换" must be chosen.
    ASSERT_EQ(box->buttons().size(), 2);
    EXPECT_EQ(box->buttons()[0]->text(), QStringLiteral("取消"));
    // Cancel is the default button, so a plain Return keeps the existing file.
    EXPECT_TRUE(box->buttons()[0]->isDefault());
    EXPECT_EQ(box->buttons()[1]->text(), QStringLiteral("替换"));

    // A second Return after the name, and a click as it comes, answer nothing in its first moment.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Sent right after the question appears, while the guard is on: neither this Return nor the
    // click on 替换 may close it.
    QApplication::sendEvent(box, &press);
    QTest::mouseClick(box->buttons()[1], Qt::LeftButton);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->guardsKeys());
    // Once seen, Return declines: the panel stays open, the file is kept.
    ASSERT_TRUE(runUntil([&] { return !box->guardsKeys(); }, 5s));
    QApplication::sendEvent(box, &press);
    ASSERT_TRUE(runUntil([&] { return !question(); }));
    spin(50ms);
    // Declining leaves no finish report and the dialog still open, so the user can pick another
    // name.
    EXPECT_TRUE(finishes.isEmpty());
    EXPECT_TRUE(panel.dialog()->isVisible());

    saveButton()->click();
    ASSERT_TRUE(runUntil(question));
    // Clicks have their own guard, which must lift before the 替换 click counts.
    ASSERT_TRUE(runUntil([&] { return !box->guardsClicks(); }, 5s));
    box->buttons()[1]->click();
    ASSERT_TRUE(runUntil([&] { return !finishes.isEmpty(); }));
    EXPECT_EQ(finishes, QList<bool>{true});
    // Accepting the replacement reports the existing file's absolute path.
    EXPECT_EQ(panel.selectedFile(), QDir(folder.path()).absoluteFilePath(QStringLiteral("会议记录.jpg")));
}

TEST_F(FileDialogSavePanelTest, TheNameListNeverOpensOverTheReplaceQuestion)
{
    // The list of matching names comes when the folder typed has been read: on a slow disk or
    // a loaded machine, after the Return that asks whether to replace. The name is typed while
    // no file has it (the list stays shut for want of a match), the file then appears, and the
    // folder's reading ends while the question stands.
    open(QStringLiteral("新名字"), ImageFormat::png);
    QCompleter* completer = panel.nameField()->completer();
    ASSERT_NE(completer, nullptr);
    const QString typed = QDir(folder.path()).filePath(QStringLiteral("新名字"));
    completer->setCompletionPrefix(typed);
    // No file matches the prefix yet, so completing must leave the popup shut.
    completer->complete();
    ASSERT_FALSE(completer->popup()->isVisible());
    QFile file(typed + QStringLiteral(".png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto* files = panel.dialog()->findChild<QFileSystemModel*>();
    ASSERT_NE(files, nullptr);
    // The model must know the new file, so that the save sees a clash and asks the question.
    ASSERT_TRUE(runUntil([&] { return files->index(file.fileName()).isValid(); }));

    saveButton()->click();
    AlertDialog* box = nullptr;
    ASSERT_TRUE(runUntil([&] {
        box = panel.dialog()->findChild<AlertDialog*>();
        return box && box->isVisible();
    }));
    // The completion answers the folder's reading at once, in the signal.
    emit files->directoryLoaded(folder.path());
    // A popup over the question would take its keys.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a list stands over the question, taking its keys";
    EXPECT_FALSE(completer->popup()->isVisible());

    // Once the question is answered the field offers its list again.
    ASSERT_TRUE(runUntil([&] { return !box->guardsKeys(); }, 5s));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(box, &escape);
    // Escape dismisses the question; the same completer must still be attached afterwards.
    ASSERT_TRUE(runUntil([&] { return !panel.dialog()->findChild<AlertDialog*>(); }));
    EXPECT_EQ(panel.nameField()->completer(), completer);
    EXPECT_TRUE(finishes.isEmpty());
}

TEST_F(FileDialogSavePanelTest, CancelReportsOnceAndKeepsTheFieldsReadable)
{
    open(QStringLiteral("截图"), ImageFormat::png);
    panel.nameField()->setText(QStringLiteral("改过的名字"));
    // A second cancel must add no report; the wait and the spin below give any extra report time
    // to arrive.
    panel.cancel();
    panel.cancel();
    ASSERT_TRUE(runUntil([&] { return !finishes.isEmpty(); }));
    spin(20ms);
    EXPECT_EQ(finishes, QList<bool>{false});
    // The field keeps the edited text after cancelling, and no file is reported as selected.
    EXPECT_EQ(panel.nameFieldText(), QStringLiteral("改过的名字"));
    EXPECT_FALSE(panel.selectedFile());
}

} // namespace
