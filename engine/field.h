#pragma once

#include "field_definition.h"

#include <optional>
#include <string>

namespace engine {

class Table;

// A field's value on the record the table opened on: its text, or why the stored value cannot be
// read as the field's type.
struct StoredValue {
    std::optional<std::string> text;
    std::string problem;
};

// A fixed field of a table, bound by name to a column when the table opens. It holds the value
// of the record the table opened on.
class Field {
public:
    Field(const Table& table, FieldDefinition definition);

    const std::string& Name() const { return definition_.name; }
    FieldType Type() const { return definition_.type; }
    // The declared size, or the column's once the table has bound a shorter text column.
    int Size() const { return definition_.size; }

    // The value as text: text as stored, booleans as True or False, integers in decimal, and no
    // value as empty text. Reading a field of a closed table, or one whose stored value does not
    // fit its type, is an error naming the field.
    std::string DisplayText() const;

private:
    friend class Table;

    const Table& table_;
    FieldDefinition definition_;
    StoredValue value_;
};

} // namespace engine
