#pragma once

#include <QFont>
#include <QString>

// Fonts of the forms are given by their height in pixels, as the forms were drawn.
inline QFont fonte_pixels(const QString& familia, int altura, bool negrito = false) {
    QFont fonte(familia);
    fonte.setPixelSize(altura);
    fonte.setBold(negrito);
    return fonte;
}
