#include "copia_externa.h"

#include "cliente_restic.h"
#include "configuracao_sistema.h"
#include "numeros.h"
#include "posix/unique_fd.h"
#include "registro_tentativa.h"
#include "store/backup_journal.h"

#include <QSysInfo>
#include <fcntl.h>
#include <unistd.h>

namespace {

RepositorioExterno repositorio_configurado(const ConfiguracaoExterna& externa) {
    return {externa.repositorio.toStdString(), externa.arquivo_senha.toStdString(),
            QSysInfo::machineHostName().toStdString()};
}

platform::JournalEntry linha(const platform::BackupPlace& lugar, std::int64_t inicio, const char* resultado,
                             const std::string& observacao) {
    platform::JournalEntry entrada;
    entrada.start = inicio;
    entrada.end = agora();
    entrada.outcome = resultado;
    entrada.folder = lugar.Path().string();
    entrada.error = observacao;
    return entrada;
}

// The repository's upkeep (freeing the space of forgotten snapshots, and the check when the
// settings ask for one) runs every `verificar_a_cada_dias` days, or weekly without checks.
int dias_entre_manutencoes(const ConfiguracaoExterna& externa) {
    return externa.verificar_a_cada_dias > 0 ? externa.verificar_a_cada_dias : 7;
}

// Whether the last upkeep, in the destination's history, is `dias` days old.
bool hora_da_manutencao(const platform::BackupPlace& lugar, int dias) {
    std::int64_t ultima = 0;
    try {
        for (const platform::JournalEntry& entrada : platform::ReadJournal(lugar.folder).entries)
            if (entrada.outcome == platform::kOffsiteChecked ||
                entrada.outcome == platform::kOffsiteDefects || entrada.outcome == platform::kOffsitePruned)
                ultima = entrada.end;
    } catch (const std::system_error&) {
    }
    return agora() - ultima >= static_cast<std::int64_t>(dias) * 86400;
}

// The last snapshot this destination sent to `repositorio`, as its records keep it (the file
// "externo": the repository, then the snapshot); empty when unknown. It spares a listing of the
// repository before each sending.
constexpr const char* kUltimoEnviado = "externo";

std::string ultimo_enviado(const platform::BackupStore& loja, const QString& repositorio) {
    const platform::UniqueFd arquivo(
        ::openat(loja.Records(), kUltimoEnviado, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    char texto[1024] = {};
    const ssize_t lidos = arquivo ? ::read(arquivo.get(), texto, sizeof(texto) - 1) : -1;
    const QStringList linhas = QString::fromUtf8(texto, lidos > 0 ? lidos : 0).split(u'\n');
    return linhas.size() >= 2 && linhas[0] == repositorio ? linhas[1].toStdString() : std::string();
}

void anota_enviado(const platform::BackupStore& loja, const QString& repositorio, const std::string& id) {
    const QByteArray texto = repositorio.toUtf8() + '\n' + QByteArray::fromStdString(id) + '\n';
    const std::string novo = std::string(kUltimoEnviado) + ".novo";
    const platform::UniqueFd arquivo(
        ::openat(loja.Records(), novo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0660));
    if (arquivo &&
        ::write(arquivo.get(), texto.constData(), static_cast<size_t>(texto.size())) == texto.size())
        ::renameat(loja.Records(), novo.c_str(), loja.Records(), kUltimoEnviado);
}

// The check's outcome, recorded and told.
Desfecho registra_conferencia(ClienteRestic& restic, const platform::BackupPlace& lugar,
                              const platform::BackupStore* loja, const std::string& parte,
                              Atendimento& atendimento) {
    const std::int64_t inicio = agora();
    try {
        std::string defeitos;
        atendimento.aguarda(QStringLiteral("Conferindo a cópia externa…"),
                            [&] { defeitos = restic.confere(parte); });
        const bool limpo = defeitos.empty();
        registra_no_historico(lugar, loja,
                              linha(lugar, inicio,
                                    limpo ? platform::kOffsiteChecked : platform::kOffsiteDefects,
                                    limpo ? "lido de volta: " + parte : defeitos));
        atendimento.relata_envio(
            {limpo ? QStringLiteral(
                         "A cópia externa foi conferida (%1 dos dados lidos de volta): sem defeitos.")
                         .arg(QString::fromStdString(parte))
                   : QStringLiteral("A cópia externa tem defeitos: %1").arg(QString::fromStdString(defeitos)),
             {}},
            limpo);
        return limpo ? Desfecho::Completo : Desfecho::ComAvisos;
    } catch (const std::exception& erro) {
        registra_no_historico(lugar, loja, linha(lugar, inicio, platform::kOffsiteDefects, erro.what()));
        atendimento.relata_envio(
            {QStringLiteral("A cópia externa não pôde ser conferida: %1").arg(QString::fromUtf8(erro.what())),
             {}},
            false);
        return Desfecho::Falhou;
    }
}

} // namespace

bool envia_apos_backup() {
    const ConfiguracaoExterna externa = configuracao_externa();
    return !externa.repositorio.isEmpty() && externa.enviar_apos_backup;
}

Desfecho envia_copia_externa(const platform::BackupStore& loja, const platform::BackupPlace& lugar,
                             Atendimento& atendimento) {
    const std::int64_t inicio = agora();
    const ConfiguracaoExterna externa = configuracao_externa();
    const auto falhou = [&](const QString& motivo) {
        registra_no_historico(lugar, &loja,
                              linha(lugar, inicio, platform::kOffsiteFailed, motivo.toStdString()));
        atendimento.relata_envio(
            {QStringLiteral("O backup %1 está completo nesta máquina, mas a cópia externa "
                            "falhou: %2. O próximo envio tenta de novo.")
                 .arg(entre_aspas(lugar.Path()), motivo),
             {}},
            false);
        return Desfecho::ComAvisos;
    };
    try {
        ClienteRestic restic(repositorio_configurado(externa));
        Envio envio;
        atendimento.acompanha_envio(
            lugar.Path(), externa.repositorio,
            [&](platform::CopyQuestions&, platform::CopyProgress& progresso, std::atomic<bool>& cancelar) {
                envio = restic.envia(lugar.Path(), lugar.name, ultimo_enviado(loja, externa.repositorio),
                                     progresso, cancelar);
            });
        if (envio.cancelado) {
            const QString texto =
                QStringLiteral("O envio da cópia externa foi cancelado; o backup desta máquina "
                               "não mudou, e o próximo envio continua de onde este parou.");
            registra_no_historico(lugar, &loja,
                                  linha(lugar, inicio, platform::kOffsiteCancelled, texto.toStdString()));
            atendimento.relata_envio({texto, {}}, false);
            return Desfecho::ComAvisos;
        }
        platform::JournalEntry enviado =
            linha(lugar, inicio, platform::kOffsiteSent,
                  "instantâneo " + envio.instantaneo + " em " + externa.repositorio.toStdString());
        enviado.files_copied = envio.arquivos_novos;
        enviado.bytes_copied = envio.bytes_enviados;
        enviado.files_linked = envio.arquivos - std::min(envio.arquivos, envio.arquivos_novos);
        anota_enviado(loja, externa.repositorio, envio.instantaneo);
        try {
            atendimento.aguarda(
                QStringLiteral("Esquecendo na cópia externa os backups que não são mais mantidos…"),
                [&] { restic.esquece(externa.manter_diarios, externa.manter_mensais); });
        } catch (const std::exception& erro) {
            // The snapshot is there all the same; the next sending applies the rules again.
            enviado.error += std::string("; os instantâneos antigos não foram esquecidos: ") + erro.what();
        }
        registra_no_historico(lugar, &loja, enviado);
        atendimento.relata_envio(
            {QStringLiteral("A cópia externa do backup %1 foi enviada para %2: %3, %4 a mais no repositório.")
                 .arg(entre_aspas(lugar.Path()), externa.repositorio,
                      contagem(envio.arquivos_novos, QStringLiteral("arquivo novo ou alterado"),
                               QStringLiteral("arquivos novos ou alterados")),
                      tamanho(envio.bytes_enviados)),
             {}},
            true);
        if (!hora_da_manutencao(lugar, dias_entre_manutencoes(externa)))
            return Desfecho::Completo;
        const std::int64_t liberacao = agora();
        atendimento.aguarda(QStringLiteral("Liberando na cópia externa o espaço dos backups esquecidos…"),
                            [&] { restic.libera(); });
        if (externa.verificar_a_cada_dias > 0)
            return registra_conferencia(restic, lugar, &loja, "10%", atendimento);
        registra_no_historico(
            lugar, &loja,
            linha(lugar, liberacao, platform::kOffsitePruned, "espaço dos instantâneos esquecidos"));
        return Desfecho::Completo;
    } catch (const std::exception& erro) {
        return falhou(QString::fromUtf8(erro.what()));
    }
}

Desfecho confere_copia_externa(const QString& destino, const QString& parte, Atendimento& atendimento) {
    const platform::BackupPlace lugar{destino.toStdString(), {}};
    try {
        ClienteRestic restic(repositorio_configurado(configuracao_externa()));
        return registra_conferencia(restic, lugar, nullptr, parte.toStdString(), atendimento);
    } catch (const std::exception& erro) {
        atendimento.relata_envio({QString::fromUtf8(erro.what()), {}}, false);
        return Desfecho::Falhou;
    }
}
