#pragma once

#include "copy/copy_types.h"
#include "interacao.h"
#include "textos_progresso.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>

namespace Ui {
class Tfrmprogresso;
}

// The copy's progress window: the copy runs on a worker thread while the window shows how far it
// got, asks about files that cannot be copied and lets the operator cancel.
class Tfrmprogresso : public QDialog {
    Q_OBJECT

public:
    // What the window copies: a backup, a backup brought back into the data folder, or a backup
    // sent to its off-site copy.
    enum class Tipo { Backup, Restauracao, Envio };

    explicit Tfrmprogresso(QWidget* pai = nullptr, Tipo tipo = Tipo::Backup);
    ~Tfrmprogresso() override;

    // Shows the window modally while `copia` copies `origem` into `destino` on a thread of its
    // own, with the window's questions, figures and cancel flag; raises its error. `depois` names
    // what follows the copy (see Interacao::acompanha_copia); returns whether the operator
    // cancelled that, answering the question about cancelling once the copy had ended.
    bool copia(const std::filesystem::path& origem, const std::filesystem::path& destino,
               const Interacao::Copia& copia, const QString& depois = {});
    // The same for the sending of the backup `backup` to the off-site repository `repositorio`.
    void envia(const std::filesystem::path& backup, const QString& repositorio,
               const Interacao::TrabalhoDeEnvio& envio);

    // Closing the window only asks to cancel the copy; it closes when the copy has ended.
    void done(int resultado) override;

private:
    class Perguntas;

    // Shows the window modally while `trabalho` runs on a thread of its own, its figures read by
    // `leitura`; raises its error.
    void acompanha(const QString& de, const QString& para, const std::function<void()>& trabalho,
                   std::function<FigurasCopia()> leitura);
    void atualiza();
    void btcancelaClick();
    // The copy has ended while the question about cancelling was open.
    void responde_pergunta_de_cancelar();
    platform::FileErrorAnswer pergunta(const std::filesystem::path& arquivo, const std::string& motivo);

    std::unique_ptr<Ui::Tfrmprogresso> ui;
    Tipo tipo;
    std::unique_ptr<Perguntas> perguntas;
    std::function<FigurasCopia()> leitura;
    std::atomic<bool> cancelar{false};
    bool terminou = false;
    QString depois;
    bool cancelou_depois = false;
    QTimer relogio;
    QElapsedTimer tempo_copiando;
};
