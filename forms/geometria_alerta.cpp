/*
 * Fits a drawn dialog layout to a screen by plain arithmetic on rectangles, without touching a
 * widget. adapta_a_tela settles the width first; acomoda_texto then takes its result, because the
 * text's height depends on the width the message line was given. Both change their own copy of the
 * geometry and return it.
 */
#include "geometria_alerta.h"

#include <algorithm>

namespace {

constexpr int largura_minima_tela = 1366;
constexpr int reducao = 263;
constexpr int largura_reduzida = 990;
// Below this the buttons no longer fit side by side at any width worth reading.
constexpr int largura_minima = 360;

} // namespace

GeometriaAlerta adapta_a_tela(GeometriaAlerta desenho, int largura_tela, int largura_disponivel,
                              int moldura) {
    const int cabe = largura_disponivel;
    const int externa_desenhada = desenho.largura_externa + moldura;
    if (largura_tela >= largura_minima_tela && externa_desenhada <= cabe) {
        desenho.largura_externa = externa_desenhada;
        return desenho;
    }
    // With 800 pixels free, externa is 800 and menos is 263 + 190 = 453; with 300 free, externa
    // stays at 360, wider than the free area.
    const int externa = std::max(largura_minima, std::min(largura_reduzida, cabe));
    // The drawing's own reduction for 990 pixels, and as much more as the screen asks.
    const int menos = reducao + (largura_reduzida - externa);
    desenho.largura_externa = externa;
    for (QRect* parte : {&desenho.painel, &desenho.alerta1, &desenho.alerta2})
        parte->setWidth(parte->width() - menos);
    for (QRect* botao : {&desenho.btok, &desenho.btcancela})
        botao->translate(-menos, 0);
    // Buttons pushed past the frame's left margin share the room that is left.
    const int esquerda = desenho.painel.left();
    if (desenho.btok.left() < esquerda) {
        // QRect::right() is left + width - 1, hence the ones. With esquerda 10, btok at -40..109
        // and btcancela at 120..269, vao is 10 and both become 125 wide, at 10..134 and 145..269.
        const int vao = desenho.btcancela.left() - desenho.btok.right() - 1;
        const int largura = (desenho.btcancela.right() - esquerda + 1 - vao) / 2;
        desenho.btok = QRect(esquerda, desenho.btok.top(), largura, desenho.btok.height());
        desenho.btcancela = QRect(desenho.btcancela.right() + 1 - largura, desenho.btcancela.top(), largura,
                                  desenho.btcancela.height());
    }
    desenho.fonte_reduzida = true;
    return desenho;
}

GeometriaAlerta acomoda_texto(GeometriaAlerta geometria, int altura_texto, int altura_disponivel,
                              int moldura) {
    const int maxima = altura_disponivel - moldura - geometria.altura_cliente;
    int mais = std::max(0, altura_texto - geometria.alerta1.height());
    if (mais > maxima) {
        // A negative maxima, when the dialog is already too tall, must not shrink the message
        // line.
        mais = std::max(0, maxima);
        geometria.rolagem = true;
    }
    geometria.altura_cliente += mais;
    geometria.alerta1.setHeight(geometria.alerta1.height() + mais);
    geometria.painel.setHeight(geometria.painel.height() + mais);
    for (QRect* abaixo : {&geometria.alerta2, &geometria.btok, &geometria.btcancela})
        abaixo->translate(0, mais);
    return geometria;
}
