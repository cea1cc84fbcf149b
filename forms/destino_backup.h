#pragma once

#include <QDate>
#include <QString>

// The day's stamp on a backup folder: "05.03.2021".
QString carimbo_data(const QDate& dia);

// Where the day's backup goes: the folder text as the operator left it, the system's separator
// and the day's stamp. The text is not examined: a separator at its end is doubled, and an empty
// text puts the backup at the root.
QString destino_backup(const QString& pasta, const QDate& dia);
