/*
 * Runs the backup program in this process against real restic repositories and checks its output,
 * exit code, journal and the repository itself. A test writes the settings with configura, creates
 * the repository through ClienteRestic, and calls backup_do_dia, which makes the local backup and,
 * unless told otherwise, sends it off-site. The temporary folders, the password file and the
 * settings path are shared by all tests, while init rebuilds the data and empties the destination
 * before each one. Failures are provoked for real, with a wrong password, a read-only disk, a
 * server brought down or a cancel halfway, and the local backup must come out complete each time.
 */
#include "apoio/arvore.h"
#include "apoio/cli_no_processo.h"
#include "apoio/disco_de_teste.h"
#include "apoio/operacoes_com_falhas.h"
#include "apoio/porta_livre.h"
#include "apoio/servidor_ssh.h"
#include "apoio/tabela_path.h"
#include "cli.h"
#include "cliente_restic.h"
#include "relogio.h"
#include "store/backup_store.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The bytes a repository folder holds.
qint64 tamanho_de(const QString& pasta) {
    qint64 total = 0;
    // Hidden files count too. A folder that does not exist yet gives 0, which the watching threads
    // rely on, as they ask before restic has written anything.
    for (QDirIterator item(pasta, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         item.hasNext();) {
        item.next();
        total += item.fileInfo().size();
    }
    return total;
}

// Keeps just the lines about sending to the repository and its upkeep, in journal order, and
// leaves out those of the local backup. They are turned into text so that a failed comparison
// prints readable lists.
QStringList resultados_externos(const QString& destino) {
    QStringList resultados;
    for (const auto& entrada : platform::BackupStoreView(destino.toStdString()).ReadJournal().entries)
        if (entrada.Kind() == platform::JournalKind::OffsiteSending ||
            entrada.Kind() == platform::JournalKind::OffsiteUpkeep)
            resultados << QString::fromUtf8(platform::OutcomeText(entrada.outcome));
    return resultados;
}

// The journal must have at least one line, because back() of an empty list is undefined; the
// callers run a backup first. Returning by value matters: the list itself is a temporary that ends
// with the statement.
platform::JournalEntry ultima_linha(const QString& destino) {
    return platform::BackupStoreView(destino.toStdString()).ReadJournal().entries.back();
}

// Also the bytes looked for in the processes and in the journal by sftp_com_queda, so it must not
// be text that would turn up there for another reason.
const QByteArray senha = "senha-de-teste-0e5f9c";

} // namespace

// The off-site copy through restic, against real repositories: a folder, and one on an SFTP
// server the test starts.
class TesteExterno : public QObject {
    Q_OBJECT

    QString pasta_inicial;
    // Lives as long as the whole run and holds the data, the destination and the folder
    // repositories. That is why each test uses a repository name of its own and removes what an
    // earlier run of it left.
    QTemporaryDir trabalho;
    // Takes the place of the system's settings folder, so a real configuration on the machine is
    // neither read nor changed.
    QTemporaryDir configuracao;
    QString dados;
    QString destino;
    QString arquivo_senha;

    // Replaces the whole settings file, so nothing of the previous test's options remains. The
    // extra text goes at the end: plain keys still belong to [externo], and a text that starts
    // with a section header opens its own. A failed QVERIFY here leaves only this helper; the test
    // is marked as failed but its caller goes on.
    void configura(const QString& repositorio, const QByteArray& mais = {}) {
        QFile arquivo(configuracao.filePath(QStringLiteral("gerenciador-backup/gerenciador-backup.ini")));
        QVERIFY(arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate));
        arquivo.write("[externo]\nrepositorio=" + repositorio.toUtf8() +
                      "\narquivo_senha=" + arquivo_senha.toUtf8() + "\nverificar_a_cada_dias=0\n" + mais);
    }

    // Uses the same password file that configura gives the program, so the client made here and
    // the program open one and the same repository.
    RepositorioExterno repositorio(const QString& onde) const {
        return {onde.toStdString(), arquivo_senha.toStdString(), QSysInfo::machineHostName().toStdString()};
    }

    // Sets the day the program takes as today, which works because executa runs it in this
    // process. The day stays set afterwards, so later commands of the same test see it too.
    Execucao backup_do_dia(const QDate& dia) {
        fixa_hoje(dia);
        return executa({QStringLiteral("backup"), QStringLiteral("--destino"), destino});
    }

private Q_SLOTS:
    // Without restic the whole class is skipped. Otherwise it prepares once what all tests share:
    // the settings path, the password file, the current folder and the path table.
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("restic")).isEmpty())
            QSKIP("o restic não está instalado (pacote restic)");
        pasta_inicial = QDir::currentPath();
        QVERIFY(QDir().mkpath(configuracao.filePath(QStringLiteral("gerenciador-backup"))));
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, configuracao.path());
        arquivo_senha = trabalho.filePath(QStringLiteral("externo.senha"));
        QFile arquivo(arquivo_senha);
        QVERIFY(arquivo.open(QIODevice::WriteOnly));
        arquivo.write(senha + '\n');
        arquivo.close();
        // Owner only, as the program refuses a password file that other accounts can read; the row
        // "aberto" of recusas checks that refusal.
        QVERIFY(arquivo.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        // The path table is written in this same folder, with the data folder's place in it. The
        // command run as a separate process further down gets the same working folder.
        QVERIFY(QDir::setCurrent(trabalho.path()));
        cria_tabela_path(
            trabalho.path(),
            {{"dados", trabalho.filePath(QStringLiteral("dados")).toStdString()}, {"local", true}});
    }
    // Leaves the temporary folder before it is deleted and gives the settings back Qt's usual
    // system path.
    void cleanupTestCase() {
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("/etc/xdg"));
        QDir::setCurrent(pasta_inicial);
    }
    // Each test: a data folder of 50 files, an empty destination.
    void init() {
        dados = trabalho.filePath(QStringLiteral("dados"));
        destino = trabalho.filePath(QStringLiteral("backups"));
        QDir(dados).removeRecursively();
        QDir(destino).removeRecursively();
        QVERIFY(QDir().mkpath(destino));
        for (int i = 0; i < 50; ++i) {
            QByteArray conteudo(40000, '\0');
            // The bytes are the same on every run and differ between files: 251 is prime, so the
            // 50 files start with different bytes, 0 for the first and 7919 % 251 = 138 for the
            // second, and restic cannot store one file for all. The 64-bit factors are needed, as
            // 39,999 × 104,729 is over four thousand million, past what an int holds.
            for (int j = 0; j < conteudo.size(); ++j)
                conteudo[j] =
                    static_cast<char>((quint64(i) * 7919 + quint64(j) * 104729 + quint64(j) / 13) % 251);
            grava_arquivo(dados + QStringLiteral("/tabelas/t%1.dat").arg(i), conteudo);
        }
    }

    // A backup sent after it is made; the next day only what changed travels, and the closing
    // line says what the repository really grew by (the changed file compresses to almost
    // nothing: restic's own figure, before compression, would be its whole size); a day comes
    // back from the repository equal to the local backup; the keep rules hold; the list of
    // what the repository keeps has a header and the machine's time.
    void envio_diario_e_restauracao() {
        const QString repo = trabalho.filePath(QStringLiteral("repo-local"));
        QDir(repo).removeRecursively();
        // Two daily backups are kept, so the third day is the first on which something has to go.
        configura(repo, "manter_diarios=2\nmanter_mensais=0\n");
        // The repository has to exist beforehand: a sending to a folder without one is a failure,
        // as the row "vazio" of recusas shows.
        ClienteRestic(repositorio(repo)).inicia();

        QCOMPARE(backup_do_dia(QDate(2021, 3, 5)).codigo, 0);
        // Measured between the two sendings, so that the growth below belongs to the second day
        // alone.
        const qint64 primeiro = tamanho_de(repo);
        // 2 % of the files, one in fifty, changed the next day.
        grava_arquivo(dados + QStringLiteral("/tabelas/t7.dat"), QByteArray(40000, 'm'));
        const Execucao segundo = backup_do_dia(QDate(2021, 3, 6));
        QCOMPARE(segundo.codigo, 0);
        const qint64 crescimento = tamanho_de(repo) - primeiro;
        // The changed file is 40,000 bytes. The other 20,000 are room for what a snapshot adds
        // besides file contents; the 2,000,000 bytes of the whole data folder would not fit.
        QVERIFY2(crescimento < 40000 + 20000, qPrintable(QString::number(crescimento)));
        QVERIFY2(segundo.saida.contains(QStringLiteral(": 1 arquivo novo ou alterado, ")),
                 qPrintable(segundo.saida));
        QVERIFY2(segundo.saida.contains(
                     QStringLiteral("\nApagando da cópia externa os backups antigos (guardados: 2 dias)…\n")),
                 qPrintable(segundo.saida));
        // Takes the number and its unit out of the closing line, to set the program's claim
        // against the measured growth.
        const QRegularExpressionMatch dito =
            QRegularExpression(QStringLiteral("alterado, ([0-9.,]+) (bytes|KB) a mais no repositório\\."))
                .match(segundo.saida);
        QVERIFY2(dito.hasMatch(), qPrintable(segundo.saida));
        // The Brazilian locale reads "1.234,5" as 1234.5. KB counts as 1024 bytes, so the figure
        // can be compared with file sizes.
        const double medido = QLocale(QLocale::Portuguese, QLocale::Brazil).toDouble(dito.captured(1)) *
                              (dito.captured(2) == u"KB" ? 1024 : 1);
        // The claim must not exceed the real growth, and it must stay under 40,000, the size of
        // the file before compression.
        QVERIFY2(medido > 0 && medido <= crescimento && medido < 40000, qPrintable(segundo.saida));
        const platform::JournalEntry linha = ultima_linha(destino);
        QCOMPARE(QString::fromUtf8(platform::OutcomeText(linha.outcome)),
                 QString::fromUtf8(platform::OutcomeText(platform::JournalOutcome::OffsiteSent)));
        // In a line about a sending this counts what travelled, so it is the one changed file and
        // not the 50 of the backup.
        QCOMPARE(linha.files_copied, std::uint64_t{1});

        const QString volta = trabalho.filePath(QStringLiteral("de_volta"));
        // The restore refuses a folder that already exists, as the second try below shows, so an
        // old one has to go first.
        QDir(volta).removeRecursively();
        const Execucao restaurado = executa({QStringLiteral("externo"), QStringLiteral("restaurar"),
                                             QStringLiteral("06.03.2021"), QStringLiteral("--para"), volta});
        QVERIFY2(restaurado.codigo == 0, qPrintable(restaurado.erro));
        QCOMPARE(diferencas(destino + QStringLiteral("/06.03.2021"), volta), QStringList());
        QProcess soma;
        // The names in SHA256SUMS are relative, so running from the restored folder checks the
        // restored files against the list made for the local backup.
        soma.setWorkingDirectory(volta);
        soma.start(QStringLiteral("sha256sum"),
                   {QStringLiteral("-c"), QStringLiteral("--quiet"),
                    destino + QStringLiteral("/.gerenciador-backup/06.03.2021/SHA256SUMS")});
        QVERIFY(soma.waitForFinished());
        QCOMPARE(soma.exitCode(), 0);
        // Into a folder that is there already: refused.
        QCOMPARE(executa({QStringLiteral("externo"), QStringLiteral("restaurar"),
                          QStringLiteral("06.03.2021"), QStringLiteral("--para"), volta})
                     .codigo,
                 2);

        // The third sending applies the rule: of the 5th, 6th and 7th, the oldest leaves the
        // repository.
        QCOMPARE(backup_do_dia(QDate(2021, 3, 7)).codigo, 0);
        QStringList dias;
        for (const Instantaneo& guardado : ClienteRestic(repositorio(repo)).lista())
            dias << QString::fromStdString(guardado.backup);
        // The order is checked as well as the days: the list comes oldest first.
        QCOMPARE(dias, (QStringList{QStringLiteral("06.03.2021"), QStringLiteral("07.03.2021")}));
        const Execucao listados = executa({QStringLiteral("externo"), QStringLiteral("listar")});
        const QStringList listadas = listados.saida.split(u'\n', Qt::SkipEmptyParts);
        // One header and the two snapshots kept; the empty piece after the last line break was
        // dropped by the split.
        QCOMPARE(listadas.size(), 3);
        QCOMPARE(listadas[0], QStringLiteral("Backup      Momento do backup  Instantâneo"));
        QVERIFY2(listadas[2].startsWith(QStringLiteral("07.03.2021  07/03/2021 23:59   ")),
                 qPrintable(listados.saida));
        QCOMPARE(executa({QStringLiteral("externo"), QStringLiteral("verificar"), QStringLiteral("--destino"),
                          destino})
                     .codigo,
                 0);
    }

    // What keeps a sending from working never touches the local backup: it stays complete, the
    // history has a failed sending with the reason, the exit code says something is wrong.
    void recusas_data() {
        // The reason is looked for in the program's error text and in the note of the journal.
        // "{repo}" stands for the path, which is known only when the row runs.
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("senha errada")
            << QStringLiteral("senha") << QStringLiteral("a senha do repositório não confere");
        QTest::newRow("arquivo de senha aberto a todos")
            << QStringLiteral("aberto") << QStringLiteral("pode ser lido por outras contas");
        QTest::newRow("sem repositório")
            << QStringLiteral("vazio") << QStringLiteral("não há um repositório");
        // The repository on a disk of its own that is not plugged in: nothing is to be created.
        QTest::newRow("pasta do repositório sem o disco")
            << QStringLiteral("sem disco")
            << QStringLiteral("a pasta do repositório «{repo}» não existe (o disco da cópia externa está "
                              "conectado?)");
        // A disk that refuses writes is not a lock left by another run.
        QTest::newRow("repositório num disco só de leitura")
            << QStringLiteral("só leitura") << QStringLiteral("o repositório aceita só leitura");
    }
    // Prepares a working repository, spoils one thing, runs a backup and repairs the password file
    // before checking. The order matters: creating the repository needs the right password and a
    // disk that can be written, so the damage has to come after it.
    void recusas() {
        QFETCH(QString, caso);
        QFETCH(QString, motivo);
        // Filled only for the read-only row and destroyed at the end of it; the other rows need no
        // disk of their own.
        std::optional<DiscoDeTeste> disco;
        if (caso == u"só leitura") {
            disco.emplace(DiscoDeTeste::Tipo::Ext4, 64);
            if (!disco->montado())
                QSKIP(qPrintable(disco->motivo()));
        }
        // For "sem disco" the folder above the repository is missing as well, like a mount point
        // with no disk in it.
        const QString repo = disco                  ? disco->pasta() + QStringLiteral("/repo")
                             : caso == u"sem disco" ? trabalho.filePath(QStringLiteral("PENDRIVE/repo"))
                                                    : trabalho.filePath(QStringLiteral("repo-recusas"));
        motivo.replace(QStringLiteral("{repo}"), repo);
        QDir(repo).removeRecursively();
        configura(repo);
        // Three states: an empty folder, no folder at all, or a repository that was created
        // properly.
        if (caso == u"vazio")
            QVERIFY(QDir().mkpath(repo)); // a folder, with no repository in it
        else if (caso != u"sem disco")
            ClienteRestic(repositorio(repo)).inicia();
        if (disco)
            disco->somente_leitura();
        // A good copy of the password file, taken before the row changes the content or the
        // permissions. One left by an interrupted row is removed first, as QFile::copy does not
        // overwrite.
        const QString certa = arquivo_senha + QStringLiteral(".certa");
        QFile::remove(certa);
        QVERIFY(QFile::copy(arquivo_senha, certa));
        if (caso == u"senha") {
            QFile arquivo(arquivo_senha);
            QVERIFY(arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate));
            arquivo.write("outra\n");
        } else if (caso == u"aberto") {
            // The password is still right here; reading by others is the only thing wrong, so the
            // refusal must come from the permissions.
            QVERIFY(QFile::setPermissions(arquivo_senha,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        }
        const Execucao feito = backup_do_dia(QDate(2021, 3, 5));
        // Put back before the first check on the result, because a failing check returns from the
        // function and the next row would start with the spoiled file. QFile::rename does not
        // overwrite, so the old one goes first.
        QFile::remove(arquivo_senha);
        QVERIFY(QFile::rename(certa, arquivo_senha));
        QVERIFY(QFile::setPermissions(arquivo_senha, QFile::ReadOwner | QFile::WriteOwner));

        // The local backup worked, but the command still ends with 1, so whoever runs it from a
        // timer learns that the off-site copy is missing.
        QCOMPARE(feito.codigo, 1);
        QVERIFY2(feito.erro.contains(motivo), qPrintable(feito.erro));
        // No row may be blamed on a lock, nor send the operator off to create a repository, which
        // would be the wrong advice when the disk is simply not plugged in.
        QVERIFY2(!feito.erro.contains(QStringLiteral("travado")) &&
                     !feito.erro.contains(QStringLiteral("externo-iniciar")),
                 qPrintable(feito.erro));
        QVERIFY2(
            feito.erro.contains(QStringLiteral("está completo nesta máquina, mas a cópia externa falhou")),
            qPrintable(feito.erro));
        // A folder made here would fill the machine's own disk in place of the missing one.
        QVERIFY(!QFileInfo::exists(trabalho.filePath(QStringLiteral("PENDRIVE"))));
        // The backup in the destination is compared with the data itself, so a failed sending must
        // not have left out or changed a file.
        QCOMPARE(diferencas(dados, destino + QStringLiteral("/05.03.2021")), QStringList());
        QCOMPARE(
            resultados_externos(destino),
            QStringList{QString::fromUtf8(platform::OutcomeText(platform::JournalOutcome::OffsiteFailed))});
        const auto historico = platform::BackupStoreView(destino.toStdString()).ReadJournal().entries;
        // init emptied the destination, so the first line is the local backup, complete, and the
        // last one is the failed sending with its reason.
        QCOMPARE(platform::OutcomeText(historico.front().outcome), std::string("completo"));
        QVERIFY(QString::fromStdString(historico.back().note).contains(motivo));
    }

    // restic could not read a file of the backup but made the snapshot (its exit code 3): the
    // sending is told and recorded as incomplete, naming the file; the snapshot is listed as
    // incomplete, and bringing that day back from the repository says so.
    void envio_sem_um_arquivo_que_o_restic_nao_leu() {
        // Giving a file to another account and dropping capabilities both need the superuser.
        if (::geteuid() != 0)
            QSKIP("precisa do superusuário para tirar do restic a leitura de tudo");
        const QString repo = trabalho.filePath(QStringLiteral("repo-incompleto"));
        QDir(repo).removeRecursively();
        // The daily backup must not send by itself: it runs with full powers and restic would read
        // everything. The sending is made later through roda.
        configura(repo, "enviar_apos_backup=false\n");
        ClienteRestic(repositorio(repo)).inicia();
        const QString trancado = dados + QStringLiteral("/tabelas/trancado.dat");
        grava_arquivo(trancado, QByteArray("só de outra conta"));
        // With another owner and no permission bits, even the superuser reads the file only
        // through a capability. The backup still has it; the restic started below does not. The
        // test counts on the backup's copy keeping the owner and the mode.
        QVERIFY(::chown(QFile::encodeName(trancado).constData(), 65534, 65534) == 0);
        QVERIFY(::chmod(QFile::encodeName(trancado).constData(), 0) == 0);
        QCOMPARE(backup_do_dia(QDate(2021, 3, 5)).codigo, 0);

        // restic as the superuser without the power to read what others keep to themselves.
        const auto roda = [&](const QStringList& argumentos) {
            // A separate process, since the limits would otherwise stay on the test itself. With
            // both powers out of the bounding set, neither the program nor the restic it starts
            // can regain them.
            QProcess cli;
            cli.setWorkingDirectory(trabalho.path());
            // The settings path set with QSettings belongs to this process alone, so the child is
            // given the folder on its command line.
            cli.start(QStringLiteral("setpriv"),
                      QStringList{QStringLiteral("--bounding-set=-dac_override,-dac_read_search"),
                                  QStringLiteral(GB_CLI), QStringLiteral("externo")} +
                          argumentos +
                          QStringList{QStringLiteral("--destino"), destino, QStringLiteral("--configuracao"),
                                      configuracao.path()});
            cli.waitForFinished(120000);
            return std::make_pair(
                cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput() + cli.readAllStandardError()));
        };
        const auto [codigo, dito] = roda({QStringLiteral("enviar")});
        // A snapshot was made, but one file is missing from it, so this does not pass for a
        // success.
        QCOMPARE(codigo, 1);
        QVERIFY2(dito.contains(QStringLiteral("ficou incompleta: o restic não pôde ler 1 arquivo")),
                 qPrintable(dito));
        QVERIFY2(dito.contains(QStringLiteral("trancado.dat")), qPrintable(dito));
        const platform::JournalEntry linha = ultima_linha(destino);
        // The outcome has a value of its own, neither sent nor failed, and the note names the file
        // so that the operator can find it.
        QCOMPARE(linha.outcome, platform::JournalOutcome::OffsiteIncomplete);
        QVERIFY2(QString::fromStdString(linha.note).contains(QStringLiteral("trancado.dat")),
                 linha.note.c_str());

        const Execucao lista = executa(
            {QStringLiteral("externo"), QStringLiteral("listar"), QStringLiteral("--destino"), destino});
        // Piece 1 is the second line, right after the header. The mark at its end is how a list
        // shows that this day is not whole.
        QVERIFY2(lista.saida.section(u'\n', 1).startsWith(QStringLiteral("05.03.2021  ")) &&
                     lista.saida.trimmed().endsWith(QStringLiteral("  incompleto")),
                 qPrintable(lista.saida + lista.erro));
        const QString trazidos = trabalho.filePath(QStringLiteral("trazidos-incompletos"));
        QDir(trazidos).removeRecursively();
        const Execucao restaurada =
            executa({QStringLiteral("externo"), QStringLiteral("restaurar"), QStringLiteral("05.03.2021"),
                     QStringLiteral("--para"), trazidos, QStringLiteral("--destino"), destino});
        // The files that exist are brought, but the exit code is 1: a script must not take this
        // folder for the full backup.
        QCOMPARE(restaurada.codigo, 1);
        QVERIFY2(restaurada.saida.contains(QStringLiteral("mas está incompleto")),
                 qPrintable(restaurada.saida));
        QVERIFY(QFile::remove(trancado));
    }

    // A pipe planted where the records keep the last snapshot sent is never waited on: the backup
    // and its sending go on, and the records get their own file back.
    void marca_do_ultimo_envio_plantada() {
        // The first backup creates the mark, the test swaps it for a pipe, and the second backup
        // has to get past it.
        const QString repo = trabalho.filePath(QStringLiteral("repo-marca"));
        QDir(repo).removeRecursively();
        configura(repo);
        ClienteRestic(repositorio(repo)).inicia();
        QCOMPARE(backup_do_dia(QDate(2021, 3, 5)).codigo, 0);
        const QString marca = destino + QStringLiteral("/.gerenciador-backup/externo");
        QVERIFY(QFile::remove(marca));
        // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
        // does here. A program that just opened the mark would hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(marca).constData(), 0666), 0);
        QCOMPARE(backup_do_dia(QDate(2021, 3, 6)).codigo, 0);
        // isFile is false for a pipe, so this holds only if a regular file has taken its place.
        QVERIFY(QFileInfo(marca).isFile());
        QCOMPARE(resultados_externos(destino).last(),
                 QString::fromUtf8(platform::OutcomeText(platform::JournalOutcome::OffsiteSent)));
    }

    // A repository that only takes additions (restic's REST protocol with --append-only; rclone's
    // server on loopback): the daily sending goes in and leaves the old ones to the head office; the
    // shop's own `restic forget --prune` is refused and every snapshot stays; `externo manter`,
    // pointed at the same repository with the full credential, applies the keep rules.
    void repositorio_que_so_aceita_acrescimos() {
        if (QStandardPaths::findExecutable(QStringLiteral("rclone")).isEmpty())
            QSKIP("o rclone não está instalado (pacote rclone)");
        const QString pasta = trabalho.filePath(QStringLiteral("repo-acrescimos"));
        QDir(pasta).removeRecursively();
        // rclone serves this folder, and the restic protocol then creates the repository inside
        // it.
        QVERIFY(QDir().mkpath(pasta));
        // A server with the shop's credential (additions only), and one with the head office's.
        const auto serve = [&](QProcess& servidor, int porta, bool so_acrescenta) {
            // Starts a server and returns once it says it is ready. The option is inserted at
            // position 2, between "serve restic" and the address. A failed QVERIFY leaves just
            // this lambda, not the test.
            QStringList argumentos{QStringLiteral("serve"), QStringLiteral("restic"),
                                   QStringLiteral("--addr"), QStringLiteral("127.0.0.1:%1").arg(porta),
                                   pasta};
            if (so_acrescenta)
                argumentos.insert(2, QStringLiteral("--append-only"));
            // With both outputs joined, the message is found no matter which of the two the server
            // writes it to.
            servidor.setProcessChannelMode(QProcess::MergedChannels);
            servidor.start(QStringLiteral("rclone"), argumentos);
            QVERIFY(servidor.waitForStarted());
            QByteArray dito;
            // Output may come in pieces, so it is gathered until the message is whole. The loop
            // also ends after ten seconds of silence or when the server exits, and the check below
            // then prints what was said.
            while (!dito.contains("Serving restic") && servidor.waitForReadyRead(10000))
                dito += servidor.readAll();
            QVERIFY2(dito.contains("Serving restic"), dito.constData());
        };
        QProcess da_loja;
        const int porta_da_loja = porta_livre();
        serve(da_loja, porta_da_loja, true);
        const QString repo = QStringLiteral("rest:http://127.0.0.1:%1/").arg(porta_da_loja);
        // One daily backup is asked for, but so_acrescenta tells the program that it cannot delete
        // here. Two snapshots after two days, below, show that the rule was not applied.
        configura(repo, "so_acrescenta=true\nmanter_diarios=1\nmanter_mensais=0\n");
        ClienteRestic(repositorio(repo)).inicia();
        QCOMPARE(backup_do_dia(QDate(2021, 3, 5)).codigo, 0);
        grava_arquivo(dados + QStringLiteral("/tabelas/t0.dat"), QByteArray("mudou"));
        QCOMPARE(backup_do_dia(QDate(2021, 3, 6)).codigo, 0);
        // The line of the sending explains why old backups stay, so an operator does not take the
        // growing repository for a failure.
        QVERIFY2(QString::fromStdString(ultima_linha(destino).note)
                     .contains(QStringLiteral("só aceita acréscimos")),
                 ultima_linha(destino).note.c_str());
        QCOMPARE(ClienteRestic(repositorio(repo)).lista().size(), std::size_t{2});

        // What ransomware with the shop's credential would try. restic retries what the server
        // refuses for a long while: ten seconds tell it (the full credential removes in one).
        QProcess restic;
        // restic is called directly, without the program and its so_acrescenta option, so whatever
        // stops the removal has to be the server.
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("RESTIC_PASSWORD_FILE"), arquivo_senha);
        ambiente.insert(QStringLiteral("RESTIC_REPOSITORY"), repo);
        restic.setProcessEnvironment(ambiente);
        // Of two snapshots of the same machine this would keep one, so a server that let it
        // through would show in the count below.
        restic.start(QStringLiteral("restic"),
                     {QStringLiteral("forget"), QStringLiteral("--keep-last"), QStringLiteral("1"),
                      QStringLiteral("--group-by"), QStringLiteral("host"), QStringLiteral("--prune")});
        if (!restic.waitForFinished(10000)) {
            restic.kill();
            restic.waitForFinished();
        }
        // A killed process counts as refused, as does one that ended by itself with an error. Only
        // a normal end with code 0 fails.
        QVERIFY(restic.exitStatus() != QProcess::NormalExit || restic.exitCode() != 0);
        // What decides is the repository: both snapshots are still listed, whatever restic said.
        QCOMPARE(ClienteRestic(repositorio(repo)).lista().size(), std::size_t{2});

        QProcess do_escritorio;
        const int porta_do_escritorio = porta_livre();
        // The same folder through a second server without the restriction, on a port of its own,
        // since the first one is still running.
        serve(do_escritorio, porta_do_escritorio, false);
        const QString completo = QStringLiteral("rest:http://127.0.0.1:%1/").arg(porta_do_escritorio);
        // The option is left out this time, so the keep rule of one day applies and `externo
        // manter` brings two snapshots down to one.
        configura(completo, "manter_diarios=1\nmanter_mensais=0\n");
        const Execucao mantido = executa(
            {QStringLiteral("externo"), QStringLiteral("manter"), QStringLiteral("--destino"), destino});
        QVERIFY2(mantido.codigo == 0, qPrintable(mantido.erro));
        QCOMPARE(ClienteRestic(repositorio(completo)).lista().size(), std::size_t{1});
        for (QProcess* servidor : {&da_loja, &do_escritorio}) {
            // Asked to end and waited for; a QProcess destroyed while its program still runs kills
            // it instead.
            servidor->terminate();
            servidor->waitForFinished();
        }
    }

    // restic words the same trouble differently depending on the moment it hits; each of the
    // messages it prints must reach the operator as the same reason, with restic's own first error
    // line (never a Go stack frame after it), and a later restic's exit code says it too.
    void motivos_do_restic_data() {
        // Each row gives restic's error output, its exit code and a piece of the text the operator
        // should read. Code 1 says nothing specific, so in those rows the reason must come from
        // the words.
        QTest::addColumn<QString>("erros");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("motivo");
        const QString rede = QStringLiteral("não foi possível alcançar o repositório");
        // Three quite different wordings of a lost connection, at the end, at the start and
        // refused outright, all lead to the one reason in rede.
        QTest::newRow("ssh caiu ao encerrar")
            << QStringLiteral("error in cleanup handler: ssh command exited: exit status 255") << 1 << rede;
        QTest::newRow("ssh caiu ao abrir")
            << QStringLiteral("Fatal: unable to open repository at sftp:loja@servidor:/repo: unable to start "
                              "the sftp session, error: EOF")
            << 1 << rede;
        QTest::newRow("ssh recusado")
            << QStringLiteral("subprocess ssh: ssh: connect to host 127.0.0.1 port 22: Connection refused")
            << 1 << rede;
        QTest::newRow("senha errada") << QStringLiteral("Fatal: wrong password or no key found") << 1
                                      << QStringLiteral("a senha do repositório");
        QTest::newRow("travado") << QStringLiteral("unable to create lock in backend: repository is already "
                                                   "locked by PID 12 on loja by root")
                                 << 1 << QStringLiteral("travado por outra execução");
        QTest::newRow("cheio") << QStringLiteral(
                                      "Save(<data/1a2b>) returned error: write: no space left on device")
                               << 1 << QStringLiteral("está cheio");
        // The message speaks of a lock and of a read-only disk. The disk is the cause and must
        // win, or the operator would go looking for another run that does not exist.
        QTest::newRow("disco só de leitura ao travar")
            << QStringLiteral("unable to create lock in backend: open /media/externo/repo/locks/1a2b: "
                              "read-only file system")
            << 1 << QStringLiteral("o repositório aceita só leitura");
        // The stack frames come first here, without the usual "goroutine" line before them, so
        // they have to be recognised by their own shape and passed over until the "Fatal:" line.
        QTest::newRow("quadros do Go sem o começo da pilha")
            << QStringLiteral(
                   "main.main()\n\t/build/restic/cmd/restic/main.go:98 +0x1d\nFatal: repository is "
                   "damaged")
            << 1 << QStringLiteral("(restic: repository is damaged)");
        QTest::newRow("pilha do Go depois do erro")
            << QStringLiteral("Fatal: wrong password or no key found\npanic: runtime error\n\ngoroutine 1 "
                              "[running]:\nmain.main()\n\t/build/restic/main.go:42 +0x1d")
            << 1 << QStringLiteral("(restic: wrong password or no key found)");
        // The JSON line about a single file comes first but is not the cause. The text quoted is
        // that of the later fatal line, without its "Fatal:" prefix.
        QTest::newRow("erros de arquivos em JSON antes do fatal")
            << QStringLiteral(
                   "{\"message_type\":\"error\",\"error\":{\"Op\":\"open\",\"Path\":\"a\",\"Err\":13},"
                   "\"during\":\"archival\",\"item\":\"/b/a\"}\nFatal: unable to save snapshot: no "
                   "space left on device")
            << 1 << QStringLiteral("está cheio (restic: unable to save snapshot: no space left on device)");
        // The words "bad key" match none of the older messages; exit code 12 is what tells that
        // the password is wrong.
        QTest::newRow("restic novo: senha pelo código")
            << QStringLiteral("{\"message_type\":\"exit_error\",\"code\":12,"
                              "\"message\":\"Fatal: bad key\"}")
            << 12 << QStringLiteral("a senha do repositório");
        // Again the text says nothing known, and code 10 alone gives the reason.
        QTest::newRow("restic novo: sem repositório pelo código")
            << QStringLiteral("repo gone") << 10 << QStringLiteral("não há um repositório");
    }
    // Calls the translation by itself, without running restic, so messages that are hard to
    // provoke can be covered. The second check applies to all rows: no Go frame may reach the
    // operator.
    void motivos_do_restic() {
        QFETCH(QString, erros);
        QFETCH(int, codigo);
        QFETCH(QString, motivo);
        const QString dito = QString::fromStdString(motivo_do_restic(erros.toStdString(), codigo));
        QVERIFY2(dito.contains(motivo), qPrintable(dito));
        QVERIFY2(!dito.contains(QStringLiteral("goroutine")) && !dito.contains(QStringLiteral(".go:")),
                 qPrintable(dito));
    }

    // Cancel (Ctrl+C, the service stopped) in the middle of the upload stops restic cleanly: no
    // restic left, no snapshot, the local backup complete, a cancelled sending in the history; the
    // next sending completes it.
    void cancelar_o_envio() {
        const QString repo = trabalho.filePath(QStringLiteral("repo-cancelado"));
        QDir(repo).removeRecursively();
        configura(repo);
        ClienteRestic(repositorio(repo)).inicia();
        QFile aleatorio(QStringLiteral("/dev/urandom"));
        QVERIFY(aleatorio.open(QIODevice::ReadOnly));
        // 150 << 20 is 157,286,400 bytes. Random data neither compresses nor repeats, so all of it
        // has to be uploaded, which leaves time to cancel in the middle.
        grava_arquivo(dados + QStringLiteral("/grande.bin"), aleatorio.read(150 << 20));
        std::atomic<bool> cancelar{false};
        std::atomic<bool> fim{false};
        // Polls the repository every 5 ms and cancels once 20,971,520 bytes are there, so the
        // cancel falls in the upload and not in the local backup before it. If the run ends
        // earlier, fim stops the loop.
        std::thread vigia([&] {
            while (!fim && tamanho_de(repo + QStringLiteral("/data")) < (20 << 20))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            cancelar = true;
        });
        // backup_do_dia takes no cancel flag, so its two steps are written out here.
        fixa_hoje(QDate(2021, 3, 5));
        const Execucao cancelado =
            executa({QStringLiteral("backup"), QStringLiteral("--destino"), destino}, &cancelar);
        // Set before the join: if the upload never reached the threshold, the thread would
        // otherwise poll for ever.
        fim = true;
        vigia.join();
        QCOMPARE(cancelado.codigo, 1);
        QVERIFY2(cancelado.erro.contains(QStringLiteral("O envio da cópia externa foi cancelado")),
                 qPrintable(cancelado.erro));
        // Cancelled is kept apart from failed in the journal, and it is the only line about the
        // off-site copy.
        QCOMPARE(resultados_externos(destino), QStringList{QString::fromUtf8(platform::OutcomeText(
                                                   platform::JournalOutcome::OffsiteCancelled))});
        QCOMPARE(diferencas(dados, destino + QStringLiteral("/05.03.2021")), QStringList());
        // Data may already have been uploaded, but without a snapshot nothing in the repository
        // passes for a backup.
        QVERIFY(ClienteRestic(repositorio(repo)).lista().empty());
        // Looks through all processes of the machine, so no other restic may be running during the
        // test. Folders that are not processes, and processes that end meanwhile, have no comm
        // file to open and pass.
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            QVERIFY(!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "restic");
        }
        // Another sending of the same backup must go through, which also shows that the cancelled
        // one left no lock in the way.
        QCOMPARE(executa({QStringLiteral("externo"), QStringLiteral("enviar"), QStringLiteral("--destino"),
                          destino})
                     .codigo,
                 0);
        QCOMPARE(ClienteRestic(repositorio(repo)).lista().size(), std::size_t{1});
    }

    // Over SFTP: the server dies in the middle of the upload; the local backup is complete, the
    // failed sending is in the history, and the next sending completes it. The password is in no
    // process's command line or environment, nor in the history.
    void sftp_com_queda() {
        ServidorSsh servidor;
        // Without an SSH server on the machine the test is skipped, with the reason the helper
        // gives.
        if (!servidor.rodando())
            QSKIP(qPrintable(servidor.motivo()));
        const QString repo = QStringLiteral("sftp:%1:%2/loja").arg(servidor.nome(), servidor.pasta());
        configura(repo);
        ClienteRestic(repositorio(repo)).inicia();
        {
            QFile aleatorio(QStringLiteral("/dev/urandom"));
            QVERIFY(aleatorio.open(QIODevice::ReadOnly));
            // 120 << 20 is 125,829,120 random bytes, enough for the server to go down well before
            // the end of the upload.
            grava_arquivo(dados + QStringLiteral("/grande.bin"), aleatorio.read(120 << 20));
        }

        // Watches every process while the backup runs: restic's command line and environment, and
        // the moment its upload is under way, when the server goes down.
        std::atomic<bool> fim{false};
        // Counts the sightings of restic. It is atomic as the other thread writes it; the list of
        // findings needs no lock, because it is read only after the join.
        std::atomic<int> vistos{0};
        QStringList vazamentos;
        std::thread vigia([&] {
            // The server is brought down once, however long the repository stays above the
            // threshold.
            bool derrubado = false;
            while (!fim) {
                for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
                    // Processes come and go between the listing and the opening, so one that
                    // cannot be opened is simply passed over.
                    if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "restic")
                        continue;
                    vistos += 1;
                    for (const char* parte : {"cmdline", "environ"}) {
                        // Both files show what restic was started with, its arguments and its
                        // variables, as raw bytes separated by zeros, so a plain search for the
                        // password is enough.
                        QFile arquivo(QStringLiteral("/proc/%1/%2").arg(pid, QLatin1String(parte)));
                        if (arquivo.open(QIODevice::ReadOnly) && arquivo.readAll().contains(senha))
                            vazamentos << QStringLiteral("%1 de %2").arg(QLatin1String(parte), pid);
                    }
                }
                // Over 31,457,280 bytes, about a quarter of the big file, the upload is surely
                // under way and far from finished.
                if (!derrubado && tamanho_de(servidor.pasta() + QStringLiteral("/loja/data")) > (30 << 20)) {
                    servidor.derruba();
                    derrubado = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const Execucao caiu = backup_do_dia(QDate(2021, 3, 5));
        // Tells the thread to stop before waiting for it; the loop has no other way out.
        fim = true;
        vigia.join();
        // Without a single sighting the empty list of findings below would prove nothing.
        QVERIFY(vistos > 0);
        QCOMPARE(vazamentos, QStringList());
        QCOMPARE(caiu.codigo, 1);
        QVERIFY2(caiu.erro.contains(QStringLiteral("não foi possível alcançar o repositório")),
                 qPrintable(caiu.erro));
        // The connection broke during the sending, after the local backup was finished, so that
        // one must equal the data.
        QCOMPARE(diferencas(dados, destino + QStringLiteral("/05.03.2021")), QStringList());
        QCOMPARE(
            resultados_externos(destino),
            QStringList{QString::fromUtf8(platform::OutcomeText(platform::JournalOutcome::OffsiteFailed))});

        // The same server comes back with the same folder, so the next sending finds the
        // repository as the fall left it.
        servidor.inicia();
        const Execucao de_novo = executa(
            {QStringLiteral("externo"), QStringLiteral("enviar"), QStringLiteral("--destino"), destino});
        QVERIFY2(de_novo.codigo == 0, qPrintable(de_novo.erro));
        // The first sending that went through also frees the repository's unused space, as each
        // week's first does.
        QCOMPARE(
            resultados_externos(destino),
            (QStringList{QString::fromUtf8(platform::OutcomeText(platform::JournalOutcome::OffsiteFailed)),
                         QString::fromUtf8(platform::OutcomeText(platform::JournalOutcome::OffsiteSent)),
                         QString::fromUtf8(platform::OutcomeText(platform::JournalOutcome::OffsitePruned))}));
        // One snapshot, from the sending that went through: the broken one left none behind.
        QCOMPARE(ClienteRestic(repositorio(repo)).lista().size(), std::size_t{1});
        QCOMPARE(executa({QStringLiteral("externo"), QStringLiteral("verificar"), QStringLiteral("--destino"),
                          destino})
                     .codigo,
                 0);
        // The file is read raw and not through the store's view, so the password would be found in
        // any field of any line.
        QFile historico(QString::fromStdString(platform::JournalFile(destino.toStdString()).string()));
        QVERIFY(historico.open(QIODevice::ReadOnly));
        QVERIFY(!historico.readAll().contains(senha));
    }

    // The restore test of a backup sent off-site also reads the repository back (here all of it,
    // 1/1) and brings a sample of the backup's files from that day's snapshot, compared with the
    // backup's checksums; a pack file damaged on the repository fails the test, the local backup
    // untouched.
    void teste_de_restauracao_com_copia_externa() {
        const QString repo = trabalho.filePath(QStringLiteral("repo-teste"));
        QDir(repo).removeRecursively();
        // The extra text opens a section of its own after [externo]. The value 1 makes the test
        // read the whole repository, so the damage made below cannot fall in a part left unread.
        configura(repo, "[teste]\nfracao_externa=1\n");
        ClienteRestic(repositorio(repo)).inicia();
        QCOMPARE(backup_do_dia(QDate(2021, 3, 5)).codigo, 0);
        Execucao teste =
            executa({QStringLiteral("testar-restauracao"), QStringLiteral("--destino"), destino});
        QVERIFY2(teste.codigo == 0, qPrintable(teste.erro + teste.saida));
        QVERIFY2(
            teste.saida.contains(QStringLiteral("a cópia externa foi conferida (parte 1 de 1 do repositório "
                                                "lida) e 8 arquivos trazidos dela conferem com o backup")),
            qPrintable(teste.saida));

        // Any file under data will do, as all of them are read back. There must be at least one,
        // because next() needs something to return.
        QDirIterator pacote(repo + QStringLiteral("/data"), QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(pacote.hasNext());
        const QString danificado = pacote.next();
        // restic leaves its pack files without write permission, so the owner gets it back before
        // the damage.
        QFile::setPermissions(danificado, QFile::ReadOwner | QFile::WriteOwner);
        QFile arquivo(danificado);
        QVERIFY(arquivo.open(QIODevice::ReadWrite));
        // Overwrites 64 bytes a third of the way in. The file keeps its name and length, so only
        // reading its content can show the damage.
        arquivo.seek(arquivo.size() / 3);
        arquivo.write(QByteArray(64, '\x33'));
        arquivo.close();
        // Taken before the second test and compared after it, to show that a defect in the
        // repository leads to no change in the local backup.
        const QByteArray backup_antes = retrato(destino + QStringLiteral("/05.03.2021"));
        teste = executa({QStringLiteral("testar-restauracao"), QStringLiteral("--destino"), destino});
        // Same backup and same command as before; the damaged pack is the only difference between
        // code 0 and code 1.
        QCOMPARE(teste.codigo, 1);
        QVERIFY2(teste.erro.contains(QStringLiteral("a cópia externa tem defeitos")),
                 qPrintable(teste.erro + teste.saida));
        QCOMPARE(retrato(destino + QStringLiteral("/05.03.2021")), backup_antes);
    }
};

// No window is involved, so the core application is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TesteExterno)
#include "test_externo.moc"
