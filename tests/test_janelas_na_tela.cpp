#include "apoio/principal.h"
#include "uespera.h"
#include "uhistorico.h"
#include "uprinc.h"
#include "uprogresso.h"
#include "uverificacao.h"

#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

// Every window the program shows, on an offscreen desktop of several screens
// (tests/apoio/telas.json): 800x600, 1366x768 and full HD; run again with QT_SCALE_FACTOR=2, where
// the last two leave 683x384 and 960x540. Each window, and each of its buttons, lies inside the
// screen's available area.
class TesteJanelasNaTela : public QObject {
    Q_OBJECT

    static void move_para_a_tela(QWidget* janela, const QString& nome) {
        for (QScreen* tela : QGuiApplication::screens())
            if (tela->name() == nome)
                janela->move(tela->availableGeometry().center() - janela->rect().center());
    }

    static std::unique_ptr<QWidget> cria(const QString& janela, const QString& destino) {
        if (janela == u"histórico") {
            auto historico = std::make_unique<Tfrmhistorico>(frmprinc, destino);
            historico->carrega();
            return historico;
        }
        if (janela == u"progresso")
            return std::make_unique<Tfrmprogresso>(frmprinc);
        if (janela == u"verificação")
            return std::make_unique<Tfrmverificacao>(frmprinc);
        return std::make_unique<Tfrmespera>(frmprinc, QStringLiteral("Abrindo o banco de dados…"));
    }

private Q_SLOTS:
    void initTestCase() {
        static_cast<Aplicacao*>(qApp)->criaJanelaPrincipal();
        frmprinc->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmprinc));
    }

    void janela_inteira_na_tela_data() {
        QTest::addColumn<QString>("janela");
        QTest::addColumn<QString>("tela");
        for (const char* janela : {"principal", "histórico", "progresso", "verificação", "espera"})
            for (const char* tela : {"pequena", "larga", "hd"})
                QTest::addRow("%s, %s", janela, tela)
                    << QString::fromUtf8(janela) << QString::fromLatin1(tela);
    }
    void janela_inteira_na_tela() {
        QFETCH(QString, janela);
        QFETCH(QString, tela);
        if (tela == u"pequena" && qgetenv("QT_SCALE_FACTOR") == "2")
            QSKIP("800x600 em escala 2 deixa 400x300, menos que a janela principal desenhada (403x274)");
        move_para_a_tela(frmprinc, tela);
        QTRY_COMPARE(frmprinc->screen()->name(), tela);
        const QRect area = frmprinc->screen()->availableGeometry();
        QTemporaryDir destino;
        std::unique_ptr<QWidget> propria = janela == u"principal" ? nullptr : cria(janela, destino.path());
        QWidget* mostrada = propria ? propria.get() : frmprinc;
        mostrada->show();
        QVERIFY(QTest::qWaitForWindowExposed(mostrada));
        const auto dentro = [&](const QRect& retangulo) { return area.contains(retangulo); };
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
        for (auto* botao : mostrada->findChildren<QPushButton*>())
            if (botao->isVisible())
                QVERIFY2(dentro(QRect(botao->mapToGlobal(QPoint()), botao->size())),
                         qPrintable(botao->text()));
    }
};

GB_TESTE_COM_APLICACAO(TesteJanelasNaTela)
#include "test_janelas_na_tela.moc"
