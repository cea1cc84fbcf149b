#include "registro_tentativa.h"

#include <QDateTime>

namespace {

std::string palavra_do_resultado(platform::CopyOutcome resultado) {
    switch (resultado) {
    case platform::CopyOutcome::Complete:
        return "completo";
    case platform::CopyOutcome::Incomplete:
        return "incompleto";
    case platform::CopyOutcome::Cancelled:
        break;
    }
    return "cancelado";
}

} // namespace

std::int64_t agora() { return QDateTime::currentSecsSinceEpoch(); }

void registra_no_historico(const platform::BackupPlace& lugar, const platform::BackupStore* loja,
                           const platform::JournalEntry& entrada) {
    try {
        if (loja != nullptr)
            platform::AppendToJournal(loja->Records(), entrada);
        else
            platform::AppendToJournal(lugar.folder, entrada);
    } catch (const std::system_error&) {
    }
}

void registra_tentativa(const platform::BackupPlace& lugar, const platform::BackupStore* loja,
                        std::int64_t inicio, const platform::CopyResult* resultado, const std::string& erro) {
    platform::JournalEntry entrada;
    entrada.start = inicio;
    entrada.end = agora();
    entrada.outcome = resultado != nullptr ? palavra_do_resultado(resultado->outcome) : "falhou";
    if (resultado != nullptr) {
        const platform::CopyTotals& totais = resultado->totals;
        entrada.files_copied = totais.files_copied;
        entrada.bytes_copied = totais.bytes_copied;
        entrada.files_linked = totais.files_linked;
        entrada.bytes_linked = totais.bytes_linked;
        entrada.not_copied = totais.left_out;
        entrada.changed = resultado->changed.size();
        entrada.backup_id = resultado->backup_id;
    }
    entrada.folder = lugar.Path().string();
    entrada.error = erro;
    registra_no_historico(lugar, loja, entrada);
}
