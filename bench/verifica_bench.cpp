// Times the verification of a backup as the history window runs it: every file read back from
// the disk and checked against the checksum list.   verifica_bench DESTINO NOME
#include "store/backup_store.h"

#include <chrono>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "uso: %s DESTINO NOME\n", argv[0]);
        return 2;
    }
    platform::VerificationProgress progresso;
    const std::atomic<bool> cancelar{false};
    const auto inicio = std::chrono::steady_clock::now();
    int codigo = 0;
    try {
        if (!platform::BackupStore(argv[1], platform::BackupStore::Missing::Refuse)
                 .Verify(argv[2], progresso, cancelar)
                 .Clean())
            codigo = 1;
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "%s\n", erro.what());
        codigo = 1;
    }
    const std::chrono::duration<double> tempo = std::chrono::steady_clock::now() - inicio;
    std::fprintf(stderr, "%llu arquivos, %llu bytes\n",
                 static_cast<unsigned long long>(progresso.files_done.load()),
                 static_cast<unsigned long long>(progresso.bytes_done.load()));
    std::printf("%.3f\n", tempo.count());
    return codigo;
}
