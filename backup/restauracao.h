#pragma once

#include "interacao.h"
#include "posix/file_operations.h"
#include "sequencia_backup.h"
#include "store/backup_layout.h"

#include <QDateTime>
#include <QString>
#include <string>
#include <vector>

// A backup brought back into the data folder.
struct PedidoRestauracao {
    platform::BackupPlace backup;
    QString dados; // the data folder, as the settings table names it
    // A server installation: the backup's "banco" folder holds the server's database, which the
    // data folder never has.
    bool servidor = false;
};

class Tdm;

// What the settings table (open in `modulo`) says a restore brings back into: the data folder, and
// whether the installation is a server's. The data database need not open: it may be what was lost.
PedidoRestauracao pedido_de_restauracao(Tdm& modulo, const platform::BackupPlace& backup);

// The restore, the same in the window and on the command line, with the program's own databases
// closed by the caller: the data folder must be in use by no process; the operator confirms what
// will happen; the backup is copied beside the data folder, each file checked against the
// backup's checksum list as it is read (any defect stops it, nothing changed); the copy then
// takes the data folder's name and the data there keeps a name of its own, never removed. An
// interrupted restore is put in order first. Each attempt has a line in the backup's history.
Desfecho restaura_backup(const PedidoRestauracao& pedido, platform::FileOperations& arquivos,
                         Interacao& interacao);

// Brings the files and folders `escolhidos` of the backup (paths relative to it, with
// everything inside them) back into a new folder, checked against the backup's checksum list:
// `para` itself when it does not exist yet; inside it, "arquivos-do-backup-<dd.mm.aaaa>", when it
// is a folder already (the window's folder picker and the command line alike). A new folder that
// is there already is refused.
Desfecho restaura_arquivos(const platform::BackupPlace& backup, const std::vector<std::string>& escolhidos,
                           const QString& para, platform::FileOperations& arquivos, Interacao& interacao);

// What the start-up did about an interrupted restore: what the operator must be told (empty when
// there was nothing to do), and whether the data folder is still not in order.
struct RestauracaoEmOrdem {
    QString texto;
    bool presa = false;
};

// At start-up, before the data database is opened: completes or undoes what an interrupted restore
// left beside the data folder the settings table names.
RestauracaoEmOrdem poe_restauracao_em_ordem();

// The name beside the data folder that keeps the data a restore replaces, for a restore at
// `momento`: "<dados>.antes-da-restauracao-13.12.2026-22.30".
QString nome_dos_dados_anteriores(const QString& dados, const QDateTime& momento);
