#pragma once

#include "destino_aberto.h"
#include "relato_copia.h"
#include "store/backup_layout.h"
#include "store/backup_verification.h"

#include <QString>
#include <cstdint>

// A verification's outcome goes into the destination's history, in the window and on the command
// line alike.

// Records what reading the backup back found, and returns what the operator must be told.
Relato registra_verificacao(DestinoAberto& destino, const platform::BackupPlace& lugar, std::int64_t inicio,
                            const platform::VerificationResult& resultado);

// Records a verification that could not be done, with its error; returns what the operator must
// be told besides it (see DestinoAberto::registra).
QString registra_falha_de_verificacao(DestinoAberto& destino, const platform::BackupPlace& lugar,
                                      std::int64_t inicio, const QString& erro);
