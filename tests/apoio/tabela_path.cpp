/*
 * Creates path.db with the fields of campos_path(), then writes the values into its first record,
 * passing the passwords of senhas_tabelas().
 */
#include "tabela_path.h"

#include "campos_path.h"
#include "senhas_tabelas.h"

void cria_tabela_path(const QString& pasta, const std::vector<engine::FieldAssignment>& valores,
                      const std::optional<std::string>& senha) {
    const std::filesystem::path arquivo = pasta.toStdString() + "/path.db";
    engine::CreateTableFile(arquivo, "path", campos_path(), senha);
    engine::WriteFirstRecord(arquivo, "path", senhas_tabelas(), valores);
}
