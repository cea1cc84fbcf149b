#include "interacao_janela.h"

#include "copia_pasta.h"
#include "operador.h"
#include "ualerta.h"
#include "uespera.h"
#include "uprogresso.h"
#include "uverificacao.h"

void InteracaoJanela::espera_bancos(const std::function<void()>& trabalho) {
    espera(pai_, espera_, trabalho);
}

void InteracaoJanela::aguarda(const QString& texto, const std::function<void()>& trabalho) {
    espera(pai_, texto, trabalho);
}

void InteracaoJanela::acompanha_copia(const std::filesystem::path& origem,
                                      const std::filesystem::path& destino, const Copia& copia) {
    copia_pasta(pai_, origem, destino, copia);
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

// Nothing is said of a complete backup that left nothing out.
void InteracaoJanela::relata_copia(const platform::CopyResult&, const std::optional<Relato>& relato) {
    if (relato)
        operador::avisa(pai_, relato->texto, relato->detalhes);
}

void InteracaoJanela::erro_na_copia(const QString& mensagem) {
    exibe_alerta(QStringLiteral(" Houve um erro na cópia ") + mensagem, 0);
}

void InteracaoJanela::relata_verificacao(const Relato& relato,
                                         const platform::VerificationResult& resultado) {
    if (resultado.Clean() || resultado.cancelled)
        operador::informa(pai_, relato.texto);
    else
        operador::avisa(pai_, relato.texto, relato.detalhes);
}

void InteracaoJanela::erro_na_verificacao(const QString& mensagem) { operador::mostra_erro(pai_, mensagem); }

void InteracaoJanela::avisa(const QString& texto) { operador::avisa(pai_, texto); }

// A sending that went well shows in the status line; only what went wrong is told.
void InteracaoJanela::relata_envio(const Relato& relato, bool bem) {
    if (!bem)
        operador::avisa(pai_, relato.texto, relato.detalhes);
}

void InteracaoJanela::relata_restauracao(const Relato& relato, bool concluida) {
    if (concluida)
        operador::informa(pai_, relato.texto);
    else
        operador::avisa(pai_, relato.texto, relato.detalhes);
}
