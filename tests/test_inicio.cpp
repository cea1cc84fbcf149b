#include "aplicacao.h"
#include "apoio/arvore.h"
#include "apoio/modal.h"
#include "apoio/tabela_path.h"
#include "destino_backup.h"
#include "posix/same_disk.h"
#include "programa.h"
#include "udm.h"
#include "uespera.h"
#include "uprinc.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The program's start-up order, run for real inside the test's application object.
class TesteInicio : public QObject {
    Q_OBJECT

    QString pasta_inicial;

    Aplicacao& aplicacao() { return *static_cast<Aplicacao*>(qApp); }

    // Once the main window is shown and active (and `pronta` holds, when given), notes its caption
    // and closes it, which ends the message loop.
    static void fecha_quando_aparecer(QString& legenda, std::function<bool()> pronta = {}) {
        auto* espera = new QTimer(qApp);
        QObject::connect(espera, &QTimer::timeout, espera, [espera, &legenda, pronta] {
            if (frmprinc == nullptr || em_espera() || QApplication::activeModalWidget() != nullptr ||
                (pronta && !pronta()))
                return;
            // The offscreen platform may lose the activation a closing box hands back; an
            // operator would click the window.
            if (!frmprinc->isActiveWindow()) {
                frmprinc->activateWindow();
                return;
            }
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

    // A broken settings table: the window is shown first, then the error over it; start-up carries
    // on and the program ends normally when the window closes.
    void tabela_quebrada_mostra_o_erro_e_segue() {
        QTemporaryDir trabalho;
        QFile lixo(trabalho.filePath(QStringLiteral("path.db")));
        QVERIFY(lixo.open(QIODevice::WriteOnly));
        lixo.write(QByteArray(1024, 'x'));
        lixo.close();
        QVERIFY(QDir::setCurrent(trabalho.path()));

        QString texto;
        bool janela_ja_visivel = false;
        // The error's box, not the wait window a slow machine may show first.
        quando_modal_aparecer(
            [&](QWidget* caixa) {
                texto = texto_da_caixa(caixa);
                janela_ja_visivel = frmprinc->isVisible();
                QTest::keyClick(caixa, Qt::Key_Return);
            },
            "QMessageBox");
        QString legenda;
        fecha_quando_aparecer(legenda);
        QCOMPARE(executa_programa(aplicacao()), 0);
        QVERIFY2(texto.contains(QStringLiteral("não é uma tabela válida")), qPrintable(texto));
        QVERIFY(janela_ja_visivel);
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

        // Once the databases are open the data folder is known: the status tells that the default
        // destination lies on its disk (here, the one disk of the test machine).
        const auto aviso = [] { return frmprinc->findChild<QLabel*>(QStringLiteral("lbldisco"))->text(); };
        QString legenda;
        QElapsedTimer relogio;
        relogio.start();
        fecha_quando_aparecer(legenda, [&] { return !aviso().isEmpty() || relogio.elapsed() > 10000; });
        QCOMPARE(executa_programa(aplicacao()), 0);
        QVERIFY(dm->dbdados.Connected());
        QCOMPARE(legenda, QStringLiteral("Gerenciador de BACKUP v.4.2.0.1"));
        if (!platform::OnSameDisk(destino_inicial().toStdString(), dados.path().toStdString()))
            QSKIP("a pasta de destino padrão fica em outro disco nesta máquina");
        QCOMPARE(aviso(), QStringLiteral("No mesmo disco dos dados: não protege contra defeito do disco"));
    }

    // A setting of the system's settings file the program cannot take is said over the window at
    // start-up, with the default in force; the program carries on.
    void configuracao_invalida_avisada_ao_abrir() {
        QTemporaryDir trabalho;
        QTemporaryDir dados;
        QTemporaryDir configuracao;
        cria_tabela_path(trabalho.path(), {{"dados", dados.path().toStdString()}, {"local", true}});
        QVERIFY(QDir::setCurrent(trabalho.path()));
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, configuracao.path());
        grava_arquivo(configuracao.filePath(QStringLiteral("gerenciador-backup/gerenciador-backup.ini")),
                      "[backup]\nverificar_apos_backup=talvez\n");
        QString texto;
        quando_modal_aparecer(
            [&](QWidget* caixa) {
                texto = texto_da_caixa(caixa);
                QTest::keyClick(caixa, Qt::Key_Return);
            },
            "QMessageBox");
        QString legenda;
        fecha_quando_aparecer(legenda);
        QCOMPARE(executa_programa(aplicacao()), 0);
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("/etc/xdg"));
        QVERIFY2(
            texto.startsWith(QStringLiteral("A configuração [backup] verificar_apos_backup em «")) &&
                texto.contains(QStringLiteral("verificar_apos_backup aceita true ou false, não «talvez».")) &&
                texto.endsWith(QStringLiteral("vale o padrão, false.")),
            qPrintable(texto));
        QCOMPARE(legenda, QStringLiteral("Gerenciador de BACKUP v.4.2.0.1"));
    }

    // A server that accepts the connection and never answers: the window is up and keeps
    // painting while the wait window says what happens, and after the connection's 5 s the
    // error comes as before.
    void servidor_mudo_nao_congela_a_janela_data() {
        QTest::addColumn<bool>("fecha");
        QTest::newRow("espera") << false;
        // Closing the window meanwhile is refused: the work goes on under it.
        QTest::newRow("fechar na espera") << true;
    }
    void servidor_mudo_nao_congela_a_janela() {
        QFETCH(bool, fecha);
        const int ouvinte = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in endereco{};
        endereco.sin_family = AF_INET;
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tamanho = sizeof endereco;
        QVERIFY(::bind(ouvinte, reinterpret_cast<sockaddr*>(&endereco), tamanho) == 0);
        QVERIFY(::listen(ouvinte, 8) == 0); // connections wait in the queue, never accepted
        QVERIFY(::getsockname(ouvinte, reinterpret_cast<sockaddr*>(&endereco), &tamanho) == 0);
        const int porta = ntohs(endereco.sin_port);
        QTemporaryDir trabalho;
        cria_tabela_path(trabalho.path(), {{"local", false},
                                           {"ipserver", std::string("127.0.0.1")},
                                           {"portabanco", std::to_string(porta)},
                                           {"banco", std::string("loja")}});
        QVERIFY(QDir::setCurrent(trabalho.path()));

        int batidas = 0;
        QTimer relogio;
        QObject::connect(&relogio, &QTimer::timeout, &relogio, [&] { ++batidas; });
        relogio.start(50);
        QString texto_espera;
        bool janela_visivel = false;
        quando_modal_aparecer(
            [&](QWidget* modal) {
                texto_espera = modal->findChild<QLabel*>(QStringLiteral("lbltexto"))->text();
                janela_visivel = frmprinc->isVisible();
                if (fecha)
                    janela_visivel = !frmprinc->close() && frmprinc->isVisible();
            },
            "Tfrmespera");
        QString erro;
        int batidas_no_erro = 0;
        quando_modal_aparecer(
            [&](QWidget* caixa) {
                erro = texto_da_caixa(caixa);
                batidas_no_erro = batidas;
                QTest::keyClick(caixa, Qt::Key_Return);
            },
            "QMessageBox");
        QString legenda;
        fecha_quando_aparecer(legenda);
        QElapsedTimer tempo;
        tempo.start();
        QCOMPARE(executa_programa(aplicacao()), 0);
        ::close(ouvinte);
        QCOMPARE(texto_espera, QStringLiteral("Conectando ao servidor…"));
        QVERIFY(janela_visivel);
        QCOMPARE(erro,
                 QStringLiteral("Não foi possível contatar o servidor de banco de dados em 127.0.0.1:%1.")
                     .arg(porta));
        QVERIFY2(batidas_no_erro >= 40,
                 qPrintable(QString::number(batidas_no_erro))); // 5 s at 50 ms, give or take
        QVERIFY(tempo.elapsed() < 9000);
    }
};

int main(int argc, char* argv[]) {
    Aplicacao aplicacao(argc, argv);
    TesteInicio teste;
    return QTest::qExec(&teste, argc, argv);
}
#include "test_inicio.moc"
