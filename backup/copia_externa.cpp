/*
 * Sends a finished backup to the configured restic repository and turns the result into a history
 * line, a message for the operator and a Desfecho. envia_copia_externa works in a fixed order:
 * send, note the snapshot, forget old ones, record and tell, then do the upkeep when it is due. A
 * cancelled, incomplete or failed sending leaves that path early and ends in ComAvisos.
 * registra_conferencia serves both that upkeep and confere_copia_externa, the check run on its
 * own. Both paths write to the history through the DestinoAberto they are given or open.
 */
#include "copia_externa.h"

#include "cliente_restic.h"
#include "configuracao_sistema.h"
#include "numeros.h"
#include "registro_tentativa.h"

#include <QSysInfo>

namespace {

// What the keep rules keep, in the operator's words: "30 dias e 12 meses".
QString guardados(const ConfiguracaoExterna& externa) {
    // A rule of zero or less adds no part: 30 and 0 name the days alone, and 0 and 0 give "só o
    // mais novo".
    QStringList partes;
    if (externa.manter_diarios > 0)
        partes << contagem(static_cast<std::uint64_t>(externa.manter_diarios), QStringLiteral("dia"),
                           QStringLiteral("dias"));
    if (externa.manter_mensais > 0)
        partes << contagem(static_cast<std::uint64_t>(externa.manter_mensais), QStringLiteral("mês"),
                           QStringLiteral("meses"));
    return partes.isEmpty() ? QStringLiteral("só o mais novo") : partes.join(QStringLiteral(" e "));
}

// How much the repository took: its real growth, else restic's figure, said to be before
// compression.
QString crescimento(const Envio& envio) {
    return envio.crescimento_medido
               ? QStringLiteral("%1 a mais no repositório").arg(tamanho(envio.bytes_enviados))
               : QStringLiteral("%1 de dados novos, antes da compressão").arg(tamanho(envio.bytes_enviados));
}

// The repository's upkeep (freeing the space of forgotten snapshots, and the check when the
// settings ask for one) runs every `verificar_a_cada_dias` days, or weekly without checks.
int dias_entre_manutencoes(const ConfiguracaoExterna& externa) {
    return externa.verificar_a_cada_dias > 0 ? externa.verificar_a_cada_dias : 7;
}

// Whether the last upkeep, in the destination's history, is `dias` days old.
bool hora_da_manutencao(const platform::BackupStoreView& destino, int dias) {
    // Zero stands for no upkeep found. An empty history, or one whose reading throws
    // std::system_error, therefore makes the upkeep due at once. Otherwise the last matching entry
    // in the journal's order counts.
    std::int64_t ultima = 0;
    try {
        for (const platform::JournalEntry& entrada : destino.ReadJournal().entries)
            if (entrada.Kind() == platform::JournalKind::OffsiteUpkeep)
                ultima = entrada.end;
    } catch (const std::system_error&) {
    }
    // Counts elapsed seconds, not calendar days: 7 days are 604800 seconds since the entry's end.
    // The cast comes before the product because a 32-bit int would overflow above 24855 days.
    return agora() - ultima >= static_cast<std::int64_t>(dias) * 86400;
}

// What the operator is told of an off-site step, with what they must know of its line in the
// history.
Relato com_nota(const QString& texto, const QString& nota) {
    return {nota.isEmpty() ? texto : texto + u' ' + nota, {}};
}

// The check's outcome, recorded and told.
Desfecho registra_conferencia(ClienteRestic& restic, DestinoAberto& destino,
                              const platform::BackupPlace& lugar, const std::string& parte,
                              Interacao& interacao) {
    // Taken before the check starts, so that the history line carries when it began, whichever way
    // it ends.
    const std::int64_t inicio = agora();
    try {
        // Filled by the lambda through its reference and read right after, so aguarda must not
        // return before the work has ended.
        std::string defeitos;
        interacao.aguarda(QStringLiteral("Conferindo a cópia externa…"),
                          [&] { defeitos = restic.confere(parte); });
        const bool limpo = defeitos.empty();
        const QString nota = destino.registra(linha_do_historico(
            lugar, inicio,
            limpo ? platform::JournalOutcome::OffsiteChecked : platform::JournalOutcome::OffsiteDefects,
            limpo ? "lido de volta: " + parte : defeitos));
        interacao.relata_envio(
            com_nota(limpo ? QStringLiteral(
                                 "A cópia externa foi conferida (%1 dos dados lidos de volta): sem defeitos.")
                                 .arg(QString::fromStdString(parte))
                           : QStringLiteral("A cópia externa tem defeitos: %1")
                                 .arg(QString::fromStdString(defeitos)),
                     nota),
            limpo);
        // Defects found are a finished check with warnings; Falhou is kept for a check that threw.
        return limpo ? Desfecho::Completo : Desfecho::ComAvisos;
    } catch (const std::exception& erro) {
        // Caught here, so that a check that throws during the upkeep does not reach the handler of
        // envia_copia_externa, which would tell the operator that the sending itself failed.
        const QString nota = destino.registra(
            linha_do_historico(lugar, inicio, platform::JournalOutcome::OffsiteDefects, erro.what()));
        interacao.relata_envio(com_nota(QStringLiteral("A cópia externa não pôde ser conferida: %1")
                                            .arg(QString::fromUtf8(erro.what())),
                                        nota),
                               false);
        return Desfecho::Falhou;
    }
}

// restic made the snapshot without some files it could not read: the sending is incomplete, and
// says which files.
Desfecho envio_incompleto(DestinoAberto& destino, const platform::BackupPlace& lugar, std::int64_t inicio,
                          const Envio& envio, const ConfiguracaoExterna& externa, Interacao& interacao) {
    // The list may be empty although the sending is incomplete. The history line then says that
    // restic did not name the files, and counts at least one: an empty list gives a count of 1,
    // three names give 3.
    QStringList arquivos;
    for (const std::string& arquivo : envio.nao_lidos)
        arquivos << QString::fromStdString(arquivo);
    const QString quais =
        arquivos.isEmpty() ? QStringLiteral("o restic não disse quais") : arquivos.join(QStringLiteral(", "));
    platform::JournalEntry linha =
        linha_do_historico(lugar, inicio, platform::JournalOutcome::OffsiteIncomplete,
                           QStringLiteral("instantâneo %1 em %2 sem %3: %4")
                               .arg(QString::fromStdString(envio.instantaneo), externa.repositorio,
                                    contagem(std::max<std::size_t>(envio.nao_lidos.size(), 1),
                                             QStringLiteral("arquivo que não pôde ser lido"),
                                             QStringLiteral("arquivos que não puderam ser lidos")),
                                    quais)
                               .toStdString());
    // The snapshot exists in spite of the missing files, so its line carries the same figures as a
    // complete sending, except for the linked files.
    linha.files_copied = envio.arquivos_novos;
    linha.bytes_copied = envio.bytes_enviados;
    const QString nota = destino.registra(linha);
    interacao.relata_envio(
        {QStringLiteral(
             "A cópia externa do backup %1 ficou incompleta: o restic não pôde ler %2. O instantâneo "
             "foi guardado, marcado como incompleto; o próximo envio tenta de novo.%3")
             .arg(entre_aspas(lugar.Path()),
                  contagem(envio.nao_lidos.size(), QStringLiteral("arquivo"), QStringLiteral("arquivos")),
                  nota.isEmpty() ? QString() : u' ' + nota),
         arquivos.join(u'\n')},
        false);
    return Desfecho::ComAvisos;
}

} // namespace

RepositorioExterno repositorio_configurado(const ConfiguracaoExterna& externa) {
    // The machine's current host name labels the snapshots, so a renamed host sends under a new
    // name, and its earlier snapshots stay under the old one.
    return {externa.repositorio.toStdString(), externa.arquivo_senha.toStdString(),
            QSysInfo::machineHostName().toStdString()};
}

bool envia_apos_backup() {
    const ConfiguracaoExterna externa = configuracao_externa();
    // Both are needed: without a repository there is nowhere to send to, whatever the switch says.
    return !externa.repositorio.isEmpty() && externa.enviar_apos_backup;
}

Desfecho envia_copia_externa(DestinoAberto& destino, const platform::BackupPlace& lugar,
                             Interacao& interacao) {
    // Shared by the history lines of each way the sending can end, falhou included; the upkeep
    // takes start times of its own.
    const std::int64_t inicio = agora();
    const ConfiguracaoExterna externa = configuracao_externa();
    const std::string repositorio = externa.repositorio.toStdString();
    // Records and tells a failure. It returns ComAvisos rather than Falhou because the local
    // backup is complete and only its off-site copy is lacking.
    const auto falhou = [&](const QString& motivo) {
        const QString nota = destino.registra(
            linha_do_historico(lugar, inicio, platform::JournalOutcome::OffsiteFailed, motivo.toStdString()));
        interacao.relata_envio(com_nota(QStringLiteral("O backup %1 está completo nesta máquina, mas a cópia "
                                                       "externa falhou: %2. O próximo envio tenta de novo.")
                                            .arg(entre_aspas(lugar.Path()), motivo),
                                        nota),
                               false);
        return Desfecho::ComAvisos;
    };
    try {
        // Built inside the try because the constructor throws when the password file is too widely
        // readable or restic is not installed; either then ends in falhou like a failed sending.
        ClienteRestic restic(repositorio_configurado(externa));
        // Declared outside the lambda so that the result outlives it; the code below reads it once
        // acompanha_envio has returned.
        Envio envio;
        interacao.acompanha_envio(lugar.Path(), externa.repositorio,
                                  [&](ProgressoEnvio& progresso, const std::atomic<bool>& cancelar) {
                                      envio = restic.envia(lugar.Path(), lugar.name,
                                                           destino.abre().LastSent(repositorio), progresso,
                                                           cancelar);
                                  });
        // Tested before anything uses the snapshot. A cancelled sending notes no snapshot, forgets
        // nothing and does no upkeep.
        if (envio.cancelado) {
            const QString texto =
                QStringLiteral("O envio da cópia externa foi cancelado; o backup desta máquina "
                               "não mudou, e o próximo envio continua de onde este parou.");
            const QString nota = destino.registra(linha_do_historico(
                lugar, inicio, platform::JournalOutcome::OffsiteCancelled, texto.toStdString()));
            interacao.relata_envio(com_nota(texto, nota), false);
            return Desfecho::ComAvisos;
        }
        // Returning here skips NoteSent and the keep rules: an incomplete snapshot is not noted as
        // the last one sent, and no older snapshot is forgotten on its account.
        if (envio.incompleto)
            return envio_incompleto(destino, lugar, inicio, envio, externa, interacao);
        // Built now but recorded only after the keep rules have run, so that what becomes of the
        // old backups can still be added to its note.
        platform::JournalEntry enviado =
            linha_do_historico(lugar, inicio, platform::JournalOutcome::OffsiteSent,
                               "instantâneo " + envio.instantaneo + " em " + repositorio);
        enviado.files_copied = envio.arquivos_novos;
        enviado.bytes_copied = envio.bytes_enviados;
        // Files the sending did not have to renew: 1200 in the backup with 50 new give 1150. The
        // min keeps the unsigned subtraction from wrapping: 0 in the backup with 3 new give 0.
        enviado.files_linked = envio.arquivos - std::min(envio.arquivos, envio.arquivos_novos);
        try {
            destino.abre().NoteSent(repositorio, envio.instantaneo);
        } catch (const std::system_error&) {
            // Unnoted, the next sending looks the last snapshot up in the repository.
        }
        // A repository that only takes additions refuses forgetting: the keep rules are the head
        // office's to run, with the full credential.
        if (externa.so_acrescenta) {
            enviado.note +=
                "; o repositório só aceita acréscimos: os backups antigos são apagados dele por quem "
                "guarda a senha completa (externo manter)";
        } else {
            // A try of its own, since the snapshot is already stored: a failure here is added to
            // the note, and the sending still counts as sent.
            try {
                interacao.aguarda(
                    QStringLiteral("Apagando da cópia externa os backups antigos (guardados: %1)…")
                        .arg(guardados(externa)),
                    [&] { restic.esquece(externa.manter_diarios, externa.manter_mensais); });
            } catch (const std::exception& erro) {
                // The snapshot is there all the same; the next sending applies the rules again.
                enviado.note +=
                    std::string("; os backups antigos não foram apagados da cópia externa: ") + erro.what();
            }
        }
        // One line covers the sending and the forgetting. It is recorded before the upkeep, so a
        // long or failing upkeep cannot cost the sending its entry.
        const QString nota = destino.registra(enviado);
        interacao.relata_envio(
            com_nota(QStringLiteral("A cópia externa do backup %1 foi enviada para %2: %3, %4.")
                         .arg(entre_aspas(lugar.Path()), externa.repositorio,
                              contagem(envio.arquivos_novos, QStringLiteral("arquivo novo ou alterado"),
                                       QStringLiteral("arquivos novos ou alterados")),
                              crescimento(envio)),
                     nota),
            true);
        // The order of the tests matters: for a repository that only takes additions the journal
        // is not read at all, and the space is never freed from here.
        if (externa.so_acrescenta || !hora_da_manutencao(destino.abre(), dias_entre_manutencoes(externa)))
            return Desfecho::Completo;
        // A start time of its own, so that the upkeep's line does not include the time the sending
        // took.
        const std::int64_t liberacao = agora();
        interacao.aguarda(QStringLiteral("Liberando na cópia externa o espaço dos backups antigos apagados…"),
                          [&] { restic.libera(); });
        // Comes after libera, so the check reads the repository as the freeing left it. Its
        // outcome becomes the result of the whole call, and its line stands for the upkeep in
        // place of an OffsitePruned one.
        if (externa.verificar_a_cada_dias > 0)
            return registra_conferencia(restic, destino, lugar, "10%", interacao);
        // Freed space is recorded without a message to the operator, who hears only of a note that
        // registra gives back.
        if (const QString nota =
                destino.registra(linha_do_historico(lugar, liberacao, platform::JournalOutcome::OffsitePruned,
                                                    "espaço dos backups antigos apagados liberado"));
            !nota.isEmpty())
            interacao.avisa(nota);
        return Desfecho::Completo;
    } catch (const std::exception& erro) {
        return falhou(QString::fromUtf8(erro.what()));
    }
}

Desfecho confere_copia_externa(const QString& pasta, const QString& parte, Interacao& interacao) {
    // The backup's name stays empty: the check concerns the whole repository, and the folder
    // serves to find the history.
    const platform::BackupPlace lugar{pasta.toStdString(), {}};
    // Opened outside the try, so an exception from opening the destination goes to the caller
    // instead of being told through interacao.
    DestinoAberto destino(lugar.folder);
    try {
        // A failure to build the client is told but leaves no line in the history; failures of the
        // check itself are recorded by registra_conferencia.
        ClienteRestic restic(repositorio_configurado(configuracao_externa()));
        return registra_conferencia(restic, destino, lugar, parte.toStdString(), interacao);
    } catch (const std::exception& erro) {
        interacao.relata_envio({QString::fromUtf8(erro.what()), {}}, false);
        return Desfecho::Falhou;
    }
}
