#pragma once

#include "interacao.h"
#include "store/backup_verification.h"

#include <QDialog>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace Ui {
class Tfrmverificacao;
}

// The progress of reading a backup back from the disk: the reading runs on a worker thread while
// the window shows how far it got and lets the operator cancel.
class Tfrmverificacao : public QDialog {
    Q_OBJECT

public:
    explicit Tfrmverificacao(QWidget* pai = nullptr);
    ~Tfrmverificacao() override;

    // Shows the window modally while `leitura` reads `backup` on a thread of its own; returns
    // what it found or raises its error.
    platform::VerificationResult verifica(const std::filesystem::path& backup,
                                          const Interacao::Leitura& leitura);

    // Closing the window cancels the reading; it closes when the reading has stopped.
    void done(int resultado) override;

private:
    void atualiza();

    std::unique_ptr<Ui::Tfrmverificacao> ui;
    platform::VerificationProgress progresso;
    std::atomic<bool> cancelar{false};
    bool terminou = false;
    QTimer relogio;
};
