/*
 * Runs long work behind progress windows and holds back the closing messages until that work is
 * over. The waiting and progress functions block until their work ends, and confirma asks at once.
 * The reporting functions only queue a closure in fim_, which conta_o_fim shows in the order
 * queued, at the latest when the object is destroyed.
 */
#include "interacao_janela.h"

#include "operador.h"
#include "ualerta.h"
#include "uespera.h"
#include "uprogresso.h"
#include "uverificacao.h"

#include <exception>
#include <utility>

void InteracaoJanela::espera_bancos(const std::function<void()>& trabalho) {
    espera(pai_, espera_, trabalho);
}

// Takes the caller's text, where espera_bancos uses the one kept in the object.
void InteracaoJanela::aguarda(const QString& texto, const std::function<void()>& trabalho) {
    espera(pai_, texto, trabalho);
}

bool InteracaoJanela::acompanha_copia(const std::filesystem::path& origem,
                                      const std::filesystem::path& destino, const QString& depois,
                                      const Copia& copia) {
    // The window lives just for this call, so it is gone before any queued message is shown.
    Tfrmprogresso janela(pai_);
    return janela.copia(origem, destino, copia, depois);
}

void InteracaoJanela::acompanha_restauracao(const std::filesystem::path& origem,
                                            const std::filesystem::path& destino, const Copia& copia) {
    Tfrmprogresso janela(pai_, Tfrmprogresso::Tipo::Restauracao);
    janela.copia(origem, destino, copia);
}

platform::VerificationResult InteracaoJanela::acompanha_verificacao(const std::filesystem::path& backup,
                                                                    const Leitura& leitura) {
    Tfrmverificacao janela(pai_);
    return janela.verifica(backup, leitura);
}

void InteracaoJanela::acompanha_envio(const std::filesystem::path& backup, const QString& repositorio,
                                      const TrabalhoDeEnvio& envio) {
    Tfrmprogresso janela(pai_, Tfrmprogresso::Tipo::Envio);
    janela.envia(backup, repositorio, envio);
}

bool InteracaoJanela::confirma(const QString& pergunta) { return operador::confirma(pai_, pergunta); }

// When an exception is unwinding the stack, the queued messages are dropped, leaving the error to
// whoever catches it.
InteracaoJanela::~InteracaoJanela() {
    if (std::uncaught_exceptions() == 0)
        conta_o_fim();
}

// The queue is emptied before the first message shows. A message added meanwhile goes to a new
// list and does not disturb this loop, and a second call repeats nothing.
void InteracaoJanela::conta_o_fim() {
    for (const auto& conta : std::exchange(fim_, {}))
        conta();
}

// Nothing is said of a complete backup that left nothing out.
void InteracaoJanela::relata_copia(const platform::CopyResult&, const std::optional<Relato>& relato) {
    // The closure copies the report and the parent pointer, because it runs after this call's
    // arguments are gone. The parent window must still exist then.
    if (relato)
        fim_.push_back(
            [pai = pai_, relato = *relato] { operador::avisa(pai, relato.texto, relato.detalhes); });
}

void InteracaoJanela::erro_na_copia(const QString& mensagem) {
    fim_.push_back([mensagem] { exibe_alerta(QStringLiteral(" Houve um erro na cópia ") + mensagem, 0); });
}

void InteracaoJanela::relata_verificacao(const Relato& relato,
                                         const platform::VerificationResult& resultado) {
    // Decided now, so the closure carries a bool and not the whole result. A cancelled
    // verification is told as plain information, without the details.
    const bool sem_defeitos = resultado.Clean() || resultado.cancelled;
    fim_.push_back([pai = pai_, relato, sem_defeitos] {
        if (sem_defeitos)
            operador::informa(pai, relato.texto);
        else
            operador::avisa(pai, relato.texto, relato.detalhes);
    });
}

void InteracaoJanela::erro_na_verificacao(const QString& mensagem) {
    fim_.push_back([pai = pai_, mensagem] { operador::mostra_erro(pai, mensagem); });
}

void InteracaoJanela::avisa(const QString& texto) {
    fim_.push_back([pai = pai_, texto] { operador::avisa(pai, texto); });
}

// A sending that went well shows in the status line; only what went wrong is told.
void InteracaoJanela::relata_envio(const Relato& relato, bool bem) {
    if (!bem)
        fim_.push_back([pai = pai_, relato] { operador::avisa(pai, relato.texto, relato.detalhes); });
}

// Queued either way, unlike a sending: a finished restoration is announced too, but the details
// appear only with the warning.
void InteracaoJanela::relata_restauracao(const Relato& relato, bool concluida) {
    fim_.push_back([pai = pai_, relato, concluida] {
        if (concluida)
            operador::informa(pai, relato.texto);
        else
            operador::avisa(pai, relato.texto, relato.detalhes);
    });
}

// The tone picks the dialog when the message is shown, not when it is queued. Only Aviso shows the
// details; the other tones use the text alone. ErroNaCopia gives the same alert as erro_na_copia.
void InteracaoJanela::conta(const Relato& relato, Tom tom) {
    fim_.push_back([pai = pai_, relato, tom] {
        switch (tom) {
        case Tom::Noticia:
            operador::informa(pai, relato.texto);
            return;
        case Tom::Aviso:
            operador::avisa(pai, relato.texto, relato.detalhes);
            return;
        case Tom::ErroNaCopia:
            exibe_alerta(QStringLiteral(" Houve um erro na cópia ") + relato.texto, 0);
            return;
        case Tom::Erro:
            operador::mostra_erro(pai, relato.texto);
            return;
        }
    });
}
