#pragma once

#include "copy_types.h"
#include "file_operations.h"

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
    std::function<void(const std::filesystem::path&)> ao_abrir_origem;
    std::function<void(const std::filesystem::path&)> ao_criar_destino;
    // Called before each chunk with the bytes copied so far by all threads.
    std::function<void(std::uint64_t)> ao_copiar;
    std::optional<std::uint64_t> espaco_livre;
    std::function<void()> ao_medir_espaco;

    platform::UniqueFd OpenSource(const std::filesystem::path& file) override;
    platform::UniqueFd CreateTarget(const std::filesystem::path& file) override;
    // Never shares blocks, so every byte goes through CopyChunk and its hook.
    bool CloneFile(int, int) override { return false; }
    std::uint64_t CopyChunk(int source, int target, std::uint64_t offset, std::uint64_t length) override;
    std::uint64_t FreeSpace(const std::filesystem::path& folder) override;

private:
    std::atomic<std::uint64_t> copiados_{0};
};

[[noreturn]] void falha_do_sistema(int codigo);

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
