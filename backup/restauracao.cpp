/*
 * Puts a backup back, either whole in place of the data folder or as chosen files in a new folder.
 * Both run inside com_falhas, which times the history line and turns exceptions into a told
 * failure. The whole restore checks that nobody uses the data, asks the operator, copies into a
 * staging folder and only then swaps it in. The current data stay in place until SwapIn, and the
 * ways out before it say that nothing was altered. A data folder that is a mount point gets the
 * backup in a new folder beside it instead.
 */
#include "restauracao.h"

#include "caminho_em_bytes.h"
#include "numeros.h"
#include "passos_backup.h"
#include "pelo_servico.h"
#include "posix/folder_use.h"
#include "posix/open_below.h"
#include "posix/same_disk.h"
#include "posix/unique_fd.h"
#include "registro_tentativa.h"
#include "relato_copia.h"
#include "restore/restore_copy.h"
#include "restore/restore_swap.h"
#include "store/backup_store.h"
#include "system/open_files.h"
#include "udm.h"
#include "ufuncoes.h"

#include <QDateTime>
#include <QStringList>

namespace {

// The backup's date as the operator reads it.
QString dia_do_backup(const platform::BackupPlace& backup) { return QString::fromStdString(backup.name); }

// What the operator is told of a restore that did not end in a complete copy.
Relato relato_incompleto(const platform::RestoreResult& resultado, const platform::BackupPlace& backup) {
    QStringList detalhes;
    // One line of details for each name, with the reason its list stands for; skipped items bring
    // their own reason and so have a loop apart.
    const auto lista = [&](const std::vector<std::string>& nomes, const QString& motivo) {
        for (const std::string& nome : nomes)
            detalhes << QStringLiteral("%1: %2").arg(QString::fromStdString(nome), motivo);
    };
    lista(resultado.changed, QStringLiteral("não confere com a lista de checksums (alterado ou danificado)"));
    lista(resultado.missing, QStringLiteral("está na lista de checksums, mas falta no backup"));
    lista(resultado.unlisted, QStringLiteral("está no backup, mas não na lista de checksums"));
    for (const platform::PathReason& item : resultado.skipped)
        detalhes << QStringLiteral("%1: %2").arg(QString::fromStdString(item.path.string()),
                                                 QString::fromStdString(item.reason));
    // Comes before the defects: a cancelled copy is told as cancelled, and the details gathered
    // above are dropped.
    if (resultado.outcome == platform::CopyOutcome::Cancelled)
        return {QStringLiteral("A restauração foi cancelada. Nada foi alterado."), {}};
    // A defective backup is told by the files that do not match: 2 changed, 1 missing and 0
    // unlisted make 3. Otherwise the count is of the items skipped, since the backup itself was
    // not found at fault.
    const QString texto =
        resultado.Defective()
            ? QStringLiteral("O backup de %1 tem defeitos: %2 com a lista de checksums dele. A restauração "
                             "foi interrompida e nada foi alterado. Use um backup mais antigo.")
                  .arg(dia_do_backup(backup), contagem(resultado.changed.size() + resultado.missing.size() +
                                                           resultado.unlisted.size(),
                                                       QStringLiteral("arquivo não confere"),
                                                       QStringLiteral("arquivos não conferem")))
            : QStringLiteral("A restauração do backup de %1 não pôde copiar tudo (%2) e foi interrompida; "
                             "nada foi alterado.")
                  .arg(dia_do_backup(backup),
                       contagem(resultado.skipped.size(), QStringLiteral("item"), QStringLiteral("itens")));
    return {texto, detalhes.join(u'\n')};
}

// Whatever is neither complete nor cancelled goes into the history as failed.
platform::JournalOutcome resultado_da_linha(const platform::RestoreResult& resultado) {
    if (resultado.outcome == platform::CopyOutcome::Complete)
        return platform::JournalOutcome::RestoreDone;
    return resultado.outcome == platform::CopyOutcome::Cancelled ? platform::JournalOutcome::RestoreCancelled
                                                                 : platform::JournalOutcome::RestoreFailed;
}

// A restore's line in the backup's history.
class LinhaDoHistorico {
public:
    // The start is taken here, before the restore's checks, so the line's duration also holds the
    // time the operator takes to answer.
    LinhaDoHistorico(DestinoAberto& destino, const platform::BackupPlace& backup)
        : destino_(destino), backup_(backup), inicio_(agora()) {}

    // Adds the line; returns the text with what the operator must know of it, if anything.
    QString registra(platform::JournalOutcome resultado, const QString& texto,
                     const platform::RestoreResult* copia = nullptr) {
        // The entry is made from the text alone. A note about the line itself can exist only after
        // the attempt to add it, so it goes to the operator and not into the history.
        platform::JournalEntry entrada = linha_do_historico(backup_, inicio_, resultado, texto.toStdString());
        // Null when no copy was made. An incomplete copy passes its result too, so the line tells
        // how far it got.
        if (copia != nullptr) {
            entrada.files_copied = copia->files;
            entrada.bytes_copied = copia->bytes;
        }
        const QString nota = destino_.registra(entrada);
        return nota.isEmpty() ? texto : texto + u' ' + nota;
    }

private:
    // A reference, so the destination must outlive the line; com_falhas declares it first.
    DestinoAberto& destino_;
    platform::BackupPlace backup_;
    std::int64_t inicio_;
};

// Who holds files of the data folder open or works in it, or nothing when nobody does.
std::optional<QString> em_uso(const std::filesystem::path& dados) {
    // Looks at the machine's processes, so it also finds programs that know nothing of this one's
    // locks. The answer is true only for the moment of the call, and restaura_backup asks twice.
    // Two users read as "caixa (processo 4120), estoque (processo 4188)".
    const std::vector<platform::ProcessUsing> processos = platform::ProcessesUsing(dados);
    if (processos.empty())
        return std::nullopt;
    QStringList nomes;
    for (const platform::ProcessUsing& processo : processos)
        nomes << QStringLiteral("%1 (processo %2)")
                     .arg(QString::fromStdString(processo.name))
                     .arg(processo.pid);
    return QStringLiteral(
               "A pasta de dados %1 está em uso por: %2. Feche esses programas e restaure de novo; "
               "nada foi alterado.")
        .arg(entre_aspas(dados), nomes.join(QStringLiteral(", ")));
}

// A name beside the data folder that nothing has yet.
std::string nome_livre(const std::filesystem::path& dados) {
    // The name goes down to the minute, so two restores within one minute would collide: the
    // second gets "-2" at its end, the next "-3".
    const std::string base = nome_dos_dados_anteriores(QString::fromStdString(dados.filename().string()),
                                                       QDateTime::currentDateTime())
                                 .toStdString();
    std::string nome = base;
    std::error_code erro;
    // symlink_status does not follow links, so a link whose target is gone still counts as a name
    // taken.
    for (int n = 2;
         std::filesystem::exists(std::filesystem::symlink_status(dados.parent_path() / nome, erro)); ++n)
        nome = base + "-" + std::to_string(n);
    return nome;
}

// The copy of the backup into the new folder `para`, shown as going to `mostrado`.
platform::RestoreResult copia_do_backup(const platform::BackupStoreView& destino,
                                        const platform::BackupPlace& backup,
                                        const platform::RestoreChoice& escolha, int pasta,
                                        const std::filesystem::path& para,
                                        const std::filesystem::path& mostrado,
                                        platform::FileOperations& arquivos, Interacao& interacao) {
    // Filled from inside the callback, which is the only way out for the result: the figures and
    // the cancel flag belong to acompanha_restauracao.
    platform::RestoreResult resultado;
    interacao.acompanha_restauracao(backup.Path(), mostrado,
                                    [&](platform::CopyQuestions& perguntas, platform::CopyProgress& progresso,
                                        std::atomic<bool>& cancelar) {
                                        resultado =
                                            platform::RestoreCopy(destino, backup.name, escolha, pasta, para,
                                                                  arquivos, perguntas, progresso, cancelar);
                                    });
    return resultado;
}

// The line is added while the argument is built, so the text shown already carries the note on a
// history that could not be written.
Desfecho falha(LinhaDoHistorico& linha, const QString& mensagem, Interacao& interacao) {
    interacao.relata_restauracao({linha.registra(platform::JournalOutcome::RestoreFailed, mensagem), {}},
                                 false);
    return Desfecho::Falhou;
}

// A copy that did not complete: nothing changed; its line and what to tell.
Desfecho nao_concluida(LinhaDoHistorico& linha, const platform::RestoreResult& copia,
                       const platform::BackupPlace& backup, Interacao& interacao) {
    const Relato relato = relato_incompleto(copia, backup);
    interacao.relata_restauracao(
        {linha.registra(resultado_da_linha(copia), relato.texto, &copia), relato.detalhes}, false);
    // A cancelled copy ends as ComAvisos, the same as a refused question; only a copy that could
    // not be finished counts as failed.
    return copia.outcome == platform::CopyOutcome::Cancelled ? Desfecho::ComAvisos : Desfecho::Falhou;
}

Desfecho concluida(LinhaDoHistorico& linha, const platform::RestoreResult& copia, const QString& texto,
                   Interacao& interacao) {
    interacao.relata_restauracao({linha.registra(platform::JournalOutcome::RestoreDone, texto, &copia), {}},
                                 true);
    return Desfecho::Completo;
}

// A data folder that cannot be swapped: the backup is offered in a new folder beside it, from
// which the operator copies what is needed with the shop's programs closed.
Desfecho numa_pasta_nova(const PedidoRestauracao& pedido, const platform::BackupStoreView& aberto,
                         LinhaDoHistorico& linha, int pasta, const std::filesystem::path& dados,
                         platform::FileOperations& arquivos, Interacao& interacao) {
    // Beside the data folder, with the minute in its name: "/srv/dados" gives
    // "/srv/dados.restaurado-05.03.2025-14.30".
    const std::string nome =
        dados.filename().string() + ".restaurado-" +
        QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy-HH.mm")).toStdString();
    const std::filesystem::path nova = dados.parent_path() / nome;
    const QString pergunta =
        QStringLiteral(
            "A pasta de dados %1 é um disco montado à parte: ela não pode ser trocada pelo backup. "
            "Restaurar o backup de %2 na pasta nova %3, para copiar de lá o que for preciso com os "
            "programas da loja fechados?")
            .arg(entre_aspas(dados), dia_do_backup(pedido.backup), entre_aspas(nova));
    // Asked before anything is copied, so a refusal has nothing to undo; it still leaves a line in
    // the history.
    if (!interacao.confirma(pergunta)) {
        const QString texto = QStringLiteral("A restauração foi cancelada. Nada foi alterado.");
        interacao.relata_restauracao({linha.registra(platform::JournalOutcome::RestoreCancelled, texto), {}},
                                     false);
        return Desfecho::ComAvisos;
    }
    platform::RestoreChoice escolha;
    // The same choice as in restaura_backup, so that both ways bring back the same part of the
    // backup. A change to one belongs in the other.
    if (pedido.servidor)
        escolha.leave_out.push_back("banco");
    // The new folder is both the target and the place shown, as no swap follows.
    const platform::RestoreResult copia =
        copia_do_backup(aberto, pedido.backup, escolha, pasta, nova, nova, arquivos, interacao);
    if (copia.outcome != platform::CopyOutcome::Complete)
        return nao_concluida(linha, copia, pedido.backup, interacao);
    return concluida(
        linha, copia,
        QStringLiteral("O backup de %1 foi restaurado em %2; a pasta de dados %3 não foi alterada.")
            .arg(dia_do_backup(pedido.backup), entre_aspas(nova), entre_aspas(dados)),
        interacao);
}

// Runs a restore, its destination opened by it; what stops it is told and, unless another run held
// the destination, recorded.
template <typename Restauracao>
Desfecho com_falhas(const platform::BackupPlace& backup, Interacao& interacao, Restauracao restauracao) {
    // Outside the try, so that the handlers can still use the line. The constructor gets only the
    // folder; the restore itself calls abre when it needs the destination open.
    DestinoAberto destino(backup.folder);
    LinhaDoHistorico linha(destino, backup);
    try {
        return restauracao(linha, destino);
    } catch (const platform::DestinationRefused& recusa) {
        // Caught ahead of the general handler, which would add a line to the history through
        // falha.
        interacao.relata_restauracao({QString::fromUtf8(recusa.what()), {}}, false);
        return Desfecho::Falhou;
    } catch (const std::exception& erro) {
        return falha(linha, QString::fromUtf8(erro.what()), interacao);
    }
}

} // namespace

// Everything the restore needs from the module is read here, once. servidor is the opposite of the
// local mark: a text that texto_logico takes as false makes it true.
PedidoRestauracao pedido_de_restauracao(Tdm& modulo, const platform::BackupPlace& backup) {
    return {backup, dados_a_copiar(modulo),
            !texto_logico(QString::fromStdString(modulo.tblpathlocal.DisplayText()))};
}

// With no data folder known there is nothing to look at, and the empty answer stands. Otherwise
// told is the text for the operator and stuck is passed on as it came.
RestauracaoEmOrdem poe_restauracao_em_ordem() {
    const QString dados = dados_para_o_estado(nullptr);
    if (dados.isEmpty())
        return {};
    const platform::RestoreRecovery feito = platform::RecoverRestore(bytes_de_texto(dados));
    return {QString::fromStdString(feito.told), feito.stuck};
}

// Day, hour and minute are parted by dots and a dash, with no slash that would break the file
// name: "dados" at 14:30 on 05.03.2025 gives "dados.antes-da-restauracao-05.03.2025-14.30". It
// does not look at the disk; nome_livre does that.
QString nome_dos_dados_anteriores(const QString& dados, const QDateTime& momento) {
    return dados + QStringLiteral(".antes-da-restauracao-") +
           momento.toString(QStringLiteral("dd.MM.yyyy-HH.mm"));
}

Desfecho restaura_backup(const PedidoRestauracao& pedido, platform::FileOperations& arquivos,
                         Interacao& interacao) {
    return com_falhas(pedido.backup, interacao, [&](LinhaDoHistorico& linha, DestinoAberto& destino) {
        std::error_code erro;
        // Links are resolved so that the parent, the staging folder and the swap concern the real
        // folder and not a link to it. The weak form also accepts a data folder that does not
        // exist, a case this restore allows.
        const std::filesystem::path dados =
            std::filesystem::weakly_canonical(std::filesystem::path(bytes_de_texto(pedido.dados)), erro);
        if (pedido.dados.isEmpty() || erro)
            throw platform::BackupError("A pasta de dados não está definida na tabela path.");
        // Comes before the destination is opened, so what was recovered from an earlier restore is
        // told even when this one is then refused.
        platform::RestoreSite local(dados, arquivos);
        if (!local.Recovered().empty())
            interacao.avisa(QString::fromStdString(local.Recovered()));
        platform::BackupStore& aberto = destino.abre();
        // Held until the swap: no window or backup of this program opens the data meanwhile.
        const std::optional<platform::FolderUse> sozinho = platform::FolderUse::Alone(dados);
        // Covers this program's own windows and backups; em_uso below covers other programs. The
        // object has to stay in its variable, since the hold lasts as long as it does.
        if (!sozinho)
            return falha(linha,
                         QStringLiteral("A pasta de dados %1 está aberta em outra janela ou num backup do "
                                        "Gerenciador de BACKUP. Feche-a (ou espere o backup terminar) e "
                                        "restaure de novo; nada foi alterado.")
                             .arg(entre_aspas(dados)),
                         interacao);
        if (const auto uso = em_uso(dados))
            return falha(linha, *uso, interacao);
        // A mount point cannot be renamed, so the data could not be set aside for the swap.
        // Nothing has been asked or copied yet, and numa_pasta_nova puts its own question.
        if (platform::IsMountPoint(dados))
            return numa_pasta_nova(pedido, aberto, linha, local.Parent(), dados, arquivos, interacao);

        // Chosen before the question, so that the name the operator agrees to is the one SwapIn
        // receives.
        const std::string anteriores = nome_livre(dados);
        // A missing folder is no error: the question changes and the restore creates it.
        const bool ha_dados = std::filesystem::is_directory(std::filesystem::symlink_status(dados, erro));
        const QString pergunta =
            ha_dados
                ? QStringLiteral("Os dados atuais serão guardados em %1 e substituídos pelo backup de %2. "
                                 "Continuar?")
                      .arg(entre_aspas(dados.parent_path() / anteriores), dia_do_backup(pedido.backup))
                : QStringLiteral(
                      "A pasta de dados %1 não existe: ela será criada com o backup de %2. Continuar?")
                      .arg(entre_aspas(dados), dia_do_backup(pedido.backup));
        if (!interacao.confirma(pergunta)) {
            const QString texto = QStringLiteral("A restauração foi cancelada. Nada foi alterado.");
            interacao.relata_restauracao(
                {linha.registra(platform::JournalOutcome::RestoreCancelled, texto), {}}, false);
            return Desfecho::ComAvisos;
        }

        // From here to SwapIn, each return goes through Abandon first. A new way out in this
        // stretch must do the same.
        local.BeginCopy();
        platform::RestoreChoice escolha;
        if (pedido.servidor)
            escolha.leave_out.push_back("banco");
        // Copied into the staging folder but shown as going to the data folder, where it will end
        // up.
        const platform::RestoreResult copia = copia_do_backup(aberto, pedido.backup, escolha, local.Parent(),
                                                              local.Staging(), dados, arquivos, interacao);
        if (copia.outcome != platform::CopyOutcome::Complete) {
            local.Abandon();
            return nao_concluida(linha, copia, pedido.backup, interacao);
        }
        // A program may have opened the data while the copy was made.
        if (const auto uso = em_uso(dados)) {
            // The copy is complete but will not be used, so its folder is removed by its name
            // below the parent before the site is abandoned.
            arquivos.RemoveFolder(local.Parent(), local.Staging().filename());
            local.Abandon();
            return falha(linha, *uso, interacao);
        }
        // The step that changes the data folder. It returns where the former data were kept, and
        // the text goes by that answer rather than by ha_dados, which was read before the copy.
        const std::filesystem::path guardados = local.SwapIn(anteriores);
        const QString texto =
            guardados.empty()
                ? QStringLiteral("O backup de %1 foi restaurado em %2.")
                      .arg(dia_do_backup(pedido.backup), entre_aspas(dados))
                : QStringLiteral(
                      "O backup de %1 foi restaurado em %2. Os dados que estavam lá foram guardados em "
                      "%3; apague-os quando tiver certeza de que não precisa mais deles.")
                      .arg(dia_do_backup(pedido.backup), entre_aspas(dados), entre_aspas(guardados));
        return concluida(linha, copia, texto, interacao);
    });
}

Desfecho restaura_arquivos(const platform::BackupPlace& backup, const std::vector<std::string>& escolhidos,
                           const QString& para, platform::FileOperations& arquivos, Interacao& interacao) {
    return com_falhas(backup, interacao, [&](LinhaDoHistorico& linha, DestinoAberto& destino) {
        const std::filesystem::path apontada =
            std::filesystem::absolute(bytes_de_texto(para)).lexically_normal();
        std::error_code ausente;
        // An existing folder receives a new one inside it; a name that is not a folder becomes the
        // new folder itself. For the backup of 05.03.2025, an existing "/tmp/saida" gives
        // "/tmp/saida/arquivos-do-backup-05.03.2025"; if it does not exist, "/tmp/saida" is used
        // and "/tmp" must be there.
        const std::filesystem::path nova = std::filesystem::is_directory(apontada, ausente)
                                               ? apontada / ("arquivos-do-backup-" + backup.name)
                                               : apontada;
        const std::filesystem::path acima = nova.parent_path();
        // Declared outside the try because the copy works from this descriptor, which must stay
        // open until it is done.
        platform::UniqueFd pasta;
        try {
            pasta = platform::OpenNamedFolder(acima);
        } catch (const std::system_error&) {
            // Replaces the system's error with a sentence that names the folder and suggests the
            // usual cause.
            throw platform::BackupError(QStringLiteral("A pasta %1 não pode ser aberta: ela existe?")
                                            .arg(entre_aspas(acima))
                                            .toStdString());
        }
        platform::RestoreChoice escolha;
        escolha.only = escolhidos;
        // A destination the service alone writes is read by its group: chosen files come out of it
        // without the service, and without its lock, which is the service's.
        const auto copia_de = [&](const platform::BackupStoreView& aberto) {
            return copia_do_backup(aberto, backup, escolha, pasta.get(), nova, nova, arquivos, interacao);
        };
        // abre is called only in the second case. In the first, the view is a temporary that lives
        // until the whole expression ends, so it outlasts the copy made from it.
        const platform::RestoreResult copia = destino_do_servico(backup.folder)
                                                  ? copia_de(platform::BackupStoreView(backup.folder))
                                                  : copia_de(destino.abre());
        if (copia.outcome != platform::CopyOutcome::Complete)
            return nao_concluida(linha, copia, backup, interacao);
        const QString texto =
            QStringLiteral("Restauração concluída: %1 do backup de %2 em %3 (%4).")
                .arg(contagem(copia.files, QStringLiteral("arquivo"), QStringLiteral("arquivos")),
                     dia_do_backup(backup), entre_aspas(nova), tamanho(copia.bytes));
        // No swap here: the files were copied straight to their final folder, so a complete copy
        // is the end of the work.
        return concluida(linha, copia, texto, interacao);
    });
}
