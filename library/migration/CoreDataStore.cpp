// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/migration/CoreDataStore.h"

#include "library/migration/PropertyList.h"
#include "platform/sqlite/SqliteStatement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>

namespace Corvelane::Data {

namespace {

namespace fs = std::filesystem;
using Platform::SqliteStatement;

// SQLite's open flag for a file read and written but never created.
constexpr int kStoreOpenReadWrite = 0x00000002;
// SQLite's column types.
constexpr int kStoreInteger = 1;
constexpr int kStoreFloat = 2;
constexpr int kStoreText = 3;
constexpr int kStoreBlob = 4;

// Names the store gives itself reach our statements only when they are plain identifiers.
bool isStoreIdentifier(std::string_view name)
{
    if (name.empty() || name.size() > 128) return false;
    for (char ch : name)
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_'))
            return false;
    return true;
}

std::string storeColumnOf(std::string_view attribute)
{
    std::string column = "Z";
    for (char ch : attribute) column += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    return column;
}

std::string quotedStoreName(const std::string& name)
{
    return "\"" + name + "\"";
}

const StoreValue& emptyStoreValue()
{
    static const StoreValue none;
    return none;
}

}  // namespace

std::optional<std::int32_t> StoreValue::asInt32() const
{
    const auto wide = asInt64();
    if (!wide) return std::nullopt;
    return static_cast<std::int32_t>(*wide);
}

std::optional<std::int64_t> StoreValue::asInt64() const
{
    if (kind == Kind::integer) return integer;
    if (kind == Kind::real) {
        if (!std::isfinite(real) || std::fabs(real) >= 9.2e18) return std::nullopt;
        return static_cast<std::int64_t>(real);
    }
    return std::nullopt;
}

std::optional<double> StoreValue::asDouble() const
{
    if (kind == Kind::integer) return static_cast<double>(integer);
    if (kind == Kind::real) return real;
    return std::nullopt;
}

std::optional<std::int64_t> StoreValue::asEpochSeconds() const
{
    const auto seconds = asDouble();
    if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
    const double epoch = std::trunc(*seconds + kPlistDateEpoch);
    if (std::fabs(epoch) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(epoch);
}

std::optional<std::string> StoreValue::asText() const
{
    if (kind != Kind::text) return std::nullopt;
    return text;
}

std::optional<std::string> StoreValue::asBytes() const
{
    if (kind != Kind::bytes) return std::nullopt;
    return text;
}

const StoreValue& StoreObject::value(std::string_view attribute) const
{
    const auto found = columns.find(storeColumnOf(attribute));
    return found == columns.end() ? emptyStoreValue() : found->second;
}

std::optional<std::int64_t> StoreObject::relation(std::string_view name) const
{
    const StoreValue& target = value(name);
    if (target.kind != StoreValue::Kind::integer) return std::nullopt;
    return target.integer;
}

std::unique_ptr<CoreDataStore> CoreDataStore::open(const std::string& path, std::string& problem)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        problem = "it is not a file";
        return nullptr;
    }
    std::string pattern = (fs::temp_directory_path(ec) / "corvelane-older-store-XXXXXX").string();
    if (ec || !::mkdtemp(pattern.data())) {
        problem = "no private folder for its copy";
        return nullptr;
    }
    std::unique_ptr<CoreDataStore> store(new CoreDataStore);
    store->m_copyFolder = pattern;
    // The write-ahead log holds commits not yet in the main file: it is copied with it, and
    // only the copy ever sees a checkpoint.
    const fs::path copy = fs::path(pattern) / "store.sqlite";
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const fs::path source = path + suffix;
        if (*suffix && !fs::exists(source, ec)) continue;
        fs::copy_file(source, copy.string() + suffix, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            problem = "it cannot be copied (" + ec.message() + ")";
            return nullptr;
        }
    }
    Platform::sqliteInitialize();
    if (store->m_connection.open(copy.string(), kStoreOpenReadWrite) != Platform::SqliteCode::Ok) {
        problem = "it cannot be opened (" + store->m_connection.errorMessage() + ")";
        return nullptr;
    }
    if (!store->m_load(problem)) return nullptr;
    return store;
}

CoreDataStore::~CoreDataStore()
{
    m_connection.close();
    if (!m_copyFolder.empty()) {
        std::error_code ec;
        fs::remove_all(m_copyFolder, ec);
    }
}

bool CoreDataStore::m_load(std::string& problem)
{
    Platform::SqliteConnection& c = m_connection;
    // The file's own views and triggers are outside data: none of them runs here.
    c.execIgnoringResult("PRAGMA trusted_schema = OFF");
    {
        auto check = SqliteStatement::tryPrepare(c, "PRAGMA quick_check(1)");
        if (!check || !check->step() || check->columnText(0) != "ok") {
            problem = "it is damaged (" + (check ? check->columnText(0) : c.errorMessage()) + ")";
            if (problem == "it is damaged ()") problem = "it is damaged (" + c.errorMessage() + ")";
            return false;
        }
    }
    c.execIgnoringResult("PRAGMA query_only = ON");
    {
        std::set<std::string> tables;
        SqliteStatement all(c, "SELECT name FROM sqlite_master WHERE type = 'table'");
        while (all.step()) tables.insert(all.columnText(0));
        if (!tables.count("Z_PRIMARYKEY") || !tables.count("Z_METADATA")) {
            problem = "it is not a library store of an older edition (no entity tables)";
            return false;
        }
        for (const auto& table : tables)
            if (isStoreIdentifier(table)) m_tableColumns[table] = m_columnsOf(table);
    }
    {
        auto uuid = SqliteStatement::tryPrepare(c, "SELECT Z_UUID FROM Z_METADATA");
        if (!uuid || !uuid->step() || uuid->columnIsNull(0)) {
            problem = "it is not a library store of an older edition (no store identity)";
            return false;
        }
        m_uuid = uuid->columnText(0);
    }
    auto entities = SqliteStatement::tryPrepare(c, "SELECT Z_ENT, Z_NAME, Z_SUPER FROM Z_PRIMARYKEY ORDER BY Z_ENT");
    if (!entities) {
        problem = "it is not a library store of an older edition (" + c.errorMessage() + ")";
        return false;
    }
    while (entities->step()) {
        Entity e;
        e.number = entities->columnInt64(0);
        e.name = entities->columnText(1);
        e.super = entities->columnInt64(2);
        if (isStoreIdentifier(e.name)) m_entities.push_back(e);
    }
    // Each entity lives in its root's table; a chain of parents that never ends at a root
    // (a damaged catalogue) leaves the entity without a table.
    for (Entity& e : m_entities) {
        const Entity* root = &e;
        for (std::size_t hops = 0; root && root->super != 0 && hops <= m_entities.size(); ++hops) {
            const Entity* up = nullptr;
            for (const Entity& candidate : m_entities)
                if (candidate.number == root->super) up = &candidate;
            root = up;
        }
        if (!root || root->super != 0) continue;
        const std::string table = storeColumnOf(root->name);
        if (m_tableColumns.count(table)) {
            e.table = table;
            e.rootNumber = root->number;
        }
    }
    return true;
}

std::vector<std::string> CoreDataStore::m_columnsOf(const std::string& table) const
{
    std::vector<std::string> columns;
    SqliteStatement info(m_connection, "SELECT name FROM pragma_table_info(?)");
    info.bindText(1, table);
    while (info.step()) {
        std::string name = info.columnText(0);
        if (isStoreIdentifier(name)) columns.push_back(std::move(name));
    }
    return columns;
}

const CoreDataStore::Entity* CoreDataStore::m_entity(std::string_view name) const
{
    for (const Entity& e : m_entities)
        if (e.name == name && !e.table.empty()) return &e;
    return nullptr;
}

bool CoreDataStore::hasEntity(std::string_view entity) const
{
    return m_entity(entity) != nullptr;
}

std::vector<std::int64_t> CoreDataStore::m_family(const Entity& entity) const
{
    std::vector<std::int64_t> family{entity.number};
    for (std::size_t at = 0; at < family.size() && family.size() <= m_entities.size(); ++at)
        for (const Entity& e : m_entities)
            if (e.super == family[at] && e.number != entity.number) family.push_back(e.number);
    return family;
}

std::string CoreDataStore::m_keyOf(std::int64_t entityNumber, std::int64_t pk) const
{
    for (const Entity& e : m_entities)
        if (e.number == entityNumber) return "x-coredata://" + m_uuid + "/" + e.name + "/p" + std::to_string(pk);
    return std::string();
}

std::vector<StoreObject> CoreDataStore::m_select(const Entity& entity, const std::string& where,
                                                 const std::vector<std::int64_t>& values)
{
    std::vector<StoreObject> objects;
    const auto& columns = m_tableColumns[entity.table];
    const bool hasEnt = std::find(columns.begin(), columns.end(), "Z_ENT") != columns.end();
    std::string sql = "SELECT * FROM " + quotedStoreName(entity.table) + " WHERE 1";
    const std::vector<std::int64_t> family = m_family(entity);
    if (hasEnt) {
        sql += " AND Z_ENT IN (";
        for (std::size_t i = 0; i < family.size(); ++i) sql += i ? ",?" : "?";
        sql += ")";
    }
    if (!where.empty()) sql += " AND " + where;
    sql += " ORDER BY Z_PK";
    // The same few statements run once per related object: each is prepared once.
    auto select = m_connection.tryCachedStatement(sql);
    if (!select) return objects;
    int index = 1;
    if (hasEnt)
        for (std::int64_t number : family) select->bindInt64(index++, number);
    for (std::int64_t value : values) select->bindInt64(index++, value);
    std::vector<std::string> names;
    for (int i = 0; i < select->columnCount(); ++i) names.push_back(select->columnName(i));
    while (select->stepResult() == Platform::SqliteCode::Row) {
        StoreObject object;
        std::int64_t entityNumber = entity.number;
        for (int i = 0; i < static_cast<int>(names.size()); ++i) {
            StoreValue v;
            switch (select->columnType(i)) {
            case kStoreInteger:
                v.kind = StoreValue::Kind::integer;
                v.integer = select->columnInt64(i);
                break;
            case kStoreFloat:
                v.kind = StoreValue::Kind::real;
                v.real = select->columnDouble(i);
                break;
            case kStoreText:
                v.kind = StoreValue::Kind::text;
                v.text = select->columnText(i);
                break;
            case kStoreBlob:
                v.kind = StoreValue::Kind::bytes;
                v.text = select->columnBlob(i);
                break;
            default:
                break;
            }
            if (names[i] == "Z_PK") object.pk = v.integer;
            if (names[i] == "Z_ENT") entityNumber = v.integer;
            object.columns.emplace(names[i], std::move(v));
        }
        object.key = m_keyOf(entityNumber, object.pk);
        objects.push_back(std::move(object));
    }
    return objects;
}

std::int64_t CoreDataStore::count(std::string_view entityName)
{
    const Entity* entity = m_entity(entityName);
    if (!entity) return 0;
    const auto& columns = m_tableColumns[entity->table];
    const bool hasEnt = std::find(columns.begin(), columns.end(), "Z_ENT") != columns.end();
    std::string sql = "SELECT COUNT(*) FROM " + quotedStoreName(entity->table);
    const std::vector<std::int64_t> family = m_family(*entity);
    if (hasEnt) {
        sql += " WHERE Z_ENT IN (";
        for (std::size_t i = 0; i < family.size(); ++i) sql += i ? ",?" : "?";
        sql += ")";
    }
    auto statement = SqliteStatement::tryPrepare(m_connection, sql);
    if (!statement) return 0;
    if (hasEnt)
        for (std::size_t i = 0; i < family.size(); ++i) statement->bindInt64(static_cast<int>(i) + 1, family[i]);
    return statement->step() ? statement->columnInt64(0) : 0;
}

std::optional<std::vector<StoreObject>> CoreDataStore::fetchAll(std::string_view entityName)
{
    const Entity* entity = m_entity(entityName);
    if (!entity) return std::nullopt;
    return m_select(*entity, std::string(), {});
}

std::optional<StoreObject> CoreDataStore::fetchOne(std::string_view entityName, std::int64_t pk)
{
    const Entity* entity = m_entity(entityName);
    if (!entity) return std::nullopt;
    auto found = m_select(*entity, "Z_PK = ?", {pk});
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

std::optional<StoreObject> CoreDataStore::related(const StoreObject& object, std::string_view relation,
                                                  std::string_view targetEntity)
{
    const auto pk = object.relation(relation);
    if (!pk) return std::nullopt;
    return fetchOne(targetEntity, *pk);
}

std::vector<std::string> CoreDataStore::relatedKeys(const StoreObject& object, std::string_view entityName,
                                                    std::string_view relation, std::string_view targetName)
{
    std::vector<std::string> keys;
    const Entity* source = m_entity(entityName);
    const Entity* target = m_entity(targetName);
    if (!source || !target) return keys;
    // The join table names its target column after the target's entity and the relation,
    // and its source column after the source's entity.
    const std::string targetColumn = "Z_" + std::to_string(target->rootNumber) + storeColumnOf(relation).substr(1);
    const std::string sourcePrefix = "Z_" + std::to_string(source->rootNumber);
    for (const auto& [table, columns] : m_tableColumns) {
        if (table.rfind("Z_", 0) != 0 || std::find(columns.begin(), columns.end(), targetColumn) == columns.end())
            continue;
        std::string sourceColumn;
        for (const auto& column : columns)
            if (column != targetColumn && column.rfind(sourcePrefix, 0) == 0 &&
                column.size() > sourcePrefix.size() && !(column[sourcePrefix.size()] >= '0' && column[sourcePrefix.size()] <= '9'))
                sourceColumn = column;
        if (sourceColumn.empty()) continue;
        auto select = m_connection.tryCachedStatement(
            "SELECT t.Z_PK FROM " + quotedStoreName(table) + " j JOIN " + quotedStoreName(target->table) +
                              " t ON t.Z_PK = j." + quotedStoreName(targetColumn) + " WHERE j." +
                              quotedStoreName(sourceColumn) + " = ? ORDER BY t.Z_PK");
        if (!select) continue;
        select->bindInt64(1, object.pk);
        const auto& targetColumns = m_tableColumns[target->table];
        const bool hasEnt = std::find(targetColumns.begin(), targetColumns.end(), "Z_ENT") != targetColumns.end();
        while (select->step()) {
            std::int64_t entityNumber = target->number;
            if (hasEnt) {
                auto ent = m_connection.tryCachedStatement("SELECT Z_ENT FROM " + quotedStoreName(target->table) +
                                                           " WHERE Z_PK = ?");
                if (ent && ent->bindInt64(1, select->columnInt64(0)).step()) entityNumber = ent->columnInt64(0);
            }
            keys.push_back(m_keyOf(entityNumber, select->columnInt64(0)));
        }
        return keys;
    }
    return keys;
}

std::vector<StoreObject> CoreDataStore::membersPointingAt(const StoreObject& object, std::string_view inverse,
                                                          const std::vector<std::string>& attributes)
{
    std::vector<std::string> needed{storeColumnOf(inverse)};
    for (const auto& attribute : attributes) needed.push_back(storeColumnOf(attribute));
    for (const Entity& entity : m_entities) {
        if (entity.table.empty() || entity.super != 0) continue;
        const auto& columns = m_tableColumns[entity.table];
        bool all = true;
        for (const auto& column : needed)
            all = all && std::find(columns.begin(), columns.end(), column) != columns.end();
        if (all) return m_select(entity, quotedStoreName(needed.front()) + " = ?", {object.pk});
    }
    return {};
}

}  // namespace Corvelane::Data
