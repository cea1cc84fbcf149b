/*
 * Measures contrast from relative luminance and shifts a colour's lightness until it reads well on
 * a background.
 */
#include "contraste.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double minimo = 4.5;

double luminancia(const QColor& cor) {
    const auto linear = [](double canal) {
        return canal <= 0.04045 ? canal / 12.92 : std::pow((canal + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(cor.redF()) + 0.7152 * linear(cor.greenF()) + 0.0722 * linear(cor.blueF());
}

} // namespace

double contraste(const QColor& uma, const QColor& outra) {
    const double a = luminancia(uma);
    const double b = luminancia(outra);
    // Taking max and min makes the argument order irrelevant. White on black gives 1.05 / 0.05 =
    // 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor legivel_sobre(const QColor& cor, const QColor& fundo) {
    if (contraste(cor, fundo) >= minimo)
        return cor;
    // The hue stays: only the lightness moves away from the background's.
    const bool fundo_escuro = luminancia(fundo) < 0.18;
    QColor tentativa = cor.toHsl();
    // Steps of 5 reach 0 or 255 within 51 passes. Either end suffices: at background luminance
    // 0.18, white gives 1.05 / 0.23 = 4.57 and black 0.23 / 0.05 = 4.6.
    for (int passo = 0; passo < 100; ++passo) {
        const int luz = std::clamp(tentativa.lightness() + (fundo_escuro ? 5 : -5), 0, 255);
        tentativa.setHsl(tentativa.hslHue(), tentativa.hslSaturation(), luz);
        if (contraste(tentativa, fundo) >= minimo)
            return tentativa.toRgb();
    }
    return fundo_escuro ? QColor(Qt::white) : QColor(Qt::black);
}
