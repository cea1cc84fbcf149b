#include "operador.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace operador {
namespace {

QString titulo() { return QGuiApplication::applicationDisplayName(); }

} // namespace

void mostra_erro(QWidget* pai, const QString& texto) { QMessageBox::critical(pai, titulo(), texto); }

void avisa(QWidget* pai, const QString& texto, const QString& detalhes) {
    QMessageBox caixa(QMessageBox::Warning, titulo(), texto, QMessageBox::Ok, pai);
    caixa.setDetailedText(detalhes);
    caixa.exec();
}

void informa(QWidget* pai, const QString& texto) { QMessageBox::information(pai, titulo(), texto); }

bool confirma(QWidget* pai, const QString& texto) {
    return QMessageBox::question(pai, titulo(), texto, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

RespostaFalha pergunta_falha(QWidget* pai, const QString& arquivo, const QString& motivo) {
    QMessageBox caixa(QMessageBox::Warning, titulo(),
                      QStringLiteral("Não foi possível copiar:\n%1\n\nMotivo: %2").arg(arquivo, motivo),
                      QMessageBox::NoButton, pai);
    auto* tentar = caixa.addButton(QStringLiteral("Tentar novamente"), QMessageBox::AcceptRole);
    auto* ignorar = caixa.addButton(QStringLiteral("Ignorar"), QMessageBox::DestructiveRole);
    auto* cancelar = caixa.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    caixa.setDefaultButton(tentar);
    caixa.setEscapeButton(cancelar);
    caixa.exec();
    if (caixa.clickedButton() == tentar)
        return RespostaFalha::TentarNovamente;
    if (caixa.clickedButton() == ignorar)
        return RespostaFalha::Ignorar;
    return RespostaFalha::Cancelar;
}

QString escolhe_pasta(QWidget* pai, const QString& inicial) {
    return QFileDialog::getExistingDirectory(pai, QStringLiteral("Selecione a pasta"), inicial);
}

} // namespace operador
