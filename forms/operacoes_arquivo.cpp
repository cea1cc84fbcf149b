/*
 * Keeps one pointer for the whole process without owning it: the object set must outlive its use
 * here.
 */
#include "operacoes_arquivo.h"

#include "posix/file_operations.h"

namespace {

platform::FileOperations* operacoes_definidas = nullptr;

} // namespace

void define_operacoes_arquivo(platform::FileOperations* operacoes) { operacoes_definidas = operacoes; }

platform::FileOperations& operacoes_arquivo() {
    return operacoes_definidas != nullptr ? *operacoes_definidas : platform::SystemFileOperations();
}
