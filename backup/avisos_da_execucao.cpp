#include "avisos_da_execucao.h"

#include "configuracao_sistema.h"
#include "decisao_avisos.h"
#include "memoria_avisos.h"
#include "mensagem_apprise.h"
#include "metricas_prometheus.h"
#include "numeros.h"
#include "situacao_avisos.h"
#include "store/backup_store.h"

#include <QStringList>

namespace {

// Notes in the history what could not be told; a destination without a history (a backup disk
// not plugged in) has nowhere to note it.
void registra(const std::filesystem::path& destino, const QDateTime& inicio, const QString& falhas) {
    platform::JournalEntry entrada;
    entrada.start = inicio.toSecsSinceEpoch();
    entrada.end = QDateTime::currentSecsSinceEpoch();
    entrada.outcome = platform::JournalOutcome::NoticeFailed;
    entrada.note = falhas.toStdString();
    try {
        platform::BackupStoreView(destino).Append(entrada);
    } catch (const std::exception&) {
    }
}

QString conta_o_estado(const std::filesystem::path& destino, const QDateTime& agora) {
    const ConfiguracaoAvisos avisos = configuracao_avisos();
    const ConfiguracaoExterna externa = configuracao_externa();
    const platform::BackupStoreView vista(destino);
    const platform::BackupStatus estado = vista.Status();
    QStringList falhas;

    const LimitesDosAvisos limites{avisos.dias_sem_backup, avisos.dias_sem_copia_externa,
                                   !externa.repositorio.isEmpty()};
    const MemoriaDosAvisos memoria(QStringLiteral("avisos-enviados"), destino);
    MemoriaDeAvisos lembrado = memoria.le();
    if (!avisos.apprise_config.isEmpty()) {
        if (const auto aviso =
                decide_aviso(lembrado, problemas_do_destino(estado, agora, limites), agora, avisos.nome)) {
            try {
                envia_pelo_apprise(avisos.apprise_config, *aviso);
                memoria.grava(lembrado);
            } catch (const std::exception& erro) {
                // Not told: the next run tries again.
                falhas << QStringLiteral("mensagem: %1").arg(QString::fromUtf8(erro.what()));
            }
        }
    }

    // A unit of the service writes them after the run, as root, where the node exporter reads.
    if (!qEnvironmentVariableIsSet("GERENCIADOR_BACKUP_METRICAS_PELA_UNIDADE"))
        if (const QString metricas = atualiza_metricas(destino, estado, false); !metricas.isEmpty())
            falhas << metricas;
    return falhas.join(QStringLiteral("; "));
}

// What the history says of the backup that began at `inicio`: its figures, or why it failed; else
// the destination's gravest problem (a backup disk not plugged in leaves no history).
QString resumo_do_backup(const std::filesystem::path& destino, const QDateTime& inicio) {
    try {
        const platform::BackupStatus estado = platform::BackupStoreView(destino).Status();
        if (estado.last_attempt && estado.last_attempt->end >= inicio.toSecsSinceEpoch()) {
            const platform::JournalEntry& linha = *estado.last_attempt;
            QString texto =
                QStringLiteral("Backup %1 em %2: %3 arquivos copiados (%4), %5 sem alteração, em %6 s.")
                    .arg(QString::fromUtf8(platform::OutcomeText(linha.outcome)),
                         QString::fromStdString(destino.string()))
                    .arg(linha.files_copied)
                    .arg(tamanho(linha.bytes_copied))
                    .arg(linha.files_linked)
                    .arg(linha.end - linha.start);
            if (!linha.note.empty())
                texto += QStringLiteral("\n%1").arg(QString::fromStdString(linha.note));
            return texto;
        }
        const auto problemas = problemas_do_destino(estado, QDateTime::currentDateTime(), {});
        if (!problemas.empty())
            return QStringLiteral("Backup não feito em %1: %2")
                .arg(QString::fromStdString(destino.string()), problemas.front().texto);
    } catch (const std::exception&) {
    }
    return QStringLiteral("Backup não feito em %1; veja o histórico.")
        .arg(QString::fromStdString(destino.string()));
}

} // namespace

QString atualiza_metricas(const std::filesystem::path& destino, const platform::BackupStatus& estado,
                          bool pedidas) {
    const ConfiguracaoAvisos avisos = configuracao_avisos();
    // Only where a node exporter reads them: a missing folder is no node exporter.
    const std::filesystem::path pasta = avisos.pasta_metricas.toStdString();
    std::error_code erro;
    if (pasta.empty() || !std::filesystem::is_directory(pasta, erro))
        return {};
    FigurasDasMetricas figuras{avisos.nome, destino, {}, !configuracao_externa().repositorio.isEmpty()};
    // The free space of a disk that is not there would be the system disk's.
    if (estado.absent_disk.empty() && !estado.folder_missing) {
        try {
            figuras.espaco = platform::SystemFileOperations().FreeSpace(destino);
        } catch (const std::system_error&) {
        }
    }
    try {
        grava_metricas(pasta, texto_das_metricas(estado, figuras));
    } catch (const std::system_error& falha) {
        // The node exporter's own folder, as the default names it, is written where this account may
        // (the service's units, as root); an operator's run elsewhere leaves it alone.
        const bool sem_permissao = falha.code() == std::errc::permission_denied ||
                                   falha.code() == std::errc::operation_not_permitted ||
                                   falha.code() == std::errc::read_only_file_system;
        if (sem_permissao && !pedidas && !avisos.pasta_metricas_escrita)
            return {};
        return QStringLiteral("métricas em «%1»: %2")
            .arg(QString::fromStdString(pasta.string()), QString::fromStdString(falha.what()));
    }
    return {};
}

QString avisa_fim_da_execucao(const std::filesystem::path& destino, const QDateTime& agora) {
    QString falhas;
    try {
        falhas = conta_o_estado(destino, agora);
    } catch (const std::exception& erro) {
        falhas = QString::fromUtf8(erro.what());
    }
    if (!falhas.isEmpty())
        registra(destino, agora, falhas);
    return falhas;
}

AvisosDoBackup::AvisosDoBackup(std::filesystem::path destino)
    : destino_(std::move(destino)), inicio_(QDateTime::currentDateTime()),
      pings_(configuracao_avisos().ping) {}

void avisa_no_fim(Interacao& interacao, const std::function<QString()>& avisa) {
    const ConfiguracaoAvisos avisos = configuracao_avisos();
    QString falhas;
    if (avisos.apprise_config.isEmpty() && avisos.ping.isEmpty())
        falhas = avisa();
    else
        interacao.aguarda(QStringLiteral("Enviando os avisos do fim desta execução..."),
                          [&] { falhas = avisa(); });
    if (!falhas.isEmpty())
        interacao.avisa(
            QStringLiteral("Um aviso do fim desta execução não foi entregue (está no histórico): %1")
                .arg(falhas));
}

QString AvisosDoBackup::termina(bool sucesso) {
    QStringList falhas;
    if (const QString ping = pings_.termina(sucesso, resumo_do_backup(destino_, inicio_)); !ping.isEmpty()) {
        falhas << QStringLiteral("ping: %1").arg(ping);
        registra(destino_, inicio_, falhas.constLast());
    }
    if (const QString fim = avisa_fim_da_execucao(destino_); !fim.isEmpty())
        falhas << fim;
    return falhas.join(QStringLiteral("; "));
}
