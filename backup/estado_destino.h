#pragma once

#include "store/backup_status.h"

#include <QDateTime>
#include <QString>

// What the main window's status line says of a destination: one short line, the whole story for
// its tooltip, and whether it needs the operator's attention.
struct TextoEstado {
    QString linha;
    QString detalhe;
    bool alerta = false;
};

// `dias_aviso`: after how many days without a complete backup the line warns.
TextoEstado texto_estado(const platform::BackupStatus& estado, const QDateTime& agora, int dias_aviso);
