/*
 * Runs a folder copy in a progress window and holds the program-wide choice of file operations.
 */
#include "copia_pasta.h"

#include "posix/file_operations.h"
#include "uprogresso.h"

namespace {

// Not owned: whoever sets it must keep the object alive until it is replaced or reset.
platform::FileOperations* operacoes_definidas = nullptr;

} // namespace

void copia_pasta(QWidget* pai, const std::filesystem::path& origem, const std::filesystem::path& destino,
                 const Interacao::Copia& copia) {
    Tfrmprogresso janela(pai);
    janela.copia(origem, destino, copia);
}

void define_operacoes_arquivo(platform::FileOperations* operacoes) { operacoes_definidas = operacoes; }

platform::FileOperations& operacoes_arquivo() {
    return operacoes_definidas != nullptr ? *operacoes_definidas : platform::SystemFileOperations();
}
