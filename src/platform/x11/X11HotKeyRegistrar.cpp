/*
 * Registers global hot keys on its own X connection by grabbing key chords on the root window, and
 * reports their presses and releases through `onEvent`. `registerHotKey` converts a chord into X
 * key codes and a modifier mask (X11HotKeyCodes), then grabs every key under each combination of
 * the lock modifiers. `handle` runs from the event watch: a press is matched to a grab and
 * recorded in `m_down`, and the matching release is found through `m_down`. A keyboard or XKB
 * mapping change runs `remap`, which drops every grab, reads the mapping and the Num Lock modifier
 * again, and grabs again. Detectable auto-repeat is switched on when XKB allows it, and only then
 * are XKB map notifications selected.
 */
#include "platform/x11/X11HotKeyRegistrar.h"

#include "platform/x11/X11UserActTime.h"

// xkb.h names a field "explicit"; C++ reads that as the keyword.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>

namespace vorlith {

namespace {

// Caps Lock and Num Lock are added to each grab as extra combinations, and `chordMask` removes
// them from a press's state, so chords fire whatever the lock state is.
constexpr quint16 lockMask = XCB_MOD_MASK_LOCK;
constexpr quint16 chordMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
// This is the error status thrown when a key is unknown or a chord is already held by this
// registrar.
constexpr int badValue = 2;
constexpr quint32 numLockSymbol = 0xff7f;

// XKB requires UseExtension before any other XKB request. The per-client flag is changed and set
// in one request, and the function reports whether the server's reply shows it set.
bool switchOnDetectableAutoRepeat(xcb_connection_t* c)
{
    XcbReply<xcb_xkb_use_extension_reply_t> use(
        xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    if (!use || !use->supported)
        return false;
    constexpr uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    XcbReply<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
        c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
    return flags && (flags->value & flag);
}

// A client that uses XKB gets XKB's map notifications instead of the core MappingNotify.
// Returns the event code they arrive with, 0 without XKB.
uint8_t selectMapNotify(xcb_connection_t* c)
{
    // The cached QueryExtension result also gives the first event code, which all XKB events
    // share.
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
    if (!xkb || !xkb->present)
        return 0;
    constexpr uint16_t mapNotify = XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    xcb_xkb_select_events(c, XCB_XKB_ID_USE_CORE_KBD, mapNotify, 0, mapNotify, 0xffff, 0xffff, nullptr);
    return xkb->first_event;
}

} // namespace

// Returns null when no connection can be opened, so no registrar exists without a server.
std::unique_ptr<X11HotKeyRegistrar> X11HotKeyRegistrar::open()
{
    std::unique_ptr<XcbConnection> connection = XcbConnection::open();
    if (!connection)
        return nullptr;
    return std::unique_ptr<X11HotKeyRegistrar>(new X11HotKeyRegistrar(std::move(connection)));
}

X11HotKeyRegistrar::X11HotKeyRegistrar(std::unique_ptr<XcbConnection> connection)
    : m_connection(std::move(connection)), m_keyCodes(std::make_unique<X11HotKeyCodes>(m_connection->get()))
{
    xcb_connection_t* c = m_connection->get();
    m_detectableAutoRepeat = switchOnDetectableAutoRepeat(c);
    // When detectable auto-repeat is unavailable, `m_xkbEvent` stays 0 and only the core
    // MappingNotify triggers `remap`.
    if (m_detectableAutoRepeat)
        m_xkbEvent = selectMapNotify(c);
    readNumLockMask();
    // The watch is created last, so `handle` never sees an event before the key codes and the Num
    // Lock mask have been read.
    m_watch = std::make_unique<XcbEventWatch>(c, [this](const xcb_generic_event_t& event) { handle(event); });
}

X11HotKeyRegistrar::~X11HotKeyRegistrar()
{
    // The watch is stopped first, so no event reaches `handle` while the grabs are being torn
    // down.
    m_watch.reset();
    for (const auto& [id, grab] : m_grabs)
        ungrabAll(grab.keys, grab.modifiers);
    // Ungrab requests are not checked and would otherwise only sit in the output buffer. Flushing
    // sends them before the connection is closed.
    xcb_flush(m_connection->get());
}

std::vector<quint16> X11HotKeyRegistrar::lockCombinations() const
{
    // With Num Lock on Mod2, for example, this gives four masks: none, Lock, Mod2, and Mod2 |
    // Lock. When Num Lock is not found, or sits on Lock itself, only the first two remain.
    std::vector<quint16> combinations{0, lockMask};
    if (m_numLockMask && m_numLockMask != lockMask) {
        combinations.push_back(m_numLockMask);
        combinations.push_back(quint16(m_numLockMask | lockMask));
    }
    return combinations;
}

// The mask is reset first, so a failure along the way leaves it at 0 rather than at a stale value.
void X11HotKeyRegistrar::readNumLockMask()
{
    xcb_connection_t* c = m_connection->get();
    m_numLockMask = 0;
    // A separate symbol table is used here, because the registrar's table is kept inside
    // X11HotKeyCodes.
    const std::optional<xcb_keycode_t> numLock = [&]() -> std::optional<xcb_keycode_t> {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
        if (!symbols)
            return std::nullopt;
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, numLockSymbol);
        std::optional<xcb_keycode_t> first;
        if (codes && codes[0] != XCB_NO_SYMBOL)
            first = codes[0];
        std::free(codes);
        xcb_key_symbols_free(symbols);
        return first;
    }();
    if (!numLock)
        return;
    XcbReply<xcb_get_modifier_mapping_reply_t> map(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!map)
        return;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
    const int perModifier = map->keycodes_per_modifier;
    // The modifier mapping holds 8 rows of `keycodes_per_modifier` key codes each. Every row that
    // contains the Num Lock key adds its bit, for example row 4 gives 1 << 4.
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            if (codes[modifier * perModifier + i] == *numLock)
                m_numLockMask |= quint16(1u << modifier);
        }
    }
}

int X11HotKeyRegistrar::grab(xcb_keycode_t key, quint16 modifiers)
{
    xcb_connection_t* c = m_connection->get();
    std::vector<xcb_void_cookie_t> cookies;
    for (quint16 locks : lockCombinations()) {
        // Checked requests are used so that a grab another client already holds comes back as an
        // error for that combination.
        cookies.push_back(xcb_grab_key_checked(c, 1, m_connection->root(), uint16_t(modifiers | locks), key,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    // All cookies are read so that no reply stays queued. Only the first error code is kept and
    // returned, and 0 means every combination was grabbed.
    int status = 0;
    for (const xcb_void_cookie_t& cookie : cookies) {
        XcbReply<xcb_generic_error_t> error(xcb_request_check(c, cookie));
        if (error && status == 0)
            status = error->error_code;
    }
    // A combination another client holds stays its own: ungrabbing releases only ours.
    if (status != 0) {
        // All lock combinations of this key are released, including those whose grab succeeded.
        ungrab(key, modifiers);
        xcb_flush(c);
    }
    return status;
}

void X11HotKeyRegistrar::ungrab(xcb_keycode_t key, quint16 modifiers)
{
    for (quint16 locks : lockCombinations())
        xcb_ungrab_key(m_connection->get(), key, m_connection->root(), uint16_t(modifiers | locks));
}

int X11HotKeyRegistrar::grabAll(const std::vector<xcb_keycode_t>& keys, quint16 modifiers)
{
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (const int status = grab(keys[i], modifiers)) {
            // The failing key was already released inside `grab`, so only the keys before it are
            // released here, leaving all or none of the keys grabbed.
            ungrabAll({keys.begin(), keys.begin() + std::ptrdiff_t(i)}, modifiers);
            xcb_flush(m_connection->get());
            return status;
        }
    }
    return 0;
}

void X11HotKeyRegistrar::ungrabAll(const std::vector<xcb_keycode_t>& keys, quint16 modifiers)
{
    for (xcb_keycode_t key : keys)
        ungrab(key, modifiers);
}

void X11HotKeyRegistrar::registerHotKey(const ShortcutSpec& spec, quint32 id)
{
    Q_ASSERT(!m_grabs.contains(id));
    const std::vector<xcb_keycode_t> keys = m_keyCodes->xKeyCodes(spec.keyCode);
    if (keys.empty())
        throw HotKeyRegistrationError(badValue);
    const quint16 modifiers = X11HotKeyCodes::xModifiers(spec.modifiers);
    // A chord is refused when it has the same modifiers as a held grab and shares any X key with
    // it, since one press could not tell the two apart.
    for (const auto& [other, held] : m_grabs) {
        const bool sharesKey = std::find_first_of(held.keys.begin(), held.keys.end(), keys.begin(), keys.end()) != held.keys.end();
        if (sharesKey && held.modifiers == modifiers)
            throw HotKeyRegistrationError(badValue, true);
    }
    // `m_grabs` is updated only after a successful grab, so a throw leaves no record of the failed
    // chord.
    if (const int status = grabAll(keys, modifiers))
        throw HotKeyRegistrationError(status);
    m_grabs[id] = Grab{spec, keys, modifiers};
}

void X11HotKeyRegistrar::unregister(quint32 id)
{
    const auto found = m_grabs.find(id);
    if (found == m_grabs.end())
        return;
    ungrabAll(found->second.keys, found->second.modifiers);
    xcb_flush(m_connection->get());
    m_grabs.erase(found);
    // Presses still in progress for this id are forgotten, so their later releases are ignored.
    std::erase_if(m_down, [id](const auto& entry) { return entry.second == id; });
}

bool X11HotKeyRegistrar::isKeyDown(quint32 keyCode)
{
    const std::vector<xcb_keycode_t> keys = m_keyCodes->xKeyCodes(keyCode);
    if (keys.empty())
        return false;
    xcb_connection_t* c = m_connection->get();
    XcbReply<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    return keymap && std::any_of(keys.begin(), keys.end(), [&](xcb_keycode_t key) {
               // The keymap reply is a bitmap of 256 keys. For example, key 67 is bit 3 of byte 8.
               return keymap->keys[key / 8] & (1u << (key % 8));
           });
}

// When no press is in progress, this falls back to the first key of the code, which is the main
// table's key.
std::optional<quint16> X11HotKeyRegistrar::editorKeyID(quint32 keyCode)
{
    // Of a code's two keys, the one whose press is in progress (it started the capture).
    const std::vector<xcb_keycode_t> keys = m_keyCodes->xKeyCodes(keyCode);
    for (xcb_keycode_t key : keys) {
        if (m_down.contains(key))
            return key;
    }
    return keys.empty() ? std::nullopt : std::optional<quint16>(keys.front());
}

std::optional<quint32> X11HotKeyRegistrar::keyCodeForEditorKeyID(quint16 keyID)
{
    // X key codes fit in 8 bits, so any ID above 255 is not an X key and gives nothing.
    return keyID <= 255 ? m_keyCodes->keyCode(xcb_keycode_t(keyID)) : std::nullopt;
}

QString X11HotKeyRegistrar::keyCharacters(quint16 keyID)
{
    return keyID <= 255 ? m_keyCodes->characters(xcb_keycode_t(keyID)) : QString();
}

QString X11HotKeyRegistrar::keyName(quint16 keyID)
{
    return keyID <= 255 ? m_keyCodes->pcKeyName(xcb_keycode_t(keyID)) : QString();
}

void X11HotKeyRegistrar::remap()
{
    // Grabs are released with the current key lists and Num Lock mask before either is read again.
    // Doing it afterwards would leave the old combinations grabbed.
    for (const auto& [id, grab] : m_grabs)
        ungrabAll(grab.keys, grab.modifiers);
    // The grab ids and their chords are kept across the remap, and only their X key codes are
    // recomputed.
    m_keyCodes->reload();
    readNumLockMask();
    for (auto& [id, grab] : m_grabs) {
        grab.keys = m_keyCodes->xKeyCodes(grab.spec.keyCode);
        // A chord someone else took meanwhile stays off until it is registered again.
        if (grabAll(grab.keys, grab.modifiers) != 0)
            grab.keys.clear();
    }
    // Held presses are dropped, because their key codes may now mean different keys and their
    // releases would not match.
    m_down.clear();
}

void X11HotKeyRegistrar::handle(const xcb_generic_event_t& event)
{
    // Masking 0x7f strips the bit that marks an event sent by another client, so such events are
    // handled the same way.
    switch (event.response_type & 0x7f) {
    case XCB_KEY_PRESS: {
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(&event);
        // Only the four chord modifiers are compared, so a press with Caps Lock or Num Lock on
        // still matches its grab.
        const quint16 modifiers = press->state & chordMask;
        for (const auto& [id, grab] : m_grabs) {
            const bool ours = std::find(grab.keys.begin(), grab.keys.end(), press->detail) != grab.keys.end();
            if (ours && grab.modifiers == modifiers) {
                // The user's act, at the server's time: what it brings forward is activated for it.
                X11UserActTime::record(press->time);
                // Under auto-repeat, a held key sends repeated presses. Each one overwrites this
                // entry and reports `true` again.
                m_down[press->detail] = id;
                if (onEvent)
                    onEvent(id, true);
                return;
            }
        }
        return;
    }
    case XCB_KEY_RELEASE: {
        const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(&event);
        // Only releases of keys whose press matched a grab are reported, and each is reported
        // once.
        const auto down = m_down.find(release->detail);
        if (down == m_down.end())
            return;
        const quint32 id = down->second;
        m_down.erase(down);
        if (onEvent)
            onEvent(id, false);
        return;
    }
    case XCB_MAPPING_NOTIFY:
        // Pointer mapping changes do not affect key grabs and are ignored. Keyboard and modifier
        // changes trigger `remap`.
        if (reinterpret_cast<const xcb_mapping_notify_event_t*>(&event)->request != XCB_MAPPING_POINTER)
            remap();
        return;
    default:
        // XKB's events share one code; the second byte tells which.
        if (m_xkbEvent && event.response_type == m_xkbEvent && event.pad0 == XCB_XKB_MAP_NOTIFY)
            remap();
        return;
    }
}

} // namespace vorlith
