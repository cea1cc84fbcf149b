#pragma once

#include <QSettings>
#include <cstddef>
#include <memory>

// The program's system-wide setting file, gerenciador-backup/gerenciador-backup.ini (on Linux
// under /etc/xdg): the table passwords in [tabelas] and the backup's settings in [backup].
std::unique_ptr<QSettings> configuracao_sistema();

// [backup] manter: how many of the newest complete backups a destination keeps; 0 (the default)
// keeps them all.
std::size_t backups_a_manter();
