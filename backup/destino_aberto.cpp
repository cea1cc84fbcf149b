/*
 * Opens the destination's store on first demand and turns a history line that cannot be written
 * into a sentence for the operator.
 */
#include "destino_aberto.h"

#include "posix/system_reason.h"
#include "relato_copia.h"

platform::BackupStore& DestinoAberto::abre(platform::BackupStore::Missing sem_pasta) {
    // Only the call that opens the store uses sem_pasta; if opening throws, loja_ stays empty and
    // a later call tries again.
    if (!loja_)
        loja_.emplace(pasta_, sem_pasta);
    return *loja_;
}

QString DestinoAberto::registra(const platform::JournalEntry& entrada) {
    try {
        if (loja_)
            loja_->Append(entrada);
        else
            platform::BackupStoreView(pasta_).Append(entrada);
        return {};
    } catch (const std::system_error& erro) {
        // Before opening, a missing path is no news; with the store open, the same error is
        // reported.
        if (!loja_ && erro.code() == std::errc::no_such_file_or_directory)
            return {};
        return QStringLiteral("O histórico de %1 não pôde ser gravado: %2.")
            .arg(entre_aspas(pasta_), QString::fromStdString(platform::SystemReason(erro)));
    }
}
