/*
 * Rounds a count of seconds to the nearest minute for display, so 90 reads as 2 minutos and 3570
 * already reads as 1 h 0 min.
 */
#include "tempo_restante.h"

QString texto_tempo_restante(qint64 segundos) {
    if (segundos < 60)
        return QStringLiteral("Tempo restante: menos de um minuto");
    const qint64 minutos = (segundos + 30) / 60;
    if (minutos < 60)
        return minutos == 1 ? QStringLiteral("Tempo restante: cerca de 1 minuto")
                            : QStringLiteral("Tempo restante: cerca de %1 minutos").arg(minutos);
    return QStringLiteral("Tempo restante: cerca de %1 h %2 min").arg(minutos / 60).arg(minutos % 60);
}
