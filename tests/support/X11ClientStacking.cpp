/*
 * Reads two bottom-first stacking orders from the test's X server: the window manager's client
 * list, parsed from xprop's text output, and the root window's children, from a direct xcb tree
 * query. Each returns an empty vector when its source gives nothing.
 */
#include "support/X11ClientStacking.h"

#include "platform/x11/XcbConnection.h"
#include "support/X11Environment.h"

#include <QString>

namespace vorlith::test {

std::vector<quint64> clientStacking()
{
    QByteArray out;
    X11Environment::server()->run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")},
                                  &out);
    std::vector<quint64> ids;
    const QString text = QString::fromLatin1(out);
    // xprop prints the property's hex window ids after a '#', separated by commas; with no '#' (no
    // such property, or no output) there is nothing to read.
    const int hash = text.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return ids;
    for (const QString& part : text.mid(hash + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids.push_back(part.trimmed().toULongLong(nullptr, 16));
    return ids;
}

std::vector<quint64> rootStacking()
{
    std::vector<quint64> ids;
    const std::unique_ptr<XcbConnection> x = XcbConnection::open();
    if (!x)
        return ids;
    // One round trip: the tree reply holds the children in the server's stacking order, bottom
    // first.
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x->get(), xcb_query_tree(x->get(), x->root()), nullptr));
    if (!tree)
        return ids;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        ids.push_back(children[i]);
    return ids;
}

} // namespace vorlith::test
