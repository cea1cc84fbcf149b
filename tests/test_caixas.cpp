/*
 * Opens the operator's message boxes over real windows and checks which window each belongs to,
 * where it stands and how the keyboard closes it. The boxes are modal and hold the caller until
 * they close, so each test first registers a handler that acts on the box once it appears, and
 * reads the results after the call returns. The main window is created once and moved from screen
 * to screen by the rows.
 */
#include "apoio/modal.h"
#include "apoio/principal.h"
#include "apoio/telas.h"
#include "operador.h"
#include "uprinc.h"

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

// The operator's message boxes, driven for real on an offscreen desktop of several screens
// (tests/apoio/telas.json): where they show and what Enter does.
class TesteCaixas : public QObject {
    Q_OBJECT

    // Shows the box of this kind over `pai`; returns where it showed and over which window.
    static std::pair<QRect, QWidget*> mostra(const QString& tipo, QWidget* pai) {
        QRect onde;
        QWidget* dono = nullptr;
        // Registered before the box is opened: the calls below do not return while it is open, so
        // nothing after them could look at it or close it.
        quando_modal_aparecer(
            [&](QWidget* caixa) {
                // Position and parent are read before Escape closes the box, as neither can be
                // asked for once the call has returned.
                onde = caixa->frameGeometry();
                dono = caixa->parentWidget();
                QTest::keyClick(caixa, Qt::Key_Escape);
            },
            "QMessageBox");
        // The answer of the questions is ignored, since only the place matters here. Any other
        // kind of text falls to the last branch, the question about a file that failed to copy.
        if (tipo == u"erro")
            operador::mostra_erro(pai, QStringLiteral("Houve um erro."));
        else if (tipo == u"aviso")
            operador::avisa(pai, QStringLiteral("Atenção."), QStringLiteral("detalhe"));
        else if (tipo == u"informação")
            operador::informa(pai, QStringLiteral("Pronto."));
        else if (tipo == u"confirmação")
            operador::confirma(pai, QStringLiteral("Continuar?"));
        else
            operador::pergunta_falha(pai, QStringLiteral("/dados/a.dat"), QStringLiteral("sem permissão"));
        return {onde, dono};
    }

private Q_SLOTS:
    void initTestCase() {
        // The cast relies on the application object being an Aplicacao; frmprinc is used from the
        // next line on.
        static_cast<Aplicacao*>(qApp)->criaJanelaPrincipal();
        frmprinc->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmprinc));
    }

    // Every box shows centred over the window it belongs to, on each screen; one whose window is
    // not on the screen yet (a question the copy asks before its progress window shows) shows over
    // the nearest window that is.
    void centrada_sobre_a_janela_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("tela");
        QTest::addColumn<bool>("dono_visivel");
        // Five kinds on three screens make fifteen rows, all with the owner visible; the row after
        // them is the one where it is hidden.
        for (const char* tipo : {"erro", "aviso", "informação", "confirmação", "falha na cópia"})
            for (const char* tela : {"pequena", "larga", "hd_dupla"})
                QTest::addRow("%s, %s", tipo, tela)
                    << QString::fromUtf8(tipo) << QString::fromLatin1(tela) << true;
        QTest::newRow("pergunta antes da janela de progresso aparecer")
            << QStringLiteral("falha na cópia") << QStringLiteral("larga") << false;
    }
    void centrada_sobre_a_janela() {
        QFETCH(QString, tipo);
        QFETCH(QString, tela);
        QFETCH(bool, dono_visivel);
        move_para_a_tela(frmprinc, tela);
        // The move may take effect later, so the name of the screen is polled until it matches.
        QTRY_COMPARE(frmprinc->screen()->name(), tela);
        // Child of the main window, which is therefore the next window up when this one is not
        // shown.
        QDialog progresso(frmprinc);
        progresso.resize(500, 200);
        if (dono_visivel) {
            progresso.show();
            QVERIFY(QTest::qWaitForWindowExposed(&progresso));
        }
        const auto [onde, dono] = mostra(tipo, &progresso);
        QWidget* esperado = dono_visivel ? static_cast<QWidget*>(&progresso) : frmprinc;
        QCOMPARE(dono, esperado);
        // Adds the horizontal and vertical distances between the centres: 3 and 4 pixels make 7
        // and pass, 5 and 4 make 9 and fail.
        const QPoint desvio = onde.center() - esperado->frameGeometry().center();
        QVERIFY2(desvio.manhattanLength() <= 8,
                 qPrintable(QStringLiteral("caixa em %1,%2 %3x%4, janela centrada em %5,%6")
                                .arg(onde.x())
                                .arg(onde.y())
                                .arg(onde.width())
                                .arg(onde.height())
                                .arg(esperado->frameGeometry().center().x())
                                .arg(esperado->frameGeometry().center().y())));
    }

    // With the details unfolded (the focus then on their button), Enter still takes OK.
    void enter_depois_de_mostrar_detalhes() {
        bool fechou_com_ok = false;
        bool detalhes_abertos = false;
        quando_modal_aparecer(
            [&](QWidget* caixa) {
                auto* mensagem = static_cast<QMessageBox*>(caixa);
                QPushButton* detalhes = nullptr;
                // The box has OK and the details button, so the one that is not OK is the one
                // wanted.
                for (auto* botao : mensagem->findChildren<QPushButton*>())
                    if (botao != mensagem->button(QMessageBox::Ok))
                        detalhes = botao;
                QVERIFY(detalhes != nullptr);
                detalhes->setFocus();
                QTest::mouseClick(detalhes, Qt::LeftButton);
                detalhes_abertos = mensagem->findChild<QTextEdit*>()->isVisible();
                // Notes which button the box reports as clicked, so that closing it in some other
                // way does not count as OK.
                QObject::connect(mensagem, &QMessageBox::buttonClicked, mensagem,
                                 [&, mensagem](QAbstractButton* botao) {
                                     fechou_com_ok = botao == mensagem->button(QMessageBox::Ok);
                                 });
                // Sent to whatever has the focus, as a real keyboard would do. Sent to the box
                // itself, the key would not go through the details button, which is the case being
                // tested.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            },
            "QMessageBox");
        // Returns when the box has closed, so the two flags captured by reference are settled
        // before they are checked.
        operador::avisa(frmprinc, QStringLiteral("A cópia terminou incompleta."),
                        QStringLiteral("a.dat: ilegível"));
        QVERIFY(detalhes_abertos);
        QVERIFY(fechou_com_ok);
    }
};

GB_TESTE_COM_APLICACAO(TesteCaixas)
#include "test_caixas.moc"
