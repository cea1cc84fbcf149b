#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QWidget>

// The look the forms were drawn with: fonts by their height in pixels, the system's button-face
// colour behind every form, and shapes drawn as a coloured rectangle with a black border.

inline QFont fonte_pixels(const QString& familia, int altura, bool negrito = false) {
    QFont fonte(familia);
    fonte.setPixelSize(altura);
    fonte.setBold(negrito);
    return fonte;
}

inline void pinta(QWidget* componente, QPalette::ColorRole papel, const QColor& cor) {
    QPalette paleta = componente->palette();
    paleta.setColor(papel, cor);
    componente->setPalette(paleta);
}

inline void aparencia_de_formulario(QWidget* formulario) {
    pinta(formulario, QPalette::Window, formulario->palette().color(QPalette::Button));
    formulario->setFont(fonte_pixels(QStringLiteral("MS Sans Serif"), 11));
}

// A shape: filled with `fundo`, framed in black (the frame is a plain box of the .ui).
inline void aparencia_de_forma(QWidget* forma, const QColor& fundo) {
    pinta(forma, QPalette::Window, fundo);
    pinta(forma, QPalette::WindowText, Qt::black);
}
