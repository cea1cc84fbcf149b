/*
 * Runs the backup program inside the test process against a real PostgreSQL server and checks what
 * it leaves behind: files, checksum lists, history lines, messages, exit codes and databases. One
 * server, holding the database loja, and one installation folder are created before the first test
 * and shared by the rest. The program works from the current folder and from a pinned date, so
 * tests that change either rely on the per-test cleanup to put them back. Two helper threads work
 * beside a run: one polls /proc for child processes and calls back into the test, the other keeps
 * inserting sales. Both are joined by their destructors, so their scope decides when what they
 * recorded is final.
 */
#include "apoio/arvore.h"
#include "apoio/disco_de_teste.h"
#include "apoio/operacoes_com_falhas.h"
#include "apoio/servidor_postgres.h"
#include "apoio/tabela_path.h"
#include "cli.h"
#include "cliente_postgres.h"
#include "relogio.h"
#include "remote_connection.h"
#include "store/backup_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <csignal>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

struct Execucao {
    // Stays outside the codes the tests expect (0, 1 and 2), so a run that never filled it in
    // cannot pass for a result.
    int codigo = -1;
    QString saida;
    QString erro;
};

// Calls the program's entry point directly instead of starting a process. The programs it launches
// are therefore children of this test process, which is what lets filhos() and Vigia find them.
// The caller keeps hold of `cancelar` and may set it from another thread during the run.
Execucao executa(const QStringList& argumentos, platform::FileOperations& arquivos,
                 std::atomic<bool>& cancelar) {
    Execucao execucao;
    QTextStream saida(&execucao.saida);
    QTextStream erro(&execucao.erro);
    cli::Terminal terminal{saida, erro, false};
    // The program's own name goes first, as in argv, so the caller passes just the command and its
    // options.
    execucao.codigo = cli::programa(QStringList{QStringLiteral("gerenciador-backup-cli")} + argumentos,
                                    arquivos, terminal, cancelar);
    return execucao;
}

// For runs that need neither an injected failure nor a cancellation: both objects are fresh and
// live just for this call.
Execucao executa(const QStringList& argumentos) {
    OperacoesComFalhas operacoes;
    std::atomic<bool> cancelar{false};
    return executa(argumentos, operacoes, cancelar);
}

// Reads the outcome of the last history line in a destination folder, as text. A history with no
// entries gives an empty string, which matches none of the expected outcomes.
QString ultimo_resultado(const QString& pasta) {
    const auto historico = platform::BackupStoreView(pasta.toStdString()).ReadJournal();
    return historico.entries.empty()
               ? QString()
               : QString::fromUtf8(platform::OutcomeText(historico.entries.back().outcome));
}

// A file that cannot be opened reads as empty. filhos() and Vigia depend on this, because a
// process may end between being listed and being read.
QByteArray le(const QString& arquivo) {
    QFile lido(arquivo);
    return lido.open(QIODevice::ReadOnly) ? lido.readAll() : QByteArray();
}

// The processes this one started, as the system lists them now: id → program name.
std::map<pid_t, QString> filhos() {
    std::map<pid_t, QString> achados;
    const QString nosso = QString::number(::getpid());
    // Entries of /proc that are not processes are not filtered by name; they drop out below when
    // they have no readable stat file or their parent is another process.
    for (const QString& id : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QByteArray estado = le(QStringLiteral("/proc/%1/stat").arg(id));
        // The program name stands in parentheses and may itself contain spaces or ')', so the
        // fields are counted from the last ')' and not from the start of the line.
        const qsizetype fim_do_nome = estado.lastIndexOf(')');
        // Nothing was read, usually because the process has just ended.
        if (fim_do_nome < 0)
            continue;
        // Skipping ") " leaves the state as field 0 and the parent's id as field 1. For "42
        // (pg_dump) S 7 ..." the rest is "S 7 ...", so campos[1] is "7"; the name starts after '('
        // at index 3 and runs 11 - 3 - 1 = 7 characters, "pg_dump".
        const QList<QByteArray> campos = estado.mid(fim_do_nome + 2).split(' ');
        if (campos.size() > 1 && campos[1] == nosso.toLatin1())
            achados[id.toInt()] = QString::fromLatin1(
                estado.mid(estado.indexOf('(') + 1, fim_do_nome - estado.indexOf('(') - 1));
    }
    return achados;
}

// Watches, while it lives, every process this one starts: what each one's command line and
// environment hold, and which programs ran. `ao_ver` is told of each one, every time it is seen.
class Vigia {
public:
    // The thread starts inside the constructor, so watching has begun by the time the next
    // statement of the test runs. `ao_ver` is called on that thread: whatever it captures must be
    // atomic or locked, and must outlive this object.
    Vigia(QByteArray segredo, std::function<void(pid_t, const QString&)> ao_ver = {})
        : segredo_(std::move(segredo)), ao_ver_(std::move(ao_ver)), linha_([this] { vigia(); }) {}
    // Joining here means that once the scope closes no further callback can come, and the test may
    // read what the callback wrote.
    ~Vigia() {
        parar_ = true;
        linha_.join();
    }
    // Returns a copy taken under the lock, since the watching thread may still be inserting.
    std::set<QString> vistos() const {
        const std::lock_guard trava(trava_);
        return vistos_;
    }
    QStringList vazamentos() const {
        const std::lock_guard trava(trava_);
        return vazamentos_;
    }
    // Gives the id last recorded under that name, or 0 when no such program was seen. The id is
    // kept after the process ends, so a test can ask later whether it is gone.
    pid_t pid_de(const QString& nome) const {
        const std::lock_guard trava(trava_);
        const auto achado = pids_.find(nome);
        return achado == pids_.end() ? 0 : achado->second;
    }

private:
    void vigia() {
        while (!parar_) {
            for (const auto& [pid, nome] : filhos()) {
                // The two places where a password handed to a child would show up to other
                // programs: its arguments and its environment.
                for (const char* parte : {"cmdline", "environ"})
                    if (le(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(parte)))
                            .contains(segredo_)) {
                        const std::lock_guard trava(trava_);
                        // A leak is recorded at every sighting, so one process can appear several
                        // times. The tests compare against an empty list, where repeats make no
                        // difference.
                        vazamentos_ << QStringLiteral("%1 (%2)").arg(nome, QLatin1String(parte));
                    }
                {
                    const std::lock_guard trava(trava_);
                    vistos_.insert(nome);
                    pids_[nome] = pid;
                }
                // Called after the lock is released, so a callback may use this object's own
                // getters without deadlocking.
                if (ao_ver_)
                    ao_ver_(pid, nome);
            }
            // The watch is a poll: a short pause keeps it from taking a whole core while still
            // sampling a dump many times.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    QByteArray segredo_;
    std::function<void(pid_t, const QString&)> ao_ver_;
    std::atomic<bool> parar_{false};
    mutable std::mutex trava_;
    std::set<QString> vistos_;
    std::map<QString, pid_t> pids_;
    QStringList vazamentos_;
    // Must stay the last member. Members are initialised in declaration order, and the thread uses
    // the flag, the mutex and the containers as soon as it starts.
    std::thread linha_;
};

// A shop selling: each sale goes into two tables in one transaction, until stopped.
class Vendas {
public:
    // The connection is opened on the caller's thread, so a failed login throws here, before any
    // selling starts. After that the selling thread is the one that uses it.
    Vendas(const ServidorPostgres& servidor, const std::string& banco)
        : conexao_(login(servidor), banco), linha_([this] { vende(); }) {}
    ~Vendas() { para(); }
    // May be called more than once: the test stops the sales itself and the destructor calls it
    // again, when the thread is no longer joinable.
    void para() {
        parar_ = true;
        if (linha_.joinable())
            linha_.join();
    }
    std::uint64_t feitas() const { return feitas_; }
    // Tells a thread that stopped on an error from one that was asked to stop; without it, a
    // broken connection would look like a quiet shop.
    bool falhou() const { return falhou_; }

    // Static because the constructor needs it to build the connection, before the object exists in
    // full.
    static engine::RemoteLogin login(const ServidorPostgres& servidor) {
        engine::RemoteLogin login;
        login.address = "127.0.0.1";
        login.port = servidor.porta();
        login.user = servidor.usuario().toStdString();
        login.password = servidor.senha().toStdString();
        return login;
    }

private:
    void vende() {
        try {
            while (!parar_) {
                // A single statement, so PostgreSQL commits both inserts together or neither. The
                // second insert takes the id returned by the first, which gives every sale exactly
                // one item.
                conexao_.Rows(
                    "WITH venda AS (INSERT INTO a_vendas (total) VALUES (random() * 100) RETURNING id) "
                    "INSERT INTO z_itens (venda, qtd) SELECT id, 1 FROM venda");
                // Counted after the statement returns, so the number covers sales already
                // committed.
                ++feitas_;
            }
        } catch (const std::exception&) {
            // An exception that left the thread's function would end the whole test program, so it
            // becomes a flag for the test to check.
            falhou_ = true;
        }
    }

    // Declared before the thread, so that it is open when the thread starts and is destroyed after
    // it.
    engine::RemoteConnection conexao_;
    std::atomic<bool> parar_{false};
    std::atomic<std::uint64_t> feitas_{0};
    std::atomic<bool> falhou_{false};
    std::thread linha_;
};

// The tables whose rows are compared after a restore. The table segredo is left out: it has no
// rows, and serves the permission tests.
const QStringList tabelas{QStringLiteral("a_vendas"), QStringLiteral("m_grande"), QStringLiteral("produtos"),
                          QStringLiteral("z_itens")};

} // namespace

// A server installation's backups hold its database, dumped by pg_dump while the shop may keep
// working, and bring it back as a new database with pg_restore; the folder copy stays as it is.
class TesteBancoServidor : public QObject {
    Q_OBJECT

    QString pasta_inicial;
    // Optional so that the server starts in initTestCase and not when the test object is
    // constructed.
    std::optional<ServidorPostgres> servidor;
    QTemporaryDir instalacao;
    QTemporaryDir fonte;
    QString dados;

    // The rows of each table of a database as COPY writes them, sorted.
    QMap<QString, QList<QByteArray>> conteudo(const QString& banco) {
        // COPY promises no row order, and a restored table may return its rows in another one;
        // sorting makes equal contents compare equal.
        QMap<QString, QList<QByteArray>> linhas;
        for (const QString& tabela : tabelas) {
            QList<QByteArray> da_tabela =
                servidor->psql(banco, QStringLiteral("COPY %1 TO STDOUT").arg(tabela)).split('\n');
            std::sort(da_tabela.begin(), da_tabela.end());
            linhas[tabela] = da_tabela;
        }
        return linhas;
    }

    // The shop's account that may not read the table segredo; its password has what a password
    // file must escape.
    const QString senha_do_caixa = QStringLiteral("ca:ix\\a 1");
    // Writes an installation like the shared one, same server, database and data folder, but
    // logging in as caixa. It needs the server running and `dados` already set, so it cannot be
    // used before initTestCase has finished.
    void grava_tabela_do_caixa(const QString& pasta) {
        cria_tabela_path(pasta, {{"dados", dados.toStdString()},
                                 {"local", false},
                                 {"ipserver", std::string("127.0.0.1")},
                                 {"portabanco", std::to_string(servidor->porta())},
                                 {"banco", std::string("loja")},
                                 {"user", std::string("caixa")},
                                 {"pw", senha_do_caixa.toStdString()}});
    }

    // For queries that return a single number. toInt gives 0 for text that is not one, so an
    // unexpected answer shows up as a count of 0.
    int contagem(const QString& banco, const QString& consulta) {
        return servidor->psql(banco, consulta).trimmed().toInt();
    }

    // Lists every database of the server, the system's own included, in a fixed order, so that two
    // calls can be compared directly.
    QStringList bancos() {
        return QString::fromUtf8(servidor->psql(QStringLiteral("postgres"),
                                                QStringLiteral("SELECT datname FROM pg_database ORDER BY 1")))
            .split(u'\n', Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void initTestCase() {
        // Kept because the tests move the process into temporary folders that are deleted at the
        // end.
        pasta_inicial = QDir::currentPath();
        servidor.emplace();
        servidor->cria_banco(QStringLiteral("loja"));
        // A table big enough for the dump to take a moment, between the two tables each sale goes
        // into (the dump takes the tables in the order of their names); texts a dump must keep.
        servidor->psql(
            QStringLiteral("loja"),
            QStringLiteral("CREATE TABLE a_vendas (id serial PRIMARY KEY, total numeric);"
                           "CREATE TABLE z_itens (venda int PRIMARY KEY REFERENCES a_vendas, qtd int);"
                           "CREATE TABLE m_grande (id serial PRIMARY KEY, dados text);"
                           "INSERT INTO m_grande (dados) SELECT md5(g::text) || md5((g * 7)::text) "
                           "FROM generate_series(1, 400000) g;"
                           "CREATE TABLE produtos (id serial PRIMARY KEY, nome text, preco numeric);"
                           "INSERT INTO produtos (nome, preco) VALUES ('Café São João', 12.5), "
                           "(E'linha\\ncom\\ttab e \\\\ barra', NULL), ('açúcar 😀', 0);"
                           "WITH v AS (INSERT INTO a_vendas (total) SELECT g FROM generate_series(1, 50) g "
                           "RETURNING id) INSERT INTO z_itens SELECT id, 2 FROM v;"
                           // An account of the shop that may not read everything.
                           "CREATE ROLE caixa LOGIN PASSWORD 'ca:ix\\a 1';"
                           "GRANT SELECT ON a_vendas, z_itens, m_grande, produtos TO caixa;"
                           "GRANT SELECT ON ALL SEQUENCES IN SCHEMA public TO caixa;"
                           "CREATE TABLE segredo (x int);"));
        dados = fonte.filePath(QStringLiteral("dados"));
        QVERIFY(QDir().mkpath(dados + QStringLiteral("/vendas")));
        // The sizes are used later: 5000 + 70000 = 75000 bytes, which the history must show on top
        // of the dump's size.
        grava_arquivo(dados + QStringLiteral("/clientes.dat"), QByteArray(5000, 'c'));
        grava_arquivo(dados + QStringLiteral("/vendas/2021.dat"), QByteArray(70000, 'v'));
        servidor->grava_tabela_path(instalacao.path(), QStringLiteral("loja"), dados);
        // From here on the commands find the installation through the current folder; no option
        // names it.
        QVERIFY(QDir::setCurrent(instalacao.path()));
        // Pins today's date, so a backup's folder is always 05.03.2021 unless a test moves the
        // date.
        fixa_hoje(QDate(2021, 3, 5));
    }
    // Runs after each test and each data row, failed ones included. It undoes the move to another
    // installation folder and the advance to the next day, which would otherwise leak into the
    // following test.
    void cleanup() {
        QDir::setCurrent(instalacao.path());
        fixa_hoje(QDate(2021, 3, 5));
    }
    void cleanupTestCase() { QDir::setCurrent(pasta_inicial); }

    // The backup holds banco/<banco>.dump beside the data folder's copy, listed in the checksum
    // list that sha256sum reads; pg_restore reads it; the next day's dump is a copy of its own,
    // never a link, while the unchanged files are linked; and restored as a new database it has
    // the same rows as the installation's.
    void backup_guarda_o_banco_do_servidor() {
        QTemporaryDir destino;
        Execucao execucao = executa({QStringLiteral("backup"), QStringLiteral("--destino"), destino.path()});
        QVERIFY2(execucao.codigo == 0, qPrintable(execucao.erro));
        QVERIFY2(execucao.saida.contains(
                     QRegularExpression(QStringLiteral("3 arquivos copiados \\([^)]+\\), entre eles o banco "
                                                       "de dados do servidor \\([^)]+\\), e 0 "))),
                 qPrintable(execucao.saida));
        const QString dia = destino.filePath(QStringLiteral("05.03.2021"));
        const QString copia = dia + QStringLiteral("/banco/loja.dump");
        QVERIFY(QFileInfo(copia).size() > 0);
        // The history counts the dump among the files copied, with its bytes.
        const platform::JournalEntry linha =
            platform::BackupStoreView(destino.path().toStdString()).ReadJournal().entries.back();
        // Two files from the data folder plus the dump.
        QCOMPARE(linha.files_copied, std::uint64_t(3));
        QCOMPARE(linha.bytes_copied, std::uint64_t(75000 + QFileInfo(copia).size()));
        // Sorted because the comparison should not depend on the order the folders are walked in.
        // "banco/loja.dump" comes before "banco:" since '/' sorts before ':'.
        QStringList alem_dos_dados = diferencas(dados, dia);
        alem_dos_dados.sort();
        QCOMPARE(alem_dos_dados, QStringList({QStringLiteral("banco/loja.dump: só existe na cópia"),
                                              QStringLiteral("banco: só existe na cópia")}));

        QProcess soma;
        // The list holds paths relative to the day's folder, and sha256sum resolves them from its
        // working folder.
        soma.setWorkingDirectory(dia);
        soma.start(QStringLiteral("sha256sum"),
                   {QStringLiteral("-c"),
                    destino.filePath(QStringLiteral(".gerenciador-backup/05.03.2021/SHA256SUMS"))});
        QVERIFY(soma.waitForFinished(60000));
        const QString somas = QString::fromUtf8(soma.readAllStandardOutput());
        QCOMPARE(soma.exitCode(), 0);
        QVERIFY2(somas.contains(QStringLiteral("banco/loja.dump: OK")), qPrintable(somas));

        QProcess lista;
        lista.start(QString::fromStdString(programa_do_postgres("pg_restore")),
                    {QStringLiteral("--list"), copia});
        QVERIFY(lista.waitForFinished(60000));
        QCOMPARE(lista.exitCode(), 0);
        QVERIFY(QString::fromUtf8(lista.readAllStandardOutput())
                    .contains(QStringLiteral("TABLE DATA public a_vendas")));

        fixa_hoje(QDate(2021, 3, 6));
        execucao = executa({QStringLiteral("backup"), QStringLiteral("--destino"), destino.path()});
        QVERIFY2(execucao.codigo == 0, qPrintable(execucao.erro));
        const QString copia_seguinte = destino.filePath(QStringLiteral("06.03.2021/banco/loja.dump"));
        struct stat antes {};
        struct stat depois {};
        QCOMPARE(::stat(QFile::encodeName(copia).constData(), &antes), 0);
        QCOMPARE(::stat(QFile::encodeName(copia_seguinte).constData(), &depois), 0);
        // Different inodes show two separate files; the link count of 1 shows that no other name
        // shares the new dump.
        QVERIFY(antes.st_ino != depois.st_ino);
        QCOMPARE(depois.st_nlink, nlink_t(1));
        QCOMPARE(QFileInfo(destino.filePath(QStringLiteral("06.03.2021/clientes.dat"))).size(),
                 QFileInfo(dados + QStringLiteral("/clientes.dat")).size());
        struct stat ligado {};
        QCOMPARE(
            ::stat(QFile::encodeName(destino.filePath(QStringLiteral("06.03.2021/clientes.dat"))).constData(),
                   &ligado),
            0);
        // Two names for one file: the copy of the 5th and the copy of the 6th. A count of 1 would
        // mean the unchanged file had been copied again.
        QCOMPARE(ligado.st_nlink, nlink_t(2));
        // The date is written with slashes here and with dots in the restore below; the commands
        // take both.
        execucao = executa({QStringLiteral("verificar"), QStringLiteral("06/03/2021"),
                            QStringLiteral("--destino"), destino.path()});
        QVERIFY2(execucao.codigo == 0, qPrintable(execucao.erro + execucao.saida));

        execucao = executa({QStringLiteral("restaurar-banco"), QStringLiteral("05.03.2021"),
                            QStringLiteral("--para"), QStringLiteral("loja_de_volta"),
                            QStringLiteral("--destino"), destino.path()});
        QVERIFY2(execucao.codigo == 0, qPrintable(execucao.erro));
        // The restore leaves the installation on its old database and prints the command that
        // would switch it.
        QVERIFY2(
            execucao.saida.contains(QStringLiteral("gerenciador-backup-config definir banco=loja_de_volta")),
            qPrintable(execucao.saida));
        QCOMPARE(conteudo(QStringLiteral("loja_de_volta")), conteudo(QStringLiteral("loja")));
        // Messages end up on screens and in logs, so the password must not be in them, even when
        // all went well.
        QVERIFY(!execucao.saida.contains(servidor->senha()));
    }

    // The restore test of a server installation's backup restores its dump into a throwaway
    // database, counts each table's rows and drops it; a dump cut short (its checksum made to
    // match, as when the server wrote half of it) fails the test. No throwaway database stays.
    void teste_de_restauracao_do_banco() {
        QTemporaryDir destino;
        QCOMPARE(executa({QStringLiteral("backup"), QStringLiteral("--destino"), destino.path()}).codigo, 0);
        // Used after the successful test and after the failed one, since the throwaway database
        // has to go in both cases.
        const auto sem_bancos_de_teste = [this] {
            for (const QString& nome : bancos())
                if (nome.startsWith(QStringLiteral("loja_teste_")))
                    return false;
            return true;
        };
        Execucao teste =
            executa({QStringLiteral("testar-restauracao"), QStringLiteral("--destino"), destino.path()});
        QVERIFY2(teste.codigo == 0, qPrintable(teste.erro + teste.saida));
        // Five tables: the four in `tabelas` plus the empty segredo.
        QVERIFY2(teste.saida.contains(QStringLiteral(
                     "o banco de dados do servidor foi restaurado num banco de teste com 5 tabelas")),
                 qPrintable(teste.saida));
        QVERIFY2(teste.saida.contains(QStringLiteral("public.produtos: 3 linhas")), qPrintable(teste.saida));
        // Numbers are printed the Portuguese way, with a dot between thousands.
        QVERIFY2(teste.saida.contains(QStringLiteral("public.m_grande: 400.000 linhas")),
                 qPrintable(teste.saida));
        QVERIFY(sem_bancos_de_teste());

        const QString dia = destino.filePath(QStringLiteral("05.03.2021"));
        QFile copia(dia + QStringLiteral("/banco/loja.dump"));
        QVERIFY(copia.open(QIODevice::ReadWrite));
        // Cuts the archive in half, then recomputes its checksum. With the old checksum the
        // command could stop at the mismatch and never reach pg_restore, which is the part under
        // test.
        QVERIFY(copia.resize(copia.size() / 2));
        // Hashing reads from the current position, so it has to start at the beginning for the sum
        // to cover the whole file.
        copia.seek(0);
        const QByteArray soma = QCryptographicHash::hash(copia.readAll(), QCryptographicHash::Sha256).toHex();
        copia.close();
        const QString lista = destino.filePath(QStringLiteral(".gerenciador-backup/05.03.2021/SHA256SUMS"));
        QFile somas(lista);
        QVERIFY(somas.open(QIODevice::ReadOnly));
        QByteArray texto = somas.readAll();
        somas.close();
        // Each line of the list is 64 hexadecimal digits, two spaces and the path. The match
        // starts at the spaces, so the digits are the 64 characters before it.
        const qsizetype linha = texto.indexOf("  banco/loja.dump\n");
        // Also catches a missing line, where indexOf gives -1.
        QVERIFY(linha >= 64);
        // Replaces 64 characters by 64, so the other lines stay exactly as they were.
        texto.replace(linha - 64, 64, soma);
        QVERIFY(somas.open(QIODevice::WriteOnly | QIODevice::Truncate));
        somas.write(texto);
        somas.close();

        teste = executa({QStringLiteral("testar-restauracao"), QStringLiteral("--destino"), destino.path()});
        QCOMPARE(teste.codigo, 1);
        QVERIFY2(teste.erro.contains(
                     QStringLiteral("a cópia do banco de dados não pôde ser restaurada num banco de teste")),
                 qPrintable(teste.erro + teste.saida));
        QVERIFY(sem_bancos_de_teste());
    }

    // The dump is one snapshot: sales made while it runs, each into two tables at once, are in it
    // whole or not at all. No process the backup starts carries the password in its command line
    // or its environment.
    void copia_com_a_loja_trabalhando() {
        QTemporaryDir destino;
        std::atomic<std::uint64_t> vendas_no_inicio{0};
        std::atomic<std::uint64_t> vendas_no_fim{0};
        Vendas vendas(*servidor, "loja");
        // The dump must begin with sales already flowing. This also guarantees a count above zero,
        // which the callback below relies on.
        QTRY_VERIFY(vendas.feitas() > 10);
        Execucao execucao;
        {
            Vigia vigia(servidor->senha().toUtf8(), [&](pid_t, const QString& nome) {
                if (nome != u"pg_dump")
                    return;
                std::uint64_t zero = 0;
                // The exchange succeeds just while the value is still 0, so the first sighting of
                // pg_dump sets the starting count and later ones leave it alone. The line below
                // overwrites at each sighting and ends with the last. With 40 sales at the first
                // sighting and 95 at the last, the two hold 40 and 95.
                vendas_no_inicio.compare_exchange_strong(zero, vendas.feitas());
                vendas_no_fim = vendas.feitas();
            });
            execucao = executa({QStringLiteral("backup"), QStringLiteral("--destino"), destino.path()});
            // Without this the leak check could pass simply because no pg_dump was ever sampled.
            QVERIFY2(vigia.vistos().count(QStringLiteral("pg_dump")) == 1, "o pg_dump não foi visto");
            QCOMPARE(vigia.vazamentos(), QStringList());
        }
        // The shop stops before the restore, so the count of loja read at the end no longer moves.
        vendas.para();
        QVERIFY(!vendas.falhou());
        QVERIFY2(execucao.codigo == 0, qPrintable(execucao.erro));
        // If no sale was made while pg_dump ran, the comparisons below would prove nothing about a
        // snapshot.
        QVERIFY2(vendas_no_fim > vendas_no_inicio, "nenhuma venda enquanto o pg_dump rodava");

        QCOMPARE(executa({QStringLiteral("restaurar-banco"), QStringLiteral("05.03.2021"),
                          QStringLiteral("--para"), QStringLiteral("loja_instante"),
                          QStringLiteral("--destino"), destino.path()})
                     .codigo,
                 0);
        const QString restaurado = QStringLiteral("loja_instante");
        const int vendas_restauradas = contagem(restaurado, QStringLiteral("SELECT count(*) FROM a_vendas"));
        // Equal counts alone could hide one lost sale and one stray item; the join that follows
        // must give the same number too, which pairs every sale with its item.
        QCOMPARE(contagem(restaurado, QStringLiteral("SELECT count(*) FROM z_itens")), vendas_restauradas);
        QCOMPARE(
            contagem(restaurado, QStringLiteral("SELECT count(*) FROM a_vendas JOIN z_itens ON venda = id")),
            vendas_restauradas);
        // The live database has to be ahead: sales committed after the snapshot are in loja and
        // not in the dump.
        QVERIFY(vendas_restauradas <
                contagem(QStringLiteral("loja"), QStringLiteral("SELECT count(*) FROM a_vendas")));
    }

    // Cancel while the database is being dumped ends pg_dump at once; the backup is cancelled and
    // what was written stays in the staging folder, never under the dated name.
    void cancelar_durante_a_copia_do_banco() {
        QTemporaryDir destino;
        OperacoesComFalhas operacoes;
        std::atomic<bool> cancelar{false};
        // The staging folder carries the suffix .incompleto until the backup is complete.
        const QString parcial = destino.filePath(QStringLiteral("05.03.2021.incompleto/banco/loja.dump"));
        Execucao execucao;
        pid_t pg_dump = 0;
        {
            Vigia vigia(servidor->senha().toUtf8(), [&](pid_t, const QString& nome) {
                // Waits for bytes in the file as well as for the process, so the cancel lands in
                // the middle of the dump and not before it. It is set from the watching thread
                // while the backup runs on this one.
                if (nome == u"pg_dump" && QFileInfo(parcial).size() > 0)
                    cancelar = true;
            });
            execucao = executa({QStringLiteral("backup"), QStringLiteral("--destino"), destino.path()},
                               operacoes, cancelar);
            // Read while the watcher still exists; the id is needed after its scope has closed.
            pg_dump = vigia.pid_de(QStringLiteral("pg_dump"));
        }
        QVERIFY(cancelar);
        QCOMPARE(execucao.codigo, 1);
        QVERIFY(pg_dump > 0);
        // Signal 0 sends nothing and just asks whether the process exists. A process that ended
        // but was not waited for would still be found, so ESRCH means pg_dump was ended and also
        // reaped.
        QCOMPARE(::kill(pg_dump, 0), -1);
        QCOMPARE(errno, ESRCH);
        QVERIFY(filhos().empty());
        QVERIFY(QFileInfo(parcial).size() > 0);
        QVERIFY(!QFileInfo::exists(destino.filePath(QStringLiteral("05.03.2021"))));
        QCOMPARE(ultimo_resultado(destino.path()), QStringLiteral("cancelado"));
    }

    // A dump that cannot be made fails the backup with its cause in Portuguese and a history line;
    // the backup never takes its dated name without the database.
    void falha_da_copia_do_banco_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("servidor parado durante o backup")
            << QStringLiteral("parado") << QStringLiteral("o servidor de banco de dados deixou de responder");
        // The %1 stands for the server's port, which the test fills in for this row.
        QTest::newRow("usuário sem permissão de ler uma tabela")
            << QStringLiteral("caixa")
            << QStringLiteral(
                   "A cópia do banco de dados «loja» do servidor 127.0.0.1:%1 falhou: o usuário «caixa» não "
                   "tem permissão de ler todo o banco de dados (");
        QTest::newRow("disco de destino cheio durante a cópia do banco")
            << QStringLiteral("cheio") << QStringLiteral("O disco de destino ficou cheio.");
        QTest::newRow("pasta de dados com um item chamado banco")
            << QStringLiteral("banco")
            << QStringLiteral("tem um item chamado «banco», o nome que o backup usa para "
                              "a cópia do banco de dados do servidor");
    }
    void falha_da_copia_do_banco() {
        QFETCH(QString, caso);
        QFETCH(QString, mensagem);
        QTemporaryDir temporaria;
        QString destino = temporaria.path();
        QTemporaryDir outra;
        OperacoesComFalhas operacoes;
        // These two are declared outside the branches because the server and the mounted disk must
        // last until the run has been checked.
        std::optional<ServidorPostgres> proprio;
        std::optional<DiscoDeTeste> disco;
        QString senha = servidor->senha();
        if (caso == u"cheio") {
            // Room for the data folder's files, not for the database's dump.
            disco.emplace(DiscoDeTeste::Tipo::Tmpfs, 2);
            // Mounting may not be possible on the machine running the tests; the row is then
            // skipped with the reason instead of failing.
            if (!disco->montado())
                QSKIP(qPrintable(disco->motivo()));
            destino = disco->pasta();
            servidor->grava_tabela_path(outra.path(), QStringLiteral("loja"), dados);
        } else if (caso == u"parado") {
            // A server of its own, since this row stops it and the shared one has to keep serving
            // the other tests.
            proprio.emplace();
            proprio->cria_banco(QStringLiteral("loja"));
            proprio->grava_tabela_path(outra.path(), QStringLiteral("loja"), dados);
            // The hook stops the server from inside the backup run, so the failure happens after
            // the command has started and not before.
            operacoes.ao_sondar = [&](platform::DestinationTraits&) { proprio->para(); };
            senha = proprio->senha();
        } else if (caso == u"caixa") {
            grava_tabela_do_caixa(outra.path());
            mensagem = mensagem.arg(servidor->porta());
            // The check for a leaked password must look for the one this installation logs in
            // with.
            senha = senha_do_caixa;
        } else {
            // An empty folder named banco is enough: its name is the one the dump's folder needs
            // inside the backup.
            QVERIFY(QDir().mkpath(outra.filePath(QStringLiteral("dados/banco"))));
            servidor->grava_tabela_path(outra.path(), QStringLiteral("loja"),
                                        outra.filePath(QStringLiteral("dados")));
        }
        QVERIFY(QDir::setCurrent(outra.path()));
        std::atomic<bool> cancelar{false};
        const Execucao execucao =
            executa({QStringLiteral("backup"), QStringLiteral("--destino"), destino}, operacoes, cancelar);
        // A backup that fails ends with 2, while a cancelled one ends with 1.
        QCOMPARE(execucao.codigo, 2);
        QVERIFY2(execucao.erro.contains(mensagem), qPrintable(execucao.erro));
        QVERIFY(!execucao.erro.contains(senha));
        QCOMPARE(ultimo_resultado(destino), QStringLiteral("falhou"));
        QVERIFY(!QFileInfo::exists(destino + QStringLiteral("/05.03.2021")));
        // However the dump failed, no pg_dump may be left running or waiting to be reaped.
        QVERIFY(filhos().empty());
    }

    // Restore never touches an existing database and creates nothing when refused: a name in use,
    // a name that is not plain, a dump that no longer matches its checksum, a backup without one.
    void restauracao_recusada_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("banco que já existe")
            << QString() << QStringLiteral("loja")
            << QStringLiteral("O banco de dados «loja» já existe no servidor");
        QTest::newRow("nome com aspas e ponto e vírgula")
            << QString() << QStringLiteral("x\";DROP DATABASE loja;--")
            << QStringLiteral("não serve de nome para o banco novo");
        // libpq reads a database name containing '=' as a connection string, so such a name could
        // lead the client tools to another host.
        QTest::newRow("nome com opções de conexão")
            << QString() << QStringLiteral("dbname=loja host=outro") << QStringLiteral("não serve de nome");
        // In many regular expression dialects `$` also matches before a final line break, so this
        // row needs a check that covers the whole name.
        QTest::newRow("nome terminado numa quebra de linha")
            << QString() << QStringLiteral("novo\n") << QStringLiteral("não serve de nome");
        QTest::newRow("nome com um caractere de controle")
            << QString() << QStringLiteral("no\tvo") << QStringLiteral("não serve de nome");
        QTest::newRow("cópia do banco alterada")
            << QStringLiteral("alterada") << QStringLiteral("loja_alterada")
            << QStringLiteral("não confere com a lista de checksums do backup");
        QTest::newRow("usuário que não pode criar bancos")
            << QStringLiteral("caixa") << QStringLiteral("loja_do_caixa")
            << QStringLiteral("O usuário «caixa» não pode criar bancos de dados no servidor");
        QTest::newRow("pg_restore falha: o banco criado é apagado")
            << QStringLiteral("papel") << QStringLiteral("loja_sem_papel")
            << QStringLiteral(
                   "O banco «loja_sem_papel» que ela criou foi apagado; o banco «loja» não foi alterado.");
        QTest::newRow("backup sem cópia do banco")
            << QStringLiteral("sem cópia") << QStringLiteral("loja_nenhuma")
            << QStringLiteral("não tem uma cópia do banco de dados do servidor");
    }
    void restauracao_recusada() {
        QFETCH(QString, caso);
        QFETCH(QString, nome);
        QFETCH(QString, mensagem);
        QTemporaryDir destino;
        // A grant to an account that is gone by the time of the restore: pg_restore stops on it.
        if (caso == u"papel")
            servidor->psql(QStringLiteral("loja"),
                           QStringLiteral("CREATE ROLE temporario; GRANT SELECT ON produtos TO temporario;"));
        QCOMPARE(executa({QStringLiteral("backup"), QStringLiteral("--destino"), destino.path()}).codigo, 0);
        const QString copia = destino.filePath(QStringLiteral("05.03.2021/banco/loja.dump"));
        if (caso == u"papel") {
            // PostgreSQL refuses to drop a role that still holds privileges, so the grant is
            // revoked first. The dump keeps its GRANT to temporario, and the restore fails after
            // the new database has been created.
            servidor->psql(QStringLiteral("loja"),
                           QStringLiteral("REVOKE ALL ON produtos FROM temporario; DROP ROLE temporario;"));
        } else if (caso == u"alterada") {
            QFile arquivo(copia);
            QVERIFY(arquivo.open(QIODevice::ReadWrite));
            arquivo.seek(arquivo.size() / 2);
            // peek leaves the position where it was, so the write replaces this same byte. XOR
            // with 1 flips its lowest bit and always changes it, 0x41 to 0x40 for example; the
            // size stays the same and the checksum alone shows the change.
            const char byte = arquivo.peek(1).at(0);
            arquivo.write(QByteArray(1, static_cast<char>(byte ^ 1)));
        } else if (caso == u"sem cópia") {
            // A backup made before the database was dumped: its list names no dump.
            QVERIFY(QFile::remove(copia));
            QFile lista(destino.filePath(QStringLiteral(".gerenciador-backup/05.03.2021/SHA256SUMS")));
            QVERIFY(lista.open(QIODevice::ReadOnly));
            const QByteArray linhas = lista.readAll();
            lista.close();
            QList<QByteArray> mantidas;
            // The list ends in a line break, so the split leaves an empty last piece; it is kept,
            // and the join writes the final line break back.
            for (const QByteArray& linha : linhas.split('\n'))
                if (!linha.contains("banco/loja.dump"))
                    mantidas << linha;
            QVERIFY(lista.open(QIODevice::WriteOnly | QIODevice::Truncate));
            lista.write(mantidas.join('\n'));
        }
        QTemporaryDir do_caixa;
        // The switch comes after the backup because caixa cannot read segredo and could not have
        // made the dump itself.
        if (caso == u"caixa") {
            grava_tabela_do_caixa(do_caixa.path());
            QVERIFY(QDir::setCurrent(do_caixa.path()));
        }
        // Taken just before the command, through the server's own account, so the list is complete
        // whichever user the restore logs in as.
        const QStringList antes = bancos();
        const Execucao execucao =
            executa({QStringLiteral("restaurar-banco"), QStringLiteral("05.03.2021"),
                     QStringLiteral("--para"), nome, QStringLiteral("--destino"), destino.path()});
        QCOMPARE(execucao.codigo, 2);
        QVERIFY2(execucao.erro.contains(mensagem), qPrintable(execucao.erro));
        // Covers both kinds of refusal: the rows that create nothing, and the row where the
        // created database has to be dropped again.
        QCOMPARE(bancos(), antes);
    }

    // A client older than the server cannot read its database: said before pg_dump runs, with the
    // package that brings the right one.
    void versao_do_cliente_data() {
        QTest::addColumn<int>("servidor");
        QTest::addColumn<bool>("aceita");
        // Server versions are numbers: major times 10000 plus minor since version 10, so major 15
        // with minor 2 is 150002. A newer minor of the same major must be accepted.
        QTest::newRow("mesma versão")
            << versao_do_programa(programa_do_postgres("pg_dump")) * 10000 + 2 << true;
        // 90624 is 9.6.24, from the time when the version had three parts.
        QTest::newRow("servidor mais velho") << 90624 << true;
        QTest::newRow("servidor mais novo") << 990001 << false;
    }
    void versao_do_cliente() {
        // This name hides the member `servidor` inside the function; here it is a version number
        // and no server is contacted.
        QFETCH(int, servidor);
        QFETCH(bool, aceita);
        try {
            confere_versao(programa_do_postgres("pg_dump"), servidor);
            // Reached when nothing was thrown, so the row must be one that expects acceptance; the
            // handler below checks the opposite.
            QVERIFY(aceita);
        } catch (const std::runtime_error& erro) {
            QVERIFY2(!aceita, erro.what());
            // The major comes from the row's number: 990001 / 10000 = 99.
            QVERIFY2(QString::fromUtf8(erro.what()).contains(QStringLiteral("PostgreSQL 99, mais novo")),
                     erro.what());
            QVERIFY(QString::fromUtf8(erro.what()).contains(QStringLiteral("pacote postgresql-client-99")));
        }
    }

    // The settings tool's check says whether a backup could dump the database, and which tables
    // the installation's user cannot read.
    void verificar_da_ferramenta_data() {
        QTest::addColumn<bool>("caixa");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("usuário que lê tudo")
            << false << 0 << QStringLiteral("O backup pode copiar o banco de dados do servidor");
        QTest::newRow("usuário que não lê uma tabela")
            << true << 1
            << QStringLiteral("O usuário «caixa» não pode ler a tabela public.segredo do banco «loja»");
    }
    void verificar_da_ferramenta() {
        QFETCH(bool, caixa);
        QFETCH(int, codigo);
        QFETCH(QString, mensagem);
        QTemporaryDir pasta;
        if (caixa)
            grava_tabela_do_caixa(pasta.path());
        else
            servidor->grava_tabela_path(pasta.path(), QStringLiteral("loja"), dados);
        QProcess ferramenta;
        // The tool runs as a separate process and finds its installation in its own working
        // folder, so the test's current folder does not change.
        ferramenta.setWorkingDirectory(pasta.path());
        // GB_FERRAMENTA is a string literal defined by the build, holding the tool's path.
        ferramenta.start(QStringLiteral(GB_FERRAMENTA), {QStringLiteral("verificar")});
        QVERIFY(ferramenta.waitForFinished(60000));
        // Both channels are joined, since a row says what must be printed and not where.
        const QString tudo =
            QString::fromUtf8(ferramenta.readAllStandardOutput() + ferramenta.readAllStandardError());
        QVERIFY2(ferramenta.exitCode() == codigo, qPrintable(tudo));
        QVERIFY2(tudo.contains(mensagem), qPrintable(tudo));
    }
};

// Gives the tests a main with a QCoreApplication, so no display is needed. The class is declared
// in a .cpp file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TesteBancoServidor)
#include "test_banco_servidor.moc"
