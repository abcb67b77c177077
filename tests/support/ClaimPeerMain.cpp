// Another X client that takes the program's display claim, as any client may: a selection is
// anyone's to own. Usage: claim_peer SELECTION [PUBLISHED_PATH]
// Takes SELECTION (from whoever holds it), with PUBLISHED_PATH, when given, in the property a
// start of the program publishes its socket in; prints "owner <window>" once it owns it, then
// holds it until its standard input closes or it is killed. Requests for the selection are left
// unanswered, as a careless client leaves them.
#include "support/XcbPeer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: claim_peer SELECTION [PUBLISHED_PATH]\n");
        return 2;
    }
    const vorlith::peer::Connection peer = vorlith::peer::connect();
    if (!peer.connection)
        return 1;
    xcb_connection_t* c = peer.connection;
    const xcb_atom_t selection = vorlith::peer::intern(c, argv[1]);
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, peer.screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    if (argc == 3) {
        const xcb_atom_t property = vorlith::peer::intern(c, "VORLITH_INSTANCE_SOCKET");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_STRING, 8, uint32_t(std::strlen(argv[2])),
                            argv[2]);
    }
    xcb_set_selection_owner(c, window, selection, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owns = owner && owner->owner == window;
    std::free(owner);
    if (!owns)
        return 1;
    std::printf("owner %u\n", window);
    std::fflush(stdout);
    return vorlith::peer::serve(c, [](xcb_generic_event_t*) {});
}
