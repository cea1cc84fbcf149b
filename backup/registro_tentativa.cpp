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

QString momento_atual() {
    return QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

void registra_no_historico(const QString& pasta_backups, const platform::JournalEntry& entrada) {
    try {
        platform::AppendToJournal(pasta_backups.toStdString(), entrada);
    } catch (const std::system_error&) {
    }
}

void registra_tentativa(const QString& destino, const QString& inicio, const platform::CopyProgress* figuras,
                        const platform::CopyResult* resultado, const std::string& erro) {
    platform::JournalEntry entrada;
    entrada.start = inicio.toStdString();
    entrada.end = momento_atual().toStdString();
    entrada.outcome = resultado != nullptr ? palavra_do_resultado(resultado->outcome) : "falhou";
    if (resultado != nullptr) {
        entrada.not_copied = resultado->skipped.size() + resultado->not_copied.size();
        entrada.changed = resultado->changed.size();
    }
    if (figuras != nullptr) {
        entrada.files_linked = figuras->files_linked;
        entrada.bytes_linked = figuras->bytes_linked;
        // What was dealt with, less what was linked or left out.
        const std::uint64_t fora = entrada.files_linked + entrada.not_copied;
        entrada.files_copied = figuras->files_done > fora ? figuras->files_done - fora : 0;
        entrada.bytes_copied =
            figuras->bytes_done > figuras->bytes_linked ? figuras->bytes_done - figuras->bytes_linked : 0;
    }
    entrada.folder = destino.toStdString();
    entrada.error = erro;
    registra_no_historico(
        QString::fromStdString(std::filesystem::path(entrada.folder).parent_path().string()), entrada);
}
