#pragma once

#include "interacao.h"
#include "passos_backup.h"
#include "posix/file_operations.h"
#include "store/backup_layout.h"

#include <QString>
#include <functional>

// How a backup or a verification ended, as a scheduler sees it.
enum class Desfecho {
    Completo,  // a complete backup; a clean verification
    ComAvisos, // incomplete, cancelled, files changed while copied, or a verification's defects
    Falhou,    // nothing done: a failure or a refusal
};

// A backup, the same in the window and on the command line: what it copies read (`le_origem`
// opens the databases as the caller needs and returns it; a server installation's database is
// dumped into the backup too), the destination held open and locked from the copy to the end
// (copy, history line, report, the space offer's removals, retention and the verification after
// it), each step's outcome in the destination's history. A failure in `le_origem` is recorded and
// raised; every later failure is recorded and told through `interacao`.
Desfecho realiza_backup(const std::function<OrigemBackup()>& le_origem, const platform::BackupPlace& lugar,
                        platform::FileOperations& arquivos, Interacao& interacao);

// Reads the backup at `lugar` back from the disk under its destination's lock, records what it
// found in the history and tells it through `interacao`.
Desfecho confere_backup(const platform::BackupPlace& lugar, Interacao& interacao);
