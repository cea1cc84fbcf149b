#pragma once

#include "cliente_postgres.h"
#include "interacao.h"
#include "sequencia_backup.h"
#include "store/backup_layout.h"

#include <string>
#include <vector>

namespace platform {
class FileOperations;
}

// The name, in a destination folder, of the scratch folder a restore test works in: hidden, and
// never taken for a backup.
inline constexpr char kPastaDoTeste[] = ".gerenciador-backup-teste";

// Proves that the backup at `lugar` can be restored and used: under the destination's lock, it is
// restored into the scratch folder on the destination's disk by the real restore (every file
// checked against its list, space checked first), and every table in it (a .db file, opened with
// the table passwords `senhas` through the database engine, read only) passes SQLite's quick
// check, its rows counted. With `banco` (a server installation), the server's database the backup
// holds is restored with the restore's own pg_restore options into a throwaway database
// (<banco>_teste_<momento>, dropped at the end, and by the next test when a killed run left it),
// each table's rows counted; a login that may not create databases has pg_restore read the whole
// dump instead, and is told which grant would make the test complete. The data folder, the live
// database and the backups are never touched; the scratch folder is removed at the end, and a run
// killed before that leaves one the next test removes first. The result goes to the history
// ("teste de restauração: ok / falhou") and to the operator.
Desfecho testa_restauracao(const platform::BackupPlace& lugar, const std::vector<std::string>& senhas,
                           const std::optional<BancoDoServidor>& banco, platform::FileOperations& arquivos,
                           Interacao& interacao);
