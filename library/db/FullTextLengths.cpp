#include "library/db/FullTextLengths.h"

#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <algorithm>
#include <iterator>

namespace Corvelane::Data {

namespace {

namespace Code = Platform::SqliteCode;

// Past this many changed rows one read of the whole table is cheaper than a seek for each.
constexpr std::size_t kMostChangedRows = 4096;
// Rowids beyond this (and beyond four per row) would make the array mostly holes.
constexpr std::int64_t kDenseRowids = 1 << 20;
constexpr std::size_t kMostPhrases = 1024;
// The rows of every phrase list together (8 bytes each).
constexpr std::size_t kMostListedRows = 1 << 19;
// Past this many changed rows a count is cheaper to make again than to bring up to date.
constexpr std::size_t kMostLoggedChanges = 64;

std::int64_t otherConnectionsVersion(Platform::SqliteConnection& connection)
{
    auto s = connection.tryCachedStatement("PRAGMA data_version");
    return s && s->stepResult() == Code::Row ? s->columnInt64(0) : -1;
}

}  // namespace

void FullTextLengths::rowChanged(std::int64_t rowid)
{
    if (!m_phrases.empty()) {
        if (m_changeLog.size() >= kMostLoggedChanges)
            m_dropPhrases();
        else
            m_changeLog.push_back(rowid);
    }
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
    m_dropPhrases();
}

void FullTextLengths::m_dropPhrases()
{
    m_phrases.clear();
    m_changeLog.clear();
    m_listedRows = 0;
}

void FullTextLengths::m_clear()
{
    m_lengths.clear();
    m_rows = 0;
    m_changed.clear();
    m_dropPhrases();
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

Platform::SqliteFullTextRank::PhraseHits FullTextLengths::phraseHits(Platform::SqliteConnection& connection,
                                                                    const std::vector<std::string>& keys)
{
    Platform::SqliteFullTextRank::PhraseHits hits(keys.size(), -1);
    if (!m_complete || !m_changed.empty() || connection.inTransaction()) return hits;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto found = m_phrases.find(keys[i]);
        if (found == m_phrases.end()) continue;
        KeptPhrase& kept = found->second;
        if (kept.seen < m_changeLog.size() && !(kept.listed && m_catchUp(connection, keys[i], kept))) {
            m_listedRows -= kept.rows.size();
            m_phrases.erase(found);
            continue;
        }
        hits[i] = kept.hits;
    }
    return hits;
}

bool FullTextLengths::m_catchUp(Platform::SqliteConnection& connection, const std::string& key, KeptPhrase& kept)
{
    std::vector<std::int64_t> changed(m_changeLog.begin() + static_cast<std::ptrdiff_t>(kept.seen), m_changeLog.end());
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    // The rows between the first and last changed one that hold the phrase now; usually a
    // single row, so the phrase's list is read at one place only.
    auto s = connection.tryCachedStatement(
        "SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH ? AND rowid >= ? AND rowid <= ?");
    if (!s) return false;
    s->bindText(1, key).bindInt64(2, changed.front()).bindInt64(3, changed.back());
    std::vector<std::int64_t> holding;
    int code = Code::Row;
    while ((code = s->stepResult()) == Code::Row) {
        const std::int64_t rowid = s->columnInt64(0);
        if (std::binary_search(changed.begin(), changed.end(), rowid)) holding.push_back(rowid);
    }
    if (code != Code::Done) return false;
    std::vector<std::int64_t> unchanged;
    unchanged.reserve(kept.rows.size());
    std::set_difference(kept.rows.begin(), kept.rows.end(), changed.begin(), changed.end(),
                        std::back_inserter(unchanged));
    std::vector<std::int64_t> rows;
    rows.reserve(unchanged.size() + holding.size());
    std::merge(unchanged.begin(), unchanged.end(), holding.begin(), holding.end(), std::back_inserter(rows));
    m_listedRows = m_listedRows - kept.rows.size() + rows.size();
    kept.rows = std::move(rows);
    kept.hits = static_cast<std::int64_t>(kept.rows.size());
    kept.seen = m_changeLog.size();
    return true;
}

void FullTextLengths::keepPhraseHits(const std::vector<std::string>& keys,
                                     const Platform::SqliteFullTextRank::PhraseHits& hits,
                                     Platform::SqliteFullTextRank::PhraseRows* rows)
{
    if (!m_complete || !m_changed.empty() || keys.size() != hits.size()) return;
    // Typing a word searches each of its prefixes: bounded, and cheap to count again.
    if (m_phrases.size() + keys.size() > kMostPhrases) m_dropPhrases();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (hits[i] < 0) continue;
        KeptPhrase& kept = m_phrases[keys[i]];
        // A count phraseHits() gave is current already, and its list is not handed back.
        if (kept.seen == m_changeLog.size() && kept.hits == hits[i] && (kept.listed || !rows)) continue;
        m_listedRows -= kept.rows.size();
        kept = KeptPhrase{hits[i], {}, false, m_changeLog.size()};
        if (!rows || i >= rows->size()) continue;
        std::vector<std::int64_t>& listed = (*rows)[i];
        if (static_cast<std::int64_t>(listed.size()) != hits[i] || m_listedRows + listed.size() > kMostListedRows)
            continue;
        if (!std::is_sorted(listed.begin(), listed.end())) std::sort(listed.begin(), listed.end());
        m_listedRows += listed.size();
        kept.rows = std::move(listed);
        kept.listed = true;
    }
}

Platform::SqliteFullTextRank::Lengths FullTextLengths::view() const
{
    if (!m_complete || !m_changed.empty()) return {};
    return {m_lengths.data(), m_lengths.size(), m_rows};
}

}  // namespace Corvelane::Data
