#include "cli.h"
#include "configuracao_sistema.h"
#include "copy/folder_copy.h"
#include "destino_backup.h"
#include "linha_progresso.h"
#include "passos_backup.h"
#include "posix/byte_size.h"
#include "registro_tentativa.h"
#include "relato_copia.h"
#include "relogio.h"
#include "store/backup_journal.h"
#include "textos_progresso.h"
#include "udm.h"

#include <QElapsedTimer>
#include <mutex>

namespace cli {
namespace {

// Nobody is there to ask: a file that cannot be read is skipped or cancels the backup, as the
// option says, and the answer is reported.
class RespostasDaOpcao : public platform::CopyQuestions {
public:
    explicit RespostasDaOpcao(platform::FileErrorAnswer resposta) : resposta_(resposta) {}

    platform::FileErrorAnswer AskAboutFile(const std::filesystem::path& arquivo,
                                           const std::string& motivo) override {
        const std::lock_guard trava(trava_);
        avisos_ << QStringLiteral("Não foi possível copiar %1: %2. %3")
                       .arg(entre_aspas(arquivo), QString::fromStdString(motivo),
                            resposta_ == platform::FileErrorAnswer::Skip
                                ? QStringLiteral("Ele ficou de fora (--ao-falhar=ignorar).")
                                : QStringLiteral("O backup foi cancelado (--ao-falhar=cancelar)."));
        return resposta_;
    }
    // What was answered since the last call.
    QStringList avisos() {
        const std::lock_guard trava(trava_);
        return std::exchange(avisos_, {});
    }

private:
    platform::FileErrorAnswer resposta_;
    std::mutex trava_;
    QStringList avisos_;
};

// The copy's progress in a terminal's width: while copying, only what this backup copies, its
// speed and the time left; else what the window says.
void mostra_copia(LinhaProgresso& linha, const FigurasCopia& figuras) {
    const TextosProgresso textos = textos_do_progresso(figuras);
    if (figuras.fase != platform::CopyPhase::Copying || figuras.cancelando) {
        linha.mostra(textos.estado, {textos.arquivos}, textos.barra_maximo, textos.barra_valor);
        return;
    }
    const auto tamanho = [](std::uint64_t bytes) {
        return QString::fromStdString(platform::FormatBytes(bytes));
    };
    const std::uint64_t a_copiar =
        figuras.arquivos_total - std::min(figuras.arquivos_ligados, figuras.arquivos_total);
    const std::uint64_t copiados =
        figuras.arquivos_feitos - std::min(figuras.arquivos_ligados, figuras.arquivos_feitos);
    const std::uint64_t bytes = figuras.bytes_feitos - std::min(figuras.bytes_ligados, figuras.bytes_feitos);
    const std::uint64_t bytes_a_copiar =
        figuras.bytes_total - std::min(figuras.bytes_ligados, figuras.bytes_total);
    QStringList partes{
        QStringLiteral("%1/%2 arquivos").arg(std::min(copiados, a_copiar)).arg(a_copiar),
        QStringLiteral("%1 de %2").arg(tamanho(std::min(bytes, bytes_a_copiar)), tamanho(bytes_a_copiar))};
    if (figuras.ms_copiando >= 1000 && bytes > 0)
        partes << tamanho(bytes * 1000 / static_cast<std::uint64_t>(figuras.ms_copiando)) +
                      QStringLiteral("/s");
    partes << QString(textos.tempo).replace(QStringLiteral("Tempo restante: "), QStringLiteral("faltam "));
    linha.mostra(QStringLiteral("Copiando"), partes, textos.barra_maximo, textos.barra_valor);
}

// A line for the system's journal when an unattended run did not end well: what happened and
// where the destination's history is.
void registra_no_sistema(Terminal& terminal, const QString& destino, const QString& ocorrido) {
    const auto historico = platform::JournalFile(std::filesystem::path(destino.toStdString()).parent_path());
    terminal.erro << QStringLiteral("gerenciador-backup-cli: o backup em %1 %2; histórico em %3\n")
                         .arg(entre_aspas(destino.toStdString()), ocorrido, entre_aspas(historico))
                  << Qt::flush;
}

QString ocorrido(const platform::CopyResult& resultado) {
    switch (resultado.outcome) {
    case platform::CopyOutcome::Complete:
        return QStringLiteral("foi feito com %1 arquivo(s) alterado(s) durante a cópia")
            .arg(resultado.changed.size());
    case platform::CopyOutcome::Incomplete:
        return QStringLiteral("terminou incompleto");
    case platform::CopyOutcome::Cancelled:
        break;
    }
    return QStringLiteral("foi cancelado");
}

} // namespace

int backup(const QString& pasta, platform::FileErrorAnswer ao_falhar, platform::FileOperations& arquivos,
           Terminal& terminal, std::atomic<bool>& cancelar) {
    const QString destino = destino_backup(pasta, hoje());
    const QString inicio = momento_atual();
    const auto falhou = [&](const QString& mensagem, const platform::CopyProgress* figuras) {
        registra_tentativa(destino, inicio, figuras, nullptr, mensagem.toStdString());
        terminal.erro << mensagem << u'\n';
        registra_no_sistema(terminal, destino, QStringLiteral("falhou"));
        return Falhou;
    };

    QString origem;
    try {
        Tdm modulo;
        modulo.Loaded();
        modulo.DataModuleCreate();
        origem = reabre_bancos_e_le_dados(modulo);
    } catch (const std::exception& erro) {
        return falhou(QString::fromUtf8(erro.what()), nullptr);
    }

    platform::CopyProgress progresso;
    RespostasDaOpcao respostas(ao_falhar);
    LinhaProgresso linha(terminal.saida, terminal.interativo);
    QElapsedTimer copiando;
    platform::CopyResult resultado;
    try {
        com_progresso(
            [&] {
                resultado = platform::CopyFolder(origem.toStdString(), destino.toStdString(), arquivos,
                                                 respostas, progresso, cancelar);
            },
            [&] {
                if (progresso.phase == platform::CopyPhase::Copying && !copiando.isValid())
                    copiando.start();
                for (const QString& aviso : respostas.avisos()) {
                    linha.termina();
                    terminal.erro << aviso << u'\n' << Qt::flush;
                }
                mostra_copia(linha,
                             figuras_de(progresso, cancelar, copiando.isValid() ? copiando.elapsed() : 0));
            });
    } catch (const std::exception& erro) {
        linha.termina();
        return falhou(QString::fromUtf8(erro.what()), &progresso);
    }
    linha.termina();
    registra_tentativa(destino, inicio, &progresso, &resultado, {});
    if (const auto relato = relato_do_resultado(resultado); !relato) {
        terminal.saida << QStringLiteral("O backup foi feito em %1: %2 arquivo(s) copiado(s), %3; %4 sem "
                                         "alteração, ligado(s) ao backup anterior.\n")
                              .arg(entre_aspas(resultado.destination))
                              .arg(progresso.files_done - progresso.files_linked)
                              .arg(QString::fromStdString(
                                  platform::FormatBytes(progresso.bytes_done - progresso.bytes_linked)))
                              .arg(progresso.files_linked)
                       << Qt::flush;
    } else {
        terminal.saida << relato->texto << u'\n';
        if (!relato->detalhes.isEmpty())
            terminal.saida << relato->detalhes << u'\n';
        terminal.saida << Qt::flush;
    }
    const bool completo = resultado.outcome == platform::CopyOutcome::Complete;
    if (!completo || !resultado.changed.empty()) {
        registra_no_sistema(terminal, destino, ocorrido(resultado));
        if (!completo)
            return Incompleto;
    }
    if (const QString aviso = mantem_os_mais_novos(resultado.destination); !aviso.isEmpty())
        terminal.erro << aviso << u'\n' << Qt::flush;
    int saida = resultado.changed.empty() ? Completo : Incompleto;
    if (verificar_apos_backup())
        saida = std::max(saida, verificar(pasta, carimbo_data(hoje()), terminal, cancelar));
    return saida;
}

} // namespace cli
