#include "sequencia_backup.h"

#include "configuracao_sistema.h"
#include "copia_banco.h"
#include "copia_externa.h"
#include "copy/folder_copy.h"
#include "passos_backup.h"
#include "registro_tentativa.h"
#include "relato_verificacao.h"
#include "store/backup_retention.h"

#include <optional>

namespace {

Desfecho pior(Desfecho um, Desfecho outro) { return std::max(um, outro); }

// Reads a backup back with `leitura`; `loja` is the destination when the backup's sequence holds it.
Desfecho verifica(const platform::BackupPlace& lugar, const platform::BackupStore* loja,
                  const Atendimento::Leitura& leitura, Atendimento& atendimento) {
    const std::int64_t inicio = agora();
    platform::VerificationResult resultado;
    try {
        resultado = atendimento.acompanha_verificacao(lugar.Path(), leitura);
    } catch (const platform::DestinationBusy& recusa) {
        // Refused, not failed: the history and the status line learn nothing of the backup from it.
        atendimento.erro_na_verificacao(QString::fromUtf8(recusa.what()));
        return Desfecho::Falhou;
    } catch (const std::exception& erro) {
        registra_falha_de_verificacao(lugar, loja, inicio, QString::fromUtf8(erro.what()));
        atendimento.erro_na_verificacao(QString::fromUtf8(erro.what()));
        return Desfecho::Falhou;
    }
    atendimento.relata_verificacao(registra_verificacao(lugar, loja, inicio, resultado), resultado);
    return resultado.Clean() ? Desfecho::Completo : Desfecho::ComAvisos;
}

// The copy, on the thread that shows its progress: the destination is opened and locked at the
// first attempt, only once the data folder is known to be readable and outside it, and stays so.
platform::CopyResult copia(const OrigemBackup& origem, const platform::BackupPlace& lugar,
                           std::optional<platform::BackupStore>& loja,
                           platform::DestinationLock::Missing sem_pasta, platform::FileOperations& arquivos,
                           platform::CopyQuestions& perguntas, platform::CopyProgress& progresso,
                           std::atomic<bool>& cancelar) {
    const std::filesystem::path dados = origem.dados.toStdString();
    platform::UniqueFd aberta = platform::OpenSourceFor(dados, lugar);
    if (!loja)
        loja.emplace(lugar.folder, sem_pasta);
    std::optional<CopiaDoBanco> banco;
    if (origem.banco)
        banco.emplace(*origem.banco);
    return platform::CopyFolder(dados, std::move(aberta), *loja, lugar.name, arquivos, perguntas, progresso,
                                cancelar, banco ? &*banco : nullptr);
}

} // namespace

Desfecho realiza_backup(const std::function<OrigemBackup()>& le_origem, const platform::BackupPlace& lugar,
                        platform::FileOperations& arquivos, Atendimento& atendimento) {
    std::int64_t inicio = agora();
    OrigemBackup origem;
    try {
        atendimento.espera_bancos([&] { origem = le_origem(); });
    } catch (const std::exception& erro) {
        // Nothing was copied, but the attempt counts: the history and the status line say so.
        registra_tentativa(lugar, nullptr, inicio, nullptr, erro.what());
        throw;
    }

    std::optional<platform::BackupStore> loja;
    const auto sem_pasta = atendimento.cria_pasta_de_destino() ? platform::DestinationLock::Missing::Make
                                                               : platform::DestinationLock::Missing::Refuse;
    platform::CopyResult resultado;
    bool pode_liberar_espaco = true;
    for (;;) {
        try {
            atendimento.acompanha_copia(origem.dados.toStdString(), lugar.Path(),
                                        [&](platform::CopyQuestions& perguntas,
                                            platform::CopyProgress& progresso, std::atomic<bool>& cancelar) {
                                            resultado = copia(origem, lugar, loja, sem_pasta, arquivos,
                                                              perguntas, progresso, cancelar);
                                        });
            break;
        } catch (const std::exception& erro) {
            const platform::BackupStore* aberta = loja ? &*loja : nullptr;
            registra_tentativa(lugar, aberta, inicio, nullptr, erro.what());
            // Too little space may be met once by removing the oldest backups, if the operator agrees.
            const auto* falta = dynamic_cast<const platform::SpaceShortage*>(&erro);
            if (falta != nullptr && aberta != nullptr && std::exchange(pode_liberar_espaco, false)) {
                try {
                    const auto oferta = oferta_de_espaco(*aberta, lugar, *falta);
                    if (oferta && atendimento.confirma(oferta->pergunta)) {
                        platform::RemoveBackups(*aberta, oferta->backups);
                        inicio = agora();
                        continue;
                    }
                } catch (const std::exception& outro) {
                    atendimento.erro_na_copia(QString::fromUtf8(outro.what()));
                    return Desfecho::Falhou;
                }
            }
            atendimento.erro_na_copia(QString::fromUtf8(erro.what()));
            return Desfecho::Falhou;
        }
    }

    registra_tentativa(lugar, &*loja, inicio, &resultado, {});
    atendimento.relata_copia(resultado, relato_do_resultado(resultado));
    if (resultado.outcome != platform::CopyOutcome::Complete)
        return Desfecho::ComAvisos;
    if (const QString aviso = mantem_os_mais_novos(*loja, lugar); !aviso.isEmpty())
        atendimento.avisa(aviso);
    Desfecho desfecho = resultado.changed.empty() ? Desfecho::Completo : Desfecho::ComAvisos;
    if (verificar_apos_backup())
        desfecho = pior(
            desfecho, verifica(
                          lugar, &*loja,
                          [&](platform::VerificationProgress& progresso, const std::atomic<bool>& cancelar) {
                              return platform::VerifyBackup(*loja, lugar.name, progresso, cancelar);
                          },
                          atendimento));
    if (envia_apos_backup())
        desfecho = pior(desfecho, envia_copia_externa(*loja, lugar, atendimento));
    return desfecho;
}

Desfecho confere_backup(const platform::BackupPlace& lugar, Atendimento& atendimento) {
    return verifica(
        lugar, nullptr,
        [&](platform::VerificationProgress& progresso, const std::atomic<bool>& cancelar) {
            return platform::VerifyBackup(lugar.folder, lugar.name, progresso, cancelar);
        },
        atendimento);
}
