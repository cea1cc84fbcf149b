#pragma once

#include <QString>

namespace platform {
class FileOperations;
}

// Copies the source folder into the destination with the progress window. A copy that did not
// complete, or left things out, says so; an error raised during the copy is shown in the alert
// dialog. Nothing is said when the backup is complete.
void copia_pasta(const QString& origem, const QString& destino);

// The file operations the copy uses; tests put theirs in, nullptr gives the system's back.
void define_operacoes_arquivo(platform::FileOperations* operacoes);
