/*
 * Builds small SQLite files in temporary folders and reads them back through the engine, to fix
 * which files open, what text each field gives and which error comes otherwise. grava_tabela runs
 * SQL on teste.db directly, without the engine; TabelaTeste then joins a session, a database on
 * that folder and a table with four declared fields. Columns are checked when the table opens, but
 * a stored value only when its field is read. Opening the table also opens its database and
 * session, so most cases call Open on the table alone.
 */
#include "database.h"
#include "engine_error.h"
#include "session.h"
#include "table.h"
#include "table_writer.h"

#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using engine::FieldType;

// Lets a test data column hold a std::string. The macro has to stand outside any namespace and
// ahead of the first use in addColumn.
Q_DECLARE_METATYPE(std::string)

namespace {

// A small declared field list, one field of each type.
const std::vector<engine::FieldDefinition> campos_teste{{"nome", FieldType::Text, 30},
                                                        {"ativo", FieldType::Boolean, 0},
                                                        {"quantidade", FieldType::Integer, 0},
                                                        {"codigo", FieldType::FixedText, 10}};

// The two passwords that abertura registers. Other text, such as «outra», plays the unregistered
// password.
const std::string senha_um = "primeira-senha";
const std::string senha_dois = "segunda-senha";

// Agrees with campos_teste in names, kinds, lengths and order. Change the two together: several
// cases insert values by position.
const QString colunas_certas =
    QStringLiteral("nome VARCHAR(30), ativo BOOLEAN, quantidade INTEGER, codigo CHAR(10)");

// Writes <pasta>/teste.db with the given SQL, protected by `senha` when it is not empty.
void grava_tabela(const QString& pasta, const QString& sql, const std::string& senha) {
    // sqlite3_open creates the file or opens an existing one, so a second call on the same folder
    // can update the table. A failed check in this function returns from it alone; the calling
    // case goes on.
    sqlite3* banco = nullptr;
    const QByteArray arquivo = (pasta + QStringLiteral("/teste.db")).toUtf8();
    QCOMPARE(sqlite3_open(arquivo.constData(), &banco), SQLITE_OK);
    // The key must be set before the first statement, because that is when the file's pages are
    // first read or written.
    if (!senha.empty())
        sqlite3_key(banco, senha.data(), static_cast<int>(senha.size()));
    char* erro = nullptr;
    const int resultado = sqlite3_exec(banco, sql.toUtf8().constData(), nullptr, nullptr, &erro);
    // The message is copied before SQLite's buffer is freed. The check waits until after the
    // close, since a failing QVERIFY2 returns at once and would leave the database open.
    const QByteArray mensagem = erro != nullptr ? QByteArray(erro) : QByteArray();
    sqlite3_free(erro);
    sqlite3_close(banco);
    QVERIFY2(resultado == SQLITE_OK, mensagem.constData());
}

// The test table of a folder, opened as a program opens it: a local session with these
// passwords registered, its database on the folder.
struct TabelaTeste {
    // Members are built in the order declared, and each needs the one above it: the database takes
    // the session, the table takes the database. They are destroyed in the reverse order.
    engine::Session sessao{"slocal"};
    engine::Database banco{sessao, "dblocal"};
    engine::Table tabela{banco, "teste", campos_teste};

    // Nothing is opened here, so a case can place its own try around Open. The passwords are
    // registered before any opening that may need them.
    explicit TabelaTeste(const QString& pasta, const std::vector<std::string>& senhas = {}) {
        for (const auto& senha : senhas)
            sessao.AddPassword(senha);
        banco.Directory(pasta.toStdString());
    }
};

} // namespace

// Tables of a local database folder, opened through a session with registered passwords.
class TesteMotorLocal : public QObject {
    Q_OBJECT

    QStringList textos(engine::Table& tabela) {
        // The texts follow the order of Fields, and the expected lists are written in the declared
        // order: nome, ativo, quantidade, codigo.
        QStringList lidos;
        for (const auto& campo : tabela.Fields())
            lidos << QString::fromStdString(campo->DisplayText());
        return lidos;
    }

private Q_SLOTS:
    // Each row: the SQL that makes the file, the password it is protected with, and either the
    // texts read from the four fields or a piece of the error.
    void abertura_data() {
        // An empty erro means the file must open and give the texts in esperado. When erro is
        // filled, esperado is left empty and not looked at.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<std::string>("senha");
        QTest::addColumn<QStringList>("esperado");
        QTest::addColumn<QString>("erro");

        const auto tabela = [](const QString& colunas, const QString& registros = {}) {
            return QStringLiteral("CREATE TABLE teste (%1);%2").arg(colunas, registros);
        };
        // The insert names its columns, so the same record also suits tables with extra columns.
        // The name has two inner blanks and one at the end, which must come back untrimmed.
        const QString um_registro = QStringLiteral(
            "INSERT INTO teste (nome, ativo, quantidade, codigo) VALUES ('Loja  1 ', 1, -5, 'X');");
        const QStringList valores{QStringLiteral("Loja  1 "), QStringLiteral("True"), QStringLiteral("-5"),
                                  QStringLiteral("X")};

        QTest::newRow("valores como ficaram gravados")
            << tabela(colunas_certas, um_registro) << std::string() << valores << QString();
        // Columns that were not declared are ignored, whatever their type.
        QTest::newRow("colunas a mais")
            << tabela(colunas_certas + QStringLiteral(", extra TEXT, outra BLOB"), um_registro)
            << std::string() << valores << QString();
        // Column and type names are matched without regard to case, as SQL does.
        QTest::newRow("nomes em outra caixa")
            << tabela(QStringLiteral("NOME VARCHAR(30), Ativo boolean, QuAnTiDaDe integer, CODIGO char(10)"),
                      um_registro)
            << std::string() << valores << QString();
        // Fixed and variable text may stand in for each other; only the kind, text, has to agree.
        QTest::newRow("texto de tamanho fixo onde se declarou variável")
            << tabela(QStringLiteral("nome CHAR(30), ativo BOOLEAN, quantidade INTEGER, codigo VARCHAR(10)"),
                      um_registro)
            << std::string() << valores << QString();
        // A column shorter than declared is accepted, here 12 for 30 and 2 for 10.
        // coluna_mais_curta_da_o_tamanho_ao_campo checks the resulting sizes.
        QTest::newRow("coluna de texto mais curta")
            << tabela(QStringLiteral("nome VARCHAR(12), ativo BOOLEAN, quantidade INTEGER, codigo CHAR(2)"),
                      um_registro)
            << std::string() << valores << QString();
        // With no record there is still no error: the table opens and each field reads as empty
        // text.
        QTest::newRow("tabela vazia") << tabela(colunas_certas) << std::string()
                                      << QStringList{QString(), QString(), QString(), QString()} << QString();
        // DEFAULT VALUES stores nulls, and a null reads as empty text in the yes/no and integer
        // fields too, not as False or 0.
        QTest::newRow("sem valores") << tabela(colunas_certas,
                                               QStringLiteral("INSERT INTO teste DEFAULT VALUES;"))
                                     << std::string()
                                     << QStringList{QString(), QString(), QString(), QString()} << QString();
        QTest::newRow("lógico falso")
            << tabela(colunas_certas, QStringLiteral("INSERT INTO teste VALUES ('a', 0, 7, 'b');"))
            << std::string()
            << QStringList{QStringLiteral("a"), QStringLiteral("False"), QStringLiteral("7"),
                           QStringLiteral("b")}
            << QString();
        // The last record would come first if sorted by name or by quantity, so reading «primeiro»
        // shows that the order of insertion decides.
        QTest::newRow("primeiro registro na ordem de inclusão")
            << tabela(colunas_certas, QStringLiteral("INSERT INTO teste VALUES ('primeiro', 1, 1, 'a');"
                                                     "INSERT INTO teste VALUES ('segundo', 0, 2, 'b');"
                                                     "INSERT INTO teste VALUES ('Aaa', 0, 0, 'c');"))
            << std::string()
            << QStringList{QStringLiteral("primeiro"), QStringLiteral("True"), QStringLiteral("1"),
                           QStringLiteral("a")}
            << QString();
        QTest::newRow("protegida pela primeira senha")
            << tabela(colunas_certas, um_registro) << senha_um << valores << QString();
        // Both passwords are registered in the session, so this row passes only if opening goes on
        // to the second after the first does not fit.
        QTest::newRow("protegida pela segunda senha")
            << tabela(colunas_certas, um_registro) << senha_dois << valores << QString();

        QTest::newRow("protegida por outra senha")
            << tabela(colunas_certas, um_registro) << std::string("outra") << QStringList()
            << QStringLiteral("protegido por uma senha que não está registrada");
        QTest::newRow("campo que falta")
            << tabela(QStringLiteral("nome VARCHAR(30), ativo BOOLEAN, codigo CHAR(10)")) << std::string()
            << QStringList() << QStringLiteral("O campo quantidade não existe na tabela teste.");
        // The message names the type with its length, as the file declares it, so the operator can
        // see which column differs.
        QTest::newRow("texto onde se declarou inteiro")
            << tabela(
                   QStringLiteral("nome VARCHAR(30), ativo BOOLEAN, quantidade VARCHAR(10), codigo CHAR(10)"))
            << std::string() << QStringList()
            << QStringLiteral(
                   "O campo quantidade da tabela teste foi declarado como INTEGER, mas a coluna é do tipo "
                   "VARCHAR(10).");
        // SQLite stores both kinds as integers, yet the declared column type decides and INTEGER
        // is not taken for a yes/no field.
        QTest::newRow("inteiro onde se declarou lógico")
            << tabela(QStringLiteral("nome VARCHAR(30), ativo INTEGER, quantidade INTEGER, codigo CHAR(10)"))
            << std::string() << QStringList()
            << QStringLiteral(
                   "O campo ativo da tabela teste foi declarado como BOOLEAN, mas a coluna é do tipo "
                   "INTEGER.");
        // REAL is a valid SQLite type but matches none of the declared kinds.
        QTest::newRow("tipo desconhecido")
            << tabela(QStringLiteral("nome REAL, ativo BOOLEAN, quantidade INTEGER, codigo CHAR(10)"))
            << std::string() << QStringList()
            << QStringLiteral("declarado como VARCHAR(30), mas a coluna é do tipo REAL");
        QTest::newRow("arquivo sem a tabela")
            << QStringLiteral("CREATE TABLE outra (x INTEGER);") << std::string() << QStringList()
            << QStringLiteral("não contém a tabela teste");
    }
    void abertura() {
        QFETCH(QString, sql);
        QFETCH(std::string, senha);
        QFETCH(QStringList, esperado);
        QFETCH(QString, erro);

        QTemporaryDir pasta;
        grava_tabela(pasta.path(), sql, senha);
        // Both passwords are registered even for the rows whose file is unprotected; having them
        // must not hinder opening such a file.
        TabelaTeste aberta(pasta.path(), {senha_um, senha_dois});
        engine::Table& tabela = aberta.tabela;
        try {
            tabela.Open();
            // Reached only when Open did not throw, which is a failure in the rows that expect an
            // error.
            QVERIFY2(erro.isEmpty(), "a abertura deveria falhar");
            QCOMPARE(textos(tabela), esperado);
        } catch (const engine::EngineError& falha) {
            const QString texto = QString::fromUtf8(falha.what());
            // The test for an empty erro is needed because any text contains the empty string;
            // without it, an unexpected failure would pass.
            QVERIFY2(!erro.isEmpty() && texto.contains(erro), qPrintable(texto));
            QVERIFY(!tabela.Active());
            // Neither registered password may appear in an error message, even when the failure is
            // about passwords.
            QVERIFY(!texto.contains(QString::fromStdString(senha_um)) &&
                    !texto.contains(QString::fromStdString(senha_dois)));
        }
    }

    // Other tools write the same kinds under other SQL names; each is read as its kind.
    void grafias_dos_tipos_data() {
        QTest::addColumn<QString>("colunas");
        QTest::addColumn<QStringList>("esperado");
        const QStringList valores{QStringLiteral("Loja"), QStringLiteral("True"), QStringLiteral("-5"),
                                  QStringLiteral("X")};
        // TEXT carries no length and is accepted for both the variable and the fixed text field.
        QTest::newRow("INT, BOOL, TEXT")
            << QStringLiteral("nome TEXT, ativo BOOL, quantidade INT, codigo TEXT") << valores;
        // BIGINT is accepted as an integer column; whether a value fits in 32 bits is examined
        // only when the field is read.
        QTest::newRow("BIGINT, CHARACTER VARYING")
            << QStringLiteral(
                   "nome CHARACTER VARYING(30), ativo boolean, quantidade BIGINT, codigo CHARACTER(10)")
            << valores;
        QTest::newRow("SMALLINT, minúsculas")
            << QStringLiteral("nome varchar(30), ativo bool, quantidade smallint, codigo char(10)")
            << valores;
    }
    void grafias_dos_tipos() {
        QFETCH(QString, colunas);
        QFETCH(QStringList, esperado);
        QTemporaryDir pasta;
        grava_tabela(pasta.path(),
                     QStringLiteral("CREATE TABLE teste (%1); INSERT INTO teste VALUES ('Loja', 1, -5, 'X');")
                         .arg(colunas),
                     {});
        TabelaTeste aberta(pasta.path());
        engine::Table& tabela = aberta.tabela;
        tabela.Open();
        QCOMPARE(textos(tabela), esperado);
    }

    // A value that does not fit its field stops only the reading of that field, naming it; the
    // table opens and the other fields read.
    void valor_errado_falha_so_ao_ler_o_campo_data() {
        QTest::addColumn<QString>("valores");
        QTest::addColumn<std::string>("campo");
        QTest::addColumn<QString>("erro");
        // SQLite column types do not force the stored value: 'S' cannot become a number, so it
        // stays as text in the BOOLEAN column and the insert succeeds.
        QTest::newRow("lógico com S")
            << QStringLiteral("'a', 'S', 1, 'b'") << std::string("ativo")
            << QStringLiteral("O campo ativo da tabela teste não contém um valor lógico válido.");
        // SQLite keeps integers of up to 64 bits, so 99999999999 is stored whole, but it is above
        // 2147483647, the limit of the field.
        QTest::newRow("inteiro fora de 32 bits")
            << QStringLiteral("'a', 1, 99999999999, 'b'") << std::string("quantidade")
            << QStringLiteral("O campo quantidade da tabela teste não contém um número inteiro válido.");
        QTest::newRow("inteiro com texto")
            << QStringLiteral("'a', 1, 'doze', 'b'") << std::string("quantidade")
            << QStringLiteral("O campo quantidade da tabela teste não contém um número inteiro válido.");
        // The x'…' literal is a blob, which a text column stores unchanged instead of turning it
        // into text.
        QTest::newRow("texto com bytes")
            << QStringLiteral("x'00ff', 1, 1, 'b'") << std::string("nome")
            << QStringLiteral("O campo nome da tabela teste não contém um texto.");
    }
    void valor_errado_falha_so_ao_ler_o_campo() {
        QFETCH(QString, valores);
        QFETCH(std::string, campo);
        QFETCH(QString, erro);
        QTemporaryDir pasta;
        grava_tabela(pasta.path(),
                     QStringLiteral("CREATE TABLE teste (%1); INSERT INTO teste VALUES (%2);")
                         .arg(colunas_certas, valores),
                     {});
        TabelaTeste aberta(pasta.path());
        engine::Table& tabela = aberta.tabela;
        tabela.Open();
        for (const auto& lido : tabela.Fields()) {
            // The other three fields are read as well; an exception from one of them is not caught
            // here and fails the case.
            if (lido->Name() != campo) {
                lido->DisplayText();
                continue;
            }
            try {
                lido->DisplayText();
                QFAIL("a leitura deveria falhar");
            } catch (const engine::EngineError& falha) {
                QCOMPARE(QString::fromUtf8(falha.what()), erro);
            }
        }
    }

    // A protected table given a new password opens with it, and no longer with the old one; a
    // table without protection is refused.
    void troca_de_senha() {
        QTemporaryDir pasta;
        grava_tabela(pasta.path(),
                     QStringLiteral("CREATE TABLE teste (%1); INSERT INTO teste VALUES ('a', 1, 1, 'b');")
                         .arg(colunas_certas),
                     senha_um);
        const std::filesystem::path arquivo = pasta.filePath(QStringLiteral("teste.db")).toStdString();
        // The current password is second in the list, after one that does not fit, so the change
        // has to try the candidates in turn. The last argument is the new password.
        engine::ChangeTablePassword(arquivo, {"outra", senha_um}, senha_dois);
        const auto abre_com = [&](const std::string& senha) {
            // Each attempt has a session of its own with a single password, so a password
            // registered for an earlier attempt cannot open the file.
            TabelaTeste aberta(pasta.path(), {senha});
            try {
                aberta.tabela.Open();
            } catch (const engine::EngineError&) {
                return false;
            }
            return true;
        };
        QVERIFY(abre_com(senha_dois));
        QVERIFY(!abre_com(senha_um));

        // From here aberta is a folder, not a test table. The file in it has no password, and the
        // change is refused instead of adding one.
        QTemporaryDir aberta;
        grava_tabela(aberta.path(), QStringLiteral("CREATE TABLE teste (%1);").arg(colunas_certas), {});
        QVERIFY_THROWS_EXCEPTION(
            engine::EngineError,
            engine::ChangeTablePassword(aberta.filePath(QStringLiteral("teste.db")).toStdString(), {senha_um},
                                        senha_dois));
    }

    void coluna_mais_curta_da_o_tamanho_ao_campo() {
        QTemporaryDir pasta;
        grava_tabela(
            pasta.path(),
            QStringLiteral("CREATE TABLE teste (nome VARCHAR(12), ativo BOOLEAN, quantidade INTEGER, "
                           "codigo CHAR(2));"),
            {});
        TabelaTeste aberta(pasta.path());
        engine::Table& tabela = aberta.tabela;
        tabela.Open();
        // The size comes from the file's column, 12 and 2, not from the 30 and 10 declared in
        // campos_teste.
        QCOMPARE(tabela.FieldByName("nome").Size(), 12);
        QCOMPARE(tabela.FieldByName("codigo").Size(), 2);
        QCOMPARE(tabela.FieldByName("quantidade").Type(), FieldType::Integer);
    }

    void arquivos_que_nao_sao_tabelas_data() {
        QTest::addColumn<QByteArray>("conteudo");
        QTest::addColumn<QString>("erro");
        // A null array means that no file is written at all; the last row's array is empty but not
        // null, and gives a file of zero bytes.
        QTest::newRow("arquivo ausente")
            << QByteArray() << QStringLiteral("A tabela teste não foi encontrada");
        QTest::newRow("lixo") << QByteArray(4096, '\x5a') << QStringLiteral("não é uma tabela válida");
        // SQLite takes a zero-byte file for a database without tables, so the complaint is about
        // the missing table and not about the file's format.
        QTest::newRow("vazio") << QByteArray("", 0) << QStringLiteral("não contém a tabela teste");
    }
    void arquivos_que_nao_sao_tabelas() {
        QFETCH(QByteArray, conteudo);
        QFETCH(QString, erro);
        QTemporaryDir pasta;
        if (!conteudo.isNull()) {
            QFile arquivo(pasta.filePath(QStringLiteral("teste.db")));
            // The file object ends with this block, which closes it and writes out its contents
            // before the table is opened.
            QVERIFY(arquivo.open(QIODevice::WriteOnly));
            arquivo.write(conteudo);
        }
        TabelaTeste aberta(pasta.path(), {senha_um});
        engine::Table& tabela = aberta.tabela;
        try {
            tabela.Open();
            QFAIL("a abertura deveria falhar");
        } catch (const engine::EngineError& falha) {
            QVERIFY2(QString::fromUtf8(falha.what()).contains(erro), falha.what());
        }
    }

    // A table file the disk damaged: the library's failure reaches the operator in Portuguese.
    void arquivo_danificado() {
        QTemporaryDir pasta;
        QString registros;
        // The 400 records with 100-letter names take more than 40,000 bytes, enough to spread the
        // table over many pages of 4096 bytes.
        for (int i = 0; i < 400; ++i)
            registros +=
                QStringLiteral("INSERT INTO teste VALUES ('%1', 1, %2, 'x');").arg(QString(100, u'l')).arg(i);
        grava_tabela(pasta.path(), QStringLiteral("CREATE TABLE teste (%1);").arg(colunas_certas) + registros,
                     {});
        QFile arquivo(pasta.filePath(QStringLiteral("teste.db")));
        QVERIFY(arquivo.open(QIODevice::ReadWrite));
        // The overwritten page covers bytes 8192 to 12287. This check makes sure it lies inside
        // the file, so the write damages existing data instead of extending the file.
        QVERIFY(arquivo.size() > 3 * 4096);
        arquivo.seek(2 * 4096); // the table's pages, past the file's header and its schema
        arquivo.write(QByteArray(4096, '\xa5'));
        arquivo.close();
        TabelaTeste aberta(pasta.path());
        try {
            // The damage may show when the table opens or only when a field is read, so both steps
            // are inside the try.
            aberta.tabela.Open();
            for (const auto& campo : aberta.tabela.Fields())
                campo->DisplayText();
            QFAIL("a leitura deveria falhar");
        } catch (const engine::EngineError& falha) {
            const QString texto = QString::fromUtf8(falha.what());
            QVERIFY2(texto.endsWith(QStringLiteral(": o arquivo está danificado.")), qPrintable(texto));
        }
    }

    // Fields read only from an open table; a failed re-open keeps the table closed and its fields
    // unreadable, and a successful one reads the file afresh.
    void fechar_e_reabrir() {
        QTemporaryDir pasta;
        grava_tabela(pasta.path(),
                     QStringLiteral("CREATE TABLE teste (%1); INSERT INTO teste VALUES ('antes', 1, 1, 'a');")
                         .arg(colunas_certas),
                     {});
        TabelaTeste aberta(pasta.path());
        engine::Table& tabela = aberta.tabela;
        tabela.Open();
        tabela.Open(); // opening an open table changes nothing
        QCOMPARE(tabela.FieldByName("nome").DisplayText(), "antes");
        tabela.Close();
        QVERIFY_THROWS_EXCEPTION(engine::EngineError, tabela.FieldByName("nome").DisplayText());

        // grava_tabela finds the existing file and updates it while the engine's table is closed.
        // Reading «depois» afterwards shows that no record was kept from the first opening.
        grava_tabela(pasta.path(), QStringLiteral("UPDATE teste SET nome = 'depois';"), {});
        tabela.Open();
        QCOMPARE(tabela.FieldByName("nome").DisplayText(), "depois");
        tabela.Close();

        // With the file gone, opening must throw, and the table must not go back to the active
        // state it had before.
        QFile::remove(pasta.filePath(QStringLiteral("teste.db")));
        QVERIFY_THROWS_EXCEPTION(engine::EngineError, tabela.Open());
        QVERIFY(!tabela.Active());
    }

    // A database with no folder stands for the working directory.
    void banco_sem_pasta_e_a_pasta_de_trabalho() {
        QTemporaryDir pasta;
        grava_tabela(pasta.path(),
                     QStringLiteral("CREATE TABLE teste (%1); INSERT INTO teste VALUES ('aqui', 1, 1, 'a');")
                         .arg(colunas_certas),
                     {});
        const QString anterior = QDir::currentPath();
        // The folder is changed before opening because the database is given none and takes the
        // working directory at that point.
        QVERIFY(QDir::setCurrent(pasta.path()));
        engine::Session sessao("slocal");
        engine::Database banco(sessao, "dblocal");
        engine::Table tabela(banco, "teste", campos_teste);
        tabela.Open();
        // Put back before the checks, since a failing one would return and leave the process in
        // the temporary folder. The field stays readable although the working directory has
        // changed.
        QDir::setCurrent(anterior);
        QCOMPARE(tabela.FieldByName("nome").DisplayText(), "aqui");
        // Only the table was opened explicitly; the database and the session were opened along
        // with it.
        QVERIFY(banco.Connected());
        QVERIFY(sessao.Active());
    }

    void pasta_do_banco_inexistente() {
        engine::Session sessao("sessao");
        engine::Database banco(sessao, "dbdados");
        // Setting a missing folder is accepted; the error comes from Open. The database is opened
        // directly, as no table is needed to reach that check.
        banco.Directory("/nao/existe/dados");
        try {
            banco.Open();
            QFAIL("a abertura deveria falhar");
        } catch (const engine::EngineError& falha) {
            QCOMPARE(QString::fromUtf8(falha.what()),
                     QStringLiteral("A pasta do banco de dados «/nao/existe/dados» não existe."));
        }
        QVERIFY(!banco.Connected());
    }

    void sessao_aberta_nao_muda_de_tipo() {
        engine::Session sessao("sessao");
        // While the session is closed its type can be changed freely, even from Remote back to
        // Local.
        sessao.SessionType(engine::SessionKind::Remote);
        sessao.SessionType(engine::SessionKind::Local);
        sessao.Open();
        sessao.Open(); // opening an open session changes nothing
        QVERIFY(sessao.Active());
        // The refused change must leave the type as it was, Local; after Close the same change is
        // accepted.
        QVERIFY_THROWS_EXCEPTION(engine::EngineError, sessao.SessionType(engine::SessionKind::Remote));
        QCOMPARE(sessao.SessionType(), engine::SessionKind::Local);
        sessao.Close();
        sessao.SessionType(engine::SessionKind::Remote);
        QCOMPARE(sessao.SessionType(), engine::SessionKind::Remote);
    }
};

QTEST_GUILESS_MAIN(TesteMotorLocal)
#include "test_motor_local.moc"
