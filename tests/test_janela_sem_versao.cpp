#include "apoio/modal.h"
#include "apoio/principal.h"
#include "ufuncoes.h"
#include "uprinc.h"

// This test executable carries no version record, so the main window's caption cannot be built.
class TesteJanelaSemVersao : public QObject {
    Q_OBJECT

    int caixas = 0;
    QString texto;

    void conta_caixas() {
        quando_modal_aparecer([this](QWidget* modal) {
            ++caixas;
            texto = texto_da_caixa(modal);
            QTest::keyClick(modal, Qt::Key_Return);
        });
    }

private Q_SLOTS:
    // One box per failure, not an endless chain: closing the box activates the window again
    // (the window manager hands the focus back; offscreen the test does it), and that activation
    // does not ask again.
    void uma_caixa_por_falha_e_nova_tentativa_depois() {
        static_cast<Aplicacao*>(qApp)->criaJanelaPrincipal();
        conta_caixas();
        frmprinc->show();
        QTRY_COMPARE(caixas, 1);
        QVERIFY2(texto.contains(QStringLiteral("não tem registro de versão")), qPrintable(texto));
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        frmprinc->activateWindow();
        QTRY_VERIFY(frmprinc->isActiveWindow());
        QTest::qWait(300);
        QCOMPARE(caixas, 1);
        QCOMPARE(frmprinc->windowTitle(), QStringLiteral("Utilitário de Backup"));
        QCOMPARE(formato_data_curta(), QStringLiteral("dd/MM/yyyy"));

        // A later activation tries again, and fails again with one box.
        QWidget outra;
        outra.show();
        outra.activateWindow();
        QTRY_VERIFY(outra.isActiveWindow());
        conta_caixas();
        frmprinc->activateWindow();
        QTRY_COMPARE(caixas, 2);
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        frmprinc->activateWindow();
        QTRY_VERIFY(frmprinc->isActiveWindow());
        QTest::qWait(300);
        QCOMPARE(caixas, 2);
    }
};

GB_TESTE_COM_APLICACAO(TesteJanelaSemVersao)
#include "test_janela_sem_versao.moc"
