#include "apoio/modal.h"
#include "apoio/principal.h"
#include "tratador.h"
#include "ufuncoes.h"
#include "uprinc.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

// The main window on the offscreen platform, inside the program's own application object.
class TesteJanelaPrincipal : public QObject {
    Q_OBJECT

    Aplicacao& aplicacao() { return *static_cast<Aplicacao*>(qApp); }

private Q_SLOTS:
    void initTestCase() {
        aplicacao().criaJanelaPrincipal();
        QVERIFY(frmprinc != nullptr);
        QCOMPARE(frmprinc->windowTitle(), QStringLiteral("Utilitário de Backup"));
        frmprinc->show();
        QVERIFY(QTest::qWaitForWindowActive(frmprinc));
    }

    void legenda_com_a_versao_ao_ativar() {
        QCOMPARE(frmprinc->windowTitle(), QStringLiteral("Gerenciador de BACKUP v.4.2.0.1"));
        QCOMPARE(formato_data_curta(), QStringLiteral("dd/MM/yyyy"));
    }

    void componentes_nos_lugares_data() {
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QRect>("lugar");
        QTest::newRow("Shape1") << QStringLiteral("Shape1") << QRect(17, 17, 367, 54);
        QTest::newRow("btbk") << QStringLiteral("btbk") << QRect(17, 160, 367, 89);
        QTest::newRow("Label1") << QStringLiteral("Label1") << QRect(24, 22, 353, 45);
        QTest::newRow("edtdestino") << QStringLiteral("edtdestino") << QRect(17, 120, 367, 21);
    }
    void componentes_nos_lugares() {
        QFETCH(QString, nome);
        QFETCH(QRect, lugar);
        auto* componente = frmprinc->findChild<QWidget*>(nome);
        QVERIFY(componente != nullptr);
        QCOMPARE(componente->geometry(), lugar);
    }

    void janela_de_tamanho_fixo_so_com_menu_de_sistema() {
        QCOMPARE(frmprinc->size(), QSize(403, 274));
        QCOMPARE(frmprinc->minimumSize(), frmprinc->maximumSize());
        const Qt::WindowFlags bordas = frmprinc->windowFlags();
        QVERIFY(bordas.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!bordas.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!bordas.testFlag(Qt::WindowMaximizeButtonHint));
    }

    void textos_fontes_e_cores() {
        auto* faixa = frmprinc->findChild<QLabel*>(QStringLiteral("Label1"));
        QCOMPARE(faixa->text(), QStringLiteral("BACKUP"));
        QCOMPARE(faixa->font().pixelSize(), 32);
        QVERIFY(faixa->font().bold());
        QCOMPARE(faixa->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
        QCOMPARE(frmprinc->findChild<QWidget*>(QStringLiteral("Shape1"))->palette().color(QPalette::Window),
                 QColor(0xff, 0xfb, 0xf0));
        auto* rotulo = frmprinc->findChild<QLabel*>(QStringLiteral("Label2"));
        QCOMPARE(rotulo->text(), QStringLiteral("Pasta onde o Backup será Salvo"));
        QCOMPARE(rotulo->pos(), QPoint(17, 101));
        QVERIFY(rotulo->width() >= rotulo->sizeHint().width()); // the whole caption shows
        QCOMPARE(frmprinc->font().pixelSize(), 11);
        auto* botao = frmprinc->findChild<QPushButton*>(QStringLiteral("btbk"));
        QCOMPARE(botao->text(), QStringLiteral("Realizar BACKUP"));
        QVERIFY(!botao->icon().isNull());
    }

    void destino_inicial_e_unica_parada_de_tabulacao() {
        auto* destino = frmprinc->findChild<QLineEdit*>(QStringLiteral("edtdestino"));
        QCOMPARE(destino->text(), QDir::toNativeSeparators(QStringLiteral("/caixamestre/backup_dados")));
        QCOMPARE(frmprinc->focusWidget(), destino);
        QTest::keyClick(frmprinc, Qt::Key_Tab);
        QCOMPARE(frmprinc->focusWidget(), destino);
    }

    void botao_nao_toma_o_foco() {
        auto* botao = frmprinc->findChild<QPushButton*>(QStringLiteral("btbk"));
        QCOMPARE(botao->focusPolicy(), Qt::NoFocus);
        // Without a data module the click can only say so.
        QString texto;
        quando_modal_aparecer([&](QWidget* caixa) {
            texto = texto_da_caixa(caixa);
            QTest::keyClick(caixa, Qt::Key_Return);
        });
        QTest::mouseClick(botao, Qt::LeftButton);
        QCOMPARE(texto, QStringLiteral("Os bancos de dados não foram preparados."));
        QVERIFY(!botao->hasFocus());
    }

    void seletor_de_pasta_preenche_o_destino() {
        QTemporaryDir pasta;
        auto* destino = frmprinc->findChild<QLineEdit*>(QStringLiteral("edtdestino"));
        const QString anterior = destino->text();
        quando_modal_aparecer([&](QWidget* modal) {
            auto* seletor = qobject_cast<QFileDialog*>(modal);
            QVERIFY(seletor != nullptr);
            QVERIFY(seletor->testOption(QFileDialog::ShowDirsOnly));
            // Typed whole into the name field, as an operator may: selecting it instead depends
            // on the dialog having finished reading the folder, which a busy folder delays.
            seletor->setDirectory(QFileInfo(pasta.path()).absolutePath());
            auto* nome = seletor->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(nome != nullptr);
            nome->setText(pasta.path());
            static_cast<QDialog*>(seletor)->accept();
        });
        clica_procurar(destino);
        QCOMPARE(destino->text(), QDir::toNativeSeparators(pasta.path()));

        quando_modal_aparecer([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        clica_procurar(destino);
        QCOMPARE(destino->text(), QDir::toNativeSeparators(pasta.path())); // giving up keeps the text
        destino->setText(anterior);
    }

    // A handler that fails shows its error in a box titled with the program's name; the program
    // goes on and the window is active again with its caption.
    void erro_de_um_tratador_chega_a_exibicao_padrao() {
        QToolButton disparo;
        conecta_tratador(&disparo, &QToolButton::clicked, this, &TesteJanelaPrincipal::tratador_que_falha);
        QString titulo;
        QString texto;
        quando_modal_aparecer([&](QWidget* modal) {
            titulo = modal->windowTitle();
            texto = texto_da_caixa(modal);
            QTest::keyClick(modal, Qt::Key_Return);
        });
        frmprinc->setWindowTitle(QStringLiteral("trocada"));
        disparo.click();
        QCOMPARE(titulo, QStringLiteral("Gerenciador de BACKUP"));
        QCOMPARE(texto, QStringLiteral("Falha de propósito"));
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        frmprinc->activateWindow();
        QTRY_COMPARE(frmprinc->windowTitle(), QStringLiteral("Gerenciador de BACKUP v.4.2.0.1"));
        QVERIFY(frmprinc->isVisible());
    }

private:
    static void clica_procurar(QLineEdit* destino) {
        auto* procurar = destino->findChild<QAction*>(QStringLiteral("procurar"));
        QVERIFY(procurar != nullptr);
        QToolButton* botao = nullptr;
        for (auto* candidato : destino->findChildren<QToolButton*>())
            if (candidato->defaultAction() == procurar)
                botao = candidato;
        QVERIFY(botao != nullptr);
        QTest::mouseClick(botao, Qt::LeftButton);
    }

    void tratador_que_falha() { throw std::runtime_error("Falha de propósito"); }
};

GB_TESTE_COM_APLICACAO(TesteJanelaPrincipal)
#include "test_janela_principal.moc"
