/*
 * Shows a backup's sequence on a terminal or in a log and answers its questions without an
 * operator. Copies, restores and sendings all pass through acompanha, which hands the work to
 * com_progresso: the work runs on its own thread while the display reads its progress and redraws
 * the line. The two sides share the progress object, the run's cancel flag and the answers in
 * Respostas, which a mutex guards. acompanha also keeps the destination and the start time that
 * the closing reports use, so those reports must come before the next followed work. When a
 * service is attached, figures and messages go to it as well.
 */
#include "interacao_terminal.h"

#include "linha_progresso.h"
#include "numeros.h"
#include "store/backup_layout.h"
#include "textos_progresso.h"

#include <QElapsedTimer>
#include <mutex>

namespace cli {
namespace {

// The copy's progress in a terminal's width: while copying, only what this backup copies, its
// speed and the time left; else what the window says.
void mostra_copia(LinhaProgresso& linha, const FigurasCopia& figuras) {
    const TextosProgresso textos = textos_do_progresso(figuras);
    const bool enviando = figuras.fase == FaseCopia::Enviando;
    // Outside copying and sending, while cancelling, or when a sending has no totals yet, a speed
    // or a time left would mean nothing: the state and a single figure are shown.
    if ((figuras.fase != FaseCopia::Copiando && !enviando) || envio_sem_totais(figuras) ||
        figuras.cancelando) {
        // For the server's database the bytes tell the progress; in the other phases it is the
        // files.
        const QString& figura = figuras.fase == FaseCopia::CopiandoBanco ? textos.bytes : textos.arquivos;
        linha.mostra(textos.estado, {figura}, textos.barra_maximo, textos.barra_valor);
        return;
    }
    const ParteCopiada parte = parte_copiada(figuras);
    QStringList partes{
        QStringLiteral("%1/%2 arquivos").arg(numero(parte.arquivos), numero(parte.arquivos_total)),
        QStringLiteral("%1 de %2").arg(tamanho(parte.bytes), tamanho(parte.bytes_total))};
    // Shown only after a full second and with something copied, which also keeps the divisor from
    // being zero. 30,000,000 bytes in 4,000 ms give 7,500,000 bytes a second.
    if (figuras.ms_copiando >= 1000 && parte.bytes > 0)
        partes << tamanho(parte.bytes * 1000 / static_cast<std::uint64_t>(figuras.ms_copiando)) +
                      QStringLiteral("/s");
    // Shortens the window's label. The prefix must match the text made by textos_do_progresso; if
    // it does not, the text is shown unshortened.
    partes << QString(textos.tempo).replace(QStringLiteral("Tempo restante: "), QStringLiteral("faltam "));
    linha.mostra(enviando ? QStringLiteral("Enviando para a cópia externa") : QStringLiteral("Copiando"),
                 partes, textos.barra_maximo, textos.barra_valor);
}

// Gives the end of the sentence that registra_no_sistema begins with "o backup em ...", so each
// text must start with a verb. Complete is worded for changed files, as relata_copia records a
// complete backup only when it has some.
QString ocorrido(const platform::CopyResult& resultado) {
    switch (resultado.outcome) {
    case platform::CopyOutcome::Complete:
        return QStringLiteral("foi feito com %1 durante a cópia")
            .arg(contagem(resultado.changed.size(), QStringLiteral("arquivo alterado"),
                          QStringLiteral("arquivos alterados")));
    case platform::CopyOutcome::Incomplete:
        return QStringLiteral("terminou incompleto");
    case platform::CopyOutcome::Cancelled:
        break;
    }
    return QStringLiteral("foi cancelado");
}

} // namespace

// Nobody is there to ask: a file that cannot be read is skipped or cancels the backup, as the
// option says, and the answer is reported.
class InteracaoTerminal::Respostas : public platform::CopyQuestions {
public:
    explicit Respostas(platform::FileErrorAnswer resposta) : resposta_(resposta) {}

    // Called by the copy, on the work's thread. It only queues the warning and answers at once;
    // printing is left to the display, so the two do not write over each other.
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
        // Hands the list over and leaves an empty one in a single step under the lock, so a
        // warning is neither printed twice nor lost if another arrives meanwhile.
        return std::exchange(avisos_, {});
    }

private:
    platform::FileErrorAnswer resposta_;
    // Guards avisos_ alone; resposta_ is set in the constructor and not changed afterwards.
    std::mutex trava_;
    QStringList avisos_;
};

InteracaoTerminal::InteracaoTerminal(Terminal& terminal, std::atomic<bool>& cancelar,
                                     platform::FileErrorAnswer ao_falhar)
    : terminal_(terminal), cancelar_(cancelar), respostas_(std::make_unique<Respostas>(ao_falhar)) {}

// Defined here, where Respostas is a complete type: the header only declares it, and unique_ptr
// needs the whole class to delete it.
InteracaoTerminal::~InteracaoTerminal() = default;

// Runs the work directly on the caller's thread and shows nothing meanwhile; an exception goes
// straight to the caller.
void InteracaoTerminal::espera_bancos(const std::function<void()>& trabalho) { trabalho(); }

void InteracaoTerminal::aguarda(const QString& texto, const std::function<void()>& trabalho) {
    // Flushed before the work starts, so the operator can read what is being waited for.
    terminal_.saida << texto << u'\n' << Qt::flush;
    trabalho();
}

void InteracaoTerminal::acompanha_restauracao(const std::filesystem::path& origem,
                                              const std::filesystem::path& destino, const Copia& copia) {
    // A restore is a copy to follow like any other: files that fail get the same fixed answer. The
    // empty text is a parameter acompanha_copia ignores.
    acompanha_copia(origem, destino, {}, copia);
}

void InteracaoTerminal::acompanha_envio(const std::filesystem::path& backup, const QString&,
                                        const TrabalhoDeEnvio& envio) {
    // Lives on this frame and is used by both lambdas by reference, so acompanha must not return
    // before the work has ended.
    ProgressoEnvio progresso;
    acompanha(
        backup, [&] { envio(progresso, cancelar_); }, [&] { return figuras_do_envio(progresso, cancelar_); });
}

// Ctrl+C sets the one cancel flag of the run, which the verification and the sending after the
// copy also obey: nothing is left to tell.
bool InteracaoTerminal::acompanha_copia(const std::filesystem::path&, const std::filesystem::path& destino,
                                        const QString&, const Copia& copia) {
    platform::CopyProgress progresso;
    acompanha(
        destino, [&] { copia(*respostas_, progresso, cancelar_); },
        [&] { return figuras_de(progresso, cancelar_); });
    return false;
}

void InteracaoTerminal::acompanha(const std::filesystem::path& destino, const std::function<void()>& trabalho,
                                  const std::function<FigurasCopia()>& leitura) {
    // Kept because erro_na_copia receives only a message and still has to name the backup. A later
    // restore or sending overwrites it, and the clock below too.
    destino_ = destino;
    relogio_.start();
    LinhaProgresso linha(terminal_.saida, terminal_.interativo);
    // Measures copying or sending alone. It starts when the display first sees such a phase, so
    // time spent preparing does not lower the speed, and it is not restarted when the phase
    // changes.
    QElapsedTimer copiando;
    try {
        com_progresso(trabalho, [&] {
            FigurasCopia figuras = leitura();
            if ((figuras.fase == FaseCopia::Copiando || figuras.fase == FaseCopia::Enviando) &&
                !copiando.isValid())
                copiando.start();
            // Zero until copying is seen, which makes mostra_copia leave the speed out.
            figuras.ms_copiando = copiando.isValid() ? copiando.elapsed() : 0;
            for (const QString& aviso : respostas_->avisos()) {
                // The progress line is ended first, or the warning would be written onto it; the
                // next redraw starts a fresh one.
                linha.termina();
                terminal_.erro << aviso << u'\n' << Qt::flush;
            }
            mostra_copia(linha, figuras);
            // After ms_copiando is filled in, so the window that follows gets the same figures as
            // the terminal.
            if (terminal_.servico != nullptr)
                terminal_.servico->figuras(figuras);
        });
    } catch (...) {
        // Ends the line before the exception leaves, so that the caller's error message starts on
        // a line of its own.
        linha.termina();
        throw;
    }
    linha.termina();
}

platform::VerificationResult InteracaoTerminal::acompanha_verificacao(const std::filesystem::path& backup,
                                                                      const Leitura& leitura) {
    platform::VerificationProgress progresso;
    // Written by the work's thread and read only after com_progresso has returned, so it needs no
    // lock. destino_ and relogio_ are left alone here: a verification does not change what the
    // copy's reports say.
    platform::VerificationResult resultado;
    LinhaProgresso linha(terminal_.saida, terminal_.interativo);
    const QString nome = QString::fromStdString(backup.filename().string());
    try {
        com_progresso([&] { resultado = leitura(progresso, cancelar_); },
                      [&] {
                          if (terminal_.servico != nullptr)
                              terminal_.servico->verificacao(progresso);
                          const TextosVerificacao textos = textos_da_verificacao(progresso);
                          linha.mostra(QStringLiteral("Verificando o backup %1").arg(nome),
                                       {textos.arquivos, textos.bytes}, textos.barra_maximo,
                                       textos.barra_valor);
                      });
    } catch (...) {
        linha.termina();
        throw;
    }
    linha.termina();
    return resultado;
}

bool InteracaoTerminal::confirma(const QString& pergunta) {
    // Nobody has chosen an answer yet: no, without showing the question.
    if (resposta_ == Resposta::Calada)
        return false;
    const bool sim = resposta_ == Resposta::Sim;
    // The question is written with its answer and what decided it, so a log explains itself: with
    // `porque_` as "--sim", the line ends in " Sim (--sim)." or " Não: sem --sim, nada é feito."
    terminal_.saida << pergunta
                    << (sim ? QStringLiteral(" Sim (%1).\n").arg(porque_)
                            : QStringLiteral(" Não: sem %1, nada é feito.\n").arg(porque_))
                    << Qt::flush;
    return sim;
}

void InteracaoTerminal::relata_copia(const platform::CopyResult& resultado,
                                     const std::optional<Relato>& relato) {
    if (!relato) {
        const platform::CopyTotals& totais = resultado.totals;
        // The arguments fill the places by number, not by position: %7 stands after %4 and is
        // empty when no database bytes were added. All go in with one call, so a % in the path is
        // not taken for a place. With 3 files copied and 1 unchanged it reads "3 arquivos copiados
        // (...) e 1 sem alteração desde o backup anterior, que não precisou ser copiado".
        terminal_.saida << QStringLiteral(
                               "O backup foi feito em %1 em %2: %3 (%4)%7 e %5 sem alteração desde o "
                               "backup anterior, %6.\n")
                               .arg(entre_aspas(resultado.destination), duracao(relogio_.elapsed()),
                                    contagem(totais.files_copied, QStringLiteral("arquivo copiado"),
                                             QStringLiteral("arquivos copiados")),
                                    tamanho(totais.bytes_copied), numero(totais.files_linked),
                                    totais.files_linked == 1
                                        ? QStringLiteral("que não precisou ser copiado")
                                        : QStringLiteral("que não precisaram ser copiados"),
                                    resultado.bytes_added == 0
                                        ? QString()
                                        : QStringLiteral(", entre eles o banco de dados do servidor (%1),")
                                              .arg(tamanho(resultado.bytes_added)))
                        << Qt::flush;
    } else {
        terminal_.saida << relato->texto << u'\n';
        if (!relato->detalhes.isEmpty())
            terminal_.saida << relato->detalhes << u'\n';
        terminal_.saida << Qt::flush;
        // Only a report made by the sequence reaches the service; the plain closing line above
        // stays on the terminal.
        ao_servico(*relato, Tom::Aviso);
    }
    // Tested apart from `relato`: a complete backup also gets its line for the system when files
    // changed while they were copied.
    if (resultado.outcome != platform::CopyOutcome::Complete || !resultado.changed.empty())
        registra_no_sistema(resultado.destination, ocorrido(resultado));
}

void InteracaoTerminal::erro_na_copia(const QString& mensagem) {
    // Not flushed here: registra_no_sistema writes to the same stream last and flushes both lines.
    terminal_.erro << mensagem << u'\n';
    ao_servico({mensagem, {}}, Tom::ErroNaCopia);
    registra_no_sistema(destino_, QStringLiteral("falhou"));
}

void InteracaoTerminal::relata_verificacao(const Relato& relato,
                                           const platform::VerificationResult& resultado) {
    escreve(relato, resultado.Clean());
    // The two outputs differ on a cancelled verification: unless the result is clean the terminal
    // gets it on the error output, but the window gets it as plain news, since cancelling is not a
    // problem found in the backup.
    ao_servico(relato, resultado.Clean() || resultado.cancelled ? Tom::Noticia : Tom::Aviso);
}

void InteracaoTerminal::erro_na_verificacao(const QString& mensagem) { conta({mensagem, {}}, Tom::Erro); }

void InteracaoTerminal::avisa(const QString& texto) { conta({texto, {}}, Tom::Aviso); }

// A sending that went well is in the history; a window tells only what went wrong.
void InteracaoTerminal::relata_envio(const Relato& relato, bool bem) {
    escreve(relato, bem);
    if (!bem)
        ao_servico(relato, Tom::Aviso);
}

void InteracaoTerminal::relata_restauracao(const Relato& relato, bool concluida) {
    conta(relato, concluida ? Tom::Noticia : Tom::Aviso);
}

void InteracaoTerminal::conta(const Relato& relato, Tom tom) {
    // Only news counts as good; a warning or any error goes to the error output.
    escreve(relato, tom == Tom::Noticia);
    ao_servico(relato, tom);
}

void InteracaoTerminal::ao_servico(const Relato& relato, Tom tom) {
    // No service is attached when the program runs by itself, and the terminal's text is then all
    // there is.
    if (terminal_.servico != nullptr)
        terminal_.servico->mensagem(relato, tom);
}

void InteracaoTerminal::escreve(const Relato& relato, bool bem) {
    QTextStream& onde = bem ? terminal_.saida : terminal_.erro;
    onde << relato.texto << u'\n';
    if (!relato.detalhes.isEmpty())
        onde << relato.detalhes << u'\n';
    onde << Qt::flush;
}

void InteracaoTerminal::registra_no_sistema(const std::filesystem::path& destino, const QString& ocorrido) {
    // `destino` is the dated folder, while the history lies with the destination that holds all
    // the dates, hence the parent: for /mnt/copias/dd.mm.aaaa it is the history of /mnt/copias.
    const auto historico = platform::JournalFile(destino.parent_path());
    std::error_code erro;
    // A destination that is not there (the backup disk unplugged) has no history to point to.
    const QString onde = std::filesystem::is_regular_file(historico, erro)
                             ? QStringLiteral("; histórico em %1").arg(entre_aspas(historico))
                             : QString();
    // Starts with the program's name so the line can be found among those of other programs in the
    // system's journal.
    terminal_.erro << QStringLiteral("gerenciador-backup-cli: o backup em %1 %2%3\n")
                          .arg(entre_aspas(destino), ocorrido, onde)
                   << Qt::flush;
}

} // namespace cli
