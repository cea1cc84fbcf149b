#include "posix/file_writing.h"
#include "posix/quoted.h"
#include "posix/unique_fd.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <stdexcept>

// The thin layer's helpers that every room relies on: how a name reaches a message, and how a
// small file is replaced.
class TestePosix : public QObject {
    Q_OBJECT

    static QByteArray conteudo(const QString& caminho) {
        QFile arquivo(caminho);
        return arquivo.open(QIODevice::ReadOnly) ? arquivo.readAll() : QByteArray("(não abre)");
    }

private Q_SLOTS:
    void nome_entre_aspas_data() {
        QTest::addColumn<QByteArray>("nome");
        QTest::addColumn<QByteArray>("mostrado");
        QTest::newRow("comum") << QByteArray("/dados/vendas 2026") << QByteArray("«/dados/vendas 2026»");
        QTest::newRow("acentos") << QByteArray("/mídia/cópia") << QByteArray("«/mídia/cópia»");
        // A name is the operator's or anybody's: it may not break a message into lines or send a
        // terminal an escape sequence.
        QTest::newRow("quebra de linha") << QByteArray("novo\nbanco") << QByteArray("«novo\\x0abanco»");
        QTest::newRow("escape de terminal") << QByteArray("a\x1b[2Jb") << QByteArray("«a\\x1b[2Jb»");
        QTest::newRow("tabulação e DEL") << QByteArray("a\tb\x7f") << QByteArray("«a\\x09b\\x7f»");
        // Bytes that are not UTF-8 (a Latin-1 name) are the name: kept as they are.
        QTest::newRow("latin-1") << QByteArray("caf\xe9") << QByteArray("«caf\xe9»");
    }
    void nome_entre_aspas() {
        QFETCH(QByteArray, nome);
        QFETCH(QByteArray, mostrado);
        QCOMPARE(QByteArray::fromStdString(platform::Quoted(nome.toStdString())), mostrado);
        QCOMPARE(QByteArray::fromStdString(platform::Quoted(std::filesystem::path(nome.toStdString()))),
                 mostrado);
    }

    // A link planted under the temporary name is replaced, never written through.
    void troca_nao_segue_atalho_plantado() {
        QTemporaryDir area;
        const QString alvo = area.filePath(QStringLiteral("alheio"));
        QFile outro(alvo);
        QVERIFY(outro.open(QIODevice::WriteOnly));
        outro.write("de outra conta\n");
        outro.close();
        QVERIFY(QFile::link(alvo, area.filePath(QStringLiteral("selo.novo"))));
        const platform::UniqueFd pasta(
            ::open(QFile::encodeName(area.path()).constData(), O_RDONLY | O_DIRECTORY));
        platform::ReplaceFile(pasta.get(), "selo", 0644, [](int) { return std::string("123\n"); });
        QCOMPARE(conteudo(area.filePath(QStringLiteral("selo"))), QByteArray("123\n"));
        QCOMPARE(conteudo(alvo), QByteArray("de outra conta\n"));
        QVERIFY(!QFile::exists(area.filePath(QStringLiteral("selo.novo"))));
    }

    // Content that cannot be made leaves the old file whole.
    void troca_que_falha_deixa_o_anterior() {
        QTemporaryDir area;
        const platform::UniqueFd pasta(
            ::open(QFile::encodeName(area.path()).constData(), O_RDONLY | O_DIRECTORY));
        platform::ReplaceFile(pasta.get(), "externo", 0640, [](int) { return std::string("antes\n"); });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 platform::ReplaceFile(pasta.get(), "externo", 0640, [](int) -> std::string {
                                     throw std::runtime_error("sem conteúdo");
                                 }));
        QCOMPARE(conteudo(area.filePath(QStringLiteral("externo"))), QByteArray("antes\n"));
    }
};

QTEST_GUILESS_MAIN(TestePosix)
#include "test_posix.moc"
