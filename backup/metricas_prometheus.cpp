/*
 * Turns the state of a destination's backups into Prometheus gauges and writes them to a file for
 * the node exporter. A small builder holds the labels shared by the samples and appends one metric
 * at a time, leaving out those without a value. Absence therefore means "not known", while the two
 * last-success times for backups and sendings use 0 for "never".
 */
#include "metricas_prometheus.h"

#include "posix/file_writing.h"

#include <optional>

namespace {

// A label's value as the text format quotes it.
std::string valor_de_rotulo(const std::string& texto) {
    std::string saida;
    for (const char letra : texto) {
        // A backslash or quote gets a backslash before it and is then appended below, so C:\dados
        // becomes C:\\dados.
        if (letra == '\\' || letra == '"')
            saida += '\\';
        // A line break would end the sample in the middle, so it becomes the two characters \n;
        // the continue keeps the raw one out.
        if (letra == '\n') {
            saida += "\\n";
            continue;
        }
        saida += letra;
    }
    return saida;
}

// Gathers the metrics' text. The labels must come with their values already escaped, since they
// are pasted between the braces as they stand.
class Metricas {
public:
    explicit Metricas(std::string rotulos) : rotulos_(std::move(rotulos)) {}

    // Appends one gauge, or nothing at all, HELP and TYPE included, when it has no value. With
    // 3049 files the sample line reads gerenciador_backup_files{instalacao="...",destino="..."}
    // 3049.
    void gauge(const char* nome, const char* ajuda, std::optional<double> valor) {
        if (!valor)
            return;
        texto_ += std::string("# HELP ") + nome + ' ' + ajuda + "\n# TYPE " + nome + " gauge\n" + nome + '{' +
                  rotulos_ + "} " + numero(*valor) + '\n';
    }
    const std::string& texto() const { return texto_; }

private:
    // The value must fit a long long, as the cast is undefined beyond it. Here 3049.0 gives
    // "3049".
    static std::string numero(double valor) {
        // Whole numbers as such: byte counts and Unix times stay exact.
        if (valor == static_cast<double>(static_cast<long long>(valor)))
            return std::to_string(static_cast<long long>(valor));
        // Fractions come out with six decimals: 0.5 as "0.500000".
        return std::to_string(valor);
    }
    std::string rotulos_;
    std::string texto_;
};

// The end time of a journal entry, or no value, which makes gauge leave the metric out.
std::optional<double> instante(const std::optional<platform::JournalEntry>& entrada) {
    return entrada ? std::optional<double>(static_cast<double>(entrada->end)) : std::nullopt;
}

} // namespace

std::string texto_das_metricas(const platform::BackupStatus& estado, const FigurasDasMetricas& figuras) {
    Metricas metricas("instalacao=\"" + valor_de_rotulo(figuras.instalacao.toStdString()) + "\",destino=\"" +
                      valor_de_rotulo(figuras.destino.string()) + '"');
    // The journal's entry for the newest backup, empty when there is no backup or no entry for it.
    // The conditional makes a temporary, which this reference keeps alive until the function ends.
    // Without an entry, the time of success below falls back to newest_finished.
    const std::optional<platform::JournalEntry>& novo =
        estado.newest.empty() ? std::nullopt : estado.newest_entry;
    // Never a success: 0, so that a rule on its age fires for a destination that never had one.
    metricas.gauge("gerenciador_backup_last_success_timestamp_seconds",
                   "When the newest complete backup ended, in seconds since 1970 (0: none).",
                   estado.newest.empty() ? 0.0
                   : novo                ? static_cast<double>(novo->end)
                                         : static_cast<double>(estado.newest_finished));
    metricas.gauge("gerenciador_backup_last_attempt_timestamp_seconds",
                   "When the last backup attempt ended, whatever its outcome, in seconds since 1970.",
                   instante(estado.last_attempt));
    // The comparison becomes 1 or 0; with no attempt at all the metric is left out rather than
    // reported as a failure.
    metricas.gauge(
        "gerenciador_backup_last_attempt_ok", "1 when the last backup attempt made a complete backup.",
        estado.last_attempt
            ? std::optional<double>(estado.last_attempt->outcome == platform::JournalOutcome::Complete)
            : std::nullopt);
    // These figures exist only in the journal entry. Files and bytes add what was copied to what
    // was linked: 49 copied and 3000 linked make 3049 files, while the new bytes count the copied
    // part alone.
    if (novo) {
        metricas.gauge("gerenciador_backup_files", "Files in the newest complete backup.",
                       static_cast<double>(novo->files_copied + novo->files_linked));
        metricas.gauge("gerenciador_backup_bytes", "Bytes of the files in the newest complete backup.",
                       static_cast<double>(novo->bytes_copied + novo->bytes_linked));
        metricas.gauge(
            "gerenciador_backup_new_bytes",
            "Bytes the newest complete backup wrote (the rest is shared with the backup before it).",
            static_cast<double>(novo->bytes_copied));
        metricas.gauge("gerenciador_backup_duration_seconds", "How long the newest complete backup took.",
                       static_cast<double>(novo->end - novo->start));
    }
    // Without an off-site repository the metric is absent, so a rule on its 0 does not fire for
    // installations that have none.
    if (figuras.com_copia_externa)
        metricas.gauge(
            "gerenciador_backup_offsite_last_success_timestamp_seconds",
            "When the last complete sending to the off-site copy ended, in seconds since 1970 (0: none).",
            estado.last_offsite_sent ? static_cast<double>(estado.last_offsite_sent->end) : 0.0);
    const auto verificacao = estado.last_verification;
    // A cancelled verification proves nothing either way, so it gives no metric. Of the other
    // outcomes, only VerificationPassed gives 1.
    if (verificacao && verificacao->outcome != platform::JournalOutcome::VerificationCancelled)
        metricas.gauge("gerenciador_backup_last_verification_ok",
                       "1 when the last verification of the newest backup found no defect.",
                       verificacao->outcome == platform::JournalOutcome::VerificationPassed);
    metricas.gauge("gerenciador_backup_last_restore_test_timestamp_seconds",
                   "When the last restore test ended, in seconds since 1970.",
                   instante(estado.last_restore_test));
    metricas.gauge("gerenciador_backup_last_restore_test_ok", "1 when the last restore test passed.",
                   estado.last_restore_test
                       ? std::optional<double>(estado.last_restore_test->outcome ==
                                               platform::JournalOutcome::RestoreTestPassed)
                       : std::nullopt);
    // One only when all three hold: no absent disk, no unreadable folder and no missing folder.
    metricas.gauge("gerenciador_backup_destination_disk_present",
                   "0 when the destination's backup disk is not plugged in, or its folder cannot be read.",
                   estado.absent_disk.empty() && estado.unreadable.empty() && !estado.folder_missing);
    // Unknown space leaves both figures out, since a 0 would look like a full disk.
    if (figuras.espaco.known) {
        metricas.gauge("gerenciador_backup_destination_free_bytes",
                       "Bytes free for backups on the destination's disk.",
                       static_cast<double>(figuras.espaco.available));
        metricas.gauge("gerenciador_backup_destination_size_bytes", "Size of the destination's disk.",
                       static_cast<double>(figuras.espaco.size));
    }
    return metricas.texto();
}

// The name within `pasta` is fixed, so a new writing takes the place of the previous one.
void grava_metricas(const std::filesystem::path& pasta, const std::string& texto) {
    // The node exporter reads it under an account of its own.
    platform::ReplaceFileAt(pasta / kArquivoDeMetricas, 0644, texto);
}
