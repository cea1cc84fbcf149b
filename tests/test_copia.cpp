/*
 * Runs the folder copy against real temporary folders and checks its outcome, its message and what
 * it leaves on disk. Most tests put hooks or a false amount of free space in an
 * OperacoesComFalhas, queue the operator's answers in a RespostasProntas, call a copia helper and
 * then read error, result and progress from a Copia. The sample source tree is made once and
 * shared, while init() gives each data row a new destination area. Where an earlier backup
 * matters, its snapshot is taken before the copy and compared after it. A few tests need no copy:
 * they check how a plan is cut into runs and how byte counts are written.
 */
#include "apoio/arvore.h"
#include "apoio/operacoes_com_falhas.h"
#include "copy/copy_plan.h"
#include "copy/folder_copy.h"
#include "posix/byte_size.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using platform::CopyOutcome;
using platform::FileErrorAnswer;

// Registers the enum with Qt's meta-type system, so it can be a column of test data and be read
// back with QFETCH.
Q_DECLARE_METATYPE(platform::CopyOutcome)

namespace {

// A plan of the data folder and files after it, each of its size and in its folder (by index).
platform::CopyPlan plano_de(const QList<quint64>& tamanhos, const QList<quint32>& pastas) {
    platform::CopyPlan plano;
    // Index 0 is the data folder itself, so the file at position i of the lists becomes entry i +
    // 1. This is why the expected runs below start at 1. Both lists must have the same length, as
    // pastas is read with the indexes of tamanhos.
    plano.entries.push_back(platform::PlanEntry{});
    for (qsizetype i = 0; i < tamanhos.size(); ++i) {
        platform::PlanEntry arquivo;
        arquivo.kind = platform::PlanEntry::Kind::File;
        arquivo.size = tamanhos[i];
        arquivo.parent = pastas[i];
        plano.entries.push_back(arquivo);
    }
    return plano;
}

} // namespace

// The folder copy on its own: what it copies, how a backup takes its dated name, and what it
// does about every failure.
class TesteCopia : public QObject {
    Q_OBJECT

    QTemporaryDir raiz;
    // Set once in initTestCase() and shared by the tests, so no test may change this folder: a
    // change would alter the file count and the comparisons of the tests that run later.
    QString origem;
    int arquivos_exemplo = 0;
    // Replaced by init() before each test function and each data row. Replacing the pointer
    // destroys the previous QTemporaryDir, which removes its folder from the disk, so no backup
    // passes from one row to the next.
    std::unique_ptr<QTemporaryDir> area;

    // The parent folder "backup" does not exist in a new area. Tests can therefore tell a copy
    // that was refused early from one that had begun to make folders.
    QString destino() const { return area->filePath(QStringLiteral("backup/05.03.2021")); }
    QString preparo() const { return destino() + QStringLiteral(".incompleto"); }

    void copia(Copia& saida, platform::FileOperations& operacoes, platform::CopyQuestions& perguntas,
               std::atomic<bool>& cancelar, const QString& de, const QString& para) {
        copia_pasta(saida, de, para, operacoes, perguntas, cancelar);
    }

    // The short form copies the sample tree with a cancel flag that nobody sets. Tests that
    // cancel, or that use another source or destination, call the form above.
    void copia(Copia& saida, platform::FileOperations& operacoes, platform::CopyQuestions& perguntas) {
        std::atomic<bool> cancelar{false};
        copia_pasta(saida, origem, destino(), operacoes, perguntas, cancelar);
    }

    // A copy where nothing goes wrong: complete, equal to the source, no staging folder left.
    void copia_sem_falhas(Copia& saida, RespostasProntas& perguntas) {
        OperacoesComFalhas operacoes;
        copia(saida, operacoes, perguntas);
        // The error text is compared first, so a failed copy shows its message in the test log and
        // not just a wrong outcome. A failing QCOMPARE returns from this helper only; the caller
        // has to check for the failure itself.
        QCOMPARE(saida.erro, QString());
        QCOMPARE(saida.resultado.outcome, CopyOutcome::Complete);
        QVERIFY(!existe(preparo()));
        QCOMPARE(diferencas(origem, destino()), QStringList());
    }

    // An earlier complete backup of the day, to check that failed copies leave it alone.
    QByteArray backup_anterior() {
        // Call this before the copy under test: the returned snapshot is the state that the folder
        // must still have afterwards.
        grava_arquivo(destino() + QStringLiteral("/clientes.dat"), QByteArray("versão da manhã"));
        grava_arquivo(destino() + QStringLiteral("/só_de_manhã.dat"), QByteArray("manhã"));
        return retrato(destino());
    }

    static bool existe(const QString& caminho) { return QFileInfo::exists(caminho); }

private Q_SLOTS:
    // The runs of entries handed to the copy's threads: small files by 64, a large file mostly in
    // a run of its own, so a few large files are copied by every thread at once.
    void corridas_das_linhas_de_copia_data() {
        QTest::addColumn<QList<quint64>>("tamanhos"); // of the entries after the folder itself
        QTest::addColumn<QList<quint32>>("inicios");
        const quint64 mb = 1 << 20;
        // The list holds the first index of each run and ends with the index after the last entry.
        // A plan with no files has only that end, which is 1 because the folder takes index 0.
        QTest::newRow("só a pasta") << QList<quint64>{} << QList<quint32>{1};
        QTest::newRow("130 arquivos pequenos")
            << QList<quint64>(130, 1000) << QList<quint32>{1, 65, 129, 131};
        // A run closes when its sizes reach 32 MB. The 200 MB file fills the first run, the two of
        // 20 MB make 40 MB together and close the second at index 4, and the 40 MB file is the
        // third, so the end is 5.
        QTest::newRow("quatro arquivos grandes")
            << QList<quint64>{200 * mb, 20 * mb, 20 * mb, 40 * mb} << QList<quint32>{1, 2, 4, 5};
        // The large file is entry 11 and closes the run already begun by the ten small ones, so
        // the next starts at 12. The 70 small files after it split into 64 (12 to 75) and 6 (76 to
        // 81), with the end at 82.
        QTest::newRow("pequenos e um grande no meio")
            << (QList<quint64>(10, 1000) << 100 * mb << QList<quint64>(70, 1000))
            << QList<quint32>{1, 12, 76, 82};
    }
    void corridas_das_linhas_de_copia() {
        QFETCH(QList<quint64>, tamanhos);
        QFETCH(QList<quint32>, inicios);
        const std::vector<std::uint32_t> corridas =
            plano_de(tamanhos, QList<quint32>(tamanhos.size(), 0)).Runs(64, std::uint64_t{32} << 20);
        QCOMPARE(QList<quint32>(corridas.begin(), corridas.end()), inicios);
    }

    // The links' runs: one for each stretch of one folder's entries, however long.
    void corridas_por_pasta_data() {
        QTest::addColumn<QList<quint32>>("pastas"); // each entry's folder, in plan order
        QTest::addColumn<QList<quint32>>("inicios");
        QTest::newRow("plano vazio") << QList<quint32>{} << QList<quint32>{1};
        QTest::newRow("uma pasta só") << QList<quint32>(200, 0) << QList<quint32>{1, 201};
        // Three entries in folder 0, seventy in folder 1 and one in folder 2 give starts 1, 4 and
        // 74, with the end at 75. The stretch of seventy stays whole, although the other kind of
        // run would be cut at 64.
        QTest::newRow("pastas seguidas")
            << (QList<quint32>(3, 0) << QList<quint32>(70, 1) << 2) << QList<quint32>{1, 4, 74, 75};
        // Only neighbours are joined: folder 0 comes back after folder 1 and gets a second run at
        // index 4 instead of being merged with the first.
        QTest::newRow("uma pasta que volta depois de outra")
            << QList<quint32>{0, 0, 1, 0} << QList<quint32>{1, 3, 4, 5};
    }
    void corridas_por_pasta() {
        QFETCH(QList<quint32>, pastas);
        QFETCH(QList<quint32>, inicios);
        const std::vector<std::uint32_t> corridas =
            plano_de(QList<quint64>(pastas.size(), 1000), pastas).FolderRuns();
        QCOMPARE(QList<quint32>(corridas.begin(), corridas.end()), inicios);
    }

    void initTestCase() {
        origem = raiz.filePath(QStringLiteral("dados"));
        QDir().mkpath(origem);
        arquivos_exemplo = cria_arvore_exemplo(origem);
    }
    void init() { area = std::make_unique<QTemporaryDir>(); }

    void copia_fiel_com_nome_do_dia() {
        RespostasProntas perguntas;
        Copia saida;
        copia_sem_falhas(saida, perguntas);
        // A failed check inside copia_sem_falhas ends only that helper. Without this test the
        // function would go on to examine a copy that may not exist.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!saida.resultado.earlier_backup);
        QVERIFY(perguntas.perguntas().isEmpty());

        struct stat a {
        }, b{};
        ::stat(QFile::encodeName(origem).constData(), &a);
        ::stat(QFile::encodeName(destino()).constData(), &b);
        // The mask keeps the permission bits together with setuid, setgid and sticky, and drops
        // the file type.
        QCOMPARE(b.st_mode & 07777, a.st_mode & 07777);
        // Creating entries in a folder changes its modification time, so the nanoseconds match
        // only if the copy sets the folder's time after filling it.
        QCOMPARE(b.st_mtim.tv_nsec, a.st_mtim.tv_nsec);

        QStringList especiais;
        // These entries are listed apart from the skipped files, and the copy still counts as
        // Complete, as the helper has checked. The names are sorted before the comparison so that
        // the test does not depend on the order in which they were recorded.
        for (const auto& item : saida.resultado.not_copied)
            especiais << QString::fromStdString(item.path.string());
        especiais.sort();
        QCOMPARE(especiais, (QStringList{QStringLiteral("fila"), QStringLiteral("soquete")}));

        QCOMPARE(saida.progresso.files_done.load(), saida.progresso.files_total.load());
        QCOMPARE(saida.progresso.files_total.load(), std::uint64_t(arquivos_exemplo));
        QCOMPARE(saida.progresso.bytes_done.load(), saida.progresso.bytes_total.load());

        // The holes stay holes: the copy takes about the space of its two pieces of data.
        struct stat esparso {};
        ::stat(QFile::encodeName(destino() + QStringLiteral("/esparso.db")).constData(), &esparso);
        QCOMPARE(esparso.st_size, off_t(64 << 20));
        // st_blocks counts units of 512 bytes, so the limit of 1 MB is 2048 blocks. A copy that
        // wrote out the holes would take about 131072 blocks for the 64 MB.
        QVERIFY2(esparso.st_blocks * 512 <= 1 << 20, qPrintable(QString::number(esparso.st_blocks)));
    }

    // A second backup on the same day takes the place of the first whole: what was deleted in
    // between is gone from it.
    void segunda_copia_do_dia() {
        OperacoesComFalhas operacoes;
        RespostasProntas perguntas;
        QTemporaryDir fonte;
        grava_arquivo(fonte.filePath(QStringLiteral("a.dat")), QByteArray("a, primeira"));
        grava_arquivo(fonte.filePath(QStringLiteral("b.dat")), QByteArray("b"));
        grava_arquivo(fonte.filePath(QStringLiteral("sub/c.dat")), QByteArray("c"));
        std::atomic<bool> cancelar{false};
        Copia primeira;
        copia(primeira, operacoes, perguntas, cancelar, fonte.path(), destino());
        QCOMPARE(primeira.resultado.outcome, CopyOutcome::Complete);

        grava_arquivo(fonte.filePath(QStringLiteral("a.dat")), QByteArray("a, segunda"), 1700000001);
        QFile::remove(fonte.filePath(QStringLiteral("b.dat")));
        // The name "sub" changes from a folder to a file between the two backups. Copying over the
        // old backup in place would meet a folder where a file must go; the comparison below also
        // fails if b.dat or sub/c.dat survives.
        QDir(fonte.filePath(QStringLiteral("sub"))).removeRecursively();
        grava_arquivo(fonte.filePath(QStringLiteral("sub")), QByteArray("agora um arquivo"));
        grava_arquivo(fonte.filePath(QStringLiteral("novo/d.dat")), QByteArray("d"));
        Copia segunda;
        copia(segunda, operacoes, perguntas, cancelar, fonte.path(), destino());
        QCOMPARE(segunda.erro, QString());
        QCOMPARE(segunda.resultado.outcome, CopyOutcome::Complete);
        QVERIFY(segunda.resultado.earlier_backup);
        QVERIFY(!existe(preparo()));
        QCOMPARE(diferencas(fonte.path(), destino()), QStringList());
        // The first backup must not remain under its aside name once the second has taken its
        // place.
        QVERIFY(!existe(destino() + QStringLiteral(".anterior")));
    }

    // A file that cannot be read, and each answer to the question about it.
    void arquivo_ilegivel_data() {
        QTest::addColumn<QList<FileErrorAnswer>>("respostas");
        QTest::addColumn<int>("falhas");
        QTest::addColumn<CopyOutcome>("resultado");
        QTest::addColumn<int>("perguntas");
        QTest::newRow("ignorar") << QList<FileErrorAnswer>{FileErrorAnswer::Skip} << 1000
                                 << CopyOutcome::Incomplete << 1;
        // Attempts 1 and 2 fail and each brings a question; attempt 3 succeeds. The list has a
        // single Retry for two questions, so the row counts on that answer being given again. The
        // 1000 failures of the other rows are more than their answers can use up, so there the
        // file never opens.
        QTest::newRow("tentar de novo e conseguir")
            << QList<FileErrorAnswer>{FileErrorAnswer::Retry} << 2 << CopyOutcome::Complete << 2;
        QTest::newRow("tentar de novo e depois ignorar")
            << QList<FileErrorAnswer>{FileErrorAnswer::Retry, FileErrorAnswer::Skip} << 1000
            << CopyOutcome::Incomplete << 2;
        QTest::newRow("cancelar") << QList<FileErrorAnswer>{FileErrorAnswer::Cancel} << 1000
                                  << CopyOutcome::Cancelled << 1;
    }
    void arquivo_ilegivel() {
        QFETCH(QList<FileErrorAnswer>, respostas);
        QFETCH(int, falhas);
        QFETCH(CopyOutcome, resultado);
        QFETCH(int, perguntas);
        const QByteArray anterior = backup_anterior();
        // Atomic because the hook can be called from the copy's threads. The name is compared
        // before the increment, so opening other files does not use up the planned failures.
        std::atomic<int> tentativas{0};
        OperacoesComFalhas operacoes;
        operacoes.ao_abrir_origem = [&](const std::string& arquivo) {
            if (arquivo == "dezembro.dat" && ++tentativas <= falhas)
                falha_do_sistema(EIO);
        };
        RespostasProntas perguntas_feitas(std::deque<FileErrorAnswer>(respostas.begin(), respostas.end()));
        Copia saida;
        copia(saida, operacoes, perguntas_feitas);
        QCOMPARE(saida.erro, QString());
        QCOMPARE(saida.resultado.outcome, resultado);
        QCOMPARE(perguntas_feitas.perguntas().size(), perguntas);
        QVERIFY(perguntas_feitas.perguntas().first().startsWith(
            QStringLiteral("dezembro.dat: erro de leitura ou gravação no disco")));
        // A skipped file counts as done, so the progress reaches its total even when the copy is
        // Incomplete. Only cancelling leaves it short.
        QCOMPARE(saida.progresso.files_done.load() == saida.progresso.files_total.load(),
                 resultado != CopyOutcome::Cancelled);
        if (resultado == CopyOutcome::Complete) {
            QCOMPARE(diferencas(origem, destino()), QStringList());
            return;
        }
        // Unless the copy is Complete, the dated folder keeps the earlier backup exactly as it was
        // and the new files stay in the staging folder.
        QCOMPARE(retrato(destino()), anterior);
        QVERIFY(existe(preparo()));
        QVERIFY(!existe(preparo() + QStringLiteral("/vendas/2026/dezembro.dat")));
        if (resultado == CopyOutcome::Incomplete) {
            QCOMPARE(saida.resultado.skipped.size(), std::size_t(1));
            QCOMPARE(QString::fromStdString(saida.resultado.skipped[0].path.string()),
                     QStringLiteral("vendas/2026/dezembro.dat"));
            QCOMPARE(saida.progresso.bytes_done.load(), saida.progresso.bytes_total.load());
            // One skipped file must not cost any other: the staging folder differs from the source
            // by that file alone.
            QCOMPARE(diferencas(origem, preparo()),
                     QStringList{QStringLiteral("vendas/2026/dezembro.dat: falta na cópia")});
        }
    }

    // Failures that end the copy at once, with one message and no question.
    void falhas_que_param_a_copia_data() {
        QTest::addColumn<QString>("falha");
        QTest::addColumn<QString>("mensagem"); // a pattern; %1 is the destination's parent folder
        QTest::addColumn<bool>("cria_preparo");
        QTest::newRow("disco cheio") << QStringLiteral("cheio")
                                     << QStringLiteral(
                                            "^O disco de destino ficou cheio\\. O que foi copiado ficou "
                                            "em «%1/05\\.03\\.2021\\.incompleto»; o próximo backup "
                                            "apaga essa pasta\\.$")
                                     << true;
        // Here false does not mean that the staging folder was never made. It was renamed during
        // the copy, and the copy must not make it again under the old name.
        QTest::newRow("pasta incompleta levada embora durante a cópia")
            << QStringLiteral("some")
            << QStringLiteral("^A pasta «%1/05\\.03\\.2021\\.incompleto» foi movida ou apagada durante a "
                              "cópia: o backup não foi gravado\\.$")
            << false;
        // The free space is set to 1000 bytes, which the message shows as "1,0 KB" because byte
        // counts are never written with four digits. The space needed depends on the sample tree,
        // so the pattern accepts any number of MB with one decimal.
        QTest::newRow("espaço insuficiente")
            << QStringLiteral("espaço")
            << QStringLiteral("^Não há espaço suficiente em «%1»: a cópia precisa de "
                              "[0-9]+,[0-9] MB e há 1,0 KB livres\\.$")
            << false;
        QTest::newRow("espaço livre ilegível")
            << QStringLiteral("ilegível")
            << QStringLiteral(
                   "^Não foi possível saber o espaço livre em «%1»: erro de leitura ou gravação no "
                   "disco\\.$")
            << false;
    }
    void falhas_que_param_a_copia() {
        QFETCH(QString, falha);
        QFETCH(QString, mensagem);
        QFETCH(bool, cria_preparo);
        const QByteArray anterior = backup_anterior();
        OperacoesComFalhas operacoes;
        std::atomic<int> criados{0};
        if (falha == u"cheio")
            operacoes.ao_copiar = [](std::uint64_t copiados) {
                if (copiados > (1 << 20))
                    falha_do_sistema(ENOSPC);
            };
        else if (falha == u"some")
            operacoes.ao_criar_destino = [&](const std::string&) {
                // The atomic increment gives each call its own number, so exactly one call renames
                // the folder, even when several threads create files at once. The sample tree must
                // have at least 50 files for this to happen.
                if (++criados == 50)
                    QFile::rename(preparo(), preparo() + QStringLiteral(".levada"));
            };
        else if (falha == u"ilegível")
            operacoes.ao_medir_espaco = [] { falha_do_sistema(EIO); };
        else
            operacoes.espaco_livre = 1000;
        RespostasProntas perguntas;
        Copia saida;
        copia(saida, operacoes, perguntas);
        // The temporary path is escaped before it enters the pattern, because its characters could
        // otherwise be read as regular expression syntax.
        const QRegularExpression esperada(
            mensagem.arg(QRegularExpression::escape(area->filePath(QStringLiteral("backup")))));
        QVERIFY2(esperada.match(saida.erro).hasMatch(), qPrintable(saida.erro));
        QCOMPARE(perguntas.perguntas(), QStringList());
        QCOMPARE(retrato(destino()), anterior);
        QCOMPARE(existe(preparo()), cria_preparo);
    }

    // The destination inside the data folder would copy the backup into itself: refused before
    // anything is made.
    void destino_dentro_da_origem_data() {
        QTest::addColumn<QString>("relativo");
        QTest::newRow("subpasta") << QStringLiteral("dados/backup/05.03.2021");
        QTest::newRow("a própria pasta") << QStringLiteral("dados");
        QTest::newRow("com separador no fim") << QStringLiteral("dados/sub/");
        // The folder "outra" does not exist, so this row passes only if ".." is resolved without
        // needing that folder on the disk.
        QTest::newRow("por um caminho com ..") << QStringLiteral("outra/../dados/x");
        QTest::newRow("preparo sobre a origem") << QStringLiteral("dados.incompleto/..//dados");
    }
    void destino_dentro_da_origem() {
        QFETCH(QString, relativo);
        QTemporaryDir pasta;
        const QString fonte = pasta.filePath(QStringLiteral("dados"));
        grava_arquivo(fonte + QStringLiteral("/a.dat"), QByteArray("a"));
        const QByteArray antes = retrato(pasta.path());
        OperacoesComFalhas operacoes;
        RespostasProntas perguntas;
        std::atomic<bool> cancelar{false};
        Copia saida;
        // The path is joined as plain text on purpose: filePath() or a cleaning call is not used,
        // so "..", the double separator and the one at the end reach the copy as they are written
        // in the rows.
        copia(saida, operacoes, perguntas, cancelar, fonte, pasta.path() + u'/' + relativo);
        QVERIFY2(saida.erro.contains(QStringLiteral("fica dentro da pasta de dados")),
                 qPrintable(saida.erro));
        // The snapshot covers the parent folder as well, so a staging folder left beside the
        // source would also fail the test.
        QCOMPARE(retrato(pasta.path()), antes);
    }

    // A file or a link where the dated folder, its staging or its aside name must go belongs to
    // the operator: it stays as it is, and the backup does not start.
    void nada_no_caminho_e_apagado_data() {
        QTest::addColumn<QString>("sufixo");
        QTest::addColumn<bool>("atalho");
        QTest::newRow("arquivo com o nome do dia") << QString() << false;
        // The link points to a real folder, so a check that follows links would accept it as a
        // folder. The expected message says that it is not one, so the link itself has to be
        // examined.
        QTest::newRow("atalho para uma pasta com o nome do dia") << QString() << true;
        QTest::newRow("arquivo com o nome do preparo") << QStringLiteral(".incompleto") << false;
        QTest::newRow("atalho com o nome do anterior") << QStringLiteral(".anterior") << true;
    }
    void nada_no_caminho_e_apagado() {
        QFETCH(QString, sufixo);
        QFETCH(bool, atalho);
        const QString no_caminho = destino() + sufixo;
        const QString alvo = area->filePath(QStringLiteral("alvo"));
        grava_arquivo(alvo + QStringLiteral("/guardado.txt"), QByteArray("do operador"));
        // Neither the link nor its parent would exist yet in a new area, and QFile::link() does
        // not create missing folders.
        QVERIFY(QDir().mkpath(QFileInfo(no_caminho).path()));
        if (atalho)
            QVERIFY(QFile::link(alvo, no_caminho));
        else
            grava_arquivo(no_caminho, QByteArray("do operador"));
        const QByteArray antes = retrato(alvo);
        OperacoesComFalhas operacoes;
        RespostasProntas perguntas;
        Copia saida;
        copia(saida, operacoes, perguntas);
        QCOMPARE(saida.erro,
                 QStringLiteral("Já existe «%1», que não é uma pasta, no lugar de uma pasta do backup. "
                                "Ele não foi apagado: mova-o ou renomeie-o e faça o backup de novo.")
                     .arg(no_caminho));
        QCOMPARE(QFileInfo(no_caminho).isSymLink(), atalho);
        if (!atalho) {
            QFile arquivo(no_caminho);
            QVERIFY(arquivo.open(QIODevice::ReadOnly));
            QCOMPARE(arquivo.readAll(), QByteArray("do operador"));
        }
        // Catches a deletion or a write that went through the link into the folder it points to.
        QCOMPARE(retrato(alvo), antes);
    }

    void origem_que_nao_serve_data() {
        QTest::addColumn<QString>("caminho");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("inexistente")
            << QStringLiteral("/nao/existe")
            << QStringLiteral(
                   "A pasta de origem «/nao/existe» não existe. Confira se o disco dos dados está conectado, "
                   "ou chame quem cuida da instalação: a tabela path indica essa pasta como a dos dados.");
        QTest::newRow("vazia")
            << QString()
            << QStringLiteral(
                   "A pasta de origem «» não existe. Confira se o disco dos dados está conectado, ou chame "
                   "quem cuida da instalação: a tabela path indica essa pasta como a dos dados.");
        // The word is a marker that the test replaces with a real path. Data functions run before
        // init() has made the area for their rows, so the path cannot be built here.
        QTest::newRow("um arquivo") << QStringLiteral("arquivo") << QStringLiteral("«%1» não é uma pasta.");
    }
    void origem_que_nao_serve() {
        QFETCH(QString, caminho);
        QFETCH(QString, mensagem);
        if (caminho == u"arquivo") {
            caminho = area->filePath(QStringLiteral("arquivo"));
            grava_arquivo(caminho, QByteArray("x"));
            mensagem = mensagem.arg(caminho);
        }
        OperacoesComFalhas operacoes;
        RespostasProntas perguntas;
        std::atomic<bool> cancelar{false};
        Copia saida;
        copia(saida, operacoes, perguntas, cancelar, caminho, destino());
        QCOMPARE(saida.erro, mensagem);
        // The source is checked before anything is made: not even the parent of the dated folder
        // may appear.
        QVERIFY(!existe(area->filePath(QStringLiteral("backup"))));
    }

    // Cancelled in the middle of a large file: what was copied stays in the staging folder, the
    // half-copied file does not, and the earlier backup is untouched.
    void cancelar_no_meio() {
        const QByteArray anterior = backup_anterior();
        std::atomic<bool> cancelar{false};
        OperacoesComFalhas operacoes;
        operacoes.ao_copiar = [&](std::uint64_t copiados) {
            // The flag is set from inside the copy, while the large file is only partly written.
            // This makes the moment of cancelling depend on the bytes copied and not on timing.
            if (copiados >= (8 << 20)) // after the first piece of the only large file
                cancelar = true;
        };
        RespostasProntas perguntas;
        Copia saida;
        copia(saida, operacoes, perguntas, cancelar, origem, destino());
        QCOMPARE(saida.erro, QString());
        QCOMPARE(saida.resultado.outcome, CopyOutcome::Cancelled);
        QCOMPARE(retrato(destino()), anterior);
        QVERIFY(existe(preparo()));
        QVERIFY(!existe(preparo() + QStringLiteral("/grande.bin")));
        // Other threads may finish small files before they see the flag, so the exact count
        // varies; it is only certain to be below the total, as the large file was not finished.
        QVERIFY(saida.progresso.bytes_done.load() < saida.progresso.bytes_total.load());
    }

    // Cancelled before the scan ends: nothing is copied, not even the staging folder is made.
    void cancelar_antes_de_comecar() {
        std::atomic<bool> cancelar{true};
        OperacoesComFalhas operacoes;
        RespostasProntas perguntas;
        Copia saida;
        copia(saida, operacoes, perguntas, cancelar, origem, destino());
        QCOMPARE(saida.erro, QString());
        QCOMPARE(saida.resultado.outcome, CopyOutcome::Cancelled);
        QVERIFY(!existe(destino()));
        QVERIFY(!existe(preparo()));
    }

    void tamanhos_legiveis_data() {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("texto");
        QTest::newRow("zero") << quint64(0) << QStringLiteral("0 bytes");
        QTest::newRow("um") << quint64(1) << QStringLiteral("1 byte");
        QTest::newRow("999") << quint64(999) << QStringLiteral("999 bytes");
        // The unit changes as soon as the number would need four digits, not at 1024: 999 stays in
        // bytes, while 1023 / 1024 is 0.999 and is written as "1,0 KB".
        QTest::newRow("1023: nunca quatro algarismos") << quint64(1023) << QStringLiteral("1,0 KB");
        QTest::newRow("1 KB") << quint64(1024) << QStringLiteral("1,0 KB");
        QTest::newRow("1,5 KB") << quint64(1536) << QStringLiteral("1,5 KB");
        QTest::newRow("MB") << quint64(85u << 20) << QStringLiteral("85,0 MB");
        QTest::newRow("999,9 MB") << quint64(999.9 * (1 << 20)) << QStringLiteral("999,9 MB");
        // The same rule one step up: 1020.2 MB is 0.996 GB, rounded to "1,0 GB", while 999.9 MB in
        // the row above still fits in three digits. The decimal separator is a comma, and plain
        // bytes have no decimals.
        QTest::newRow("1020,2 MB: 1,0 GB") << quint64(1020.2 * (1 << 20)) << QStringLiteral("1,0 GB");
        QTest::newRow("GB") << (quint64(5) << 30) / 2 << QStringLiteral("2,5 GB");
        QTest::newRow("TB") << (quint64(3) << 40) << QStringLiteral("3,0 TB");
    }
    void tamanhos_legiveis() {
        QFETCH(quint64, bytes);
        QFETCH(QString, texto);
        QCOMPARE(QString::fromStdString(platform::FormatBytes(bytes)), texto);
    }
};

// The tests need an event-loop application object but no display, so they can run without a
// graphical session. The .moc file is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TesteCopia)
#include "test_copia.moc"
