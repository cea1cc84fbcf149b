#pragma once

#include <QRect>

// Where the alert dialog's parts go. The dialog was drawn for screens at least 1366 pixels wide;
// on narrower ones it shrinks to 990 pixels, its text in a smaller font.
struct GeometriaAlerta {
    int largura_externa;
    QRect painel;
    QRect alerta1;
    QRect alerta2;
    QRect btok;
    QRect btcancela;
    bool fonte_reduzida;
};

// The drawn geometry adapted to a screen of this width.
GeometriaAlerta adapta_a_tela(GeometriaAlerta desenho, int largura_tela);
