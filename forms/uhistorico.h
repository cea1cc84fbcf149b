#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class Tfrmhistorico;
}

// The history of a destination, newest first: every backup attempt and verification, from which
// the backup of a line can be verified.
class Tfrmhistorico : public QDialog {
    Q_OBJECT

public:
    Tfrmhistorico(QWidget* pai, const QString& destino);
    ~Tfrmhistorico() override;

    // Reads the history again, as it stands now.
    void carrega();

private:
    // The backup named in the chosen line, or nothing when the line names none.
    QString backup_escolhido() const;
    void btverificaClick();

    std::unique_ptr<Ui::Tfrmhistorico> ui;
    QString destino;
};
