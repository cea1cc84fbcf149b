#include "apoio/arvore.h"
#include "apoio/disco_de_teste.h"
#include "apoio/modal.h"
#include "apoio/operacoes_com_falhas.h"
#include "apoio/principal.h"
#include "apoio/servico_de_teste.h"
#include "apoio/servidor_mudo.h"
#include "apoio/servidor_postgres.h"
#include "apoio/tabela_path.h"
#include "campos_path.h"
#include "destino_backup.h"
#include "estado_servico.h"
#include "operacoes_arquivo.h"
#include "relato_copia.h"
#include "relogio.h"
#include "senhas_tabelas.h"
#include "store/backup_store.h"
#include "tempo_restante.h"
#include "textos_progresso.h"
#include "udm.h"
#include "uhistorico.h"
#include "uprinc.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <optional>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

// File operations that hold the copy after its first piece until the test lets it go on.
struct CopiaPresa {
    // Starts with no permits, so the copy waits until a test releases one. A release that comes
    // before the wait is not lost: the permit stays and the wait then passes at once.
    QSemaphore liberar;
    // Set from the copy's side and polled from the test's side, hence atomic. It also remembers
    // that the one stop has been made.
    std::atomic<bool> parado{false};
    OperacoesComFalhas operacoes;

    CopiaPresa() {
        // exchange() gives back the earlier value, so the first call with bytes already copied
        // finds false, sets the flag and waits; later calls find true and pass straight through. A
        // call with 0 bytes neither waits nor sets the flag. The wait ends after 20 seconds even
        // without a permit, so a test that fails before its release does not hang the copy for
        // good.
        operacoes.ao_copiar = [this](std::uint64_t copiados) {
            if (copiados > 0 && !parado.exchange(true))
                liberar.tryAcquire(1, 20000);
        };
        // The address of a member is registered, not a copy, and the callback holds `this`. The
        // object therefore has to stay where it is and live for as long as the copy runs, which is
        // why the tests declare it before the click.
        define_operacoes_arquivo(&operacoes);
    }
};

// The backup command end to end: the main window on the offscreen platform, the data module on a
// local settings table (and once on a PostgreSQL server), the copy with its progress window.
class TesteBackup : public QObject {
    Q_OBJECT

    QString pasta_inicial;
    // The working folder, the parent of the data folder and the destination are separate, so a
    // change in one can't show up in a comparison of another. `trabalho` holds path.db and is the
    // current directory during the tests.
    QTemporaryDir trabalho;
    QTemporaryDir fonte;
    QTemporaryDir destinos;
    // The data folder is `dados` inside `fonte`, one level down. A restore sets the replaced data
    // aside next to it, and that folder then still falls inside a temporary folder, where
    // restauracao_pela_janela() looks for it.
    QString origem;

    // The name is written out and agrees with the date initTestCase() fixes. A test that moves the
    // date with fixa_hoje() has to put 5 March 2021 back, or the tests after it would look in a
    // folder the program is not using.
    QString dia() const { return destinos.filePath(QStringLiteral("05.03.2021")); }
    // The staging folder a copy is built in before it takes the day's name. It is gone after a
    // complete backup and left behind after a cancelled, failed or incomplete one, which makes its
    // presence a quick check of how a run ended.
    QString preparo() const { return dia() + QStringLiteral(".incompleto"); }

    // Points the program at another data folder by writing the `dados` field of the first record
    // in path.db. The file is looked for in the current directory, so the result depends on where
    // the test has moved to. The next click already uses the new value; the data module need not
    // be created again.
    static void define_dados(const QString& pasta) {
        engine::WriteFirstRecord(std::filesystem::path(QDir::currentPath().toStdString()) / "path.db", "path",
                                 senhas_tabelas(), {{"dados", pasta.toStdString()}});
    }

    // Returns after the backup and the modal windows it opens are over. Tests rely on this when
    // they put the destination or the data folder back on the very next line, and when they check
    // what their handlers recorded without waiting.
    static void clica_backup() {
        QTest::mouseClick(frmprinc->findChild<QPushButton*>(QStringLiteral("btbk")), Qt::LeftButton);
    }

    // The field is looked up by object name in the main window. Its text is the destination the
    // next backup uses, so a test that changes it puts destinos.path() back for the tests that
    // follow.
    static QLineEdit* campo_destino() {
        return frmprinc->findChild<QLineEdit*>(QStringLiteral("edtdestino"));
    }

    // Opens the history with Alt+H, chooses its newest line and clicks `botao`, with `antes` set
    // up first for what that click shows; then closes the history.
    static void clica_no_historico(const char* botao, const std::function<void()>& antes) {
        // Registered before Alt+H is pressed, because the history is modal and the key press does
        // not return while it is open. The lambda copies `botao` and `antes`, so it does not
        // depend on this function's parameters.
        quando_modal_aparecer(
            [=](QWidget* janela) {
                // The table shows the newest line first, so row 0 is the attempt a test has just
                // made.
                janela->findChild<QTableWidget*>(QStringLiteral("tbhistorico"))->selectRow(0);
                // Has to run before the click: the button opens a modal window of its own, and a
                // handler registered after the click would come too late to answer it.
                antes();
                QTest::mouseClick(janela->findChild<QPushButton*>(QString::fromLatin1(botao)),
                                  Qt::LeftButton);
                // Reached only when the windows opened by the button have closed. Without it the
                // history would stay open and the key press that opened it would never return.
                QTest::keyClick(janela, Qt::Key_Escape);
            },
            "Tfrmhistorico");
        // Qt delivers a window's shortcuts only while that window is active, and an earlier dialog
        // may have taken the activation away. Without the wait, Alt+H could be lost and the
        // handler above would never run.
        frmprinc->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frmprinc));
        QTest::keyClick(frmprinc, Qt::Key_H, Qt::AltModifier);
    }

    // Clicks "Realizar BACKUP" and answers each alert that shows with Esc; their first lines.
    static QStringList alertas_do_clique() {
        QStringList modais;
        quando_modal_aparecer(
            [&](QWidget* alerta) {
                modais << alerta->findChild<QLabel*>(QStringLiteral("alerta1"))->text();
                QTest::keyClick(alerta, Qt::Key_Escape);
            },
            "Tfrmalerta");
        clica_backup();
        return modais;
    }

    // A complete backup of an earlier day as the program leaves it, holding a file of its own.
    static void backup_antigo(const QString& pasta, const QString& nome, int megabytes) {
        // The size is given in megabytes, so 1 makes 1 << 20 = 1048576 bytes. The fill byte is the
        // second character of the name: '1' for 01.03.2021 and '2' for 02.03.2021, so the old
        // backups differ in content as well as in name.
        grava_arquivo(pasta + u'/' + nome + QStringLiteral("/so_dele.bin"),
                      QByteArray(megabytes << 20, nome[1].toLatin1()));
        // The records live apart from the backup, under .gerenciador-backup and the same day's
        // name. An empty checksum list is enough here, since the tests that use this helper look
        // at which folders and records remain and do not verify the old backups.
        grava_arquivo(pasta + QStringLiteral("/.gerenciador-backup/") + nome + QStringLiteral("/SHA256SUMS"),
                      QByteArray());
    }

    // Points the system's setting file at a folder of the test's with these [backup] lines;
    // gives the system's back when it goes.
    struct Configuracao {
        // Holds the setting file for the life of the object. The destructor's body runs before
        // members are destroyed, so QSettings is pointed away from this folder before the folder
        // is deleted.
        QTemporaryDir pasta;
        explicit Configuracao(const QByteArray& linhas) {
            // setPath() changes where QSettings objects created from now on look, not those that
            // already exist. The settings given here therefore reach the program only where it
            // opens its settings after this point, so the object is declared before the click.
            QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, pasta.path());
            grava_arquivo(pasta.filePath(QStringLiteral("gerenciador-backup/gerenciador-backup.ini")),
                          "[backup]\n" + linhas);
        }
        ~Configuracao() {
            // The path is process-wide and setPath() has no counterpart that undoes it, so the
            // system's folder is written out. Without this line the `manter` or verification
            // setting of one test would carry on into the next.
            QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("/etc/xdg"));
        }
    };

private Q_SLOTS:
    void initTestCase() {
        // Saved before the first change of directory, so that cleanupTestCase() can leave the
        // temporary folder again.
        pasta_inicial = QDir::currentPath();
        origem = fonte.filePath(QStringLiteral("dados"));
        cria_arvore_exemplo(origem);
        cria_tabela_path(trabalho.path(), {{"dados", origem.toStdString()}, {"local", true}});
        // The data module finds path.db through the current directory, so the table must be
        // written and the directory changed before criaModuloDados() runs.
        QVERIFY(QDir::setCurrent(trabalho.path()));
        // Set before the window exists, so the window never works with the real date. The folder
        // names expected throughout the tests follow from this day: 05.03.2021.
        fixa_hoje(QDate(2021, 3, 5));
        // The cast is not checked at run time. It holds only while the test runs with an Aplicacao
        // as its application object; with a plain QApplication the calls below would be undefined.
        auto& aplicacao = *static_cast<Aplicacao*>(qApp);
        aplicacao.criaJanelaPrincipal();
        aplicacao.criaModuloDados();
        QVERIFY(dm->dbdados.Connected());
        // A run killed while it swapped the day's backups on a disk without an exchange in one
        // step: the earlier backup is still aside.
        grava_arquivo(dia() + QStringLiteral(".anterior/de_antes.dat"), QByteArray("antes"));
        // Makes the destination look like one that has been used before: a folder for the records
        // is already there.
        QDir().mkpath(destinos.filePath(QStringLiteral(".gerenciador-backup")));
        // The destination and its leftovers are put in place before show(), because opening the
        // window is what sets the destination in order. backups_postos_em_ordem_ao_abrir() then
        // checks the outcome of this one opening.
        frmprinc->findChild<QLineEdit*>(QStringLiteral("edtdestino"))->setText(destinos.path());
        frmprinc->show();
        QVERIFY(QTest::qWaitForWindowActive(frmprinc));
    }
    void cleanupTestCase() {
        // Covers the way out after a failed initTestCase() too, when cleanup() may not have run.
        define_operacoes_arquivo(nullptr);
        // Leaves the temporary working folder before the QTemporaryDir members delete their
        // folders with this object.
        QDir::setCurrent(pasta_inicial);
    }
    void cleanup() {
        // Qt Test calls this after each test function and each data row, also when a check failed
        // and the function returned early. The registered operations belong to a local of the
        // finished test, so the pointer must not be carried into the next one.
        define_operacoes_arquivo(nullptr);
        QDir::setCurrent(trabalho.path()); // a test may have worked in a folder of its own
    }

    // Opening the window puts the destination in order: the backup set aside takes its name back.
    void backups_postos_em_ordem_ao_abrir() {
        // Has to come first among the tests: the next one backs up the same day and replaces this
        // folder. The wait allows the tidying to finish after the window is already showing.
        QTRY_VERIFY(QFileInfo::exists(dia() + QStringLiteral("/de_antes.dat")));
        QVERIFY(!QFileInfo::exists(dia() + QStringLiteral(".anterior")));
    }

    // The rows pin a plain join: the folder, one slash, and the date as day.month.year with
    // leading zeros. The folder's text is not normalised, so "/bk/" gives "/bk//05.03.2021", a
    // Windows path keeps its backslashes before the added slash, and an empty text gives
    // "/05.03.2021".
    void destino_do_dia_data() {
        QTest::addColumn<QString>("pasta");
        QTest::addColumn<QDate>("dia");
        QTest::addColumn<QString>("destino");
        const QDate cinco_de_marco(2021, 3, 5);
        QTest::newRow("pasta do Windows")
            << QStringLiteral("C:\\bk") << cinco_de_marco << QStringLiteral("C:\\bk/05.03.2021");
        QTest::newRow("pasta do Linux")
            << QStringLiteral("/bk") << cinco_de_marco << QStringLiteral("/bk/05.03.2021");
        QTest::newRow("separador no fim")
            << QStringLiteral("/bk/") << cinco_de_marco << QStringLiteral("/bk//05.03.2021");
        QTest::newRow("texto vazio") << QString() << cinco_de_marco << QStringLiteral("/05.03.2021");
        QTest::newRow("fim de ano") << QStringLiteral("/bk") << QDate(1999, 12, 31)
                                    << QStringLiteral("/bk/31.12.1999");
    }
    void destino_do_dia() {
        QFETCH(QString, pasta);
        QFETCH(QDate, dia);
        QFETCH(QString, destino);
        QCOMPARE(destino_backup(pasta, dia), destino);
    }

    // Minutes are rounded to the nearest: 80 s is 1.33 and becomes 1, 1000 s is 16.67 and becomes
    // 17. From hours on both parts are given: 7300 s is 2 h and 100 s, and the 100 s round to 2
    // min. Below a minute no number is promised.
    void tempo_restante_data() {
        QTest::addColumn<qint64>("segundos");
        QTest::addColumn<QString>("texto");
        QTest::newRow("segundos") << qint64(45) << QStringLiteral("Tempo restante: menos de um minuto");
        QTest::newRow("um minuto") << qint64(80) << QStringLiteral("Tempo restante: cerca de 1 minuto");
        QTest::newRow("minutos") << qint64(1000) << QStringLiteral("Tempo restante: cerca de 17 minutos");
        QTest::newRow("horas") << qint64(7300) << QStringLiteral("Tempo restante: cerca de 2 h 2 min");
    }
    void tempo_restante() {
        QFETCH(qint64, segundos);
        QFETCH(QString, texto);
        QCOMPARE(texto_tempo_restante(segundos), texto);
    }

    // What the progress window says in each phase: only what is really copied counts as copied,
    // and the bar is full only once the copy has ended.
    void textos_do_progresso_data() {
        QTest::addColumn<int>("fase");
        QTest::addColumn<QList<quint64>>("figuras"); // total, linked, done: files then bytes; the
                                                     // server's database written, if any
        QTest::addColumn<bool>("cancelando");
        QTest::addColumn<QStringList>("textos"); // state, files, files needing no copy, bytes, time left
        QTest::addColumn<int>("barra");          // -1: only shows it is busy
        const quint64 mb = 1 << 20;
        QTest::newRow("contando") << int(FaseCopia::Contando) << QList<quint64>{10, 0, 0, mb, 0, 0} << false
                                  << QStringList{QStringLiteral("Contando os arquivos..."),
                                                 QStringLiteral("10 arquivos encontrados"), QString(),
                                                 QStringLiteral("1,0 MB"), QString()}
                                  << -1;
        QTest::newRow("copiando o banco de dados do servidor")
            << int(FaseCopia::CopiandoBanco) << QList<quint64>{10, 0, 0, mb, 0, 0, 3 * mb} << false
            << QStringList{QStringLiteral("Copiando o banco de dados do servidor…"), QString(), QString(),
                           QStringLiteral("3,0 MB gravados"), QString()}
            << -1;
        QTest::newRow("ligando os arquivos sem alteração")
            << int(FaseCopia::Ligando) << QList<quint64>{20000, 19600, 19600, 200 * mb, 190 * mb, 190 * mb}
            << false
            << QStringList{QStringLiteral("Procurando os arquivos sem alteração desde o backup anterior..."),
                           QStringLiteral("19.600 arquivos sem alteração desde o backup anterior"), QString(),
                           QStringLiteral("190,0 MB que não precisam ser copiados"), QString()}
            << -1;
        QTest::newRow("copiando o que mudou")
            << int(FaseCopia::Copiando) << QList<quint64>{20000, 19600, 19700, 200 * mb, 190 * mb, 195 * mb}
            << false
            << QStringList{QStringLiteral("Copiando..."), QStringLiteral("Arquivos: 100 de 400"),
                           QStringLiteral("Mais 19.600 arquivos sem alteração desde o backup anterior"),
                           QStringLiteral("5,0 MB de 10,0 MB"),
                           QStringLiteral("Tempo restante: menos de um minuto")}
            << 500;
        QTest::newRow("um só arquivo ligado")
            << int(FaseCopia::Copiando) << QList<quint64>{3, 1, 1, 3 * mb, mb, mb} << false
            << QStringList{QStringLiteral("Copiando..."), QStringLiteral("Arquivos: 0 de 2"),
                           QStringLiteral("Mais 1 arquivo sem alteração desde o backup anterior"),
                           QStringLiteral("0 bytes de 2,0 MB"), QString()}
            << 0;
        QTest::newRow("tudo copiado, o último arquivo ainda aberto")
            << int(FaseCopia::Copiando) << QList<quint64>{5, 0, 4, 10 * mb, 0, 10 * mb} << false
            << QStringList{QStringLiteral("Copiando..."), QStringLiteral("Arquivos: 4 de 5"), QString(),
                           QStringLiteral("10,0 MB de 10,0 MB"), QString()}
            << 999;
        QTest::newRow("enviando para a cópia externa")
            << int(FaseCopia::Enviando) << QList<quint64>{50, 0, 10, 100 * mb, 0, 25 * mb} << false
            << QStringList{QStringLiteral("Enviando para a cópia externa..."),
                           QStringLiteral("Arquivos: 10 de 50"), QString(),
                           QStringLiteral("25,0 MB de 100,0 MB"),
                           QStringLiteral("Tempo restante: menos de um minuto")}
            << 250;
        // Before restic has counted the backup: busy, never "0 de 0" at a full bar.
        QTest::newRow("enviando, antes de o restic contar")
            << int(FaseCopia::Enviando) << QList<quint64>{0, 0, 0, 0, 0, 0} << false
            << QStringList{QStringLiteral("Preparando o envio para a cópia externa..."), QString(), QString(),
                           QString(), QString()}
            << -1;
        QTest::newRow("gravando no disco")
            << int(FaseCopia::Gravando) << QList<quint64>{5, 0, 5, 10 * mb, 0, 10 * mb} << false
            << QStringList{QStringLiteral("Gravando no disco..."), QStringLiteral("Arquivos: 5 de 5"),
                           QString(), QStringLiteral("10,0 MB de 10,0 MB"), QString()}
            << -1;
        QTest::newRow("cancelando") << int(FaseCopia::Copiando) << QList<quint64>{5, 0, 2, 10 * mb, 0, 4 * mb}
                                    << true
                                    << QStringList{QStringLiteral("Cancelando..."),
                                                   QStringLiteral("Arquivos: 2 de 5"), QString(),
                                                   QStringLiteral("4,0 MB de 10,0 MB"),
                                                   QStringLiteral("Tempo restante: menos de um minuto")}
                                    << 400;
    }
    // A verification's bar follows the bytes where the backup's size is known: the one large
    // table read counts for what it weighs, not as one file in a thousand.
    void textos_da_verificacao_data() {
        QTest::addColumn<QList<quint64>>("figuras"); // files total, done, bytes total, done
        QTest::addColumn<QStringList>("textos");
        QTest::addColumn<int>("barra");
        const quint64 mb = 1 << 20;
        QTest::newRow("tamanho conhecido")
            << QList<quint64>{1001, 1, 1000 * mb, 900 * mb}
            << QStringList{QStringLiteral("1 de 1.001 arquivos"), QStringLiteral("900,0 MB de 1,0 GB lidos")}
            << 900;
        QTest::newRow("tamanho desconhecido")
            << QList<quint64>{1001, 1, 0, 900 * mb}
            << QStringList{QStringLiteral("1 de 1.001 arquivos"), QStringLiteral("900,0 MB lidos")} << 0;
        QTest::newRow("tudo lido") << QList<quint64>{2, 2, 10 * mb, 10 * mb}
                                   << QStringList{QStringLiteral("2 de 2 arquivos"),
                                                  QStringLiteral("10,0 MB de 10,0 MB lidos")}
                                   << 1000;
    }
    void textos_da_verificacao() {
        QFETCH(QList<quint64>, figuras);
        QFETCH(QStringList, textos);
        QFETCH(int, barra);
        platform::VerificationProgress progresso;
        progresso.files_total = figuras[0];
        progresso.files_done = figuras[1];
        progresso.bytes_total = figuras[2];
        progresso.bytes_done = figuras[3];
        const TextosVerificacao mostrados = ::textos_da_verificacao(progresso);
        QCOMPARE((QStringList{mostrados.arquivos, mostrados.bytes}), textos);
        QCOMPARE(mostrados.barra_maximo, 1000);
        QCOMPARE(mostrados.barra_valor, barra);
    }

    void textos_do_progresso() {
        QFETCH(int, fase);
        QFETCH(QList<quint64>, figuras);
        QFETCH(bool, cancelando);
        QFETCH(QStringList, textos);
        QFETCH(int, barra);
        FigurasCopia lidas;
        lidas.fase = static_cast<FaseCopia>(fase);
        lidas.cancelando = cancelando;
        lidas.arquivos_total = figuras[0];
        lidas.arquivos_ligados = figuras[1];
        lidas.arquivos_feitos = figuras[2];
        lidas.bytes_total = figuras[3];
        lidas.bytes_ligados = figuras[4];
        lidas.bytes_feitos = figuras[5];
        lidas.bytes_do_banco = figuras.value(6);
        lidas.ms_copiando = 10000;
        const TextosProgresso mostrados = ::textos_do_progresso(lidas);
        QCOMPARE((QStringList{mostrados.estado, mostrados.arquivos, mostrados.ligados, mostrados.bytes,
                              mostrados.tempo}),
                 textos);
        QCOMPARE(mostrados.barra_maximo == 0 ? -1 : mostrados.barra_valor, barra);
    }

    // The click copies the data folder into the day's folder; pipes and sockets, which are not
    // copied, are the only thing it has to tell.
    void clique_faz_o_backup_do_dia() {
        bool janela_de_progresso = false;
        // Notes that the progress window appeared and leaves it alone; the window closes by itself
        // when the copy ends.
        quando_modal_aparecer([&](QWidget*) { janela_de_progresso = true; }, "Tfrmprogresso");
        // Answers the message boxes that show while it exists and keeps their texts and details at
        // matching positions. It must be there before the click, or the closing notice would wait
        // for an answer nobody gives.
        CaixasRespondidas caixas;
        clica_backup();
        QTRY_COMPARE(caixas.textos.size(), 1);
        QVERIFY(janela_de_progresso);
        QCOMPARE(caixas.textos[0],
                 QStringLiteral("O backup foi feito em «%1», mas 2 itens da pasta de dados não foram "
                                "copiados. Veja os detalhes.")
                     .arg(dia()));
        QVERIFY(caixas.detalhes[0].contains(QStringLiteral("fila: é um pipe")));
        // An empty list means the two trees agree. It also shows that de_antes.dat, which the
        // first test found in the day's folder, did not survive the new backup.
        QCOMPARE(diferencas(origem, dia()), QStringList());
        QVERIFY(!QFileInfo::exists(preparo()));
        // The attempt is in the destination's history.
        const auto historico = platform::BackupStoreView(destinos.path().toStdString()).ReadJournal();
        QVERIFY(!historico.entries.empty());
        const auto& ultima = historico.entries.back();
        QCOMPARE(platform::OutcomeText(ultima.outcome), std::string("completo"));
        QCOMPARE(QString::fromStdString(ultima.folder), dia());
        QCOMPARE(ultima.not_copied, std::uint64_t{2});
        // Checks the sum, not the split: whether a file was copied or linked depends on what the
        // earlier backup offered.
        QVERIFY(ultima.files_copied + ultima.files_linked > 0);
    }

    // A folder without anything special: the backup is made and nothing is said.
    void backup_completo_sem_mensagem() {
        QTemporaryDir simples;
        grava_arquivo(simples.filePath(QStringLiteral("a.dat")), QByteArray("a"));
        grava_arquivo(simples.filePath(QStringLiteral("b/c.dat")), QByteArray("c"));
        // This folder has no pipe or socket, unlike the shared one, so there is no item to report
        // and the backup can end without a message.
        define_dados(simples.path());
        QTemporaryDir outro;
        auto* destino = frmprinc->findChild<QLineEdit*>(QStringLiteral("edtdestino"));
        destino->setText(outro.path());
        CaixasRespondidas caixas;
        clica_backup();
        // The shared destination and data folder are put back before the checks. A failed QCOMPARE
        // returns from the function at once, and anything restored below it would stay changed for
        // the tests that follow.
        destino->setText(destinos.path());
        define_dados(origem);
        // Gives a box that comes late the time to appear. Without the pause, the empty list below
        // could merely mean that it had not shown yet.
        QTest::qWait(200);
        QCOMPARE(caixas.textos, QStringList());
        QCOMPARE(diferencas(simples.path(), outro.filePath(QStringLiteral("05.03.2021"))), QStringList());
        QTest::keyClick(frmprinc, Qt::Key_Escape); // nothing waits for an answer
    }

    // With [backup] manter = 2 in the setting file, a third day's backup removes the first day's,
    // records included.
    void manter_apaga_os_mais_velhos() {
        const Configuracao configuracao("manter=2\n");
        QTemporaryDir outro;
        auto* destino = frmprinc->findChild<QLineEdit*>(QStringLiteral("edtdestino"));
        destino->setText(outro.path());
        {
            // The block limits the life of the automatic answers to the three backups, so they are
            // no longer active when the rest of the test runs.
            CaixasRespondidas caixas;
            // Each step moves the date and clicks again, which gives three day folders. At the
            // third there would be one more than the two `manter` allows, and 01.03.2021 goes.
            for (const int dia_do_mes : {1, 2, 3}) {
                fixa_hoje(QDate(2021, 3, dia_do_mes));
                clica_backup();
            }
        }
        fixa_hoje(QDate(2021, 3, 5));
        destino->setText(destinos.path());
        // entryList() leaves out names that begin with a dot unless QDir::Hidden is asked for, so
        // the records folder is not in the result. The names come sorted, which fixes the order of
        // the expected list.
        QCOMPARE(QDir(outro.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("02.03.2021"), QStringLiteral("03.03.2021")}));
        // The records must go with the backup they describe, and those of a kept backup must stay.
        // Both sides are checked, since the folder listing above does not show them.
        QVERIFY(!QFileInfo::exists(outro.filePath(QStringLiteral(".gerenciador-backup/01.03.2021"))));
        QVERIFY(QFileInfo(outro.filePath(QStringLiteral(".gerenciador-backup/02.03.2021"))).isDir());
    }

    // The same day again: the new backup takes the place of the earlier one whole.
    void segundo_clique_no_mesmo_dia() {
        // The three ways a folder can differ from its last backup: a file changed, one added and
        // one removed. The removal matters most, because a backup merged into the earlier one
        // would pass the first two and still keep vazio.dat.
        grava_arquivo(origem + QStringLiteral("/clientes.dat"),
                      QByteArray("cliente 1\ncliente 2\ncliente 3\n"), 1700000100);
        grava_arquivo(origem + QStringLiteral("/novo.dat"), QByteArray("novo"));
        QFile::remove(origem + QStringLiteral("/vazio.dat"));
        CaixasRespondidas caixas;
        clica_backup();
        QTRY_COMPARE(caixas.textos.size(), 1);
        QCOMPARE(diferencas(origem, dia()), QStringList());
        QVERIFY(!QFileInfo::exists(preparo()));
    }

    // Cancelled in the middle: what was copied stays in the staging folder, the earlier backup
    // is untouched, and the closing message says so.
    void cancelar_no_meio() {
        // A snapshot to compare with after the cancel. Comparing with the data folder would not
        // do, since that is changed just below.
        const QByteArray anterior = retrato(dia());
        // A changed file, so that this backup has something to copy, not only links to make.
        grava_arquivo(origem + QStringLiteral("/grande.bin"), QByteArray(20 << 20, 'n'), 1700000200);
        CopiaPresa presa;

        QStringList vistos;
        QString encerramento;
        // The handlers are nested in the order the windows appear: progress, question, closing
        // message. Each one registers the next before taking the step that opens it.
        quando_modal_aparecer(
            [&](QWidget* janela) {
                // From here on the copy is held after its first piece, so it can't finish before
                // the test has asked for the cancel.
                QTRY_VERIFY(presa.parado.load());
                auto* estado = janela->findChild<QLabel*>(QStringLiteral("lblestado"));
                QTRY_COMPARE(estado->text(), QStringLiteral("Copiando..."));
                vistos << estado->text();
                quando_modal_aparecer(
                    [&](QWidget* confirmacao) {
                        auto* sim = static_cast<QMessageBox*>(confirmacao)->button(QMessageBox::Yes);
                        // Adds two entries, the question and the button's text, which with the
                        // state label above makes the three counted at the end. The ampersand in
                        // "&Sim" marks the keyboard shortcut and is part of the button's text.
                        vistos << texto_da_caixa(confirmacao) << sim->text();
                        sim->click();
                        quando_modal_aparecer(
                            [&](QWidget* fim) {
                                encerramento = texto_da_caixa(fim);
                                QTest::keyClick(fim, Qt::Key_Return);
                            },
                            "QMessageBox");
                    },
                    "QMessageBox");
                QTest::mouseClick(janela->findChild<QPushButton*>(QStringLiteral("btcancela")),
                                  Qt::LeftButton);
                // mouseClick() returns when the question has been answered, so the copy goes on
                // with the cancel already in force. Released any earlier, it could run to the end
                // and there would be nothing to cancel.
                presa.liberar.release(); // only once the cancel is confirmed
            },
            "Tfrmprogresso");
        clica_backup();
        QTRY_VERIFY(!encerramento.isEmpty());
        QCOMPARE(vistos.size(), 3);
        QCOMPARE(vistos[0], QStringLiteral("Copiando..."));
        QVERIFY(vistos[1].startsWith(QStringLiteral("Deseja cancelar a cópia?")));
        QCOMPARE(vistos[2], QStringLiteral("&Sim"));
        QCOMPARE(
            encerramento,
            QStringLiteral("A cópia foi cancelada e não vale como backup. O que já foi copiado "
                           "ficou em «%1»; o próximo backup apaga essa pasta. O backup anterior «%2» não "
                           "foi alterado.")
                .arg(preparo(), dia()));
        // The earlier backup is byte for byte what it was, while the staging folder holds the
        // unfinished copy. Together they show that a run works beside the day's backup and not
        // inside it.
        QCOMPARE(retrato(dia()), anterior);
        QVERIFY(QFileInfo(preparo()).isDir());
    }

    // The copy ends while the operator is still reading "Deseja cancelar a cópia?". With nothing
    // after the copy, the question closes by itself and the backup counts as if it had never been
    // asked; with a verification to follow, the question asks about that instead, the complete
    // backup kept either way, and "Sim" stops it.
    void pergunta_de_cancelar_quando_a_copia_termina_data() {
        QTest::addColumn<QByteArray>("configuracao");
        QTest::addColumn<QMessageBox::StandardButton>("resposta");
        QTest::addColumn<QString>("pergunta_final");
        QTest::addColumn<bool>("verificado");
        QTest::newRow("nada depois da cópia") << QByteArray() << QMessageBox::NoButton << QString() << false;
        const QString sobre_a_verificacao = QStringLiteral(
            "A cópia terminou: o backup está completo e será mantido.\n\nDeseja cancelar o que vem agora "
            "(a verificação)?");
        QTest::newRow("verificação depois, cancelada")
            << QByteArray("verificar_apos_backup=true\n") << QMessageBox::Yes << sobre_a_verificacao << false;
        QTest::newRow("verificação depois, mantida")
            << QByteArray("verificar_apos_backup=true\n") << QMessageBox::No << sobre_a_verificacao << true;
    }
    void pergunta_de_cancelar_quando_a_copia_termina() {
        QFETCH(QByteArray, configuracao);
        QFETCH(QMessageBox::StandardButton, resposta);
        QFETCH(QString, pergunta_final);
        QFETCH(bool, verificado);
        const Configuracao ajustes(configuracao);
        QTemporaryDir pasta;
        campo_destino()->setText(pasta.path());
        const QString backup = pasta.filePath(QStringLiteral("05.03.2021"));
        grava_arquivo(origem + QStringLiteral("/grande.bin"), QByteArray(20 << 20, 'q'), 1700000300);
        CopiaPresa presa;

        QPointer<QMessageBox> pergunta;
        QString texto_final;
        std::optional<CaixasRespondidas> outras; // answers anything else that shows
        quando_modal_aparecer(
            [&](QWidget* janela) {
                QTRY_VERIFY(presa.parado.load());
                quando_modal_aparecer(
                    [&](QWidget* confirmacao) {
                        pergunta = qobject_cast<QMessageBox*>(confirmacao);
                        outras.emplace();
                        outras->deixada = confirmacao;
                        presa.liberar.release(); // the copy ends with the question open
                        if (resposta == QMessageBox::NoButton)
                            return;
                        QTRY_VERIFY(pergunta->text().startsWith(QStringLiteral("A cópia terminou")));
                        texto_final = pergunta->text();
                        pergunta->button(resposta)->click();
                    },
                    "QMessageBox");
                QTest::mouseClick(janela->findChild<QPushButton*>(QStringLiteral("btcancela")),
                                  Qt::LeftButton);
            },
            "Tfrmprogresso");
        clica_backup();
        campo_destino()->setText(destinos.path());
        QVERIFY(pergunta.isNull() || !pergunta->isVisible());
        QCOMPARE(texto_final, pergunta_final);
        QVERIFY(outras.has_value());
        // The sample data has items no backup copies; that notice is the one a backup without the
        // question gives.
        QVERIFY(!outras->textos.isEmpty());
        QVERIFY2(outras->textos[0].startsWith(QStringLiteral("O backup foi feito em «%1»").arg(backup)),
                 qPrintable(outras->textos[0]));
        if (resposta == QMessageBox::Yes)
            QCOMPARE(
                outras->textos.mid(1),
                QStringList{QStringLiteral("O backup «%1» está completo e foi mantido. A verificação não "
                                           "foi feita, como pedido.")
                                .arg(backup)});
        const auto historico = platform::BackupStoreView(pasta.path().toStdString()).ReadJournal();
        QCOMPARE(historico.entries.front().outcome, platform::JournalOutcome::Complete);
        QCOMPARE(historico.entries.size(), std::size_t{verificado ? 2u : 1u});
        QVERIFY(!QFileInfo::exists(backup + QStringLiteral(".incompleto")));
        QFile copiado(backup + QStringLiteral("/grande.bin"));
        QVERIFY(copiado.open(QIODevice::ReadOnly));
        QCOMPARE(copiado.read(1), QByteArray("q"));
    }

    // While the window's backup runs, an unattended one on the same destination is refused at
    // once, naming the window's process; the window's backup goes on to the end.
    void linha_de_comando_recusada_durante_o_backup_da_janela() {
        grava_arquivo(origem + QStringLiteral("/grande.bin"), QByteArray(20 << 20, 'j'), 1700000350);
        CopiaPresa presa;
        QProcess linha_de_comando;
        std::optional<CaixasRespondidas> caixas;
        quando_modal_aparecer(
            [&](QWidget*) {
                // Waits until the window's backup is in the middle of its copy, so the destination
                // is surely in use when the second process starts.
                QTRY_VERIFY(presa.parado.load());
                // The command line finds path.db through its working directory, as the window
                // does, so both work from the same settings table.
                linha_de_comando.setWorkingDirectory(trabalho.path());
                linha_de_comando.start(
                    QStringLiteral(GB_CLI),
                    {QStringLiteral("backup"), QStringLiteral("--destino"), destinos.path()});
                // Blocks this thread while the other process runs. The window's copy makes no
                // progress in the meantime either, as it is held until the release below.
                QVERIFY(linha_de_comando.waitForFinished(20000));
                // The automatic answers are set up before the copy is let go, so they are in place
                // when the closing notice comes.
                caixas.emplace();
                presa.liberar.release();
            },
            "Tfrmprogresso");
        clica_backup();
        QCOMPARE(linha_de_comando.exitCode(), 2);
        const QString recusa = QString::fromUtf8(linha_de_comando.readAllStandardError());
        // The window runs inside the test program, so the process named in the refusal is this
        // one: its name, test_backup, and its own number.
        QVERIFY2(recusa.contains(
                     QStringLiteral("test_backup (processo %1 ").arg(QCoreApplication::applicationPid())),
                 qPrintable(recusa));
        QTRY_COMPARE(caixas->textos.size(), 1);
        QVERIFY2(caixas->textos[0].startsWith(QStringLiteral("O backup foi feito em «%1»").arg(dia())),
                 qPrintable(caixas->textos[0]));
    }

    // A file that never stops changing while it is copied: the backup keeps its name, and the
    // closing notice says which file may be inconsistent and what to do.
    void arquivo_que_nao_para_de_mudar() {
        grava_arquivo(origem + QStringLiteral("/grande.bin"), QByteArray(20 << 20, 'm'), 1700000500);
        OperacoesComFalhas operacoes;
        // Called as pieces are copied, and each call adds a line to the very file being read.
        // However often the copy of this file is tried, the file has changed by the end of it. The
        // path is copied into the lambda, so the callback does not touch the test object.
        operacoes.ao_copiar = [arquivo = origem + QStringLiteral("/grande.bin")](std::uint64_t) {
            QFile crescente(arquivo);
            if (crescente.open(QIODevice::Append))
                crescente.write("mais um registro\n");
        };
        define_operacoes_arquivo(&operacoes);
        CaixasRespondidas caixas;
        clica_backup();
        QTRY_COMPARE(caixas.textos.size(), 1);
        QCOMPARE(caixas.textos[0],
                 QStringLiteral(
                     "O backup foi feito em «%1», mas 2 itens da pasta de dados não foram copiados e 1 "
                     "item foi copiado enquanto era alterado e pode estar inconsistente. Repita o backup "
                     "com os programas da instalação fechados. Veja os detalhes.")
                     .arg(dia()));
        // The notice gives only the count; the file's name is in the details. The day's folder
        // must exist all the same, as a file that changed does not make the backup incomplete.
        QVERIFY(caixas.detalhes[0].contains(QStringLiteral("grande.bin: copiado enquanto era alterado")));
        QVERIFY(QFileInfo(dia()).isDir());
    }

    // A file that cannot be read is asked about; "Ignorar" ends in an incomplete copy that says
    // what was left out, and the earlier backup stays as it was.
    void arquivo_ilegivel_ignorado() {
        const QByteArray anterior = retrato(dia());
        // Changed since the earlier backup, so that it is read, not linked.
        grava_arquivo(origem + QStringLiteral("/vendas/2026/dezembro.dat"), QByteArray(300000, 'w'),
                      1700000300);
        OperacoesComFalhas operacoes;
        // The callback gets the bare file name, not the path, so it would match a dezembro.dat in
        // any folder. EIO is what the program words as "erro de leitura ou gravação no disco" in
        // the texts below.
        operacoes.ao_abrir_origem = [](const std::string& arquivo) {
            if (arquivo == "dezembro.dat")
                falha_do_sistema(EIO);
        };
        define_operacoes_arquivo(&operacoes);
        QString pergunta;
        std::unique_ptr<CaixasRespondidas> caixas;
        quando_modal_aparecer(
            [&](QWidget* caixa) {
                pergunta = texto_da_caixa(caixa);
                clica_botao_da_caixa(caixa, QStringLiteral("Ignorar"));
                // Created after the click on "Ignorar", so that it catches the closing message and
                // leaves the question to this handler. A pointer lets it outlive the handler and
                // be read after the backup.
                caixas = std::make_unique<CaixasRespondidas>();
            },
            "QMessageBox");
        clica_backup();
        QTRY_COMPARE(caixas->textos.size(), 1);
        QCOMPARE(pergunta, QStringLiteral("Não foi possível copiar:\n%1/vendas/2026/dezembro.dat\n\nMotivo: "
                                          "erro de leitura ou gravação no disco")
                               .arg(origem));
        QCOMPARE(caixas->textos[0],
                 QStringLiteral(
                     "A cópia terminou incompleta: «vendas/2026/dezembro.dat» não foi copiado (erro de "
                     "leitura ou gravação no disco), por isso ela não vale como backup. O que foi copiado "
                     "ficou em «%1»; o próximo backup apaga essa pasta. O backup anterior «%2» não foi "
                     "alterado.")
                     .arg(preparo(), dia()));
        QVERIFY(caixas->detalhes[0].contains(
            QStringLiteral("vendas/2026/dezembro.dat: erro de leitura ou gravação no disco")));
        QCOMPARE(retrato(dia()), anterior);
        // The file left out must not be there even in part: a truncated file in the staging folder
        // could be taken for a good one.
        QVERIFY(!QFileInfo::exists(preparo() + QStringLiteral("/vendas/2026/dezembro.dat")));
    }

    // An incomplete copy names what it lacks when it is one item, and says that read permission
    // is what is missing (and who grants it) when that is the reason.
    void relato_da_copia_incompleta_data() {
        // Each entry is written as "path: reason" and taken apart in the test. The reason for
        // missing permission has a colon of its own, and the test's splitting has to cope with
        // that.
        QTest::addColumn<QStringList>("faltas"); // path: reason
        QTest::addColumn<QString>("inicio");
        QTest::addColumn<bool>("conselho");
        const QString sem_permissao = QStringLiteral("não pôde ser lido: sem permissão de acesso");
        QTest::newRow("um arquivo ilegível")
            << QStringList{QStringLiteral("a.dat: erro de leitura ou gravação no disco")}
            << QStringLiteral("A cópia terminou incompleta: «a.dat» não foi copiado (erro de "
                              "leitura ou gravação no disco), por isso")
            << false;
        QTest::newRow("um arquivo sem permissão")
            << QStringList{QStringLiteral("caixa/b.dat: ") + sem_permissao}
            << QStringLiteral("A cópia terminou incompleta: «caixa/b.dat» não foi copiado (%1), por isso")
                   .arg(sem_permissao)
            << true;
        // With several items the text gives their number and no names. One item without permission
        // among three is enough for the advice to appear.
        QTest::newRow("vários, um sem permissão")
            << QStringList{QStringLiteral("a.dat: erro de leitura ou gravação no disco"),
                           QStringLiteral("b.dat: ") + sem_permissao, QStringLiteral("c.dat: removido")}
            << QStringLiteral("A cópia terminou incompleta: 3 itens não foram copiados, por isso") << true;
    }
    void relato_da_copia_incompleta() {
        QFETCH(QStringList, faltas);
        QFETCH(QString, inicio);
        QFETCH(bool, conselho);
        platform::CopyResult resultado;
        resultado.outcome = platform::CopyOutcome::Incomplete;
        resultado.staging = "/backups/05.03.2021.incompleto";
        // Splits at the first ": " only. "caixa/b.dat: não pôde ser lido: sem permissão de acesso"
        // gives the path "caixa/b.dat" and, as section 1 to the end, the reason "não pôde ser
        // lido: sem permissão de acesso" with its inner colon kept.
        for (const QString& falta : faltas)
            resultado.skipped.push_back({falta.section(QStringLiteral(": "), 0, 0).toStdString(),
                                         falta.section(QStringLiteral(": "), 1).toStdString()});
        const auto relato = relato_do_resultado(resultado);
        QVERIFY(relato.has_value());
        QVERIFY2(relato->texto.startsWith(inicio), qPrintable(relato->texto));
        // The advice names the account the process acts as, so the expected text is built from the
        // effective user and works on whatever account runs the tests.
        const QString usuario = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
        // Compares the presence of the advice with the column, so a row with false also fails when
        // the advice appears where it does not belong.
        QCOMPARE(relato->texto.contains(
                     QStringLiteral(" Falta ao usuário «%1» a permissão de leitura: peça a quem "
                                    "cuida da instalação para dá-la e faça o backup de novo.")
                         .arg(usuario)),
                 conselho);
    }

    // A complete backup that had to leave another account's folders of the day says where each
    // went and what becomes of it.
    void relato_das_sobras_de_outra_conta() {
        platform::CopyResult resultado;
        resultado.outcome = platform::CopyOutcome::Complete;
        resultado.destination = "/backups/05.03.2021";
        resultado.staging_set_aside = "/backups/05.03.2021.incompleto.1";
        resultado.staging_set_aside_reason = "sem permissão de acesso";
        auto relato = relato_do_resultado(resultado);
        QVERIFY(relato.has_value());
        QCOMPARE(
            relato->texto,
            QStringLiteral("O backup foi feito em «/backups/05.03.2021». Uma cópia anterior deste dia, de "
                           "outra conta, não pôde ser apagada (sem permissão de acesso) e foi posta de "
                           "lado, como estava, em «/backups/05.03.2021.incompleto.1»: quem cuida da "
                           "instalação pode apagá-la."));
        // The same result now carries both leftovers. The expected piece ends in "Uma cópia", the
        // start of the other sentence, which pins the order: the earlier backup first, then the
        // copy set aside.
        resultado.earlier_left = "/backups/05.03.2021.incompleto";
        resultado.earlier_left_reason = "sem permissão de acesso";
        relato = relato_do_resultado(resultado);
        QVERIFY2(relato->texto.contains(QStringLiteral(
                     "O backup anterior deste dia não pôde ser apagado (sem permissão de acesso) e ficou em "
                     "«/backups/05.03.2021.incompleto»; o próximo backup tenta apagá-lo de novo. Uma cópia")),
                 qPrintable(relato->texto));
    }

    // Failures that stop the copy at once show one alert, " Houve um erro na cópia " and the
    // reason, touch no earlier backup, and leave the attempt in the history (where the destination
    // has one). Anything unforeseen on a copy thread ends the same way, not the program.
    void falhas_mostradas_no_alerta_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("disco cheio") << QStringLiteral("cheio")
                                     << QStringLiteral("O disco de destino ficou cheio. O que foi copiado "
                                                       "ficou em «%2»; o próximo backup apaga essa pasta.");
        QTest::newRow("erro inesperado numa linha da cópia")
            << QStringLiteral("inesperado")
            << QStringLiteral("A cópia parou por um erro inesperado: a biblioteca de checksums falhou. O que "
                              "foi copiado ficou em «%2»; o próximo backup apaga essa pasta.");
        QTest::newRow("destino dentro da origem")
            << QStringLiteral("dentro")
            << QStringLiteral(
                   "A pasta de destino «%1/backups/05.03.2021» fica dentro da pasta de dados «%1»: "
                   "escolha outra pasta.");
    }
    void falhas_mostradas_no_alerta() {
        QFETCH(QString, caso);
        QFETCH(QString, mensagem);
        const QByteArray anterior = retrato(dia());
        grava_arquivo(origem + QStringLiteral("/grande.bin"), QByteArray(20 << 20, 'c'), 1700000400);
        const QByteArray dados_antes = retrato(origem);
        const std::size_t linhas_antes =
            platform::BackupStoreView(destinos.path().toStdString()).ReadJournal().entries.size();
        OperacoesComFalhas operacoes;
        operacoes.ao_copiar = [caso](std::uint64_t) {
            if (caso == u"inesperado")
                throw std::runtime_error("a biblioteca de checksums falhou");
            falha_do_sistema(ENOSPC);
        };
        define_operacoes_arquivo(&operacoes);
        auto* destino = frmprinc->findChild<QLineEdit*>(QStringLiteral("edtdestino"));
        if (caso == u"dentro")
            destino->setText(origem + QStringLiteral("/backups"));

        const QStringList modais = alertas_do_clique();
        destino->setText(destinos.path());
        mensagem = caso == u"dentro" ? mensagem.arg(origem) : mensagem.arg(preparo());
        QCOMPARE(modais, QStringList{QStringLiteral(" Houve um erro na cópia ") + mensagem});
        QCOMPARE(retrato(dia()), anterior);
        QCOMPARE(retrato(origem), dados_antes);
        if (caso == u"dentro")
            return; // the backups' folder was never made: no history to add to
        const auto historico = platform::BackupStoreView(destinos.path().toStdString()).ReadJournal();
        QCOMPARE(historico.entries.size(), linhas_antes + 1);
        QCOMPARE(platform::OutcomeText(historico.entries.back().outcome), std::string("falhou"));
        QCOMPARE(QString::fromStdString(historico.entries.back().note), mensagem);
    }

    // A backup disk unplugged from its mount point: the window refuses the backup, naming where
    // the disk is missing, and makes nothing in the empty folder left on the system disk (not even
    // the destination it would otherwise create); plugged in again, the backup goes on.
    void disco_de_backup_retirado() {
        DiscoDeTeste disco(DiscoDeTeste::Tipo::Ext4, 64);
        if (!disco.montado())
            QSKIP(qPrintable(disco.motivo()));
        QTemporaryDir simples;
        grava_arquivo(simples.filePath(QStringLiteral("a.dat")), QByteArray("a"));
        define_dados(simples.path());
        const QString destino = disco.pasta() + QStringLiteral("/backup_dados");
        campo_destino()->setText(destino);
        clica_backup();
        QVERIFY(QFileInfo(destino + QStringLiteral("/05.03.2021/a.dat")).isFile());

        disco.retira();
        const QStringList modais = alertas_do_clique();
        QCOMPARE(modais.size(), 1);
        QVERIFY2(modais[0].startsWith(
                     QStringLiteral(" Houve um erro na cópia O disco de backup não está montado em "
                                    "«%1»: ")
                         .arg(disco.pasta())),
                 qPrintable(modais[0]));
        QCOMPARE(QDir(disco.pasta()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());

        QVERIFY2(disco.recoloca(), qPrintable(disco.motivo()));
        grava_arquivo(simples.filePath(QStringLiteral("b.dat")), QByteArray("b"));
        clica_backup();
        campo_destino()->setText(destinos.path());
        define_dados(origem);
        QCOMPARE(diferencas(simples.path(), destino + QStringLiteral("/05.03.2021")), QStringList());
    }

    // The installation's protected destination is the service's to write: the click asks the
    // service for its unit and nothing else, the progress window follows the run from the state file
    // the service writes (through the system's change notices), and the end is told as the run
    // itself would tell it. A Cancel stops the unit; a run already under way (the night's backup) is
    // followed, never started a second time.
    void pelo_servico_data() {
        QTest::addColumn<QString>("caso");
        QTest::newRow("completo") << QStringLiteral("completo");
        QTest::newRow("cancelado") << QStringLiteral("cancelado");
        QTest::newRow("já em andamento") << QStringLiteral("em andamento");
    }
    void pelo_servico() {
        QFETCH(QString, caso);
        QTemporaryDir instalacao;
        const QString dados = instalacao.filePath(QStringLiteral("dados"));
        grava_arquivo(dados + QStringLiteral("/clientes.dat"), QByteArray("cliente 1"));
        // Long enough a copy to be found at work: each file opened a little later, under strace.
        if (caso != u"completo")
            for (int pasta = 0; pasta < 20; ++pasta)
                for (int arquivo = 0; arquivo < 100; ++arquivo)
                    grava_arquivo(dados + QStringLiteral("/p%1/a%2.dat").arg(pasta).arg(arquivo),
                                  QByteArray(4096, char('a' + arquivo % 26)));
        cria_tabela_path(instalacao.path(), {{"dados", dados.toStdString()}, {"local", true}});
        QTemporaryDir do_servico;
        const Configuracao configuracao("destino=" + do_servico.path().toUtf8() + "\n");
        const QStringList devagar{QStringLiteral("strace"), QStringLiteral("-f"),
                                  QStringLiteral("-o"),     QStringLiteral("/dev/null"),
                                  QStringLiteral("-e"),     QStringLiteral("trace=openat"),
                                  QStringLiteral("-e"),     QStringLiteral("inject=openat:delay_enter=3000")};
        ServicoDeTeste servico(QStringLiteral(GB_CLI), instalacao.path(), do_servico.path(),
                               caso == u"completo" ? QStringList() : devagar);
        define_unidades_do_servico(&servico);
        const auto devolve = qScopeGuard([] { define_unidades_do_servico(nullptr); });
        campo_destino()->setText(do_servico.path());
        const QString unidade = QStringLiteral("gerenciador-backup.service");
        if (caso == u"em andamento") {
            // The end of the run before is still in the service's folder while the one under way
            // has not written its first state yet: it is never taken for this run's.
            EstadoDoServico anterior;
            anterior.inicio = QDateTime::currentMSecsSinceEpoch() - 3600000;
            anterior.execucao = "0123456789abcdef0123456789abcdef";
            anterior.terminou = true;
            anterior.mensagens.push_back(
                {{QStringLiteral("O backup de outra execução terminou."), {}}, Tom::Noticia});
            grava_arquivo(QString::fromStdString((servico.pasta_de_estado() / kEstadoDoBackup).string()),
                          texto_do_estado(anterior));
            servico.inicia(unidade.toStdString());
        }

        QStringList caixas;
        bool seguiu = false;
        quando_modal_aparecer(
            [&](QWidget* janela) {
                seguiu = true;
                if (caso == u"cancelado")
                    QTest::mouseClick(janela->findChild<QPushButton*>(QStringLiteral("btcancela")),
                                      Qt::LeftButton);
            },
            "Tfrmprogresso");
        // "Deseja cancelar a cópia?" is answered Sim; what is told at the end is noted.
        QTimer cancela;
        connect(&cancela, &QTimer::timeout, &cancela, [&] {
            auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (caixa == nullptr || !caixa->isVisible())
                return;
            if (QAbstractButton* sim = caixa->button(QMessageBox::Yes)) {
                sim->click();
                return;
            }
            caixas << caixa->text();
            QTest::keyClick(caixa, Qt::Key_Return);
        });
        if (caso == u"cancelado")
            cancela.start(20);
        std::optional<CaixasRespondidas> respostas;
        if (caso != u"cancelado")
            respostas.emplace();
        clica_backup();
        campo_destino()->setText(destinos.path());
        const int codigo = servico.espera();
        if (respostas)
            caixas = respostas->textos;
        QVERIFY(seguiu || caso == u"completo"); // a short run may end before its window shows
        const QString hoje_de_verdade = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        if (caso == u"cancelado") {
            QCOMPARE(servico.pedidos(),
                     (QStringList{QStringLiteral("inicia ") + unidade, QStringLiteral("para ") + unidade}));
            QCOMPARE(codigo, 1);
            QCOMPARE(caixas.size(), 1);
            QVERIFY2(caixas[0].startsWith(QStringLiteral("A cópia foi cancelada")),
                     qPrintable(caixas.join(u'|')));
            QVERIFY(!QFileInfo::exists(do_servico.filePath(hoje_de_verdade)));
            return;
        }
        QCOMPARE(servico.pedidos(), QStringList{QStringLiteral("inicia ") + unidade});
        QCOMPARE(codigo, 0);
        QCOMPARE(diferencas(dados, do_servico.filePath(hoje_de_verdade)), QStringList());
        if (caso != u"completo") {
            QVERIFY2(caixas.size() == 1 && caixas[0].contains(QStringLiteral("já estava fazendo isto")),
                     qPrintable(caixas.join(u'|')));
            return;
        }
        QCOMPARE(caixas, QStringList());
        respostas.reset();

        // The history's "Verificar backup" asks the service too, for that day's verification unit,
        // and tells what the service's reading found.
        campo_destino()->setText(do_servico.path());
        auto verificacao = std::make_optional<CaixasRespondidas>();
        clica_no_historico("btverifica", [] {});
        campo_destino()->setText(destinos.path());
        servico.espera();
        QCOMPARE(servico.pedidos().last(),
                 QStringLiteral("inicia gerenciador-backup-verificar@%1.service").arg(hoje_de_verdade));
        QCOMPARE(verificacao->textos.size(), 1);
        QVERIFY2(verificacao->textos[0].contains(QStringLiteral("foi lido do disco e confere")),
                 qPrintable(verificacao->textos[0]));
        verificacao.reset();

        // So does "Testar restauração": the service makes the scratch folder in its destination.
        campo_destino()->setText(do_servico.path());
        CaixasRespondidas teste;
        clica_no_historico("btteste", [] {});
        campo_destino()->setText(destinos.path());
        servico.espera();
        QCOMPARE(servico.pedidos().last(),
                 QStringLiteral("inicia gerenciador-backup-testar@%1.service").arg(hoje_de_verdade));
        QCOMPARE(teste.textos.size(), 1);
        QVERIFY2(teste.textos[0].contains(QStringLiteral("foi restaurado numa pasta de teste, sem defeito")),
                 qPrintable(teste.textos[0]));
    }

    // What the window shows at the end of a backup (the copy's report, the verification's result)
    // waits for the operator, but never holds the destination: another process that tries it
    // meanwhile (here a verification from the command line, as the night's timer would run a
    // backup) gets it at once, while each of the two boxes is open.
    void destino_livre_enquanto_o_fim_do_backup_e_mostrado() {
        const Configuracao configuracao("verificar_apos_backup=true\n");
        QTemporaryDir simples;
        grava_arquivo(simples.filePath(QStringLiteral("a.dat")), QByteArray("a"));
        // A pipe is not copied, so the complete backup has something to report. Without it the end
        // would be silent, and the verification's box would be the only one to test.
        QVERIFY(::mkfifo(QFile::encodeName(simples.filePath(QStringLiteral("cano"))).constData(), 0600) == 0);
        define_dados(simples.path());
        QTemporaryDir outro;
        campo_destino()->setText(outro.path());
        QStringList tentativas;
        // Runs the command line against the same destination and waits for it, with the box still
        // open. The exit code and the first four words of the error output are joined, so "0 "
        // means success with nothing said.
        const auto tenta = [&] {
            QProcess outra;
            outra.start(QStringLiteral(GB_CLI),
                        {QStringLiteral("verificar"), QStringLiteral("--destino"), outro.path()});
            QVERIFY(outra.waitForFinished(30000));
            tentativas << QStringLiteral("%1 %2")
                              .arg(outra.exitCode())
                              .arg(QString::fromUtf8(outra.readAllStandardError()).section(u' ', 0, 3));
        };
        QStringList caixas;
        const auto responde = [&](QWidget* caixa) {
            // Keeps the first two words of the text, enough to tell the expected boxes from an
            // error message.
            caixas << texto_da_caixa(caixa).section(u' ', 0, 1);
            tenta();
            QTest::keyClick(caixa, Qt::Key_Return);
        };
        quando_modal_aparecer(
            [&](QWidget* relato) {
                // Registered before the first box is closed, as closing it lets the verification
                // go on and bring up the second.
                quando_modal_aparecer(responde, "QMessageBox");
                responde(relato);
            },
            "QMessageBox");
        clica_backup();
        campo_destino()->setText(destinos.path());
        define_dados(origem);
        QCOMPARE(caixas, (QStringList{QStringLiteral("O backup"), QStringLiteral("O backup")}));
        QCOMPARE(tentativas, (QStringList{QStringLiteral("0 "), QStringLiteral("0 ")}));
    }

    // Too little space: the question names the oldest backups that free enough and says how much
    // is missing; "Sim" removes exactly those (records too) and the backup goes on, "Não" leaves
    // everything and shows the alert. The newest old backup, a staging folder and a folder of
    // someone else's stay either way.
    void falta_de_espaco_oferece_apagar_os_mais_antigos_data() {
        QTest::addColumn<bool>("aceita");
        QTest::newRow("Sim") << true;
        QTest::newRow("Não") << false;
    }
    void falta_de_espaco_oferece_apagar_os_mais_antigos() {
        QFETCH(bool, aceita);
        QTemporaryDir simples;
        // The sizes are chosen together: 3 MB to copy, 1.2 MB free and 1 MB in each old backup.
        // The gap is 1.8 MB. One removal gives 2.2 MB, still too little; two give 3.2 MB. So the
        // two oldest are offered and the third stays.
        grava_arquivo(simples.filePath(QStringLiteral("grande.bin")), QByteArray(3 << 20, 'g'));
        define_dados(simples.path());
        QTemporaryDir outro;
        for (const char* nome : {"01.03.2021", "02.03.2021", "03.03.2021"})
            backup_antigo(outro.path(), QString::fromLatin1(nome), 1);
        // Neither of these two may be offered or removed: one carries a day's name but is a
        // staging folder, the other is no backup at all.
        grava_arquivo(outro.filePath(QStringLiteral("04.03.2021.incompleto/meio.bin")), QByteArray("m"));
        grava_arquivo(outro.filePath(QStringLiteral("fotos/praia.jpg")), QByteArray("p"));
        OperacoesComFalhas operacoes;
        // Each old backup removed gives its megabyte back.
        operacoes.ao_medir_espaco = [&] {
            int removidos = 0;
            for (const char* nome : {"01.03.2021", "02.03.2021", "03.03.2021"})
                removidos += QFileInfo::exists(outro.filePath(QString::fromLatin1(nome))) ? 0 : 1;
            operacoes.espaco_livre = (12 << 20) / 10 + removidos * (1 << 20);
        };
        define_operacoes_arquivo(&operacoes);
        campo_destino()->setText(outro.path());

        QString pergunta;
        QStringList alertas;
        quando_modal_aparecer(
            [&](QWidget* caixa) {
                pergunta = texto_da_caixa(caixa);
                clica_botao_da_caixa(caixa, aceita ? QStringLiteral("Sim") : QStringLiteral("Não"));
                // Only a refusal leads to the alert. A handler registered for the "Sim" row would
                // stay waiting for a window that never comes.
                if (!aceita)
                    quando_modal_aparecer(
                        [&](QWidget* alerta) {
                            alertas << alerta->findChild<QLabel*>(QStringLiteral("alerta1"))->text();
                            QTest::keyClick(alerta, Qt::Key_Escape);
                        },
                        "Tfrmalerta");
            },
            "QMessageBox");
        clica_backup();
        campo_destino()->setText(destinos.path());
        define_dados(origem);

        QVERIFY2(pergunta.startsWith(QStringLiteral("Não há espaço suficiente em «%1»").arg(outro.path())),
                 qPrintable(pergunta));
        // The numbers are those of the sizes above: 3.0 - 1.2 = 1.8 MB missing, and two backups of
        // 1 MB give about 2.0 MB back.
        QVERIFY2(pergunta.contains(QStringLiteral("\n\nFaltam 1,8 MB. Apagar os backups mais antigos desta "
                                                  "pasta, «01.03.2021» e «02.03.2021», libera cerca de "
                                                  "2,0 MB. Apagá-los e continuar?")),
                 qPrintable(pergunta));
        const QStringList ficam{QStringLiteral("03.03.2021"), QStringLiteral("04.03.2021.incompleto"),
                                QStringLiteral("fotos")};
        const QStringList pastas = QDir(outro.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Old backups have their records in folders named by day, so this list shows whether a
        // removal took the records along.
        const QStringList registros = QDir(outro.filePath(QStringLiteral(".gerenciador-backup")))
                                          .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (aceita) {
            QCOMPARE(pastas,
                     (QStringList{QStringLiteral("03.03.2021"), QStringLiteral("04.03.2021.incompleto"),
                                  QStringLiteral("05.03.2021"), QStringLiteral("fotos")}));
            QCOMPARE(registros, (QStringList{QStringLiteral("03.03.2021"), QStringLiteral("05.03.2021")}));
            QCOMPARE(diferencas(simples.path(), outro.filePath(QStringLiteral("05.03.2021"))), QStringList());
        } else {
            QCOMPARE(alertas.size(), 1);
            QVERIFY(
                alertas[0].startsWith(QStringLiteral(" Houve um erro na cópia Não há espaço suficiente")));
            // `ficam` holds what stays in both cases; after a refusal the two oldest are still in
            // front of it, in name order.
            QCOMPARE(pastas,
                     (QStringList{QStringLiteral("01.03.2021"), QStringLiteral("02.03.2021")} + ficam));
        }
    }

    // With [backup] verificar_apos_backup on, a complete backup is read back at once; the result
    // is said and goes into the history after the backup's line.
    void verificacao_depois_do_backup() {
        const Configuracao configuracao("verificar_apos_backup=true\n");
        QTemporaryDir simples;
        grava_arquivo(simples.filePath(QStringLiteral("a.dat")), QByteArray("a"));
        define_dados(simples.path());
        QTemporaryDir outro;
        campo_destino()->setText(outro.path());
        CaixasRespondidas caixas;
        clica_backup();
        campo_destino()->setText(destinos.path());
        define_dados(origem);
        // The folder has nothing that would be skipped, so the backup itself is silent. The one
        // box is the verification's, and comparing the whole list also rules out a second.
        QCOMPARE(caixas.textos,
                 QStringList{
                     QStringLiteral("O backup «%1» foi lido do disco e confere com a lista de checksums (a "
                                    "impressão digital de cada arquivo) feita quando ele foi copiado.")
                         .arg(outro.filePath(QStringLiteral("05.03.2021")))});
        const auto historico = platform::BackupStoreView(outro.path().toStdString()).ReadJournal();
        // The history is read in the order it was written: the backup at 0 and its verification at
        // 1, the reverse of how the window lists them.
        QCOMPARE(historico.entries.size(), std::size_t{2});
        QCOMPARE(platform::OutcomeText(historico.entries[0].outcome), std::string("completo"));
        QCOMPARE(historico.entries[1].outcome, platform::JournalOutcome::VerificationPassed);
    }

    // The history opens with Alt+H, newest line first, torn lines noted; "Verificar backup" reads
    // the chosen backup back and finds a flipped byte and a deleted file by name; the history and
    // the status line then say so.
    void historico_e_verificacao() {
        QTemporaryDir simples;
        grava_arquivo(simples.filePath(QStringLiteral("a.dat")), QByteArray("aaaa"));
        grava_arquivo(simples.filePath(QStringLiteral("pasta/b.dat")), QByteArray("bbbb"));
        define_dados(simples.path());
        QTemporaryDir outro;
        campo_destino()->setText(outro.path());
        {
            // The block ends the automatic answers together with the backup. The history window is
            // opened later with a fresh set, whose first text is then the verification's.
            CaixasRespondidas caixas;
            clica_backup();
        }
        define_dados(origem);
        QFile historico_arquivo(outro.filePath(QStringLiteral(".gerenciador-backup/historico.tsv")));
        QVERIFY(historico_arquivo.open(QIODevice::Append));
        // No line break and too few fields, like a line cut off while being written. It must be
        // counted as damaged and must not appear as a row. The file is closed right after, so the
        // text is on disk before the window reads it.
        historico_arquivo.write("05/03/2021 10:00:00\t05/03"); // a crash in the middle of a line
        historico_arquivo.close();
        // "aaab" is as long as "aaaa", so the size alone does not give the change away and the
        // contents have to be read.
        grava_arquivo(outro.filePath(QStringLiteral("05.03.2021/a.dat")), QByteArray("aaab"));
        QFile::remove(outro.filePath(QStringLiteral("05.03.2021/pasta/b.dat")));

        QStringList linhas_antes;
        QStringList linhas_depois;
        QString observacao;
        QList<QUrl> abertas;
        // Replaces the function the window calls to open a folder, so no file manager starts and
        // the address asked for can be checked.
        Tfrmhistorico::abre_pasta = [&](const QUrl& pasta) {
            abertas << pasta;
            return true;
        };
        // Answers the box with the verification's result. The click on "btverifica" can then
        // return, and the table is read again in the same open window.
        CaixasRespondidas caixas;
        quando_modal_aparecer(
            [&](QWidget* janela) {
                auto* tabela = janela->findChild<QTableWidget*>(QStringLiteral("tbhistorico"));
                // Joins columns 2 and 3 of each row, the result and the backup's day. Called
                // before and after the verification, it shows that the open table gains a row
                // without being opened again.
                const auto resultados = [tabela] {
                    QStringList lidas;
                    for (int linha = 0; linha < tabela->rowCount(); ++linha)
                        lidas << tabela->item(linha, 2)->text() + u' ' + tabela->item(linha, 3)->text();
                    return lidas;
                };
                linhas_antes = resultados();
                observacao = janela->findChild<QLabel*>(QStringLiteral("lblobservacao"))->text();
                tabela->selectRow(0);
                QTest::mouseClick(janela->findChild<QPushButton*>(QStringLiteral("btabre")), Qt::LeftButton);
                QTest::mouseClick(janela->findChild<QPushButton*>(QStringLiteral("btverifica")),
                                  Qt::LeftButton);
                linhas_depois = resultados();
                QTest::mouseClick(janela->findChild<QPushButton*>(QStringLiteral("btfecha")), Qt::LeftButton);
            },
            "Tfrmhistorico");
        frmprinc->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frmprinc));
        QTest::keyClick(frmprinc, Qt::Key_H, Qt::AltModifier);
        QTRY_VERIFY(!linhas_depois.isEmpty());

        QCOMPARE(linhas_antes, QStringList{QStringLiteral("completo 05.03.2021")});
        QCOMPARE(abertas, QList<QUrl>{QUrl::fromLocalFile(outro.filePath(QStringLiteral("05.03.2021")))});
        QVERIFY2(observacao.startsWith(QStringLiteral("1 linha danificada do histórico")),
                 qPrintable(observacao));
        QCOMPARE(linhas_depois, (QStringList{QStringLiteral("verificação: com defeitos 05.03.2021"),
                                             QStringLiteral("completo 05.03.2021")}));
        QCOMPARE(caixas.textos.size(), 1);
        QVERIFY2(
            caixas.textos[0].startsWith(QStringLiteral("O backup «%1» tem defeitos: 1 arquivo faltando, 1 "
                                                       "alterado.")
                                            .arg(outro.filePath(QStringLiteral("05.03.2021")))),
            qPrintable(caixas.textos[0]));
        QCOMPARE(caixas.detalhes[0],
                 QStringLiteral("pasta/b.dat: faltando\na.dat: alterado, não confere com o "
                                "checksum (o conteúdo mudou desde que foi copiado)"));
        // The status line follows the destination in the field, so the shared destination is put
        // back only after this check. The wait allows the line to be updated after the history has
        // closed.
        auto* estado = frmprinc->findChild<QLabel*>(QStringLiteral("lblestado"));
        QTRY_VERIFY2(estado->toolTip().contains(QStringLiteral("encontrou defeitos")),
                     qPrintable(estado->toolTip()));
        QCOMPARE(estado->palette().color(QPalette::WindowText), QColor(0xb0, 0x00, 0x00));
        campo_destino()->setText(destinos.path());
    }

    // A restore from the history window, driven with the mouse and keys: Enter on the question
    // keeps the default No and nothing changes; Yes puts the backup in the data folder's place,
    // the data that was there kept beside it, and the data database open again.
    void restauracao_pela_janela() {
        QTemporaryDir pasta;
        campo_destino()->setText(pasta.path());
        {
            // The block removes the automatic answers before the restore. Left active, they would
            // answer the question this test means to answer itself.
            CaixasRespondidas caixas;
            clica_backup();
        }
        QVERIFY(QFileInfo::exists(pasta.filePath(QStringLiteral("05.03.2021"))));
        // Added after the backup, so the backup does not have it. It must still be there after
        // "No", and after "Yes" be found only in the data set aside.
        grava_arquivo(origem + QStringLiteral("/depois_do_backup.dat"), QByteArray("novo"));
        const QByteArray antes = retrato(origem);
        QStringList perguntas;
        QStringList avisos;
        const auto restaura = [&](QMessageBox::StandardButton resposta) {
            clica_no_historico("btrestaura", [&, resposta] {
                quando_modal_aparecer(
                    [&, resposta](QWidget* caixa) {
                        perguntas << texto_da_caixa(caixa);
                        // Registered before the answer is given, because both answers lead to a
                        // closing message: the cancel says so too.
                        quando_modal_aparecer(
                            [&](QWidget* fim) {
                                avisos << texto_da_caixa(fim);
                                QTest::keyClick(fim, Qt::Key_Return);
                            },
                            "QMessageBox");
                        // Enter is sent to the box and not to a button, so the default button
                        // takes it. This is how the test proves that the default is No.
                        if (resposta == QMessageBox::No)
                            QTest::keyClick(caixa, Qt::Key_Return);
                        else
                            static_cast<QMessageBox*>(caixa)->button(resposta)->click();
                    },
                    "QMessageBox");
            });
        };
        restaura(QMessageBox::No);
        QTRY_COMPARE(avisos.size(), 1);
        QCOMPARE(avisos[0], QStringLiteral("A restauração foi cancelada. Nada foi alterado."));
        QCOMPARE(retrato(origem), antes);

        restaura(QMessageBox::Yes);
        QTRY_COMPARE(avisos.size(), 2);
        const QStringList ao_lado =
            QDir(fonte.path()).entryList({QStringLiteral("dados.antes-da-restauracao-*")}, QDir::Dirs);
        // Exactly one folder set aside after two attempts: the refused one left none behind.
        QCOMPARE(ao_lado.size(), 1);
        const QString guardados = fonte.filePath(ao_lado[0]);
        // The question names the very folder that was then used, so the name is settled before the
        // operator answers.
        QCOMPARE(perguntas[1],
                 QStringLiteral("Os dados atuais serão guardados em «%1» e substituídos pelo backup "
                                "de 05.03.2021. Continuar?")
                     .arg(guardados));
        QVERIFY2(avisos[1].startsWith(
                     QStringLiteral("O backup de 05.03.2021 foi restaurado em «%1».").arg(origem)),
                 qPrintable(avisos[1]));
        QCOMPARE(diferencas(pasta.filePath(QStringLiteral("05.03.2021")), origem), QStringList());
        // The data that was replaced is whole in its new place, including the file added after the
        // backup.
        QCOMPARE(retrato(guardados), antes);
        // The data folder has been exchanged underneath the program, so the database has to be
        // open again for it to go on working.
        QVERIFY(dm->dbdados.Connected());
        campo_destino()->setText(destinos.path());
    }

    // Some files of a backup from the history window: found by name in its tree, chosen with the
    // keyboard, put in a new folder inside the folder picked, which the picker offers beside the
    // data folder; the data folder untouched.
    void arquivos_pela_janela() {
        QTemporaryDir pasta;
        QTemporaryDir acima;
        campo_destino()->setText(pasta.path());
        {
            CaixasRespondidas caixas;
            clica_backup();
        }
        QVERIFY(QFileInfo::exists(pasta.filePath(QStringLiteral("05.03.2021"))));
        const QByteArray antes = retrato(origem);
        QStringList mostrados;
        QString aviso;
        QString oferecida;
        clica_no_historico("btrestauraarquivos", [&] {
            quando_modal_aparecer(
                [&](QWidget* escolha) {
                    QTest::keyClicks(escolha->findChild<QLineEdit*>(QStringLiteral("edtprocura")),
                                     QStringLiteral("2026/"));
                    auto* arvore = escolha->findChild<QTreeView*>(QStringLiteral("tvarquivos"));
                    const QModelIndex ano = arvore->model()->index(0, 0, arvore->model()->index(0, 0));
                    for (int linha = 0; linha < arvore->model()->rowCount(ano); ++linha)
                        mostrados << arvore->model()->index(linha, 0, ano).data(Qt::UserRole).toString();
                    arvore->setFocus();
                    QTest::keyClick(arvore, Qt::Key_A, Qt::ControlModifier);
                    escolhe_pasta_e_le_o_aviso(acima.path(), aviso, &oferecida);
                    escolha->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
                },
                "Tfrmarquivos");
        });
        QTRY_VERIFY(!aviso.isEmpty());

        QCOMPARE(mostrados, (QStringList{QStringLiteral("vendas/2026/dezembro.dat"),
                                         QStringLiteral("vendas/2026/novembro.dat")}));
        QCOMPARE(oferecida, QFileInfo(origem).absolutePath());
        const QString para = acima.filePath(QStringLiteral("arquivos-do-backup-05.03.2021"));
        QVERIFY2(aviso.startsWith(
                     QStringLiteral("Restauração concluída: 2 arquivos do backup de 05.03.2021 em «%1»")
                         .arg(para)),
                 qPrintable(aviso));
        QCOMPARE(QDir(para).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("vendas")});
        QCOMPARE(diferencas(origem + QStringLiteral("/vendas/2026"), para + QStringLiteral("/vendas/2026")),
                 QStringList());
        QCOMPARE(retrato(origem), antes);
        campo_destino()->setText(destinos.path());
    }

    // A remote installation whose server stopped: the click shows the connection error in the
    // default error display and copies nothing, though the data folder could be read.
    // The server gone at the click, stopped or silent (it takes the connection and never
    // answers): the window keeps painting while the wait window says so, then the error comes
    // and nothing is copied.
    void servidor_parado_nao_copia_nada_data() {
        QTest::addColumn<bool>("mudo");
        QTest::newRow("parado") << false;
        QTest::newRow("mudo") << true;
    }
    void servidor_parado_nao_copia_nada() {
        QFETCH(bool, mudo);
        // A server of the test's own for each row, so it can be stopped without touching another.
        // The settings table in `remoto` sends the program to it while the data folder stays
        // readable here.
        ServidorPostgres servidor;
        servidor.cria_banco(QStringLiteral("dados_loja"));
        QTemporaryDir remoto;
        servidor.grava_tabela_path(remoto.path(), QStringLiteral("dados_loja"), origem);
        QVERIFY(QDir::setCurrent(remoto.path()));
        // Created again so that it reads the table in the folder just entered. cleanup() puts the
        // directory back but does not create the module anew, so a test added after this one would
        // start with the module made here.
        static_cast<Aplicacao*>(qApp)->criaModuloDados();
        QVERIFY(dm->dbdados.Connected());
        servidor.para();
        std::optional<ServidorMudo> mudez;
        if (mudo)
            mudez.emplace(servidor.porta());

        QTemporaryDir vazio;
        QDir().mkpath(vazio.filePath(QStringLiteral(".gerenciador-backup"))); // backed up here before
        auto* destino = frmprinc->findChild<QLineEdit*>(QStringLiteral("edtdestino"));
        destino->setText(vazio.path());
        int batidas = 0;
        QTimer relogio;
        // The timer fires only while the event loop runs, so the count measures whether the window
        // stayed responsive during the connection attempt.
        connect(&relogio, &QTimer::timeout, &relogio, [&] { ++batidas; });
        relogio.start(50);
        QString texto_espera;
        if (mudo)
            quando_modal_aparecer(
                [&](QWidget* modal) {
                    texto_espera = modal->findChild<QLabel*>(QStringLiteral("lbltexto"))->text();
                },
                "Tfrmespera");
        CaixasRespondidas caixas;
        clica_backup();
        QTRY_COMPARE(caixas.textos.size(), 1);
        // The silent server must last until the error has come; if it went earlier, the connection
        // would end and the wait would not be tested.
        mudez.reset();
        destino->setText(destinos.path());
        QVERIFY2(caixas.textos[0].startsWith(
                     QStringLiteral(
                         "Não foi possível abrir o banco de dados «dados_loja» no servidor 127.0.0.1:%1:")
                         .arg(servidor.porta())),
                 qPrintable(caixas.textos[0]));
        // The message carries details of the connection, and the password must not be among them,
        // as the same text also goes into the history.
        QVERIFY(!caixas.textos[0].contains(servidor.senha()));
        // Without QDir::Hidden the records folder made above is not listed, so an empty result
        // means no backup and no staging folder.
        QCOMPARE(QDir(vazio.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // The attempt that never reached the copy is in the history, with the message.
        const auto historico = platform::BackupStoreView(vazio.path().toStdString()).ReadJournal();
        QCOMPARE(historico.entries.size(), std::size_t{1});
        QCOMPARE(platform::OutcomeText(historico.entries[0].outcome), std::string("falhou"));
        // The history keeps one entry per line with tabs between the fields, so line breaks and
        // tabs in the message are stored as spaces. replace() changes the string it is called on,
        // hence the copy.
        QCOMPARE(QString::fromStdString(historico.entries[0].note),
                 QString(caixas.textos[0]).replace(u'\n', u' ').replace(u'\t', u' '));
        if (mudo) {
            QCOMPARE(texto_espera, QStringLiteral("Conectando ao servidor…"));
            // A beat each 50 ms over 5 s would be about 100. Asking for 40 leaves room for a slow
            // machine and still fails if the window froze for most of the wait.
            QVERIFY2(batidas >= 40, qPrintable(QString::number(batidas))); // 5 s at 50 ms, give or take
        }
    }
};

// The class has Q_OBJECT in a .cpp file, so moc's output has to be included here, after the class
// is complete. Without it the class's meta-object would be undefined at link time.
GB_TESTE_COM_APLICACAO(TesteBackup)
#include "test_backup.moc"
