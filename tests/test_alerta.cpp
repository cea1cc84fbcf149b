/*
 * Tests the alert dialog at two levels: adapta_a_tela() and acomoda_texto() as plain calculations
 * on the drawn geometry, and the real dialog, shown by exibe_alerta() or built directly.
 * initTestCase() creates the main window that the dialog tests share; its screen decides the
 * dialog's layout. exibe_alerta() does not return until the dialog closes, so a test first
 * registers a handler that inspects the dialog and closes it. What the handler saw is kept in
 * local variables and compared after the call returns.
 */
#include "apoio/modal.h"
#include "apoio/principal.h"
#include "apoio/telas.h"
#include "geometria_alerta.h"
#include "ualerta.h"
#include "uprinc.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

// The alert dialog, driven for real on an offscreen desktop of several screens: 1365, 1366, 1920
// and 800 pixels wide, and three at twice the scale (tests/apoio/telas.json).
class TesteAlerta : public QObject {
    Q_OBJECT

    static QPushButton* botao(QWidget* dialogo, const char* nome) {
        return dialogo->findChild<QPushButton*>(QString::fromLatin1(nome));
    }

    // The dialog as drawn, before any adaptation: width and height, then the panel, the two text
    // lines, OK and Voltar. The expected figures in the calculation tests are worked out from
    // these.
    static GeometriaAlerta desenho() {
        return {1247,
                203,
                QRect(17, 21, 1209, 104),
                QRect(22, 29, 1195, 38),
                QRect(22, 71, 1195, 38),
                QRect(819, 131, 200, 45),
                QRect(1026, 131, 200, 45)};
    }

private Q_SLOTS:
    void initTestCase() {
        // The cast holds because GB_TESTE_COM_APLICACAO creates the application object as an
        // Aplicacao.
        static_cast<Aplicacao*>(qApp)->criaJanelaPrincipal();
        // Stops the run at the start if the offscreen desktop did not load its seven screens,
        // which later tests look up by name.
        QCOMPARE(QGuiApplication::screens().size(), 7);
        frmprinc->show();
        QVERIFY(QTest::qWaitForWindowActive(frmprinc));
    }

    // Each row: the kind, what the operator does in turn, the answer, whether OK shows.
    void respostas_data() {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QStringList>("acoes");
        QTest::addColumn<bool>("esperado");
        QTest::addColumn<bool>("ok_visivel");
        // Splits at blanks, so "Enter Esc" is two actions done in order.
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
        // Enter has to leave this dialog open, so the row ends with Esc; without an action that
        // closes it, exibe_alerta() would not return.
        QTest::newRow("tipo 2, Enter nada faz") << 2 << acoes("Enter Esc") << false << false;
        QTest::newRow("tipo 2, clique em Voltar") << 2 << acoes("cancela") << false << false;
        QTest::newRow("tipo 7, Enter nada faz") << 7 << acoes("Enter Enter Esc") << false << false;
        // A negative type shows OK as type 1 does, but Enter does not press it: a true answer
        // takes the click of the next row.
        QTest::newRow("tipo negativo, Enter nada faz") << -1 << acoes("Enter Esc") << false << true;
        QTest::newRow("tipo negativo, clique em OK") << -1 << acoes("ok") << true << true;
        QTest::newRow("outras teclas nada fazem") << 1 << acoes("A Espaço Esc") << false << true;
    }
    void respostas() {
        QFETCH(int, tipo);
        QFETCH(QStringList, acoes);
        QFETCH(bool, esperado);
        QFETCH(bool, ok_visivel);

        // Both flags start at the value that fails the comparison below, so a handler that never
        // ran cannot pass for a good result.
        bool ok_visto = !ok_visivel;
        bool cancela_visto = false;
        QString segunda_linha;
        QString mensagem;
        // Registered before exibe_alerta() is called, since that call blocks while the dialog is
        // up.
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
                // Lets the dialog handle the action before its visibility is checked.
                QCoreApplication::processEvents();
                // Just the last action may close the dialog: with "Enter Esc" it must still be
                // visible after Enter and gone after Esc.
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

    // Each row: the screen's width, its free width and the frame's; the outer width, the buttons'
    // places and widths, the lines' width.
    void adaptacao_a_largura_da_tela_data() {
        QTest::addColumn<int>("largura_tela");
        QTest::addColumn<int>("disponivel");
        QTest::addColumn<int>("moldura");
        QTest::addColumn<int>("largura");
        QTest::addColumn<int>("x_ok");
        QTest::addColumn<int>("x_cancela");
        QTest::addColumn<int>("largura_botao");
        QTest::addColumn<int>("largura_linha");
        QTest::addColumn<bool>("fonte_reduzida");
        // On a narrow screen the outer width is cut to 990 and the parts give up the difference
        // plus 6: 1247 - 990 + 6 = 263. So OK moves from 819 to 556, Voltar from 1026 to 763, and
        // the lines shrink from 1195 to 932.
        QTest::newRow("1365") << 1365 << 1365 << 0 << 990 << 556 << 763 << 200 << 932 << true;
        // The frame changes nothing here, because 990 already includes it.
        QTest::newRow("1365 com moldura") << 1365 << 1365 << 8 << 990 << 556 << 763 << 200 << 932 << true;
        // From 1366 up the drawn places stay and the frame is added to the width: 1247 + 8 = 1255
        // in the next row, 1247 + 2 = 1249 in the one after.
        QTest::newRow("1366") << 1366 << 1366 << 0 << 1247 << 819 << 1026 << 200 << 1195 << false;
        QTest::newRow("1366 com moldura") << 1366 << 1366 << 8 << 1255 << 819 << 1026 << 200 << 1195 << false;
        QTest::newRow("1920") << 1920 << 1880 << 2 << 1249 << 819 << 1026 << 200 << 1195 << false;
        // With less than 990 free, the free width takes its place: 1247 - 800 + 6 = 453, and 819 -
        // 453 = 366.
        QTest::newRow("800") << 800 << 800 << 0 << 800 << 366 << 573 << 200 << 742 << true;
        // At twice the scale Qt measures half the pixels, so a 1920 screen is 960 wide and falls
        // under the narrow rule.
        QTest::newRow("1920 em dobro") << 960 << 960 << 0 << 960 << 526 << 733 << 200 << 902 << true;
        QTest::newRow("1366 em dobro") << 683 << 683 << 0 << 683 << 249 << 456 << 200 << 625 << true;
        // The same rule would move OK by 1247 - 400 + 6 = 853, to -34. Instead the buttons share
        // the room from the panel's left edge at 17 to 373, where the rule puts Voltar's right
        // edge: 17 + 174 + 8 + 174 = 373.
        QTest::newRow("800 em dobro") << 400 << 400 << 0 << 400 << 17 << 199 << 174 << 342 << true;
    }
    void adaptacao_a_largura_da_tela() {
        QFETCH(int, largura_tela);
        QFETCH(int, disponivel);
        QFETCH(int, moldura);
        QFETCH(int, largura);
        QFETCH(int, x_ok);
        QFETCH(int, x_cancela);
        QFETCH(int, largura_botao);
        QFETCH(int, largura_linha);
        QFETCH(bool, fonte_reduzida);
        const GeometriaAlerta adaptada = adapta_a_tela(desenho(), largura_tela, disponivel, moldura);
        QCOMPARE(adaptada.largura_externa, largura);
        QCOMPARE(adaptada.btok, QRect(x_ok, 131, largura_botao, 45));
        QCOMPARE(adaptada.btcancela, QRect(x_cancela, 131, largura_botao, 45));
        QCOMPARE(adaptada.alerta1, QRect(22, 29, largura_linha, 38));
        QCOMPARE(adaptada.alerta2, QRect(22, 71, largura_linha, 38));
        // The panel stays 14 wider than its lines, as drawn: 1209 - 1195.
        QCOMPARE(adaptada.painel.width(), largura_linha + 14);
        QCOMPARE(adaptada.fonte_reduzida, fonte_reduzida);
        // Fitting the width leaves the height alone; acomoda_texto() is what changes it.
        QCOMPARE(adaptada.altura_cliente, 203);
        // Inside the frame, the parts keep a margin on the right.
        QVERIFY(adaptada.btcancela.right() < adaptada.largura_externa - moldura);
        QVERIFY(adaptada.painel.right() < adaptada.largura_externa - moldura);
    }

    // Each row: the text's height and the screen's free height; the dialog's height inside its
    // frame (8 pixels high here) and whether the message scrolls.
    void altura_do_texto_data() {
        QTest::addColumn<int>("altura_texto");
        QTest::addColumn<int>("disponivel");
        QTest::addColumn<int>("altura");
        QTest::addColumn<bool>("rolagem");
        QTest::newRow("uma linha") << 0 << 768 << 203 << false;
        // The drawn line is 38 high, so text up to that height needs no growth.
        QTest::newRow("linha cheia") << 38 << 768 << 203 << false;
        // Taller text adds what exceeds the line: 90 - 38 = 52, and 203 + 52 = 255.
        QTest::newRow("três linhas") << 90 << 768 << 255 << false;
        // Fills the screen exactly without scrolling: 595 - 38 = 557, and 203 + 557 = 760, which
        // is 768 less the frame's 8.
        QTest::newRow("até a tela") << 595 << 768 << 760 << false;
        QTest::newRow("além da tela") << 2000 << 768 << 760 << true;
    }
    void altura_do_texto() {
        QFETCH(int, altura_texto);
        QFETCH(int, disponivel);
        QFETCH(int, altura);
        QFETCH(bool, rolagem);
        const GeometriaAlerta acomodada = acomoda_texto(desenho(), altura_texto, disponivel, 8);
        QCOMPARE(acomodada.altura_cliente, std::min(altura, disponivel - 8));
        QCOMPARE(acomodada.rolagem, rolagem);
        // The growth all goes to the message: its label and the panel get taller by it, and the
        // second line and the buttons move down by the same amount.
        const int mais = acomodada.altura_cliente - 203;
        QCOMPARE(acomodada.alerta1, QRect(22, 29, 1195, 38 + mais));
        QCOMPARE(acomodada.alerta2, QRect(22, 71 + mais, 1195, 38));
        QCOMPARE(acomodada.btok.top(), 131 + mais);
        QCOMPARE(acomodada.painel.height(), 104 + mais);
    }

    // The whole message shows on every screen: one line as drawn, a longer one wrapped (a path
    // broken after its separators, never cut) in a taller dialog, a huge one scrolling in a dialog
    // as tall as the screen. The dialog stays within the screen, and the second line reads "* * *".
    void mensagem_inteira_na_tela_data() {
        QTest::addColumn<QString>("tela");
        QTest::addColumn<QString>("mensagem");
        // The test tells its three messages apart by length: under 10 characters is the single
        // line, over 5000 must scroll, and the path in between must wrap.
        const QString curta = QStringLiteral("Aviso");
        const QString caminho = QStringLiteral(
            " Houve um erro na cópia Não foi possível criar a pasta «/media/operador/PENDRIVE DA LOJA/"
            "backups_da_loja_central/caixamestre/backup_dados/05.03.2021.incompleto/vendas/2026/dezembro/"
            "notas_fiscais_eletronicas_autorizadas_pela_sefaz_do_estado»: permissão negada. Escolha outra "
            "pasta, ou peça para ser incluído no grupo caixamestre.");
        // Each piece has at least 66 characters, so 200 of them exceed 13,000, well past the 5000
        // that the test takes as the mark for scrolling.
        QString enorme;
        for (int i = 0; i < 200; ++i)
            enorme +=
                QStringLiteral("/dados/pasta_%1/arquivo_com_nome_comprido_%1.dat: permissão negada; ").arg(i);
        for (const char* tela :
             {"larga", "estreita", "hd", "pequena", "hd_dupla", "larga_dupla", "pequena_dupla"}) {
            QTest::addRow("%s, curta", tela) << QString::fromLatin1(tela) << curta;
            QTest::addRow("%s, caminho longo", tela) << QString::fromLatin1(tela) << caminho;
            QTest::addRow("%s, enorme", tela) << QString::fromLatin1(tela) << enorme;
        }
    }
    void mensagem_inteira_na_tela() {
        QFETCH(QString, tela);
        QFETCH(QString, mensagem);
        move_para_a_tela(frmprinc, tela);
        // The dialog is laid out for the main window's screen, so the move must have taken effect
        // before one is built.
        QTRY_COMPARE(frmprinc->screen()->name(), tela);
        const QRect area = frmprinc->screen()->availableGeometry();
        // Built on the same screen but without the message; its height is the one a wrapped
        // message has to exceed.
        Tfrmalerta referencia(frmprinc);
        // Copies, because the dialog is released after it closes and cannot be asked once
        // exibe_alerta() returns.
        QRect quadro;
        QSize tamanho;
        QString mostrada;
        QString segunda;
        bool cabe = false;
        bool rola = false;
        quando_modal_aparecer([&](QWidget* dialogo) {
            auto* alerta1 = dialogo->findChild<QLabel*>(QStringLiteral("alerta1"));
            quadro = dialogo->frameGeometry();
            tamanho = dialogo->size();
            mostrada = alerta1->text();
            segunda = dialogo->findChild<QLabel*>(QStringLiteral("alerta2"))->text();
            rola = dialogo->findChild<QScrollArea*>() != nullptr;
            // A wrapped label needs the height its text takes at the label's present width; an
            // unwrapped one needs the height of one line.
            const int precisa = alerta1->wordWrap() ? alerta1->heightForWidth(alerta1->width())
                                                    : alerta1->sizeHint().height();
            // Without wrapping, height alone proves little: text wider than the label would be cut
            // at the side, so its width is measured too.
            cabe = precisa <= alerta1->height() &&
                   (alerta1->wordWrap() ||
                    alerta1->fontMetrics().horizontalAdvance(mostrada) <= alerta1->width());
            QTest::keyClick(dialogo, Qt::Key_Escape);
        });
        exibe_alerta(mensagem, 0);
        QVERIFY2(cabe, qPrintable(tela));
        // U+200B is the zero-width space, an invisible place where a line may break. With those
        // removed, the text must equal the message.
        QCOMPARE(mostrada.remove(QChar(0x200B)), mensagem); // nothing left out or elided
        QCOMPARE(segunda, QStringLiteral("* * *"));
        QVERIFY2(area.contains(quadro),
                 qPrintable(QStringLiteral("%1 fora de %2")
                                .arg(QString::number(quadro.width()), QString::number(area.width()))));
        // One line: the drawn dialog, or 990 pixels outside with its frame on a narrow screen.
        if (mensagem.size() < 10) {
            QCOMPARE(tamanho.height(), 203);
            // The whole screen's width picks the case, and the free width limits the result: with
            // 800 free, min(990, 800) = 800. The wide case compares the width without the frame,
            // the narrow one with it.
            if (frmprinc->screen()->geometry().width() >= 1366)
                QCOMPARE(tamanho.width(), 1247);
            else
                QCOMPARE(quadro.width(), std::min(990, area.width()));
        } else {
            QVERIFY(tamanho.height() > referencia.height());
        }
        QCOMPARE(rola, mensagem.size() > 5000);
        // Scrolling is the last resort, so a dialog that scrolls must already use the full free
        // height, frame included.
        if (rola)
            QCOMPARE(quadro.height(), area.height());
    }

    // Text and panel take the palette's colours for text on a page: readable in a dark theme.
    void cores_da_paleta() {
        // The palette belongs to the whole application, so it is kept here and put back for the
        // tests that follow.
        const QPalette antes = QApplication::palette();
        QPalette escura;
        escura.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
        escura.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
        escura.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
        escura.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
        escura.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
        QApplication::setPalette(escura);
        {
            // Built after the dark palette is set, and destroyed at the end of the block, before
            // the old one returns.
            Tfrmalerta dialogo(frmprinc);
            const QColor fundo =
                dialogo.findChild<QWidget*>(QStringLiteral("painel"))->palette().color(QPalette::Window);
            for (const char* nome : {"alerta1", "alerta2"}) {
                const QColor letra = dialogo.findChild<QLabel*>(QString::fromLatin1(nome))
                                         ->palette()
                                         .color(QPalette::WindowText);
                // The palette's text and page colours have greys 238 and 32, which are 206 apart.
                // Letters left black on that page would be just 32 apart and fail.
                QVERIFY2(std::abs(qGray(letra.rgb()) - qGray(fundo.rgb())) > 128, nome);
            }
        }
        QApplication::setPalette(antes);
        // A dialog built after the change back must have the light page colour, so nothing of the
        // dark palette may linger from the earlier one.
        Tfrmalerta clara(frmprinc);
        QCOMPARE(clara.findChild<QWidget*>(QStringLiteral("painel"))->palette().color(QPalette::Window),
                 QApplication::palette().color(QPalette::Base));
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
        // The dialog is not shown here, so its width has no frame added and can be compared with
        // the outer figure of 990.
        QCOMPARE(dialogo.width(), largura);
        QCOMPARE(dialogo.height(), 203);
        QCOMPARE(botao(&dialogo, "btok")->x(), x_ok);
        const QFont fonte = dialogo.findChild<QLabel*>(QStringLiteral("alerta1"))->font();
        // QFontInfo gives the size of the font really in use, in pixels, even when the font was
        // set in points.
        QCOMPARE(QFontInfo(fonte).pixelSize(), altura_fonte);
        QCOMPARE(dialogo.windowTitle(), QStringLiteral("Atenção"));
        QVERIFY(!dialogo.windowFlags().testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!dialogo.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    }

    // Closing the alert hands the focus back to the main window, which rebuilds its caption.
    void fechar_devolve_o_foco_a_janela_principal() {
        frmprinc->activateWindow();
        // The main window must hold the focus first, otherwise its return after the alert would
        // prove nothing.
        QTRY_VERIFY(frmprinc->isActiveWindow());
        // A wrong caption, planted so that the last comparison passes only if the window has
        // rebuilt its own.
        frmprinc->setWindowTitle(QStringLiteral("trocada"));
        // Arranged before the call below, which would otherwise wait for a key that nobody
        // presses.
        tecla_no_modal(Qt::Key_Escape);
        exibe_alerta(QStringLiteral("Aviso"), 0);
        QTRY_VERIFY(frmprinc->isActiveWindow());
        QTRY_COMPARE(frmprinc->windowTitle(), QStringLiteral("Gerenciador de BACKUP v.4.2.0.1"));
    }
};

GB_TESTE_COM_APLICACAO(TesteAlerta)
#include "test_alerta.moc"
