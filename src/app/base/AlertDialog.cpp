#include "app/base/AlertDialog.h"

#include "app/base/AppIcon.h"
#include "app/base/InterfaceColors.h"
#include "app/base/InterfaceFonts.h"
#include "app/base/LightPalette.h"
#include "app/base/panel/PanelPrimaryButton.h"
#include "app/base/panel/PanelSecondaryButton.h"
#include "app/base/panel/PanelWindow.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlith {

namespace {

constexpr int sideMargin = 20;
constexpr int iconSize = 64;
constexpr int iconSpacing = 16;

QLabel* makeText(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* label = makePanelLabel(parent, text, font, color);
    label->setWordWrap(true);
    return label;
}

} // namespace

AlertDialog::AlertDialog(const Alert& alert, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_guard(alert.guarded ? ServerClock::make() : nullptr)
{
    setWindowTitle(QStringLiteral("Vorlith"));
    setModal(true);
    setWindowModality(Qt::ApplicationModal);
    applyLightPalette(*this);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, InterfaceColors::panelBody());
    setPalette(ground);
    setAutoFillBackground(true);

    auto* icon = new QLabel(this);
    QPixmap pixmap = QPixmap::fromImage(appIcon().scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(2);
    icon->setPixmap(pixmap);
    icon->setFixedSize(iconSize, iconSize);
    icon->setAlignment(Qt::AlignTop);

    m_message = makeText(alert.message, InterfaceFonts::system(13, InterfaceFonts::Weight::semibold),
                         InterfaceColors::ink(), this);
    m_informative = makeText(alert.informativeText, InterfaceFonts::system(11), InterfaceColors::secondary(), this);
    m_informative->setVisible(!alert.informativeText.isEmpty());

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(m_message);
    texts->addWidget(m_informative);
    m_escapeAnswer = alert.escapeAnswer();
    m_mayGoUnanswered = alert.mayGoUnanswered;
    m_unasked = alert.unasked;
    m_guarded = alert.guarded;
    m_accessory = alert.accessory;
    if (alert.accessory) {
        texts->addWidget(alert.accessory);
        // The accessory's buttons (the quit review's thumbnails) answer the alert as well.
        if (m_guarded) {
            for (QAbstractButton* button : alert.accessory->findChildren<QAbstractButton*>())
                button->installEventFilter(this);
        }
    }
    texts->addStretch(1);

    auto* top = new QHBoxLayout;
    top->setSpacing(iconSpacing);
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);

    const QStringList titles = alert.buttons.isEmpty() ? QStringList{QStringLiteral("好")} : alert.buttons;
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    for (qsizetype i = titles.size() - 1; i >= 0; --i) {
        QPushButton* button = i == 0 ? static_cast<QPushButton*>(new PanelPrimaryButton(titles[i], this))
                                     : new PanelSecondaryButton(titles[i], this);
        button->setFont(InterfaceFonts::system(12));
        button->setMinimumSize(80, 28);
        button->setAutoDefault(false);
        button->setDefault(i == 0);
        const int answer = Alert::firstButton + int(i);
        connect(button, &QPushButton::clicked, this, [this, answer] { done(answer); });
        if (m_guarded)
            button->installEventFilter(this);
        row->addWidget(button);
        m_buttons.prepend(button);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(sideMargin, 20, sideMargin, 16);
    layout->setSpacing(18);
    layout->addLayout(top);
    layout->addLayout(row);

    // An accessory wider than the text column widens the alert rather than being cut off.
    const int column =
        alert.accessory ? alert.accessory->minimumSizeHint().expandedTo(alert.accessory->minimumSize()).width() : 0;
    setFixedWidth(std::max(preferredWidth, 2 * sideMargin + iconSize + iconSpacing + column));
    // Return and Escape reach the dialog itself when no button has the focus.
    if (m_guarded)
        installEventFilter(this);
}

AlertDialog::~AlertDialog()
{
    if (m_accessory) {
        m_accessory->hide();
        m_accessory->setParent(nullptr);
    }
}

void AlertDialog::reject()
{
    // Escape (a key the guard let through) and the close button: the alert's own answer for
    // them, else the alert stays.
    if (m_escapeAnswer)
        done(*m_escapeAnswer);
}

void AlertDialog::closeEvent(QCloseEvent* event)
{
    // A close clicked as the guarded alert came up was meant for whatever stood there before.
    if (guardsClicks()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool AlertDialog::guardsKeys() const
{
    return m_guarded && m_guard.keepsKey(nullptr);
}

bool AlertDialog::guardsClicks() const
{
    return m_guarded && m_guard.keepsClick(nullptr);
}

bool AlertDialog::event(QEvent* event)
{
    if (event->type() == QEvent::Show) {
        // As laid out, before the map: a window that cannot be resized is offered no maximise
        // (openbox and KWin read the size hints, not the functions the window asks for). At a
        // scale of 1.5 Qt asks for resize steps of two pixels, counted from the base size: from
        // 0, openbox made an odd height a pixel shorter than the alert.
        setFixedHeight(height());
        setBaseSize(size());
        if (m_guarded)
            m_guard.shown();
    } else if (m_guarded && event->type() == QEvent::WindowActivate) {
        m_guard.activated(winId());
    }
    return QDialog::event(event);
}

bool AlertDialog::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (m_guard.keepsKey(static_cast<const QInputEvent*>(event)))
            return true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        if (m_guard.keepsClick(static_cast<const QInputEvent*>(event)))
            return true;
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void AlertDialog::done(int result)
{
    m_response = result;
    emit answering();
    QDialog::done(result);
}

} // namespace vorlith
