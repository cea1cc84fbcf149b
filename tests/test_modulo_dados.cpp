/*
 * Runs the data module's start-up repeatedly and checks both the error text and how far the module
 * got. A case writes a path table in a fresh working directory, builds a Tdm and hands it to cria,
 * which turns an exception into text; empty text means success. The module stays with the case, so
 * its sessions and databases can be examined after a failure. One PostgreSQL server serves the
 * whole run; the remote cases start from the valid settings of remoto and alter them.
 */
#include "apoio/servidor_postgres.h"
#include "apoio/tabela_path.h"
#include "conversao.h"
#include "engine_error.h"
#include "senhas_tabelas.h"
#include "udm.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using engine::FieldAssignment;

// The data module at start-up, each case in its own working directory, against local folders
// and a real PostgreSQL server.
class TesteModuloDados : public QObject {
    Q_OBJECT

    std::unique_ptr<ServidorPostgres> servidor;
    // Restored after each case, so the process has left the temporary folder before the next init
    // replaces and deletes it.
    QString pasta_inicial;
    std::unique_ptr<QTemporaryDir> trabalho;
    std::unique_ptr<QTemporaryDir> dados;

    // The settings of a remote installation that reaches the test server.
    std::vector<FieldAssignment> remoto(const std::string& porta) const {
        // There is no local entry here: its absence already selects the remote branch, and
        // ramo_remoto adds it when a row asks for an explicit False.
        std::vector<FieldAssignment> valores{
            {"dados", dados->path().toStdString()},      {"ipserver", std::string("127.0.0.1")},
            {"banco", std::string("dados_loja")},        {"portabanco", porta},
            {"user", servidor->usuario().toStdString()}, {"pw", servidor->senha().toStdString()}};
        return valores;
    }

    // Returned as text because the settings hold the port as text, which start-up converts to a
    // number.
    std::string porta() const { return std::to_string(servidor->porta()); }

    // Runs start-up's creation of the module; the error text, if it fails.
    static QString cria(Tdm& modulo) {
        // Loaded comes before DataModuleCreate, and both are inside the try, so a failure in
        // either is reported the same way.
        try {
            modulo.Loaded();
            modulo.DataModuleCreate();
        } catch (const std::exception& erro) {
            // The messages hold accented letters and «», so the bytes are read as UTF-8; otherwise
            // the exact comparisons in the cases would not match.
            return QString::fromUtf8(erro.what());
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase() {
        pasta_inicial = QDir::currentPath();
        // The server has to exist before the data functions run, since texto_da_porta_data builds
        // its rows from the real port. QTest calls initTestCase ahead of them.
        servidor = std::make_unique<ServidorPostgres>();
        // Only dados_loja is created; falhas_no_servidor counts on a database called outro being
        // absent.
        servidor->cria_banco(QStringLiteral("dados_loja"));
    }
    void cleanupTestCase() { servidor.reset(); }

    void init() {
        // New folders for each data row as well as each case, so no table or temp folder is
        // carried from one to the next.
        trabalho = std::make_unique<QTemporaryDir>();
        dados = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(trabalho->path()));
    }
    void cleanup() { QDir::setCurrent(pasta_inicial); }

    // local True opens the data folder, reads none of the remote fields (here they could not be
    // used) and makes temp in the working directory. A yes/no column reads only as True or False,
    // so the other spellings of true are texto_logico's own cases.
    void ramo_local() {
        // The text 12a is one the port conversion refuses, so an empty error below shows that the
        // conversion was not reached. The untouched login, with no address and port 0, confirms
        // it.
        cria_tabela_path(trabalho->path(), {{"dados", dados->path().toStdString()},
                                            {"local", true},
                                            {"ipserver", std::string("10.255.255.1")},
                                            {"portabanco", std::string("12a")}});
        Tdm modulo;
        QCOMPARE(cria(modulo), QString());
        QCOMPARE(modulo.sessao.SessionType(), engine::SessionKind::Local);
        QVERIFY(modulo.sessao.Active());
        QVERIFY(modulo.dbdados.Connected());
        QCOMPARE(QString::fromStdString(modulo.dbdados.Directory().string()), dados->path());
        QVERIFY(modulo.sessao.Login().address.empty());
        QCOMPARE(modulo.sessao.Login().port, 0);
        QVERIFY(modulo.tblpath.Active());
        QVERIFY(modulo.slocal.Active() && modulo.dblocal.Connected());
        // Both sessions hold the two table passwords: slocal goes with the database of the path
        // table, sessao with the data database.
        QCOMPARE(modulo.slocal.Passwords().size(), std::size_t{2});
        QCOMPARE(modulo.sessao.Passwords().size(), std::size_t{2});
        QCOMPARE(QString::fromStdString(modulo.sessao.PrivateDir().string()),
                 trabalho->filePath(QStringLiteral("temp")));
        QVERIFY(QFileInfo(trabalho->filePath(QStringLiteral("temp"))).isDir());
    }

    void pasta_de_dados_ausente_falha_ao_abrir_o_banco() {
        cria_tabela_path(trabalho->path(), {{"dados", std::string("/nao/existe/dados")}, {"local", true}});
        Tdm modulo;
        QCOMPARE(cria(modulo), QStringLiteral("A pasta do banco de dados «/nao/existe/dados» não existe."));
        // The failure comes last in the sequence: the path table is already open and the session
        // active when the data folder is found missing.
        QVERIFY(modulo.tblpath.Active());
        QVERIFY(modulo.sessao.Active());
        QVERIFY(!modulo.dbdados.Connected());
    }

    // The working directory decides where path is read and temp is made.
    void pasta_de_trabalho_decide() {
        QTemporaryDir outra;
        // The table is put in a folder that is not yet the working directory, so the first module
        // must fail to find it.
        cria_tabela_path(outra.path(), {{"dados", dados->path().toStdString()}, {"local", true}});
        Tdm sem_tabela;
        const QString erro = cria(sem_tabela);
        QVERIFY(erro.startsWith(QStringLiteral("A tabela path não foi encontrada")));
        // What to do about it: where the program must run, and how the table is made.
        QVERIFY2(erro.endsWith(
                     QStringLiteral(" Abra o programa na pasta da instalação, onde fica a tabela path.db. "
                                    "Numa instalação nova, crie-a com «gerenciador-backup-config criar» e "
                                    "diga onde ficam os dados com «gerenciador-backup-config definir "
                                    "dados=<pasta dos dados> local=True».")),
                 qPrintable(erro));
        // temp exists although the table was not found, so it is made before the table is opened.
        // A change in that order would break this check.
        QVERIFY(QFileInfo(trabalho->filePath(QStringLiteral("temp"))).isDir());
        QVERIFY(!QFileInfo::exists(outra.filePath(QStringLiteral("temp"))));
        QVERIFY(!sem_tabela.sessao.Active());

        // The second module, built after the move, finds the table: the working directory is
        // looked up at each start-up, not remembered from the first.
        QVERIFY(QDir::setCurrent(outra.path()));
        Tdm com_tabela;
        QCOMPARE(cria(com_tabela), QString());
        QVERIFY(QFileInfo(outra.filePath(QStringLiteral("temp"))).isDir());
    }

    // A file in temp's place: its creation is not examined and start-up goes on.
    void temp_ocupado_por_um_arquivo() {
        QFile arquivo(trabalho->filePath(QStringLiteral("temp")));
        QVERIFY(arquivo.open(QIODevice::WriteOnly));
        arquivo.close();
        cria_tabela_path(trabalho->path(), {{"dados", dados->path().toStdString()}, {"local", true}});
        Tdm modulo;
        QCOMPARE(cria(modulo), QString());
        QVERIFY(modulo.dbdados.Connected());
    }

    // The table belongs to the whole installation: a value another module wrote badly stops
    // nothing, unless it is in a field start-up reads.
    void valor_errado_data() {
        QTest::addColumn<std::string>("campo");
        QTest::addColumn<QString>("erro");
        QTest::newRow("campo que o programa não lê") << std::string("SCANNER_Ativar") << QString();
        QTest::newRow("inteiro que o programa não lê") << std::string("modelo_etiquetadora") << QString();
        QTest::newRow("local") << std::string("local")
                               << QStringLiteral(
                                      "O campo local da tabela path não contém um valor lógico válido.");
    }
    void valor_errado() {
        QFETCH(std::string, campo);
        QFETCH(QString, erro);
        // In the row for local the field is listed twice, first true and then S; the case counts
        // on the later value being the one stored.
        cria_tabela_path(
            trabalho->path(),
            {{"dados", dados->path().toStdString()}, {"local", true}, {campo, std::string("S")}});
        Tdm modulo;
        QCOMPARE(cria(modulo), erro);
        QCOMPARE(modulo.dbdados.Connected(), erro.isEmpty());
    }

    void tabela_protegida_data() {
        QTest::addColumn<int>("senha");
        QTest::newRow("primeira senha") << 0;
        QTest::newRow("segunda senha") << 1;
    }
    void tabela_protegida() {
        QFETCH(int, senha);
        // The table is protected with one of the program's own passwords and the test registers
        // none, so opening it shows that start-up registers them before reading path.
        cria_tabela_path(trabalho->path(), {{"dados", dados->path().toStdString()}, {"local", true}},
                         senhas_tabelas()[static_cast<std::size_t>(senha)]);
        Tdm modulo;
        QCOMPARE(cria(modulo), QString());
        QVERIFY(modulo.dbdados.Connected());
    }

    // Anything but True takes the remote branch, even with dados filled in.
    void ramo_remoto_data() {
        QTest::addColumn<QString>("local");
        QTest::newRow("False") << QStringLiteral("False");
        QTest::newRow("sem valor") << QString();
    }
    void ramo_remoto() {
        QFETCH(QString, local);
        // The row's text serves only as a switch: when it is empty, local is left out of the table
        // and keeps no value; otherwise a boolean false is stored.
        auto valores = remoto(porta());
        if (!local.isEmpty())
            valores.push_back({"local", false});
        cria_tabela_path(trabalho->path(), valores);
        Tdm modulo;
        QCOMPARE(cria(modulo), QString());
        QCOMPARE(modulo.sessao.SessionType(), engine::SessionKind::Remote);
        QVERIFY(modulo.dbdados.Connected());
        QCOMPARE(modulo.dbdados.RemoteDatabase(), std::string("dados_loja"));
        QCOMPARE(modulo.sessao.Login().port, servidor->porta());
        // The remote branch makes the private folder in the working directory too, as the local
        // one does.
        QCOMPARE(QString::fromStdString(modulo.sessao.PrivateDir().string()),
                 trabalho->filePath(QStringLiteral("temp")));
    }

    // The port text as the settings hold it: forms that read as the server's port connect;
    // anything else stops at the conversion, quoting the text, with the data database closed.
    void texto_da_porta_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("conecta");
        // The rows derive from the port in use. With 5433, for example, the hexadecimal forms are
        // $1539 and 0x1539, and the text broken by a blank is «54 33».
        const QString p = QString::number(servidor->porta());
        const QString hexa = QString::number(servidor->porta(), 16);
        QTest::newRow("brancos antes") << QStringLiteral("  ") + p << true;
        QTest::newRow("sinal") << QStringLiteral("+") + p << true;
        QTest::newRow("cifrão") << QStringLiteral("$") + hexa << true;
        QTest::newRow("0x") << QStringLiteral("0x") + hexa.toUpper() << true;
        // Blanks are accepted before the number but not after it.
        QTest::newRow("branco depois") << p + QStringLiteral(" ") << false;
        QTest::newRow("branco no meio") << p.left(2) + QStringLiteral(" ") + p.mid(2) << false;
        QTest::newRow("letra") << p + QStringLiteral("a") << false;
        // An empty port is a conversion error, not a silent port 0.
        QTest::newRow("vazio") << QString() << false;
        // Digits only, but above 2147483647, the largest 32-bit integer.
        QTest::newRow("grande demais") << QStringLiteral("99999999999") << false;
    }
    void texto_da_porta() {
        QFETCH(QString, texto);
        QFETCH(bool, conecta);
        cria_tabela_path(trabalho->path(), remoto(texto.toStdString()));
        Tdm modulo;
        const QString erro = cria(modulo);
        if (conecta) {
            QCOMPARE(erro, QString());
            QVERIFY(modulo.dbdados.Connected());
            return;
        }
        QCOMPARE(erro, QStringLiteral("'%1' não é um valor inteiro válido.").arg(texto));
        // The session type and the address are set before the port is converted, so they remain
        // after the failure; opening the session comes later and is not reached.
        QCOMPARE(modulo.sessao.SessionType(), engine::SessionKind::Remote);
        QCOMPARE(modulo.sessao.Login().address, std::string("127.0.0.1"));
        QVERIFY(!modulo.sessao.Active());
        QVERIFY(!modulo.dbdados.Connected());
    }

    void falhas_no_servidor_data() {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("erro");
        // The first two texts come from the server, in English, and the third is the program's
        // own. They are searched for inside the message, because other words may surround them.
        QTest::newRow("senha errada") << QStringLiteral("pw") << QStringLiteral("errada")
                                      << QStringLiteral("password authentication failed");
        QTest::newRow("banco inexistente") << QStringLiteral("banco") << QStringLiteral("outro")
                                           << QStringLiteral("database \"outro\" does not exist");
        QTest::newRow("ninguém na porta")
            << QStringLiteral("portabanco") << QStringLiteral("1")
            << QStringLiteral("Não foi possível contatar o servidor de banco de dados "
                              "em 127.0.0.1:1.");
    }
    void falhas_no_servidor() {
        QFETCH(QString, campo);
        QFETCH(QString, valor);
        QFETCH(QString, erro);
        auto valores = remoto(porta());
        // One setting is replaced in an otherwise valid list, so the failure can only come from
        // that field. The name must be one that remoto supplies, or nothing changes.
        for (auto& atribuicao : valores)
            if (atribuicao.name == campo.toStdString())
                atribuicao.value = valor.toStdString();
        cria_tabela_path(trabalho->path(), valores);
        Tdm modulo;
        const QString texto = cria(modulo);
        QVERIFY2(texto.contains(erro), qPrintable(texto));
        // The message may reach the operator's screen, so the password in the settings must not be
        // quoted in it, whichever step failed.
        QVERIFY(!texto.contains(servidor->senha()));
        QVERIFY(!modulo.dbdados.Connected());
    }
};

QTEST_GUILESS_MAIN(TesteModuloDados)
#include "test_modulo_dados.moc"
