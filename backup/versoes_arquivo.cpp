/*
 * Finds the days on which a file's content changed, by comparing its listed checksum from one
 * backup to the next. Checksums A, A, B, absent, B give versions on the first, third and fifth
 * days.
 */
#include "versoes_arquivo.h"

#include <optional>

std::vector<VersaoArquivo> versoes_do_arquivo(const platform::BackupStoreView& destino,
                                              const std::string& relativo) {
    // Oldest first, so each change is met on the day it first appears.
    std::vector<std::string> backups = destino.TrustedBackups();
    std::vector<VersaoArquivo> versoes;
    std::optional<std::string> anterior;
    bool algum_lido = false;
    std::optional<platform::BackupError> falha;
    for (auto backup = backups.rbegin(); backup != backups.rend(); ++backup) {
        std::map<std::string, std::string> listados;
        try {
            listados = destino.ListedChecksums(*backup);
            algum_lido = true;
        } catch (const platform::BackupError& erro) {
            // Kept rather than thrown, since an older or newer list may still be readable. The
            // checksum in `anterior` stays, so the next readable backup is compared with the last
            // one read.
            falha = erro;
            continue;
        }
        const auto achado = listados.find(relativo);
        if (achado == listados.end()) {
            anterior.reset(); // removed that day: a later copy is a version again
            continue;
        }
        if (anterior == achado->second)
            continue;
        anterior = achado->second;
        const platform::BackupStoreView::ListedFile copia = destino.CopyFacts(*backup, relativo);
        versoes.push_back({*backup, copia.size, copia.modified});
    }
    // With no trusted backups there is no failure to throw, and the result is empty.
    if (!algum_lido && falha)
        throw *falha;
    return {versoes.rbegin(), versoes.rend()};
}
