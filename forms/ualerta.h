#pragma once

#include "geometria_alerta.h"

#include <QDialog>
#include <QMargins>
#include <memory>

class QScrollArea;

namespace Ui {
class Tfrmalerta;
}

// The program's own large modal message box, answered from the keyboard: Enter confirms, Esc
// goes back. A notice offers only "ESC - Voltar"; a confirmation offers both buttons. A message
// longer than its line wraps (paths break after their separators) and the dialog grows, never
// beyond the screen: there the message scrolls.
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
    bool event(QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;

private:
    // Sizes and places the parts for the screen, the window frame and the message.
    void dispoe();
    void centraliza();
    QMargins moldura() const;

    std::unique_ptr<Ui::Tfrmalerta> ui;
    GeometriaAlerta desenho;
    QString mensagem;
    QScrollArea* rolagem = nullptr;
    QMargins moldura_aplicada;
};

// The alert dialog while one is shown.
extern Tfrmalerta* frmalerta;

// Shows the message in a fresh alert dialog of this kind and returns whether the operator
// confirmed. The dialog is released afterwards.
bool exibe_alerta(const QString& mensagem, qint32 tipo);
