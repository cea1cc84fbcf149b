/*
 * Wraps the real file operations so a test can watch a folder copy or make it fail at a chosen
 * step. The overrides call their hook first, so one that throws keeps the real operation from
 * running, except ProbeDestination and FilesystemFlush, which call it afterwards. `copia_pasta`
 * runs the copy on such operations and turns a BackupError into text, while RespostasProntas
 * stands in for the user's answers.
 */
#include "operacoes_com_falhas.h"

#include "copy/folder_copy.h"

#include <QFile>
#include <QString>
#include <system_error>

void falha_do_sistema(int codigo) { throw std::system_error(codigo, std::generic_category()); }

void copia_pasta(Copia& saida, const QString& de, const QString& para, platform::FileOperations& operacoes,
                 platform::CopyQuestions& perguntas, std::atomic<bool>& cancelar) {
    // Only a BackupError is caught; other exceptions reach the caller. When it is caught,
    // `resultado` keeps the value it had before.
    try {
        saida.resultado = platform::CopyFolder(de.toStdString(), para.toStdString(), operacoes, perguntas,
                                               saida.progresso, cancelar);
    } catch (const platform::BackupError& erro) {
        saida.erro = QString::fromUtf8(erro.what());
    }
}

void OperacoesComFalhas::ListFolder(int folder, const std::function<bool(const char*)>& take) {
    // Only a descriptor is given, so the path for the hook is read from its link under
    // /proc/self/fd.
    if (ao_listar)
        ao_listar(QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(folder)).toStdString());
    FileOperations::ListFolder(folder, take);
}

struct stat OperacoesComFalhas::Examine(int folder, const std::string& name) {
    if (ao_examinar)
        ao_examinar(name);
    return FileOperations::Examine(folder, name);
}

platform::UniqueFd OperacoesComFalhas::OpenSource(int folder, const std::string& name) {
    if (ao_abrir_origem)
        ao_abrir_origem(name);
    return FileOperations::OpenSource(folder, name);
}

platform::UniqueFd OperacoesComFalhas::CreateTarget(int folder, const std::string& name) {
    if (ao_criar_destino)
        ao_criar_destino(name);
    return FileOperations::CreateTarget(folder, name);
}

std::size_t OperacoesComFalhas::Read(int file, void* buffer, std::size_t length, std::uint64_t offset) {
    if (ao_ler)
        ao_ler(file, offset);
    return FileOperations::Read(file, buffer, length, offset);
}

void OperacoesComFalhas::Write(int file, const void* buffer, std::size_t length, std::uint64_t offset) {
    if (ao_copiar)
        ao_copiar(copiados_.load());
    FileOperations::Write(file, buffer, length, offset);
    // Counted once the write has returned: with one thread and pieces of 4096 bytes the hook sees
    // 0, 4096, 8192. A piece that fails, or is still being written by another thread, is not in
    // the figure.
    copiados_ += length;
}

platform::DiskSpace OperacoesComFalhas::FreeSpace(const std::filesystem::path& folder) {
    if (ao_medir_espaco)
        ao_medir_espaco();
    platform::DiskSpace espaco = FileOperations::FreeSpace(folder);
    if (espaco_livre)
        espaco.available = *espaco_livre;
    // Comes after `espaco_livre`, so it wins when both are set.
    if (espaco_desconhecido)
        espaco = {};
    return espaco;
}

platform::DestinationTraits OperacoesComFalhas::ProbeDestination(int folder) {
    platform::DestinationTraits tracos = FileOperations::ProbeDestination(folder);
    if (ao_sondar)
        ao_sondar(tracos);
    return tracos;
}

std::function<void()> OperacoesComFalhas::FilesystemFlush(int folder) {
    // The hook is copied here, so changing `ao_gravar_no_disco` later does not affect a flush
    // function already handed out.
    return [grava = FileOperations::FilesystemFlush(folder), depois = ao_gravar_no_disco] {
        grava();
        if (depois)
            depois();
    };
}

platform::FileErrorAnswer RespostasProntas::AskAboutFile(const std::filesystem::path& file,
                                                         const std::string& reason) {
    const std::lock_guard trava(trava_);
    perguntas_ << QString::fromStdString(file.filename().string() + ": " + reason);
    if (respostas_.empty())
        return platform::FileErrorAnswer::Cancel;
    const auto resposta = respostas_.front();
    // The last answer stays in the list: with two answers A and B, the questions get A, B, B and
    // so on.
    if (respostas_.size() > 1)
        respostas_.pop_front();
    return resposta;
}

QStringList RespostasProntas::perguntas() const {
    const std::lock_guard trava(trava_);
    return perguntas_;
}

void OperacoesComFalhas::RemoveFolder(int folder, const std::string& name) {
    if (ao_remover_pasta)
        ao_remover_pasta(name);
    FileOperations::RemoveFolder(folder, name);
}
