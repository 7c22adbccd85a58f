// SPDX-License-Identifier: GPL-3.0-or-later
// An HRA login, keep-alive or logout reply, judged as the client judges it.

#include "fuzz/support/FuzzTarget.h"
#include "streaming/hra/HraJson.h"
#include "streaming/hra/HraReplies.h"

using namespace Corvelane;

CORVELANE_FUZZ_TARGET(hra_session)
{
    const Streaming::ReplyDocument document(data, size);
    const Data::JsonValue* root = document.object();
    Streaming::hraReadLoginReply(root);
    Streaming::hraReadKeepAliveReply(root);
    if (root) {
        Streaming::hraStatusIsOk(*root);
        Streaming::hraText(*root, "message");
    }
    return 0;
}
