// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A new library file with a preferences store over it, and direct access to the rows of
// the preferences table that bypasses the store.

#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace Corvelane::Testing {

class PreferencesTestFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_database = std::make_unique<Data::LibraryDatabase>(m_dir.file("library.sqlite"));
        m_database->createSchema();
        m_preferences = std::make_unique<Data::LibraryPreferences>(*m_database);
    }

    // The stored text of a key; nothing when there is no row.
    std::optional<std::string> row(const std::string& name)
    {
        return m_database->runSync([&]() -> std::optional<std::string> {
            Platform::SqliteStatement statement(m_database->connection(), "SELECT value FROM preferences WHERE name = ?");
            statement.bindText(1, name);
            if (!statement.step()) return std::nullopt;
            return statement.columnText(0);
        });
    }

    void store(const std::string& name, const std::string& value)
    {
        m_database->runSync([&] {
            Platform::SqliteStatement statement(m_database->connection(),
                                                "INSERT OR REPLACE INTO preferences (name, value) VALUES (?, ?)");
            statement.bindText(1, name).bindText(2, value);
            statement.run();
        });
    }

    TempDir m_dir;
    std::unique_ptr<Data::LibraryDatabase> m_database;
    std::unique_ptr<Data::LibraryPreferences> m_preferences;
};

}  // namespace Corvelane::Testing
