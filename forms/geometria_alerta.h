#pragma once

#include <QRect>

// Where the alert dialog's parts go, inside its frame. The dialog was drawn for screens at least
// 1366 pixels wide, its message on one line; on narrower screens it shrinks to 990 pixels outside
// (or to the screen, if narrower still), its text in a smaller font; a message longer than a line
// makes it taller, up to the screen's height.
struct GeometriaAlerta {
    int largura_externa; // with the window's frame
    int altura_cliente;  // inside the frame
    QRect painel;
    QRect alerta1;
    QRect alerta2;
    QRect btok;
    QRect btcancela;
    bool fonte_reduzida = false;
    // The message is taller than the screen allows: it scrolls inside its line.
    bool rolagem = false;
};

// The drawing adapted to a screen of this width whose free area (without panels) is
// `largura_disponivel` wide, for a window frame `moldura` pixels wide on both sides together.
GeometriaAlerta adapta_a_tela(GeometriaAlerta desenho, int largura_tela, int largura_disponivel, int moldura);

// The message line, and everything below it, grown to hold a text `altura_texto` high, while the
// whole dialog (with its frame, `moldura` pixels high together) stays within `altura_disponivel`.
GeometriaAlerta acomoda_texto(GeometriaAlerta geometria, int altura_texto, int altura_disponivel,
                              int moldura);
