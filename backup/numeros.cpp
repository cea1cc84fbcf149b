/*
 * Turns counts, sizes and durations into the text that messages show, choosing the noun's form and
 * the time units by the value.
 */
#include "numeros.h"

#include "posix/byte_size.h"

#include <QLocale>

QString numero(std::uint64_t quantos) {
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(static_cast<qulonglong>(quantos));
}

QString contagem(std::uint64_t quantos, const QString& singular, const QString& plural) {
    return numero(quantos) + u' ' + (quantos == 1 ? singular : plural);
}

QString tamanho(std::uint64_t bytes) { return QString::fromStdString(platform::FormatBytes(bytes)); }

QString duracao(qint64 milissegundos) {
    // Rounds to the nearest second before the unit is chosen, so 59600 ms counts as 60 s and reads
    // "1 min 00 s".
    const qint64 segundos = (milissegundos + 500) / 1000;
    if (segundos < 60)
        return QStringLiteral("%1 s").arg(segundos);
    if (segundos < 3600)
        return QStringLiteral("%1 min %2 s").arg(segundos / 60).arg(segundos % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 h %2 min")
        .arg(segundos / 3600)
        .arg(segundos / 60 % 60, 2, 10, QLatin1Char('0'));
}
