// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/db/FullTextLengths.h"

#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <algorithm>
#include <cctype>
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

FullTextLengths::FullTextLengths() = default;
FullTextLengths::~FullTextLengths() = default;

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
    // The table may have been made anew meanwhile: the probe is made from it again.
    m_probe.reset();
    m_probeRefused = false;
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
    // Counts made before the last changes: those with a list are brought up to date together,
    // over every row changed since the oldest of them (a row unchanged since a count was
    // made holds the phrase now exactly when the list has it).
    std::vector<const std::string*> stale;
    std::size_t oldest = m_changeLog.size();
    for (const std::string& key : keys) {
        auto found = m_phrases.find(key);
        if (found == m_phrases.end() || found->second.seen == m_changeLog.size()) continue;
        if (!found->second.listed) {
            m_phrases.erase(found);
            continue;
        }
        if (std::find_if(stale.begin(), stale.end(), [&](const std::string* k) { return *k == key; }) != stale.end())
            continue;
        stale.push_back(&key);
        oldest = std::min(oldest, found->second.seen);
    }
    if (!stale.empty()) {
        std::vector<std::int64_t> changed(m_changeLog.begin() + static_cast<std::ptrdiff_t>(oldest), m_changeLog.end());
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        std::vector<std::vector<std::int64_t>> holding;
        const bool known = m_rowsHolding(connection, changed, stale, holding);
        for (std::size_t p = 0; p < stale.size(); ++p) {
            auto found = m_phrases.find(*stale[p]);
            KeptPhrase& kept = found->second;
            m_listedRows -= kept.rows.size();
            if (!known) {
                m_phrases.erase(found);
                continue;
            }
            std::vector<std::int64_t> unchanged;
            unchanged.reserve(kept.rows.size());
            std::set_difference(kept.rows.begin(), kept.rows.end(), changed.begin(), changed.end(),
                                std::back_inserter(unchanged));
            std::vector<std::int64_t> rows;
            rows.reserve(unchanged.size() + holding[p].size());
            std::merge(unchanged.begin(), unchanged.end(), holding[p].begin(), holding[p].end(),
                       std::back_inserter(rows));
            m_listedRows += rows.size();
            kept.rows = std::move(rows);
            kept.hits = static_cast<std::int64_t>(kept.rows.size());
            kept.seen = m_changeLog.size();
        }
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto found = m_phrases.find(keys[i]);
        if (found != m_phrases.end() && found->second.seen == m_changeLog.size()) hits[i] = found->second.hits;
    }
    return hits;
}

bool FullTextLengths::m_openProbe(Platform::SqliteConnection& connection)
{
    if (m_probe) return true;
    if (m_probeRefused) return false;
    m_probeRefused = true;
    // The probe is made from the table's own definition, so that it splits text into the
    // same tokens; a table whose content lives elsewhere is not copied.
    std::string definition;
    if (auto s = connection.tryCachedStatement("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = "
                                               "'tracks_fts'");
        s && s->stepResult() == Code::Row)
        definition = s->columnText(0);
    std::string lower = definition;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::size_t using_ = lower.find(" using fts5(");
    if (using_ == std::string::npos || lower.find("content", using_) != std::string::npos) return false;
    int columns = 0;
    if (auto s = connection.tryCachedStatement("SELECT * FROM tracks_fts WHERE rowid = ?"))
        columns = s->columnCount();
    if (columns <= 0) return false;
    auto probe = std::make_unique<Platform::SqliteConnection>();
    if (probe->openInMemory() != Code::Ok) return false;
    if (probe->execIgnoringResult("CREATE VIRTUAL TABLE probe" + definition.substr(using_)) != Code::Ok) return false;
    m_probeInsert = "INSERT INTO probe VALUES (?";
    for (int c = 1; c < columns; ++c) m_probeInsert += ", ?";
    m_probeInsert += ")";
    m_probe = std::move(probe);
    m_probeRefused = false;
    return true;
}

bool FullTextLengths::m_rowsHolding(Platform::SqliteConnection& connection, const std::vector<std::int64_t>& changed,
                                    const std::vector<const std::string*>& keys,
                                    std::vector<std::vector<std::int64_t>>& holding)
{
    holding.assign(keys.size(), {});
    if (!m_openProbe(connection)) return false;
    auto read = connection.tryCachedStatement("SELECT * FROM tracks_fts WHERE rowid = ?");
    auto insert = m_probe->tryCachedStatement(m_probeInsert);
    auto clear = m_probe->tryCachedStatement("DELETE FROM probe");
    auto match = m_probe->tryCachedStatement("SELECT 1 FROM probe WHERE probe MATCH ?");
    if (!read || !insert || !clear || !match) return false;
    for (const std::int64_t rowid : changed) {
        // Emptied before each row, so that a row left by a failed round cannot answer.
        const bool cleared = clear->stepResult() == Code::Done;
        clear->reset();
        if (!cleared) return false;
        read->bindInt64(1, rowid);
        const int code = read->stepResult();
        if (code == Code::Done) {
            // Deleted: it holds nothing.
            read->reset();
            continue;
        }
        if (code != Code::Row) return false;
        for (int c = 0; c < read->columnCount(); ++c) {
            if (read->columnIsNull(c))
                insert->bindNull(c + 1);
            else
                insert->bindText(c + 1, read->columnTextView(c));
        }
        read->reset();
        const bool copied = insert->stepResult() == Code::Done;
        insert->reset();
        if (!copied) return false;
        for (std::size_t p = 0; p < keys.size(); ++p) {
            match->bindText(1, *keys[p]);
            const int found = match->stepResult();
            match->reset();
            if (found == Code::Row)
                holding[p].push_back(rowid);
            else if (found != Code::Done)
                return false;
        }
    }
    return true;
}

Platform::SqliteFullTextRank::PhraseHits FullTextLengths::leastPhraseHits(const std::vector<std::string>& keys) const
{
    Platform::SqliteFullTextRank::PhraseHits hits(keys.size(), -1);
    if (!m_complete) return hits;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto found = m_phrases.find(keys[i]);
        if (found == m_phrases.end()) continue;
        // Every change since the count was kept is in the log (repeats included), and a
        // changed row takes the phrase from one row at most.
        const auto since = static_cast<std::int64_t>(m_changeLog.size() - found->second.seen);
        hits[i] = std::max<std::int64_t>(0, found->second.hits - since);
    }
    return hits;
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
