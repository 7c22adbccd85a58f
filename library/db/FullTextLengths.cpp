#include "library/db/FullTextLengths.h"

#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <algorithm>

namespace Corvelane::Data {

namespace {

namespace Code = Platform::SqliteCode;

// Past this many changed rows one read of the whole table is cheaper than a seek for each.
constexpr std::size_t kMostChangedRows = 4096;
// Rowids beyond this (and beyond four per row) would make the array mostly holes.
constexpr std::int64_t kDenseRowids = 1 << 20;

std::int64_t otherConnectionsVersion(Platform::SqliteConnection& connection)
{
    auto s = connection.tryCachedStatement("PRAGMA data_version");
    return s && s->stepResult() == Code::Row ? s->columnInt64(0) : -1;
}

}  // namespace

void FullTextLengths::rowChanged(std::int64_t rowid)
{
    if (!m_complete) return;
    if (m_changed.size() >= kMostChangedRows) {
        forget();
        return;
    }
    m_changed.push_back(rowid);
}

void FullTextLengths::forget()
{
    m_complete = false;
    m_changed.clear();
    m_changed.shrink_to_fit();
}

bool FullTextLengths::refresh(Platform::SqliteConnection& connection)
{
    if (connection.inTransaction()) return false;
    // Another connection's commit goes past the hook. (The file's own data version moves
    // with this connection's writes too; the pragma's only with other connections'.)
    if (m_complete && otherConnectionsVersion(connection) != m_dataVersion) forget();
    if (!m_complete) {
        // A table that could not be read (or is too sparse) is tried again only once the
        // file has changed.
        const std::int64_t changes = connection.totalChanges();
        if (m_failedAtChanges == changes) return false;
        if (m_readAll(connection)) return true;
        m_failedAtChanges = changes;
        return false;
    }
    if (m_changed.empty()) return true;
    auto s = connection.tryCachedStatement("SELECT sz FROM tracks_fts_docsize WHERE id = ?");
    if (!s) return false;
    std::sort(m_changed.begin(), m_changed.end());
    m_changed.erase(std::unique(m_changed.begin(), m_changed.end()), m_changed.end());
    for (const std::int64_t rowid : m_changed) {
        s->bindInt64(1, rowid);
        const int code = s->stepResult();
        std::int32_t length = -1;
        if (code == Code::Row) {
            const std::string record = s->columnBlob(0);
            int total = 0;
            if (!Platform::SqliteFullTextRank::recordLength(reinterpret_cast<const unsigned char*>(record.data()),
                                                           static_cast<int>(record.size()), -1, total)) {
                // A record FTS5 itself would have to measure: not worth an array of exceptions.
                forget();
                return false;
            }
            length = total;
        } else if (code != Code::Done) {
            forget();
            return false;
        }
        s->reset();
        if (!m_store(rowid, length)) {
            forget();
            return false;
        }
    }
    m_changed.clear();
    return true;
}

bool FullTextLengths::m_store(std::int64_t rowid, std::int32_t length)
{
    if (rowid < 0) return false;
    const auto index = static_cast<std::size_t>(rowid);
    if (index >= m_lengths.size()) {
        if (length < 0) return true;
        if (rowid >= std::max(kDenseRowids, 4 * (m_rows + 1))) return false;
        m_lengths.resize(std::max(index + 1, m_lengths.size() + m_lengths.size() / 2), -1);
    }
    std::int32_t& slot = m_lengths[index];
    m_rows += (length >= 0) - (slot >= 0);
    slot = length;
    return true;
}

bool FullTextLengths::m_readAll(Platform::SqliteConnection& connection)
{
    m_lengths.clear();
    m_rows = 0;
    m_changed.clear();
    auto s = connection.tryCachedStatement("SELECT id, sz FROM tracks_fts_docsize");
    if (!s) return false;
    int code = Code::Row;
    while ((code = s->stepResult()) == Code::Row) {
        const std::string record = s->columnBlob(1);
        int total = 0;
        if (!Platform::SqliteFullTextRank::recordLength(reinterpret_cast<const unsigned char*>(record.data()),
                                                       static_cast<int>(record.size()), -1, total)
            || !m_store(s->columnInt64(0), total)) {
            m_lengths.clear();
            return false;
        }
    }
    if (code != Code::Done) {
        m_lengths.clear();
        return false;
    }
    m_complete = true;
    m_dataVersion = otherConnectionsVersion(connection);
    return true;
}

Platform::SqliteFullTextRank::Lengths FullTextLengths::view() const
{
    if (!m_complete || !m_changed.empty()) return {};
    return {m_lengths.data(), m_lengths.size(), m_rows};
}

}  // namespace Corvelane::Data
