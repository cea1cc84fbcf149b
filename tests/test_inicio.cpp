#include "aplicacao.h"
#include "apoio/modal.h"
#include "apoio/tabela_path.h"
#include "programa.h"
#include "udm.h"
#include "uprinc.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The program's start-up order, run for real inside the test's application object.
class TesteInicio : public QObject {
    Q_OBJECT

    QString pasta_inicial;

    Aplicacao& aplicacao() { return *static_cast<Aplicacao*>(qApp); }

    // Once the main window is shown and active, notes its caption and closes it, which ends the
    // message loop.
    static void fecha_quando_aparecer(QString& legenda) {
        auto* espera = new QTimer(qApp);
        QObject::connect(espera, &QTimer::timeout, espera, [espera, &legenda] {
            if (frmprinc == nullptr || !frmprinc->isActiveWindow() ||
                QApplication::activeModalWidget() != nullptr)
                return;
            espera->stop();
            espera->deleteLater();
            legenda = frmprinc->windowTitle();
            frmprinc->close();
        });
        espera->start(20);
    }

private Q_SLOTS:
    void initTestCase() { pasta_inicial = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(pasta_inicial); }

    // A broken settings table: its error is shown before the window, then start-up carries on,
    // the window shows and the program ends normally when it closes.
    void tabela_quebrada_mostra_o_erro_e_segue() {
        QTemporaryDir trabalho;
        QFile lixo(trabalho.filePath(QStringLiteral("path.db")));
        QVERIFY(lixo.open(QIODevice::WriteOnly));
        lixo.write(QByteArray(1024, 'x'));
        lixo.close();
        QVERIFY(QDir::setCurrent(trabalho.path()));

        QString texto;
        bool janela_ja_visivel = true;
        quando_modal_aparecer([&](QWidget* caixa) {
            texto = texto_da_caixa(caixa);
            janela_ja_visivel = frmprinc->isVisible();
            QTest::keyClick(caixa, Qt::Key_Return);
        });
        QString legenda;
        fecha_quando_aparecer(legenda);
        QCOMPARE(executa_programa(aplicacao()), 0);
        QVERIFY2(texto.contains(QStringLiteral("não é uma tabela válida")), qPrintable(texto));
        QVERIFY(!janela_ja_visivel);
        QCOMPARE(legenda, QStringLiteral("Gerenciador de BACKUP v.4.2.0.1"));
        QVERIFY(dm != nullptr);
        QVERIFY(!dm->tblpath.Active());
        QVERIFY(QFileInfo(trabalho.filePath(QStringLiteral("temp"))).isDir());
    }

    // Good local settings: no message, the window shows with its versioned caption.
    void instalacao_local_abre_sem_mensagem() {
        QTemporaryDir trabalho;
        QTemporaryDir dados;
        cria_tabela_path(trabalho.path(), {{"dados", dados.path().toStdString()}, {"local", true}});
        QVERIFY(QDir::setCurrent(trabalho.path()));

        QString legenda;
        fecha_quando_aparecer(legenda);
        QCOMPARE(executa_programa(aplicacao()), 0);
        QVERIFY(dm->dbdados.Connected());
        QCOMPARE(legenda, QStringLiteral("Gerenciador de BACKUP v.4.2.0.1"));
    }
};

int main(int argc, char* argv[]) {
    Aplicacao aplicacao(argc, argv);
    TesteInicio teste;
    return QTest::qExec(&teste, argc, argv);
}
#include "test_inicio.moc"
