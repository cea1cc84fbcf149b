#pragma once

#include "store/backup_status.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// What the main window's status line says of a destination: one short line, the whole story for
// its tooltip, whether it needs the operator's attention, and the warning, when the destination
// lies on the data folder's disk, that it does not protect the data.
struct TextoEstado {
    QString linha; // the backups on this destination
    QString detalhe;
    bool alerta = false;
    QString disco;
    // The same line, shorter and shorter, for a place too narrow for it; the last is a few words.
    QStringList curtas;
    // The off-site copy, on a line of its own; empty where there is none to tell of.
    QString externa;
    bool externa_alerta = false;
    // The last restore test ("Testado: 13/12 ok"), beside the off-site copy; empty where none was.
    QString teste;
    bool teste_alerta = false;

    bool em_alerta() const { return alerta || externa_alerta || teste_alerta; }
    // The second line: the off-site copy and the restore test.
    QString segunda_linha() const {
        QStringList partes{externa, teste};
        partes.removeAll(QString());
        return partes.join(QStringLiteral(" · "));
    }
    // The lines together with the disk's warning, for a terminal.
    QString linha_inteira() const {
        QStringList partes{linha, externa, teste, disco};
        partes.removeAll(QString());
        return partes.join(QStringLiteral(" · "));
    }
};

// `dias_aviso`: after how many days without a complete backup (or off-site copy) the lines warn;
// `com_copia_externa`: whether an off-site repository is configured, so one never sent is told;
// `dias_entre_testes`: the restore test's period, twice which its last result is too old.
TextoEstado texto_estado(const platform::BackupStatus& estado, const QDateTime& agora, int dias_aviso,
                         bool com_copia_externa, int dias_entre_testes);
