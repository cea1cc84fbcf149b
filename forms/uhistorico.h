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
    // The backup named in the chosen line, or nothing when the line names none.
    QString backup_escolhido() const;
    // The chosen backup's folder, when it is there to be opened.
    QString pasta_escolhida() const;
    void btverificaClick();
    void btabreClick();
    void btrestauraClick();
    void btrestauraarquivosClick();

    std::unique_ptr<Ui::Tfrmhistorico> ui;
    QString destino;
};
