#pragma once

#include "cliente_restic.h"
#include "configuracao_sistema.h"
#include "destino_aberto.h"
#include "interacao.h"
#include "sequencia_backup.h"
#include "store/backup_layout.h"

#include <QString>

// Whether the settings ask for every complete backup to be sent to its off-site copy.
bool envia_apos_backup();

// The repository the settings name, for this machine.
RepositorioExterno repositorio_configurado(const ConfiguracaoExterna& externa);

// Sends the complete backup at `lugar` (its destination held open and locked by the sequence) to
// the off-site repository the settings name, applies the keep rules there and, every so many days,
// reads a share of the repository back. Each step has its line in the destination's history; a
// failure or a cancel never touches the local backup: it is told through `interacao`, and the
// next sending goes on from where this one stopped.
Desfecho envia_copia_externa(DestinoAberto& destino, const platform::BackupPlace& lugar,
                             Interacao& interacao);

// The whole structure of the repository checked, and `parte` of its data ("100%") read back;
// the outcome in the history of `destino`.
Desfecho confere_copia_externa(const QString& pasta, const QString& parte, Interacao& interacao);
