/*
 * Checks how text becomes a boolean or an integer, how path bytes become text and return, and what
 * version text the executable reports. All but the version check are table-driven: Qt Test runs
 * the slot ending in `_data` first, then the slot of the same name once for each row. The rows
 * keep no state between them, so a new case is just one more row with its columns in the declared
 * order.
 */
#include "caminho_em_bytes.h"
#include "conversao.h"
#include "ufuncoes.h"

#include <QTest>

class TesteUfuncoes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Only the word "true", in any mix of cases, counts as true. Blanks around it are not trimmed,
    // and "1", "T" and "sim" are false like any other text.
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
        // The `::` is needed: inside the class the plain name finds this slot, which takes no
        // arguments, and not the function under test.
        QCOMPARE(::texto_logico(texto), esperado);
    }

    // The port text's conversion: a zero in `valido` means the text must fail, quoted.
    void inteiro_de_texto_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("valido");
        QTest::addColumn<int>("esperado");
        QTest::newRow("decimal") << QStringLiteral("5432") << true << 5432;
        QTest::newRow("brancos antes") << QStringLiteral(" 5432") << true << 5432;
        QTest::newRow("sinal de mais") << QStringLiteral("+5432") << true << 5432;
        QTest::newRow("negativo") << QStringLiteral("-17") << true << -17;
        // The dollar sign marks hexadecimal, as 0x does: 1538 is 4096 + 1280 + 48 + 8 = 5432.
        QTest::newRow("cifrão") << QStringLiteral("$1538") << true << 5432;
        QTest::newRow("0x") << QStringLiteral("0x1538") << true << 5432;
        QTest::newRow("0X minúsculas") << QStringLiteral("0Xabc") << true << 0xabc;
        QTest::newRow("zero") << QStringLiteral("0") << true << 0;
        // Written as a subtraction because 2147483648 does not fit an int: negating that literal
        // would give a wider type than the column's.
        QTest::newRow("menor inteiro") << QStringLiteral("-2147483648") << true << -2147483647 - 1;
        QTest::newRow("maior inteiro") << QStringLiteral("2147483647") << true << 2147483647;
        // Hexadecimal may fill all 32 bits and is read as two's complement, so this gives -1,
        // although the decimal 2147483648 below is refused as too large.
        QTest::newRow("hexadecimal de 32 bits") << QStringLiteral("$FFFFFFFF") << true << -1;
        // From here down the conversion must fail. The last column is only filler, as the slot
        // compares `esperado` on valid rows alone.
        QTest::newRow("branco no meio") << QStringLiteral("54 32") << false << 0;
        QTest::newRow("branco depois") << QStringLiteral("5432 ") << false << 0;
        QTest::newRow("letra") << QStringLiteral("12a") << false << 0;
        QTest::newRow("vazio") << QString() << false << 0;
        QTest::newRow("só brancos") << QStringLiteral("   ") << false << 0;
        QTest::newRow("grande demais") << QStringLiteral("99999999999") << false << 0;
        QTest::newRow("um além do maior") << QStringLiteral("2147483648") << false << 0;
        QTest::newRow("hexadecimal de 33 bits") << QStringLiteral("$100000000") << false << 0;
        QTest::newRow("só o sinal") << QStringLiteral("+") << false << 0;
        QTest::newRow("só o cifrão") << QStringLiteral("$") << false << 0;
        QTest::newRow("só 0x") << QStringLiteral("0x") << false << 0;
        // Leading spaces are skipped, as the second row shows, but a tab is not.
        QTest::newRow("tabulação antes") << QStringLiteral("\t5432") << false << 0;
        QTest::newRow("dois sinais") << QStringLiteral("+-5") << false << 0;
    }
    void inteiro_de_texto() {
        QFETCH(QString, texto);
        QFETCH(bool, valido);
        QFETCH(int, esperado);
        if (valido) {
            QCOMPARE(::inteiro_de_texto(texto), esperado);
            return;
        }
        try {
            ::inteiro_de_texto(texto);
            QFAIL("a conversão deveria falhar");
        } catch (const ErroConversao& erro) {
            // The message must quote the text as it was given, blanks included: "5432 " appears as
            // '5432 '. An exception of another type is not caught here and so fails the test.
            QCOMPARE(QString::fromUtf8(erro.what()),
                     QStringLiteral("'%1' não é um valor inteiro válido.").arg(texto));
        }
    }

    // This test executable is built with the version record 10.0.65535.7.
    // A path's bytes make text and back unchanged, whatever they are: UTF-8, bytes of Latin-1, a
    // sequence cut short or overlong, bytes that look like an escaped one.
    void caminho_em_bytes_ida_e_volta_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("texto");
        // A byte that is no UTF-8 stands as a code unit of its own, from U+DC80 up.
        const auto byte = [](char16_t valor) { return QString(QChar(char16_t(0xDC00 + valor))); };
        QTest::newRow("ascii") << QByteArray("/caixamestre/dados") << QStringLiteral("/caixamestre/dados");
        QTest::newRow("utf-8") << QByteArray("/mídia/cópia €") << QStringLiteral("/mídia/cópia €");
        // The lone byte 0xE9 becomes U+DCE9, that is 0xDC00 + 0xE9.
        QTest::newRow("latin-1") << QByteArray("/dados/caf\xe9") << QStringLiteral("/dados/caf") + byte(0xe9);
        QTest::newRow("sequência cortada") << QByteArray("a\xc3") << QStringLiteral("a") + byte(0xc3);
        // An overlong spelling of the slash. Decoding it leniently would put a separator in the
        // name and lose the two original bytes.
        QTest::newRow("forma longa demais") << QByteArray("\xc0\xaf") << byte(0xc0) + byte(0xaf);
        // Decoded as plain UTF-8, these three bytes would give U+DCE9, the very unit that stands
        // for the lone byte 0xE9. Each must be escaped by itself, or the way back would yield one
        // byte instead of three.
        QTest::newRow("substituto em utf-8")
            << QByteArray("\xed\xb3\xa9") << byte(0xed) + byte(0xb3) + byte(0xa9);
        // This would be U+110000, one past the last code point, U+10FFFF.
        QTest::newRow("fora do unicode")
            << QByteArray("\xf4\x90\x80\x80") << byte(0xf4) + byte(0x90) + byte(0x80) + byte(0x80);
        // In UTF-16 this is the pair D83D DCC1. Its second half lies in the range used for escaped
        // bytes, so the way back must recognise the pair before it looks for escapes.
        QTest::newRow("emoji") << QByteArray("\xf0\x9f\x93\x81") << QString::fromUtf8("\xf0\x9f\x93\x81");
    }
    void caminho_em_bytes_ida_e_volta() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, texto);
        const std::string original = bytes.toStdString();
        // The text is pinned as well as the round trip, since any reversible mapping would pass
        // the second check alone.
        QCOMPARE(texto_de_bytes(original), texto);
        QCOMPARE(bytes_de_texto(texto_de_bytes(original)), original);
    }

    // The expected text is tied to the version record set in this executable's build, so the two
    // must change together.
    void versao_executavel_do_proprio_arquivo() {
        QCOMPARE(::versao_executavel(), QStringLiteral("10.0.65535.7"));
    }
};

QTEST_GUILESS_MAIN(TesteUfuncoes)
#include "test_ufuncoes.moc"
