// SPDX-License-Identifier: GPL-3.0-or-later
// A server's chain is trusted when it leads to an authority of the named file and its first
// certificate names the host; certificates made by openssl for the case.

#include "platform/openssl/CertificateChain.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace TestFile_platform_openssl_CertificateChainTest {

using namespace Corvelane;

TEST(CertificateChain, TrustsOnlyAChainToTheNamedAuthoritiesForItsOwnHost)
{
    Testing::TempDir dir;
    const auto trusted = Testing::makeLoopbackCertificate(dir.path().string(), "trusted");
    const auto other = Testing::makeLoopbackCertificate(dir.path().string(), "other");
    const std::string pem = Testing::readFile(trusted.certificateFile);
    ASSERT_FALSE(pem.empty());
    struct Case {
        std::vector<std::string> chain;
        std::string host;
        std::string caFile;
        bool trusted;
    };
    const std::vector<Case> cases = {
        {{pem}, "127.0.0.1", trusted.certificateFile, true},
        {{pem}, "localhost", trusted.certificateFile, true},
        // Another host, other authorities, the system's alone, nothing that parses.
        {{pem}, "example.org", trusted.certificateFile, false},
        {{pem}, "127.0.0.1", other.certificateFile, false},
        {{pem}, "127.0.0.1", "", false},
        {{pem}, "127.0.0.1", dir.file("missing.pem"), false},
        {{"not a certificate"}, "127.0.0.1", trusted.certificateFile, false},
        {{}, "127.0.0.1", trusted.certificateFile, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Platform::certificateChainTrusted(c.chain, c.host, c.caFile), c.trusted) << c.host << " " << c.caFile;
}

}  // namespace TestFile_platform_openssl_CertificateChainTest
