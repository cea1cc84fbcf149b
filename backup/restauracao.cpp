#include "restauracao.h"

#include "copy/restore_copy.h"
#include "copy/restore_swap.h"
#include "numeros.h"
#include "passos_backup.h"
#include "posix/unique_fd.h"
#include "registro_tentativa.h"
#include "relato_copia.h"
#include "store/backup_store.h"
#include "system/open_files.h"
#include "udm.h"
#include "ufuncoes.h"

#include <QDateTime>
#include <QStringList>
#include <fcntl.h>
#include <optional>

namespace {

// The backup's date as the operator reads it.
QString dia_do_backup(const platform::BackupPlace& backup) { return QString::fromStdString(backup.name); }

// What the operator is told of a restore that did not end in a complete copy.
Relato relato_incompleto(const platform::RestoreResult& resultado, const platform::BackupPlace& backup) {
    QStringList detalhes;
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
    if (resultado.outcome == platform::CopyOutcome::Cancelled)
        return {QStringLiteral("A restauração foi cancelada. Nada foi alterado."), {}};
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

std::string resultado_da_linha(const platform::RestoreResult& resultado) {
    if (resultado.outcome == platform::CopyOutcome::Complete)
        return platform::kRestoreDone;
    return resultado.outcome == platform::CopyOutcome::Cancelled ? platform::kRestoreCancelled
                                                                 : platform::kRestoreFailed;
}

// A restore's line in the backup's history.
class LinhaDoHistorico {
public:
    explicit LinhaDoHistorico(const platform::BackupPlace& backup) : backup_(backup) {
        entrada_.start = agora();
        entrada_.folder = backup.Path().string();
    }

    void registra(const platform::BackupStore* loja, const std::string& resultado, const QString& observacao,
                  const platform::RestoreResult* copia = nullptr) {
        entrada_.end = agora();
        entrada_.outcome = resultado;
        entrada_.error = observacao.toStdString();
        if (copia != nullptr) {
            entrada_.files_copied = copia->files;
            entrada_.bytes_copied = copia->bytes;
        }
        registra_no_historico(backup_, loja, entrada_);
    }

private:
    platform::BackupPlace backup_;
    platform::JournalEntry entrada_;
};

// Who holds files of the data folder open, or nothing when nobody does.
std::optional<QString> em_uso(const std::filesystem::path& dados) {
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
    const std::string base = nome_dos_dados_anteriores(QString::fromStdString(dados.filename().string()),
                                                       QDateTime::currentDateTime())
                                 .toStdString();
    std::string nome = base;
    std::error_code erro;
    for (int n = 2;
         std::filesystem::exists(std::filesystem::symlink_status(dados.parent_path() / nome, erro)); ++n)
        nome = base + "-" + std::to_string(n);
    return nome;
}

// The copy of the backup into the new folder `para`, shown as going to `mostrado`.
platform::RestoreResult copia_do_backup(const platform::BackupStore& loja,
                                        const platform::BackupPlace& backup,
                                        const platform::RestoreChoice& escolha, int pasta,
                                        const std::filesystem::path& para,
                                        const std::filesystem::path& mostrado,
                                        platform::FileOperations& arquivos, Atendimento& atendimento) {
    platform::RestoreResult resultado;
    atendimento.acompanha_restauracao(backup.Path(), mostrado,
                                      [&](platform::CopyQuestions& perguntas,
                                          platform::CopyProgress& progresso, std::atomic<bool>& cancelar) {
                                          resultado =
                                              platform::RestoreCopy(loja, backup.name, escolha, pasta, para,
                                                                    arquivos, perguntas, progresso, cancelar);
                                      });
    return resultado;
}

Desfecho falha(LinhaDoHistorico& linha, const platform::BackupStore* loja, const QString& mensagem,
               Atendimento& atendimento) {
    linha.registra(loja, platform::kRestoreFailed, mensagem);
    atendimento.relata_restauracao({mensagem, {}}, false);
    return Desfecho::Falhou;
}

// A copy that did not complete: nothing changed; its line and what to tell.
Desfecho nao_concluida(LinhaDoHistorico& linha, const platform::BackupStore& loja,
                       const platform::RestoreResult& copia, const platform::BackupPlace& backup,
                       Atendimento& atendimento) {
    const Relato relato = relato_incompleto(copia, backup);
    linha.registra(&loja, resultado_da_linha(copia), relato.texto, &copia);
    atendimento.relata_restauracao(relato, false);
    return copia.outcome == platform::CopyOutcome::Cancelled ? Desfecho::ComAvisos : Desfecho::Falhou;
}

Desfecho concluida(LinhaDoHistorico& linha, const platform::BackupStore& loja,
                   const platform::RestoreResult& copia, const QString& texto, Atendimento& atendimento) {
    linha.registra(&loja, platform::kRestoreDone, texto, &copia);
    atendimento.relata_restauracao({texto, {}}, true);
    return Desfecho::Completo;
}

// Runs a restore, `loja` opened by it; what stops it is told and, unless another run held the
// destination, recorded.
template <typename Restauracao>
Desfecho com_falhas(const platform::BackupPlace& backup, Atendimento& atendimento, Restauracao restauracao) {
    LinhaDoHistorico linha(backup);
    std::optional<platform::BackupStore> loja;
    try {
        return restauracao(linha, loja);
    } catch (const platform::DestinationBusy& recusa) {
        atendimento.relata_restauracao({QString::fromUtf8(recusa.what()), {}}, false);
        return Desfecho::Falhou;
    } catch (const std::exception& erro) {
        return falha(linha, loja ? &*loja : nullptr, QString::fromUtf8(erro.what()), atendimento);
    }
}

} // namespace

PedidoRestauracao pedido_de_restauracao(Tdm& modulo, const platform::BackupPlace& backup) {
    return {backup, dados_a_copiar(modulo),
            !texto_logico(QString::fromStdString(modulo.tblpathlocal.DisplayText()))};
}

QString poe_restauracao_em_ordem() {
    const QString dados = dados_para_o_estado(nullptr);
    return dados.isEmpty() ? QString()
                           : QString::fromStdString(platform::RecoverRestore(dados.toStdString()));
}

QString nome_dos_dados_anteriores(const QString& dados, const QDateTime& momento) {
    return dados + QStringLiteral(".antes-da-restauracao-") +
           momento.toString(QStringLiteral("dd.MM.yyyy-HH.mm"));
}

Desfecho restaura_backup(const PedidoRestauracao& pedido, platform::FileOperations& arquivos,
                         Atendimento& atendimento) {
    return com_falhas(
        pedido.backup, atendimento, [&](LinhaDoHistorico& linha, std::optional<platform::BackupStore>& loja) {
            std::error_code erro;
            const std::filesystem::path dados =
                std::filesystem::weakly_canonical(std::filesystem::path(pedido.dados.toStdString()), erro);
            if (pedido.dados.isEmpty() || erro)
                throw platform::BackupError("A pasta de dados não está definida na tabela path.");
            platform::RestoreSite local(dados, arquivos);
            if (!local.Recovered().empty())
                atendimento.avisa(QString::fromStdString(local.Recovered()));
            loja.emplace(pedido.backup.folder, platform::DestinationLock::Missing::Refuse);
            if (const auto uso = em_uso(dados))
                return falha(linha, &*loja, *uso, atendimento);

            const std::string anteriores = nome_livre(dados);
            const bool ha_dados = std::filesystem::is_directory(std::filesystem::symlink_status(dados, erro));
            const QString pergunta =
                ha_dados
                    ? QStringLiteral(
                          "Os dados atuais serão guardados em %1 e substituídos pelo backup de %2. "
                          "Continuar?")
                          .arg(entre_aspas(dados.parent_path() / anteriores), dia_do_backup(pedido.backup))
                    : QStringLiteral(
                          "A pasta de dados %1 não existe: ela será criada com o backup de %2. Continuar?")
                          .arg(entre_aspas(dados), dia_do_backup(pedido.backup));
            if (!atendimento.confirma(pergunta)) {
                const QString texto = QStringLiteral("A restauração foi cancelada. Nada foi alterado.");
                linha.registra(&*loja, platform::kRestoreCancelled, texto);
                atendimento.relata_restauracao({texto, {}}, false);
                return Desfecho::ComAvisos;
            }

            local.BeginCopy();
            platform::RestoreChoice escolha;
            if (pedido.servidor)
                escolha.leave_out.push_back("banco");
            const platform::RestoreResult copia = copia_do_backup(
                *loja, pedido.backup, escolha, local.Parent(), local.Staging(), dados, arquivos, atendimento);
            if (copia.outcome != platform::CopyOutcome::Complete) {
                local.Abandon();
                return nao_concluida(linha, *loja, copia, pedido.backup, atendimento);
            }
            // A program may have opened the data while the copy was made.
            if (const auto uso = em_uso(dados)) {
                arquivos.RemoveFolder(local.Parent(), local.Staging().filename());
                local.Abandon();
                return falha(linha, &*loja, *uso, atendimento);
            }
            const std::filesystem::path guardados = local.SwapIn(anteriores);
            const QString texto =
                guardados.empty()
                    ? QStringLiteral("O backup de %1 foi restaurado em %2.")
                          .arg(dia_do_backup(pedido.backup), entre_aspas(dados))
                    : QStringLiteral(
                          "O backup de %1 foi restaurado em %2. Os dados que estavam lá foram guardados em "
                          "%3; apague-os quando tiver certeza de que não precisa mais deles.")
                          .arg(dia_do_backup(pedido.backup), entre_aspas(dados), entre_aspas(guardados));
            return concluida(linha, *loja, copia, texto, atendimento);
        });
}

Desfecho restaura_arquivos(const platform::BackupPlace& backup, const std::vector<std::string>& escolhidos,
                           const QString& para, platform::FileOperations& arquivos,
                           Atendimento& atendimento) {
    return com_falhas(
        backup, atendimento, [&](LinhaDoHistorico& linha, std::optional<platform::BackupStore>& loja) {
            const std::filesystem::path destino =
                std::filesystem::absolute(para.toStdString()).lexically_normal();
            const std::filesystem::path acima = destino.parent_path();
            const platform::UniqueFd pasta(::open(acima.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!pasta)
                throw platform::BackupError(QStringLiteral("A pasta %1 não pode ser aberta: ela existe?")
                                                .arg(entre_aspas(acima))
                                                .toStdString());
            loja.emplace(backup.folder, platform::DestinationLock::Missing::Refuse);
            platform::RestoreChoice escolha;
            escolha.only = escolhidos;
            const platform::RestoreResult copia =
                copia_do_backup(*loja, backup, escolha, pasta.get(), destino, destino, arquivos, atendimento);
            if (copia.outcome != platform::CopyOutcome::Complete)
                return nao_concluida(linha, *loja, copia, backup, atendimento);
            const QString texto =
                QStringLiteral("Restauração concluída: %1 do backup de %2 em %3 (%4).")
                    .arg(contagem(copia.files, QStringLiteral("arquivo"), QStringLiteral("arquivos")),
                         dia_do_backup(backup), entre_aspas(destino), tamanho(copia.bytes));
            return concluida(linha, *loja, copia, texto, atendimento);
        });
}
