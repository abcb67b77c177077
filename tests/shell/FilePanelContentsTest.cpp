#include "app/output/FileDialogSavePanel.h"
#include "app/shell/pinrequests/ImageOpenPanel.h"
#include "support/TestSupport.h"

#include <QAbstractFileIconProvider>
#include <QAbstractItemView>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMimeDatabase>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/inotify.h>
#include <unistd.h>

using namespace vorlith;
using namespace vorlith::test;

namespace {

// Opens of one file, as the kernel reports them: a stat is not one.
class OpenWatch {
public:
    explicit OpenWatch(const QString& path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            m_watch = ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ready() const { return m_fd >= 0 && m_watch >= 0; }
    bool opened() const
    {
        alignas(inotify_event) char buffer[4096];
        return ::read(m_fd, buffer, sizeof buffer) > 0;
    }

private:
    int m_fd = -1;
    int m_watch = -1;
};

struct PanelCase {
    const char* name;
    std::function<QFileDialog*(const QString& folder, FileDialogSavePanel& savePanel)> open;
};

} // namespace

// /proc/kmsg is a regular file with a name that says nothing, and a read of it never returns
// for root. A panel shows such a file from its name alone: neither the GUI thread nor the
// panel's gatherer thread opens it.
TEST(FilePanelContents, APanelNeverOpensAFileToShowIt)
{
    const PanelCase cases[] = {
        {"save panel",
         [](const QString& folder, FileDialogSavePanel& panel) {
             panel.open({QStringLiteral("保存截图"), QStringLiteral("保存"), QStringLiteral("名称："), folder,
                         QStringLiteral("截图"), ImageFormat::png});
             return panel.dialog();
         }},
        {"open panel",
         [](const QString& folder, FileDialogSavePanel&) {
             QFileDialog* dialog = ImageOpenPanel::open(nullptr, nullptr, {});
             dialog->setDirectory(folder);
             return dialog;
         }},
    };
    const QString pngType = QMimeDatabase().mimeTypeForName(QStringLiteral("image/png")).comment();
    for (const PanelCase& panelCase : cases) {
        SCOPED_TRACE(panelCase.name);
        QTemporaryDir folder;
        const QString kmsg = folder.filePath(QStringLiteral("kmsg"));
        {
            QFile file(kmsg);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)); // what a sniffer would find
            QFile shot(folder.filePath(QStringLiteral("shot.png")));
            ASSERT_TRUE(shot.open(QIODevice::WriteOnly));
        }
        OpenWatch watch(kmsg);
        ASSERT_TRUE(watch.ready());

        FileDialogSavePanel savePanel;
        QPointer<QFileDialog> dialog = panelCase.open(folder.path(), savePanel);
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(runUntil([&] { return dialog->isVisible(); }));
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_TRUE(model);
        // The folder listed (its files' details come from the gatherer thread) ...
        auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        ASSERT_TRUE(runUntil([&] { return list && list->model()->rowCount(list->rootIndex()) > 0; }));
        ASSERT_TRUE(runUntil([&] { return !model->type(model->index(folder.filePath(QStringLiteral("shot.png")))).isEmpty(); }));
        // ... the file looked up on the GUI thread, as the name field's completion does ...
        model->index(kmsg);
        // ... and its icon and type asked for.
        const QFileInfo info(kmsg);
        dialog->iconProvider()->icon(info);
        EXPECT_NE(dialog->iconProvider()->type(info), pngType);
        EXPECT_EQ(dialog->iconProvider()->type(QFileInfo(folder.filePath(QStringLiteral("shot.png")))), pngType)
            << "a name still gives the type";
        EXPECT_FALSE(watch.opened()) << "the panel opened a file to show it";
        dialog->reject();
    }
}
