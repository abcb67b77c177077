/*
 * Translates between the settings file's key codes and the X server's key codes, using a main
 * table and a table of PC keys. Both are searched in that order by `firstEntry`. Each instance
 * keeps the server's key symbol table, and `decide` chooses, from where the server has F1, whether
 * keys are matched by position (evdev + 8) or by their unshifted symbol. `entryOf` and
 * `xKeyCodeOf` apply that choice in the two directions. `reload` must be called after a mapping
 * change so that the symbols and the choice are read again. `find`, `name` and `xModifiers` are
 * static and look only at the main table or at the bits they are given.
 */
#include "platform/x11/X11HotKeyCodes.h"

#include <algorithm>
#include <cstdlib>
#include <span>

namespace vorlith {

namespace {

// For example, evdev 59 (the table's F1) becomes X key code 67.
constexpr quint16 evdevToX = 8;

// Virtual key code, evdev code, key symbol, name. Letters and digits by their US positions.
constexpr X11HotKeyCodes::Key keys[] = {
    {0, 30, 'a', "A"},          {1, 31, 's', "S"},          {2, 32, 'd', "D"},
    {3, 33, 'f', "F"},          {4, 35, 'h', "H"},          {5, 34, 'g', "G"},
    {6, 44, 'z', "Z"},          {7, 45, 'x', "X"},          {8, 46, 'c', "C"},
    {9, 47, 'v', "V"},          {10, 86, 0x3c, "§"},        {11, 48, 'b', "B"},
    {12, 16, 'q', "Q"},         {13, 17, 'w', "W"},         {14, 18, 'e', "E"},
    {15, 19, 'r', "R"},         {16, 21, 'y', "Y"},         {17, 20, 't', "T"},
    {18, 2, '1', "1"},          {19, 3, '2', "2"},          {20, 4, '3', "3"},
    {21, 5, '4', "4"},          {22, 7, '6', "6"},          {23, 6, '5', "5"},
    {24, 13, '=', "="},         {25, 10, '9', "9"},         {26, 8, '7', "7"},
    {27, 12, '-', "-"},         {28, 9, '8', "8"},          {29, 11, '0', "0"},
    {30, 27, ']', "]"},         {31, 24, 'o', "O"},         {32, 22, 'u', "U"},
    {33, 26, '[', "["},         {34, 23, 'i', "I"},         {35, 25, 'p', "P"},
    {36, 28, 0xff0d, "Return"}, {37, 38, 'l', "L"},         {38, 36, 'j', "J"},
    {39, 40, '\'', "'"},        {40, 37, 'k', "K"},         {41, 39, ';', ";"},
    {42, 43, '\\', "\\"},       {43, 51, ',', ","},         {44, 53, '/', "/"},
    {45, 49, 'n', "N"},         {46, 50, 'm', "M"},         {47, 52, '.', "."},
    {48, 15, 0xff09, "Tab"},    {49, 57, ' ', "Space"},     {50, 41, '`', "`"},
    {51, 14, 0xff08, "Delete"}, {53, 1, 0xff1b, "Esc"},     {64, 187, 0xffce, "F17"},
    {65, 83, 0xffae, "Keypad ."}, {67, 55, 0xffaa, "Keypad *"}, {69, 78, 0xffab, "Keypad +"},
    {72, 115, 0x1008ff13, "VolumeUp"}, {73, 114, 0x1008ff11, "VolumeDown"}, {74, 113, 0x1008ff12, "Mute"},
    {75, 98, 0xffaf, "Keypad /"}, {76, 96, 0xff8d, "Enter"}, {78, 74, 0xffad, "Keypad -"},
    {79, 188, 0xffcf, "F18"},   {80, 189, 0xffd0, "F19"},   {81, 117, 0xffbd, "Keypad ="},
    {82, 82, 0xffb0, "Keypad 0"}, {83, 79, 0xffb1, "Keypad 1"}, {84, 80, 0xffb2, "Keypad 2"},
    {85, 81, 0xffb3, "Keypad 3"}, {86, 75, 0xffb4, "Keypad 4"}, {87, 76, 0xffb5, "Keypad 5"},
    {88, 77, 0xffb6, "Keypad 6"}, {89, 71, 0xffb7, "Keypad 7"}, {90, 190, 0xffd1, "F20"},
    {91, 72, 0xffb8, "Keypad 8"}, {92, 73, 0xffb9, "Keypad 9"}, {96, 63, 0xffc2, "F5"},
    {97, 64, 0xffc3, "F6"},     {98, 65, 0xffc4, "F7"},     {99, 61, 0xffc0, "F3"},
    {100, 66, 0xffc5, "F8"},    {101, 67, 0xffc6, "F9"},    {103, 87, 0xffc8, "F11"},
    {105, 183, 0xffca, "F13"},  {106, 186, 0xffcd, "F16"},  {107, 184, 0xffcb, "F14"},
    {109, 68, 0xffc7, "F10"},   {111, 88, 0xffc9, "F12"},   {113, 185, 0xffcc, "F15"},
    {114, 138, 0xff6a, "Help"}, {115, 102, 0xff50, "Home"}, {116, 104, 0xff55, "PageUp"},
    {117, 111, 0xffff, "ForwardDelete"}, {118, 62, 0xffc1, "F4"}, {119, 107, 0xff57, "End"},
    {120, 60, 0xffbf, "F2"},    {121, 109, 0xff56, "PageDown"}, {122, 59, 0xffbe, "F1"},
    {123, 105, 0xff51, "Left"}, {124, 106, 0xff53, "Right"}, {125, 108, 0xff54, "Down"},
    {126, 103, 0xff52, "Up"},
};

// The PC keys in the places of F13, F14, F15, Help and the contextual-menu key.
constexpr X11HotKeyCodes::Key pcKeys[] = {
    {105, 99, 0xff61, "Print"},  {107, 70, 0xff14, "ScrollLock"}, {113, 119, 0xff13, "Pause"},
    {114, 110, 0xff63, "Insert"}, {110, 127, 0xff67, "Menu"},
};

// F1 is the probe key. It is in the main table, so `find` in `decide` always returns an entry.
constexpr quint32 f1KeyCode = 122;

// Both tables, the main one first: a key code's own key comes before the PC key in its place.
constexpr std::span<const X11HotKeyCodes::Key> tables[] = {keys, pcKeys};

// This only works for pointers into the tables: `entryOf` returns such a pointer or null, and null
// falls outside the range.
bool isPCKey(const X11HotKeyCodes::Key* key)
{
    return key >= std::begin(pcKeys) && key < std::end(pcKeys);
}

// Returns the first match with the main table ahead of the PC table. Where a PC key shares its
// settings code with a main key, the main key is tried first.
template <typename Predicate>
const X11HotKeyCodes::Key* firstEntry(Predicate matches)
{
    for (std::span<const X11HotKeyCodes::Key> table : tables) {
        for (const X11HotKeyCodes::Key& key : table) {
            if (matches(key))
                return &key;
        }
    }
    return nullptr;
}

} // namespace

// Searches the main table only, so the PC keys' entries are never returned here and `name` gives
// the main key's name for a shared code.
const X11HotKeyCodes::Key* X11HotKeyCodes::find(quint32 keyCode)
{
    for (const Key& key : keys) {
        if (key.keyCode == keyCode)
            return &key;
    }
    return nullptr;
}

QString X11HotKeyCodes::name(quint32 keyCode)
{
    const Key* key = find(keyCode);
    return key ? QString::fromUtf8(key->name) : QString();
}

// Bits outside the four tested are ignored. For example, 0x300 (command and shift) gives Control |
// Shift, and 0x1000 alone gives Mod4.
quint16 X11HotKeyCodes::xModifiers(quint32 modifiers)
{
    quint16 mask = 0;
    if (modifiers & 0x100) // command
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & 0x200) // shift
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & 0x800) // option
        mask |= XCB_MOD_MASK_1;
    if (modifiers & 0x1000) // control
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// Allocating the symbols can fail and leave `m_symbols` null. `decide` then picks matching by
// position, and the symbol-based paths return nothing.
X11HotKeyCodes::X11HotKeyCodes(xcb_connection_t* connection)
    : m_connection(connection), m_symbols(xcb_key_symbols_alloc(connection))
{
    decide();
}

X11HotKeyCodes::~X11HotKeyCodes()
{
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
}

// The key symbol at F1's evdev position is read from column 0 (unshifted, first group). If it is
// not the table's F1 symbol, the keyboard does not follow evdev positions and keys are matched by
// symbol instead.
void X11HotKeyCodes::decide()
{
    const Key* f1 = find(f1KeyCode);
    m_bySymbol = m_symbols &&
                 xcb_key_symbols_get_keysym(m_symbols, xcb_keycode_t(f1->evdev + evdevToX), 0) != f1->keysym;
}

// The old symbol table is freed before a new one is allocated, because it caches the mapping as it
// was read.
void X11HotKeyCodes::reload()
{
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
    m_symbols = xcb_key_symbols_alloc(m_connection);
    decide();
}

const X11HotKeyCodes::Key* X11HotKeyCodes::entryOf(xcb_keycode_t key) const
{
    // When matching by symbol, a key with no symbol in column 0 matches nothing, even if its
    // position is in the table.
    if (m_bySymbol) {
        const xcb_keysym_t symbol = m_symbols ? xcb_key_symbols_get_keysym(m_symbols, key, 0) : XCB_NO_SYMBOL;
        if (symbol == XCB_NO_SYMBOL)
            return nullptr;
        return firstEntry([symbol](const Key& entry) { return entry.keysym == symbol; });
    }
    // When matching by position, an X key code of 67 matches the entry whose evdev code is 59.
    return firstEntry([key](const Key& entry) { return entry.evdev + evdevToX == key; });
}

std::optional<quint32> X11HotKeyCodes::keyCode(xcb_keycode_t key) const
{
    const Key* entry = entryOf(key);
    return entry ? std::optional<quint32>(entry->keyCode) : std::nullopt;
}

QString X11HotKeyCodes::pcKeyName(xcb_keycode_t key) const
{
    const Key* entry = entryOf(key);
    // This gives a name only when the matched entry comes from the PC table. A key that resolves
    // to a main entry gives an empty string.
    return isPCKey(entry) ? QString::fromUtf8(entry->name) : QString();
}

QString X11HotKeyCodes::characters(xcb_keycode_t key) const
{
    const xcb_keysym_t symbol = m_symbols ? xcb_key_symbols_get_keysym(m_symbols, key, 0) : XCB_NO_SYMBOL;
    char32_t code = 0;
    // Under the X keysym convention, printable Latin-1 keysyms equal their code points, and
    // keysyms from 0x01000100 upward encode the code point plus 0x01000000. For example, keysym
    // 0x010020ac gives U+20AC. Control and function symbols fall outside both ranges and give an
    // empty string.
    if ((symbol >= 0x20 && symbol <= 0x7e) || (symbol >= 0xa0 && symbol <= 0xff))
        code = char32_t(symbol); // Latin-1 symbols are their own characters
    else if (symbol >= 0x01000100 && symbol <= 0x0110ffff)
        code = char32_t(symbol - 0x01000000); // a Unicode symbol
    return code ? QString::fromUcs4(&code, 1) : QString();
}

std::optional<xcb_keycode_t> X11HotKeyCodes::xKeyCodeOf(const Key& key) const
{
    // When matching by position, the X key code is derived without asking the server, so an entry
    // is always found.
    if (!m_bySymbol)
        return xcb_keycode_t(key.evdev + evdevToX);
    // The library returns an allocated list of key codes, ended by XCB_NO_SYMBOL. Only the first
    // is used, and the list is freed on every path, including an empty one.
    xcb_keycode_t* found = m_symbols ? xcb_key_symbols_get_keycode(m_symbols, key.keysym) : nullptr;
    std::optional<xcb_keycode_t> result;
    if (found && found[0] != XCB_NO_SYMBOL)
        result = found[0];
    std::free(found);
    return result;
}

// Both entries of a shared code are collected, the main table first. For example, settings code
// 105 can yield the F13 key's X code and then the Print key's.
std::vector<xcb_keycode_t> X11HotKeyCodes::xKeyCodes(quint32 keyCode) const
{
    std::vector<xcb_keycode_t> result;
    for (std::span<const Key> table : tables) {
        for (const Key& key : table) {
            if (key.keyCode != keyCode)
                continue;
            const std::optional<xcb_keycode_t> x = xKeyCodeOf(key);
            // Two entries that resolve to the same X key are listed once, so that key is grabbed
            // only once.
            if (x && std::find(result.begin(), result.end(), *x) == result.end())
                result.push_back(*x);
        }
    }
    return result;
}

} // namespace vorlith
