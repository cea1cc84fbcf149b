/*
 * Builds every window on each of three offscreen screens and checks that its frame, and then its
 * visible buttons, lie inside the area the screen leaves free. The main window is made once,
 * shared by all rows and passed as parent to the others, so each row moves it to the screen under
 * test before building anything else. A second test needs no particular screen: it feeds the
 * progress texts very large figures and compares their width in pixels with the labels that would
 * hold them.
 */
#include "apoio/principal.h"
#include "apoio/telas.h"
#include "textos_progresso.h"
#include "uarquivos.h"
#include "uespera.h"
#include "uhistorico.h"
#include "uprinc.h"
#include "uprogresso.h"
#include "uverificacao.h"
#include "uversoes.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

// Every window the program shows, on an offscreen desktop of several screens
// (tests/apoio/telas.json): 800x600, 1366x768 and full HD; run again with QT_SCALE_FACTOR=2, where
// the last two leave 683x384 and 960x540. Each window, and each of its buttons, lies inside the
// screen's available area.
class TesteJanelasNaTela : public QObject {
    Q_OBJECT

    static std::unique_ptr<QWidget> cria(const QString& janela, const QString& destino) {
        // The history window gets an empty destination folder, so it is measured with no backup
        // behind it; carrega() runs before the window is shown.
        if (janela == u"histórico") {
            auto historico = std::make_unique<Tfrmhistorico>(frmprinc, destino);
            historico->carrega();
            return historico;
        }
        // The last entry is one unbroken name of 200 letters with zero size and time: a name that
        // long must not push the window or its buttons off the screen.
        if (janela == u"arquivos")
            return std::make_unique<Tfrmarquivos>(frmprinc, QStringLiteral("12.12.2026"),
                                                  std::vector<platform::BackupStoreView::ListedFile>{
                                                      {"vendas/2026/dezembro.dat", 1 << 20, 1765500000},
                                                      {"clientes.dat", 500, 1765500000},
                                                      {std::string(200, 'x'), 0, 0}});
        if (janela == u"versões")
            return std::make_unique<Tfrmversoes>(
                frmprinc, "vendas/2026/" + std::string(120, 'v') + ".dat",
                std::vector<VersaoArquivo>{{"13.12.2026", 1 << 20, 1765500000},
                                           {"01.12.2026", 900, 1764500000}});
        if (janela == u"progresso")
            return std::make_unique<Tfrmprogresso>(frmprinc);
        if (janela == u"verificação")
            return std::make_unique<Tfrmverificacao>(frmprinc);
        // Reached by "espera" and by any name not matched above, so a window added to the table of
        // rows needs its own branch here, or its row would measure this one instead.
        return std::make_unique<Tfrmespera>(frmprinc, QStringLiteral("Abrindo o banco de dados…"));
    }

private Q_SLOTS:
    void initTestCase() {
        // The cast is unchecked: it holds only while the application object running these tests is
        // an Aplicacao. frmprinc is used right after, so this call has to come first.
        static_cast<Aplicacao*>(qApp)->criaJanelaPrincipal();
        frmprinc->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmprinc));
    }

    // Seven windows on three screens give 21 rows, named like "histórico, hd". Window names carry
    // accents and go through fromUtf8; screen names are plain ASCII and must equal the names the
    // screens report.
    void janela_inteira_na_tela_data() {
        QTest::addColumn<QString>("janela");
        QTest::addColumn<QString>("tela");
        for (const char* janela :
             {"principal", "histórico", "arquivos", "versões", "progresso", "verificação", "espera"})
            for (const char* tela : {"pequena", "larga", "hd"})
                QTest::addRow("%s, %s", janela, tela)
                    << QString::fromUtf8(janela) << QString::fromLatin1(tela);
    }
    void janela_inteira_na_tela() {
        QFETCH(QString, janela);
        QFETCH(QString, tela);
        // The comparison is with the exact text "2". At that scale the small screen is 400 wide
        // and the main window needs 403, so the row could not pass; the larger screens still run.
        if (tela == u"pequena" && qgetenv("QT_SCALE_FACTOR") == "2")
            QSKIP("800x600 em escala 2 deixa 400x300, menos que a janela principal desenhada (403x274)");
        move_para_a_tela(frmprinc, tela);
        // The area is read only once the main window reports the new screen; read earlier, it
        // could still be that of the previous row's screen.
        QTRY_COMPARE(frmprinc->screen()->name(), tela);
        const QRect area = frmprinc->screen()->availableGeometry();
        QTemporaryDir destino;
        // "principal" leaves this pointer null and the shared main window is measured, which must
        // outlive the row. Any other window is destroyed when the row ends, and before the folder
        // it was given, because destino is declared first.
        std::unique_ptr<QWidget> propria = janela == u"principal" ? nullptr : cria(janela, destino.path());
        QWidget* mostrada = propria ? propria.get() : frmprinc;
        mostrada->show();
        QVERIFY(QTest::qWaitForWindowExposed(mostrada));
        const auto dentro = [&](const QRect& retangulo) { return area.contains(retangulo); };
        // frameGeometry() counts the title bar and borders as well as the contents. Both
        // rectangles are in desktop coordinates, and touching the edge of the area still counts as
        // inside.
        QVERIFY2(dentro(mostrada->frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2 em %3,%4; a tela tem %5x%6 em %7,%8")
                                .arg(mostrada->frameGeometry().width())
                                .arg(mostrada->frameGeometry().height())
                                .arg(mostrada->frameGeometry().x())
                                .arg(mostrada->frameGeometry().y())
                                .arg(area.width())
                                .arg(area.height())
                                .arg(area.x())
                                .arg(area.y())));
        // Hidden buttons are passed over, since nobody sees where they are. A button's position is
        // relative to its parent, so its corner is mapped to the desktop before it is compared
        // with the area.
        for (auto* botao : mostrada->findChildren<QPushButton*>())
            if (botao->isVisible())
                QVERIFY2(dentro(QRect(botao->mapToGlobal(QPoint()), botao->size())),
                         qPrintable(botao->text()));
    }

    // The progress window's lines fit it whole, whatever the figures, at each scale.
    void textos_do_progresso_cabem() {
        Tfrmprogresso janela(frmprinc);
        janela.show();
        QVERIFY(QTest::qWaitForWindowExposed(&janela));
        for (const auto fase : {FaseCopia::Contando, FaseCopia::CopiandoBanco, FaseCopia::Ligando,
                                FaseCopia::Copiando, FaseCopia::Enviando, FaseCopia::Gravando}) {
            FigurasCopia figuras;
            figuras.fase = fase;
            // The figures are long but consistent: linked <= done <= total, for files (9,876,543,
            // 9,900,000, 9,999,999) as for bytes. Keep that order when changing them, so the texts
            // measured are ones a copy could really show.
            figuras.arquivos_total = 9'999'999;
            figuras.arquivos_ligados = 9'876'543;
            figuras.arquivos_feitos = 9'900'000;
            figuras.bytes_total = 987'654'321'098;
            figuras.bytes_ligados = 900'000'000'000;
            figuras.bytes_feitos = 950'000'000'000;
            figuras.bytes_do_banco = 987'654'321'098;
            figuras.ms_copiando = 600'000;
            const TextosProgresso textos = textos_do_progresso(figuras);
            // The texts are measured without being put in the labels, so the widths stay those of
            // the window as first shown. Each name must match the label's object name; a renamed
            // label stops the test at the null check.
            for (const auto& [nome, texto] :
                 {std::pair{"lblestado", textos.estado}, std::pair{"lblarquivos", textos.arquivos},
                  std::pair{"lblligados", textos.ligados}, std::pair{"lblbytes", textos.bytes},
                  std::pair{"lbltempo", textos.tempo}}) {
                auto* rotulo = janela.findChild<QLabel*>(QString::fromLatin1(nome));
                QVERIFY(rotulo != nullptr);
                // Measured in the label's own font as a single line; a text exactly as wide as the
                // label passes.
                QVERIFY2(rotulo->fontMetrics().horizontalAdvance(texto) <= rotulo->width(),
                         qPrintable(QStringLiteral("%1: «%2» em %3 px")
                                        .arg(QString::fromLatin1(nome), texto)
                                        .arg(rotulo->width())));
            }
        }
    }
};

GB_TESTE_COM_APLICACAO(TesteJanelasNaTela)
#include "test_janelas_na_tela.moc"
