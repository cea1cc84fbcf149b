#pragma once

#include "interacao.h"

#include <QString>
#include <functional>
#include <vector>

class QWidget;

// A backup's sequence as the window meets it: the waiting window, the progress windows, message
// boxes over `pai` and, for an error during the copy, the program's alert. What the sequence tells
// at its end (its outcome, warnings, errors) waits until the sequence has let go of the
// destination: a message left open on the screen never holds the destination's lock, so the
// night's scheduled backup runs while it waits for the operator.
class InteracaoJanela : public Interacao {
public:
    // `espera` is what the waiting window says while the databases are reached.
    explicit InteracaoJanela(QWidget* pai, QString espera = {}) : pai_(pai), espera_(std::move(espera)) {}
    // Tells what is left to tell, unless the caller is leaving through an exception (it then calls
    // conta_o_fim itself).
    ~InteracaoJanela() override;
    InteracaoJanela(const InteracaoJanela&) = delete;
    InteracaoJanela& operator=(const InteracaoJanela&) = delete;

    // Shows, in order, what the sequence told at its end; called once it returned.
    void conta_o_fim();

    bool cria_pasta_de_destino() const override { return true; }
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

private:
    QWidget* pai_;
    QString espera_;
    std::vector<std::function<void()>> fim_;
};
