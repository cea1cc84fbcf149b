#include "ufuncoes.h"

#include <QTest>

class TesteUfuncoes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void texto_logico_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("esperado");
        QTest::newRow("TRUE") << QStringLiteral("TRUE") << true;
        QTest::newRow("true") << QStringLiteral("true") << true;
        QTest::newRow("True") << QStringLiteral("True") << true;
        QTest::newRow("tRuE") << QStringLiteral("tRuE") << true;
        QTest::newRow("vazio") << QString() << false;
        QTest::newRow("false") << QStringLiteral("false") << false;
        QTest::newRow("FALSE") << QStringLiteral("FALSE") << false;
        QTest::newRow("um") << QStringLiteral("1") << false;
        QTest::newRow("T") << QStringLiteral("T") << false;
        QTest::newRow("sim") << QStringLiteral("sim") << false;
        QTest::newRow("espaço antes") << QStringLiteral(" true") << false;
        QTest::newRow("espaço depois") << QStringLiteral("true ") << false;
    }
    void texto_logico() {
        QFETCH(QString, texto);
        QFETCH(bool, esperado);
        QCOMPARE(::texto_logico(texto), esperado);
    }

    // This test executable is built with the version record 10.0.65535.7.
    void versao_executavel_do_proprio_arquivo() {
        QCOMPARE(::versao_executavel(), QStringLiteral("10.0.65535.7"));
    }
};

QTEST_GUILESS_MAIN(TesteUfuncoes)
#include "test_ufuncoes.moc"
