#include "apoio/arvore.h"
#include "apoio/cli_no_processo.h"
#include "apoio/tabela_path.h"
#include "relogio.h"
#include "senhas_tabelas.h"
#include "sqlite_connection.h"
#include "store/backup_store.h"
#include "teste_restauracao.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An encrypted table of the installation with this many rows, written through the engine.
void cria_tabela(const QString& arquivo, int linhas) {
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    engine::SqliteConnection conexao(QFile::encodeName(arquivo).toStdString(),
                                     engine::SqliteConnection::Mode::Create);
    conexao.Key(senhas_tabelas().front());
    conexao.Execute("CREATE TABLE itens (codigo INTEGER PRIMARY KEY, descricao TEXT)");
    conexao.Execute("BEGIN");
    for (int linha = 0; linha < linhas; ++linha)
        conexao.Execute("INSERT INTO itens (descricao) VALUES ('item de teste número " +
                        std::to_string(linha) + " com um texto para ocupar espaço')");
    conexao.Execute("COMMIT");
}

} // namespace

// The restore test, through the command line in this process: a backup restored into a scratch
// folder on the destination's disk and each of its tables opened and checked through the engine;
// the data folder and the backups untouched, the scratch folder gone at the end, and one a killed
// run left removed by the next.
class TesteRestauracaoTestada : public QObject {
    Q_OBJECT

    QString pasta_inicial;
    QTemporaryDir trabalho;
    QString dados;
    QString destino;

    QString resultado_no_historico() const {
        const auto lido = platform::BackupStoreView(destino.toStdString()).ReadJournal();
        return lido.entries.empty() ? QString()
                                    : QString::fromUtf8(platform::OutcomeText(lido.entries.back().outcome));
    }

private Q_SLOTS:
    void initTestCase() {
        pasta_inicial = QDir::currentPath();
        fixa_hoje(QDate(2021, 3, 5));
    }
    void cleanupTestCase() { QDir::setCurrent(pasta_inicial); }
    void init() {
        QDir(trabalho.path()).removeRecursively();
        QDir().mkpath(trabalho.path());
        dados = trabalho.filePath(QStringLiteral("dados"));
        destino = trabalho.filePath(QStringLiteral("backups"));
        QDir().mkpath(destino);
        cria_tabela(dados + QStringLiteral("/clientes.db"), 3);
        cria_tabela(dados + QStringLiteral("/vendas/itens.db"), 2000);
        grava_arquivo(dados + QStringLiteral("/notas.txt"), "não é uma tabela");
        const QString instalacao = trabalho.filePath(QStringLiteral("instalacao"));
        QDir().mkpath(instalacao);
        cria_tabela_path(instalacao, {{"dados", dados.toStdString()}, {"local", true}});
        QVERIFY(QDir::setCurrent(instalacao));
    }

    // A sound backup passes, each table's rows noted, nothing else changed; a table damaged in the
    // data folder before the backup (one page of the encrypted file, so the backup is complete and
    // its checksums hold) fails the test, which names it; a scratch folder a killed test left is
    // removed by the next.
    void testa_o_backup_do_dia_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("dito");
        QTest::addColumn<QString>("resultado");
        QTest::newRow("backup sem defeito")
            << QStringLiteral("são") << 0
            << QStringLiteral("O backup de 05/03/2021 foi restaurado numa pasta de teste e as 2 tabelas "
                              "abriram sem defeito.")
            << QStringLiteral("teste de restauração: ok");
        QTest::newRow("tabela danificada antes do backup")
            << QStringLiteral("danificada") << 1
            << QStringLiteral(
                   "O backup de 05/03/2021 foi restaurado numa pasta de teste, mas uma tabela não abre "
                   "sem defeito: vendas/itens (danificada). Use um backup mais antigo")
            << QStringLiteral("teste de restauração: falhou");
        QTest::newRow("pasta de teste de um teste morto no meio")
            << QStringLiteral("sobra") << 0
            << QStringLiteral("O backup de 05/03/2021 foi restaurado numa pasta de teste e as 2 tabelas "
                              "abriram sem defeito.")
            << QStringLiteral("teste de restauração: ok");
    }
    void testa_o_backup_do_dia() {
        QFETCH(QString, caso);
        QFETCH(int, codigo);
        QFETCH(QString, dito);
        QFETCH(QString, resultado);
        if (caso == u"danificada") {
            QFile tabela(dados + QStringLiteral("/vendas/itens.db"));
            QVERIFY(tabela.open(QIODevice::ReadWrite));
            QVERIFY(tabela.size() > 4 * 4096);
            tabela.seek(3 * 4096 + 700);
            tabela.write(QByteArray(16, '\x5a'));
        }
        QCOMPARE(executa({QStringLiteral("backup"), QStringLiteral("--destino"), destino}).codigo, 0);
        const QString sobra = destino + u'/' + QString::fromLatin1(kPastaDoTeste);
        if (caso == u"sobra")
            grava_arquivo(sobra + QStringLiteral("/vendas/meio.db"), QByteArray(5000, 'm'));
        const QByteArray dados_antes = retrato(dados);
        const QByteArray backup_antes = retrato(destino + QStringLiteral("/05.03.2021"));

        const Execucao teste =
            executa({QStringLiteral("testar-restauracao"), QStringLiteral("--destino"), destino});
        QCOMPARE(teste.codigo, codigo);
        QVERIFY2((teste.saida + teste.erro).contains(dito), qPrintable(teste.saida + teste.erro));
        QCOMPARE(resultado_no_historico(), resultado);
        QCOMPARE(retrato(dados), dados_antes);
        QCOMPARE(retrato(destino + QStringLiteral("/05.03.2021")), backup_antes);
        QVERIFY(!QFileInfo::exists(sobra));
        if (codigo == 0) {
            const auto lido = platform::BackupStoreView(destino.toStdString()).ReadJournal();
            const QString nota = QString::fromStdString(lido.entries.back().note);
            QVERIFY2(nota.contains(QStringLiteral("clientes: 3 linhas; vendas/itens: 2.000 linhas")),
                     qPrintable(nota));
        }
    }

    // A test killed (SIGKILL, from strace, at the restore thread's third folder made: after the
    // scratch folder and the disk's probe, strace counting each thread on its own) leaves a
    // half-made scratch folder; the next test removes it and passes.
    void morto_no_meio() {
        if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
            QSKIP("o strace não está instalado");
        QCOMPARE(executa({QStringLiteral("backup"), QStringLiteral("--destino"), destino}).codigo, 0);
        QProcess morto;
        morto.setWorkingDirectory(QDir::currentPath());
        morto.start(QStringLiteral("strace"),
                    {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                     QStringLiteral("-e"), QStringLiteral("trace=mkdirat"), QStringLiteral("-e"),
                     QStringLiteral("inject=mkdirat:signal=SIGKILL:when=3"), QStringLiteral(GB_CLI),
                     QStringLiteral("testar-restauracao"), QStringLiteral("--destino"), destino});
        QVERIFY(morto.waitForFinished(60000));
        const QString sobra = destino + u'/' + QString::fromLatin1(kPastaDoTeste);
        QVERIFY2(QFileInfo(sobra).isDir(), qPrintable(QString::fromUtf8(morto.readAllStandardError())));
        const QString antes = resultado_no_historico();
        const Execucao teste =
            executa({QStringLiteral("testar-restauracao"), QStringLiteral("--destino"), destino});
        QCOMPARE(teste.codigo, 0);
        QVERIFY(!QFileInfo::exists(sobra));
        QCOMPARE(antes, QStringLiteral("completo")); // the killed run wrote no line
        QCOMPARE(resultado_no_historico(), QStringLiteral("teste de restauração: ok"));
    }

    // The package's nightly timer asks for a test with --se-devido: it runs when none was made,
    // or the last is [teste] a_cada_dias days old; a younger one keeps the history as it is; 0
    // turns the tests off.
    void so_quando_devido_data() {
        QTest::addColumn<int>("dias_do_ultimo"); // -1: none
        QTest::addColumn<QByteArray>("configuracao");
        QTest::addColumn<QString>("dito");
        QTest::addColumn<bool>("testou");
        QTest::newRow("nenhum teste ainda")
            << -1 << QByteArray() << QStringLiteral("abriram sem defeito") << true;
        QTest::newRow("teste de ontem")
            << 1 << QByteArray() << QStringLiteral("está em dia: o próximo é daqui a 6 dias") << false;
        QTest::newRow("teste de uma semana")
            << 7 << QByteArray() << QStringLiteral("abriram sem defeito") << true;
        QTest::newRow("testes desligados")
            << -1 << QByteArray("[teste]\na_cada_dias=0\n")
            << QStringLiteral("Os testes de restauração estão desligados") << false;
    }
    void so_quando_devido() {
        QFETCH(int, dias_do_ultimo);
        QFETCH(QByteArray, configuracao);
        QFETCH(QString, dito);
        QFETCH(bool, testou);
        QTemporaryDir ajustes;
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, ajustes.path());
        const auto devolve = qScopeGuard([] {
            QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("/etc/xdg"));
        });
        grava_arquivo(ajustes.filePath(QStringLiteral("gerenciador-backup/gerenciador-backup.ini")),
                      configuracao);
        QCOMPARE(executa({QStringLiteral("backup"), QStringLiteral("--destino"), destino}).codigo, 0);
        if (dias_do_ultimo >= 0) {
            platform::JournalEntry anterior;
            anterior.start = anterior.end =
                QDateTime::currentDateTime().addDays(-dias_do_ultimo).toSecsSinceEpoch();
            anterior.outcome = platform::JournalOutcome::RestoreTestPassed;
            anterior.folder = (destino + QStringLiteral("/05.03.2021")).toStdString();
            platform::BackupStoreView(destino.toStdString()).Append(anterior);
        }
        const std::size_t linhas =
            platform::BackupStoreView(destino.toStdString()).ReadJournal().entries.size();
        const Execucao teste = executa({QStringLiteral("testar-restauracao"), QStringLiteral("--se-devido"),
                                        QStringLiteral("--destino"), destino});
        QCOMPARE(teste.codigo, 0);
        QVERIFY2(teste.saida.contains(dito), qPrintable(teste.saida + teste.erro));
        QCOMPARE(platform::BackupStoreView(destino.toStdString()).ReadJournal().entries.size(),
                 linhas + (testou ? 1 : 0));
    }
};

QTEST_GUILESS_MAIN(TesteRestauracaoTestada)
#include "test_restauracao_testada.moc"
