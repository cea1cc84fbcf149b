#pragma once

#include "copy/copy_types.h"
#include "posix/file_operations.h"

#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

// The system's file operations with hooks where a test makes them fail: a hook may throw a
// std::system_error before the real operation runs.
class OperacoesComFalhas : public platform::FileOperations {
public:
    // Given the name of the entry of the data folder about to be examined, or the path of the
    // folder about to be listed.
    std::function<void(const std::string&)> ao_examinar;
    std::function<void(const std::string&)> ao_listar;
    // Given the name of the file about to be opened or created.
    std::function<void(const std::string&)> ao_abrir_origem;
    std::function<void(const std::string&)> ao_criar_destino;
    // Called before each piece is read, with the file and where the piece starts.
    std::function<void(int, std::uint64_t)> ao_ler;
    // Called before each piece is written with the bytes copied so far by all threads.
    std::function<void(std::uint64_t)> ao_copiar;
    // Free bytes to report instead of the disk's; with `espaco_desconhecido`, no figures at all.
    std::optional<std::uint64_t> espaco_livre;
    bool espaco_desconhecido = false;
    std::function<void()> ao_medir_espaco;
    // May change what the destination's disk is found to hold.
    std::function<void(platform::DestinationTraits&)> ao_sondar;
    std::function<void()> ao_gravar_no_disco;
    // Given the name of the folder about to be removed.
    std::function<void(const std::string&)> ao_remover_pasta;
    bool clona = false;

    void ListFolder(int folder, const std::function<bool(const char*)>& take) override;
    struct stat Examine(int folder, const std::string& name) override;
    platform::UniqueFd OpenSource(int folder, const std::string& name) override;
    platform::UniqueFd CreateTarget(int folder, const std::string& name) override;
    // Shares no blocks unless `clona` (as the program does where the disk can), so every byte
    // goes through Write and its hook.
    bool CloneFile(int source, int target) override {
        return clona && FileOperations::CloneFile(source, target);
    }
    std::size_t Read(int file, void* buffer, std::size_t length, std::uint64_t offset) override;
    void Write(int file, const void* buffer, std::size_t length, std::uint64_t offset) override;
    platform::DiskSpace FreeSpace(const std::filesystem::path& folder) override;
    platform::DestinationTraits ProbeDestination(int folder) override;
    std::function<void()> FilesystemFlush(int folder) override;
    void RemoveFolder(int folder, const std::string& name) override;

private:
    std::atomic<std::uint64_t> copiados_{0};
};

[[noreturn]] void falha_do_sistema(int codigo);

// One run of the folder copy: its result, or the message that stopped it, and its figures.
struct Copia {
    platform::CopyResult resultado;
    QString erro;
    platform::CopyProgress progresso;
};

// Runs the folder copy, keeping the message of a BackupError rather than raising it.
void copia_pasta(Copia& saida, const QString& de, const QString& para, platform::FileOperations& operacoes,
                 platform::CopyQuestions& perguntas, std::atomic<bool>& cancelar);

// Answers the copy's questions from a list, the last answer repeating; notes what was asked.
class RespostasProntas : public platform::CopyQuestions {
public:
    explicit RespostasProntas(std::deque<platform::FileErrorAnswer> respostas = {})
        : respostas_(std::move(respostas)) {}

    platform::FileErrorAnswer AskAboutFile(const std::filesystem::path& file,
                                           const std::string& reason) override;
    QStringList perguntas() const;

private:
    mutable std::mutex trava_;
    std::deque<platform::FileErrorAnswer> respostas_;
    QStringList perguntas_;
};
