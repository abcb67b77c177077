#include "app/output/FileDialogSavePanel.h"

#include "app/base/AlertDialog.h"
#include "app/base/panel/NameOnlyFileIcons.h"
#include "app/base/QtTranslations.h"
#include "platform/FloatingWindows.h"
#include "platform/FloatingWindowsFactory.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>

#include <functional>

namespace vorlith {

namespace {

// Confirmation happens here rather than in QFileDialog, for two reasons: the name must first
// get its format's extension, and the question box must stack like the panel.
class SaveFileDialog final : public QFileDialog {
public:
    std::function<std::optional<ImageFormat>()> currentFormat;
    bool aboveOverlays = false;
    // Stacks the question box with the panel; set while the panel is open.
    std::shared_ptr<FloatingWindows> windows;

    void accept() override
    {
        if (m_confirmed) {
            QFileDialog::accept();
            return;
        }
        QLineEdit* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString text = field ? field->text().trimmed() : QString();
        const QString typed = text.isEmpty() ? QString() : QFileInfo(directory(), text).absoluteFilePath();
        const std::optional<ImageFormat> format = currentFormat ? currentFormat() : std::nullopt;
        if (typed.isEmpty() || !format || QFileInfo(typed).isDir()) {
            QFileDialog::accept(); // navigates, or refuses an empty name
            return;
        }
        const QString named = fileNameForFormat(text, *format);
        if (named != text)
            field->setText(named);
        const QFileInfo target(directory(), named);
        if (target.exists() && !target.isDir()) {
            askToReplace(target.fileName());
            return;
        }
        QFileDialog::accept();
    }

    void done(int result) override
    {
        // Read before the panel hides (Qt lets go of a hidden window's keyboard at once); a
        // confirmed replacement closes it after its question has gone, so the question's
        // answer counts.
        m_closedWithKeyboard = holdsKeyboard(this) || (m_confirmed && m_questionHadKeyboard);
        QFileDialog::done(result);
    }

    // The panel, or its question box, had the keyboard when it closed.
    bool closedWithKeyboard() const { return m_closedWithKeyboard; }

private:
    // `window` (the panel or its question) has the keyboard: as the window system has it where
    // our windows are stacked by hand, else as Qt has it (the active window or a dialog of it).
    bool holdsKeyboard(QWidget* window) const
    {
        if (windows)
            return windows->hasKeyboard(window);
        for (const QWidget* active = QApplication::activeWindow(); active; active = active->parentWidget())
            if (active == window)
                return true;
        return false;
    }

    void askToReplace(const QString& name)
    {
        // Return typed once more after the name is a common habit: keeping the file is the
        // default, and for its first moment the question takes no key or click at all.
        Alert question{.message = QStringLiteral("“%1”已存在。要替换它吗？").arg(name),
                       .informativeText = QStringLiteral("替换后，原文件的内容将被覆盖。"),
                       .buttons = {QStringLiteral("取消"), QStringLiteral("替换")},
                       .escapeButton = 0,
                       .guarded = true};
        auto* box = new AlertDialog(question, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // The name field's list of matching files comes once the folder typed has been read: on
        // a slow disk or a loaded machine, after the Return that asked this question. Opened
        // then, it stood over the question and took the key the user meant for it (Escape
        // closed the list, not the question). The field offers no list while the question
        // stands.
        QPointer<QLineEdit> field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QPointer<QCompleter> completer = field ? field->completer() : nullptr;
        if (completer)
            field->setCompleter(nullptr);
        // Read before the question hides, as the window system has it.
        QObject::connect(box, &AlertDialog::answering, this, [this, box] { m_questionHadKeyboard = holdsKeyboard(box); });
        // A dialog of the panel: every restack keeps it above the panel.
        if (windows)
            windows->placeDialog(box, this, aboveOverlays ? WindowLevel::savePanel : WindowLevel::normal);
        QObject::connect(box, &QDialog::finished, this, [this, box, field, completer] {
            if (field && completer)
                field->setCompleter(completer);
            if (box->response() != Alert::secondButton) {
                // The file is kept and the panel stays: the keyboard the question had comes
                // back to it (xfwm4 gave it to another program's window as the question went).
                if (m_questionHadKeyboard && windows)
                    windows->activate(this);
                return;
            }
            m_confirmed = true;
            accept();
            m_confirmed = false;
        });
        box->open();
        if (aboveOverlays && windows)
            windows->activate(box);
    }

    bool m_confirmed = false;
    bool m_questionHadKeyboard = false;
    bool m_closedWithKeyboard = false;
};

} // namespace

FileDialogSavePanel::FileDialogSavePanel(QObject* parent, std::shared_ptr<FloatingWindows> windows)
    : SavePanel(parent), m_windows(std::move(windows))
{
    installQtChineseTranslations();
}

FileDialogSavePanel::~FileDialogSavePanel()
{
    if (m_dialog) {
        static_cast<SaveFileDialog*>(m_dialog.data())->currentFormat = nullptr;
        static_cast<SaveFileDialog*>(m_dialog.data())->windows = nullptr;
        m_dialog->disconnect(this);
        if (m_windows)
            m_windows->releaseKeyboard(m_dialog);
        m_dialog->hide();
        m_dialog->deleteLater();
    }
}

QString FileDialogSavePanel::nameFilter(ImageFormat format)
{
    return format == ImageFormat::png ? QStringLiteral("PNG 图片 (*.png)") : QStringLiteral("JPEG 图片 (*.jpg *.jpeg)");
}

QString FileDialogSavePanel::existingFolder(const QString& directory)
{
    if (directory.isEmpty() || !QDir::isAbsolutePath(directory))
        return QDir::homePath();
    QDir folder(QDir::cleanPath(directory));
    if (folder.exists())
        return folder.absolutePath();
    // The root would be a poor stand-in for a folder that went missing under home.
    while (!folder.isRoot()) {
        folder.setPath(QFileInfo(folder.path()).path());
        if (!folder.isRoot() && folder.exists())
            return folder.absolutePath();
    }
    return QDir::homePath();
}

void FileDialogSavePanel::open(const Configuration& configuration)
{
    auto* dialog = new SaveFileDialog;
    m_dialog = dialog;
    m_parentWindow = configuration.parentWindow;
    m_aboveOverlays = configuration.aboveOverlays;
    dialog->aboveOverlays = configuration.aboveOverlays;
    dialog->currentFormat = [this] { return imageFormatFromRawValue(formatTitle()); };
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    NameOnlyFileIcons::install(dialog);
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setWindowTitle(configuration.title);
    dialog->setLabelText(QFileDialog::Accept, configuration.prompt);
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    dialog->setLabelText(QFileDialog::FileName, configuration.nameFieldLabel);
    dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("位置："));
    dialog->setLabelText(QFileDialog::FileType, QStringLiteral("格式："));
    dialog->setNameFilter(nameFilter(configuration.format));
    dialog->setDirectory(existingFolder(configuration.directory));
    dialog->selectFile(configuration.name);
    buildFormatRow(configuration.format);
    // Over the capture overlays at the save panel's level, above a pin at the pin's: either way
    // a dialog of the editor's window, kept above it by every restack (a notice shown while the
    // panel is open restacks our windows).
    if (m_aboveOverlays || configuration.parentWindow)
        placeAboveParent(configuration.parentWindow, m_aboveOverlays ? WindowLevel::savePanel : WindowLevel::normal);

    connect(dialog, &QDialog::finished, this, [this](int result) { finish(result == QDialog::Accepted); });
    dialog->open();
    if (m_aboveOverlays)
        placeAboveOverlays();
    else if (configuration.parentWindow && m_windows)
        m_windows->raise(dialog);
}

void FileDialogSavePanel::placeAboveParent(QWidget* parentWindow, WindowLevel level)
{
    // A window that stays on top (a pin) would otherwise cover its own save panel.
    if (!m_windows)
        m_windows = FloatingWindowsFactory::make();
    m_windows->placeDialog(m_dialog, parentWindow, level);
    static_cast<SaveFileDialog*>(m_dialog.data())->windows = m_windows;
}

void FileDialogSavePanel::buildFormatRow(ImageFormat format)
{
    auto* layout = qobject_cast<QGridLayout*>(m_dialog->layout());
    QWidget* filterCombo = m_dialog->findChild<QWidget*>(QStringLiteral("fileTypeCombo"));
    m_formatPicker = new QComboBox(m_dialog);
    m_formatPicker->setObjectName(QStringLiteral("formatPicker"));
    for (ImageFormat each : allImageFormats)
        m_formatPicker->addItem(rawValue(each));
    m_formatPicker->setCurrentText(rawValue(format));
    m_formatPicker->setMinimumSize(120, 28);
    connect(m_formatPicker, &QComboBox::currentIndexChanged, this, [this] {
        if (onFormatChanged)
            onFormatChanged();
    });

    // The format row takes the place of the dialog's filter, whose label it keeps.
    int row = -1, column = -1, rowSpan = 1, columnSpan = 1;
    if (layout && filterCombo && layout->indexOf(filterCombo) >= 0) {
        layout->getItemPosition(layout->indexOf(filterCombo), &row, &column, &rowSpan, &columnSpan);
        filterCombo->hide();
        layout->addWidget(m_formatPicker, row, column, rowSpan, columnSpan);
    } else if (layout) {
        layout->addWidget(m_formatPicker, layout->rowCount(), 0, 1, layout->columnCount());
    }
}

void FileDialogSavePanel::placeAboveOverlays()
{
    // No window manager places or raises an override-redirect window: centre it on the
    // screen under the pointer and bring it to the front (and the keyboard to it) ourselves.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = m_dialog->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_dialog->move(frame.topLeft());
    }
    m_windows->activate(m_dialog);
    // The overlays hold the keyboard grab while they are up; the panel takes it while it is
    // open (a window manager's Alt+Tab could otherwise move the focus under the overlays),
    // and gives it back when it closes.
    m_windows->holdKeyboard(m_dialog);
}

void FileDialogSavePanel::cancel()
{
    if (m_dialog && m_dialog->isVisible())
        m_dialog->reject();
    else
        finish(false);
}

void FileDialogSavePanel::finish(bool accepted)
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_aboveOverlays && m_windows && m_dialog)
        m_windows->releaseKeyboard(m_dialog);
    giveKeyboardBack();
    if (onFinished)
        onFinished(accepted);
}

void FileDialogSavePanel::giveKeyboardBack()
{
    // The panel of a window a window manager manages (a pin's) hands the keyboard it had to
    // that window: the window manager may pass the window over as the panel closes (openbox
    // gives the keyboard to whatever stands beneath rather than to a utility window). Over
    // the capture the overlays' own grab takes it back.
    auto* dialog = static_cast<SaveFileDialog*>(m_dialog.data());
    if (m_aboveOverlays || !m_windows || !dialog || !dialog->closedWithKeyboard() || !m_parentWindow
        || !m_parentWindow->isVisible())
        return;
    m_windows->activate(m_parentWindow);
}

QLineEdit* FileDialogSavePanel::nameField() const
{
    return m_dialog ? m_dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
}

QString FileDialogSavePanel::nameFieldText() const
{
    QLineEdit* field = nameField();
    return field ? field->text() : QString();
}

void FileDialogSavePanel::setNameFieldText(const QString& text)
{
    if (QLineEdit* field = nameField())
        field->setText(text);
}

QString FileDialogSavePanel::directory() const
{
    return m_dialog ? m_dialog->directory().absolutePath() : QString();
}

std::optional<QString> FileDialogSavePanel::selectedFile() const
{
    if (!m_dialog || m_dialog->result() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = m_dialog->selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return std::nullopt;
    return files.first();
}

QString FileDialogSavePanel::formatTitle() const
{
    return m_formatPicker ? m_formatPicker->currentText() : QString();
}

void FileDialogSavePanel::setAllowedFormat(ImageFormat format)
{
    if (!m_dialog)
        return;
    // A new filter makes QFileDialog swap a known extension in the name field for the
    // filter's; the name is the engine's to rewrite, by its own rule.
    const QString name = nameFieldText();
    m_dialog->setNameFilter(nameFilter(format));
    setNameFieldText(name);
}

} // namespace vorlith
