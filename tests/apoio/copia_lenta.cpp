// Copies a folder slowly, for the tests of one backup at a time per destination: prints
// "copiando" once the first piece is copied, then copies a piece every tenth of a second.
//   copia_lenta ORIGEM DESTINO
#include "folder_copy.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

class CopiaLenta : public platform::FileOperations {
public:
    bool CloneFile(int, int) override { return false; }
    std::uint64_t CopyChunk(int source, int target, std::uint64_t offset, std::uint64_t length) override {
        const std::uint64_t copiados = FileOperations::CopyChunk(source, target, offset, length);
        if (!avisou_.exchange(true)) {
            std::puts("copiando");
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return copiados;
    }

private:
    std::atomic<bool> avisou_{false};
};

class SemPerguntas : public platform::CopyQuestions {
public:
    platform::FileErrorAnswer AskAboutFile(const std::filesystem::path&, const std::string&) override {
        return platform::FileErrorAnswer::Cancel;
    }
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3)
        return 3;
    CopiaLenta operacoes;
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
