/*
 * Keeps a registry of our floating top-levels, each with its level, an optional dialog parent and
 * a raise sequence, and sorts them into stacking order, bottom first. Entries whose window pointer
 * has gone null are pruned on add and on raise, and are skipped when read. Raising gives the
 * window a fresh sequence and then does the same for its dialogs and their dialogs, so they stay
 * just above it. Ordering sorts by effective rank, the highest level along the parent chain, and
 * then by sequence.
 */
#include "platform/WindowStackOrder.h"

#include <algorithm>

namespace vorlith {

void WindowStackOrder::prune()
{
    std::erase_if(m_entries, [](const Entry& entry) { return entry.window.isNull(); });
}

WindowStackOrder::Entry* WindowStackOrder::find(const QWidget* window)
{
    for (Entry& entry : m_entries)
        if (entry.window == window)
            return &entry;
    return nullptr;
}

const WindowStackOrder::Entry* WindowStackOrder::find(const QWidget* window) const
{
    for (const Entry& entry : m_entries)
        if (entry.window == window)
            return &entry;
    return nullptr;
}

void WindowStackOrder::add(QWidget* window, WindowLevel level)
{
    addDialog(window, nullptr, level);
}

void WindowStackOrder::addDialog(QWidget* dialog, QWidget* parent, WindowLevel level)
{
    // Drops dead entries so the list does not grow with destroyed windows.
    prune();
    if (!dialog)
        return;
    Entry* entry = find(dialog);
    if (!entry) {
        // A new window takes the next sequence, so it stands above earlier windows of the same
        // effective rank.
        m_entries.push_back({dialog, parent, level, ++m_sequence});
        return;
    }
    // Adding a known window again changes its parent and level but keeps its sequence; only
    // raising moves it up among its equals.
    entry->parent = parent;
    entry->level = level;
}

void WindowStackOrder::setLevel(QWidget* window, WindowLevel level)
{
    // An unknown window is ignored, and a known one keeps its sequence and so its place among
    // equals at the new rank.
    if (Entry* entry = find(window))
        entry->level = level;
}

void WindowStackOrder::raised(QWidget* window)
{
    prune();
    Entry* entry = find(window);
    if (!entry)
        return;
    entry->sequence = ++m_sequence;
    // A dialog follows its parent up, so the parent never covers it. Done breadth-first, so a
    // dialog of a dialog follows too.
    std::vector<const QWidget*> parents{window};
    // Indexes are used because push_back grows the list during the walk. For example, raising P
    // restamps its dialog D and then D's dialog E, each above the one before.
    for (std::size_t i = 0; i < parents.size(); ++i)
        for (Entry& each : m_entries)
            if (each.parent == parents[i] && each.window != window) {
                each.sequence = ++m_sequence;
                parents.push_back(each.window);
            }
}

bool WindowStackOrder::contains(const QWidget* window) const
{
    const Entry* entry = find(window);
    // A dead entry can match only a null pointer, and it counts as absent.
    return entry && entry->window;
}

std::optional<WindowLevel> WindowStackOrder::level(const QWidget* window) const
{
    const Entry* entry = find(window);
    if (!entry || !entry->window)
        return std::nullopt;
    return entry->level;
}

int WindowStackOrder::effectiveRank(const Entry& entry) const
{
    int rank = windowLevel::rank(entry.level);
    // Walk up the dialog chain; a cycle cannot last longer than the number of entries.
    const Entry* current = &entry;
    for (std::size_t hops = 0; current->parent && hops < m_entries.size(); ++hops) {
        const Entry* parent = find(current->parent);
        if (!parent)
            break;
        // A dialog at normal (0) under a pin (3) ranks 3, so it stands among the pins and not
        // beneath them.
        rank = std::max(rank, windowLevel::rank(parent->level));
        current = parent;
    }
    return rank;
}

std::vector<QWidget*> WindowStackOrder::ordered() const
{
    std::vector<const Entry*> live;
    for (const Entry& entry : m_entries)
        if (entry.window)
            live.push_back(&entry);
    // Ties fall back to sequence, so two windows at one rank stand in the order they were raised.
    std::stable_sort(live.begin(), live.end(), [this](const Entry* a, const Entry* b) {
        const int ra = effectiveRank(*a), rb = effectiveRank(*b);
        return ra != rb ? ra < rb : a->sequence < b->sequence;
    });
    std::vector<QWidget*> out;
    out.reserve(live.size());
    for (const Entry* entry : live)
        out.push_back(entry->window);
    return out;
}

} // namespace vorlith
