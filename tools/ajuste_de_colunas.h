#pragma once

#include <QString>

// Reflows a help text to `colunas` characters a line, so a terminal of 80 columns shows it whole.
// Paragraphs (lines at the margin, up to a heading that ends in ':') and the items of a list
// ("  comando   o que ele faz", the description going on below under itself) are each filled
// again; an item's term alone on its line stays alone, and blank lines stay. A word longer than a
// line keeps a line of its own.
QString ajustado_a_colunas(const QString& texto, int colunas = 80);
