#include "geometria_alerta.h"

namespace {

constexpr int largura_minima_tela = 1366;
constexpr int reducao = 263;
constexpr int largura_reduzida = 990;

} // namespace

GeometriaAlerta adapta_a_tela(GeometriaAlerta desenho, int largura_tela) {
    if (largura_tela >= largura_minima_tela)
        return desenho;
    desenho.largura_externa = largura_reduzida;
    for (QRect* parte : {&desenho.painel, &desenho.alerta1, &desenho.alerta2})
        parte->setWidth(parte->width() - reducao);
    for (QRect* botao : {&desenho.btok, &desenho.btcancela})
        botao->translate(-reducao, 0);
    desenho.fonte_reduzida = true;
    return desenho;
}
