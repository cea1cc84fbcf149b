#pragma once

#include <QString>

// How long the rest of a copy should take, as the progress window shows it.
QString texto_tempo_restante(qint64 segundos);
