#pragma once

#include "app/pins/PinEnvironment.h"
#include "app/pins/PinPlacementFollower.h"
#include "app/pins/PinWindowSet.h"
#include "core/DocumentViewport.h"
#include "core/Geometry.h"
#include "core/ToolbarPlacementModel.h"

#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QLineEdit;
class QMenu;

namespace vorlith {

class EditorDocument;
class EditorHostView;
class PinActionButton;
class PinChromeSurface;
class PinContentView;
class PinDecorationView;
class PinResizeView;
class PinScaleView;

// One pinned image on screen: the image window with the pin's editor view inside, and around
// it the ring (shadow, border, handles, and the resize bands that take the pointer unseen), the
// control strip, the zoom badge and, while the pin is edited, the chrome panel that carries the
// editor's toolbar.
// Every window is laid out from the pin's `viewport` (Qt's global coordinates: its screen
// origin is the image window's top-left corner). The windows themselves, how the window kit
// places them and their order, are the pin's `PinWindowSet`, which also shows, hides, sizes and
// shapes them when the controller asks; `dispose()` only hides and closes them, and they go with
// the controller. Where the window manager put the image window is told from where the pin
// asked it to stand by its `PinPlacementFollower`.
class PinWindowController : public QObject {
    Q_OBJECT
public:
    // Refuses (answers nothing) a selection that no viewport can be formed from. `batchEarlier`: the
    // frames of the earlier pins of its batch.
    [[nodiscard]] static std::unique_ptr<PinWindowController> make(std::shared_ptr<EditorDocument> document,
                                                                   EditorHostView* host, const Rect& selection,
                                                                   std::optional<Point> near, PinEnvironment environment,
                                                                   const std::vector<Rect>& batchEarlier = {});
    ~PinWindowController() override;

    static const QString displayFailureMessage;

    // --- Callbacks (each gets the document's id) ---
    std::function<bool(const QUuid&)> onRequestEdit;
    std::function<bool(const QUuid&)> onRequestActivation;
    std::function<void(const QUuid&)> onFinishEdit;
    std::function<void(const QUuid&)> onClose;
    std::function<void(const QString& message)> onDisplayFailure;
    std::function<void()> onVisibilityChanged;
    // The image window moved or changed size, or the toolbar's panel came, went or moved (a pin
    // that comes or goes says so through `onVisibilityChanged`): pins beneath it may have gained
    // or lost the pointer, and what covers them changed.
    std::function<void()> onMoved;

    // --- State ---
    bool isEditing = false;
    bool captureSuspended = false;
    bool terminationSuspended = false;
    bool isActive = true;
    bool isHovered = false;
    bool requestedVisible() const { return m_requestedVisible; }
    bool isDisposed() const { return m_isDisposed; }
    bool isRestoringVisibility() const { return m_isRestoringVisibility; }
    // Disposed, restoring, or suspended for a capture or the quit review.
    bool isBlocked() const;

    // --- Operations ---
    void apply(const DocumentViewport& viewport);
    void positionControls();
    void positionChrome();
    void activateControls();
    void show();
    void setVisible(bool visible);
    bool bringToFront();
    bool requestActivation() const;
    void constrainToAvailableScreens();
    void dispose();
    // Asks the window system again whether the pointer is over the pin (its image or a window
    // beside it): after a crossing, or when another pin above it came, went or moved.
    void updateHover();
    // The pointer is over the image: the strip and badge come up.
    void setHovered(bool hovered);
    // What of ours stands above the pin, in Qt's global coordinates (the workspace reads the
    // stacking): the ring, strip and badge show nowhere there, whatever order a compositor paints
    // them in.
    void setCovered(const QRegion& cover);
    // What the pin hides of the pins beneath it: its image's rounded body, and its toolbar's panel
    // while that shows; nothing while it is hidden.
    QRegion coverRegion() const;
    // The image window takes the keyboard, and its content view the focus (the editor while
    // editing).
    void makeKey();
    // The host's output service runs, or the session holds the output lock.
    bool outputBusy() const;
    // A drag of the image or of its editor moves or resizes the pin.
    bool hasGesture() const;
    // A drag ended (released or put back): a place the window manager chose meanwhile is
    // taken now.
    void gestureEnded();

    // --- Interaction (PinWindowControllerInteraction.cpp) ---
    // Zooms by factor about a global point (y down), between min(m, scale) and 4.
    void scale(double factor, const Point& around);
    void resetScale();
    // The six-item menu at a global point; it never blocks (a nested loop could see the pin
    // closed by its own "关闭").
    void showContextMenu(const QPoint& global);
    QMenu* contextMenu() const;
    // The image window stopped being the active window: drags are put back.
    void windowDidResignKey();

    // --- Editing and suspension (PinWindowControllerEditing.cpp) ---
    static const QString closeDuringOutputMessage;
    void beginEditing();
    void endEditingPresentation();
    bool finishEditing();
    bool finishEditingForSwitch();
    bool beginMovingImage();
    void setTerminationSuspended(bool suspended);
    void toggleEdit();
    void copyPin();
    void savePin();
    void hidePin();
    void closePin();
    struct MoveStart {
        DocumentViewport viewport;
        ToolbarPlacementModel placement;
    };
    const std::optional<MoveStart>& moveStart() const { return m_moveStart; }
    // The quit review's saved text editing of the chrome panel.
    struct SuspendedChrome {
        QPointer<QWidget> responder;
        QPointer<QLineEdit> editor;
        bool editable = false;
        QPointer<QLineEdit> field;
        std::optional<QString> text;
        std::pair<int, int> selection{0, 0}; // start, length
    };
    const SuspendedChrome& suspendedChrome() const { return m_suspendedChrome; }

    // --- Parts ---
    const DocumentViewport& viewport() const { return m_viewport; }
    EditorDocument& document() const { return *m_document; }
    const std::shared_ptr<EditorDocument>& sharedDocument() const { return m_document; }
    EditorHostView* host() const;
    QWidget* contentWindow() const { return m_windowSet->image(); }
    PinContentView* content() const { return m_content; }
    QWidget* chromeWindow() const { return m_windowSet->chrome(); }
    QWidget* borderWindow() const { return m_windowSet->ring(); }
    QWidget* controlsWindow() const { return m_windowSet->strip(); }
    QWidget* scaleWindow() const { return m_windowSet->badge(); }
    PinDecorationView* decoration() const { return m_decoration; }
    PinChromeSurface* controls() const { return m_controls; }
    PinScaleView* scaleLabel() const { return m_scaleLabel; }
    PinActionButton* editButton() const { return m_editButton; }
    PinActionButton* button(int index) const { return m_buttons[size_t(index)]; }
    // Over the ring: it hands on the presses the ring takes, on its resize bands with a compositor,
    // on its border and handles without one.
    PinResizeView* ringInput() const { return m_ringInput; }
    // Where the ring takes the pointer now (its own coordinates); none: where it draws.
    std::optional<QRegion> ringInputRegion() const;

private:
    PinWindowController(std::shared_ptr<EditorDocument> document, EditorHostView* host, DocumentViewport viewport,
                        PinEnvironment environment);
    // --- Wiring (PinWindowControllerWiring.cpp) ---
    void makeWindows();
    void configureControls();
    void wireHost();

    FloatingWindows& windows() const { return *m_environment.windows; }
    Rect contentFrame() const;
    std::optional<DisplayScreen> contentScreen() const;
    // Every window around the image, placed from the viewport; `moveOnly` repaints nothing.
    void layOutAround(bool moveOnly);
    // The window system reported where the image window stands: a place we asked for is
    // already the viewport's; one the window manager chose (a monitor went away) becomes it,
    // and the windows around it follow, unless a drag is under way.
    void imageWindowReported(QPoint topLeft);
    void followImageWindow(QPoint topLeft);
    // Sets the image window where the viewport has it, noting the place asked for.
    void placeImageWindow();
    // The toolbar's panel where the document's placement puts it, while editing.
    void placeChrome();
    // The editor's feedback label, shown, where all of it is seen on the image: clear of the
    // strip, the badge and the toolbar's panel, on the screen. Where the image has no room for
    // it, the message is a notice toast instead.
    void placeFeedback();

    // --- The look (PinWindowControllerLook.cpp) ---
    void showCompositedLook();
    void matchRingTranslucency(bool compositor);
    bool ringCastsShadow() const;
    // Hands the pin's shadow to a window manager that draws it beneath the image window, or
    // takes it back when that ends.
    void handShadowToWindowManager();
    bool ringDrawsSomething() const;
    void setRingShown(bool shown);
    // Without a compositor the toolbar's panel keeps only the toolbar's rounded body: its
    // transparent corners would show black.
    void shapeChromeWindow();

    void orderOutAll(bool close);
    void moved();
    // The toolbar's panel hidden: the pin is no longer edited, or a capture suspends it.
    void hideChrome();
    void showWindow(QWidget* window);
    void startRestoringRender();
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool forwardPanelKey(QKeyEvent* event);
    // Leaving edit mode at the user's request (the edit button, the menu, the editor's exit).
    void leaveEditing();
    // Copy or save through the editor, once the workspace lets this pin act.
    void performOutput(const QString& command);
    void pinMoved(const Size& offset);
    void pinMoveEnded(bool cancelled);
    void setEditButton(bool editing);
    void freezeChrome();
    void thawChrome();
    void updateMouseTransparency();

    std::shared_ptr<EditorDocument> m_document;
    QPointer<EditorHostView> m_host;
    DocumentViewport m_viewport;
    PinEnvironment m_environment;
    QString m_windowPrefix;

    std::unique_ptr<PinWindowSet> m_windowSet;

    PinContentView* m_content = nullptr;
    QWidget* m_chromeContent = nullptr; // holds the toolbar
    PinDecorationView* m_decoration = nullptr;
    PinChromeSurface* m_controls = nullptr;
    PinScaleView* m_scaleLabel = nullptr;
    PinActionButton* m_editButton = nullptr;
    std::array<PinActionButton*, 4> m_buttons{};
    PinResizeView* m_ringInput = nullptr;

    std::optional<MoveStart> m_moveStart;
    SuspendedChrome m_suspendedChrome;
    QPointer<QMenu> m_menu;
    // Where the window manager put the image window, told from where the pin asked it to stand.
    PinPlacementFollower m_placement;

    bool m_requestedVisible = true;
    bool m_placingChrome = false;
    bool m_isDisposed = false;
    // The shadow handed to the window manager, at this pixel ratio.
    bool m_shadowHanded = false;
    double m_shadowRatio = 0;
    bool m_isRestoringVisibility = false;
    QUuid m_visibilityGeneration = QUuid::createUuid();
    // The image's rounded body at the size it was made for.
    mutable QRegion m_body;
    mutable QSize m_bodySize;
};

} // namespace vorlith
