/*
 * Gives type names for messages and the text of a field's value. DisplayText depends on the table
 * being active and on the StoredValue held for the field.
 */
#include "field.h"

#include "engine_error.h"
#include "table.h"

namespace engine {

std::string DescribeType(FieldType type, int size) {
    switch (type) {
    case FieldType::Text:
        return "VARCHAR(" + std::to_string(size) + ")";
    case FieldType::FixedText:
        return "CHAR(" + std::to_string(size) + ")";
    case FieldType::Boolean:
        return "BOOLEAN";
    case FieldType::Integer:
        break;
    }
    return "INTEGER";
}

Field::Field(const Table& table, FieldDefinition definition)
    : table_(table), definition_(std::move(definition)) {}

std::string Field::DisplayText() const {
    if (!table_.Active())
        throw EngineError("O campo " + definition_.name + " não pode ser lido: a tabela " + table_.Name() +
                          " está fechada.");
    // A recorded problem is thrown on each read, before `text` is looked at.
    if (!value_.problem.empty())
        throw EngineError(value_.problem);
    return value_.text.value_or(std::string());
}

} // namespace engine
