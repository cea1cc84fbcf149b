#pragma once

#include "leitor_estado.h"

#include <QWidget>
#include <memory>
#include <thread>

namespace Ui {
class Tfrmprinc;
}

// The program's one window: where the backup goes, and the button that makes it.
class Tfrmprinc : public QWidget {
    Q_OBJECT

public:
    explicit Tfrmprinc(QWidget* pai = nullptr);
    ~Tfrmprinc() override;

    // Runs each time the window becomes the active one: sets the short date format and the
    // versioned caption.
    void FormActivate();
    // The backup: re-opens the databases, reads the data folder from the settings and copies it
    // into a folder named after today's date below the chosen destination.
    void btbkClick();
    // Reads the destination's status again: once the databases are open, the data folder is known
    // and the status can tell whether the destination lies on its disk.
    void le_estado();
    // The destination's history over the window.
    void abre_historico();

protected:
    bool event(QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;

private:
    // The status line: where the destination in the field stands.
    void mostra_estado(const platform::BackupStatus& estado);
    void mostra_lendo();
    QColor cor_de_alerta() const;
    void pinta_avisos();

    // Completes or undoes a swap of backups an interrupted run left in the destination, without
    // holding up the window; a backup waits for it.
    void poe_backups_em_ordem();

    std::unique_ptr<Ui::Tfrmprinc> ui;
    std::jthread arrumacao;
    LeitorEstado leitor_estado;
    // Set when the version lookup failed: closing that error's box activates the window again,
    // and that one activation must not raise the same box once more.
    bool ignora_proxima_ativacao = false;
};

// The main window while the program runs; set by the application object.
extern Tfrmprinc* frmprinc;
