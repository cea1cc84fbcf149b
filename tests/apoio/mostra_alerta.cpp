// Shows the main window and one alert over it, for looking at the alert on a screen:
//   mostra_alerta TIPO MENSAGEM [escura]
// With "escura", in a dark palette, as a dark desktop theme gives.
#include "aplicacao.h"
#include "ualerta.h"
#include "uprinc.h"

#include <QPalette>
#include <QTimer>

namespace {

QPalette paleta_escura() {
    QPalette escura;
    const QColor fundo(0x35, 0x35, 0x35), texto(0xee, 0xee, 0xee);
    for (const auto papel : {QPalette::Window, QPalette::Button})
        escura.setColor(papel, fundo);
    escura.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    for (const auto papel : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        escura.setColor(papel, texto);
    return escura;
}

} // namespace

int main(int argc, char* argv[]) {
    Aplicacao aplicacao(argc, argv);
    const QStringList argumentos = QCoreApplication::arguments();
    if (argumentos.value(3) == u"escura")
        QApplication::setPalette(paleta_escura());
    aplicacao.defineTitulo(QStringLiteral("Gerenciador de BACKUP"));
    aplicacao.criaJanelaPrincipal();
    const int tipo = argumentos.value(1).toInt();
    const QString mensagem = argumentos.value(2);
    QTimer::singleShot(1500, [&] {
        exibe_alerta(mensagem, tipo);
        QCoreApplication::quit();
    });
    aplicacao.mostraJanelaPrincipal();
    return aplicacao.executa();
}
