#include "operacoes_com_falhas.h"

#include <QString>
#include <system_error>

void falha_do_sistema(int codigo) { throw std::system_error(codigo, std::generic_category()); }

platform::UniqueFd OperacoesComFalhas::OpenSource(const std::filesystem::path& file) {
    if (ao_abrir_origem)
        ao_abrir_origem(file);
    return FileOperations::OpenSource(file);
}

platform::UniqueFd OperacoesComFalhas::CreateTarget(const std::filesystem::path& file) {
    if (ao_criar_destino)
        ao_criar_destino(file);
    return FileOperations::CreateTarget(file);
}

std::uint64_t OperacoesComFalhas::CopyChunk(int source, int target, std::uint64_t offset,
                                            std::uint64_t length) {
    if (ao_copiar)
        ao_copiar(copiados_.load());
    const std::uint64_t copiados = FileOperations::CopyChunk(source, target, offset, length);
    copiados_ += copiados;
    return copiados;
}

std::uint64_t OperacoesComFalhas::FreeSpace(const std::filesystem::path& folder) {
    if (ao_medir_espaco)
        ao_medir_espaco();
    return espaco_livre ? *espaco_livre : FileOperations::FreeSpace(folder);
}

platform::FileErrorAnswer RespostasProntas::AskAboutFile(const std::filesystem::path& file,
                                                         const std::string& reason) {
    const std::lock_guard trava(trava_);
    perguntas_ << QString::fromStdString(file.filename().string() + ": " + reason);
    if (respostas_.empty())
        return platform::FileErrorAnswer::Cancel;
    const auto resposta = respostas_.front();
    if (respostas_.size() > 1)
        respostas_.pop_front();
    return resposta;
}

QStringList RespostasProntas::perguntas() const {
    const std::lock_guard trava(trava_);
    return perguntas_;
}
