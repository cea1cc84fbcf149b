#include "uespera.h"

#include "posix/worker_thread.h"
#include "ui_uespera.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <optional>

namespace {

// Quick work (a local folder) ends before anything needs showing.
constexpr int atraso_da_janela_ms = 250;

bool esperando = false;

} // namespace

Tfrmespera::Tfrmespera(QWidget* pai, const QString& texto)
    : QDialog(pai), ui(std::make_unique<Ui::Tfrmespera>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);
    ui->lbltexto->setText(texto);
    setAccessibleName(texto);
}

Tfrmespera::~Tfrmespera() = default;

void espera(QWidget* pai, const QString& texto, const std::function<void()>& trabalho) {
    const bool antes = std::exchange(esperando, true);
    QEventLoop laco;
    platform::WorkerThread linha(
        trabalho, [&] { QMetaObject::invokeMethod(&laco, &QEventLoop::quit, Qt::QueuedConnection); });
    // Made only when it is shown: quick work, such as opening the program, never pays for it.
    std::optional<Tfrmespera> janela;
    bool cursor = false;
    QTimer::singleShot(atraso_da_janela_ms, &laco, [&] {
        janela.emplace(pai, texto);
        janela->show();
        QApplication::setOverrideCursor(Qt::BusyCursor);
        cursor = true;
    });
    laco.exec(QEventLoop::ExcludeUserInputEvents);
    if (cursor)
        QApplication::restoreOverrideCursor();
    esperando = antes;
    linha.Finish();
}

bool em_espera() { return esperando; }
