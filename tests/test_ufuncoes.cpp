/*
 * Table-driven checks of the conversions from text to boolean and to integer, and of the version
 * the running executable reports about itself. Qt Test pairs each slot with the one of the same
 * name ending in `_data` and runs it once per row, so a new case needs only a new row. Rows share
 * no state and may run alone or in any order.
 */
#include "conversao.h"
#include "ufuncoes.h"

#include <QTest>

class TesteUfuncoes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Only the whole word, in any mix of cases, counts as true; blanks around it are not trimmed,
    // and everything else gives false instead of an error.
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
        // The leading `::` is needed: inside the class the plain name finds this slot, which takes
        // no arguments.
        QCOMPARE(::texto_logico(texto), esperado);
    }

    // The port text's conversion: a zero in `valido` means the text must fail, quoted.
    void inteiro_de_texto_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("valido");
        QTest::addColumn<int>("esperado");
        QTest::newRow("decimal") << QStringLiteral("5432") << true << 5432;
        // Blanks are forgiven only in front: the same digits with a blank after them, or a tab
        // before them, must fail.
        QTest::newRow("brancos antes") << QStringLiteral(" 5432") << true << 5432;
        QTest::newRow("sinal de mais") << QStringLiteral("+5432") << true << 5432;
        QTest::newRow("negativo") << QStringLiteral("-17") << true << -17;
        // Both prefixes mean hexadecimal: 1538 is 4096 + 1280 + 48 + 8 = 5432.
        QTest::newRow("cifrão") << QStringLiteral("$1538") << true << 5432;
        QTest::newRow("0x") << QStringLiteral("0x1538") << true << 5432;
        QTest::newRow("0X minúsculas") << QStringLiteral("0Xabc") << true << 0xabc;
        QTest::newRow("zero") << QStringLiteral("0") << true << 0;
        // Written as a subtraction because 2147483648 does not fit an int, and the column takes
        // exactly an int.
        QTest::newRow("menor inteiro") << QStringLiteral("-2147483648") << true << -2147483647 - 1;
        QTest::newRow("maior inteiro") << QStringLiteral("2147483647") << true << 2147483647;
        // Hexadecimal may fill all 32 bits and is read as a signed pattern, hence -1; a decimal
        // stops at 2147483647.
        QTest::newRow("hexadecimal de 32 bits") << QStringLiteral("$FFFFFFFF") << true << -1;
        QTest::newRow("branco no meio") << QStringLiteral("54 32") << false << 0;
        QTest::newRow("branco depois") << QStringLiteral("5432 ") << false << 0;
        QTest::newRow("letra") << QStringLiteral("12a") << false << 0;
        QTest::newRow("vazio") << QString() << false << 0;
        QTest::newRow("só brancos") << QStringLiteral("   ") << false << 0;
        QTest::newRow("grande demais") << QStringLiteral("99999999999") << false << 0;
        QTest::newRow("um além do maior") << QStringLiteral("2147483648") << false << 0;
        // The low 32 bits here are all zero, so a conversion that merely cut the value would
        // return 0 instead of failing.
        QTest::newRow("hexadecimal de 33 bits") << QStringLiteral("$100000000") << false << 0;
        QTest::newRow("só o sinal") << QStringLiteral("+") << false << 0;
        QTest::newRow("só o cifrão") << QStringLiteral("$") << false << 0;
        QTest::newRow("só 0x") << QStringLiteral("0x") << false << 0;
        QTest::newRow("tabulação antes") << QStringLiteral("\t5432") << false << 0;
        QTest::newRow("dois sinais") << QStringLiteral("+-5") << false << 0;
    }
    void inteiro_de_texto() {
        QFETCH(QString, texto);
        QFETCH(bool, valido);
        QFETCH(int, esperado);
        // In the failing rows `esperado` is only a filler and is never compared.
        if (valido) {
            QCOMPARE(::inteiro_de_texto(texto), esperado);
            return;
        }
        try {
            ::inteiro_de_texto(texto);
            QFAIL("a conversão deveria falhar");
        } catch (const ErroConversao& erro) {
            // The message carries the text exactly as given, blanks included: "5432 " is quoted as
            // '5432 '.
            QCOMPARE(QString::fromUtf8(erro.what()),
                     QStringLiteral("'%1' não é um valor inteiro válido.").arg(texto));
        }
    }

    // This test executable is built with the version record 10.0.65535.7.
    void versao_executavel_do_proprio_arquivo() {
        // 65535 is the largest unsigned 16-bit number; read as signed it would come out as -1.
        QCOMPARE(::versao_executavel(), QStringLiteral("10.0.65535.7"));
    }
};

QTEST_GUILESS_MAIN(TesteUfuncoes)
#include "test_ufuncoes.moc"
