// Writes encrypted tables of the installation, as the engine makes them, for the restore test's
// benchmark: cria_tabelas PASTA QUANTAS LINHAS_CADA
#include "senhas_tabelas.h"
#include "sqlite_connection.h"

#include <filesystem>
#include <string>

int main(int argc, char* argv[]) {
    if (argc != 4)
        return 2;
    const std::filesystem::path pasta = argv[1];
    std::filesystem::create_directories(pasta);
    // A text that does not begin with a number makes std::stoi throw, which ends the program.
    const int quantas = std::stoi(argv[2]);
    const int linhas = std::stoi(argv[3]);
    for (int tabela = 0; tabela < quantas; ++tabela) {
        engine::SqliteConnection conexao(pasta / ("tabela" + std::to_string(tabela) + ".db"),
                                         engine::SqliteConnection::Mode::Create);
        // The key has to be given before the first statement, so that the table's pages are
        // written encrypted from the start.
        conexao.Key(senhas_tabelas().front());
        conexao.Execute("CREATE TABLE itens (codigo INTEGER PRIMARY KEY, descricao TEXT)");
        // One transaction holds the table's inserts; otherwise SQLite would commit each row by
        // itself, and large tables would take far longer to make.
        conexao.Execute("BEGIN");
        for (int linha = 0; linha < linhas; ++linha)
            conexao.Execute("INSERT INTO itens (descricao) VALUES ('item " + std::to_string(linha) +
                            " de uma tabela de teste com um texto de tamanho médio')");
        conexao.Execute("COMMIT");
    }
    return 0;
}
