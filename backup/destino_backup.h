#pragma once

#include "store/backup_layout.h"

#include <QDate>
#include <QString>

// The day's stamp on a backup folder: "05.03.2021".
QString carimbo_data(const QDate& dia);

// Where the day's backup goes: the folder text as the operator left it, the system's separator
// and the day's stamp. The text is not examined: a separator at its end is doubled, and an empty
// text puts the backup at the root.
QString destino_backup(const QString& pasta, const QDate& dia);

// The same as the folder of the backups and the backup's name there.
platform::BackupPlace lugar_do_backup(const QString& pasta, const QDate& dia);

// The destination the window offers at first, and unattended backups use when nothing else is
// set: backup_dados below the installation's folder (a build setting), which the installation
// makes writable by the operators' group.
QString destino_inicial();

// Where a backup with no window goes: the folder asked for, else [backup] destino of the system's
// settings, else the window's initial destination.
QString destino_sem_janela(const QString& pedido);
