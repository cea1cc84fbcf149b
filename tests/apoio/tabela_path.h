#pragma once

#include "table_writer.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

// Writes a settings table path.db into the folder, with these values in its first record and,
// when given, protected by the password.
void cria_tabela_path(const QString& pasta, const std::vector<engine::FieldAssignment>& valores,
                      const std::optional<std::string>& senha = std::nullopt);
