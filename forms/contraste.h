#pragma once

#include <QColor>

// Colours that stay readable whatever palette the desktop uses, light or dark.

// The contrast ratio between two colours as the accessibility guidelines measure it: from 1
// (the same) to 21 (black on white).
double contraste(const QColor& uma, const QColor& outra);

// `cor`, made lighter on a dark background or darker on a light one until it has at least the
// contrast 4.5 against `fundo` that small text needs; `cor` itself when it has it already.
QColor legivel_sobre(const QColor& cor, const QColor& fundo);
