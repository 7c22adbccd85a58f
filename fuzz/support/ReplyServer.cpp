// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/support/ReplyServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace Corvelane::Fuzz {

namespace {

// Serves the stored reply over TCP from one detached thread, one connection at a time. The
// constructor binds and listens before starting that thread, so port() is valid and connections
// can queue once instance() returns. setReply() and the thread share m_reply under m_mutex; the
// reply is fetched only after the request was read, so it must be set before the client connects.
void setReceiveTimeout(int socket, int seconds)
{
    timeval limit{seconds, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

void sendAll(int socket, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a process-ending SIGPIPE.
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += std::size_t(n);
    }
}

}  // namespace

ReplyServer& ReplyServer::instance()
{
    // Never destroyed: its thread waits in accept() until the program ends.
    static ReplyServer* server = new ReplyServer();
    return *server;
}

ReplyServer::ReplyServer()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port makes bind pick a free one, which getsockname writes back here for m_port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("Cannot start the loopback reply server");
    m_port = ntohs(address.sin_port);
    std::thread([this] { m_serve(); }).detach();
}

void ReplyServer::setReply(std::string reply)
{
    std::lock_guard lock(m_mutex);
    m_reply = std::move(reply);
}

std::string ReplyServer::m_currentReply()
{
    // Returns a copy, so the lock is not held while sending.
    std::lock_guard lock(m_mutex);
    return m_reply;
}

void ReplyServer::m_serve()
{
    for (;;) {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Limits each recv, so a silent client cannot hold the only serving thread forever.
        setReceiveTimeout(client, 2);
        // The whole request head first: closing with unread bytes would reset the
        // connection before the client reads the reply.
        std::string request;
        char buffer[4096];
        // Searching the whole text each time finds a blank line split across two reads.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, std::size_t(n));
        }
        sendAll(client, m_currentReply());
        ::shutdown(client, SHUT_WR);
        while (::recv(client, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(client);
    }
}

}  // namespace Corvelane::Fuzz
