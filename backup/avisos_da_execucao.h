#pragma once

#include "interacao.h"
#include "pings_do_backup.h"
#include "store/backup_status.h"

#include <QDateTime>
#include <QString>
#include <filesystem>
#include <functional>

// What a run tells once it has ended, wherever it ran (the window, the timer, the command line):
// where its destination now stands goes to the people Apprise reaches when that changed (a problem
// new or gone, or a day older), and into the node exporter's metrics file. Never throws and never
// fails the run: what could not be told is noted in the destination's history, and returned in a
// sentence (empty when all was told). Run by a unit of the service (GERENCIADOR_BACKUP_METRICAS_PELA_UNIDADE
// set), the metrics are left to the unit's own last step, which may write where the node exporter reads.
QString avisa_fim_da_execucao(const std::filesystem::path& destino,
                              const QDateTime& agora = QDateTime::currentDateTime());

// Runs `avisa` (one of the functions here) after the run's own outcome, as work the person waits
// for (the window stays painted) where a message or a ping may take its time, then tells the
// notices that did not reach their place; nothing when they all did.
void avisa_no_fim(Interacao& interacao, const std::function<QString()>& avisa);

// Writes the destination's metrics file (`estado`, as its folders and history tell) into
// [avisos] pasta_metricas, when that folder exists. Returns why it could not be written, empty
// when it was or there is no such folder; unless `pedidas` (a command that asks for them) or the
// folder is set in the settings, a folder this account may not write is no failure either: the
// default one, the node exporter's, is root's.
QString atualiza_metricas(const std::filesystem::path& destino, const platform::BackupStatus& estado,
                          bool pedidas);

// A backup's notices: the head office's pings around it, then the end of the run's.
class AvisosDoBackup {
public:
    explicit AvisosDoBackup(std::filesystem::path destino);
    // `sucesso`: the backup is complete. The end's ping says what the history tells of it: its
    // figures, or why it failed.
    QString termina(bool sucesso);

private:
    std::filesystem::path destino_;
    QDateTime inicio_;
    PingsDoBackup pings_;
};
