#include "apoio/arvore.h"
#include "store/backup_error.h"
#include "store/backup_layout.h"
#include "store/backup_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using platform::JournalEntry;

namespace {

JournalEntry tentativa(platform::JournalOutcome resultado, std::uint64_t copiados, const char* erro = "") {
    JournalEntry entrada;
    entrada.start = 1614949200; // 05/03/2021 10:00:00 in Brasília
    entrada.end = 1614949290;
    entrada.outcome = resultado;
    entrada.files_copied = copiados;
    entrada.bytes_copied = copiados * 1000;
    entrada.files_linked = 7;
    entrada.bytes_linked = 7000;
    entrada.not_copied = 1;
    entrada.changed = 2;
    entrada.folder = "/mídia/backup/05.03.2021";
    entrada.note = erro;
    return entrada;
}

} // namespace

// The history of a destination: one line per attempt, kept whole across crashes.
class TesteHistorico : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> area;

    std::filesystem::path destino() const { return area->path().toStdString(); }
    platform::JournalReading le() const { return platform::BackupStoreView(destino()).ReadJournal(); }
    void acrescenta(const JournalEntry& entrada) { platform::BackupStoreView(destino()).Append(entrada); }
    QString arquivo() const { return QString::fromStdString(platform::JournalFile(destino()).string()); }

    void acrescenta_bytes(const QByteArray& bytes) {
        QFile historico(arquivo());
        QVERIFY(historico.open(QIODevice::Append));
        historico.write(bytes);
    }

private Q_SLOTS:
    void initTestCase() {
        // Brasília's offset, without the time zone database.
        qputenv("TZ", "BRT3");
        ::tzset();
    }

    void init() {
        area = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(QString::fromStdString(platform::RecordsFolder(destino()).string())));
    }

    void sem_historico_nada_a_ler() {
        const auto lido = le();
        QVERIFY(lido.entries.empty());
        QCOMPARE(lido.skipped_lines, std::size_t{0});
    }

    // Every outcome is kept, in order, with its figures; the file opens as a table with a header.
    void cada_resultado_uma_linha() {
        using platform::JournalOutcome;
        for (const JournalOutcome resultado :
             {JournalOutcome::Complete, JournalOutcome::Incomplete, JournalOutcome::Cancelled})
            acrescenta(tentativa(resultado, 3));
        acrescenta(tentativa(JournalOutcome::Failed, 0, "O disco de destino está cheio.\tlinha\n2"));
        const auto lido = le();
        QCOMPARE(lido.skipped_lines, std::size_t{0});
        QCOMPARE(lido.entries.size(), std::size_t{4});
        QCOMPARE(lido.entries[1].outcome, JournalOutcome::Incomplete);
        QCOMPARE(lido.entries[0].bytes_copied, std::uint64_t{3000});
        QCOMPARE(lido.entries[0].files_linked, std::uint64_t{7});
        QCOMPARE(lido.entries[0].bytes_linked, std::uint64_t{7000});
        QCOMPARE(lido.entries[0].changed, std::uint64_t{2});
        QCOMPARE(lido.entries[0].folder, std::string("/mídia/backup/05.03.2021"));
        // A tab or a line end in a message would break the table: they become spaces.
        QCOMPARE(lido.entries[3].note, std::string("O disco de destino está cheio. linha 2"));

        QFile historico(arquivo());
        QVERIFY(historico.open(QIODevice::ReadOnly));
        const QList<QByteArray> linhas = historico.readAll().split('\n');
        QCOMPARE(linhas.size(), 6); // header, four attempts, and the end of the last line
        QVERIFY(linhas[0].startsWith("início\tfim\tresultado\t"));
        for (const QByteArray& linha : linhas.mid(0, 5))
            QCOMPARE(linha.count('\t'), 11);
        // Times as ISO 8601 with the offset, which spreadsheets and scripts read without guessing.
        QVERIFY(linhas[1].startsWith("2021-03-05T10:00:00-03:00\t2021-03-05T10:01:30-03:00\tcompleto\t"));
    }

    // Lines are read whichever way their times were written: ISO 8601 with any offset, or the
    // local time of earlier versions; a line whose time is no time is skipped.
    void le_momentos_data() {
        QTest::addColumn<QByteArray>("momento");
        QTest::addColumn<qint64>("segundos"); // -1: the line is skipped
        QTest::newRow("iso, Brasília") << QByteArray("2021-03-05T10:00:00-03:00") << qint64(1614949200);
        QTest::newRow("iso, UTC") << QByteArray("2021-03-05T13:00:00Z") << qint64(1614949200);
        QTest::newRow("iso, Índia") << QByteArray("2021-03-05T18:30:00+05:30") << qint64(1614949200);
        QTest::newRow("antiga, hora local") << QByteArray("05/03/2021 10:00:00") << qint64(1614949200);
        QTest::newRow("mês 13") << QByteArray("2021-13-05T10:00:00Z") << qint64(-1);
        QTest::newRow("sem fuso") << QByteArray("2021-03-05T10:00:00") << qint64(-1);
        QTest::newRow("texto") << QByteArray("ontem") << qint64(-1);
    }
    void le_momentos() {
        QFETCH(QByteArray, momento);
        QFETCH(qint64, segundos);
        acrescenta_bytes(momento + '\t' + momento + "\tcompleto\t1\t2\t3\t4\t0\t0\t/b/05.03.2021\t\n");
        const auto lido = le();
        QCOMPARE(lido.entries.size(), std::size_t(segundos < 0 ? 0 : 1));
        if (segundos >= 0) {
            QCOMPARE(lido.entries[0].start, segundos);
            QCOMPARE(lido.entries[0].end, segundos);
        }
    }

    // A crash in the middle of a line leaves it torn: reading skips it and says so, and the next
    // attempt starts a line of its own instead of being glued to it.
    void linha_cortada_por_uma_queda() {
        acrescenta(tentativa(platform::JournalOutcome::Complete, 5));
        acrescenta_bytes("05/03/2021 11:00:00\t05/03/2021 11:0");
        auto lido = le();
        QCOMPARE(lido.entries.size(), std::size_t{1});
        QCOMPARE(lido.skipped_lines, std::size_t{1});

        acrescenta(tentativa(platform::JournalOutcome::Cancelled, 2));
        lido = le();
        QCOMPARE(lido.entries.size(), std::size_t{2});
        QCOMPARE(lido.entries[1].outcome, platform::JournalOutcome::Cancelled);
        QCOMPARE(lido.skipped_lines, std::size_t{1});
    }

    // A pipe or a link planted in the history's place (a shared destination's records are
    // writable by the group) is refused at once, never waited on or followed.
    void historico_plantado_data() {
        QTest::addColumn<bool>("pipe");
        QTest::newRow("pipe") << true;
        QTest::newRow("atalho") << false;
    }
    void historico_plantado() {
        QFETCH(bool, pipe);
        QTemporaryDir outro;
        const QString alvo = outro.filePath(QStringLiteral("de_outro.tsv"));
        if (pipe)
            QCOMPARE(::mkfifo(QFile::encodeName(arquivo()).constData(), 0666), 0);
        else
            QVERIFY(QFile::link(alvo, arquivo()));
        QVERIFY_THROWS_EXCEPTION(std::system_error, le());
        QVERIFY_THROWS_EXCEPTION(std::system_error,
                                 acrescenta(tentativa(platform::JournalOutcome::Complete, 1)));
        QVERIFY(!QFileInfo::exists(alvo));
    }

    // The records folder itself replaced by a link to another account's folder, or by a file:
    // nothing is read or written there, and the status (the window's line, the command line's
    // estado) and the refusal of a backup say what is in the way, where it points and whose it is.
    void pasta_de_registros_plantada_data() {
        QTest::addColumn<bool>("link");
        QTest::addColumn<QString>("descricao");
        QTest::newRow("link") << true << QStringLiteral("há um link simbólico para «%1», do usuário %2");
        QTest::newRow("arquivo") << false << QStringLiteral("há um arquivo comum, do usuário %2");
    }
    void pasta_de_registros_plantada() {
        QFETCH(bool, link);
        QFETCH(QString, descricao);
        QTemporaryDir outro;
        const QString registros = QString::fromStdString(platform::RecordsFolder(destino()).string());
        QVERIFY(QDir(registros).removeRecursively());
        if (link)
            QVERIFY(QFile::link(outro.path(), registros));
        else
            grava_arquivo(registros, "não é pasta");
        const QString esperado =
            QStringLiteral("no lugar da pasta dos registros dos backups, «%1», ").arg(registros) +
            QString(descricao)
                .replace(QStringLiteral("%1"), outro.path())
                .replace(QStringLiteral("%2"), QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name));
        QVERIFY_THROWS_EXCEPTION(std::system_error,
                                 acrescenta(tentativa(platform::JournalOutcome::Complete, 1)));
        const QString estado =
            QString::fromStdString(platform::BackupStoreView(destino()).Status().unreadable);
        QVERIFY2(estado.startsWith(esperado), qPrintable(estado));
        try {
            const platform::BackupStore tomada(destino());
            QFAIL("a pasta de destino foi aberta");
        } catch (const platform::BackupError& recusa) {
            QVERIFY2(QString::fromUtf8(recusa.what()).contains(esperado), recusa.what());
        }
        QCOMPARE(QDir(outro.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // Every outcome's text reads back as that outcome, and the file says it as scripts expect.
    void cada_resultado_lido_como_gravado_data() {
        QTest::addColumn<int>("resultado");
        QTest::addColumn<QString>("texto");
        using platform::JournalOutcome;
        const std::pair<JournalOutcome, const char*> todos[] = {
            {JournalOutcome::Complete, "completo"},
            {JournalOutcome::Failed, "falhou"},
            {JournalOutcome::VerificationFound, "verificação: com defeitos"},
            {JournalOutcome::RestoreDone, "restauração: concluída"},
            {JournalOutcome::OffsiteSent, "cópia externa: concluída"},
            {JournalOutcome::OffsitePruned, "cópia externa: espaço liberado"},
        };
        for (const auto& [resultado, texto] : todos)
            QTest::newRow(texto) << int(resultado) << QString::fromUtf8(texto);
    }
    void cada_resultado_lido_como_gravado() {
        QFETCH(int, resultado);
        QFETCH(QString, texto);
        const auto esperado = platform::JournalOutcome(resultado);
        acrescenta(tentativa(esperado, 1));
        const auto lido = le();
        QCOMPARE(lido.entries.size(), std::size_t{1});
        QCOMPARE(lido.entries[0].outcome, esperado);
        QFile historico(arquivo());
        QVERIFY(historico.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(historico.readAll().split('\n').at(1).split('\t').at(2)), texto);
    }

    // Histories begun by earlier versions keep their header (the notes' column was "erro", the
    // identity column came later) and are read all the same; a line of an outcome this version
    // does not know (a later version's) is left out and counted, not taken for another outcome.
    void cabecalhos_antigos_e_resultados_desconhecidos_data() {
        QTest::addColumn<QByteArray>("cabecalho");
        const QByteArray colunas =
            "início\tfim\tresultado\tarquivos copiados\tbytes copiados\tarquivos ligados\t"
            "bytes ligados\tnão copiados\talterados durante a cópia\tpasta\t";
        QTest::newRow("sem identidade") << colunas + "erro\n";
        QTest::newRow("com identidade") << colunas + "erro\tidentidade da pasta\n";
        QTest::newRow("atual") << colunas + "observação\tidentidade da pasta\n";
    }
    void cabecalhos_antigos_e_resultados_desconhecidos() {
        QFETCH(QByteArray, cabecalho);
        acrescenta_bytes(cabecalho);
        acrescenta_bytes(
            "05/03/2021 10:00:00\t05/03/2021 10:01:00\tcompleto\t1\t2\t3\t4\t0\t0\t/b/05.03.2021\t\n");
        acrescenta_bytes("2021-03-06T10:00:00Z\t2021-03-06T10:01:00Z\taviso: enviado\t0\t0\t0\t0\t0\t0\t"
                         "/b/06.03.2021\t\t0\n");
        acrescenta(tentativa(platform::JournalOutcome::Incomplete, 1));
        const auto lido = le();
        QCOMPARE(lido.entries.size(), std::size_t{2});
        QCOMPARE(lido.entries[0].outcome, platform::JournalOutcome::Complete);
        QCOMPARE(lido.entries[1].outcome, platform::JournalOutcome::Incomplete);
        QCOMPARE(lido.skipped_lines, std::size_t{1});
    }

    // Lines another program mangled are skipped, not a failure.
    void linhas_estranhas_puladas() {
        acrescenta_bytes("qualquer coisa\n");
        acrescenta(tentativa(platform::JournalOutcome::Complete, 1));
        acrescenta_bytes("a\tb\tc\tx\t1\t2\t3\t4\t5\tp\te\n");
        const auto lido = le();
        QCOMPARE(lido.entries.size(), std::size_t{1});
        QCOMPARE(lido.skipped_lines, std::size_t{2});
    }
};

QTEST_GUILESS_MAIN(TesteHistorico)
#include "test_historico.moc"
