/*
 * Opens a table file read-only, matches the declared fields to its SQL columns and copies the
 * first record into the fields. Open first checks the session and the path, then reads the column
 * list and builds the bound definitions together with the SELECT list, and last fetches one row.
 * Results gather in local variables until the final loop moves them into the fields and the table
 * becomes active. The connection ends with Open, so a field read later shows the stored copy, not
 * the file's present content.
 */
#include "table.h"

#include "database.h"
#include "engine_error.h"
#include "posix/quoted.h"
#include "session.h"
#include "sqlite_connection.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>

namespace engine {
namespace {

// Folds A to Z alone, whatever the locale, and leaves other bytes as they are. Accented letters
// therefore keep their case: "CÓDIGO" becomes "cÓdigo" and does not match "código".
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char letter) { return letter >= 'A' && letter <= 'Z' ? letter - 'A' + 'a' : letter; });
    return text;
}

struct Column {
    std::string name;
    std::string declared;
};

// The columns of the SQL table, by lower-case name.
std::map<std::string, Column> ReadColumns(SqliteConnection& connection, const std::string& table) {
    std::map<std::string, Column> columns;
    auto info = connection.Prepare("PRAGMA table_info(" + QuoteIdentifier(table) + ")");
    while (info.Step()) {
        Column column{info.ColumnText(1), info.ColumnText(2)};
        // The key is built from the name before emplace moves the column into the map: std::move
        // by itself moves nothing. The original spelling stays in the value for messages and for
        // the SELECT.
        columns.emplace(Lower(column.name), std::move(column));
    }
    return columns;
}

struct ColumnType {
    FieldType type;
    // Characters for the text types; 0 for Integer and Boolean, where Open does not use it.
    int size;
};

// Reads the common SQL spellings of each kind, in any case: INT, INTEGER, BIGINT, SMALLINT; BOOL,
// BOOLEAN; TEXT, VARCHAR(n), CHARACTER VARYING(n), CHAR(n), CHARACTER(n). Anything else is
// another kind. TEXT has no size of its own, so it takes the declared one.
std::optional<ColumnType> ParseColumnType(const std::string& declared, int declared_size) {
    // Spaces go wherever they stand, so "CHARACTER VARYING (20)" is compared as
    // "charactervarying(20)".
    std::string text;
    for (char letter : Lower(declared))
        if (letter != ' ')
            text += letter;
    for (const char* name : {"int", "integer", "bigint", "smallint"})
        if (text == name)
            return ColumnType{FieldType::Integer, 0};
    if (text == "bool" || text == "boolean")
        return ColumnType{FieldType::Boolean, 0};
    if (text == "text")
        return ColumnType{FieldType::Text, declared_size};
    // The order of the prefixes does not matter: each is matched from the start and includes its
    // parenthesis, so "varchar(20)" cannot be taken for "char(".
    for (const auto& [prefix, type] : {std::pair{std::string("varchar("), FieldType::Text},
                                       std::pair{std::string("charactervarying("), FieldType::Text},
                                       std::pair{std::string("char("), FieldType::FixedText},
                                       std::pair{std::string("character("), FieldType::FixedText}}) {
        if (!text.starts_with(prefix) || !text.ends_with(")"))
            continue;
        // For "varchar(20)", 11 characters with a prefix of 8, this takes 11 - 8 - 1 = 2
        // characters: "20".
        const std::string digits = text.substr(prefix.size(), text.size() - prefix.size() - 1);
        // Six digits at most keep std::stoi within an int. "varchar(10,2)" fails on the comma, and
        // the column then counts as another kind.
        if (digits.empty() || digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
            return std::nullopt;
        return ColumnType{type, std::stoi(digits)};
    }
    return std::nullopt;
}

bool IsText(FieldType type) { return type == FieldType::Text || type == FieldType::FixedText; }

// Text and FixedText stand for each other, so a field declared as one may bind to a column of the
// other. Integer and Boolean match only themselves.
bool SameKind(FieldType declared, FieldType column) {
    return declared == column || (IsText(declared) && IsText(column));
}

// The record's value as the field shows it. A value that does not fit the field's type is kept as
// the problem to report when the field is read: the table belongs to the whole installation, and
// a field this program never reads must not stop it.
StoredValue DisplayValue(const SqliteStatement& record, int column, const FieldDefinition& field,
                         const std::string& table) {
    using Kind = SqliteStatement::Kind;
    // SQLite gives a type to each value, not just to the column, so an integer column can still
    // hold text. The kind is taken before any Column read that may convert the value.
    const Kind kind = record.ColumnKind(column);
    if (kind == Kind::Null)
        return {};
    const auto invalid = [&](const std::string& what) {
        return StoredValue{std::nullopt,
                           "O campo " + field.name + " da tabela " + table + " não contém " + what + "."};
    };
    switch (field.type) {
    case FieldType::Text:
    case FieldType::FixedText:
        // Only a blob is refused; a number stored in a text column is shown as its text.
        if (kind == Kind::Blob)
            return invalid("um texto");
        return {record.ColumnText(column), {}};
    case FieldType::Boolean:
        if (kind != Kind::Integer)
            return invalid("um valor lógico válido");
        // Any integer other than 0 is true: 1, 2 and -1 all give "True".
        return {record.ColumnInteger(column) != 0 ? "True" : "False", {}};
    case FieldType::Integer:
        break;
    }
    const std::int64_t value = record.ColumnInteger(column);
    // Integer fields hold 32 bits, while SQLite stores up to 64: 2147483647 passes and 2147483648
    // becomes a problem.
    if (kind != Kind::Integer || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return invalid("um número inteiro válido");
    return {std::to_string(value), {}};
}

} // namespace

// The declared definitions are kept apart from the fields because Open overwrites the fields' own
// with the sizes found in the file. A second Open thus starts again from the declaration.
Table::Table(Database& database, std::string name, const std::vector<FieldDefinition>& fields)
    : database_(database), name_(std::move(name)), declared_(fields) {
    for (const auto& definition : fields)
        fields_.push_back(std::make_unique<Field>(*this, definition));
}

std::filesystem::path Table::File() const { return database_.Folder() / (name_ + ".db"); }

// Ignores the case of A to Z and returns the first match. It throws for an unknown name, so
// callers have no null to check, and it works whether or not the table is open.
Field& Table::FieldByName(const std::string& name) {
    for (const auto& field : fields_)
        if (Lower(field->Name()) == Lower(name))
            return *field;
    throw EngineError("A tabela " + name_ + " não tem o campo " + name + ".");
}

void Table::Open() {
    if (active_)
        return;
    database_.Open();
    if (database_.GetSession().SessionType() != SessionKind::Local)
        throw EngineError("A tabela " + name_ + " só pode ser aberta num banco de dados local.");
    const std::filesystem::path file = File();
    std::error_code error;
    // With an error code this returns false for a missing path instead of throwing, so that case
    // reaches the message for a file not found.
    if (std::filesystem::is_directory(file, error))
        throw EngineError("A tabela " + name_ + " não pode ser aberta: " + platform::Quoted(file) +
                          " é uma pasta, não um arquivo.");
    // Symbolic links are followed, so a link to a regular file is accepted.
    const auto status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status))
        throw EngineError("A tabela " + name_ + " não foi encontrada: o arquivo " + platform::Quoted(file) +
                          " não existe.");
    // A pipe or a device would hang or mislead the table's reader.
    if (!std::filesystem::is_regular_file(status))
        throw EngineError("A tabela " + name_ + " não pode ser aberta: " + platform::Quoted(file) +
                          " não é um arquivo comum.");

    auto connection = SqliteConnection::OpenWithPasswords(file, SqliteConnection::Mode::ReadOnly,
                                                          database_.GetSession().Passwords());
    const auto columns = ReadColumns(connection, name_);
    // An SQL table has at least one column, so an empty map means the table is not there.
    if (columns.empty())
        throw EngineError("O arquivo " + platform::Quoted(file) + " não contém a tabela " + name_ + ".");

    // Bind every field before changing any, so a failed open leaves the fields as they were.
    std::vector<FieldDefinition> bound;
    std::string selected;
    for (const auto& declared : declared_) {
        // A missing column must be caught here: SQLite may read a double-quoted name that matches
        // no column as a string, and the field would then show its own name. Columns that no field
        // declares are ignored.
        const auto found = columns.find(Lower(declared.name));
        if (found == columns.end())
            throw EngineError("O campo " + declared.name + " não existe na tabela " + name_ + ".");
        const std::string& column_type = found->second.declared;
        const auto type = ParseColumnType(column_type, declared.size);
        if (!type || !SameKind(declared.type, type->type))
            throw EngineError("O campo " + declared.name + " da tabela " + name_ + " foi declarado como " +
                              DescribeType(declared.type, declared.size) + ", mas a coluna é do tipo " +
                              (column_type.empty() ? std::string("indefinido") : column_type) + ".");
        FieldDefinition definition = declared;
        // The column's size wins: a field declared with 30 over VARCHAR(50) gets 50, while over
        // TEXT it keeps 30.
        if (IsText(definition.type))
            definition.size = type->size;
        bound.push_back(definition);
        selected += (selected.empty() ? "" : ", ") + QuoteIdentifier(found->second.name);
    }

    // Created after the connection and so destroyed before it, as a statement must be finalised
    // before its database closes. Result column i belongs to field i, because the list was built
    // in the order of the declarations.
    auto record = connection.Prepare("SELECT " + selected + " FROM " + QuoteIdentifier(name_) +
                                     " ORDER BY rowid LIMIT 1");
    std::vector<StoredValue> values(fields_.size());
    // A table with no records still opens; its fields simply have no value.
    if (record.Step())
        for (std::size_t i = 0; i < fields_.size(); ++i)
            values[i] = DisplayValue(record, static_cast<int>(i), bound[i], name_);

    for (std::size_t i = 0; i < fields_.size(); ++i) {
        fields_[i]->definition_ = bound[i];
        fields_[i]->value_ = values[i];
    }
    active_ = true;
}

// Forgets the values but leaves the bound definitions and the database as they are. Closing a
// closed table does no harm, and the next Open reads the file anew.
void Table::Close() {
    active_ = false;
    for (auto& field : fields_)
        field->value_ = {};
}

} // namespace engine
