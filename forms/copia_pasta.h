#pragma once

#include "interacao.h"

#include <filesystem>

class QWidget;

namespace platform {
class FileOperations;
}

// Runs `copia` of the source folder into the destination with the progress window over `pai`,
// which shows how far it got, asks about files that cannot be copied and lets the operator
// cancel. Raises its error.
void copia_pasta(QWidget* pai, const std::filesystem::path& origem, const std::filesystem::path& destino,
                 const Interacao::Copia& copia);

// The file operations the window's backups use; tests put theirs in, nullptr gives the system's
// back.
void define_operacoes_arquivo(platform::FileOperations* operacoes);
platform::FileOperations& operacoes_arquivo();
