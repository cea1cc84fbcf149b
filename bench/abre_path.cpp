// How long opening the settings table takes, unprotected and protected with either table
// password (the second one is tried after the first fails, so it costs two key derivations).
#include "campos_path.h"
#include "database.h"
#include "senhas_tabelas.h"
#include "session.h"
#include "table.h"
#include "table_writer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

// Reuses one session and one table object for all the rounds. rodadas must be at least 1, because
// the median is read from the list without a check for an empty one.
double mediana_ms(const std::filesystem::path& pasta, int rodadas) {
    engine::Session sessao("slocal");
    // All the passwords are registered in each case, the unprotected one included, so the cases
    // differ just in how the file was created.
    for (auto& senha : senhas_tabelas())
        sessao.AddPassword(senha);
    engine::Database banco(sessao, "dblocal");
    banco.Directory(pasta);
    engine::Table tabela(banco, "path", campos_path());
    std::vector<double> tempos;
    for (int i = 0; i < rodadas; ++i) {
        const auto inicio = std::chrono::steady_clock::now();
        tabela.Open();
        const auto fim = std::chrono::steady_clock::now();
        // Closed after the second clock reading, so closing is not part of the measured time.
        tabela.Close();
        tempos.push_back(std::chrono::duration<double, std::milli>(fim - inicio).count());
    }
    std::sort(tempos.begin(), tempos.end());
    // With 20 rounds this is index 10, the upper of the two middle values.
    return tempos[tempos.size() / 2];
}

} // namespace

int main() {
    // The process id keeps runs at the same time out of each other's folders.
    const auto raiz = std::filesystem::temp_directory_path() / ("abre_path." + std::to_string(::getpid()));
    const auto senhas = senhas_tabelas();
    const std::vector<std::pair<const char*, std::optional<std::string>>> casos{
        {"sem proteção", std::nullopt}, {"primeira senha", senhas[0]}, {"segunda senha", senhas[1]}};
    std::printf("%-16s %s\n", "tabela path", "Open (mediana de 20)");
    for (const auto& [nome, senha] : casos) {
        const auto pasta = raiz / nome;
        std::filesystem::create_directories(pasta);
        engine::CreateTableFile(pasta / "path.db", "path", campos_path(), senha);
        std::printf("%-16s %8.1f ms\n", nome, mediana_ms(pasta, 20));
    }
    std::filesystem::remove_all(raiz);
}
