#pragma once

#include "field_definition.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace engine {

// A value to store: no value, text, a whole number or a yes/no.
using FieldValue = std::variant<std::monostate, std::string, std::int64_t, bool>;

struct FieldAssignment {
    std::string name;
    FieldValue value;
};

// Writes a new table file holding one SQL table of these fields and one record without values;
// protected with the password when one is given. Fails if the file exists.
void CreateTableFile(const std::filesystem::path& file, const std::string& table,
                     const std::vector<FieldDefinition>& fields, const std::optional<std::string>& password);

// Sets fields of the table's first record, all or none.
void WriteFirstRecord(const std::filesystem::path& file, const std::string& table,
                      const std::vector<std::string>& passwords, const std::vector<FieldAssignment>& values);

// Protects a table file that is already protected with a new password, opening it with any of
// the given ones. Fails for a file without protection: giving it one is a new file's job.
void ChangeTablePassword(const std::filesystem::path& file, const std::vector<std::string>& passwords,
                         const std::string& password);

} // namespace engine
