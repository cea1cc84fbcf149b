/*
 * Creates table files, fills in their first record and changes their password, using a connection
 * of its own for each call. CreateTableFile leaves exactly one record, and WriteFirstRecord
 * updates the record with the lowest rowid, the same one Table::Open reads. Errors leave as
 * exceptions, and both writes of data run inside a transaction.
 */
#include "table_writer.h"

#include "engine_error.h"
#include "posix/quoted.h"
#include "sqlite_connection.h"

namespace engine {

void CreateTableFile(const std::filesystem::path& file, const std::string& table,
                     const std::vector<FieldDefinition>& fields, const std::optional<std::string>& password) {
    std::error_code error;
    if (std::filesystem::exists(file, error))
        throw EngineError("O arquivo " + platform::Quoted(file) + " já existe.");
    std::string columns;
    for (const auto& field : fields)
        columns += (columns.empty() ? "" : ", ") + QuoteIdentifier(field.name) + " " +
                   DescribeType(field.type, field.size);
    SqliteConnection connection(file, SqliteConnection::Mode::Create);
    // SQLCipher needs the key before the first statement that touches the database, so this must
    // stay ahead of Execute.
    if (password)
        connection.Key(*password);
    connection.Execute("BEGIN; CREATE TABLE " + QuoteIdentifier(table) + " (" + columns + "); INSERT INTO " +
                       QuoteIdentifier(table) + " DEFAULT VALUES; COMMIT;");
}

void WriteFirstRecord(const std::filesystem::path& file, const std::string& table,
                      const std::vector<std::string>& passwords, const std::vector<FieldAssignment>& values) {
    // Without values the UPDATE would have an empty SET list, which is not valid SQL.
    if (values.empty())
        return;
    auto connection = SqliteConnection::OpenWithPasswords(file, SqliteConnection::Mode::ReadWrite, passwords);
    const std::string quoted = QuoteIdentifier(table);
    std::string assignments;
    for (const auto& value : values)
        assignments += (assignments.empty() ? "" : ", ") + QuoteIdentifier(value.name) + " = ?";

    // Closing the connection before COMMIT rolls everything back.
    connection.Execute("BEGIN IMMEDIATE");
    // BEGIN IMMEDIATE already holds the write lock, so no other connection can add a record
    // between this count and the INSERT. The INSERT gives the UPDATE a row to change when the
    // table is empty.
    auto records = connection.Prepare("SELECT count(*) FROM " + quoted);
    if (records.Step() && records.ColumnInteger(0) == 0)
        connection.Execute("INSERT INTO " + quoted + " DEFAULT VALUES");
    auto update = connection.Prepare("UPDATE " + quoted + " SET " + assignments +
                                     " WHERE rowid = (SELECT min(rowid) FROM " + quoted + ")");
    for (std::size_t i = 0; i < values.size(); ++i) {
        // SQLite numbers parameters from 1: values[0] fills the first "?". The placeholders were
        // written in the order of values, so the two loops must keep the same order.
        const int parameter = static_cast<int>(i) + 1;
        const FieldValue& value = values[i].value;
        if (const auto* text = std::get_if<std::string>(&value))
            update.BindText(parameter, *text);
        else if (const auto* number = std::get_if<std::int64_t>(&value))
            update.BindInteger(parameter, *number);
        else if (const auto* yes = std::get_if<bool>(&value))
            update.BindInteger(parameter, *yes ? 1 : 0);
        else
            update.BindNull(parameter);
    }
    // Binding changes nothing by itself; this step runs the UPDATE.
    update.Step();
    connection.Execute("COMMIT");
}

void ChangeTablePassword(const std::filesystem::path& file, const std::vector<std::string>& passwords,
                         const std::string& password) {
    auto connection = SqliteConnection::OpenWithPasswords(file, SqliteConnection::Mode::ReadWrite, passwords);
    // OpenWithPasswords tries the file without a key first, so an unprotected file opens unkeyed
    // even when passwords are given, and is refused here.
    if (!connection.Keyed())
        throw EngineError("O arquivo " + platform::Quoted(file) + " não é protegido por senha.");
    connection.Rekey(password);
}

} // namespace engine
