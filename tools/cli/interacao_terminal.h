#pragma once

#include "cli.h"
#include "interacao.h"
#include "textos_progresso.h"

#include <QElapsedTimer>
#include <QString>
#include <memory>

namespace cli {

// A backup's sequence as the command line meets it: progress on the terminal (or one line a phase
// in a log), nobody to answer questions (an unreadable file is skipped or cancels the backup, as
// --ao-falhar says), reports on the standard output, failures on the standard error with a line
// for the system's journal.
class InteracaoTerminal : public Interacao {
public:
    InteracaoTerminal(Terminal& terminal, std::atomic<bool>& cancelar,
                      platform::FileErrorAnswer ao_falhar = platform::FileErrorAnswer::Skip);
    ~InteracaoTerminal() override;

    // The questions are shown and answered as the command line's --sim says; until this is called,
    // none is shown and each is answered no.
    // `porque` names what answered them.
    void responde(bool sim, QString porque = QStringLiteral("--sim")) {
        resposta_ = sim ? Resposta::Sim : Resposta::Nao;
        porque_ = std::move(porque);
    }

    bool cria_pasta_de_destino() const override { return false; }
    void espera_bancos(const std::function<void()>& trabalho) override;
    void aguarda(const QString& texto, const std::function<void()>& trabalho) override;
    bool acompanha_copia(const std::filesystem::path& origem, const std::filesystem::path& destino,
                         const QString& depois, const Copia& copia) override;
    void acompanha_restauracao(const std::filesystem::path& origem, const std::filesystem::path& destino,
                               const Copia& copia) override;
    void acompanha_envio(const std::filesystem::path& backup, const QString& repositorio,
                         const TrabalhoDeEnvio& envio) override;
    platform::VerificationResult acompanha_verificacao(const std::filesystem::path& backup,
                                                       const Leitura& leitura) override;
    bool confirma(const QString& pergunta) override;
    void relata_copia(const platform::CopyResult& resultado, const std::optional<Relato>& relato) override;
    void erro_na_copia(const QString& mensagem) override;
    void relata_verificacao(const Relato& relato, const platform::VerificationResult& resultado) override;
    void erro_na_verificacao(const QString& mensagem) override;
    void avisa(const QString& texto) override;
    void relata_restauracao(const Relato& relato, bool concluida) override;
    void relata_envio(const Relato& relato, bool bem) override;
    void conta(const Relato& relato, Tom tom) override;

    // A backup at `destino` that did not end well: what happened, and where its history is, on
    // the standard error for the system's journal.
    void registra_no_sistema(const std::filesystem::path& destino, const QString& ocorrido);

private:
    class Respostas;

    // On the terminal: news on the standard output, the rest on the error output.
    void escreve(const Relato& relato, bool bem);
    // To the window that follows the service, when the service runs this.
    void ao_servico(const Relato& relato, Tom tom);

    // Runs `trabalho`, its figures read by `leitura`, on a line redrawn on the terminal.
    void acompanha(const std::filesystem::path& destino, const std::function<void()>& trabalho,
                   const std::function<FigurasCopia()>& leitura);

    Terminal& terminal_;
    std::atomic<bool>& cancelar_;
    std::unique_ptr<Respostas> respostas_;
    std::filesystem::path destino_;
    QElapsedTimer relogio_; // since the copy began, for the closing line
    enum class Resposta { Calada, Sim, Nao };
    Resposta resposta_ = Resposta::Calada;
    QString porque_;
};

} // namespace cli
