#pragma once

#include <QString>
#include <filesystem>

class Tdm;

// The steps of a backup that the window and the command line share, around the copy itself.

// Opens the data database and the settings table again, as they stand now, and reads the data
// folder the backup copies. Throws what opening raises.
QString reabre_bancos_e_le_dados(Tdm& modulo);

// With [backup] manter set, removes the oldest backups beyond that number once `feito` is
// complete. Returns what the operator must be told when they could not be removed, else nothing.
QString mantem_os_mais_novos(const std::filesystem::path& feito);
