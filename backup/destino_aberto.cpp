/*
 * Holds one destination folder for a run: abre builds the store on its first successful call and
 * keeps it in loja_, and registra writes history lines through that store or, while there is none,
 * through a view of the folder. Before the store exists both ask the same two questions, whether
 * the backup disk is absent and whether the folder belongs to the service; on a yes abre throws,
 * while registra writes nothing and returns an empty text.
 */
#include "destino_aberto.h"

#include "pelo_servico.h"
#include "posix/system_reason.h"
#include "relato_copia.h"

DestinoAberto::DestinoAberto(std::filesystem::path pasta) : pasta_(std::move(pasta)) {}

QString DestinoAberto::disco_ausente() const {
    const auto ponto = discos_.AbsentDisk(pasta_);
    if (!ponto)
        return {};
    return QStringLiteral(
               "O disco de backup não está montado em %1: conecte-o (ou monte-o) e faça o backup de "
               "novo. Nada foi gravado em %2, que sem o disco fica no disco do sistema.")
        .arg(entre_aspas(*ponto), entre_aspas(pasta_));
}

// sem_pasta counts only on the call that builds the store; later calls return the same store,
// which lives as long as this object.
platform::BackupStore& DestinoAberto::abre(platform::BackupStore::Missing sem_pasta) {
    if (!loja_) {
        if (const QString ausente = disco_ausente(); !ausente.isEmpty())
            throw platform::DiskAbsent(ausente.toStdString());
        if (destino_do_servico(pasta_))
            throw platform::DestinationRefused(
                QStringLiteral(
                    "A pasta de destino %1 é do serviço de backup, o único que grava nela: peça a ele "
                    "o backup, a verificação ou a restauração pela janela do programa, ou com «systemctl "
                    "start " GB_USUARIO_SERVICO ".service».")
                    .arg(entre_aspas(pasta_))
                    .toStdString());
        // When the constructor throws, the optional stays empty: aberto() remains false and
        // registra goes on through the folder.
        loja_.emplace(pasta_, sem_pasta);
    }
    return *loja_;
}

void DestinoAberto::lembra_o_disco() const { discos_.Remember(pasta_); }

QString DestinoAberto::registra(const platform::JournalEntry& entrada) {
    try {
        if (loja_) {
            loja_->Append(entrada);
            if (entrada.Kind() == platform::JournalKind::Verification)
                return anota_no_backup(entrada);
        } else {
            // Where the backup disk is missing, the folder there is the system disk's; the service's
            // history is the service's to write: nothing is written.
            if (!disco_ausente().isEmpty() || destino_do_servico(pasta_))
                return {};
            platform::BackupStoreView(pasta_).Append(entrada);
        }
        return {};
    } catch (const std::system_error& erro) {
        // Only without a store is a folder that does not exist a normal case; with one open, the
        // same error is told to the operator.
        if (!loja_ && erro.code() == std::errc::no_such_file_or_directory)
            return {};
        return QStringLiteral("O histórico de %1 não pôde ser gravado: %2.")
            .arg(entre_aspas(pasta_), QString::fromStdString(platform::SystemReason(erro)));
    }
}

QString DestinoAberto::anota_no_backup(const platform::JournalEntry& entrada) {
    // The status takes a backup's verification from its own records, which no other account of the
    // group can write, not from the history, which any can add to.
    const std::filesystem::path backup(entrada.folder);
    // Caught here, so that registra's own handler does not report the history line, already added,
    // as unwritten.
    try {
        loja_->NoteVerification(backup.filename().string(), entrada);
        return {};
    } catch (const std::system_error& erro) {
        return QStringLiteral("A verificação está no histórico, mas não pôde ser anotada nos registros do "
                              "backup %1 (%2): só a conta que fez o backup, ou o serviço, pode anotá-la "
                              "ali, e a linha de estado não o mostra como verificado.")
            .arg(entre_aspas(backup), QString::fromStdString(platform::SystemReason(erro)));
    }
}
