#pragma once

#include "field.h"
#include "field_definition.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Database;

// A table of a local database: the file <folder>/<name>.db, an SQLCipher database holding one SQL
// table of that name. Opening binds every declared field to a column by name and reads the first
// record, in the order records were added.
class Table {
public:
    Table(Database& database, std::string name, const std::vector<FieldDefinition>& fields);
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const std::string& Name() const { return name_; }
    std::filesystem::path File() const;

    // Opening an open table changes nothing. Opens the database too if needed.
    void Open();
    void Close();
    bool Active() const { return active_; }

    Field& FieldByName(const std::string& name);
    const std::vector<std::unique_ptr<Field>>& Fields() const { return fields_; }

private:
    Database& database_;
    std::string name_;
    std::vector<FieldDefinition> declared_;
    std::vector<std::unique_ptr<Field>> fields_;
    bool active_ = false;
};

} // namespace engine
