#pragma once

#include "store/backup_journal.h"

#include <QString>
#include <vector>

// The history as a table for people, newest first, fitted to `largura` columns: when, what
// happened, the backup, its files and size and what of it was new, and the message, which wraps
// in its own column rather than being cut.
QString tabela_do_historico(const std::vector<platform::JournalEntry>& entradas, int largura);
