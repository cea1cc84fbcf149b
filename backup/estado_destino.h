#pragma once

#include "store/backup_status.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// What the main window's status line says of a destination: one short line, the whole story for
// its tooltip, whether it needs the operator's attention, and the warning, when the destination
// lies on the data folder's disk, that it does not protect the data.
struct TextoEstado {
    QString linha;
    QString detalhe;
    bool alerta = false;
    QString disco;
    // The same line, shorter and shorter, for a place too narrow for it.
    QStringList curtas;

    // The line with the disk's warning, for a terminal.
    QString linha_inteira() const { return disco.isEmpty() ? linha : linha + QStringLiteral(" · ") + disco; }
};

// `dias_aviso`: after how many days without a complete backup the line warns.
TextoEstado texto_estado(const platform::BackupStatus& estado, const QDateTime& agora, int dias_aviso);
