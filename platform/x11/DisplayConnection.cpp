#include "platform/x11/DisplayConnection.h"

#include <xcb/xcb.h>

namespace Corvelane::Platform {

bool xDisplayAnswers()
{
    // A failed connection is still an object to free; its error says why it failed.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = connection && xcb_connection_has_error(connection) == 0;
    if (connection) xcb_disconnect(connection);
    return answers;
}

}  // namespace Corvelane::Platform
