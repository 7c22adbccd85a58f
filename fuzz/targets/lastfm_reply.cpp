// SPDX-License-Identifier: GPL-3.0-or-later
// What the Last.fm client reads from outside: a sign-in document of the account service, the
// query a sign-in page returns with, a signing reply split into its delivery, and the queue
// file read back at start.

#include "fuzz/support/FuzzTarget.h"
#include "streaming/lastfm/LastfmClient.h"

#include <cctype>
#include <string>

using namespace Corvelane;
using Streaming::LastfmClient;

CORVELANE_FUZZ_TARGET(lastfm_reply)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    LastfmClient::readSignInDocument(text);
    const std::string token = LastfmClient::tokenFromQuery(text);
    for (const char c : token)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') __builtin_trap();
    if (const auto delivery = LastfmClient::splitSignedAddress(text, {"ws.example", "127.0.0.1:8443"}))
        if (delivery->address.rfind("https://", 0) != 0) __builtin_trap();
    LastfmClient::queueText(LastfmClient::queueFromText(text));
    return 0;
}
