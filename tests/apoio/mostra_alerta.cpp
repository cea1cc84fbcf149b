// Shows the main window and one alert over it, for looking at the alert on a screen:
//   mostra_alerta TIPO MENSAGEM
#include "aplicacao.h"
#include "ualerta.h"
#include "uprinc.h"

#include <QTimer>

int main(int argc, char* argv[]) {
    Aplicacao aplicacao(argc, argv);
    aplicacao.defineTitulo(QStringLiteral("Gerenciador de BACKUP"));
    aplicacao.criaJanelaPrincipal();
    const QStringList argumentos = QCoreApplication::arguments();
    const int tipo = argumentos.value(1).toInt();
    const QString mensagem = argumentos.value(2);
    QTimer::singleShot(300, [&] {
        exibe_alerta(mensagem, tipo);
        QCoreApplication::quit();
    });
    return aplicacao.executa();
}
