/*
 * Builds the lines of a destination's history and adds those of backup attempts. The times,
 * outcome, folder and note are set in one place, and an attempt that has a copy result then adds
 * its figures to them.
 */
#include "registro_tentativa.h"

#include <QDateTime>

namespace {

platform::JournalOutcome resultado_da_copia(platform::CopyOutcome resultado) {
    switch (resultado) {
    case platform::CopyOutcome::Complete:
        return platform::JournalOutcome::Complete;
    case platform::CopyOutcome::Incomplete:
        return platform::JournalOutcome::Incomplete;
    case platform::CopyOutcome::Cancelled:
        break;
    }
    // A cancelled copy leaves the switch for this return, which also covers a value that no case
    // names.
    return platform::JournalOutcome::Cancelled;
}

} // namespace

std::int64_t agora() { return QDateTime::currentSecsSinceEpoch(); }

platform::JournalEntry linha_do_historico(const platform::BackupPlace& lugar, std::int64_t inicio,
                                          platform::JournalOutcome resultado, const std::string& observacao) {
    platform::JournalEntry entrada;
    entrada.start = inicio;
    // The end is the moment of this call, so the line must be built once the work is over.
    entrada.end = agora();
    entrada.outcome = resultado;
    entrada.folder = lugar.Path().string();
    entrada.note = observacao;
    return entrada;
}

QString registra_tentativa(DestinoAberto& destino, const platform::BackupPlace& lugar, std::int64_t inicio,
                           const platform::CopyResult* resultado, const std::string& erro) {
    // A null `resultado` means the attempt stopped with an error: the outcome is Failed, `erro` is
    // the note and the figures keep their initial values.
    platform::JournalEntry entrada = linha_do_historico(
        lugar, inicio,
        resultado != nullptr ? resultado_da_copia(resultado->outcome) : platform::JournalOutcome::Failed,
        erro);
    if (resultado != nullptr) {
        const platform::CopyTotals& totais = resultado->totals;
        entrada.files_copied = totais.files_copied;
        entrada.bytes_copied = totais.bytes_copied;
        entrada.files_linked = totais.files_linked;
        entrada.bytes_linked = totais.bytes_linked;
        entrada.not_copied = totais.left_out;
        // Only the number of changed files is recorded, not their names.
        entrada.changed = resultado->changed.size();
        entrada.backup_id = resultado->backup_id;
    }
    return destino.registra(entrada);
}
