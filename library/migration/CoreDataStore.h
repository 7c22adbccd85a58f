// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The store of the edition before the older SQLite library, read with plain SQL: an SQLite
// file whose tables belong to entities (`Z_PRIMARYKEY`), one table per entity tree ("Track"
// in `ZTRACK`, sub-entities told apart by `Z_ENT`), attributes in `Z`-prefixed columns,
// to-one relations as the target's `Z_PK`, many-to-many relations in `Z_<n>…` join tables.
// The user's file is never opened: a private copy (with its write-ahead log) is read, and
// every table and column name taken from the file is checked against its own catalogue
// before it reaches a statement. Values are bound, never spliced.

#include "platform/sqlite/SqliteConnection.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Data {

// One stored value of an older object.
struct StoreValue {
    enum class Kind { none, integer, real, text, bytes };
    Kind kind = Kind::none;
    std::int64_t integer = 0;
    double real = 0;
    std::string text;  // the text, or the bytes

    bool isNumber() const { return kind == Kind::integer || kind == Kind::real; }
    bool isText() const { return kind == Kind::text; }
    bool isBytes() const { return kind == Kind::bytes; }
    // Numbers as the reading rule wants them; nothing when the value is no number.
    std::optional<std::int32_t> asInt32() const;
    std::optional<std::int64_t> asInt64() const;
    std::optional<double> asDouble() const;
    // A stored date (seconds since 2001-01-01) as whole seconds since 1970, the fraction
    // dropped toward zero; nothing when the value is no number.
    std::optional<std::int64_t> asEpochSeconds() const;
    // The text of a text value; nothing for any other kind.
    std::optional<std::string> asText() const;
    // The bytes of a byte value; nothing for any other kind.
    std::optional<std::string> asBytes() const;
    // Exactly the number 1, as a stored "true" is.
    bool isTrue() const { return kind == Kind::integer && integer == 1; }
};

// One older object: its key, its row and its columns.
struct StoreObject {
    // "x-coredata://<store uuid>/<entity>/p<pk>", as the older preferences name objects.
    std::string key;
    std::int64_t pk = 0;
    std::map<std::string, StoreValue, std::less<>> columns;  // by column name ("ZTITLE")

    // The value of an attribute ("title" is column ZTITLE); an empty value when absent.
    const StoreValue& value(std::string_view attribute) const;
    // The row a to-one relation points at; nothing when it points at none.
    std::optional<std::int64_t> relation(std::string_view name) const;
};

class CoreDataStore {
public:
    // Copies the store at `path` (and its -wal and -shm files) into a private folder and
    // opens the copy. Nothing, with a reason fit for the user's log in `problem`, for a file
    // that is missing, damaged (truncated, not a database) or not such a store.
    static std::unique_ptr<CoreDataStore> open(const std::string& path, std::string& problem);
    ~CoreDataStore();
    CoreDataStore(const CoreDataStore&) = delete;
    CoreDataStore& operator=(const CoreDataStore&) = delete;

    // Whether the store knows the entity and its table exists.
    bool hasEntity(std::string_view entity) const;
    // The objects of the entity and its sub-entities; 0 when unknown or unreadable.
    std::int64_t count(std::string_view entity);
    // Every object of the entity and its sub-entities, by row; nothing when the entity is
    // unknown or its table cannot be read.
    std::optional<std::vector<StoreObject>> fetchAll(std::string_view entity);
    // The object of `entity` in row `pk`; nothing when there is none.
    std::optional<StoreObject> fetchOne(std::string_view entity, std::int64_t pk);
    // The object a to-one relation of `object` points at, in `targetEntity`.
    std::optional<StoreObject> related(const StoreObject& object, std::string_view relation,
                                       std::string_view targetEntity);
    // The keys of the members of a many-to-many relation of `object` (of `entity`) into
    // `targetEntity`, by row; empty when the store holds no such relation.
    std::vector<std::string> relatedKeys(const StoreObject& object, std::string_view entity, std::string_view relation,
                                         std::string_view targetEntity);
    // The objects whose to-one `inverse` points at `object`, among the entities whose table
    // holds every one of `columns` (attribute names) as well: the members of a to-many
    // relation whose entity the store names itself. By row.
    std::vector<StoreObject> membersPointingAt(const StoreObject& object, std::string_view inverse,
                                               const std::vector<std::string>& columns);

private:
    struct Entity {
        std::int64_t number = 0;
        std::string name;
        std::int64_t super = 0;
        std::string table;  // of the root entity; empty when the file has no such table
        std::int64_t rootNumber = 0;
    };
    CoreDataStore() = default;
    bool m_load(std::string& problem);
    const Entity* m_entity(std::string_view name) const;
    // The entity numbers of `entity` and every entity below it.
    std::vector<std::int64_t> m_family(const Entity& entity) const;
    std::vector<std::string> m_columnsOf(const std::string& table) const;
    std::vector<StoreObject> m_select(const Entity& entity, const std::string& where,
                                      const std::vector<std::int64_t>& values);
    std::string m_keyOf(std::int64_t entityNumber, std::int64_t pk) const;

    std::string m_copyFolder;
    Platform::SqliteConnection m_connection;
    std::string m_uuid;
    std::vector<Entity> m_entities;
    std::map<std::string, std::vector<std::string>, std::less<>> m_tableColumns;
};

}  // namespace Corvelane::Data
