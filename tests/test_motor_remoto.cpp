/*
 * Checks how engine sessions and databases open, close and fail against one PostgreSQL server that
 * initTestCase starts and the tests share. A test takes the correct login from certa(), may change
 * a field, applies it with configura() and then opens the session or the database. The last test
 * stops that server, so a new test that needs a connection must come before it: Qt Test runs the
 * slots in declaration order.
 */
#include "apoio/servidor_postgres.h"
#include "database.h"
#include "engine_error.h"
#include "session.h"

#include <QFile>
#include <QTest>
#include <memory>

namespace {

// Whether the PostgreSQL client library is loaded in this process.
bool cliente_carregado() {
    // Searches the process's own memory map, which Linux lists in this file. An unreadable map
    // also gives false, so the positive check after a connection is what shows that the detection
    // works.
    QFile mapas(QStringLiteral("/proc/self/maps"));
    return mapas.open(QIODevice::ReadOnly) && mapas.readAll().contains("libpq.so");
}

} // namespace

// Remote sessions and databases against a real PostgreSQL server started for this run.
class TesteMotorRemoto : public QObject {
    Q_OBJECT

    std::unique_ptr<ServidorPostgres> servidor;

    struct Conexao {
        QString endereco = QStringLiteral("127.0.0.1");
        QString host;
        int porta = 0;
        QString usuario;
        QString senha;
        QString banco = QStringLiteral("dados_loja");
    };

    // Fills Conexao by position, so the values must follow the order of its fields: most are
    // QString, and a swap would still compile. The host stays empty because the address identifies
    // the server. Needs servidor, so it can't run before initTestCase creates it.
    Conexao certa() const {
        return {QStringLiteral("127.0.0.1"), {}, servidor->porta(), servidor->usuario(), servidor->senha(),
                QStringLiteral("dados_loja")};
    }

    static void configura(engine::Session& sessao, engine::Database& banco, const Conexao& conexao) {
        sessao.SessionType(engine::SessionKind::Remote);
        sessao.RemoteAddress(conexao.endereco.toStdString());
        sessao.RemoteHost(conexao.host.toStdString());
        sessao.RemotePort(conexao.porta);
        sessao.RemoteUser(conexao.usuario.toStdString());
        sessao.RemotePassword(conexao.senha.toStdString());
        banco.RemoteDatabase(conexao.banco.toStdString());
    }

private Q_SLOTS:
    void initTestCase() {
        // Loaded when a server is first reached, never at start: local installations never pay for it.
        QVERIFY(!cliente_carregado());
        servidor = std::make_unique<ServidorPostgres>();
        servidor->cria_banco(QStringLiteral("dados_loja"));
    }
    void cleanupTestCase() { servidor.reset(); }

    void conecta_e_desconecta_data() {
        QTest::addColumn<bool>("por_nome");
        QTest::newRow("pelo endereço") << false;
        QTest::newRow("pelo nome do host") << true;
    }
    void conecta_e_desconecta() {
        QFETCH(bool, por_nome);
        Conexao conexao = certa();
        // Clearing the address leaves the host name as the one way to find the server; with both
        // filled, the row would not prove that the name is used.
        if (por_nome) {
            conexao.endereco.clear();
            conexao.host = QStringLiteral("localhost");
        }
        engine::Session sessao("sessao");
        engine::Database banco(sessao, "dbdados");
        configura(sessao, banco, conexao);
        sessao.Open();
        QVERIFY(sessao.Active());
        banco.Open();
        QVERIFY(banco.Connected());
        QVERIFY(cliente_carregado());
        banco.Close();
        QVERIFY(!banco.Connected());
        banco.Open();
        QVERIFY(banco.Connected());
    }

    // Each row changes one thing in a correct login: the error names what went wrong, in the
    // server's own words where it has them, and never the password.
    void falhas_data() {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<bool>("falha_na_sessao");
        QTest::addColumn<QString>("erro");
        QTest::newRow("senha errada")
            << QStringLiteral("senha") << QStringLiteral("errada") << false
            << QStringLiteral("password authentication failed for user \"gerente\"");
        QTest::newRow("usuário desconhecido") << QStringLiteral("usuario") << QStringLiteral("ninguem")
                                              << false << QStringLiteral("for user \"ninguem\"");
        QTest::newRow("banco inexistente") << QStringLiteral("banco") << QStringLiteral("nao_existe") << false
                                           << QStringLiteral("database \"nao_existe\" does not exist");
        // A value never adds connection options: the whole text is the database's name.
        QTest::newRow("opções no nome do banco")
            << QStringLiteral("banco") << QStringLiteral("postgres sslmode=disable") << false
            << QStringLiteral("database \"postgres sslmode=disable\" does not exist");
        QTest::newRow("opções na senha")
            << QStringLiteral("senha") << QStringLiteral("x' user='postgres") << false
            << QStringLiteral("password authentication failed for user \"gerente\"");
        QTest::newRow("ninguém na porta")
            << QStringLiteral("porta") << QString() << true
            << QStringLiteral("Não foi possível contatar o servidor de banco de dados "
                              "em 127.0.0.1:");
        QTest::newRow("porta inválida")
            << QStringLiteral("porta") << QStringLiteral("99999") << true
            << QStringLiteral("Não foi possível contatar o servidor de banco de dados em 127.0.0.1:99999.");
    }
    void falhas() {
        QFETCH(QString, campo);
        QFETCH(QString, valor);
        QFETCH(bool, falha_na_sessao);
        QFETCH(QString, erro);
        Conexao conexao = certa();
        // An empty port value becomes 1, where no server is expected to listen. 99999 is above the
        // highest TCP port, 65535, and must come back in the message as given.
        if (campo == u"senha")
            conexao.senha = valor;
        else if (campo == u"usuario")
            conexao.usuario = valor;
        else if (campo == u"banco")
            conexao.banco = valor;
        else if (campo == u"porta")
            conexao.porta = valor.isEmpty() ? 1 : valor.toInt();

        engine::Session sessao("sessao");
        engine::Database banco(sessao, "dbdados");
        configura(sessao, banco, conexao);
        try {
            // The session is not opened explicitly: opening the database activates it, which is
            // why the check below can expect an active session after a refused login.
            banco.Open();
            QFAIL("a abertura deveria falhar");
        } catch (const engine::EngineError& falha) {
            const QString texto = QString::fromUtf8(falha.what());
            QVERIFY2(texto.contains(erro), qPrintable(texto));
            QVERIFY(!texto.contains(servidor->senha()));
            // Every string contains the empty string, so an empty password is left out of this
            // check. In the row "senha errada", the text "errada" must not appear in the message.
            QVERIFY(!texto.contains(conexao.senha) || conexao.senha.isEmpty());
        }
        // A refused login, such as a wrong password, leaves the session active; a server that
        // can't be reached leaves it inactive.
        QCOMPARE(sessao.Active(), !falha_na_sessao);
        QVERIFY(!banco.Connected());
    }

    // A database stays logged in while open: the server counts its connection.
    void conexao_fica_aberta_enquanto_o_banco_esta_aberto() {
        engine::Session sessao("sessao");
        engine::Database banco(sessao, "dbdados");
        configura(sessao, banco, certa());
        banco.Open();
        engine::Session outra("outra");
        engine::Database observador(outra, "observador");
        configura(outra, observador, certa());
        observador.Open();
        banco.Close();
        // banco is already closed, so its next open needs a new login and must fail. observador
        // was left open and still reports Connected(), so that flag doesn't tell whether the
        // server still answers.
        servidor->para();
        QVERIFY(observador.Connected());
        QVERIFY_THROWS_EXCEPTION(engine::EngineError, banco.Open());
    }
};

QTEST_GUILESS_MAIN(TesteMotorRemoto)
#include "test_motor_remoto.moc"
