/*
 * Turns one reading of the counters of a copy, a sending or a verification into the texts and the
 * bar the operator sees. figuras_de and figuras_do_envio build a FigurasCopia from the counters,
 * textos_do_progresso chooses the texts by its phase, and poe_em writes a reading back into a
 * platform::CopyProgress. The phases that count copied data share copiando, which takes its
 * numbers from parte_copiada. Nothing is kept between calls, so a text depends on the reading it
 * was made from and on nothing shown earlier.
 */
#include "textos_progresso.h"

#include "numeros.h"
#include "tempo_restante.h"

#include <algorithm>

namespace {

// The bar counts thousandths, not bytes: a byte count above 2 GiB would not fit the int the bar's
// fields are made of.
constexpr int passos_da_barra = 1000;

// Stands alone as the line of the linking phase and follows "Mais " while copying, so the phrase
// has to read well in both places.
QString sem_alteracao(std::uint64_t arquivos) {
    return contagem(arquivos, QStringLiteral("arquivo"), QStringLiteral("arquivos")) +
           QStringLiteral(" sem alteração desde o backup anterior");
}

// Only what this backup really copies: linked files need no copy and are not counted.
void copiando(const FigurasCopia& figuras, TextosProgresso& textos) {
    const ParteCopiada parte = parte_copiada(figuras);
    const std::uint64_t bytes = parte.bytes, bytes_a_copiar = parte.bytes_total;
    textos.arquivos =
        QStringLiteral("Arquivos: %1 de %2").arg(numero(parte.arquivos), numero(parte.arquivos_total));
    // On a line of its own: beside the count it would not fit the window.
    if (figuras.arquivos_ligados > 0)
        textos.ligados = QStringLiteral("Mais ") + sem_alteracao(figuras.arquivos_ligados);
    textos.bytes = QStringLiteral("%1 de %2").arg(tamanho(bytes), tamanho(bytes_a_copiar));
    textos.barra_maximo = passos_da_barra;
    // Full only once every file is done: the last pieces and the flush to the disk still take time.
    const double feito =
        bytes_a_copiar == 0 ? 1.0 : static_cast<double>(bytes) / static_cast<double>(bytes_a_copiar);
    // With 100 MB of 400 MB copied the bar stands at 250; with all 400 MB copied the product is
    // 1000 and the limit holds it at 999.
    textos.barra_valor = std::min(static_cast<int>(feito * passos_da_barra), passos_da_barra - 1);
    // No estimate in the first two seconds, when the speed is still mostly noise; the tests on the
    // bytes also keep the division away from zero. With 100 MB of 400 MB done in 20,000 ms, 300 /
    // 100 * 20,000 / 1000 gives 60 seconds.
    if (figuras.ms_copiando >= 2000 && bytes > 0 && bytes < bytes_a_copiar)
        textos.tempo = texto_tempo_restante(
            static_cast<qint64>(static_cast<double>(bytes_a_copiar - bytes) / static_cast<double>(bytes) *
                                figuras.ms_copiando / 1000));
}

} // namespace

TextosProgresso textos_do_progresso(const FigurasCopia& figuras) {
    TextosProgresso textos;
    switch (figuras.fase) {
    case FaseCopia::Contando:
    case FaseCopia::Preparando:
        // Both phases show what has been found so far and differ only in this headline; the bar
        // keeps its maximum of 0, so it only shows activity. The removal of an old copy is told
        // only while preparing.
        textos.estado = figuras.fase == FaseCopia::Contando ? QStringLiteral("Contando os arquivos...")
                        : figuras.apagando ? QStringLiteral("Apagando a cópia incompleta anterior...")
                                           : QStringLiteral("Preparando o destino...");
        textos.arquivos = contagem(figuras.arquivos_total, QStringLiteral("arquivo encontrado"),
                                   QStringLiteral("arquivos encontrados"));
        textos.bytes = tamanho(figuras.bytes_total);
        break;
    case FaseCopia::CopiandoBanco:
        // How long the server takes is not known beforehand: the bar only shows it is busy.
        textos.estado = QStringLiteral("Copiando o banco de dados do servidor…");
        textos.bytes = QStringLiteral("%1 gravados").arg(tamanho(figuras.bytes_do_banco));
        break;
    case FaseCopia::Ligando:
        textos.estado = QStringLiteral("Procurando os arquivos sem alteração desde o backup anterior...");
        textos.arquivos = sem_alteracao(figuras.arquivos_ligados);
        textos.bytes = QStringLiteral("%1 que não precisam ser copiados").arg(tamanho(figuras.bytes_ligados));
        break;
    case FaseCopia::Copiando:
        textos.estado = QStringLiteral("Copiando...");
        copiando(figuras, textos);
        break;
    case FaseCopia::Enviando:
        // Has to come before copiando, which takes 0 of 0 bytes as a finished share and would put
        // the bar at 999.
        if (envio_sem_totais(figuras)) {
            textos.estado = QStringLiteral("Preparando o envio para a cópia externa...");
            break;
        }
        textos.estado = QStringLiteral("Enviando para a cópia externa...");
        copiando(figuras, textos);
        break;
    case FaseCopia::Gravando:
        textos.estado = QStringLiteral("Gravando no disco...");
        // Called for the file and byte lines only; the bar and the remaining time it may have set
        // are replaced right after, so this order matters.
        copiando(figuras, textos);
        textos.barra_maximo = 0; // busy, not done: the disk is still writing
        textos.barra_valor = 0;
        textos.tempo.clear();
        break;
    }
    // Comes after the switch so that it replaces the headline of whichever phase is running, while
    // the figures and the bar stay as they were.
    if (figuras.cancelando)
        textos.estado = QStringLiteral("Cancelando...");
    return textos;
}

TextosVerificacao textos_da_verificacao(const platform::VerificationProgress& progresso) {
    const std::uint64_t arquivos_total = progresso.files_total;
    const std::uint64_t bytes_total = progresso.bytes_total;
    const std::uint64_t bytes = progresso.bytes_done;
    TextosVerificacao textos;
    textos.arquivos =
        QStringLiteral("%1 de %2 arquivos").arg(numero(progresso.files_done), numero(arquivos_total));
    textos.bytes = bytes_total > 0
                       ? QStringLiteral("%1 de %2 lidos").arg(tamanho(bytes), tamanho(bytes_total))
                       : QStringLiteral("%1 lidos").arg(tamanho(bytes));
    // 300 MB read of 892 MB puts the bar at 336. With no byte total, 120 of 3,052 files put it at
    // 39, and with neither total it stays at 0.
    const double feito = bytes_total > 0 ? static_cast<double>(bytes) / static_cast<double>(bytes_total)
                         : arquivos_total > 0
                             ? static_cast<double>(progresso.files_done) / static_cast<double>(arquivos_total)
                             : 0.0;
    textos.barra_maximo = passos_da_barra;
    // Unlike the copy's bar, this one may reach its maximum, since no flush to the disk follows
    // the reading.
    textos.barra_valor = std::min(static_cast<int>(feito * passos_da_barra), passos_da_barra);
    return textos;
}

bool envio_sem_totais(const FigurasCopia& figuras) {
    return figuras.fase == FaseCopia::Enviando && figuras.arquivos_total == 0 && figuras.bytes_total == 0;
}

ParteCopiada parte_copiada(const FigurasCopia& figuras) {
    ParteCopiada parte;
    // The counts are unsigned, so each subtraction first limits what it takes away: without that,
    // a reading whose counters do not agree yet would wrap round to a huge number. With 1,000
    // files, 900 linked and 950 done, the result is 50 of 100; with only 880 done it is 0 of 100.
    parte.arquivos_total =
        figuras.arquivos_total - std::min(figuras.arquivos_ligados, figuras.arquivos_total);
    parte.bytes_total = figuras.bytes_total - std::min(figuras.bytes_ligados, figuras.bytes_total);
    parte.arquivos =
        std::min(figuras.arquivos_feitos - std::min(figuras.arquivos_ligados, figuras.arquivos_feitos),
                 parte.arquivos_total);
    parte.bytes = std::min(figuras.bytes_feitos - std::min(figuras.bytes_ligados, figuras.bytes_feitos),
                           parte.bytes_total);
    return parte;
}

namespace {

FaseCopia fase_de(platform::CopyPhase fase) {
    switch (fase) {
    case platform::CopyPhase::Scanning:
        return FaseCopia::Contando;
    case platform::CopyPhase::Preparing:
        return FaseCopia::Preparando;
    case platform::CopyPhase::Adding:
        return FaseCopia::CopiandoBanco;
    case platform::CopyPhase::Linking:
        return FaseCopia::Ligando;
    case platform::CopyPhase::Copying:
        return FaseCopia::Copiando;
    case platform::CopyPhase::Finishing:
        // Finishing leaves the switch for the return below, which also gives any value outside the
        // enumeration a phase.
        break;
    }
    return FaseCopia::Gravando;
}

} // namespace

FigurasCopia figuras_de(const platform::CopyProgress& progresso, bool cancelando) {
    FigurasCopia figuras;
    figuras.fase = fase_de(progresso.phase.load());
    figuras.apagando = progresso.clearing;
    figuras.cancelando = cancelando;
    figuras.arquivos_total = progresso.files_total;
    figuras.bytes_total = progresso.bytes_total;
    figuras.arquivos_ligados = progresso.files_linked;
    figuras.bytes_ligados = progresso.bytes_linked;
    figuras.arquivos_feitos = progresso.files_done;
    figuras.bytes_feitos = progresso.bytes_done;
    figuras.bytes_do_banco = progresso.bytes_added;
    return figuras;
}

void poe_em(const FigurasCopia& figuras, platform::CopyProgress& progresso) {
    // Indexed by the value of FaseCopia, so the entries must follow the order of its enumerators.
    // Enviando and Copiando both become Copying: a sending that goes through here and back through
    // figuras_de reads as a copy.
    static constexpr platform::CopyPhase fases[] = {
        platform::CopyPhase::Scanning, platform::CopyPhase::Preparing, platform::CopyPhase::Adding,
        platform::CopyPhase::Linking,  platform::CopyPhase::Copying,   platform::CopyPhase::Copying,
        platform::CopyPhase::Finishing};
    progresso.phase = fases[static_cast<int>(figuras.fase)];
    progresso.clearing = figuras.apagando;
    progresso.files_total = figuras.arquivos_total;
    progresso.bytes_total = figuras.bytes_total;
    progresso.files_linked = figuras.arquivos_ligados;
    progresso.bytes_linked = figuras.bytes_ligados;
    progresso.files_done = figuras.arquivos_feitos;
    progresso.bytes_done = figuras.bytes_feitos;
    progresso.bytes_added = figuras.bytes_do_banco;
}

// The linked counts stay at 0, so parte_copiada gives the sending's totals unchanged.
FigurasCopia figuras_do_envio(const ProgressoEnvio& progresso, bool cancelando) {
    FigurasCopia figuras;
    figuras.fase = FaseCopia::Enviando;
    figuras.cancelando = cancelando;
    figuras.arquivos_total = progresso.arquivos_total;
    figuras.bytes_total = progresso.bytes_total;
    figuras.arquivos_feitos = progresso.arquivos_feitos;
    figuras.bytes_feitos = progresso.bytes_feitos;
    return figuras;
}
