// SPDX-License-Identifier: GPL-3.0-or-later
// The device service over TLS against `openssl s_server` on loopback, with a certificate the
// test makes: the record arrives only when that certificate is the one trusted.

#include "audio/devices/OnlineDeviceService.h"
#include "library/db/LibraryDatabase.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

// Runs the device service against a real TLS server, started as a child process for the length of
// one test. The test makes two certificates, puts a record file under a directory laid out like
// the service's paths, and starts the server with the first certificate. It then fetches the same
// record under three trust settings and checks both the result and the library row.
extern char** environ;

namespace Corvelane::Audio {
namespace TestFile_audio_devices_OnlineDeviceServiceTlsTest {
namespace {

std::uint16_t freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero-filled, so the port is 0, which asks the system to pick an unused one; getsockname then
    // reads it back in network byte order.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

bool makeCertificate(const std::string& key, const std::string& cert)
{
    return Corvelane::Testing::runPeer({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                                        "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"})
               .exitStatus == 0;
}

// `openssl s_server -WWW` serving the files under `root` until destroyed.
class TlsFileServer {
public:
    TlsFileServer(const std::string& root, const std::string& key, const std::string& cert)
        : port(freeLoopbackPort())
    {
        // -WWW serves files relative to the current directory, hence the cd. exec replaces the
        // shell with openssl, so the process id kept here is the server's own and the signal in
        // the destructor reaches it. The paths are in single quotes and must not contain one.
        const std::string command = "cd '" + root + "' && exec openssl s_server -quiet -WWW -accept 127.0.0.1:" +
                                    std::to_string(port) + " -key '" + key + "' -cert '" + cert + "'";
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        if (posix_spawn(&m_pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
            m_pid = -1;
        // Ready once it accepts; bounded so that a server that never comes up fails the test.
        for (int tries = 0; m_pid > 0 && tries < 500; ++tries) {
            const int fd = Corvelane::Testing::connectLoopback(port);
            if (fd >= 0) {
                ::close(fd);
                ready = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~TlsFileServer()
    {
        // The guard matters, since kill with -1 would signal every process the user may signal.
        // Waiting afterwards reaps the child and makes sure it has ended before the directory it
        // serves is removed.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    std::uint16_t port;
    bool ready = false;

private:
    pid_t m_pid = -1;
};

TEST(OnlineDeviceServiceTls, TheRecordArrivesOnlyFromTheTrustedCertificate)
{
    Corvelane::Testing::TempDir dir;
    const std::string key = dir.file("key.pem"), cert = dir.file("cert.pem");
    // The second certificate has the same name and address as the first, so only its key and
    // signature set it apart. A refusal therefore comes from trust and not from a host mismatch.
    const std::string otherKey = dir.file("other-key.pem"), otherCert = dir.file("other-cert.pem");
    ASSERT_TRUE(makeCertificate(key, cert));
    ASSERT_TRUE(makeCertificate(otherKey, otherCert));
    const std::filesystem::path root = dir.file("www");
    std::filesystem::create_directories(root / "api" / "device-models");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // server starts.
    std::ofstream(root / "api" / "device-models" / "dac1")
        << R"({"modelId":"dac1","deviceType":"local","manufacturer":"Maker",)"
           R"("deviceModels":[{"modelName":"One","imageUrl":"https://img.example/one.png",)"
           R"("settings":{"bitdepthMaxTo24bit":true}}]})";
    TlsFileServer server(root.string(), key, cert);
    ASSERT_TRUE(server.ready);

    Data::LibraryDatabase db(dir.file("library.sqlite"));
    db.createSchema();
    struct Case {
        const char* name;
        std::string caFile;
        bool fetched;
    };
    // All cases share one library, so the successful one must come last; a row stored earlier
    // would make the later refusals look like fetches.
    const std::vector<Case> cases = {
        {"the system's authorities do not know the test's certificate", "", false},
        {"another certificate trusted instead", otherCert, false},
        {"the server's own certificate trusted", cert, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineDeviceService::Options options;
        // No slash at the end here; the request must still arrive as /api/device-models/dac1, the
        // path of the file written above.
        options.baseUrl = "https://127.0.0.1:" + std::to_string(server.port) + "/api";
        options.caFile = c.caFile;
        const auto record = OnlineDeviceService(options).fetchAndStore("dac1", db);
        EXPECT_EQ(record.has_value(), c.fetched);
        MfrAudioDevice stored;
        stored.database = &db;
        // The row is checked as well as the result, to show that a refused connection stores
        // nothing.
        EXPECT_EQ(stored.loadFromDatabase("dac1"), c.fetched);
        if (c.fetched) {
            ASSERT_EQ(stored.deviceModels.size(), 1u);
            EXPECT_TRUE(stored.deviceModels[0].settings.bitdepthMaxTo24bit);
        }
    }
}

}  // namespace
}  // namespace TestFile_audio_devices_OnlineDeviceServiceTlsTest
}  // namespace Corvelane::Audio
