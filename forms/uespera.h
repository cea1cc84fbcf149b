#pragma once

#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class Tfrmespera;
}

// A small window with a busy bar and no buttons: what the program is waiting for, while the
// work runs on a thread of its own and the windows behind keep painting.
class Tfrmespera : public QDialog {
    Q_OBJECT

public:
    Tfrmespera(QWidget* pai, const QString& texto);
    ~Tfrmespera() override;

protected:
    // Nothing to cancel: the wait ends when the work does.
    void reject() override {}

private:
    std::unique_ptr<Ui::Tfrmespera> ui;
};

// Runs `trabalho` on a thread of its own and returns when it is done, raising its failure here.
// Meanwhile timers and painting go on, but what the operator types or clicks waits for the end;
// after a moment the wait window shows `texto` with the busy cursor.
void espera(QWidget* pai, const QString& texto, const std::function<void()>& trabalho);

// Whether a wait is under way.
bool em_espera();
