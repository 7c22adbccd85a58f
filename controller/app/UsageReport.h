// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The usage report: a description of the library (an identifier the report host issues once
// per library, the system version, which streaming services have stored credentials, a few
// counts and the ten most common genres) sent at start-up to the report host. It is opt-in:
// the host is the user default "UpdateCheckHost", which has no built-in value, and while it
// is empty nothing is sent and no identifier is asked for.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Data {
class LibraryDatabase;
class LibraryPreferences;
}  // namespace Corvelane::Data

namespace Corvelane::Controller {

inline constexpr const char* kUsageReportHostKey = "UpdateCheckHost";
inline constexpr const char* kLastUpdateCheckKey = "LastUpdateCheck";

struct UsageReportContext {
    std::string host;    // host[:port]; empty: nothing is sent
    std::string caFile;  // authorities to trust instead of the system's (tests)
    std::shared_ptr<Data::LibraryDatabase> database;
    std::shared_ptr<Data::LibraryPreferences> preferences;
    std::function<std::size_t()> pairedRemoteCount;
    // How long each request is waited for; a later reply is still taken.
    std::chrono::milliseconds wait{30000};
};

// Whether a report is due: the first start, or more than two days after the last report.
bool usageReportDue(std::int64_t lastCheckSeconds, std::int64_t nowSeconds);

// The start rule: when due, stores the time and sends the report on the pool; with an empty
// host nothing happens and nothing is stored. Main thread.
void startUsageReportIfDue(UsageReportContext context, std::int64_t nowSeconds);

// The report document, compact, its keys in their fixed order. Runs the counts on the
// database thread. Any thread but the database thread.
std::string usageReportDocument(Data::LibraryDatabase& database, const Data::LibraryPreferences& preferences,
                                std::uint64_t uuid, std::size_t pairedRemotes);

// The whole job: asks for an identifier when the library has none, then sends the report.
// Blocks up to twice the wait; reports nothing to the user. Any thread but the main one.
void sendUsageReport(const UsageReportContext& context);

}  // namespace Corvelane::Controller
