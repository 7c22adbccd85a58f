// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/qobuz/TerminalLoginSheet.h"

#include "foundation/util/Strings.h"
#include "platform/dispatch/Dispatch.h"

#include <mutex>
#include <string>

namespace Corvelane::Streaming {

QobuzClient::WebLoginSheet terminalLoginSheet(std::istream& in, std::ostream& out)
{
    // One sign-in at a time reads the terminal.
    auto terminal = std::make_shared<std::mutex>();
    // A browser of the user's own opens the page: a bearer token never leaves the program.
    return [&in, &out, terminal](const std::string& title, const std::string& address, const std::string& redirectUrl,
                                 const std::string&, std::function<void(bool, const std::string&)> done) {
        Dispatch::runAsync([&in, &out, terminal, title, address, redirectUrl, done = std::move(done)] {
            std::string line;
            {
                std::lock_guard lock(*terminal);
                out << title << "\n"
                    << "Open this address in a browser and sign in:\n"
                    << address << "\n"
                    << "Then paste the address starting with " << redirectUrl << " here:" << std::endl;
                Util::readLine(in, line);
            }
            if (line.empty()) {
                done(false, "Sign-in cancelled");
                return;
            }
            done(true, line);
        });
    };
}

}  // namespace Corvelane::Streaming
