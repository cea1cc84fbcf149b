#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class Tfrmalerta;
}

// The program's own large modal message box, answered from the keyboard: Enter confirms, Esc
// goes back. A notice offers only "ESC - Voltar"; a confirmation offers both buttons.
class Tfrmalerta : public QDialog {
    Q_OBJECT

public:
    explicit Tfrmalerta(QWidget* pai = nullptr);
    ~Tfrmalerta() override;

    // 1 when the operator confirmed, 0 otherwise.
    qint32 escolha = 0;
    // 0 notice, 1 confirmation; 2 and above a notice on which Enter does nothing.
    qint32 tipo = 0;

    void defineMensagem(const QString& mensagem);

    void FormCreate();
    void FormActivate();
    void FormKeyDown(int tecla);
    void btokClick();
    void btcancelaClick();

protected:
    void showEvent(QShowEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;

private:
    std::unique_ptr<Ui::Tfrmalerta> ui;
};

// The alert dialog while one is shown.
extern Tfrmalerta* frmalerta;

// Shows the message in a fresh alert dialog of this kind and returns whether the operator
// confirmed. The dialog is released afterwards.
bool exibe_alerta(const QString& mensagem, qint32 tipo);
