// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The logged-in remote fixture whose application support folder (backups, log file) lies
// in the test's own home, with the log set up so refused requests can be read from it.

#include "foundation/log/Log.h"
#include "foundation/system/SystemInfo.h"
#include "tests/remote/routes/LoggedInFixture.h"

namespace Corvelane::Testing {

class SupportFolderFixture : public LoggedInFixture {
protected:
    void SetUp() override
    {
        Util::resetApplicationSupportFolderForTesting();
        if (!Util::isLoggingSetUp()) Util::setUpLogging();
        LoggedInFixture::SetUp();
    }
    void TearDown() override
    {
        LoggedInFixture::TearDown();
        Util::resetApplicationSupportFolderForTesting();
    }
};

}  // namespace Corvelane::Testing
