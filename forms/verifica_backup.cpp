#include "verifica_backup.h"

#include "operador.h"
#include "registro_tentativa.h"
#include "relato_verificacao.h"
#include "uverificacao.h"

void verifica_backup(QWidget* pai, const QString& destino, const QString& nome) {
    const QString inicio = momento_atual();
    platform::VerificationResult resultado;
    try {
        Tfrmverificacao janela(pai);
        resultado = janela.verifica(destino.toStdString(), nome.toStdString());
    } catch (const std::exception& erro) {
        registra_falha_de_verificacao(destino, nome, inicio, QString::fromUtf8(erro.what()));
        throw;
    }
    const Relato relato = registra_verificacao(destino, nome, inicio, resultado);
    if (resultado.Clean() || resultado.cancelled)
        operador::informa(pai, relato.texto);
    else
        operador::avisa(pai, relato.texto, relato.detalhes);
}
