#pragma once

#include "cliente_restic.h"
#include "copy/copy_types.h"
#include "relato_copia.h"
#include "store/backup_verification.h"

#include <QString>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>

// How a message is told: as news, as a warning, as the copy's error (the alert), as an error.
enum class Tom { Noticia, Aviso, ErroNaCopia, Erro };

// A run's interaction with the person it is for, which the window and the command line each have
// their own way: how they wait, show progress, ask and tell. The sequence calls them in order, on
// the thread it runs on.
class Interacao {
public:
    // A copy with its questions, figures and cancel flag; it keeps what it needs of its result.
    using Copia = std::function<void(platform::CopyQuestions&, platform::CopyProgress&, std::atomic<bool>&)>;
    using Leitura = std::function<platform::VerificationResult(platform::VerificationProgress&,
                                                               const std::atomic<bool>&)>;
    // A sending to the off-site copy with its figures and cancel flag.
    using TrabalhoDeEnvio = std::function<void(ProgressoEnvio&, const std::atomic<bool>&)>;

    virtual ~Interacao() = default;

    // Whether a missing destination folder is made (the window, as the operator chose it) or
    // refused (a scheduled run, whose backup disk may not be plugged in).
    virtual bool cria_pasta_de_destino() const = 0;

    // Runs the opening of the databases and the reading of the data folder, showing that it waits.
    virtual void espera_bancos(const std::function<void()>& trabalho) = 0;
    // Runs other work whose length is not known (the off-site copy's upkeep), showing `texto`.
    virtual void aguarda(const QString& texto, const std::function<void()>& trabalho) = 0;
    // Runs the copy of `origem` into `destino`, showing its progress and asking its questions;
    // raises its error. `depois` names what the run does once the copy is done ("a verificação e o
    // envio da cópia externa"), empty when nothing; returns whether the person, having asked to
    // cancel, confirmed it only once the copy had ended: that, not the complete copy, is cancelled.
    virtual bool acompanha_copia(const std::filesystem::path& origem, const std::filesystem::path& destino,
                                 const QString& depois, const Copia& copia) = 0;
    // The same for a restore of the backup `origem` into `destino`.
    virtual void acompanha_restauracao(const std::filesystem::path& origem,
                                       const std::filesystem::path& destino, const Copia& copia) = 0;
    // The sending of the backup `backup` to the off-site repository `repositorio`.
    virtual void acompanha_envio(const std::filesystem::path& backup, const QString& repositorio,
                                 const TrabalhoDeEnvio& envio) = 0;
    // Runs the reading of `backup` back from the disk, showing its progress.
    virtual platform::VerificationResult acompanha_verificacao(const std::filesystem::path& backup,
                                                               const Leitura& leitura) = 0;
    // A yes/no question; false where nobody can answer.
    virtual bool confirma(const QString& pergunta) = 0;

    // A copy has ended; `relato` is what to tell, nothing for a complete backup that left
    // nothing out.
    virtual void relata_copia(const platform::CopyResult& resultado, const std::optional<Relato>& relato) = 0;
    // A failure that stopped the backup once its copy was asked for.
    virtual void erro_na_copia(const QString& mensagem) = 0;
    // What reading a backup back found.
    virtual void relata_verificacao(const Relato& relato, const platform::VerificationResult& resultado) = 0;
    // A verification that could not be done.
    virtual void erro_na_verificacao(const QString& mensagem) = 0;
    // What the operator should know once a backup is done (old backups that stayed).
    virtual void avisa(const QString& texto) = 0;
    // How a restore ended: done (`concluida`), or refused, cancelled or failed, and why.
    virtual void relata_restauracao(const Relato& relato, bool concluida) = 0;
    // How a sending to the off-site copy or its check ended: done (`bem`), or not, and why.
    virtual void relata_envio(const Relato& relato, bool bem) = 0;
    // A message of a run that the service made for this one (what that run would have told).
    virtual void conta(const Relato& relato, Tom tom) = 0;
};
