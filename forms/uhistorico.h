#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>
#include <memory>

namespace Ui {
class Tfrmhistorico;
}

// The history of a destination, newest first: every backup attempt, verification and restore,
// from which the backup of a line can be verified, opened and restored, whole or in part.
class Tfrmhistorico : public QDialog {
    Q_OBJECT

public:
    Tfrmhistorico(QWidget* pai, const QString& destino);
    ~Tfrmhistorico() override;

    // Reads the history again, as it stands now.
    void carrega();

    // How a backup's folder is shown: the system's file manager; tests put in their own.
    static std::function<bool(const QUrl&)> abre_pasta;

private:
    // The chosen line's number; -1 when none is chosen.
    int linha() const;
    // The backup named in a line, or nothing when the line names none.
    QString backup_da_linha(int numero) const;
    // The folder of a line's backup, when it is there to be opened.
    QString pasta_da_linha(int numero) const;
    // Why the buttons cannot act on the chosen line (Portuguese); empty when they can.
    QString motivo_sem_acao() const;
    // A line's start, outcome and folder, which tell it from the others as the history grows.
    QStringList chave(int numero) const;
    // Chooses the line `antes`, or else the newest line of a backup still in the destination.
    void escolhe(const QStringList& antes);
    // Shows the chosen line's message and enables, or explains, the buttons.
    void mostra_escolhida();
    void btverificaClick();
    void btabreClick();
    void btrestauraClick();
    void btrestauraarquivosClick();
    void bttesteClick();

    std::unique_ptr<Ui::Tfrmhistorico> ui;
    QString destino;
};
