#pragma once

namespace platform {
class FileOperations;
}

// The file operations the window's backups use; tests put theirs in, nullptr gives the system's
// back.
void define_operacoes_arquivo(platform::FileOperations* operacoes);
platform::FileOperations& operacoes_arquivo();
