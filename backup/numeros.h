#pragma once

#include <QString>
#include <cstdint>

// Numbers as the operators read them, the same everywhere the program says one.

// A count with the thousands separated: "3.049".
QString numero(std::uint64_t quantos);

// A count and its noun, in the singular for one: "1 arquivo", "3.049 arquivos".
QString contagem(std::uint64_t quantos, const QString& singular, const QString& plural);

// A size in the largest unit under 1.000 of it, with one decimal: "892,4 MB", "1,0 GB".
QString tamanho(std::uint64_t bytes);

// How long something took: "12 s", "1 min 05 s", "2 h 03 min".
QString duracao(qint64 milissegundos);
