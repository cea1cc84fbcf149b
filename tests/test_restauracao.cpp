#include "apoio/arvore.h"
#include "apoio/cli_no_processo.h"
#include "apoio/disco_de_teste.h"
#include "apoio/operacoes_com_falhas.h"
#include "apoio/tabela_path.h"
#include "cli.h"
#include "relogio.h"
#include "restore/restore_swap.h"
#include "store/backup_store.h"
#include "udm.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Arquivo = std::pair<dev_t, ino_t>;

// The regular files below the folder, by what they are on the disk.
std::set<Arquivo> arquivos_de(const QString& pasta) {
    std::set<Arquivo> encontrados;
    for (const auto& entrada : std::filesystem::recursive_directory_iterator(pasta.toStdString())) {
        struct stat info {};
        if (::lstat(entrada.path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
            encontrados.insert({info.st_dev, info.st_ino});
    }
    return encontrados;
}

// What is beside the data folder, but for the folders the test made there.
QStringList ao_lado(const QString& pai) {
    QStringList nomes =
        QDir(pai).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    nomes.removeAll(QStringLiteral("backups"));
    nomes.removeAll(QStringLiteral("dados"));
    nomes.removeAll(QStringLiteral(".dados.restauracao"));
    nomes.removeAll(QStringLiteral(".dados.em-uso"));
    return nomes;
}

QString ultimo_resultado(const QString& destino) {
    const auto historico = platform::BackupStoreView(destino.toStdString()).ReadJournal();
    return historico.entries.empty()
               ? QString()
               : QString::fromUtf8(platform::OutcomeText(historico.entries.back().outcome));
}

} // namespace

// Bringing a day's backup back: the data folder's name holds the old data whole or the backup's
// picture whole, at every instant, and the old data is never lost.
class TesteRestauracao : public QObject {
    Q_OBJECT

    QString pasta_inicial;
    QTemporaryDir trabalho;
    std::unique_ptr<DiscoDeTeste> disco;
    QString dados;
    QString destino;
    QString backup;
    QByteArray retrato_do_backup;
    QStringList longo;

    QString pai() const { return disco->pasta() + QStringLiteral("/loja"); }

    // An installation of its own whose data folder is `dados` (on a disk of the test's): its
    // settings table in a folder of its own, which is the current folder while the object lives.
    struct OutraInstalacao {
        QTemporaryDir pasta;
        QString volta;
        OutraInstalacao(const QString& dados, QString trabalho) : volta(std::move(trabalho)) {
            cria_tabela_path(pasta.path(), {{"dados", dados.toStdString()}, {"local", true}});
            QDir::setCurrent(pasta.path());
        }
        ~OutraInstalacao() { QDir::setCurrent(volta); }
    };

    // Data on the disk `disco` (its folder `outros`), named by an installation of its own, backed up
    // into `backups` and changed after: what a restore onto that disk starts from.
    void dados_com_backup_no_disco(const DiscoDeTeste& disco, std::optional<OutraInstalacao>& instalacao,
                                   const QString& backups, QString& outros) {
        outros = disco.pasta() + QStringLiteral("/dados");
        grava_arquivo(outros + QStringLiteral("/clientes.dat"), QByteArray("cliente 1\n"));
        grava_arquivo(outros + QStringLiteral("/vendas/2026/dezembro.dat"), QByteArray(300000, 'v'));
        instalacao.emplace(outros, trabalho.path());
        QCOMPARE(executa({QStringLiteral("backup"), QStringLiteral("--destino"), backups}).codigo, 0);
        grava_arquivo(outros + QStringLiteral("/clientes.dat"), QByteArray("mudou\n"));
    }

    // The data as the shop changed it after the backup.
    void muda_os_dados() {
        grava_arquivo(dados + QStringLiteral("/clientes.dat"), QByteArray("cliente novo\n"), 1700000100);
        grava_arquivo(dados + QStringLiteral("/novo/depois.dat"), QByteArray("depois do backup"));
        QFile::remove(dados + QStringLiteral("/vazio.dat"));
    }

private Q_SLOTS:
    void initTestCase() {
        pasta_inicial = QDir::currentPath();
        disco = std::make_unique<DiscoDeTeste>(DiscoDeTeste::Tipo::Ext4, 128);
        if (!disco->montado())
            QSKIP(qPrintable(disco->motivo()));
        cria_tabela_path(trabalho.path(),
                         {{"dados", (pai() + QStringLiteral("/dados")).toStdString()}, {"local", true}});
        QVERIFY(QDir::setCurrent(trabalho.path()));
        fixa_hoje(QDate(2021, 3, 5));
    }
    void cleanupTestCase() {
        QDir::setCurrent(pasta_inicial);
        disco.reset();
    }

    // Each test starts from the same data and its backup of 05.03.2021, with the data changed
    // since.
    void init() {
        QVERIFY(QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), pai()}) == 0);
        dados = pai() + QStringLiteral("/dados");
        destino = pai() + QStringLiteral("/backups");
        QVERIFY(QDir().mkpath(destino));
        cria_arvore_exemplo(dados);
        // A file with two names, one owned by another account, and a long path.
        QVERIFY(::link(QFile::encodeName(dados + QStringLiteral("/clientes.dat")).constData(),
                       QFile::encodeName(dados + QStringLiteral("/clientes.bak")).constData()) == 0);
        grava_arquivo(dados + QStringLiteral("/de_outro.dat"), QByteArray("dono 65534"));
        QVERIFY(::chown(QFile::encodeName(dados + QStringLiteral("/de_outro.dat")).constData(), 65534,
                        65534) == 0);
        QVERIFY(QDir().mkpath(dados + QStringLiteral("/longo")));
        longo = cria_caminho_longo(dados + QStringLiteral("/longo"), 3500, QByteArray("no fundo"));
        const Execucao feito = executa({QStringLiteral("backup"), QStringLiteral("--destino"), destino});
        QVERIFY2(feito.codigo == 0 || feito.codigo == 1, qPrintable(feito.erro + feito.saida));
        backup = destino + QStringLiteral("/05.03.2021");
        retrato_do_backup = retrato(backup);
        muda_os_dados();
    }

    void ida_e_volta() {
        const QByteArray antes = retrato(dados);
        const std::set<Arquivo> do_backup = arquivos_de(backup);
        const Execucao feito = executa(
            {QStringLiteral("restaurar"), QStringLiteral("--destino"), destino, QStringLiteral("--sim")});
        QVERIFY2(feito.codigo == 0, qPrintable(feito.erro + feito.saida));
        const QString guardados = pai() + QStringLiteral("/") + ao_lado(pai()).value(0);
        QVERIFY2(guardados.contains(QStringLiteral("dados.antes-da-restauracao-")), qPrintable(guardados));
        QVERIFY2(feito.saida.contains(
                     QStringLiteral("Os dados que estavam lá foram guardados em «%1»").arg(guardados)),
                 qPrintable(feito.saida));

        // Byte for byte and in metadata the backup's picture; the old data whole beside it.
        QCOMPARE(diferencas(backup, dados), QStringList());
        QCOMPARE(retrato(guardados), antes);
        QCOMPARE(retrato(backup), retrato_do_backup);
        // Real copies: no restored file is a backup's file, and the two names stay one file.
        for (const Arquivo& arquivo : arquivos_de(dados))
            QVERIFY(do_backup.count(arquivo) == 0);
        struct stat um {
        }, outro{}, dono{};
        QVERIFY(::stat(QFile::encodeName(dados + QStringLiteral("/clientes.dat")).constData(), &um) == 0);
        QVERIFY(::stat(QFile::encodeName(dados + QStringLiteral("/clientes.bak")).constData(), &outro) == 0);
        QCOMPARE(um.st_ino, outro.st_ino);
        QCOMPARE(um.st_nlink, nlink_t{2});
        QVERIFY(::stat(QFile::encodeName(dados + QStringLiteral("/de_outro.dat")).constData(), &dono) == 0);
        QCOMPARE(dono.st_uid, uid_t{65534});
        QCOMPARE(le_caminho_longo(dados + QStringLiteral("/longo"), longo), QByteArray("no fundo"));
        QCOMPARE(ultimo_resultado(destino),
                 QString::fromUtf8(platform::OutcomeText(platform::JournalOutcome::RestoreDone)));
        const Execucao historico =
            executa({QStringLiteral("historico"), QStringLiteral("--destino"), destino});
        QVERIFY(historico.saida.contains(QStringLiteral("restauração: concluída")));
        // A write into the restored data never reaches the backup.
        grava_arquivo(dados + QStringLiteral("/clientes.dat"), QByteArray("escrito depois"));
        QCOMPARE(retrato(backup), retrato_do_backup);
    }

    // A data folder on a disk that cannot swap two folders in one step (exFAT): the restore takes
    // two renames and ends the same, the old data kept beside it.
    void dados_num_disco_exfat() {
        DiscoDeTeste exfat(DiscoDeTeste::Tipo::Exfat, 64);
        if (!exfat.montado())
            QSKIP(qPrintable(exfat.motivo()));
        const QString destino_exfat = trabalho.filePath(QStringLiteral("backups-exfat"));
        QVERIFY(QDir().mkpath(destino_exfat));
        std::optional<OutraInstalacao> instalacao;
        QString outros;
        dados_com_backup_no_disco(exfat, instalacao, destino_exfat, outros);
        if (QTest::currentTestFailed())
            return;
        const QByteArray antes = retrato(outros);

        const Execucao feito = executa({QStringLiteral("restaurar"), QStringLiteral("--destino"),
                                        destino_exfat, QStringLiteral("--sim")});
        QVERIFY2(feito.codigo == 0, qPrintable(feito.erro + feito.saida));
        QCOMPARE(diferencas(destino_exfat + QStringLiteral("/05.03.2021"), outros, false), QStringList());
        const QStringList ao_lado_exfat =
            QDir(exfat.pasta()).entryList({QStringLiteral("dados.antes-da-restauracao-*")}, QDir::Dirs);
        QCOMPARE(ao_lado_exfat.size(), 1);
        QCOMPARE(retrato(exfat.pasta() + u'/' + ao_lado_exfat[0]), antes);
        QVERIFY(!QFileInfo::exists(exfat.pasta() + QStringLiteral("/dados.restaurando")));
    }

    // Backup and data on one XFS or btrfs disk: the restore clones the backup's files, so a large
    // table takes next to no new space, yet each byte is still read against the checksum list: a
    // byte changed in the backup's copy stops the restore before anything is swapped.
    void clonada_no_disco_que_compartilha_blocos_data() {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<bool>("danificado");
        const std::pair<const char*, DiscoDeTeste::Tipo> discos[] = {{"XFS", DiscoDeTeste::Tipo::Xfs},
                                                                     {"btrfs", DiscoDeTeste::Tipo::Btrfs}};
        for (const auto& [nome_disco, tipo] : discos) {
            QTest::addRow("%s", nome_disco) << int(tipo) << false;
            QTest::addRow("%s, um byte trocado no backup", nome_disco) << int(tipo) << true;
        }
    }
    void clonada_no_disco_que_compartilha_blocos() {
        QFETCH(int, tipo);
        QFETCH(bool, danificado);
        DiscoDeTeste compartilha(static_cast<DiscoDeTeste::Tipo>(tipo), 512);
        if (!compartilha.montado())
            QSKIP(qPrintable(compartilha.motivo()));
        const qint64 tamanho = 64 << 20;
        QByteArray conteudo(tamanho, '\0');
        for (qint64 i = 0; i < tamanho; i += 8)
            std::memcpy(conteudo.data() + i, &i, sizeof i);
        grava_arquivo(compartilha.pasta() + QStringLiteral("/dados/tabela.db"), conteudo);
        const QString backups = compartilha.pasta() + QStringLiteral("/backups");
        QVERIFY(QDir().mkpath(backups));
        std::optional<OutraInstalacao> instalacao;
        QString outros;
        dados_com_backup_no_disco(compartilha, instalacao, backups, outros);
        if (QTest::currentTestFailed())
            return;
        const QString dia = backups + QStringLiteral("/05.03.2021");
        if (danificado) {
            QFile copia(dia + QStringLiteral("/tabela.db"));
            QVERIFY(copia.open(QIODevice::ReadWrite));
            QVERIFY(copia.seek((40 << 20) + 7));
            QCOMPARE(copia.write("x"), qint64(1));
        }
        const QByteArray antes = retrato(outros);
        const qint64 em_uso = compartilha.em_uso();

        // The system's own file operations, which clone where the disk can.
        const Execucao feito = executa(
            {QStringLiteral("restaurar"), QStringLiteral("--destino"), backups, QStringLiteral("--sim")},
            platform::SystemFileOperations());
        if (danificado) {
            QCOMPARE(feito.codigo, 2);
            QVERIFY2((feito.erro + feito.saida)
                         .contains(QStringLiteral("tabela.db: não confere com a lista de checksums")),
                     qPrintable(feito.erro + feito.saida));
            QCOMPARE(retrato(outros), antes);
            return;
        }
        QVERIFY2(feito.codigo == 0, qPrintable(feito.erro + feito.saida));
        QCOMPARE(diferencas(dia, outros, false), QStringList());
        const qint64 acrescentado = compartilha.em_uso() - em_uso;
        QVERIFY2(acrescentado < tamanho / 8, qPrintable(QString::number(acrescentado)));
        // Clones, not names of the backup's files: a write into the restored table stays there.
        grava_arquivo(outros + QStringLiteral("/tabela.db"), QByteArray("escrito depois"));
        QCOMPARE(QFileInfo(dia + QStringLiteral("/tabela.db")).size(), tamanho);
    }

    // A power cut in the middle of a restore onto exFAT, whose files get new numbers at every
    // mount: killed before the first of its two renames or between them, then the disk unplugged
    // and plugged in again. The next start gives the data folder's name the old data or the
    // backup, whole, and nothing after is refused.
    void interrompida_num_disco_exfat_data() {
        QTest::addColumn<int>("quando");
        QTest::addColumn<bool>("restaurados");
        QTest::newRow("antes do primeiro passo") << 1 << false;
        QTest::newRow("entre os passos") << 2 << true;
    }
    void interrompida_num_disco_exfat() {
        QFETCH(int, quando);
        QFETCH(bool, restaurados);
        DiscoDeTeste exfat(DiscoDeTeste::Tipo::Exfat, 64);
        if (!exfat.montado())
            QSKIP(qPrintable(exfat.motivo()));
        QTemporaryDir backups;
        std::optional<OutraInstalacao> instalacao;
        QString outros;
        dados_com_backup_no_disco(exfat, instalacao, backups.path(), outros);
        if (QTest::currentTestFailed())
            return;
        const QString dia = backups.filePath(QStringLiteral("05.03.2021"));
        const QByteArray antes = retrato(outros);

        QProcess processo;
        processo.start(QStringLiteral(GB_COPIA_EM_PROCESSO),
                       {QStringLiteral("--restaura"), dia, outros, QStringLiteral("troca"),
                        QString::number(quando), QStringLiteral("sem-troca-atomica")});
        QVERIFY(processo.waitForFinished(60000));
        QVERIFY2(processo.exitStatus() == QProcess::CrashExit, processo.readAllStandardError().constData());
        exfat.retira();
        QVERIFY2(exfat.recoloca(), qPrintable(exfat.motivo()));

        const Execucao inicio =
            executa({QStringLiteral("estado"), QStringLiteral("--destino"), backups.path()});
        QVERIFY2(inicio.erro.startsWith(restaurados
                                            ? QStringLiteral("Uma restauração interrompida foi concluída")
                                            : QStringLiteral("Uma restauração interrompida antes da "
                                                             "troca foi desfeita")),
                 qPrintable(inicio.erro));
        QCOMPARE(inicio.codigo, 0);
        const QString guardados = outros + QStringLiteral(".antes-da-restauracao-teste");
        if (restaurados) {
            QCOMPARE(diferencas(dia, outros, false), QStringList());
            QCOMPARE(retrato(guardados), antes);
        } else {
            QCOMPARE(retrato(outros), antes);
            QVERIFY(!QFileInfo::exists(guardados));
        }
        QVERIFY(!QFileInfo::exists(outros + QStringLiteral(".restaurando")));
        const Execucao de_novo = executa({QStringLiteral("restaurar"), QStringLiteral("--destino"),
                                          backups.path(), QStringLiteral("--sim")});
        QVERIFY2(de_novo.codigo == 0, qPrintable(de_novo.erro + de_novo.saida));
        QCOMPARE(diferencas(dia, outros, false), QStringList());
    }

    // A restore left in a state the program cannot put in order touches nothing, and the status
    // says there is something wrong (exit 1), however the backups stand.
    void restauracao_presa_no_estado() {
        const QString registro = pai() + QStringLiteral("/.dados.restauracao");
        grava_arquivo(registro,
                      QByteArray("troca 0123456789abcdef0123456789abcdef 1 dados.antes-da-restauracao-x\n"));
        QVERIFY(QDir().rename(dados, pai() + QStringLiteral("/outro-nome")));
        const auto volta = qScopeGuard([&] { QFile::remove(registro); });
        const Execucao inicio = executa({QStringLiteral("estado"), QStringLiteral("--destino"), destino});
        QVERIFY2(
            inicio.erro.contains(QStringLiteral("num estado que o programa não reconhece; nada foi mexido")),
            qPrintable(inicio.erro));
        QCOMPARE(inicio.codigo, 1);
        QVERIFY(QFileInfo(pai() + QStringLiteral("/outro-nome")).isDir());
    }

    // The worst day: the data folder is gone (the data database cannot even open); the backup
    // takes its place, and there is no earlier data to keep.
    void dados_perdidos() {
        QVERIFY(QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), dados}) == 0);
        const Execucao feito = executa(
            {QStringLiteral("restaurar"), QStringLiteral("--destino"), destino, QStringLiteral("--sim")});
        QVERIFY2(feito.codigo == 0, qPrintable(feito.erro + feito.saida));
        QVERIFY2(
            feito.saida.contains(QStringLiteral("A pasta de dados «%1» não existe: ela será criada com o "
                                                "backup de 05.03.2021.")
                                     .arg(dados)),
            qPrintable(feito.saida));
        QCOMPARE(diferencas(backup, dados), QStringList());
        QCOMPARE(ao_lado(pai()), QStringList());
    }

    // What stops a restore before anything changes: each row spoils the backup or the moment.
    void recusas_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("um byte trocado no backup")
            << QStringLiteral("byte") << 2
            << QStringLiteral("vendas/2026/dezembro.dat: não confere com a lista de checksums");
        QTest::newRow("arquivo a menos no backup")
            << QStringLiteral("falta") << 2
            << QStringLiteral("vazio.dat: está na lista de checksums, mas falta no backup");
        QTest::newRow("arquivo posto no backup")
            << QStringLiteral("sobra") << 2
            << QStringLiteral("intruso.dat: está no backup, mas não na lista de checksums");
        // A link of the backup is held to the target its records keep: planted, re-pointed to a
        // file outside the data, or taken away, it stops the restore like a changed file.
        QTest::newRow("atalho plantado no backup")
            << QStringLiteral("atalho plantado") << 2
            << QStringLiteral("etc: está no backup, mas não na lista de checksums");
        QTest::newRow("atalho redirecionado no backup")
            << QStringLiteral("atalho redirecionado") << 2
            << QStringLiteral("atalho.dat: não confere com a lista de checksums");
        QTest::newRow("atalho apagado do backup")
            << QStringLiteral("atalho apagado") << 2
            << QStringLiteral("atalho_quebrado: está na lista de checksums, mas falta no backup");
        QTest::newRow("segunda linha para um arquivo na lista")
            << QStringLiteral("linha repetida") << 2
            << QStringLiteral("tem duas linhas diferentes para «clientes.dat»");
        QTest::newRow("programa usando os dados")
            << QStringLiteral("em uso") << 2 << QStringLiteral("está em uso por: pdv (processo ");
        QTest::newRow("programa trabalhando na pasta de dados")
            << QStringLiteral("trabalhando") << 2 << QStringLiteral("está em uso por: pdv (processo ");
        QTest::newRow("outra janela do programa com os dados abertos")
            << QStringLiteral("outra janela") << 2
            << QStringLiteral("está aberta em outra janela ou num backup do Gerenciador de BACKUP");
        QTest::newRow("sem --sim") << QStringLiteral("sem sim") << 1
                                   << QStringLiteral("Não: sem --sim, nada é feito.");
    }
    void recusas() {
        QFETCH(QString, caso);
        QFETCH(int, codigo);
        QFETCH(QString, mensagem);
        const QByteArray antes = retrato(dados);
        QProcess pdv;
        if (caso == u"byte") {
            QFile arquivo(backup + QStringLiteral("/vendas/2026/dezembro.dat"));
            QVERIFY(arquivo.open(QIODevice::ReadWrite));
            arquivo.seek(150000);
            arquivo.write("x");
        } else if (caso == u"falta") {
            QVERIFY(QFile::remove(backup + QStringLiteral("/vazio.dat")));
        } else if (caso == u"sobra") {
            grava_arquivo(backup + QStringLiteral("/intruso.dat"), QByteArray("não é do backup"));
        } else if (caso == u"linha repetida") {
            QFile lista(destino + QStringLiteral("/.gerenciador-backup/05.03.2021/SHA256SUMS"));
            QVERIFY(lista.open(QIODevice::Append));
            lista.write(QByteArray(64, '0') + "  clientes.dat\n");
        } else if (caso == u"atalho plantado") {
            QVERIFY(QFile::link(QStringLiteral("/etc"), backup + QStringLiteral("/etc")));
        } else if (caso == u"atalho redirecionado") {
            QVERIFY(QFile::remove(backup + QStringLiteral("/atalho.dat")));
            QVERIFY(QFile::link(QStringLiteral("/etc/shadow"), backup + QStringLiteral("/atalho.dat")));
        } else if (caso == u"atalho apagado") {
            QVERIFY(QFile::remove(backup + QStringLiteral("/atalho_quebrado")));
        } else if (caso == u"em uso" || caso == u"trabalhando") {
            // A program of the shop named pdv holding a table open, or working in the data folder.
            const QString programa = trabalho.filePath(QStringLiteral("pdv"));
            QFile::remove(programa);
            QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), programa));
            QVERIFY(QFile::setPermissions(programa, QFile::ReadOwner | QFile::ExeOwner));
            if (caso == u"em uso")
                pdv.setStandardInputFile(dados + QStringLiteral("/clientes.dat"));
            else
                pdv.setWorkingDirectory(dados + QStringLiteral("/vendas"));
            pdv.start(programa, {QStringLiteral("60")});
            QVERIFY(pdv.waitForStarted());
            mensagem += QString::number(pdv.processId()) + u')';
        }
        // Another window of the program, its data module open on the data folder: the program's
        // own processes cannot look into one another's open files.
        std::optional<Tdm> outra_janela;
        if (caso == u"outra janela") {
            outra_janela.emplace();
            outra_janela->Loaded();
            outra_janela->DataModuleCreate();
            QVERIFY(outra_janela->dbdados.Connected());
        }
        QStringList argumentos{QStringLiteral("restaurar"), QStringLiteral("--destino"), destino};
        if (caso != u"sem sim")
            argumentos << QStringLiteral("--sim");
        const Execucao feito = executa(argumentos);
        pdv.kill();
        pdv.waitForFinished();
        QCOMPARE(feito.codigo, codigo);
        QVERIFY2((feito.erro + feito.saida).contains(mensagem), qPrintable(feito.erro + feito.saida));
        QCOMPARE(retrato(dados), antes);
        QCOMPARE(ao_lado(pai()), QStringList());
        QCOMPARE(ultimo_resultado(destino),
                 QString::fromUtf8(codigo == 1
                                       ? platform::OutcomeText(platform::JournalOutcome::RestoreCancelled)
                                       : platform::OutcomeText(platform::JournalOutcome::RestoreFailed)));
    }

    // A power cut at each step: the restore killed with SIGKILL before the Nth rename or exchange
    // of its swap (or the Nth piece it writes); the data folder's name then holds the old data
    // whole or the backup whole, and the command line's next start puts the rest in order.
    void interrompida_data() {
        QTest::addColumn<QString>("passo");
        QTest::addColumn<int>("quando");
        QTest::addColumn<bool>("atomica");
        QTest::addColumn<bool>("restaurados");
        QTest::newRow("durante a cópia") << QStringLiteral("escrita") << 2 << true << false;
        QTest::newRow("antes da troca") << QStringLiteral("troca") << 1 << true << false;
        QTest::newRow("depois da troca") << QStringLiteral("troca") << 2 << true << true;
        QTest::newRow("em dois passos, antes do primeiro") << QStringLiteral("troca") << 1 << false << false;
        QTest::newRow("em dois passos, entre eles") << QStringLiteral("troca") << 2 << false << true;
        QTest::newRow("sem interrupção") << QStringLiteral("troca") << 9 << true << true;
    }
    void interrompida() {
        QFETCH(QString, passo);
        QFETCH(int, quando);
        QFETCH(bool, atomica);
        QFETCH(bool, restaurados);
        const QByteArray antes = retrato(dados);
        QStringList argumentos{QStringLiteral("--restaura"), backup, dados, passo, QString::number(quando)};
        if (!atomica)
            argumentos << QStringLiteral("sem-troca-atomica");
        QProcess processo;
        processo.start(QStringLiteral(GB_COPIA_EM_PROCESSO), argumentos);
        QVERIFY(processo.waitForFinished(60000));
        const bool morto = processo.exitStatus() == QProcess::CrashExit;
        QVERIFY2(morto || processo.exitCode() == 0, processo.readAllStandardError().constData());

        // Right after the kill, as a reboot finds it, the name holds one of the two whole (in
        // between two renames it holds nothing, and the next start gives it the backup); the
        // restored copy still carries the swap's token, which the next start takes away.
        const bool vazio = !QFileInfo::exists(dados);
        QVERIFY(vazio         ? !atomica
                : restaurados ? diferencas(backup, dados) ==
                                    (morto ? QStringList{QStringLiteral(
                                                 ".gerenciador-backup-restaurado: só existe na cópia")}
                                           : QStringList())
                              : retrato(dados) == antes);

        const Execucao inicio = executa({QStringLiteral("estado"), QStringLiteral("--destino"), destino});
        if (morto)
            QVERIFY2(inicio.erro.contains(QStringLiteral("Uma restauração interrompida")),
                     qPrintable(inicio.erro));
        if (restaurados) {
            QCOMPARE(diferencas(backup, dados), QStringList());
            QCOMPARE(retrato(pai() + QStringLiteral("/dados.antes-da-restauracao-teste")), antes);
            QCOMPARE(ao_lado(pai()), QStringList{QStringLiteral("dados.antes-da-restauracao-teste")});
        } else {
            QCOMPARE(retrato(dados), antes);
            QCOMPARE(ao_lado(pai()), QStringList());
        }
        QCOMPARE(retrato(backup), retrato_do_backup);
        // Put in order once, nothing is left to do.
        QCOMPARE(QString::fromStdString(platform::RecoverRestore(dados.toStdString()).told), QString());
        QVERIFY(!QFileInfo::exists(dados + QStringLiteral("/.gerenciador-backup-restaurado")));
    }

    // The settings name the data folder through a link: the restore works beside the folder the
    // link leads to, and a restore interrupted there is put in order at the next start and said so,
    // never left as an unannounced copy beside the data.
    void interrompida_com_a_pasta_de_dados_num_atalho() {
        const QString atalho = pai() + QStringLiteral("/atalho-dos-dados");
        QVERIFY(QFile::link(dados, atalho));
        const OutraInstalacao instalacao(atalho, trabalho.path());
        QProcess processo;
        processo.start(QStringLiteral(GB_COPIA_EM_PROCESSO), {QStringLiteral("--restaura"), backup, dados,
                                                              QStringLiteral("troca"), QStringLiteral("2")});
        QVERIFY(processo.waitForFinished(60000));
        QCOMPARE(processo.exitStatus(), QProcess::CrashExit);

        const Execucao inicio = executa({QStringLiteral("estado"), QStringLiteral("--destino"), destino});
        QVERIFY2(
            inicio.erro.startsWith(QStringLiteral("Uma restauração interrompida foi concluída: a pasta de "
                                                  "dados «%1» tem os dados restaurados")
                                       .arg(dados)),
            qPrintable(inicio.erro));
        QCOMPARE(diferencas(backup, dados), QStringList());
        QVERIFY(!QFileInfo::exists(pai() + QStringLiteral("/dados.restaurando")));
    }

    // A data folder that is a disk of its own cannot take another folder's place: nothing is
    // copied before the operator is told so, and the backup is offered in a new folder beside it.
    void pasta_de_dados_que_e_um_disco() {
        QVERIFY(QDir().rename(dados, pai() + QStringLiteral("/guardados")));
        QVERIFY(QDir().mkpath(dados));
        DiscoDeTeste montado(DiscoDeTeste::Tipo::Tmpfs, 64);
        if (!montado.montado())
            QSKIP(qPrintable(montado.motivo()));
        QVERIFY(QProcess::execute(QStringLiteral("mount"),
                                  {QStringLiteral("--bind"), montado.pasta(), dados}) == 0);
        const auto desmonta = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {dados}); });
        QVERIFY(QProcess::execute(QStringLiteral("cp"),
                                  {QStringLiteral("-a"), pai() + QStringLiteral("/guardados/."), dados}) ==
                0);
        const QByteArray antes = retrato(dados);

        const Execucao recusada =
            executa({QStringLiteral("restaurar"), QStringLiteral("--destino"), destino});
        QCOMPARE(recusada.codigo, 1);
        QVERIFY2(recusada.saida.contains(
                     QStringLiteral("A pasta de dados «%1» é um disco montado à parte: ela não "
                                    "pode ser trocada pelo backup.")
                         .arg(dados)),
                 qPrintable(recusada.saida + recusada.erro));
        const Execucao feita = executa(
            {QStringLiteral("restaurar"), QStringLiteral("--destino"), destino, QStringLiteral("--sim")});
        QVERIFY2(feita.codigo == 0, qPrintable(feita.saida + feita.erro));
        const QStringList novas = QDir(pai()).entryList({QStringLiteral("dados.restaurado-*")}, QDir::Dirs);
        QCOMPARE(novas.size(), 1);
        QCOMPARE(diferencas(backup, pai() + u'/' + novas[0]), QStringList());
        QCOMPARE(retrato(dados), antes);
    }

    // A restore stopped by a failure before the swap (too little room beside the data folder) takes
    // its record and its copy away with it: the next start announces nothing.
    void recusada_por_espaco_sem_restos() {
        DiscoDeTeste pequeno(DiscoDeTeste::Tipo::Tmpfs, 3);
        if (!pequeno.montado())
            QSKIP(qPrintable(pequeno.motivo()));
        const QString outros = pequeno.pasta() + QStringLiteral("/dados");
        grava_arquivo(outros + QStringLiteral("/tabela.dat"), QByteArray(2 << 20, 't'));
        const OutraInstalacao instalacao(outros, trabalho.path());
        QTemporaryDir backups;
        QCOMPARE(executa({QStringLiteral("backup"), QStringLiteral("--destino"), backups.path()}).codigo, 0);

        const Execucao feita = executa({QStringLiteral("restaurar"), QStringLiteral("--destino"),
                                        backups.path(), QStringLiteral("--sim")});
        QCOMPARE(feita.codigo, 2);
        QVERIFY2(feita.erro.contains(QStringLiteral("espaço")), qPrintable(feita.erro));
        QCOMPARE(QDir(pequeno.pasta()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{QStringLiteral(".dados.em-uso"), QStringLiteral(".dados.restauracao"),
                              QStringLiteral("dados")}));
        QCOMPARE(QFileInfo(pequeno.pasta() + QStringLiteral("/.dados.restauracao")).size(), 0);
        const Execucao inicio =
            executa({QStringLiteral("estado"), QStringLiteral("--destino"), backups.path()});
        QVERIFY2(!inicio.erro.contains(QStringLiteral("restauração interrompida")), qPrintable(inicio.erro));
    }

    // A record of an interrupted restore that another account planted beside the data folder
    // (naming the data, renamed, as a half-made copy to remove) is never acted on.
    void registro_de_outra_conta() {
        const QByteArray antes = retrato(dados);
        const QString registro = pai() + QStringLiteral("/.dados.restauracao");
        grava_arquivo(registro, QByteArray("copiando"));
        QVERIFY(::chown(QFile::encodeName(registro).constData(), 65534, 65534) == 0);
        QVERIFY(QDir().rename(dados, pai() + QStringLiteral("/dados.restaurando")));
        const Execucao inicio = executa({QStringLiteral("estado"), QStringLiteral("--destino"), destino});
        QVERIFY2(inicio.erro.contains(QStringLiteral("foi gravado por uma conta que não é a deste programa")),
                 qPrintable(inicio.erro));
        QCOMPARE(retrato(pai() + QStringLiteral("/dados.restaurando")), antes);
        const Execucao restauracao = executa(
            {QStringLiteral("restaurar"), QStringLiteral("--destino"), destino, QStringLiteral("--sim")});
        QCOMPARE(restauracao.codigo, 2);
        QCOMPARE(retrato(pai() + QStringLiteral("/dados.restaurando")), antes);
        QVERIFY(QFile::remove(registro));
    }

    // Chosen files and folders into a new folder: --para itself, or inside a folder that is there
    // already, "arquivos-do-backup-<dia>", as the window puts them; that folder already there, or a
    // name the backup lacks, is refused, nothing made.
    void arquivos_escolhidos_data() {
        QTest::addColumn<QStringList>("escolhidos");
        QTest::addColumn<QString>("para");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("mensagem");
        const QStringList dois{QStringLiteral("vendas/2026"), QStringLiteral("/clientes.dat")};
        QTest::newRow("pasta e arquivo")
            << dois << QStringLiteral("novos") << 0 << QStringLiteral("Restauração concluída");
        QTest::newRow("dentro de uma pasta que já existe")
            << dois << QStringLiteral("existe") << 0 << QStringLiteral("Restauração concluída");
        QTest::newRow("pasta nova que já existe")
            << dois << QStringLiteral("ja_restaurado") << 2 << QStringLiteral("Já existe");
        QTest::newRow("nome que o backup não tem")
            << QStringList{QStringLiteral("nao/existe.dat")} << QStringLiteral("novos") << 2
            << QStringLiteral("«nao/existe.dat» não está no backup");
    }
    void arquivos_escolhidos() {
        QFETCH(QStringList, escolhidos);
        QFETCH(QString, para);
        QFETCH(int, codigo);
        QFETCH(QString, mensagem);
        QVERIFY(QDir().mkpath(pai() + QStringLiteral("/existe")));
        QVERIFY(QDir().mkpath(pai() + QStringLiteral("/ja_restaurado/arquivos-do-backup-05.03.2021")));
        // Where the files go: the folder named, or one inside it when it was there.
        const QString pasta =
            pai() + u'/' + para +
            (para == u"novos" ? QString() : QStringLiteral("/arquivos-do-backup-05.03.2021"));
        QStringList argumentos{QStringLiteral("restaurar"), QStringLiteral("05.03.2021"),
                               QStringLiteral("--destino"), destino,
                               QStringLiteral("--para"),    pai() + u'/' + para};
        for (const QString& escolhido : escolhidos)
            argumentos << QStringLiteral("--arquivo") << escolhido;
        const QByteArray antes = retrato(dados);
        const Execucao feito = executa(argumentos);
        QCOMPARE(feito.codigo, codigo);
        QVERIFY2((feito.erro + feito.saida).contains(mensagem), qPrintable(feito.erro + feito.saida));
        QCOMPARE(retrato(dados), antes);
        if (codigo != 0) {
            QCOMPARE(QDir(pasta).isEmpty(), true);
            return;
        }
        QCOMPARE(QDir(pasta).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("clientes.dat"), QStringLiteral("vendas")}));
        QCOMPARE(QDir(pasta + QStringLiteral("/vendas")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("2026")});
        QCOMPARE(diferencas(backup + QStringLiteral("/vendas/2026"), pasta + QStringLiteral("/vendas/2026")),
                 QStringList());
        QFile cliente(pasta + QStringLiteral("/clientes.dat"));
        QVERIFY(cliente.open(QIODevice::ReadOnly));
        QCOMPARE(cliente.readAll(), QByteArray("cliente 1\ncliente 2\n"));
    }
};

QTEST_GUILESS_MAIN(TesteRestauracao)
#include "test_restauracao.moc"
