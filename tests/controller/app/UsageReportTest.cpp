// SPDX-License-Identifier: GPL-3.0-or-later
// The usage report against a loopback HTTPS stub whose certificate openssl makes for the
// test, and its start rule.

#include "controller/app/UsageReport.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/records/StreamingService.h"
#include "foundation/system/SystemInfo.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/secrets/OwnerOnlySecretFile.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <thread>

namespace Corvelane::Controller {
namespace TestFile_controller_app_UsageReportTest {
namespace {

using namespace std::chrono_literals;
using Testing::runCommand;

// A small Python HTTPS server stands in for the remote service. It takes the certificate, key,
// request log and port file as arguments, binds to port 0 so the system picks a free port, and
// writes that port out only after the listening socket is wrapped in TLS, so a filled port file
// means connections can be accepted. Each POST is logged and flushed before the reply goes out, so
// a client that has its answer can already find its line in the log. Only the exact body
// "action=1" is answered with an identifier, 42; every other body gets "ok".
constexpr const char* kStub = R"PY(
import http.server, ssl, sys, urllib.parse
log = open(sys.argv[3], 'a')
class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', 0))).decode()
        log.write(self.path + '\t' + body + '\t' + urllib.parse.unquote(body) + '\n')
        log.flush()
        reply = b'uuid=42' if body == 'action=1' else b'ok'
        self.send_response(200)
        self.send_header('Content-Length', str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
open(sys.argv[4], 'w').write(str(server.server_address[1]))
server.serve_forever()
)PY";

class UsageReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Util::registerUserDefaults();
        const std::string d = "'" + dir.path().string() + "'";
        // The certificate is self-signed, so the same file can serve as the authority in
        // context.caFile. The client connects by address, hence the IP entry in subjectAltName.
        ASSERT_EQ(runCommand("cd " + d + " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
                                 " -keyout key.pem -out cert.pem -days 1 -subj /CN=127.0.0.1"
                                 " -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1"),
                  0);
        std::ofstream(dir.file("stub.py")) << kStub;
        std::string pid;
        // Python runs in the background with its streams on /dev/null, so the captured output
        // holds only the process id printed by "echo $!".
        ASSERT_EQ(runCommand("cd " + d + " && (/usr/bin/python3 stub.py cert.pem key.pem requests.log port </dev/null "
                                 ">/dev/null 2>&1 & echo $!)",
                             &pid),
                  0);
        m_stubPid = static_cast<pid_t>(std::stol(pid));
        // A loaded machine can take seconds to start python with its TLS module.
        for (int i = 0; i < 6000 && Testing::readFile(dir.file("port")).empty(); ++i) std::this_thread::sleep_for(10ms);
        // After about a minute without a port the test stops here, instead of going on with a host
        // that ends in a bare colon.
        ASSERT_FALSE(Testing::readFile(dir.file("port")).empty());

        secrets = std::make_shared<Platform::OwnerOnlySecretFile>(dir.file("secrets.json"));
        preferences = std::make_shared<Data::LibraryPreferences>(*library.db, secrets);
        context.host = "127.0.0.1:" + Testing::readFile(dir.file("port"));
        context.caFile = dir.file("cert.pem");
        // The deleter does nothing because library.db stays the owner. The context must therefore
        // not outlive the library; members are destroyed in reverse order, so context, declared
        // after library, goes first.
        context.database = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        context.preferences = preferences;
        // This fixed count is what appears as "RemotesPaired":2 in the expected documents.
        context.pairedRemoteCount = [] { return std::size_t{2}; };
        context.wait = 10s;
    }
    void TearDown() override
    {
        // SetUp may have stopped before the id was set, and kill with -1 would signal every
        // process this user may signal.
        if (m_stubPid > 0) ::kill(m_stubPid, SIGTERM);
    }
    // Each request as (path, body as sent, body decoded).
    std::vector<std::vector<std::string>> requests()
    {
        std::vector<std::vector<std::string>> rows;
        // The log is never emptied within a test, so rows accumulate over several sends. A tab or
        // line break in a decoded body would split its row wrongly.
        std::istringstream lines(Testing::readFile(dir.file("requests.log")));
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream parts(line);
            for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
            rows.push_back(fields);
        }
        return rows;
    }

    Testing::TempHome home;
    Testing::TempDir dir;
    Testing::LibraryFile library;
    std::shared_ptr<Platform::OwnerOnlySecretFile> secrets;
    std::shared_ptr<Data::LibraryPreferences> preferences;
    UsageReportContext context;

private:
    pid_t m_stubPid = -1;
};

TEST_F(UsageReportTest, AsksForAnIdentifierOnceThenSendsTheExactDocument)
{
    auto& db = *library.db;
    const auto album = Testing::insertAlbum(db, "Album");
    const auto t1 = Testing::insertTrack(db, "One", album, 0, "1.flac");
    const auto t2 = Testing::insertTrack(db, "Two", album, 0, "2.flac");
    const auto t3 = Testing::insertTrack(db, "Three", album, 0, "3.dsf");
    // Only the first track gets an artist, which leaves the two counted in nbTracksNoArtist.
    Testing::linkTrackArtist(db, t1, Testing::insertArtist(db, "Someone"));
    Testing::execSql(db, "UPDATE albums SET is_album_computed = 0, frontcover_image_id = NULL");
    // The three tracks separate the counters: 96000 Hz at 24 bits is the one high-resolution
    // track, 44100 at 16 counts as neither, and 2822400 at 1 bit counts as DSD but not as
    // high-resolution. The two Jazz tracks add up to 3 + 2 = 5 plays, and the missing genre is
    // reported under an empty name.
    Testing::execSql(db, "UPDATE tracks SET genre = 'Jazz', play_count = 3, sample_rate = 96000, bitdepth = 24 "
                         "WHERE track_id = " + std::to_string(t1));
    Testing::execSql(db, "UPDATE tracks SET genre = 'Jazz', play_count = 2, sample_rate = 44100, bitdepth = 16 "
                         "WHERE track_id = " + std::to_string(t2));
    Testing::execSql(db, "UPDATE tracks SET genre = NULL, play_count = 0, sample_rate = 2822400, bitdepth = 1 "
                         "WHERE track_id = " + std::to_string(t3));
    preferences->setStreamingUsername(Streaming::Service::TIDAL, "listener");
    preferences->setStreamingPassword(Streaming::Service::TIDAL, "secret");
    // A username without a password does not count as a configured service, so only "tidal" is
    // listed.
    preferences->setStreamingUsername(Streaming::Service::Qobuz, "no password");

    sendUsageReport(context);

    // The text is compared whole, so the order of the keys and the spacing matter as much as the
    // values.
    const std::string expected =
        "{\"uuid\":42,\"os\":\"" + Util::osVersionText() +
        "\",\"nbTracks\":3,\"nbAlbums\":1,\"streamingServices\":[\"tidal\"],\"iTunesIntegratedMode\":false,"
        "\"RemotesPaired\":2,\"nbAlbumsNoCover\":1,\"nbAlbumsComputed\":0,\"nbTracksNoArtist\":2,"
        "\"nbTracksHires\":1,\"nbTracksDsd\":1,\"GenresTop10\":[{\"Name\":\"Jazz\",\"NbTracks\":2,\"PlayCount\":5},"
        "{\"Name\":\"\",\"NbTracks\":1,\"PlayCount\":0}]}";
    auto rows = requests();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"/purchasing/checkUpdate.php", "action=1", "action=1"}));
    EXPECT_EQ(rows[1].at(2), "action=2&values=" + expected);
    EXPECT_EQ(rows[1].at(1).find_first_of("{}\":,[] "), std::string::npos) << "sent encoded";
    EXPECT_EQ(preferences->getValue("LibraryUuid"), "42");

    // The identifier is kept: the next report goes out directly.
    sendUsageReport(context);
    rows = requests();
    // Two rows from the first send plus one: a second request for an identifier would make it
    // four.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].at(2), "action=2&values=" + expected);
}

TEST_F(UsageReportTest, AnEmptyLibraryAndNoCredentials)
{
    // The leading number of the stored value is used, here 7, and being usable it saves the
    // identifier request, so a single row is logged.
    preferences->setValue("LibraryUuid", "7 and some words");
    sendUsageReport(context);
    const auto rows = requests();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at(2), "action=2&values={\"uuid\":7,\"os\":\"" + Util::osVersionText() +
                                 "\",\"nbTracks\":0,\"nbAlbums\":0,\"streamingServices\":[],"
                                 "\"iTunesIntegratedMode\":false,\"RemotesPaired\":2,\"nbAlbumsNoCover\":0,"
                                 "\"nbAlbumsComputed\":0,\"nbTracksNoArtist\":0,\"nbTracksHires\":0,"
                                 "\"nbTracksDsd\":0,\"GenresTop10\":[]}");
}

TEST_F(UsageReportTest, AHostWhoseCertificateIsNotTrustedGetsNothing)
{
    context.caFile.clear();  // the system's authorities know nothing of the stub
    sendUsageReport(context);
    // The stub is running and reachable; the handshake fails before any POST is sent, so its log
    // stays empty.
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(preferences->getValue("LibraryUuid"), "");
}

TEST_F(UsageReportTest, WithoutAHostNothingIsSentOrStored)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    // A last check of 0 makes the report due at the time passed below, which leaves the empty host
    // as the only reason not to send.
    Util::UserDefaults::setInteger(kLastUpdateCheckKey, 0);
    context.host.clear();
    startUsageReportIfDue(context, 1'900'000'000);
    sendUsageReport(context);
    // A request that must not happen cannot be waited for, so a stray one gets a moment to reach
    // the log.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(requests().empty());
    // A start that sends nothing must not count as a check, or the next one would be put off by
    // two days.
    EXPECT_EQ(Util::UserDefaults::getInteger(kLastUpdateCheckKey), 0);
    EXPECT_EQ(preferences->getValue("LibraryUuid"), "");
}

TEST(UsageReportRule, StartsOnTheFirstRunAndAfterTwoDays)
{
    const std::int64_t now = 1'900'000'000;
    struct Case {
        std::int64_t last;
        bool due;
    };
    // Two days are 172800 seconds and the limit is exclusive: exactly that age is not yet due, one
    // second more is. Zero and negative times simply lie far enough back to be due.
    for (const Case& c : std::vector<Case>{{0, true},
                                           {-5, true},
                                           {now - 100, false},
                                           {now - 172800, false},
                                           {now - 172801, true},
                                           {now - 30 * 86400, true}})
        EXPECT_EQ(usageReportDue(c.last, now), c.due) << c.last;
}

}  // namespace
}  // namespace TestFile_controller_app_UsageReportTest
}  // namespace Corvelane::Controller
