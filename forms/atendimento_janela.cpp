/*
 * Carries out the interaction steps of the backup work with real windows, passing pai_ as the
 * parent to nearly all of them. Waiting and progress calls receive the work as a function and hand
 * it to a window that runs it; the windows built here are locals, gone when the call returns. The
 * reporting calls choose between operador::informa and operador::avisa by outcome, and only the
 * latter is given the details.
 */
#include "atendimento_janela.h"

#include "copia_pasta.h"
#include "operador.h"
#include "ualerta.h"
#include "uespera.h"
#include "uprogresso.h"
#include "uverificacao.h"

// Same wait as aguarda, but with the text kept in espera_ instead of one from the caller.
void AtendimentoJanela::espera_bancos(const std::function<void()>& trabalho) {
    espera(pai_, espera_, trabalho);
}

void AtendimentoJanela::aguarda(const QString& texto, const std::function<void()>& trabalho) {
    espera(pai_, texto, trabalho);
}

void AtendimentoJanela::acompanha_copia(const std::filesystem::path& origem,
                                        const std::filesystem::path& destino, const Copia& copia) {
    copia_pasta(pai_, origem, destino, copia);
}

void AtendimentoJanela::acompanha_restauracao(const std::filesystem::path& origem,
                                              const std::filesystem::path& destino, const Copia& copia) {
    // Uses the same copia call as a backup; only the window's Tipo differs. acompanha_copia goes
    // through copia_pasta, which builds the window with its default type.
    Tfrmprogresso janela(pai_, Tfrmprogresso::Tipo::Restauracao);
    janela.copia(origem, destino, copia);
}

platform::VerificationResult AtendimentoJanela::acompanha_verificacao(const std::filesystem::path& backup,
                                                                      const Leitura& leitura) {
    Tfrmverificacao janela(pai_);
    return janela.verifica(backup, leitura);
}

void AtendimentoJanela::acompanha_envio(const std::filesystem::path& backup, const QString& repositorio,
                                        const TrabalhoDeEnvio& envio) {
    Tfrmprogresso janela(pai_, Tfrmprogresso::Tipo::Envio);
    janela.envia(backup, repositorio, envio);
}

bool AtendimentoJanela::confirma(const QString& pergunta) { return operador::confirma(pai_, pergunta); }

// Nothing is said of a complete backup that left nothing out.
void AtendimentoJanela::relata_copia(const platform::CopyResult&, const std::optional<Relato>& relato) {
    // The choice rests on relato alone; the copy result is not consulted.
    if (relato)
        operador::avisa(pai_, relato->texto, relato->detalhes);
}

void AtendimentoJanela::erro_na_copia(const QString& mensagem) {
    // This one goes through exibe_alerta, which is not given pai_, and joins the message to a
    // fixed beginning.
    exibe_alerta(QStringLiteral(" Houve um erro na cópia ") + mensagem, 0);
}

void AtendimentoJanela::relata_verificacao(const Relato& relato,
                                           const platform::VerificationResult& resultado) {
    // A cancelled verification is told as plain information, without relato.detalhes, just like
    // one whose Clean() is true.
    if (resultado.Clean() || resultado.cancelled)
        operador::informa(pai_, relato.texto);
    else
        operador::avisa(pai_, relato.texto, relato.detalhes);
}

void AtendimentoJanela::erro_na_verificacao(const QString& mensagem) {
    operador::mostra_erro(pai_, mensagem);
}

void AtendimentoJanela::avisa(const QString& texto) { operador::avisa(pai_, texto); }

// A sending that went well shows in the status line; only what went wrong is told.
void AtendimentoJanela::relata_envio(const Relato& relato, bool bem) {
    if (!bem)
        operador::avisa(pai_, relato.texto, relato.detalhes);
}

void AtendimentoJanela::relata_restauracao(const Relato& relato, bool concluida) {
    if (concluida)
        operador::informa(pai_, relato.texto);
    else
        operador::avisa(pai_, relato.texto, relato.detalhes);
}
