/*
 * Builds a day's backup path: "/dados" on 5 March 2021 gives "/dados/05.03.2021" on Linux.
 */
#include "destino_backup.h"

#include <QDir>

QString carimbo_data(const QDate& dia) { return dia.toString(QStringLiteral("dd.MM.yyyy")); }

QString destino_backup(const QString& pasta, const QDate& dia) {
    return pasta + QDir::separator() + carimbo_data(dia);
}
