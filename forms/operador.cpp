#include "operador.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace operador {
namespace {

QString titulo() { return QGuiApplication::applicationDisplayName(); }

} // namespace

void mostra_erro(QWidget* pai, const QString& texto) { QMessageBox::critical(pai, titulo(), texto); }

QString escolhe_pasta(QWidget* pai, const QString& inicial) {
    return QFileDialog::getExistingDirectory(pai, QStringLiteral("Selecione a pasta"), inicial);
}

} // namespace operador
