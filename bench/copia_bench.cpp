// Times the folder copy as the program runs it: several threads, a progress reader polling the
// figures ten times a second as the progress window does, and the flush to disk before the
// dated name.   copia_bench ORIGEM DESTINO
#include "copy/copy_types.h"
#include "copy/folder_copy.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

class SemPerguntas : public platform::CopyQuestions {
public:
    platform::FileErrorAnswer AskAboutFile(const std::filesystem::path& file,
                                           const std::string& reason) override {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), reason.c_str());
        return platform::FileErrorAnswer::Cancel;
    }
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "uso: %s ORIGEM DESTINO\n", argv[0]);
        return 2;
    }
    platform::CopyProgress progresso;
    std::atomic<bool> cancelar{false};
    std::atomic<bool> terminou{false};
    SemPerguntas perguntas;
    std::uint64_t leituras = 0;
    const auto inicio = std::chrono::steady_clock::now();
    // When each phase began, as the window would see it.
    double comeco[5] = {0, -1, -1, -1, -1};
    std::thread janela([&] {
        while (!terminou) {
            leituras += progresso.bytes_done.load() + progresso.files_done.load();
            const std::chrono::duration<double> agora = std::chrono::steady_clock::now() - inicio;
            double& fase = comeco[static_cast<int>(progresso.phase.load())];
            if (fase < 0)
                fase = agora.count();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    int codigo = 0;
    try {
        const auto resultado = platform::CopyFolder(argv[1], argv[2], platform::SystemFileOperations(),
                                                    perguntas, progresso, cancelar);
        if (resultado.outcome != platform::CopyOutcome::Complete)
            codigo = 1;
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "%s\n", erro.what());
        codigo = 1;
    }
    const std::chrono::duration<double> tempo = std::chrono::steady_clock::now() - inicio;
    terminou = true;
    janela.join();
    std::fprintf(
        stderr,
        "começos: preparo %.3f s, ligação %.3f s, cópia %.3f s, gravação no disco %.3f s; fim %.3f s\n",
        comeco[1], comeco[2], comeco[3], comeco[4], tempo.count());
    std::printf("%.3f\n", tempo.count());
    return codigo;
}
