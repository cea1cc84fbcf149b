/*
 * Tests the notices of a backup's outcome at two levels. The first tests build destination states
 * by hand at fixed dates and pass them straight to the functions that find problems, decide on a
 * notice and foresee the next change. The later ones run the backup command inside this process
 * against a working and a broken installation, then look at what came out: the metrics file, mails
 * kept by an SMTP script, pings noted by an HTTP script, alerts in a real Prometheus. Those runs
 * share one temporary settings folder, so a test writes the settings it needs before its first
 * run. Helper processes belong to local objects and end with the test that started them.
 */
#include "apoio/arvore.h"
#include "apoio/cli_no_processo.h"
#include "apoio/porta_livre.h"
#include "apoio/servidor_mudo.h"
#include "apoio/tabela_path.h"
#include "decisao_avisos.h"
#include "metricas_prometheus.h"
#include "situacao_avisos.h"
#include "store/backup_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>

// Lets a BackupStatus travel inside a QVariant, which the data-driven test needs: its table has a
// column of this type and QFETCH reads it back.
Q_DECLARE_METATYPE(platform::BackupStatus)

namespace {

// The run is made one minute long and its folder takes the day it ended: an end on 03/01/2027 at
// 09:00 gives a start at 08:59 and the folder /backups/03.01.2027. The file and byte counts are
// fixed filler, the same for failed entries too.
platform::JournalEntry linha(platform::JournalOutcome resultado, const QDateTime& fim,
                             const std::string& nota = {}) {
    platform::JournalEntry entrada;
    entrada.start = fim.addSecs(-60).toSecsSinceEpoch();
    entrada.end = fim.toSecsSinceEpoch();
    entrada.outcome = resultado;
    entrada.folder = "/backups/" + fim.toString(QStringLiteral("dd.MM.yyyy")).toStdString();
    entrada.note = nota;
    entrada.files_copied = 3;
    entrada.bytes_copied = 4096;
    return entrada;
}

// A destination whose newest complete backup ended at `feito`, its last attempt being that one.
platform::BackupStatus em_dia(const QDateTime& feito) {
    // Whatever is not set here keeps its default, so the state carries no verification, restore
    // test or external copy; the rows that need one add it afterwards.
    platform::BackupStatus estado;
    estado.newest = feito.toString(QStringLiteral("dd.MM.yyyy")).toStdString();
    estado.newest_entry = linha(platform::JournalOutcome::Complete, feito);
    estado.last_attempt = estado.newest_entry;
    return estado;
}

// Order is kept, so comparing the result also checks that the gravest problem comes first.
QStringList chaves(const std::vector<Problema>& problemas) {
    QStringList lista;
    for (const Problema& problema : problemas)
        lista << problema.chave;
    return lista;
}

// GB_APOIO has to expand to a string literal, since QStringLiteral works on nothing else.
const QString kScripts = QStringLiteral(GB_APOIO);

// A throwaway server of the tests' own scripts: started with its arguments, it prints its port on
// its first line. Ended with the test.
class Servidor {
public:
    // The first line of the script's standard input is `entrada`. A password handed over this way
    // stays off the script's command line, where Vigia would find it and blame the run under test.
    // The port stays 0 when the script prints nothing within 15 seconds or prints no number, so
    // callers check that it is above 0 before using it.
    Servidor(const QString& script, const QStringList& argumentos, const QByteArray& entrada = {}) {
        // The script's errors go to the test's own output, and its standard output is left holding
        // just the port line.
        processo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        processo.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{kScripts + u'/' + script} + argumentos);
        processo.write(entrada + '\n');
        processo.closeWriteChannel();
        if (processo.waitForReadyRead(15000))
            porta = processo.readLine().trimmed().toInt();
    }
    ~Servidor() {
        // The wait after the kill reaps the child, so that QProcess is not destroyed with its
        // process still running.
        processo.kill();
        processo.waitForFinished();
    }
    int porta = 0;

private:
    QProcess processo;
};

// Whatever a process of this machine has on its command line or in its environment that holds
// `segredo`, looked at over and over while a run goes on; and whether a program named `programa`
// was seen running meanwhile.
class Vigia {
public:
    // Watching starts with construction, so the object has to exist before the run it observes.
    // The thread is started by the last initializer, when the texts it searches for are already in
    // place.
    Vigia(QByteArray segredo, QByteArray programa)
        : segredo_(std::move(segredo)), programa_(std::move(programa)), fio_([this] { vigia(); }) {}
    ~Vigia() { para(); }
    void para() {
        // Can be called twice: the test calls it to read the results and the destructor calls it
        // again, when the joined thread is no longer joinable. A pass over /proc that has begun is
        // finished before the join returns.
        fim_ = true;
        if (fio_.joinable())
            fio_.join();
    }
    // Written by the watching thread without a lock, like the flag below, so both are read after
    // para() has joined it. A process that keeps the secret through several passes is listed once
    // for each.
    QStringList achados;
    bool viu_programa = false;

private:
    void vigia() {
        // There is no pause between passes, because a program that lives for a fraction of a
        // second could otherwise come and go unseen.
        while (!fim_) {
            for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                // Process folders are the ones named by a number; this also passes over "." and
                // "..", which the listing includes.
                if (!pid.front().isDigit())
                    continue;
                for (const char* parte : {"cmdline", "environ"}) {
                    QFile arquivo(QStringLiteral("/proc/%1/%2").arg(pid, QLatin1String(parte)));
                    // A process may have ended since the listing, and the environment of another
                    // account's process cannot be opened; either one is passed over, not counted
                    // as a failure.
                    if (!arquivo.open(QIODevice::ReadOnly))
                        continue;
                    const QByteArray texto = arquivo.readAll();
                    // Arguments and variables are separated by zero bytes in these files. The
                    // search is over raw bytes with a known length, so it goes past them to the
                    // end.
                    if (texto.contains(segredo_))
                        achados << QStringLiteral("/proc/%1/%2").arg(pid, QLatin1String(parte));
                    // The program's name counts on a command line alone; a variable that happens
                    // to mention it does not prove that it ran.
                    if (qstrcmp(parte, "cmdline") == 0 && texto.contains(programa_))
                        viu_programa = true;
                }
            }
        }
    }
    QByteArray segredo_;
    QByteArray programa_;
    std::atomic<bool> fim_{false};
    // Kept as the last member: members are initialised in the order declared, and the thread uses
    // the texts and the end flag from its first moment.
    std::thread fio_;
};

// An e-mail the SMTP server kept: its subject and its text, decoded.
struct Mensagem {
    QString assunto;
    QString texto;
};

// Messages come in the order of their file names, which the tests take as the order of arrival.
// Python undoes the encoding of the subject and of the first text/plain part, so that accented
// Portuguese can be compared as it was written.
QList<Mensagem> mensagens(const QString& caixa) {
    QList<Mensagem> lidas;
    for (const QString& nome : QDir(caixa).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
        QProcess python;
        python.start(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import email, email.header, sys\n"
                            "m = email.message_from_binary_file(open(sys.argv[1], 'rb'))\n"
                            "print(email.header.make_header(email.header.decode_header(m['Subject'])))\n"
                            "print(next(p for p in m.walk() if p.get_content_type() == 'text/plain')"
                            ".get_payload(decode=True).decode())"),
             QDir(caixa).filePath(nome)});
        python.waitForFinished();
        const QString saida = QString::fromUtf8(python.readAllStandardOutput());
        // The script prints the subject on the first line and the text after it:
        // "Assunto\numa\nduas\n" gives "Assunto" and "uma\nduas". A message Python could not read
        // still adds an entry, with empty fields, so the number of mails stays right.
        lidas.append({saida.section(u'\n', 0, 0), saida.section(u'\n', 1).trimmed()});
    }
    return lidas;
}

// A program of Debian's run as a throwaway server; ended with the test.
class Programa {
public:
    Programa(const QString& programa, const QStringList& argumentos) {
        // Unlike Servidor, this does not wait for the program to be ready; whoever uses it has to
        // ask until it answers.
        processo.setProcessChannelMode(QProcess::MergedChannels);
        processo.start(programa, argumentos);
    }
    ~Programa() {
        // SIGTERM gives the program five seconds to close its files by itself, and a kill follows
        // if it has not. The last wait reaps it in that second case and has nothing left to do in
        // the first.
        processo.terminate();
        if (!processo.waitForFinished(5000))
            processo.kill();
        processo.waitForFinished();
    }
    QByteArray saida() { return processo.readAll(); }

private:
    QProcess processo;
};

// What Prometheus' HTTP API answers at `caminho`: its "data" member.
QJsonValue pergunta(int porta, const QString& caminho) {
    // With -f an HTTP error leaves the output empty instead of an error page, and -m 5 keeps a
    // server that hangs from holding the test.
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-fsS"), QStringLiteral("-m"), QStringLiteral("5"),
                                        QStringLiteral("http://127.0.0.1:%1%2").arg(porta).arg(caminho)});
    curl.waitForFinished();
    // Empty or broken output becomes a null document, whose members read as undefined and then as
    // empty arrays or objects. A server that is still starting therefore looks like one without
    // results, which is what lets the tests ask again and again.
    return QJsonDocument::fromJson(curl.readAllStandardOutput()).object().value(QStringLiteral("data"));
}

// The state of the alert `nome` in Prometheus ("firing", "pending"), empty when it is not active.
QString alerta(int porta, const QString& nome) {
    // A server that does not answer gives the same empty text as an inactive alert, so an empty
    // result means something only once Prometheus is known to be answering.
    for (const QJsonValue& ativo : pergunta(porta, QStringLiteral("/api/v1/alerts"))
                                       .toObject()
                                       .value(QStringLiteral("alerts"))
                                       .toArray())
        if (ativo[QStringLiteral("labels")][QStringLiteral("alertname")].toString() == nome)
            return ativo[QStringLiteral("state")].toString();
    return {};
}

// A file not yet created counts as no lines, and the newline that ends the last record adds no
// empty one.
QStringList linhas_de(const QString& caminho) {
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(arquivo.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

// How a run's end reaches people: which problems a destination's state shows, when a notice goes
// out (a problem new, gone or a day older; never an ordinary success), and the real carriers of
// it: Apprise to an SMTP server, Healthchecks pings to an HTTP server, and the metrics file
// Prometheus' node exporter reads.
class TesteAvisos : public QObject {
    Q_OBJECT

    QString pasta_inicial;
    // Holds both installations and the data folder they share; removed with everything in it when
    // the test object goes.
    QTemporaryDir trabalho;
    QString boa;  // an installation whose backup works
    QString ruim; // one whose data folder is gone: its backup fails
    // Stands in for the system's settings folder, and also holds the Apprise configuration.
    QTemporaryDir configuracao;
    // Holds two files, which is where the 2 in the metrics and the "2 arquivos copiados" of the
    // ping come from.
    QString origem;

    int versao_da_configuracao = 0;

    // Writes the system's settings file the runs read, each time with another modification time:
    // the settings are read again only where it changed.
    void configura(const QByteArray& avisos) {
        // The modification time is counted up from a fixed base, 1600000001 at the first call and
        // 1600000002 at the second. Two calls within the same second would otherwise leave equal
        // times, and the second settings could go unread.
        grava_arquivo(configuracao.filePath(QStringLiteral("gerenciador-backup/gerenciador-backup.ini")),
                      "[avisos]\n" + avisos, 1600000000 + ++versao_da_configuracao);
    }
    Execucao backup(const QString& instalacao, const QString& destino) {
        // No failure is staged on these operations: a run on `ruim` fails by itself, for want of
        // its data folder.
        OperacoesComFalhas operacoes;
        Execucao execucao = executa({QStringLiteral("backup"), QStringLiteral("--pasta"), instalacao,
                                     QStringLiteral("--destino"), destino, QStringLiteral("--configuracao"),
                                     configuracao.path()},
                                    operacoes);
        // The path is one setting for the whole process, and the command just ran in this process
        // with its own --configuracao; it is set again so that what follows reads the test's
        // folder whatever the run left.
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, configuracao.path());
        return execucao;
    }

private Q_SLOTS:
    void initTestCase() {
        pasta_inicial = QDir::currentPath();
        origem = trabalho.filePath(QStringLiteral("dados"));
        grava_arquivo(origem + QStringLiteral("/clientes.dat"), "clientes");
        grava_arquivo(origem + QStringLiteral("/vendas/2026.dat"), "vendas");
        boa = trabalho.filePath(QStringLiteral("boa"));
        ruim = trabalho.filePath(QStringLiteral("ruim"));
        QDir().mkpath(boa);
        QDir().mkpath(ruim);
        cria_tabela_path(boa, {{"dados", origem.toStdString()}, {"local", true}});
        // The folder "sumiu" is never created, and that is what makes each backup of this
        // installation end with code 2.
        cria_tabela_path(
            ruim, {{"dados", trabalho.filePath(QStringLiteral("sumiu")).toStdString()}, {"local", true}});
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, configuracao.path());
    }
    void cleanupTestCase() {
        QDir::setCurrent(pasta_inicial);
        // Gives back the folder QSettings uses for system settings on Linux.
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("/etc/xdg"));
    }

    // Each row: the destination's state and the problems it shows, gravest first.
    void problemas_data() {
        QTest::addColumn<platform::BackupStatus>("estado");
        QTest::addColumn<bool>("com_copia_externa");
        QTest::addColumn<QStringList>("esperados");
        // Has to be the same moment as in problemas(): the table carries the states but not the
        // time they are judged at.
        const QDateTime agora(QDate(2027, 1, 4), QTime(9, 0));
        const QDateTime ontem = agora.addDays(-1);
        QTest::newRow("em dia") << em_dia(ontem) << false << QStringList{};
        // The complete backup is of 08:00 and the failed attempt of 09:00 the same day. The backup
        // is one day old, within the limit of two, so the failure shows alone.
        auto estado = em_dia(ontem.addSecs(-3600));
        estado.last_attempt = linha(platform::JournalOutcome::Failed, ontem, "O banco de dados não abriu.");
        QTest::newRow("falhou") << estado << false << QStringList{QStringLiteral("backup")};
        estado.last_attempt = linha(platform::JournalOutcome::Incomplete, ontem);
        QTest::newRow("incompleto") << estado << false << QStringList{QStringLiteral("backup")};
        QTest::newRow("três dias sem backup")
            << em_dia(agora.addDays(-3)) << false << QStringList{QStringLiteral("sem_backup")};
        estado = em_dia(agora.addDays(-3));
        estado.last_attempt = linha(platform::JournalOutcome::Failed, ontem);
        QTest::newRow("falhou e antigo")
            << estado << false << QStringList{QStringLiteral("backup"), QStringLiteral("sem_backup")};
        // Starts from an empty state so that nothing of the previous row leaks in. No backup is
        // known here either, yet the unreachable destination is the one problem expected, without
        // a "sem_backup" beside it.
        estado = {};
        estado.absent_disk = "/media/backup";
        QTest::newRow("disco desconectado") << estado << false << QStringList{QStringLiteral("destino")};
        estado = {};
        estado.folder_missing = true;
        QTest::newRow("pasta que não existe") << estado << false << QStringList{QStringLiteral("destino")};
        estado = em_dia(ontem);
        estado.last_verification =
            linha(platform::JournalOutcome::VerificationFound, ontem, "1 arquivo difere");
        QTest::newRow("verificação com defeitos")
            << estado << false << QStringList{QStringLiteral("verificacao")};
        estado = em_dia(ontem);
        estado.last_restore_test = linha(platform::JournalOutcome::RestoreTestFailed, ontem);
        QTest::newRow("teste falhou") << estado << false << QStringList{QStringLiteral("teste")};
        estado = em_dia(ontem);
        estado.last_offsite = linha(platform::JournalOutcome::OffsiteFailed, ontem);
        // The last copy that did arrive is two days old, under the limit of three, which separates
        // a failed sending from an external copy grown too old.
        estado.last_offsite_sent = linha(platform::JournalOutcome::OffsiteSent, agora.addDays(-2));
        QTest::newRow("envio falhou") << estado << true << QStringList{QStringLiteral("externa")};
        // A sending someone cancelled is no problem in itself while the last one that arrived is
        // recent enough.
        estado.last_offsite = linha(platform::JournalOutcome::OffsiteCancelled, ontem);
        QTest::newRow("envio cancelado") << estado << true << QStringList{};
        estado.last_offsite_sent = linha(platform::JournalOutcome::OffsiteSent, agora.addDays(-4));
        estado.last_offsite = estado.last_offsite_sent;
        QTest::newRow("cópia externa antiga")
            << estado << true << QStringList{QStringLiteral("sem_copia_externa")};
        // The same four-day-old sending as in the row above: without an external copy configured,
        // its age does not matter.
        QTest::newRow("sem cópia externa configurada") << estado << false << QStringList{};
        // No sending is on record at all, and the missing external copy still has to show, after
        // the missing backup.
        estado = em_dia(agora.addDays(-4));
        estado.last_attempt = linha(platform::JournalOutcome::Complete, agora.addDays(-4));
        QTest::newRow("nunca enviada, backup antigo")
            << estado << true
            << QStringList{QStringLiteral("sem_backup"), QStringLiteral("sem_copia_externa")};
    }
    void problemas() {
        QFETCH(platform::BackupStatus, estado);
        QFETCH(bool, com_copia_externa);
        QFETCH(QStringList, esperados);
        const QDateTime agora(QDate(2027, 1, 4), QTime(9, 0));
        // The limits are two days for the newest backup and three for the external copy, then
        // whether an external copy is configured.
        const auto achados = problemas_do_destino(estado, agora, {2, 3, com_copia_externa});
        QCOMPARE(chaves(achados), esperados);
        // Every problem needs both texts: the advice goes into the notice when it appears, and
        // `resolvido` into the one that says it is over.
        for (const Problema& problema : achados) {
            QVERIFY2(problema.texto.contains(QStringLiteral("O que fazer:")), qPrintable(problema.texto));
            QVERIFY(!problema.resolvido.isEmpty());
        }
    }

    // One destination over four days: a notice when the backup fails, none while it stays failed
    // that day, one the next day (with the problem that day brought), one when it works again,
    // none for an ordinary success.
    void quando_avisa() {
        // One memory goes through all the calls below, and each decision depends on what the
        // earlier ones left in it; moving or removing a call changes what the next should give.
        MemoriaDeAvisos memoria;
        const QDateTime dia1(QDate(2027, 1, 4), QTime(22, 0));
        auto falhou = em_dia(dia1.addDays(-1));
        falhou.last_attempt = linha(platform::JournalOutcome::Failed, dia1, "O banco de dados não abriu.");
        const auto avisa = [&](const platform::BackupStatus& estado, const QDateTime& agora) {
            return decide_aviso(memoria, problemas_do_destino(estado, agora, {2, 3, false}), agora,
                                QStringLiteral("loja-centro"));
        };

        QVERIFY(!avisa(em_dia(dia1.addDays(-1)), dia1.addSecs(-3600)));
        auto aviso = avisa(falhou, dia1);
        QVERIFY(aviso);
        QCOMPARE(aviso->titulo, QStringLiteral("Backup de loja-centro: o backup falhou"));
        QCOMPARE(aviso->gravidade, std::optional<Gravidade>(Gravidade::Grave));
        QVERIFY2(
            aviso->corpo.startsWith(QStringLiteral("O backup de 04/01/2027 às 22:00 falhou: O banco de dados "
                                                   "não abriu. O último backup completo é de 03/01/2027 às "
                                                   "22:00. O que fazer:")),
            qPrintable(aviso->corpo));
        // Fifty minutes later, at 22:50 of the same day.
        QVERIFY(!avisa(falhou, dia1.addSecs(3000)));

        // The next day: the failure again, and now two days without a complete backup, new.
        aviso = avisa(falhou, dia1.addDays(1).addSecs(-36000));
        // The call was for 05/01 at 12:00, ten hours short of a full day after the first notice,
        // and a notice is still due: what counts is the calendar day, not 24 hours. The last
        // complete backup, of 03/01, is by then two days old and brings the second problem.
        QVERIFY(aviso);
        QCOMPARE(aviso->titulo,
                 QStringLiteral("Backup de loja-centro: o backup falhou (e mais um problema)"));
        QVERIFY2(aviso->corpo.startsWith(QStringLiteral("Continua desde 04/01/2027 às 22:00. O backup de")),
                 qPrintable(aviso->corpo));
        QVERIFY2(aviso->corpo.contains(QStringLiteral("\n\nNenhum backup completo há 2 dias")),
                 qPrintable(aviso->corpo));
        // At 13:40 of that day both problems have already been told.
        QVERIFY(!avisa(falhou, dia1.addDays(1).addSecs(-30000)));

        // One success on 06/01 ends both problems, so a single notice carries a paragraph for
        // each, and it has no gravity because nothing is wrong any more.
        const QDateTime consertado = dia1.addDays(2);
        aviso = avisa(em_dia(consertado), consertado);
        QVERIFY(aviso);
        QCOMPARE(aviso->titulo, QStringLiteral("Backup de loja-centro: voltou a funcionar"));
        QCOMPARE(aviso->gravidade, std::nullopt);
        QCOMPARE(aviso->corpo,
                 QStringLiteral("Voltou a funcionar: O backup voltou a funcionar: o mais novo está "
                                "completo.\n\nVoltou a funcionar: Há de novo um backup completo "
                                "recente."));
        // Nothing is remembered once all is well, so the next success is silent and a later
        // failure would count as new.
        QVERIFY(memoria.empty());
        QVERIFY(!avisa(em_dia(consertado.addDays(1)), consertado.addDays(1)));
    }

    // The problem that time alone brings: the midnight a backup turns too old.
    void proxima_mudanca() {
        // Two calendar days from 04/01 give midnight of 06/01, just 26 hours after a backup made
        // at 22:00. A limit of 0 turns this change off, and a destination without any backup has
        // nothing to grow old.
        const QDateTime feito(QDate(2027, 1, 4), QTime(22, 0));
        QCOMPARE(proxima_mudanca_pelo_tempo(em_dia(feito), feito.addSecs(60), {2, 3, false}),
                 QDateTime(QDate(2027, 1, 6), QTime(0, 0)));
        QCOMPARE(proxima_mudanca_pelo_tempo(em_dia(feito), feito.addSecs(60), {0, 3, false}), QDateTime());
        QCOMPARE(proxima_mudanca_pelo_tempo({}, feito, {2, 3, true}), QDateTime());
    }

    // The metrics file passes Prometheus' own lint (names, HELP and TYPE lines), quotes a label
    // that holds quotes, and follows the runs: a failed backup keeps the last success's time.
    void metricas() {
        QTemporaryDir metricas;
        QTemporaryDir destinos;
        // The quotes are escaped once for the settings file, where the value reads Loja "Centro",
        // and must come out escaped again in the metric's label.
        configura("nome=\"Loja \\\"Centro\\\"\"\npasta_metricas=" + metricas.path().toUtf8() + "\n");
        QCOMPARE(backup(boa, destinos.path()).codigo, 0);
        const QString arquivo = metricas.filePath(QString::fromUtf8(kArquivoDeMetricas));
        // Qt's flags write the permissions as hexadecimal digits, so 0x0644 is rw-r--r--. Others
        // need to read the file, because the exporter may run under another account; the mask
        // drops Qt's separate owner digit.
        QCOMPARE(QFile::permissions(arquivo) & 0x0777, QFileDevice::Permissions(0x0644));
        QProcess promtool;
        promtool.setStandardInputFile(arquivo);
        promtool.start(QStringLiteral("promtool"), {QStringLiteral("check"), QStringLiteral("metrics")});
        QVERIFY(promtool.waitForFinished());
        QVERIFY2(promtool.exitCode() == 0, promtool.readAllStandardError().constData());
        QCOMPARE(promtool.readAll(), QByteArray());

        QFile lido(arquivo);
        QVERIFY(lido.open(QIODevice::ReadOnly));
        const QByteArray texto = lido.readAll();
        const QByteArray rotulos =
            "{instalacao=\"Loja \\\"Centro\\\"\",destino=\"" + destinos.path().toUtf8() + "\"}";
        // The newline before the name and the labels right after it tie the match to a sample
        // line; HELP and TYPE lines have other words before the name.
        for (const char* nome :
             {"gerenciador_backup_last_success_timestamp_seconds",
              "gerenciador_backup_last_attempt_timestamp_seconds", "gerenciador_backup_files",
              "gerenciador_backup_bytes", "gerenciador_backup_new_bytes",
              "gerenciador_backup_duration_seconds", "gerenciador_backup_destination_free_bytes",
              "gerenciador_backup_destination_size_bytes"})
            QVERIFY2(texto.contains("\n" + QByteArray(nome) + rotulos + ' '), nome);
        QVERIFY2(texto.contains("gerenciador_backup_last_attempt_ok" + rotulos + " 1\n"), texto.constData());
        QVERIFY2(texto.contains("gerenciador_backup_files" + rotulos + " 2\n"), texto.constData());
        const auto sucesso = [&](const QByteArray& metricas_lidas) {
            // The brace at the end passes over the HELP and TYPE lines, where a space follows the
            // name. The whole sample line is then compared as text, labels and value together.
            const qsizetype inicio =
                metricas_lidas.indexOf("gerenciador_backup_last_success_timestamp_seconds{");
            const QByteArray resto = metricas_lidas.mid(inicio);
            return resto.left(resto.indexOf('\n'));
        };

        // Same name and same destination as the good run, so this failure updates the same series
        // instead of adding another.
        QCOMPARE(backup(ruim, destinos.path()).codigo, 2);
        QFile depois(arquivo);
        QVERIFY(depois.open(QIODevice::ReadOnly));
        const QByteArray novo = depois.readAll();
        QVERIFY2(novo.contains("gerenciador_backup_last_attempt_ok" + rotulos + " 0\n"), novo.constData());
        QCOMPARE(sucesso(novo), sucesso(texto));
    }

    // Apprise carries the failure and the recovery to a real SMTP server, in Portuguese; a second
    // good backup sends nothing. The SMTP password, in Apprise's configuration file only, is on no
    // process's command line or environment while Apprise runs.
    void mensagem_por_apprise() {
        const QByteArray senha = "Senha-SMTP-7f3a9c";
        QTemporaryDir caixa;
        Servidor smtp(QStringLiteral("servidor_smtp.py"), {caixa.path(), QStringLiteral("loja")}, senha);
        QVERIFY(smtp.porta > 0);
        const QString lista = configuracao.filePath(QStringLiteral("apprise.conf"));
        grava_arquivo(lista, "mailto://loja:" + senha + "@127.0.0.1:" + QByteArray::number(smtp.porta) +
                                 "?from=backup@loja.example&to=dono@loja.example\n");
        // Readable by others, it is refused, and the refusal is noted.
        QFile::setPermissions(lista,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        configura("nome=Loja Centro\npasta_metricas=\napprise_config=" + lista.toUtf8() + "\n");
        QTemporaryDir destinos;
        QCOMPARE(backup(boa, destinos.path()).codigo, 0);
        Execucao execucao = backup(ruim, destinos.path());
        QVERIFY2(execucao.erro.contains(QStringLiteral("guarda senhas e precisa ser da conta")),
                 qPrintable(execucao.erro));
        // The refused notice has a line of its own in the history, after that of the backup it was
        // about.
        const auto historico = platform::BackupStoreView(destinos.path().toStdString()).ReadJournal().entries;
        QCOMPARE(historico.back().outcome, platform::JournalOutcome::NoticeFailed);
        QVERIFY(mensagens(caixa.path()).isEmpty());

        QFile::setPermissions(lista, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        Vigia vigia(senha, "apprise");
        // A second failure on the same day would normally be silent. Here the message is expected,
        // since the refused one never reached anybody.
        execucao = backup(ruim, destinos.path());
        vigia.para();
        QCOMPARE(execucao.codigo, 2);
        // Without this, an empty list of findings would prove nothing: the watcher might simply
        // never have seen Apprise running.
        QVERIFY(vigia.viu_programa);
        QCOMPARE(vigia.achados, QStringList());
        // Read without waiting, so the message has to be delivered before the backup command
        // returns.
        auto lidas = mensagens(caixa.path());
        QCOMPARE(lidas.size(), 1);
        QCOMPARE(lidas[0].assunto, QStringLiteral("Backup de Loja Centro: o backup falhou"));
        QVERIFY2(lidas[0].texto.startsWith(QStringLiteral("O backup de ")), qPrintable(lidas[0].texto));
        QVERIFY2(lidas[0].texto.contains(QStringLiteral("O que fazer: abra o Gerenciador de BACKUP")),
                 qPrintable(lidas[0].texto));

        QCOMPARE(backup(boa, destinos.path()).codigo, 0);
        lidas = mensagens(caixa.path());
        QCOMPARE(lidas.size(), 2);
        QCOMPARE(lidas[1].assunto, QStringLiteral("Backup de Loja Centro: voltou a funcionar"));
        QCOMPARE(
            lidas[1].texto,
            QStringLiteral("Voltou a funcionar: O backup voltou a funcionar: o mais novo está completo."));
        QCOMPARE(backup(boa, destinos.path()).codigo, 0);
        QCOMPARE(mensagens(caixa.path()).size(), 2);
    }

    // The head office's pings: the start and the end of each backup, in order, the end saying how
    // it went; a server that never answers holds the backup at most five seconds, never fails it,
    // and the history says the ping was not delivered.
    void pings() {
        QTemporaryDir registro;
        const QString recebidos = registro.filePath(QStringLiteral("pings"));
        Servidor servidor(QStringLiteral("servidor_pings.py"), {recebidos});
        QVERIFY(servidor.porta > 0);
        const QByteArray endereco =
            "http://127.0.0.1:" + QByteArray::number(servidor.porta) + "/ping/5f1c-loja";
        configura("pasta_metricas=\nping=" + endereco + "\n");
        QTemporaryDir destinos;
        QCOMPARE(backup(boa, destinos.path()).codigo, 0);
        QCOMPARE(backup(ruim, destinos.path()).codigo, 2);
        // The script notes one line per ping: the path, a tab and the body. Two runs give four
        // lines, and a start ping has nothing after its tab.
        const QStringList linhas = linhas_de(recebidos);
        QCOMPARE(linhas.size(), 4);
        QCOMPARE(linhas[0], QStringLiteral("/ping/5f1c-loja/start\t"));
        QVERIFY2(linhas[1].startsWith(QStringLiteral("/ping/5f1c-loja\tBackup completo em ")),
                 qPrintable(linhas[1]));
        QVERIFY2(linhas[1].contains(QStringLiteral("2 arquivos copiados")), qPrintable(linhas[1]));
        QCOMPARE(linhas[2], QStringLiteral("/ping/5f1c-loja/start\t"));
        QVERIFY2(linhas[3].startsWith(QStringLiteral("/ping/5f1c-loja/fail\tBackup falhou em ")),
                 qPrintable(linhas[3]));

        const int porta = porta_livre();
        const ServidorMudo mudo(porta);
        configura("pasta_metricas=\nping=http://127.0.0.1:" + QByteArray::number(porta) +
                  "/ping/5f1c-loja\n");
        QElapsedTimer relogio;
        relogio.start();
        const Execucao execucao = backup(boa, destinos.path());
        const qint64 levou = relogio.elapsed();
        QVERIFY2(execucao.codigo == 0, qPrintable(execucao.erro));
        // The time covers the whole run, start and end pings included: five seconds for both
        // together and a margin for the backup itself. Waiting five seconds for each ping would
        // take ten and fail here.
        QVERIFY2(levou < 6500, qPrintable(QString::number(levou)));
        const auto historico = platform::BackupStoreView(destinos.path().toStdString()).ReadJournal().entries;
        QVERIFY2(historico.back().outcome == platform::JournalOutcome::NoticeFailed,
                 qPrintable(QString::number(levou) + u' ' + execucao.erro));
        QVERIFY2(QString::fromStdString(historico.back().note).startsWith(QStringLiteral("ping: ")),
                 historico.back().note.c_str());
        // The part of the address that identifies the installation stays out of the history.
        QVERIFY(!QString::fromStdString(historico.back().note).contains(QStringLiteral("5f1c")));
    }

    // Debian's node exporter reads the metrics file and Debian's Prometheus, with the shipped rules
    // (the 26 hours cut to 20 seconds, the hold to none), fires "no complete backup" once a failed
    // backup follows a good one that is too old, and clears it after the next good one.
    void alerta_no_prometheus() {
        QTemporaryDir pasta;
        const QString metricas = pasta.filePath(QStringLiteral("textfile"));
        QDir().mkpath(metricas);
        configura("pasta_metricas=" + metricas.toUtf8() + "\n");
        QTemporaryDir destinos;
        QCOMPARE(backup(boa, destinos.path()).codigo, 0);
        // Started after the backup ended, so the age Prometheus computes is never less than this
        // clock shows.
        QElapsedTimer desde_o_backup;
        desde_o_backup.start();

        QFile modelo(QStringLiteral(GB_REGRAS));
        QVERIFY(modelo.open(QIODevice::ReadOnly));
        QByteArray regras = modelo.readAll();
        // If the shipped rule were worded differently, the replacement below would change nothing
        // and the alert would keep its 26 hours; this fails at once instead of after a long wait.
        QVERIFY(regras.contains("> 26 * 3600"));
        regras.replace("> 26 * 3600", "> 20").replace("for: 15m", "for: 0s");
        const QString arquivo_de_regras = pasta.filePath(QStringLiteral("regras.yml"));
        grava_arquivo(arquivo_de_regras, regras);
        const int exportador = porta_livre();
        const int prometheus = porta_livre();
        grava_arquivo(
            pasta.filePath(QStringLiteral("prometheus.yml")),
            "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\nrule_files:\n  - " +
                arquivo_de_regras.toUtf8() +
                "\nscrape_configs:\n  - job_name: loja\n    static_configs:\n      - targets: ['127.0.0.1:" +
                QByteArray::number(exportador) + "']\n");
        // With the default collectors off, the exporter serves the metrics folder without the
        // machine's own figures. Both programs are declared after `pasta`, so they end before
        // their folder is removed.
        Programa node_exporter(QStringLiteral("/usr/bin/prometheus-node-exporter"),
                               {QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(exportador),
                                QStringLiteral("--collector.disable-defaults"),
                                QStringLiteral("--collector.textfile"),
                                QStringLiteral("--collector.textfile.directory=") + metricas});
        Programa servidor(
            QStringLiteral("/usr/bin/prometheus"),
            {QStringLiteral("--config.file=") + pasta.filePath(QStringLiteral("prometheus.yml")),
             QStringLiteral("--storage.tsdb.path=") + pasta.filePath(QStringLiteral("dados")),
             QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(prometheus)});
        const QString consulta = QStringLiteral("/api/v1/query?query=gerenciador_backup_last_attempt_ok");
        // The first result proves the whole chain, from file to exporter to Prometheus, and gives
        // meaning to the empty alert state checked next.
        QTRY_VERIFY_WITH_TIMEOUT(
            !pergunta(prometheus, consulta)[QStringLiteral("result")].toArray().isEmpty(), 30000);
        const QString nome = QStringLiteral("GerenciadorBackupSemBackupCompleto");
        // If starting the programs took longer, the alert could rightly be active already and the
        // next check would fail for the wrong reason.
        QVERIFY(desde_o_backup.elapsed() < 19000);
        QCOMPARE(alerta(prometheus, nome), QString());

        // Waits until the good backup is past the 20 seconds: with 6 seconds gone, 15 more. The
        // maximum keeps the wait from being negative.
        QTest::qWait(static_cast<int>(std::max<qint64>(0, 21000 - desde_o_backup.elapsed())));
        QCOMPARE(backup(ruim, destinos.path()).codigo, 2);
        QTRY_COMPARE_WITH_TIMEOUT(alerta(prometheus, nome), QStringLiteral("firing"), 20000);
        QCOMPARE(backup(boa, destinos.path()).codigo, 0);
        // The new backup is itself too old 20 seconds later, so the cleared state is caught by
        // asking repeatedly, not by one look after a pause.
        QTRY_COMPARE_WITH_TIMEOUT(alerta(prometheus, nome), QString(), 20000);
    }
};

QTEST_MAIN(TesteAvisos)
#include "test_avisos.moc"
