#include "uespera.h"

#include "ui_uespera.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <thread>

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
    std::exception_ptr erro;
    std::thread linha([&] {
        try {
            trabalho();
        } catch (...) {
            erro = std::current_exception();
        }
        QMetaObject::invokeMethod(&laco, &QEventLoop::quit, Qt::QueuedConnection);
    });
    Tfrmespera janela(pai, texto);
    bool cursor = false;
    QTimer::singleShot(atraso_da_janela_ms, &janela, [&] {
        janela.show();
        QApplication::setOverrideCursor(Qt::BusyCursor);
        cursor = true;
    });
    laco.exec(QEventLoop::ExcludeUserInputEvents);
    linha.join();
    if (cursor)
        QApplication::restoreOverrideCursor();
    esperando = antes;
    if (erro)
        std::rethrow_exception(erro);
}

bool em_espera() { return esperando; }
