/*
 * Checks the main window as one shared object: it is created and shown once, and every later test
 * reads or drives that same window through the global frmprinc. Qt Test runs the slots in the
 * order they are declared, so the checks of caption, layout and initial text come before the ones
 * that type, click and open dialogs. Tests that open a modal box register a callback with
 * quando_modal_aparecer first, then trigger the action, and compare what the callback captured. A
 * test that changes the destination text or the caption brings it back before it ends, because the
 * next one starts from that state.
 */
#include "apoio/modal.h"
#include "apoio/principal.h"
#include "tratador.h"
#include "ualerta.h"
#include "ufuncoes.h"
#include "uprinc.h"
#include "uprogresso.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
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
    // The caption is compared before show(), while it is still the plain one; activation replaces
    // it with the versioned caption that the next test expects. Waiting for the window to be
    // active here is what lets that test compare at once, without retrying.
    void initTestCase() {
        aplicacao().criaJanelaPrincipal();
        QVERIFY(frmprinc != nullptr);
        QCOMPARE(frmprinc->windowTitle(), QStringLiteral("Utilitário de Backup"));
        frmprinc->show();
        QVERIFY(QTest::qWaitForWindowActive(frmprinc));
    }

    // Relies on initTestCase having waited for activation. The short date format is checked at the
    // same point, once the window has been active.
    void legenda_com_a_versao_ao_ativar() {
        QCOMPARE(frmprinc->windowTitle(), QStringLiteral("Gerenciador de BACKUP v.4.2.0.1"));
        QCOMPARE(formato_data_curta(), QStringLiteral("dd/MM/yyyy"));
    }

    // Each row gives a component's object name and its rectangle as x, y, width, height. For
    // example, Shape1, btbk and edtdestino all start at x 17 and are 367 wide, so their right
    // edges line up at 384.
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
        // geometry() is relative to the widget's parent, so giving a component another parent
        // changes the expected numbers even when it looks the same on screen.
        QCOMPARE(componente->geometry(), lugar);
    }

    void janela_de_tamanho_fixo_so_com_menu_de_sistema() {
        QCOMPARE(frmprinc->size(), QSize(403, 306));
        // Equal minimum and maximum sizes are what keep the window from being resized.
        QCOMPARE(frmprinc->minimumSize(), frmprinc->maximumSize());
        const Qt::WindowFlags bordas = frmprinc->windowFlags();
        QVERIFY(bordas.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!bordas.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!bordas.testFlag(Qt::WindowMaximizeButtonHint));
    }

    void textos_fontes_e_cores() {
        auto* faixa = frmprinc->findChild<QLabel*>(QStringLiteral("Label1"));
        QCOMPARE(faixa->text(), QStringLiteral("BACKUP"));
        // pixelSize() returns -1 for a font sized in points, so this also requires the size to be
        // set in pixels, in step with the pixel positions of the layout.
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
        QCOMPARE(botao->text(), QStringLiteral("&Realizar BACKUP")); // R underlined: Alt+R
        // The program's own icons, read from its resources at each of their sizes.
        QVERIFY(!botao->icon().pixmap(48).isNull());
        const QIcon pasta = frmprinc->findChild<QAction*>(QStringLiteral("procurar"))->icon();
        // The list is compared whole and in order: a size that is missing, added or listed in
        // another order fails the test.
        QCOMPARE(pasta.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {64, 64}}));
    }

    // Must run while the field still holds its starting text. Tab is pressed on the window with
    // the field focused; as no other control accepts tab focus, the focus comes round to the same
    // field.
    void destino_inicial_e_unica_parada_de_tabulacao() {
        auto* destino = frmprinc->findChild<QLineEdit*>(QStringLiteral("edtdestino"));
        QCOMPARE(destino->text(), QDir::toNativeSeparators(QStringLiteral("/caixamestre/backup_dados")));
        QCOMPARE(frmprinc->focusWidget(), destino);
        QTest::keyClick(frmprinc, Qt::Key_Tab);
        QCOMPARE(frmprinc->focusWidget(), destino);
    }

    // The button takes no focus, yet a backup starts from the keyboard as from the mouse; without
    // a data module each way can only say so.
    void backup_pelo_teclado_data() {
        // The column value, not the row's title, selects the action in the test: the row "Enter no
        // campo" carries "Enter".
        QTest::addColumn<QString>("como");
        QTest::newRow("clique") << QStringLiteral("clique");
        QTest::newRow("Enter no campo") << QStringLiteral("Enter");
        QTest::newRow("Alt+R") << QStringLiteral("Alt+R");
    }
    void backup_pelo_teclado() {
        QFETCH(QString, como);
        auto* botao = frmprinc->findChild<QPushButton*>(QStringLiteral("btbk"));
        auto* destino = frmprinc->findChild<QLineEdit*>(QStringLiteral("edtdestino"));
        QCOMPARE(botao->focusPolicy(), Qt::NoFocus);
        frmprinc->activateWindow();
        QTRY_VERIFY(frmprinc->isActiveWindow()); // a mnemonic works in the active window
        QString texto;
        // Registered before the action, because a modal box runs its own event loop and the
        // triggering call may not return until the box is closed. The Return key closes it.
        quando_modal_aparecer([&](QWidget* caixa) {
            texto = texto_da_caixa(caixa);
            QTest::keyClick(caixa, Qt::Key_Return);
        });
        if (como == u"clique")
            QTest::mouseClick(botao, Qt::LeftButton);
        else if (como == u"Enter")
            QTest::keyClick(destino, Qt::Key_Return);
        else
            QTest::keyClick(frmprinc, Qt::Key_R, Qt::AltModifier);
        // Retried rather than compared once, so the test holds whether the box opens during the
        // event or on a later turn of the event loop.
        QTRY_COMPARE(texto, QStringLiteral("Os bancos de dados não foram preparados."));
        QVERIFY(!botao->hasFocus());
    }

    // Alt+Down or F4 in the field opens the folder picker, as a drop-down list opens.
    void seletor_pelo_teclado_data() {
        // Key and modifiers travel as plain ints and are cast back to the Qt types when the key is
        // sent.
        QTest::addColumn<int>("tecla");
        QTest::addColumn<int>("modificadores");
        QTest::newRow("Alt+Seta para baixo") << int(Qt::Key_Down) << int(Qt::AltModifier);
        QTest::newRow("F4") << int(Qt::Key_F4) << int(Qt::NoModifier);
    }
    void seletor_pelo_teclado() {
        QFETCH(int, tecla);
        QFETCH(int, modificadores);
        auto* destino = frmprinc->findChild<QLineEdit*>(QStringLiteral("edtdestino"));
        const QString antes = destino->text();
        bool seletor = false;
        // The flag is set only if the modal window is a QFileDialog. Escape is sent whatever the
        // window is, so an unexpected box is dismissed too and the failure shows in the check
        // below.
        quando_modal_aparecer([&](QWidget* modal) {
            seletor = qobject_cast<QFileDialog*>(modal) != nullptr;
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        QTest::keyClick(destino, Qt::Key(tecla), Qt::KeyboardModifiers(modificadores));
        QTRY_VERIFY(seletor);
        // Leaving the picker with Escape must not touch the text already in the field.
        QCOMPARE(destino->text(), antes);
        // A plain Down arrow is the field's own.
        QTest::keyClick(destino, Qt::Key_Down);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // Screen readers name and describe every control, in Portuguese.
    void nomes_acessiveis_data() {
        QTest::addColumn<QString>("componente");
        QTest::addColumn<QString>("nome");
        QTest::newRow("botão") << QStringLiteral("btbk") << QStringLiteral("Realizar BACKUP");
        QTest::newRow("campo") << QStringLiteral("edtdestino")
                               << QStringLiteral("Pasta onde o Backup será Salvo");
        QTest::newRow("título") << QStringLiteral("Label1") << QStringLiteral("BACKUP");
        QTest::newRow("rótulo") << QStringLiteral("Label2")
                                << QStringLiteral("Pasta onde o Backup será Salvo");
        // "procurar" is the object name of an action, not of a widget, so the test finds its
        // target by another route than the other rows.
        QTest::newRow("procurar") << QStringLiteral("procurar") << QStringLiteral("Procurar pasta");
    }
    void nomes_acessiveis() {
        QFETCH(QString, componente);
        QFETCH(QString, nome);
        QWidget* alvo = frmprinc->findChild<QWidget*>(componente);
        if (alvo == nullptr) // the browse button is the field's button for its action
            for (auto* botao : frmprinc->findChildren<QToolButton*>())
                if (botao->defaultAction() != nullptr && botao->defaultAction()->objectName() == componente)
                    alvo = botao;
        QVERIFY(alvo != nullptr);
        QAccessibleInterface* acessivel = QAccessible::queryAccessibleInterface(alvo);
        QVERIFY(acessivel != nullptr);
        QCOMPARE(acessivel->text(QAccessible::Name), nome);
        // The browse button's description has to mention F4, the key that opens the same picker
        // from the field.
        if (componente != u"procurar")
            QVERIFY(!acessivel->text(QAccessible::Description).isEmpty());
        else
            QVERIFY(acessivel->text(QAccessible::Description).contains(QStringLiteral("F4")));
    }

    // The progress window and the alert name their parts too.
    void nomes_acessiveis_das_outras_janelas() {
        // Neither window is shown: the accessible names and descriptions are read from the widgets
        // as built.
        Tfrmprogresso progresso(frmprinc);
        Tfrmalerta alerta(frmprinc);
        // Each name is paired with its window because btcancela exists in both. The names stay
        // const char* so that QVERIFY2 can print the failing one as its message.
        const std::pair<QWidget*, const char*> partes[] = {
            {&progresso, "barra"},       {&progresso, "lblcaminhos"}, {&progresso, "lblestado"},
            {&progresso, "lblarquivos"}, {&progresso, "lblbytes"},    {&progresso, "lbltempo"},
            {&progresso, "btcancela"},   {&alerta, "btok"},           {&alerta, "btcancela"}};
        for (const auto& [janela, nome] : partes) {
            auto* parte = janela->findChild<QWidget*>(QString::fromLatin1(nome));
            QVERIFY2(parte != nullptr, nome);
            QAccessibleInterface* acessivel = QAccessible::queryAccessibleInterface(parte);
            QVERIFY2(!acessivel->text(QAccessible::Name).isEmpty(), nome);
            QVERIFY2(!acessivel->text(QAccessible::Description).isEmpty(), nome);
        }
    }

    // Goes through the picker twice: accepting a folder puts its path in the field, and leaving
    // with Escape keeps it. The earlier text is put back at the end for the tests that follow.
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
            // accept() is protected in QFileDialog but public in QDialog, hence the cast; being
            // virtual, the file dialog's own version still runs.
            static_cast<QDialog*>(seletor)->accept();
        });
        // The comparison that follows does not retry, so it counts on the click returning only
        // after the dialog has closed and the field has been filled.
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
        // The button is a free-standing one, never shown, used only to emit clicked; the handler
        // is connected through conecta_tratador, the path whose error display is being tested.
        conecta_tratador(&disparo, &QToolButton::clicked, this, &TesteJanelaPrincipal::tratador_que_falha);
        QString titulo;
        QString texto;
        quando_modal_aparecer([&](QWidget* modal) {
            titulo = modal->windowTitle();
            texto = texto_da_caixa(modal);
            QTest::keyClick(modal, Qt::Key_Return);
        });
        // A deliberately different caption, so that finding the versioned one at the end proves
        // that activation wrote it again rather than that it was never changed.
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
    // The action itself cannot be clicked, so this looks among the field's tool buttons for the
    // one whose default action is "procurar" and clicks that. It must return void, because QVERIFY
    // leaves the function with a bare return. Being a plain private method and not a slot, it is
    // not run as a test.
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

// The application object has to be an Aplicacao, since aplicacao() casts qApp to that type without
// checking.
GB_TESTE_COM_APLICACAO(TesteJanelaPrincipal)
#include "test_janela_principal.moc"
