#include "apoio/modal.h"
#include "apoio/principal.h"
#include "geometria_alerta.h"
#include "ualerta.h"
#include "uprinc.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>

// The alert dialog, driven for real on an offscreen desktop of two screens: one 1365 pixels
// wide, one 1366 (tests/apoio/telas.json).
class TesteAlerta : public QObject {
    Q_OBJECT

    static QPushButton* botao(QWidget* dialogo, const char* nome) {
        return dialogo->findChild<QPushButton*>(QString::fromLatin1(nome));
    }

    static void move_para_a_tela(QWidget* janela, const QString& nome) {
        for (QScreen* tela : QGuiApplication::screens())
            if (tela->name() == nome)
                janela->move(tela->geometry().center() - janela->rect().center());
    }

private Q_SLOTS:
    void initTestCase() {
        static_cast<Aplicacao*>(qApp)->criaJanelaPrincipal();
        QCOMPARE(QGuiApplication::screens().size(), 2);
        frmprinc->show();
        QVERIFY(QTest::qWaitForWindowActive(frmprinc));
    }

    // Each row: the kind, what the operator does in turn, the answer, whether OK shows.
    void respostas_data() {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QStringList>("acoes");
        QTest::addColumn<bool>("esperado");
        QTest::addColumn<bool>("ok_visivel");
        const auto acoes = [](const char* texto) { return QString::fromLatin1(texto).split(u' '); };
        QTest::newRow("aviso, Enter") << 0 << acoes("Enter") << false << false;
        QTest::newRow("aviso, Esc") << 0 << acoes("Esc") << false << false;
        QTest::newRow("aviso, clique em Voltar") << 0 << acoes("cancela") << false << false;
        QTest::newRow("aviso, fechar pela janela") << 0 << acoes("fechar") << false << false;
        QTest::newRow("confirmação, Enter") << 1 << acoes("Enter") << true << true;
        QTest::newRow("confirmação, clique em OK") << 1 << acoes("ok") << true << true;
        QTest::newRow("confirmação, Esc") << 1 << acoes("Esc") << false << true;
        QTest::newRow("confirmação, clique em Voltar") << 1 << acoes("cancela") << false << true;
        QTest::newRow("confirmação, fechar pela janela") << 1 << acoes("fechar") << false << true;
        QTest::newRow("tipo 2, Enter nada faz") << 2 << acoes("Enter Esc") << false << false;
        QTest::newRow("tipo 2, clique em Voltar") << 2 << acoes("cancela") << false << false;
        QTest::newRow("tipo 7, Enter nada faz") << 7 << acoes("Enter Enter Esc") << false << false;
        QTest::newRow("tipo negativo, Enter nada faz") << -1 << acoes("Enter Esc") << false << true;
        QTest::newRow("tipo negativo, clique em OK") << -1 << acoes("ok") << true << true;
        QTest::newRow("outras teclas nada fazem") << 1 << acoes("A Espaço Esc") << false << true;
    }
    void respostas() {
        QFETCH(int, tipo);
        QFETCH(QStringList, acoes);
        QFETCH(bool, esperado);
        QFETCH(bool, ok_visivel);

        bool ok_visto = !ok_visivel;
        bool cancela_visto = false;
        QString segunda_linha;
        QString mensagem;
        quando_modal_aparecer([&](QWidget* dialogo) {
            QCOMPARE(dialogo, frmalerta);
            ok_visto = botao(dialogo, "btok")->isVisible();
            cancela_visto = botao(dialogo, "btcancela")->isVisible();
            mensagem = dialogo->findChild<QLabel*>(QStringLiteral("alerta1"))->text();
            segunda_linha = dialogo->findChild<QLabel*>(QStringLiteral("alerta2"))->text();
            for (qsizetype i = 0; i < acoes.size(); ++i) {
                const QString& acao = acoes[i];
                if (acao == u"Enter")
                    QTest::keyClick(dialogo, Qt::Key_Return);
                else if (acao == u"Esc")
                    QTest::keyClick(dialogo, Qt::Key_Escape);
                else if (acao == u"A")
                    QTest::keyClick(dialogo, Qt::Key_A);
                else if (acao == u"Espaço")
                    QTest::keyClick(dialogo, Qt::Key_Space);
                else if (acao == u"ok")
                    QTest::mouseClick(botao(dialogo, "btok"), Qt::LeftButton);
                else if (acao == u"cancela")
                    QTest::mouseClick(botao(dialogo, "btcancela"), Qt::LeftButton);
                else if (acao == u"fechar")
                    dialogo->close();
                QCoreApplication::processEvents();
                const bool ultima = i == acoes.size() - 1;
                QCOMPARE(dialogo->isVisible(), !ultima);
            }
        });
        QCOMPARE(exibe_alerta(QStringLiteral("Mensagem de teste"), tipo), esperado);
        QCOMPARE(ok_visto, ok_visivel);
        QVERIFY(cancela_visto);
        QCOMPARE(mensagem, QStringLiteral("Mensagem de teste"));
        QCOMPARE(segunda_linha, QStringLiteral("* * *"));
        QTRY_VERIFY(frmalerta == nullptr); // released, and the global no longer points at it
    }

    void adaptacao_a_largura_da_tela_data() {
        QTest::addColumn<int>("largura_tela");
        QTest::addColumn<int>("largura");
        QTest::addColumn<int>("x_ok");
        QTest::addColumn<int>("x_cancela");
        QTest::addColumn<int>("largura_linha");
        QTest::addColumn<bool>("fonte_reduzida");
        QTest::newRow("1365") << 1365 << 990 << 556 << 763 << 932 << true;
        QTest::newRow("1366") << 1366 << 1247 << 819 << 1026 << 1195 << false;
        QTest::newRow("800") << 800 << 990 << 556 << 763 << 932 << true;
    }
    void adaptacao_a_largura_da_tela() {
        QFETCH(int, largura_tela);
        QFETCH(int, largura);
        QFETCH(int, x_ok);
        QFETCH(int, x_cancela);
        QFETCH(int, largura_linha);
        QFETCH(bool, fonte_reduzida);
        const GeometriaAlerta desenho{1247,
                                      QRect(17, 21, 1209, 104),
                                      QRect(22, 29, 1195, 38),
                                      QRect(22, 71, 1195, 38),
                                      QRect(819, 131, 200, 45),
                                      QRect(1026, 131, 200, 45),
                                      false};
        const GeometriaAlerta adaptada = adapta_a_tela(desenho, largura_tela);
        QCOMPARE(adaptada.largura_externa, largura);
        QCOMPARE(adaptada.btok, QRect(x_ok, 131, 200, 45));
        QCOMPARE(adaptada.btcancela, QRect(x_cancela, 131, 200, 45));
        QCOMPARE(adaptada.alerta1, QRect(22, 29, largura_linha, 38));
        QCOMPARE(adaptada.alerta2, QRect(22, 71, largura_linha, 38));
        QCOMPARE(adaptada.painel.width(), largura_linha + 14);
        QCOMPARE(adaptada.fonte_reduzida, fonte_reduzida);
    }

    // The dialog adapts to the screen its main window is on.
    void dialogo_na_tela_da_janela_principal_data() {
        QTest::addColumn<QString>("tela");
        QTest::addColumn<int>("largura");
        QTest::addColumn<int>("x_ok");
        QTest::addColumn<int>("altura_fonte");
        QTest::newRow("estreita") << QStringLiteral("estreita") << 990 << 556 << 16; // 12 points at 96 dpi
        QTest::newRow("larga") << QStringLiteral("larga") << 1247 << 819 << 20;
    }
    void dialogo_na_tela_da_janela_principal() {
        QFETCH(QString, tela);
        QFETCH(int, largura);
        QFETCH(int, x_ok);
        QFETCH(int, altura_fonte);
        move_para_a_tela(frmprinc, tela);
        QTRY_COMPARE(frmprinc->screen()->name(), tela);
        Tfrmalerta dialogo(frmprinc);
        QCOMPARE(dialogo.width(), largura);
        QCOMPARE(dialogo.height(), 203);
        QCOMPARE(botao(&dialogo, "btok")->x(), x_ok);
        const QFont fonte = dialogo.findChild<QLabel*>(QStringLiteral("alerta1"))->font();
        QCOMPARE(QFontInfo(fonte).pixelSize(), altura_fonte);
        QCOMPARE(dialogo.windowTitle(), QStringLiteral("Atenção"));
        QVERIFY(!dialogo.windowFlags().testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!dialogo.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    }

    // A message longer than the line is cut at the label's edges: nothing wraps or grows.
    void mensagem_longa_e_cortada() {
        QString longa;
        for (int i = 0; i < 20; ++i)
            longa += QStringLiteral("Uma mensagem muito longa ");
        QSize tamanho;
        QRect linha;
        bool quebra = true;
        quando_modal_aparecer([&](QWidget* dialogo) {
            auto* alerta1 = dialogo->findChild<QLabel*>(QStringLiteral("alerta1"));
            tamanho = dialogo->size();
            linha = alerta1->geometry();
            quebra = alerta1->wordWrap();
            QTest::keyClick(dialogo, Qt::Key_Escape);
        });
        Tfrmalerta referencia(frmprinc);
        exibe_alerta(longa, 0);
        QCOMPARE(tamanho, referencia.size());
        QCOMPARE(linha, referencia.findChild<QLabel*>(QStringLiteral("alerta1"))->geometry());
        QVERIFY(!quebra);
    }

    // Closing the alert hands the focus back to the main window, which rebuilds its caption.
    void fechar_devolve_o_foco_a_janela_principal() {
        frmprinc->activateWindow();
        QTRY_VERIFY(frmprinc->isActiveWindow());
        frmprinc->setWindowTitle(QStringLiteral("trocada"));
        tecla_no_modal(Qt::Key_Escape);
        exibe_alerta(QStringLiteral("Aviso"), 0);
        QTRY_VERIFY(frmprinc->isActiveWindow());
        QTRY_COMPARE(frmprinc->windowTitle(), QStringLiteral("Gerenciador de BACKUP v.4.2.0.1"));
    }
};

GB_TESTE_COM_APLICACAO(TesteAlerta)
#include "test_alerta.moc"
