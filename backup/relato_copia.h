#pragma once

#include "copy/copy_types.h"

#include <QString>
#include <optional>

// What the operator must be told once a copy has ended, in the window or on a terminal: the text
// and the list of what was left out.
struct Relato {
    QString texto;
    QString detalhes;
};

// Nothing for a complete backup that left nothing out.
std::optional<Relato> relato_do_resultado(const platform::CopyResult& resultado);

// A path as messages quote it: «/caminho».
QString entre_aspas(const std::filesystem::path& caminho);
