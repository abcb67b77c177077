/*
 * Runs one editing session of the settings window: opening a session copies the store's current
 * settings into `m_draft`, the control actions change only that draft, and `saveSettings` hands a
 * copy to `SettingsStore::commit`, which either takes it or throws. `m_sessionOpen` ties the steps
 * together: `present` starts a session only when none is open, and `closeEvent` ends it, so the
 * next `present` reloads from the store and the old draft is dropped. The feedback line and the
 * login notice grow or shrink the window when they appear or disappear. Folder access is started
 * around reading a folder's path and stopped afterwards.
 */
#include "app/settings/SettingsWindowController.h"

#include "app/base/FrontWindow.h"
#include "app/base/InterfaceColors.h"
#include "app/base/panel/BrandSwitch.h"
#include "app/base/panel/NameOnlyFileIcons.h"
#include "app/base/panel/PanelPopUpButton.h"
#include "app/base/panel/PanelSecondaryButton.h"
#include "app/output/ImageFormat.h"
#include "app/settings/HotKeyError.h"
#include "app/settings/SettingsError.h"
#include "app/settings/SettingsStore.h"
#include "app/settings/ShortcutRecorder.h"
#include "app/settings/ShortcutService.h"
#include "platform/FloatingWindows.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace vorlith {

namespace {

// The folder's own name: its last non-empty component, whether or not the stored form ends
// with a separator (the default folder is stored as "…/Downloads/"); the path itself for the
// root folder, or none.
QString folderDisplayName(const QString& path)
{
    // Splitting with SkipEmptyParts drops a trailing separator: "/home/u/Downloads/" gives
    // ["home", "u", "Downloads"] and so "Downloads". "/" gives no parts, so it is returned as it
    // is, and so is "".
    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return components.isEmpty() ? path : components.last();
}

// Where the folder chooser opens: the chosen folder, or home while it does not exist (not yet
// made, deleted, on a drive not mounted); the dialog would otherwise open in the program's
// working folder.
QString folderChooserStart(const QUrl& directory)
{
    // A non-local URL gives an empty local path, so it also opens the chooser at home.
    const QString path = directory.toLocalFile();
    return !path.isEmpty() && QFileInfo(path).isDir() ? path : QDir::homePath();
}

} // namespace

SettingsWindowController::SettingsWindowController(SettingsStore& store, ShortcutService& shortcutService,
                                                   LoginItemManaging* loginItemService,
                                                   UpdateSettingsProviding* updateService,
                                                   std::shared_ptr<FolderAccess> folderAccess)
    : QWidget(nullptr), m_store(store), m_shortcutService(shortcutService), m_draft(store.current()),
      m_loginService(loginItemService), m_updateService(updateService), m_folderAccess(std::move(folderAccess))
{
    // The folder access is used without a null check in `refreshDirectoryLabel` and
    // `folderChosen`.
    Q_ASSERT(m_folderAccess);
    buildWindow();
}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::present()
{
    // With a session already open, the draft is kept, so unsaved edits survive a second `present`.
    if (!m_sessionOpen)
        openSession();
    showInFront(*this, windows.get());
}

void SettingsWindowController::openSession()
{
    m_sessionOpen = true;
    // A new session shows no focus ring until the user works the window from the keyboard.
    setAttribute(Qt::WA_KeyboardFocusChange, false);
    // Recorders are ended before their specs are replaced, so no recording from the last session
    // carries into the new one.
    cancelRecorders();
    m_draft = m_store.current();
    m_recorder->setSpec(m_draft.shortcut);
    m_pinRecorder->setSpec(m_draft.pinShortcut);
    m_loginChanged = false;
    m_updatesChanged = false;
    refreshLoginStatus();
    m_updateSwitch->presentation().setOn(m_draft.automaticUpdateChecks == true);
    // If the stored format is not among the entries, findText gives -1 and the popup has no
    // selection. `changeFormat` then falls back to png.
    m_format->setCurrentIndex(m_format->findText(rawValue(m_draft.format)));
    refreshDirectoryLabel();
    // The load error comes first. A registration error is shown only while chords can be
    // registered. Otherwise the feedback line is cleared and hidden.
    if (m_store.loadError())
        setFeedback(*m_store.loadError(), true);
    else if (const std::optional<QString> error = m_shortcutService.registrationError();
             error && m_shortcutService.registersChords()) // else the rows say why already
        setFeedback(*error, true);
    else
        setFeedback(QString(), false);
    // Each new session starts scrolled to the top.
    m_scrollView->verticalScrollBar()->setValue(0);
}

bool SettingsWindowController::hasUnsavedChanges() const
{
    if (!m_sessionOpen)
        return false;
    // The two flags record that a switch was touched, not its value: turning launch at login on
    // and then off again leaves the draft equal to the store, yet still counts as unsaved.
    return m_draft != m_store.current() || m_loginChanged || m_updatesChanged;
}

bool SettingsWindowController::consumeRegisteredShortcut(const ShortcutSpec& spec)
{
    // The grab that delivered the chord moved no input focus: the window still has the keyboard
    // on the server (the window kit's reading; Qt's record without a kit, in tests).
    if (!isVisible() || !(windows ? windows->hasKeyboard(this) : isActiveWindow()))
        return false;
    for (ShortcutRecorder* candidate : {m_recorder, m_pinRecorder}) {
        if (focusWidget() == candidate && candidate->recording()) {
            candidate->accept(spec);
            return true;
        }
    }
    return false;
}

bool SettingsWindowController::hasAttachedSheet() const
{
    return m_folderDialog && m_folderDialog->isVisible();
}

void SettingsWindowController::refreshLoginStatus()
{
    // Without a login item service the status is empty and the switch shows off.
    const std::optional<LoginItemStatus> status =
        m_loginService ? std::optional<LoginItemStatus>(m_loginService->status()) : std::nullopt;
    m_loginSwitch->presentation().setOn(status == LoginItemStatus::enabled);

    QString text = QStringLiteral("登录项服务未装配。");
    bool statusShown = true;
    std::optional<QString> retryTitle;
    // Without a service, the "not set up" text is shown with no retry button. Enabled and
    // notRegistered hide the note. requiresApproval and unavailable show the note with a retry
    // button titled for the case.
    if (status) {
        text = loginItemStatusDescription(*status);
        switch (*status) {
        case LoginItemStatus::enabled:
        case LoginItemStatus::notRegistered:
            statusShown = false;
            break;
        case LoginItemStatus::requiresApproval:
            retryTitle = QStringLiteral("去允许");
            break;
        case LoginItemStatus::unavailable:
            retryTitle = QStringLiteral("重试");
            break;
        }
    }
    m_loginStatus->setText(text);
    m_loginStatus->setVisible(statusShown);
    m_loginRetry->setVisible(retryTitle.has_value());
    if (retryTitle)
        m_loginRetry->setText(*retryTitle);
    layoutLoginNotice(statusShown);
    alignLoginStatus();
}

void SettingsWindowController::refreshDirectoryLabel()
{
    const QString path = m_draft.directory.isLocalFile() ? m_draft.directory.toLocalFile() : m_draft.directory.path();
    // Access is started only for a non-empty path and stopped only when it was started.
    const bool started = !path.isEmpty() && m_folderAccess->startAccess(path);
    m_directory->setText(folderDisplayName(path));
    m_directory->setToolTip(QStringLiteral("选择默认保存文件夹\n") + path);
    if (started)
        m_folderAccess->stopAccess(path);
}

void SettingsWindowController::setFeedback(const QString& text, bool isError)
{
    QPalette palette = m_feedback->palette();
    palette.setColor(QPalette::WindowText, isError ? InterfaceColors::error() : InterfaceColors::secondary());
    m_feedback->setPalette(palette);
    m_feedback->setText(text);
    // Any new feedback clears the duplicate-chord mark. `saveSettings` therefore sets the mark
    // after calling this method.
    m_feedbackIsDuplicateChord = false;
    const bool visible = !text.isEmpty();
    m_feedback->setVisible(visible);
    // The window is resized only when the line changes between shown and hidden, not when the text
    // changes.
    if (visible != m_feedbackExpanded) {
        m_feedbackExpanded = visible;
        resizeForNotices();
    }
}

void SettingsWindowController::chordsChanged()
{
    // Only the duplicate-chord refusal is cleared here. Other errors stay until the next feedback.
    if (m_feedbackIsDuplicateChord && !m_draft.shortcut.sameChord(m_draft.pinShortcut))
        setFeedback(QString(), false);
}

void SettingsWindowController::cancelRecorders()
{
    m_recorder->endRecording();
    m_pinRecorder->endRecording();
}

void SettingsWindowController::showLoginNote(const QString& text)
{
    m_loginStatus->setText(text);
    m_loginStatus->show();
    layoutLoginNotice(true);
    alignLoginStatus();
}

void SettingsWindowController::changeLogin()
{
    // The flag is passed as `applyLoginItemChange`, so the save switches the login item even when
    // the draft's value equals the stored one.
    m_loginChanged = true;
    m_draft.launchAtLogin = m_loginSwitch->presentation().isOn();
    m_loginRetry->hide();
    showLoginNote(QStringLiteral("保存设置后生效。"));
}

void SettingsWindowController::retryLogin()
{
    // No desktop asks the user to approve an autostart entry, so there is no settings page
    // to open: a retry always means "switch it on with the next save".
    m_loginChanged = true;
    // The draft and the switch are both set to on, so the next save asks for the item to be
    // enabled.
    m_draft.launchAtLogin = true;
    m_loginSwitch->presentation().setOn(true);
    showLoginNote(QStringLiteral("保存设置时重试；若系统需要批准，将显示真实状态。"));
}

void SettingsWindowController::changeUpdates()
{
    m_updatesChanged = true;
    m_draft.automaticUpdateChecks = m_updateSwitch->presentation().isOn();
}

void SettingsWindowController::changeFormat()
{
    // Text that names no known format gives png.
    m_draft.format = imageFormatFromRawValue(m_format->currentText()).value_or(ImageFormat::png);
}

void SettingsWindowController::resetKey()
{
    cancelRecorders();
    m_draft.shortcut = ShortcutSpec::defaultCapture();
    m_draft.pinShortcut = ShortcutSpec::defaultPin();
    m_recorder->setSpec(m_draft.shortcut);
    m_pinRecorder->setSpec(m_draft.pinShortcut);
    // The defaults may differ where the old chords were equal, and then the duplicate-chord error
    // is cleared.
    chordsChanged();
}

void SettingsWindowController::chooseFolder()
{
    cancelRecorders();
    // Only one chooser is open at a time. A second request only ends the recorders.
    if (hasAttachedSheet())
        return;
    auto* dialog = new QFileDialog(this, QStringLiteral("选择默认保存位置"), folderChooserStart(m_draft.directory));
    // The dialog deletes itself on close; `m_folderDialog` is a QPointer and becomes null when
    // that happens.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    NameOnlyFileIcons::install(dialog);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowModality(Qt::WindowModal);
    m_folderDialog = dialog;
    // `self` is checked before it is used. `m_folderDialog` is cleared only if it still points at
    // this dialog, so a newer chooser is not lost.
    connect(dialog, &QDialog::finished, this, [self = QPointer(this), dialog](int result) {
        if (!self)
            return;
        if (self->m_folderDialog == dialog)
            self->m_folderDialog = nullptr;
        const QList<QUrl> urls = dialog->selectedUrls();
        if (result == QDialog::Accepted && !urls.isEmpty())
            self->folderChosen(urls.first());
        if (self->onSheetChanged)
            self->onSheetChanged();
    });
    // open() returns at once, with the chooser window-modal over this window. `onSheetChanged` is
    // called here, when the chooser opens, and again in `finished`, when it closes.
    dialog->open();
    if (onSheetChanged)
        onSheetChanged();
}

void SettingsWindowController::folderChosen(const QUrl& url)
{
    const QString path = url.toLocalFile();
    // Without bookmarks the folder is kept by its path alone.
    if (!m_folderAccess->usesBookmarks()) {
        // Kept by its path: an old bookmark would otherwise win over the new folder when the
        // store resolves it.
        m_draft.directory = url;
        m_draft.directoryBookmark.reset();
        refreshDirectoryLabel();
        return;
    }
    // Access is held while the bookmark is made and the label refreshed, then stopped on both the
    // failure path and the success path.
    const bool started = m_folderAccess->startAccess(path);
    const std::optional<QByteArray> bookmark = m_folderAccess->makeBookmark(path);
    // When no bookmark can be made, the draft keeps its earlier folder.
    if (!bookmark) {
        if (started)
            m_folderAccess->stopAccess(path);
        setFeedback(QStringLiteral("无法保留此目录的访问授权，请重新选择。"), true);
        return;
    }
    m_draft.directory = url;
    m_draft.directoryBookmark = bookmark;
    refreshDirectoryLabel();
    if (started)
        m_folderAccess->stopAccess(path);
}

void SettingsWindowController::saveSettings()
{
    cancelRecorders();
    // The popup is read again so the draft carries the format shown even if no change signal
    // arrived.
    changeFormat();
    try {
        const AppSettings draft = m_draft;
        m_store.commit(draft, m_shortcutService, m_loginService, m_loginChanged);
    } catch (const std::exception& error) {
        // The login status is read again before the draft takes the switch's state, so the draft
        // matches what the system reports after the store put the item back.
        refreshLoginStatus();
        // The store put the login item back: the switch shows it as the system has it, and the
        // draft follows, or every later save would ask again for the change just refused.
        if (m_loginService)
            m_draft.launchAtLogin = m_loginSwitch->presentation().isOn();
        setFeedback(settingsErrorDescription(error), true);
        // The mark is set after `setFeedback`, which clears it. `chordsChanged` removes this error
        // once the chords differ.
        const auto* hotKeyError = dynamic_cast<const HotKeyError*>(&error);
        m_feedbackIsDuplicateChord = hotKeyError && hotKeyError->code() == HotKeyError::duplicateChordCode;
        return;
    }
    if (m_updateService)
        m_updateService->applyAutomaticUpdateChecks();
    m_loginChanged = false;
    m_updatesChanged = false;
    // The draft is reloaded from the store, which may have changed it: chords kept when none can
    // register, or `loginItemInitialized` set.
    m_draft = m_store.current();
    if (onSaved)
        onSaved();
    // The window stays open, with a non-error note, when launch at login was wanted but the system
    // does not report the item as enabled.
    if (m_draft.launchAtLogin && m_loginService && m_loginService->status() != LoginItemStatus::enabled) {
        refreshLoginStatus();
        setFeedback(QStringLiteral("设置已保存；") + loginItemStatusDescription(m_loginService->status()), false);
        return;
    }
    close();
}

void SettingsWindowController::cancelSettings()
{
    cancelRecorders();
    close();
}

void SettingsWindowController::closeEvent(QCloseEvent* event)
{
    // Ending the session here makes the next `present` start a fresh draft from the store.
    m_sessionOpen = false;
    cancelRecorders();
    // Rejecting the chooser emits `finished`, which clears `m_folderDialog` and calls
    // `onSheetChanged`.
    if (m_folderDialog)
        m_folderDialog->reject();
    event->accept();
    if (onClosed)
        onClosed();
}

void SettingsWindowController::changeEvent(QEvent* event)
{
    // When the window loses activation, any recording stops, so keys typed in other windows are
    // not recorded.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        cancelRecorders();
    QWidget::changeEvent(event);
}

} // namespace vorlith
