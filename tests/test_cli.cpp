#include "apoio/arvore.h"
#include "apoio/cli_no_processo.h"
#include "apoio/disco_de_teste.h"
#include "apoio/operacoes_com_falhas.h"
#include "apoio/servidor_mudo.h"
#include "apoio/servidor_postgres.h"
#include "apoio/tabela_path.h"
#include "cli.h"
#include "linha_progresso.h"
#include "relogio.h"
#include "store/backup_store.h"
#include "tabela_historico.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One command of the program on the dated backups below `pasta`, with the system's file operations.
Execucao executa_em(const QString& pasta, const QString& comando) {
    OperacoesComFalhas operacoes;
    return executa({comando, QStringLiteral("--destino"), pasta}, operacoes);
}

QString ultimo_resultado(const QString& pasta) {
    const auto historico = platform::BackupStoreView(pasta.toStdString()).ReadJournal();
    return historico.entries.empty()
               ? QString()
               : QString::fromUtf8(platform::OutcomeText(historico.entries.back().outcome));
}

} // namespace

// The command-line program against the fixtures of the window's end-to-end test: the same
// backup, records and history, and an exit code a scheduler can act on.
class TesteCli : public QObject {
    Q_OBJECT

    QString pasta_inicial;
    QTemporaryDir trabalho;
    QTemporaryDir fonte;
    QString origem;

private Q_SLOTS:
    void initTestCase() {
        pasta_inicial = QDir::currentPath();
        origem = fonte.filePath(QStringLiteral("dados"));
        cria_arvore_exemplo(origem);
        cria_tabela_path(trabalho.path(), {{"dados", origem.toStdString()}, {"local", true}});
        QVERIFY(QDir::setCurrent(trabalho.path()));
        fixa_hoje(QDate(2021, 3, 5));
    }
    void cleanup() { QDir::setCurrent(trabalho.path()); }
    void cleanupTestCase() { QDir::setCurrent(pasta_inicial); }

    // Each row: what goes wrong, the arguments after the destination, the exit code, a piece of
    // what is written, and the outcome the history records (empty: none).
    void codigos_de_saida_data() {
        QTest::addColumn<QString>("falha");
        QTest::addColumn<QStringList>("argumentos");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<QString>("historico");
        const QStringList backup{QStringLiteral("backup")};
        QTest::newRow("completo") << QString() << backup << 0
                                  << QStringLiteral(
                                         "O backup foi feito em «{destino}/05.03.2021», mas 2 itens")
                                  << QStringLiteral("completo");
        QTest::newRow("arquivo ilegível, ignorado")
            << QStringLiteral("ilegível") << backup << 1
            << QStringLiteral(
                   "Não foi possível copiar «{origem}/vendas/2026/dezembro.dat»: erro de leitura ou gravação "
                   "no disco. Ele ficou de fora (--ao-falhar=ignorar).")
            << QStringLiteral("incompleto");
        QTest::newRow("arquivo ilegível, cancela")
            << QStringLiteral("ilegível") << backup + QStringList{QStringLiteral("--ao-falhar=cancelar")} << 1
            << QStringLiteral("O backup foi cancelado (--ao-falhar=cancelar).")
            << QStringLiteral("cancelado");
        QTest::newRow("disco cheio") << QStringLiteral("cheio") << backup << 2
                                     << QStringLiteral("O disco de destino ficou cheio.")
                                     << QStringLiteral("falhou");
        QTest::newRow("erro inesperado numa linha da cópia")
            << QStringLiteral("inesperado") << backup << 2
            << QStringLiteral("A cópia parou por um erro inesperado: a biblioteca de checksums falhou.")
            << QStringLiteral("falhou");
        QTest::newRow("destino dentro dos dados")
            << QStringLiteral("dentro") << backup << 2 << QStringLiteral("fica dentro da pasta de dados")
            << QStringLiteral("falhou");
        QTest::newRow("destino dentro de um backup")
            << QStringLiteral("backup") << backup << 2
            << QStringLiteral("A pasta de destino «{destino}» fica dentro do backup «{destino}»: escolha a "
                              "pasta onde ficam os backups, não um deles.")
            << QString();
        QTest::newRow("disco de backup desconectado")
            << QStringLiteral("ausente") << backup << 2
            << QStringLiteral("A pasta de destino «{destino}» não existe: o disco de backup está conectado?")
            << QString();
        QTest::newRow("destino vazio") << QStringLiteral("vazio") << backup << 3
                                       << QStringLiteral("--destino precisa de uma pasta.") << QString();
        QTest::newRow("--para vazio")
            << QString() << QStringList{QStringLiteral("restaurar"), QStringLiteral("05.03.2021"),
                                        QStringLiteral("--arquivo"), QStringLiteral("clientes.dat"),
                                        QStringLiteral("--para"),    QString()}
            << 3 << QStringLiteral("--para precisa de uma pasta nova") << QString();
        QTest::newRow("sem tabela path") << QStringLiteral("sem tabela") << backup << 2
                                         << QStringLiteral("path") << QStringLiteral("falhou");
        QTest::newRow("modo inválido")
            << QString() << backup + QStringList{QStringLiteral("--ao-falhar=talvez")} << 3
            << QStringLiteral("--ao-falhar aceita ignorar ou cancelar, não «talvez»") << QString();
        QTest::newRow("opção desconhecida") << QString() << backup + QStringList{QStringLiteral("--tudo")}
                                            << 3 << QStringLiteral("tudo") << QString();
        QTest::newRow("comando desconhecido") << QString() << QStringList{QStringLiteral("copiar")} << 3
                                              << QStringLiteral("Comando desconhecido: copiar") << QString();
        QTest::newRow("sem comando") << QString() << QStringList() << 3 << QStringLiteral("Falta o comando.")
                                     << QString();
    }
    void codigos_de_saida() {
        QFETCH(QString, falha);
        QFETCH(QStringList, argumentos);
        QFETCH(int, codigo);
        QFETCH(QString, mensagem);
        QFETCH(QString, historico);
        QTemporaryDir destinos;
        QString destino = destinos.path();
        OperacoesComFalhas operacoes;
        if (falha == u"ilegível")
            operacoes.ao_abrir_origem = [](const std::string& arquivo) {
                if (arquivo == "dezembro.dat")
                    falha_do_sistema(EIO);
            };
        if (falha == u"cheio")
            operacoes.ao_copiar = [](std::uint64_t) { falha_do_sistema(ENOSPC); };
        if (falha == u"inesperado")
            operacoes.ao_copiar = [](std::uint64_t) {
                throw std::runtime_error("a biblioteca de checksums falhou");
            };
        if (falha == u"dentro")
            destino = origem + QStringLiteral("/backups");
        if (falha == u"ausente")
            destino += QStringLiteral("/PENDRIVE/backup");
        if (falha == u"backup") { // an earlier day's backup, picked as the destination
            QDir().mkpath(destino + QStringLiteral("/.gerenciador-backup/04.03.2021"));
            destino += QStringLiteral("/04.03.2021");
            QDir().mkpath(destino);
        }
        if (falha == u"vazio")
            destino.clear();
        QTemporaryDir vazia;
        if (falha == u"sem tabela")
            argumentos << QStringLiteral("--pasta") << vazia.path();
        if (falha != u"ausente" && falha != u"vazio" && falha != u"backup")
            QDir().mkpath(destino + QStringLiteral("/.gerenciador-backup")); // a destination backed up before

        const Execucao execucao =
            executa(argumentos + QStringList{QStringLiteral("--destino"), destino}, operacoes);
        QVERIFY2(execucao.codigo == codigo, qPrintable(execucao.saida + execucao.erro));
        mensagem.replace(QStringLiteral("{destino}"), destino).replace(QStringLiteral("{origem}"), origem);
        QVERIFY2((execucao.saida + execucao.erro).contains(mensagem),
                 qPrintable(execucao.saida + execucao.erro));
        QCOMPARE(ultimo_resultado(destino), historico);
        if (falha == u"ausente") // nothing made where a backup disk should be
            QVERIFY(!QFileInfo::exists(destinos.filePath(QStringLiteral("PENDRIVE"))));
        if (codigo == 0)
            QCOMPARE(diferencas(origem, destino + QStringLiteral("/05.03.2021")), QStringList());
        else
            QVERIFY(!QFileInfo::exists(destino + QStringLiteral("/05.03.2021")));
        // What did not end well leaves a line for the system's journal, naming the history where
        // there is one.
        const QString historia = destino + QStringLiteral("/.gerenciador-backup/historico.tsv");
        if (codigo == 1 || codigo == 2)
            QVERIFY2(
                execucao.erro.contains(
                    QStringLiteral("gerenciador-backup-cli: o backup em «%1/05.03.2021» ").arg(destino)) &&
                    execucao.erro.contains(QStringLiteral("histórico em «%1»").arg(historia)) ==
                        QFileInfo::exists(historia),
                qPrintable(execucao.erro));
    }

    // A history that cannot be written (something planted in its place) does not pass unnoticed:
    // the backup is made all the same, and the run says the line is missing and ends with a
    // warning, since the status line will not know of the backup.
    void historico_que_nao_pode_ser_gravado() {
        QTemporaryDir destinos;
        QVERIFY(QDir().mkpath(destinos.filePath(QStringLiteral(".gerenciador-backup"))));
        QCOMPARE(
            ::mkfifo(QFile::encodeName(destinos.filePath(QStringLiteral(".gerenciador-backup/historico.tsv")))
                         .constData(),
                     0600),
            0);
        OperacoesComFalhas operacoes;
        const Execucao execucao =
            executa({QStringLiteral("backup"), QStringLiteral("--destino"), destinos.path()}, operacoes);
        QVERIFY2(execucao.codigo == 1, qPrintable(execucao.erro));
        QVERIFY2(execucao.erro.contains(
                     QStringLiteral("O histórico de «%1» não pôde ser gravado: não é um arquivo "
                                    "comum")
                         .arg(destinos.path())),
                 qPrintable(execucao.erro));
        QCOMPARE(diferencas(origem, destinos.filePath(QStringLiteral("05.03.2021"))), QStringList());

        // The verification and the restore of chosen files say the same of their own lines.
        const QString nota = QStringLiteral("O histórico de «%1» não pôde ser gravado").arg(destinos.path());
        const Execucao verificacao =
            executa({QStringLiteral("verificar"), QStringLiteral("--destino"), destinos.path()}, operacoes);
        QVERIFY2((verificacao.saida + verificacao.erro).contains(nota),
                 qPrintable(verificacao.saida + verificacao.erro));
        QTemporaryDir para;
        const Execucao restauracao =
            executa({QStringLiteral("restaurar"), QStringLiteral("05.03.2021"), QStringLiteral("--arquivo"),
                     QStringLiteral("clientes.dat"), QStringLiteral("--para"),
                     para.filePath(QStringLiteral("trazidos")), QStringLiteral("--destino"), destinos.path()},
                    operacoes);
        QVERIFY2((restauracao.saida + restauracao.erro).contains(nota),
                 qPrintable(restauracao.saida + restauracao.erro));
    }

    // Folder names are bytes: a data folder and a destination named in Latin-1 (by an older
    // program) are found as they are, from the settings table and from the command line alike.
    void nomes_em_latin1() {
        QTemporaryDir area;
        const std::string base = QFile::encodeName(area.path()).toStdString();
        const std::string dados = base + "/dados_caf\xe9";
        const std::string destino = base + "/backup_\xe0_vista";
        QVERIFY(::mkdir(dados.c_str(), 0755) == 0 && ::mkdir(destino.c_str(), 0755) == 0);
        for (const char* arquivo : {"/tabela.dat", "/pre\xe7os.dat"}) {
            const int aberto = ::open((dados + arquivo).c_str(), O_WRONLY | O_CREAT, 0644);
            QVERIFY(aberto >= 0);
            QCOMPARE(::write(aberto, "x", 1), ssize_t{1});
            ::close(aberto);
        }
        const QString instalacao = area.filePath(QStringLiteral("instalacao"));
        QVERIFY(QDir().mkpath(instalacao));
        cria_tabela_path(instalacao, {{"dados", dados}, {"local", true}});
        QProcess cli;
        cli.setWorkingDirectory(instalacao);
        // The destination reaches the program's arguments as the bytes themselves.
        cli.start(QStringLiteral("sh"),
                  {QStringLiteral("-c"),
                   QStringLiteral("exec \"$0\" backup --destino \"$1$(printf '/backup_\\340_vista')\""),
                   QStringLiteral(GB_CLI), area.path()});
        QVERIFY(cli.waitForFinished(60000));
        QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
        const std::string dia =
            destino + "/" + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")).toStdString();
        struct stat copiado {};
        QCOMPARE(::stat((dia + "/pre\xe7os.dat").c_str(), &copiado), 0);
        QCOMPARE(copiado.st_size, off_t{1});
    }

    // A relative destination is the current folder's, not the settings table's (--pasta).
    void destino_relativo_da_pasta_atual() {
        QTemporaryDir atual;
        QVERIFY(QDir().mkpath(atual.filePath(QStringLiteral("backups"))));
        QVERIFY(QDir::setCurrent(atual.path()));
        OperacoesComFalhas operacoes;
        const Execucao execucao =
            executa({QStringLiteral("backup"), QStringLiteral("--pasta"), trabalho.path(),
                     QStringLiteral("--destino"), QStringLiteral("backups")},
                    operacoes);
        QVERIFY2(execucao.codigo == 0, qPrintable(execucao.erro));
        QCOMPARE(diferencas(origem, atual.filePath(QStringLiteral("backups/05.03.2021"))), QStringList());
        QVERIFY(!QFileInfo::exists(trabalho.filePath(QStringLiteral("backups"))));
    }

    // The server of a remote installation: a backup while it runs connects to it twice, once to
    // open the data database and once for the database's dump. Stopped,
    // or silent (it takes the connection and never answers), the backup is refused with the
    // connection's message, no password in it, and the attempt in the history; a silent server is
    // waited for once, not once per opening of the databases.
    void servidor_parado_data() {
        QTest::addColumn<bool>("mudo");
        QTest::newRow("parado") << false;
        QTest::newRow("mudo") << true;
    }
    void servidor_parado() {
        QFETCH(bool, mudo);
        ServidorPostgres servidor;
        const QString banco = QStringLiteral("dados_loja");
        servidor.cria_banco(banco);
        QTemporaryDir remoto;
        servidor.grava_tabela_path(remoto.path(), banco, origem);
        QTemporaryDir destinos;
        QDir().mkpath(destinos.filePath(QStringLiteral(".gerenciador-backup")));
        OperacoesComFalhas operacoes;
        const QStringList argumentos{QStringLiteral("backup"), QStringLiteral("--pasta"), remoto.path(),
                                     QStringLiteral("--destino"), destinos.path()};
        Execucao execucao = executa(argumentos, operacoes);
        QVERIFY2(execucao.codigo == 0, qPrintable(execucao.erro));
        QCOMPARE(servidor.conexoes(banco), 2);
        servidor.para();
        std::optional<ServidorMudo> mudez;
        if (mudo)
            mudez.emplace(servidor.porta());
        execucao = executa(argumentos, operacoes);
        QCOMPARE(execucao.codigo, 2);
        QVERIFY2(
            execucao.erro.startsWith(QStringLiteral("Não foi possível contatar o servidor de banco de dados "
                                                    "em 127.0.0.1:%1")
                                         .arg(servidor.porta())),
            qPrintable(execucao.erro));
        QVERIFY(!execucao.erro.contains(servidor.senha()));
        QCOMPARE(ultimo_resultado(destinos.path()), QStringLiteral("falhou"));
        if (mudo)
            QCOMPARE(mudez->conexoes(), 1);
    }

    // After a backup: the status line's text, the history newest first, and verification, clean
    // and then with a damaged file, which is named.
    void estado_historico_e_verificacao() {
        QTemporaryDir destinos;
        OperacoesComFalhas operacoes;
        const QStringList destino{QStringLiteral("--destino"), destinos.path()};
        auto execucao = executa(QStringList{QStringLiteral("estado")} + destino, operacoes);
        QCOMPARE(execucao.codigo, 1);
        QVERIFY2(execucao.saida.startsWith(QStringLiteral("Nenhum backup completo nesta pasta · ")),
                 qPrintable(execucao.saida));
        QCOMPARE(executa(QStringList{QStringLiteral("backup")} + destino, operacoes).codigo, 0);

        execucao = executa(QStringList{QStringLiteral("estado")} + destino, operacoes);
        QVERIFY2(execucao.saida.startsWith(QStringLiteral("Último backup: ")), qPrintable(execucao.saida));
        execucao = executa(QStringList{QStringLiteral("verificar")} + destino, operacoes);
        QCOMPARE(execucao.codigo, 0);
        QVERIFY(execucao.saida.contains(QStringLiteral("confere com a lista de checksums")));

        grava_arquivo(destinos.filePath(QStringLiteral("05.03.2021/clientes.dat")), QByteArray("mudou"));
        execucao = executa(QStringList{QStringLiteral("verificar"), QStringLiteral("05/03/2021")} + destino,
                           operacoes);
        QCOMPARE(execucao.codigo, 1);
        QVERIFY2(execucao.erro.contains(QStringLiteral("clientes.dat: alterado")), qPrintable(execucao.erro));

        // The table, newest first, for people; the file as it is with --tsv, for scripts.
        execucao = executa(QStringList{QStringLiteral("historico")} + destino, operacoes);
        QCOMPARE(execucao.codigo, 0);
        QVERIFY2(execucao.saida.startsWith(QStringLiteral("Fim  ")), qPrintable(execucao.saida));
        const auto onde = [&](const char* texto) { return execucao.saida.indexOf(QString::fromUtf8(texto)); };
        QVERIFY2(onde("verificação: com defeitos") < onde("1 alterado") &&
                     onde("1 alterado") < onde("verificação: sem defeitos") &&
                     onde("verificação: sem defeitos") < onde("completo"),
                 qPrintable(execucao.saida));
        execucao =
            executa(QStringList{QStringLiteral("historico"), QStringLiteral("--tsv")} + destino, operacoes);
        QCOMPARE(execucao.codigo, 0);
        QFile arquivo(destinos.filePath(QStringLiteral(".gerenciador-backup/historico.tsv")));
        QVERIFY(arquivo.open(QIODevice::ReadOnly));
        QCOMPARE(execucao.saida, QString::fromUtf8(arquivo.readAll()));

        // Usage errors, an impossible date among them, leave the history as it was.
        for (const char* data : {"ontem", "31.02.2021", "29.02.2021"})
            QCOMPARE(executa(QStringList{QStringLiteral("verificar"), QString::fromLatin1(data)} + destino,
                             operacoes)
                         .codigo,
                     3);
        QCOMPARE(platform::BackupStoreView(destinos.path().toStdString()).ReadJournal().entries.size(),
                 std::size_t{3});
        QCOMPARE(executa(QStringList{QStringLiteral("verificar"), QStringLiteral("04.03.2021")} + destino,
                         operacoes)
                     .codigo,
                 2);
    }

    // The status goes by the newest backup's very folder: a same-day backup that replaced a verified
    // or a damaged one is neither "verificado" nor red for what was found in the other. A
    // verification another run refused is a refusal: no history line, no red status.
    void estado_pela_identidade_do_backup() {
        QTemporaryDir destinos;
        const auto roda = [&](const QString& comando) { return executa_em(destinos.path(), comando); };
        QCOMPARE(roda(QStringLiteral("backup")).codigo, 0);
        QCOMPARE(roda(QStringLiteral("verificar")).codigo, 0);
        QVERIFY2(roda(QStringLiteral("estado")).saida.contains(QStringLiteral(" · verificado")),
                 qPrintable(roda(QStringLiteral("estado")).saida));
        QCOMPARE(roda(QStringLiteral("backup")).codigo, 0);
        auto estado = roda(QStringLiteral("estado"));
        QCOMPARE(estado.codigo, 0);
        QVERIFY2(!estado.saida.contains(QStringLiteral("verific")), qPrintable(estado.saida));

        grava_arquivo(destinos.filePath(QStringLiteral("05.03.2021/clientes.dat")), QByteArray("mudou"));
        QCOMPARE(roda(QStringLiteral("verificar")).codigo, 1);
        QCOMPARE(roda(QStringLiteral("estado")).codigo, 1);
        QCOMPARE(roda(QStringLiteral("backup")).codigo, 0);
        estado = roda(QStringLiteral("estado"));
        QCOMPARE(estado.codigo, 0);
        QVERIFY2(!estado.saida.contains(QStringLiteral("defeitos")), qPrintable(estado.saida));

        const std::size_t linhas =
            platform::BackupStoreView(destinos.path().toStdString()).ReadJournal().entries.size();
        {
            const platform::BackupStore outra(destinos.path().toStdString());
            const auto recusada = roda(QStringLiteral("verificar"));
            QCOMPARE(recusada.codigo, 2);
            QVERIFY2(recusada.erro.startsWith(QStringLiteral("Outro backup já está sendo feito")),
                     qPrintable(recusada.erro));
        }
        QCOMPARE(platform::BackupStoreView(destinos.path().toStdString()).ReadJournal().entries.size(),
                 linhas);
        QCOMPARE(roda(QStringLiteral("estado")).codigo, 0);
    }

    // An exFAT stick keeps no permissions and numbers its files anew at every mount. A restore
    // from it brings back the modes the data had (a private table stays private), and the
    // verification of one day stays tied to that backup, never to the next day's that took its
    // folder's number after the stick was plugged in again.
    void disco_exfat_sem_permissoes_nem_numeros_fixos() {
        DiscoDeTeste exfat(DiscoDeTeste::Tipo::Exfat, 64);
        if (!exfat.montado())
            QSKIP(qPrintable(exfat.motivo()));
        QTemporaryDir instalacao;
        const QString dados = instalacao.filePath(QStringLiteral("dados"));
        grava_arquivo(dados + QStringLiteral("/tabelas/clientes.dat"), QByteArray("privado"));
        grava_arquivo(dados + QStringLiteral("/leia.txt"), QByteArray("público"));
        QVERIFY(::chmod(QFile::encodeName(dados + QStringLiteral("/tabelas/clientes.dat")).constData(),
                        0600) == 0);
        QVERIFY(::chmod(QFile::encodeName(dados + QStringLiteral("/leia.txt")).constData(), 0644) == 0);
        QVERIFY(::chmod(QFile::encodeName(dados + QStringLiteral("/tabelas")).constData(), 0750) == 0);
        cria_tabela_path(instalacao.path(), {{"dados", dados.toStdString()}, {"local", true}});
        QVERIFY(QDir::setCurrent(instalacao.path()));
        const auto volta = qScopeGuard([&] {
            fixa_hoje(QDate(2021, 3, 5));
            QDir::setCurrent(trabalho.path());
        });
        const auto roda = [&](const QStringList& argumentos) {
            return executa(argumentos + QStringList{QStringLiteral("--destino"), exfat.pasta()});
        };
        const auto feito = roda({QStringLiteral("backup")});
        QVERIFY2(feito.codigo == 0, qPrintable(feito.erro));
        const auto verificado = roda({QStringLiteral("verificar")});
        QVERIFY2(verificado.codigo == 0, qPrintable(verificado.erro + verificado.saida));

        const QString trazidos = instalacao.filePath(QStringLiteral("trazidos"));
        const auto restaurado =
            roda({QStringLiteral("restaurar"), QStringLiteral("05.03.2021"), QStringLiteral("--arquivo"),
                  QStringLiteral("tabelas"), QStringLiteral("--arquivo"), QStringLiteral("leia.txt"),
                  QStringLiteral("--para"), trazidos});
        QVERIFY2(restaurado.codigo == 0, qPrintable(restaurado.erro + restaurado.saida));
        const auto modo = [&](const QString& nome) {
            struct stat info {};
            return ::lstat(QFile::encodeName(trazidos + u'/' + nome).constData(), &info) == 0
                       ? int(info.st_mode & 07777)
                       : -1;
        };
        QCOMPARE(modo(QStringLiteral("tabelas/clientes.dat")), 0600);
        QCOMPARE(modo(QStringLiteral("tabelas")), 0750);
        QCOMPARE(modo(QStringLiteral("leia.txt")), 0644);

        // The number the verified backup's folder had; the stick hands its numbers out in the
        // order things are first looked up after it is mounted.
        struct stat verificado_em {};
        QCOMPARE(::stat(QFile::encodeName(exfat.pasta() + QStringLiteral("/05.03.2021")).constData(),
                        &verificado_em),
                 0);
        for (int arquivo = 0; arquivo < 100; ++arquivo)
            grava_arquivo(exfat.pasta() + QStringLiteral("/enchimento/%1").arg(arquivo), QByteArray("x"));
        const auto replugado = [&] {
            exfat.retira();
            QVERIFY2(exfat.recoloca(), qPrintable(exfat.motivo()));
        };
        replugado();
        fixa_hoje(QDate(2021, 3, 6));
        QCOMPARE(roda({QStringLiteral("backup")}).codigo, 0);
        replugado();
        // Plugged in again, the next day's backup is made to take the verified one's number.
        struct stat visto {};
        for (int arquivo = 0; visto.st_ino + 2 < verificado_em.st_ino && arquivo < 100; ++arquivo)
            QCOMPARE(::stat(QFile::encodeName(exfat.pasta() + QStringLiteral("/enchimento/%1").arg(arquivo))
                                .constData(),
                            &visto),
                     0);
        QCOMPARE(::stat(QFile::encodeName(exfat.pasta() + QStringLiteral("/06.03.2021")).constData(), &visto),
                 0);
        QCOMPARE(visto.st_ino, verificado_em.st_ino);
        const auto estado = roda({QStringLiteral("estado")});
        QVERIFY2(estado.saida.startsWith(QStringLiteral("Último backup: ")), qPrintable(estado.saida));
        QVERIFY2(!estado.saida.contains(QStringLiteral("verificado")), qPrintable(estado.saida));
    }

    // An operator's account that may not read a file of a backup (a table the superuser keeps
    // private) is told so and how to restore it, never that the backup has defects.
    void arquivo_que_a_conta_nao_pode_ler() {
        if (::geteuid() != 0)
            QSKIP("precisa do superusuário para fazer o backup e rodar como outra conta");
        QTemporaryDir area;
        QVERIFY(::chmod(QFile::encodeName(area.path()).constData(), 0755) == 0);
        const QString dados = area.filePath(QStringLiteral("dados"));
        grava_arquivo(dados + QStringLiteral("/leia.txt"), QByteArray("público"));
        grava_arquivo(dados + QStringLiteral("/secreto.dat"), QByteArray("só do root"));
        QVERIFY(::chmod(QFile::encodeName(dados + QStringLiteral("/secreto.dat")).constData(), 0600) == 0);
        const QString instalacao = area.filePath(QStringLiteral("instalacao"));
        QVERIFY(QDir().mkpath(instalacao));
        cria_tabela_path(instalacao, {{"dados", dados.toStdString()}, {"local", true}});
        // A destination the operators' group shares, the operator (65534 here) of that group.
        const QString destino = area.filePath(QStringLiteral("backups"));
        QVERIFY(QDir().mkpath(destino));
        QVERIFY(::chown(QFile::encodeName(destino).constData(), 0, 65534) == 0);
        QVERIFY(::chmod(QFile::encodeName(destino).constData(), 02775) == 0);
        QCOMPARE(executa({QStringLiteral("backup"), QStringLiteral("--destino"), destino,
                          QStringLiteral("--pasta"), instalacao})
                     .codigo,
                 0);
        QDir::setCurrent(trabalho.path());
        const QString livre = area.filePath(QStringLiteral("livre"));
        QVERIFY(QDir().mkpath(livre));
        QVERIFY(::chmod(QFile::encodeName(livre).constData(), 0777) == 0);

        QProcess operador;
        operador.setWorkingDirectory(instalacao);
        operador.start(QStringLiteral("setpriv"),
                       {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                        QStringLiteral("--clear-groups"), QStringLiteral(GB_CLI), QStringLiteral("restaurar"),
                        QStringLiteral("05.03.2021"), QStringLiteral("--arquivo"),
                        QStringLiteral("secreto.dat"), QStringLiteral("--arquivo"),
                        QStringLiteral("leia.txt"), QStringLiteral("--para"),
                        livre + QStringLiteral("/trazidos"), QStringLiteral("--destino"), destino});
        QVERIFY(operador.waitForFinished(60000));
        const QString dito =
            QString::fromUtf8(operador.readAllStandardOutput() + operador.readAllStandardError());
        QCOMPARE(operador.exitCode(), 2);
        QVERIFY2(
            dito.contains(QStringLiteral("secreto.dat: esta conta não tem permissão para lê-lo no backup")),
            qPrintable(dito));
        QVERIFY2(dito.contains(QStringLiteral("restaure-o como root")), qPrintable(dito));
        QVERIFY2(!dito.contains(QStringLiteral("defeitos")) &&
                     !dito.contains(QStringLiteral("falta no backup")),
                 qPrintable(dito));
        QVERIFY(!QFileInfo::exists(livre + QStringLiteral("/trazidos")));
    }

    // A destination the operators' group shares, without the package: another member of the group
    // (65534 here) can neither change a backup's records nor make the program trust what it wrote.
    // Each attempt is refused by the system, and what the member may still do (add a line to the
    // shared history, hold the lock open) does not make a backup look verified or name a process
    // that has ended.
    void outro_membro_do_grupo_data() {
        QTest::addColumn<QString>("tentativa");
        QTest::newRow("troca a lista de checksums") << QStringLiteral("lista");
        QTest::newRow("apaga a lista de cópias alteradas") << QStringLiteral("alterados");
        QTest::newRow("anota uma verificação no histórico") << QStringLiteral("verificação");
        QTest::newRow("verifica o backup pelo programa") << QStringLiteral("verifica");
        QTest::newRow("segura a trava") << QStringLiteral("trava");
    }
    void outro_membro_do_grupo() {
        QFETCH(QString, tentativa);
        if (::geteuid() != 0)
            QSKIP("precisa do superusuário para agir como outra conta");
        QTemporaryDir area;
        QVERIFY(::chmod(QFile::encodeName(area.path()).constData(), 0755) == 0);
        const QString destino = area.filePath(QStringLiteral("backups"));
        QVERIFY(QDir().mkpath(destino));
        QVERIFY(::chown(QFile::encodeName(destino).constData(), 0, 65534) == 0);
        QVERIFY(::chmod(QFile::encodeName(destino).constData(), 02775) == 0);
        QCOMPARE(executa_em(destino, QStringLiteral("backup")).codigo, 0);
        const QString registros = destino + QStringLiteral("/.gerenciador-backup/05.03.2021");
        QCOMPARE(QFileInfo(registros).permissions() & (QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QString dito; // what the member's last command said
        const auto como_membro = [&](const QString& comando) {
            QProcess membro;
            membro.setProcessChannelMode(QProcess::MergedChannels);
            membro.setWorkingDirectory(destino);
            membro.start(QStringLiteral("setpriv"),
                         {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                          QStringLiteral("--init-groups"), QStringLiteral("sh"), QStringLiteral("-c"),
                          comando});
            membro.waitForFinished(30000);
            dito = QString::fromUtf8(membro.readAll());
            return membro.exitCode();
        };

        if (tentativa == u"lista") {
            QVERIFY(como_membro(QStringLiteral("echo x > /tmp/forjada.$$ && mv -f /tmp/forjada.$$ "
                                               ".gerenciador-backup/05.03.2021/SHA256SUMS")) != 0);
            QVERIFY(como_membro(QStringLiteral("echo x >> .gerenciador-backup/05.03.2021/SHA256SUMS")) != 0);
            // Were it put there (by an earlier version's group-writable records), it is not read.
            const QString lista = registros + QStringLiteral("/SHA256SUMS");
            QVERIFY(::chown(QFile::encodeName(lista).constData(), 65534, 65534) == 0);
            const auto verificado = executa_em(destino, QStringLiteral("verificar"));
            QCOMPARE(verificado.codigo, 2);
            QVERIFY2(verificado.erro.contains(
                         QStringLiteral("foi gravado por outra conta que não a deste programa")),
                     qPrintable(verificado.erro));
            const Execucao restauracao = executa(
                {QStringLiteral("restaurar"), QStringLiteral("--destino"), destino, QStringLiteral("--sim")});
            QCOMPARE(restauracao.codigo, 2);
        } else if (tentativa == u"alterados") {
            QVERIFY(QFileInfo::exists(registros + QStringLiteral("/alterados")));
            QVERIFY(como_membro(QStringLiteral("rm -f .gerenciador-backup/05.03.2021/alterados")) != 0);
            QVERIFY(QFileInfo::exists(registros + QStringLiteral("/alterados")));
            // Taken away all the same (by an earlier version's group-writable records): nothing of
            // that backup is known untouched, and the next backup copies everything afresh.
            QVERIFY(QFile::remove(registros + QStringLiteral("/alterados")));
            fixa_hoje(QDate(2021, 3, 6));
            OperacoesComFalhas operacoes;
            const Execucao proximo =
                executa({QStringLiteral("backup"), QStringLiteral("--destino"), destino}, operacoes);
            fixa_hoje(QDate(2021, 3, 5));
            QCOMPARE(proximo.codigo, 0);
            const auto historico = platform::BackupStoreView(destino.toStdString()).ReadJournal().entries;
            QCOMPARE(historico.back().files_linked, std::uint64_t{0});
            QCOMPARE(diferencas(origem, destino + QStringLiteral("/06.03.2021")), QStringList());
        } else if (tentativa == u"verificação") {
            const QString linha =
                QStringLiteral("2021-03-05T10:00:00+00:00\t2021-03-05T10:01:00+00:00\tverificação: sem "
                               "defeitos\t0\t0\t0\t0\t0\t0\t%1/05.03.2021\t\t%2")
                    .arg(destino)
                    .arg(platform::BackupStoreView(destino.toStdString()).BackupId("05.03.2021"));
            QCOMPARE(
                como_membro(
                    QStringLiteral("printf '%s\\n' '%1' >> .gerenciador-backup/historico.tsv").arg(linha)),
                0);
            QVERIFY(platform::BackupStoreView(destino.toStdString()).ReadJournal().entries.back().Kind() ==
                    platform::JournalKind::Verification);
            const auto estado = executa_em(destino, QStringLiteral("estado"));
            QVERIFY2(!estado.saida.contains(QStringLiteral("verificado")), qPrintable(estado.saida));
            QCOMPARE(executa_em(destino, QStringLiteral("verificar")).codigo, 0);
            QVERIFY2(
                executa_em(destino, QStringLiteral("estado")).saida.contains(QStringLiteral(" · verificado")),
                qPrintable(executa_em(destino, QStringLiteral("estado")).saida));
        } else if (tentativa == u"verifica") {
            // Its verification reads the backup and goes into the history, but cannot vouch for the
            // backup in records it may not write: it says so, and never that the history failed.
            QCOMPARE(QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("a+rX"),
                                                                 destino + QStringLiteral("/05.03.2021")}),
                     0);
            const int codigo = como_membro(QStringLiteral(GB_CLI " verificar --destino ") + destino);
            QVERIFY2(codigo == 0, qPrintable(dito));
            QVERIFY2(dito.contains(QStringLiteral("A verificação está no histórico, mas não pôde ser anotada "
                                                  "nos registros do backup")) &&
                         !dito.contains(QStringLiteral("não pôde ser gravado")),
                     qPrintable(dito));
            QVERIFY(platform::BackupStoreView(destino.toStdString()).ReadJournal().entries.back().Kind() ==
                    platform::JournalKind::Verification);
            const auto estado = executa_em(destino, QStringLiteral("estado"));
            QVERIFY2(!estado.saida.contains(QStringLiteral("verificado")), qPrintable(estado.saida));
        } else {
            QVERIFY2((QFileInfo(destino + QStringLiteral("/.gerenciador-backup/trava")).permissions() &
                      (QFile::ReadOther | QFile::WriteOther)) == QFile::Permissions(),
                     "a trava pode ser aberta por quem não é do grupo");
            // A run of another process, ended since, was the last to note itself in the lock.
            QCOMPARE(QProcess::execute(QStringLiteral(GB_CLI),
                                       {QStringLiteral("verificar"), QStringLiteral("--destino"), destino}),
                     0);
            QProcess membro;
            membro.setWorkingDirectory(destino);
            membro.start(QStringLiteral("setpriv"),
                         {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                          QStringLiteral("--init-groups"), QStringLiteral("flock"),
                          QStringLiteral("--shared"), QStringLiteral(".gerenciador-backup/trava"),
                          QStringLiteral("sleep"), QStringLiteral("30")});
            QVERIFY(membro.waitForStarted());
            QTest::qWait(300);
            const auto recusado = executa_em(destino, QStringLiteral("backup"));
            membro.kill();
            membro.waitForFinished();
            QCOMPARE(recusado.codigo, 2);
            QVERIFY2(
                recusado.erro.contains(QStringLiteral("por um programa desconhecido (o último anotado, ")) &&
                    recusado.erro.contains(QStringLiteral("já terminou)")),
                qPrintable(recusado.erro));
        }
    }

    // A copy damaged inside a backup (its size and time kept, as a failing disk or a careless edit
    // leaves it) and found by a verification is never linked into the next backup: that one copies
    // it afresh from the data folder and says so.
    void defeito_achado_nao_passa_adiante() {
        QTemporaryDir destinos;
        QCOMPARE(executa_em(destinos.path(), QStringLiteral("backup")).codigo, 0);
        const QString copia = destinos.filePath(QStringLiteral("05.03.2021/clientes.dat"));
        const QFileInfo antes(copia);
        QByteArray danificado = [&] {
            QFile arquivo(copia);
            return arquivo.open(QIODevice::ReadOnly) ? arquivo.readAll() : QByteArray();
        }();
        QVERIFY(!danificado.isEmpty());
        danificado[0] = static_cast<char>(danificado[0] ^ 0x20);
        grava_arquivo(copia, danificado, antes.lastModified().toSecsSinceEpoch());
        QCOMPARE(executa_em(destinos.path(), QStringLiteral("verificar")).codigo, 1);

        fixa_hoje(QDate(2021, 3, 6));
        const Execucao execucao = executa_em(destinos.path(), QStringLiteral("backup"));
        fixa_hoje(QDate(2021, 3, 5));
        QCOMPARE(execucao.codigo, 0);
        QCOMPARE(diferencas(origem, destinos.filePath(QStringLiteral("06.03.2021"))), QStringList());
        QVERIFY2(execucao.saida.contains(
                     QStringLiteral("O arquivo que uma verificação achou com defeito no backup "
                                    "anterior foi copiado de novo da pasta de dados.")),
                 qPrintable(execucao.saida));
    }

    // A backup with nothing to tell ends with one line in the operator's words: how long it took,
    // what was copied and what needed no copy, counts with their thousands separated.
    void linha_final_do_backup() {
        QTemporaryDir instalacao;
        QTemporaryDir destinos;
        const QString dados = instalacao.filePath(QStringLiteral("dados"));
        for (int i = 0; i < 1200; ++i)
            grava_arquivo(dados + QStringLiteral("/t%1.dat").arg(i), QByteArray("registro"));
        cria_tabela_path(instalacao.path(), {{"dados", dados.toStdString()}, {"local", true}});
        const auto roda = [&] {
            OperacoesComFalhas operacoes;
            return executa({QStringLiteral("backup"), QStringLiteral("--pasta"), instalacao.path(),
                            QStringLiteral("--destino"), destinos.path()},
                           operacoes);
        };
        QCOMPARE(roda().codigo, 0);
        fixa_hoje(QDate(2021, 3, 6));
        const Execucao segundo = roda();
        fixa_hoje(QDate(2021, 3, 5));
        QCOMPARE(segundo.codigo, 0);
        const QRegularExpression esperada(
            QStringLiteral(
                "^O backup foi feito em «%1» em [0-9]+ s: 0 arquivos copiados \\(0 bytes\\) e 1\\.200 "
                "sem alteração desde o backup anterior, que não precisaram ser copiados\\.$")
                .arg(QRegularExpression::escape(destinos.filePath(QStringLiteral("06.03.2021")))));
        const QString ultima = segundo.saida.trimmed().section(u'\n', -1);
        QVERIFY2(esperada.match(ultima).hasMatch(), qPrintable(segundo.saida));
        // The status says the same in the same words, whole on a terminal.
        const auto estado = executa_em(destinos.path(), QStringLiteral("estado"));
        QVERIFY2(estado.saida.contains(QStringLiteral(
                     " · 1.200 arquivos, 9,4 KB (nada novo; o resto sem alteração desde o backup "
                     "anterior)")),
                 qPrintable(estado.saida));
    }

    // The history's table fits the terminal's width: a long message wraps in its own column,
    // every word of it shown, nothing cut; on 80 columns the long outcomes of the off-site copy
    // and the verification take two lines.
    void tabela_do_historico_cabe_na_largura() {
        platform::JournalEntry falha;
        falha.start = falha.end = 1615000000;
        falha.outcome = platform::JournalOutcome::Failed;
        falha.folder = "/backups/06.03.2021";
        falha.note = "Não foi possível conectar ao servidor de banco de dados loja em 192.168.0.10:5432: o "
                     "servidor não respondeu em 5 segundos. Confira se ele está ligado e na rede.";
        platform::JournalEntry completo;
        completo.start = completo.end = 1614900000;
        completo.outcome = platform::JournalOutcome::Complete;
        completo.folder = "/backups/05.03.2021";
        completo.files_copied = 52;
        completo.bytes_copied = 162ull << 20;
        completo.files_linked = 3000;
        completo.bytes_linked = 730ull << 20;
        platform::JournalEntry liberado = completo;
        liberado.outcome = platform::JournalOutcome::OffsitePruned;
        liberado.note = "2 backups antigos apagados da cópia externa";
        platform::JournalEntry conferido = completo;
        conferido.outcome = platform::JournalOutcome::VerificationFound;
        for (const int largura : {80, 120}) {
            const QString tabela = tabela_do_historico({completo, falha}, largura);
            const QString longa = tabela_do_historico({completo, liberado, conferido, falha}, largura);
            for (const QString& linha : longa.split(u'\n'))
                QVERIFY2(linha.size() < largura, qPrintable(longa));
            QVERIFY2(longa.contains(largura == 80 ? QStringLiteral("cópia externa:")
                                                  : QStringLiteral("cópia externa: espaço liberado")),
                     qPrintable(longa));
            const QStringList linhas = tabela.split(u'\n', Qt::SkipEmptyParts);
            for (const QString& linha : linhas)
                QVERIFY2(linha.size() < largura, qPrintable(linha));
            QVERIFY2(linhas[1].contains(QStringLiteral("falhou")), qPrintable(tabela));
            QVERIFY2(tabela.contains(QStringLiteral("3.052  892,0 MB  162,0 MB")), qPrintable(tabela));
            QString palavras = tabela;
            for (const QString& palavra : QString::fromStdString(falha.note).split(u' '))
                QVERIFY2(palavras.contains(palavra), qPrintable(palavra));
        }
    }

    // On a terminal the progress is one line redrawn in place, never wider than the terminal: a
    // figure that does not fit is left out whole, never cut in the middle.
    void linha_de_progresso_sem_cortes() {
        QString escrito;
        QTextStream saida(&escrito);
        LinhaProgresso linha(saida, true);
        // Longer than whatever terminal the tests run in.
        const QString longa =
            QStringLiteral("Mais 1.234.567 arquivos sem alteração desde o backup anterior ") +
            QString(largura_do_terminal(), u'.');
        linha.mostra(QStringLiteral("Copiando"),
                     {QStringLiteral("100/400 arquivos"), longa, QStringLiteral("faltam 3 min")}, 1000, 500);
        const QString mostrada = escrito.section(QStringLiteral("\033[K"), -1);
        QVERIFY2(mostrada.size() < largura_do_terminal(), qPrintable(mostrada));
        QVERIFY2(mostrada.contains(QStringLiteral("100/400 arquivos")), qPrintable(mostrada));
        QVERIFY2(mostrada.endsWith(QStringLiteral("faltam 3 min")), qPrintable(mostrada));
        QVERIFY2(!mostrada.contains(QStringLiteral("Mais 1.234")), qPrintable(mostrada));
    }

    // A destination on the data folder's own disk protects nothing from that disk's failure: the
    // status says so; one on another disk (the backup stick) does not.
    void estado_diz_o_disco_dos_dados_data() {
        QTest::addColumn<bool>("outro_disco");
        QTest::newRow("mesmo disco") << false;
        QTest::newRow("outro disco") << true;
    }
    void estado_diz_o_disco_dos_dados() {
        QFETCH(bool, outro_disco);
        QTemporaryDir mesmo;
        std::optional<DiscoDeTeste> disco;
        if (outro_disco) {
            disco.emplace(DiscoDeTeste::Tipo::Ext4, 64);
            if (!disco->montado())
                QSKIP(qPrintable(disco->motivo()));
        }
        const QString destino = outro_disco ? disco->pasta() : mesmo.path();
        QCOMPARE(executa_em(destino, QStringLiteral("backup")).codigo, 0);
        const auto estado = executa_em(destino, QStringLiteral("estado"));
        QCOMPARE(estado.codigo, 0);
        QVERIFY2(estado.saida.startsWith(QStringLiteral("Último backup: ")), qPrintable(estado.saida));
        const QString aviso =
            QStringLiteral(" · no mesmo disco dos dados: não protege contra defeito do disco\n");
        QVERIFY2(estado.saida.endsWith(aviso) != outro_disco, qPrintable(estado.saida));
    }

    // A backup disk on a fixed place, unplugged: the empty folder it leaves is the system disk's,
    // and a backup there would protect nothing. The backup is refused (exit 2) and makes nothing
    // there, and the status says where the disk is missing; plugged in again, the backup goes on.
    // Rows: the destination is the disk's mount point itself, or a folder on the disk.
    void disco_de_backup_retirado_data() {
        QTest::addColumn<QString>("abaixo");
        QTest::newRow("o ponto de montagem") << QString();
        QTest::newRow("uma pasta do disco") << QStringLiteral("/backup_dados");
    }
    void disco_de_backup_retirado() {
        QFETCH(QString, abaixo);
        DiscoDeTeste disco(DiscoDeTeste::Tipo::Ext4, 64);
        if (!disco.montado())
            QSKIP(qPrintable(disco.motivo()));
        const QString destino = disco.pasta() + abaixo;
        QVERIFY(QDir().mkpath(destino));
        QCOMPARE(executa_em(destino, QStringLiteral("backup")).codigo, 0);

        disco.retira();
        const auto recusa = executa_em(destino, QStringLiteral("backup"));
        QCOMPARE(recusa.codigo, 2);
        QVERIFY2(recusa.erro.startsWith(
                     QStringLiteral("O disco de backup não está montado em «%1»: ").arg(disco.pasta())),
                 qPrintable(recusa.erro));
        QCOMPARE(QDir(disco.pasta()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        const auto estado = executa_em(destino, QStringLiteral("estado"));
        QCOMPARE(estado.codigo, 1);
        QCOMPARE(estado.saida,
                 QStringLiteral("O disco de backup não está montado em «%1»\n").arg(disco.pasta()));

        QVERIFY2(disco.recoloca(), qPrintable(disco.motivo()));
        QCOMPARE(executa_em(destino, QStringLiteral("backup")).codigo, 0);
        QCOMPARE(diferencas(origem, destino + QStringLiteral("/05.03.2021")), QStringList());
    }

    // A backup interrupted after it took the day's name but before its records did: the status and
    // the verification put the records in order, as the next backup would, and find it.
    void registros_em_ordem_antes_do_estado() {
        QTemporaryDir destinos;
        QCOMPARE(executa_em(destinos.path(), QStringLiteral("backup")).codigo, 0);
        const QString registros = destinos.filePath(QStringLiteral(".gerenciador-backup/05.03.2021"));
        QVERIFY(QDir().rename(registros, registros + QStringLiteral(".incompleto")));

        const auto estado = executa_em(destinos.path(), QStringLiteral("estado"));
        QVERIFY2(estado.saida.startsWith(QStringLiteral("Último backup: ")), qPrintable(estado.saida));
        QCOMPARE(executa_em(destinos.path(), QStringLiteral("verificar")).codigo, 0);
    }

    // With no --destino, [backup] destino of the system's settings says where.
    void destino_da_configuracao() {
        QTemporaryDir configuracao;
        QTemporaryDir destinos;
        grava_arquivo(configuracao.filePath(QStringLiteral("gerenciador-backup/gerenciador-backup.ini")),
                      "[backup]\ndestino=" + destinos.path().toUtf8() + "\n");
        OperacoesComFalhas operacoes;
        const auto execucao = executa(
            {QStringLiteral("backup"), QStringLiteral("--configuracao"), configuracao.path()}, operacoes);
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("/etc/xdg"));
        QCOMPARE(execucao.codigo, 0);
        QVERIFY(QFileInfo(destinos.filePath(QStringLiteral("05.03.2021"))).isDir());
    }

    // A setting the program cannot take is said on the run's error output, with the default that
    // is in force, never taken silently; the run goes on.
    void configuracao_invalida_dita() {
        QTemporaryDir configuracao;
        QTemporaryDir destinos;
        grava_arquivo(configuracao.filePath(QStringLiteral("gerenciador-backup/gerenciador-backup.ini")),
                      "[backup]\nmanter=muitos\n");
        OperacoesComFalhas operacoes;
        const auto execucao = executa({QStringLiteral("estado"), QStringLiteral("--configuracao"),
                                       configuracao.path(), QStringLiteral("--destino"), destinos.path()},
                                      operacoes);
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("/etc/xdg"));
        QVERIFY2(execucao.erro.startsWith(QStringLiteral("A configuração [backup] manter em «%1» não vale: ")
                                              .arg(configuracao.filePath(QStringLiteral(
                                                  "gerenciador-backup/gerenciador-backup.ini")))),
                 qPrintable(execucao.erro));
        QVERIFY2(execucao.erro.contains(QStringLiteral("vale o padrão, 0.")), qPrintable(execucao.erro));
        QVERIFY2(execucao.saida.startsWith(QStringLiteral("Nenhum backup completo nesta pasta")),
                 qPrintable(execucao.saida));
    }

    // Two processes on one destination: the second is refused at once, naming the first; once
    // the first is killed outright, the next run goes ahead and its backup is whole.
    void um_backup_por_vez() {
        QTemporaryDir muitos;
        for (int pasta = 0; pasta < 40; ++pasta)
            for (int arquivo = 0; arquivo < 100; ++arquivo)
                grava_arquivo(muitos.filePath(QStringLiteral("p%1/a%2.dat").arg(pasta).arg(arquivo)),
                              QByteArray(8192, char('a' + arquivo % 26)));
        QTemporaryDir instalacao;
        cria_tabela_path(instalacao.path(), {{"dados", muitos.path().toStdString()}, {"local", true}});
        QTemporaryDir destinos;
        const QStringList argumentos{QStringLiteral("backup"), QStringLiteral("--destino"), destinos.path()};
        const auto inicia = [&](QProcess& processo) {
            processo.setWorkingDirectory(instalacao.path());
            processo.start(QStringLiteral(GB_CLI), argumentos);
            QVERIFY(processo.waitForStarted());
        };

        QProcess primeiro;
        inicia(primeiro);
        // Held still while it holds the destination.
        const QString trava = destinos.filePath(QStringLiteral(".gerenciador-backup/trava"));
        const QByteArray dono = "processo " + QByteArray::number(primeiro.processId());
        QElapsedTimer espera;
        espera.start();
        while (true) {
            QFile arquivo(trava);
            if (arquivo.open(QIODevice::ReadOnly) && arquivo.readAll().contains(dono))
                break;
            QVERIFY2(espera.elapsed() < 20000 && primeiro.state() == QProcess::Running,
                     "o primeiro não travou");
            QThread::usleep(200);
        }
        ::kill(static_cast<pid_t>(primeiro.processId()), SIGSTOP);

        QProcess segundo;
        QElapsedTimer tempo;
        tempo.start();
        inicia(segundo);
        QVERIFY(segundo.waitForFinished(20000));
        QCOMPARE(segundo.exitCode(), 2);
        const QString recusa = QString::fromUtf8(segundo.readAllStandardError());
        QVERIFY2(
            recusa.contains(QStringLiteral("gerenciador-backup-cli (processo %1 ").arg(primeiro.processId())),
            qPrintable(recusa));
        // A refusal, not a failure: the history (and so the status line) learns nothing from it.
        QCOMPARE(platform::BackupStoreView(destinos.path().toStdString()).ReadJournal().entries.size(),
                 std::size_t{0});

        ::kill(static_cast<pid_t>(primeiro.processId()), SIGKILL);
        QVERIFY(primeiro.waitForFinished(20000));
        QProcess terceiro;
        inicia(terceiro);
        QVERIFY(terceiro.waitForFinished(60000));
        QVERIFY2(terceiro.exitCode() == 0, terceiro.readAllStandardError().constData());
        const QString dia = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        QCOMPARE(diferencas(muitos.path(), destinos.filePath(dia)), QStringList());
        QVERIFY(!QFileInfo::exists(destinos.filePath(dia + QStringLiteral(".incompleto"))));
    }
};

QTEST_GUILESS_MAIN(TesteCli)
#include "test_cli.moc"
