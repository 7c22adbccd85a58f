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
constexpr std::size_t kMostPhrases = 1024;

std::int64_t otherConnectionsVersion(Platform::SqliteConnection& connection)
{
    auto s = connection.tryCachedStatement("PRAGMA data_version");
    return s && s->stepResult() == Code::Row ? s->columnInt64(0) : -1;
}

}  // namespace

void FullTextLengths::rowChanged(std::int64_t rowid)
{
    if (!m_phraseHits.empty()) m_phraseHits.clear();
    // While reading ahead, only rows already read can have gone out of date.
    if (!m_complete && (m_readingFrom < 0 || rowid >= m_readingFrom)) return;
    if (m_changed.size() >= kMostChangedRows) {
        forget();
        return;
    }
    m_changed.push_back(rowid);
}

void FullTextLengths::forget()
{
    m_complete = false;
    m_readingFrom = -1;
    m_changed.clear();
    m_changed.shrink_to_fit();
    m_phraseHits.clear();
}

void FullTextLengths::m_clear()
{
    m_lengths.clear();
    m_rows = 0;
    m_changed.clear();
    m_phraseHits.clear();
}

bool FullTextLengths::refresh(Platform::SqliteConnection& connection)
{
    if (connection.inTransaction()) return false;
    // Another connection's commit goes past the hook. (The file's own data version moves
    // with this connection's writes too; the pragma's only with other connections'.)
    if ((m_complete || m_readingFrom >= 0) && otherConnectionsVersion(connection) != m_dataVersion) forget();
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

bool FullTextLengths::m_storeRecord(std::int64_t rowid, const std::string& record)
{
    int total = 0;
    return Platform::SqliteFullTextRank::recordLength(reinterpret_cast<const unsigned char*>(record.data()),
                                                      static_cast<int>(record.size()), -1, total)
        && m_store(rowid, total);
}

bool FullTextLengths::m_readAll(Platform::SqliteConnection& connection)
{
    m_clear();
    m_readingFrom = -1;
    auto s = connection.tryCachedStatement("SELECT id, sz FROM tracks_fts_docsize");
    if (!s) return false;
    int code = Code::Row;
    while ((code = s->stepResult()) == Code::Row) {
        if (!m_storeRecord(s->columnInt64(0), s->columnBlob(1))) {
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

bool FullTextLengths::readAhead(Platform::SqliteConnection& connection, std::int64_t rows)
{
    if (m_complete || rows <= 0 || connection.inTransaction()) return false;
    const std::int64_t version = otherConnectionsVersion(connection);
    // A new read, or another connection wrote since the last slice: from the start.
    if (m_readingFrom < 0 || version != m_dataVersion) {
        if (m_failedAtChanges == connection.totalChanges()) return false;
        m_clear();
        m_readingFrom = 0;
        m_dataVersion = version;
    }
    auto fail = [&] {
        m_clear();
        m_readingFrom = -1;
        m_failedAtChanges = connection.totalChanges();
        return false;
    };
    auto s = connection.tryCachedStatement("SELECT id, sz FROM tracks_fts_docsize WHERE id >= ? ORDER BY id LIMIT ?");
    if (!s) return fail();
    s->bindInt64(1, m_readingFrom).bindInt64(2, rows);
    std::int64_t read = 0;
    std::int64_t next = m_readingFrom;
    int code = Code::Row;
    while ((code = s->stepResult()) == Code::Row) {
        const std::int64_t rowid = s->columnInt64(0);
        if (!m_storeRecord(rowid, s->columnBlob(1))) return fail();
        next = rowid + 1;
        ++read;
    }
    if (code != Code::Done) return fail();
    if (read < rows) {
        // Rows the hook reported meanwhile are read again by the next refresh().
        m_complete = true;
        m_readingFrom = -1;
        return false;
    }
    m_readingFrom = next;
    return true;
}

Platform::SqliteFullTextRank::PhraseHits FullTextLengths::phraseHits(const std::vector<std::string>& keys) const
{
    Platform::SqliteFullTextRank::PhraseHits hits(keys.size(), -1);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto found = m_phraseHits.find(keys[i]);
        if (found != m_phraseHits.end()) hits[i] = found->second;
    }
    return hits;
}

void FullTextLengths::keepPhraseHits(const std::vector<std::string>& keys,
                                     const Platform::SqliteFullTextRank::PhraseHits& hits)
{
    if (!m_complete || !m_changed.empty() || keys.size() != hits.size()) return;
    // Typing a word searches each of its prefixes: bounded, and cheap to count again.
    if (m_phraseHits.size() + keys.size() > kMostPhrases) m_phraseHits.clear();
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (hits[i] >= 0) m_phraseHits[keys[i]] = hits[i];
}

Platform::SqliteFullTextRank::Lengths FullTextLengths::view() const
{
    if (!m_complete || !m_changed.empty()) return {};
    return {m_lengths.data(), m_lengths.size(), m_rows};
}

}  // namespace Corvelane::Data
