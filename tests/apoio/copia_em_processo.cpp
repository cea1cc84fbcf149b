// Makes a backup in a process of its own, for the tests of what another process or a crash does:
//   copia_em_processo ORIGEM DESTINO lenta
//       prints "copiando" once the first piece is written, then writes a piece a tenth of a
//       second, slow enough to be found at work
//   copia_em_processo ORIGEM DESTINO troca N [sem-troca-atomica]
//       kills itself with SIGKILL, as a power cut would stop it, before the Nth exchange, rename or
//       removal that puts a finished backup in place; with sem-troca-atomica, as on a disk that
//       cannot exchange two folders in one step
//   copia_em_processo ORIGEM DESTINO escrita N
//       kills itself before the Nth piece of a file is written
//   copia_em_processo ORIGEM DESTINO inteira
//       runs to its end, for a test that kills it from outside
//   copia_em_processo --restaura BACKUP DADOS troca|escrita N [sem-troca-atomica]
//       restores the backup folder BACKUP into the data folder DADOS (the data there going to
//       "DADOS.antes-da-restauracao-teste"), killed the same way at the Nth step of its swap or
//       the Nth piece written
// Exits 0 when the backup or the restore completed.
#include "copy/folder_copy.h"
#include "restore/restore_copy.h"
#include "restore/restore_swap.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

class EmProcesso : public platform::FileOperations {
public:
    EmProcesso(std::string modo, long quando, bool troca_atomica)
        : modo_(std::move(modo)), quando_(quando), troca_atomica_(troca_atomica) {}

    void Write(int file, const void* buffer, std::size_t length, std::uint64_t offset) override {
        Passo("escrita");
        FileOperations::Write(file, buffer, length, offset);
        Devagar();
    }
    void Rename(int from_folder, const std::string& from, int to_folder, const std::string& to) override {
        Passo("troca");
        FileOperations::Rename(from_folder, from, to_folder, to);
    }
    void RemoveFolder(int folder, const std::string& name) override {
        Passo("troca");
        FileOperations::RemoveFolder(folder, name);
    }
    bool Exchange(int folder, const std::string& first, const std::string& second) override {
        if (!troca_atomica_)
            return false;
        Passo("troca");
        return FileOperations::Exchange(folder, first, second);
    }

private:
    void Devagar() {
        if (modo_ != "lenta")
            return;
        if (!avisou_.exchange(true)) {
            std::puts("copiando");
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    void Passo(const std::string& qual) {
        if (qual == modo_ && ++vistos_ == quando_)
            std::raise(SIGKILL);
    }

    std::string modo_;
    long quando_;
    bool troca_atomica_;
    std::atomic<long> vistos_{0};
    std::atomic<bool> avisou_{false};
};

class SemPerguntas : public platform::CopyQuestions {
public:
    platform::FileErrorAnswer AskAboutFile(const std::filesystem::path&, const std::string&) override {
        return platform::FileErrorAnswer::Cancel;
    }
};

} // namespace

int restaura(const std::filesystem::path& backup, const std::filesystem::path& dados,
             platform::FileOperations& operacoes) {
    SemPerguntas perguntas;
    platform::CopyProgress progresso;
    std::atomic<bool> cancelar{false};
    const platform::BackupPlace lugar = platform::BackupPlace::Of(backup);
    const platform::BackupStore destino(lugar.folder, platform::BackupStore::Missing::Refuse);
    platform::RestoreSite local(std::filesystem::weakly_canonical(dados), operacoes);
    local.BeginCopy();
    const auto resultado = platform::RestoreCopy(destino, lugar.name, {}, local.Parent(), local.Staging(),
                                                 operacoes, perguntas, progresso, cancelar);
    if (resultado.outcome != platform::CopyOutcome::Complete)
        return 1;
    local.SwapIn(local.Data().filename().string() + ".antes-da-restauracao-teste");
    return 0;
}

int main(int argc, char* argv[]) {
    if (argc > 1 && std::string(argv[1]) == "--restaura") {
        if (argc < 6 || argc > 7)
            return 3;
        EmProcesso operacoes(argv[4], std::strtol(argv[5], nullptr, 10), argc != 7);
        try {
            return restaura(argv[2], argv[3], operacoes);
        } catch (const std::exception& erro) {
            std::fprintf(stderr, "%s\n", erro.what());
            return 2;
        }
    }
    if (argc < 4 || argc > 6)
        return 3;
    EmProcesso operacoes(argv[3], argc > 4 ? std::strtol(argv[4], nullptr, 10) : 0, argc != 6);
    SemPerguntas perguntas;
    platform::CopyProgress progresso;
    std::atomic<bool> cancelar{false};
    try {
        const auto resultado =
            platform::CopyFolder(argv[1], argv[2], operacoes, perguntas, progresso, cancelar);
        return resultado.outcome == platform::CopyOutcome::Complete ? 0 : 1;
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "%s\n", erro.what());
        return 2;
    }
}
