// SPDX-License-Identifier: GPL-3.0-or-later
// A TLS stream whose last reference goes in one of its own events, on its I/O thread.

#include "platform/openssl/TlsStream.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace TestFile_platform_openssl_TlsStreamTest {

using Corvelane::Platform::TlsStream;

// The event that ends the stream drops the caller's last reference: the stream is destroyed
// on its own thread, which cannot wait for itself, and is let go to end after that event.
TEST(TlsStream, AnEventDroppingTheLastReferenceEndsTheStreamOnItsOwnThread)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    auto held = std::make_shared<std::shared_ptr<TlsStream>>();
    std::promise<std::thread::id> ended;
    TlsStream::Events events;
    events.ended = [held, &ended](const std::string&, bool) {
        // The stream goes here, inside its own event.
        std::exchange(*held, nullptr).reset();
        ended.set_value(std::this_thread::get_id());
    };
    auto stream = TlsStream::connect("127.0.0.1", ntohs(address.sin_port), std::move(events));
    std::weak_ptr<TlsStream> watch = stream;
    *held = std::move(stream);
    held.reset();

    // A peer that closes before any handshake byte ends the stream.
    const int peer = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ::close(peer);
    EXPECT_NE(ended.get_future().get(), std::this_thread::get_id());
    EXPECT_TRUE(watch.expired());
    ::close(listener);
}

}  // namespace TestFile_platform_openssl_TlsStreamTest
