#include "sequencia_backup.h"

#include "avisos_da_execucao.h"
#include "caminho_em_bytes.h"
#include "configuracao_sistema.h"
#include "copia_banco.h"
#include "copia_externa.h"
#include "copy/folder_copy.h"
#include "destino_aberto.h"
#include "passos_backup.h"
#include "registro_tentativa.h"
#include "relato_verificacao.h"

#include <optional>

namespace {

Desfecho pior(Desfecho um, Desfecho outro) { return std::max(um, outro); }

// The error with what the operator must know of its line in the history, if anything.
QString com_nota(const char* erro, const QString& nota) {
    const QString texto = QString::fromUtf8(erro);
    return nota.isEmpty() ? texto : texto + u' ' + nota;
}

// Reads the backup at `lugar` back, under the lock of its destination, which it opens when the
// sequence has not.
Desfecho verifica(DestinoAberto& destino, const platform::BackupPlace& lugar, Interacao& interacao) {
    const std::int64_t inicio = agora();
    platform::VerificationResult resultado;
    try {
        resultado = interacao.acompanha_verificacao(
            lugar.Path(), [&](platform::VerificationProgress& progresso, const std::atomic<bool>& cancelar) {
                return destino.abre(platform::BackupStore::Missing::Refuse)
                    .Verify(lugar.name, progresso, cancelar);
            });
    } catch (const platform::DestinationRefused& recusa) {
        // Refused, not failed: the history and the status line learn nothing of the backup from it.
        interacao.erro_na_verificacao(QString::fromUtf8(recusa.what()));
        return Desfecho::Falhou;
    } catch (const std::exception& erro) {
        const QString nota =
            registra_falha_de_verificacao(destino, lugar, inicio, QString::fromUtf8(erro.what()));
        interacao.erro_na_verificacao(com_nota(erro.what(), nota));
        return Desfecho::Falhou;
    }
    interacao.relata_verificacao(registra_verificacao(destino, lugar, inicio, resultado), resultado);
    return resultado.Clean() ? Desfecho::Completo : Desfecho::ComAvisos;
}

// What the run does once the copy is complete, as the question about cancelling names it and as
// the notice of its cancelling says it; empty when nothing follows.
struct Seguintes {
    bool verificacao = false;
    bool envio = false;
    QString nomes; // "a verificação e o envio da cópia externa"
    QString aviso; // what was left out, when the operator cancelled it
};

Seguintes depois_da_copia() {
    Seguintes seguintes{verificar_apos_backup(), envia_apos_backup(), {}, {}};
    if (seguintes.verificacao && seguintes.envio) {
        seguintes.nomes = QStringLiteral("a verificação e o envio da cópia externa");
        seguintes.aviso =
            QStringLiteral("A verificação e o envio da cópia externa não foram feitos, como pedido.");
    } else if (seguintes.verificacao) {
        seguintes.nomes = QStringLiteral("a verificação");
        seguintes.aviso = QStringLiteral("A verificação não foi feita, como pedido.");
    } else if (seguintes.envio) {
        seguintes.nomes = QStringLiteral("o envio da cópia externa");
        seguintes.aviso = QStringLiteral("O envio da cópia externa não foi feito, como pedido.");
    }
    return seguintes;
}

// The copy, on the thread that shows its progress: the destination is opened and locked at the
// first attempt, only once the data folder is known to be readable and outside it, and stays so.
platform::CopyResult copia(const OrigemBackup& origem, const platform::BackupPlace& lugar,
                           DestinoAberto& destino, platform::BackupStore::Missing sem_pasta,
                           platform::FileOperations& arquivos, platform::CopyQuestions& perguntas,
                           platform::CopyProgress& progresso, std::atomic<bool>& cancelar) {
    const std::filesystem::path dados = bytes_de_texto(origem.dados);
    platform::UniqueFd aberta = platform::OpenSourceFor(dados, lugar);
    platform::BackupStore& aberto = destino.abre(sem_pasta);
    std::optional<CopiaDoBanco> banco;
    if (origem.banco)
        banco.emplace(*origem.banco);
    return platform::CopyFolder(dados, std::move(aberta), aberto, lugar.name, arquivos, perguntas, progresso,
                                cancelar, banco ? &*banco : nullptr);
}

// What realiza_backup does before its notices.
Desfecho backup_e_seguintes(const std::function<OrigemBackup()>& le_origem,
                            const platform::BackupPlace& lugar, platform::FileOperations& arquivos,
                            Interacao& interacao) {
    std::int64_t inicio = agora();
    DestinoAberto destino(lugar.folder);
    OrigemBackup origem;
    try {
        interacao.espera_bancos([&] { origem = le_origem(); });
    } catch (const std::exception& erro) {
        // Nothing was copied, but the attempt counts: the history and the status line say so.
        if (const QString nota = registra_tentativa(destino, lugar, inicio, nullptr, erro.what());
            !nota.isEmpty())
            interacao.avisa(nota);
        throw;
    }

    const auto sem_pasta = interacao.cria_pasta_de_destino() ? platform::BackupStore::Missing::Make
                                                             : platform::BackupStore::Missing::Refuse;
    platform::CopyResult resultado;
    const Seguintes seguintes = depois_da_copia();
    bool cancelou_o_resto = false;
    bool pode_liberar_espaco = true;
    for (;;) {
        try {
            cancelou_o_resto = interacao.acompanha_copia(
                bytes_de_texto(origem.dados), lugar.Path(), seguintes.nomes,
                [&](platform::CopyQuestions& perguntas, platform::CopyProgress& progresso,
                    std::atomic<bool>& cancelar) {
                    resultado =
                        copia(origem, lugar, destino, sem_pasta, arquivos, perguntas, progresso, cancelar);
                });
            break;
        } catch (const platform::DestinationRefused& recusa) {
            // Refused, not failed (another run holds the destination, its disk is not there):
            // nothing about its backups is learnt; the history and the status line stay as they are.
            interacao.erro_na_copia(QString::fromUtf8(recusa.what()));
            return Desfecho::Falhou;
        } catch (const std::exception& erro) {
            const QString nota = registra_tentativa(destino, lugar, inicio, nullptr, erro.what());
            // Too little space may be met once by removing the oldest backups, if the operator agrees.
            const auto* falta = dynamic_cast<const platform::SpaceShortage*>(&erro);
            if (falta != nullptr && destino.aberto() && std::exchange(pode_liberar_espaco, false)) {
                try {
                    platform::BackupStore& aberto = destino.abre();
                    const auto oferta = oferta_de_espaco(aberto, lugar, *falta);
                    if (oferta && interacao.confirma(oferta->pergunta)) {
                        aberto.Remove(oferta->backups);
                        inicio = agora();
                        continue;
                    }
                } catch (const std::exception& outro) {
                    interacao.erro_na_copia(com_nota(outro.what(), nota));
                    return Desfecho::Falhou;
                }
            }
            interacao.erro_na_copia(com_nota(erro.what(), nota));
            return Desfecho::Falhou;
        }
    }

    // A backup the history does not know of leaves the status line behind: the run says so.
    const QString nota = registra_tentativa(destino, lugar, inicio, &resultado, {});
    interacao.relata_copia(resultado, relato_do_resultado(resultado));
    if (!nota.isEmpty())
        interacao.avisa(nota);
    if (resultado.outcome != platform::CopyOutcome::Complete)
        return Desfecho::ComAvisos;
    destino.lembra_o_disco();
    platform::BackupStore& aberto = destino.abre();
    if (const QString aviso = mantem_os_mais_novos(aberto, lugar); !aviso.isEmpty())
        interacao.avisa(aviso);
    Desfecho desfecho =
        resultado.changed.empty() && nota.isEmpty() ? Desfecho::Completo : Desfecho::ComAvisos;
    if (cancelou_o_resto) {
        interacao.avisa(QStringLiteral("O backup «%1» está completo e foi mantido. %2")
                            .arg(QString::fromStdString(lugar.Path().string()), seguintes.aviso));
        return desfecho;
    }
    if (seguintes.verificacao)
        desfecho = pior(desfecho, verifica(destino, lugar, interacao));
    if (seguintes.envio)
        desfecho = pior(desfecho, envia_copia_externa(destino, lugar, interacao));
    return desfecho;
}

} // namespace

Desfecho realiza_backup(const std::function<OrigemBackup()>& le_origem, const platform::BackupPlace& lugar,
                        platform::FileOperations& arquivos, Interacao& interacao) {
    // Told once the destination is released: a slow server never holds its lock.
    AvisosDoBackup avisos(lugar.folder);
    Desfecho desfecho = Desfecho::Falhou;
    try {
        desfecho = backup_e_seguintes(le_origem, lugar, arquivos, interacao);
    } catch (const std::exception&) {
        avisa_no_fim(interacao, [&] { return avisos.termina(false); });
        throw;
    }
    avisa_no_fim(interacao, [&] { return avisos.termina(desfecho == Desfecho::Completo); });
    return desfecho;
}

Desfecho confere_backup(const platform::BackupPlace& lugar, Interacao& interacao) {
    Desfecho desfecho = Desfecho::Falhou;
    {
        DestinoAberto destino(lugar.folder);
        desfecho = verifica(destino, lugar, interacao);
    }
    avisa_no_fim(interacao, [&] { return avisa_fim_da_execucao(lugar.folder); });
    return desfecho;
}
