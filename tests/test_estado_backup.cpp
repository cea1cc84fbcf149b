/*
 * Checks what the main window's labels tell about a backup destination, the off-site copy, the
 * data disk and the nightly timer. Helpers build destinations on disk with dated folders and
 * journal lines, the test puts the path in the destination field, and the window reads it in the
 * background, so the checks poll the labels until the answer arrives. Where a real folder cannot
 * give the wanted state, LeitorEstado::define_leitura swaps in a function that returns a made-up
 * status, and cleanup takes it out after each row. Some tests share the window made in
 * initTestCase; others build one of their own, so that it starts under their own timer or palette.
 */
#include "agenda_backup.h"
#include "apoio/arvore.h"
#include "apoio/principal.h"
#include "apoio/servico_de_teste.h"
#include "contraste.h"
#include "leitor_estado.h"
#include "store/backup_layout.h"
#include "store/backup_store.h"
#include "uprinc.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>

namespace {

// The exact red that em_alerta and the label checks compare with. A warning drawn in any other
// shade counts as no warning, so this must change together with the window's own colour.
const QColor cor_de_alerta(0xb0, 0x00, 0x00);

// The dated folder's name, with dots: 3 January 2027 gives 03.01.2027. The labels write the same
// day with slashes, so the two forms are not interchangeable in the patterns below.
QString nome_do_dia(const QDate& dia) { return dia.toString(QStringLiteral("dd.MM.yyyy")); }

// The moment of that day and local time, in seconds since 1970.
qint64 momento(const QDate& dia, const QString& hora) {
    // No time zone is given, so the hour is local. The rows expect to read 18:00 back, which holds
    // only while the window also shows local time.
    return QDateTime(dia, QTime::fromString(hora, QStringLiteral("HH:mm:ss"))).toSecsSinceEpoch();
}

// Appends one journal line with fixed times and sizes, which the expected texts depend on. Every
// line of one day ends at 18:00, so two lines of the same day are told apart by outcome and by the
// order of the calls, not by time.
void registra(const QString& pasta, const QDate& dia, platform::JournalOutcome resultado,
              const QString& erro = {}) {
    platform::JournalEntry entrada;
    entrada.start = momento(dia, QStringLiteral("17:58:00"));
    entrada.end = momento(dia, QStringLiteral("18:00:00"));
    entrada.outcome = resultado;
    // A daily backup: most files unchanged since the day before.
    entrada.files_copied = 52;
    // Shifting by 20 multiplies by 1,048,576. With the linked bytes below the total is 162 + 730 =
    // 892 MB, and the files are 52 + 3000 = 3052, hence "3.052 arquivos, 892,0 MB (162,0 MB
    // novos)" in the rows.
    entrada.bytes_copied = 162ull << 20;
    entrada.files_linked = 3000;
    entrada.bytes_linked = 730ull << 20;
    entrada.folder = (pasta + u'/' + nome_do_dia(dia)).toStdString();
    entrada.note = erro.toStdString();
    platform::BackupStoreView(pasta.toStdString()).Append(entrada);
}

// A complete backup as the program leaves it: the dated folder, its records and its line.
void backup_completo(const QString& pasta, const QDate& dia) {
    // One small file is enough: the rows still expect 3052 files, so the figures on the label have
    // to come from the journal line and not from a count of the folder.
    grava_arquivo(pasta + u'/' + nome_do_dia(dia) + QStringLiteral("/a.dat"), QByteArray("a"));
    grava_arquivo(pasta + QStringLiteral("/.gerenciador-backup/") + nome_do_dia(dia) +
                      QStringLiteral("/SHA256SUMS"),
                  QByteArray());
    registra(pasta, dia, platform::JournalOutcome::Complete);
}

// The destination of each row of the table.
QString prepara(const QString& caso, const QTemporaryDir& area) {
    const QString pasta = area.filePath(QStringLiteral("destino"));
    const QDate hoje = QDate::currentDate();
    QDir().mkpath(pasta + QStringLiteral("/.gerenciador-backup"));
    // The case "vazia" matches none of the branches and gets just the destination with an empty
    // records folder.
    if (caso == u"só preparo") {
        QDir().mkpath(pasta + u'/' + nome_do_dia(hoje) + QStringLiteral(".incompleto"));
        registra(pasta, hoje, platform::JournalOutcome::Failed,
                 QStringLiteral("O disco de destino está cheio."));
    } else if (caso == u"um completo") {
        backup_completo(pasta, hoje);
    } else if (caso == u"o mais novo incompleto") {
        // Two complete backups, so the row also shows that the newer one is named: the line must
        // speak of yesterday, not of three days ago.
        backup_completo(pasta, hoje.addDays(-3));
        backup_completo(pasta, hoje.addDays(-1));
        QDir().mkpath(pasta + u'/' + nome_do_dia(hoje) + QStringLiteral(".incompleto"));
        registra(pasta, hoje, platform::JournalOutcome::Incomplete);
    } else if (caso == u"velho") {
        backup_completo(pasta, hoje.addDays(-5));
    } else if (caso == u"verificado") {
        backup_completo(pasta, hoje);
        // A second line for the same folder, after the one of the backup. The status has to join
        // both: the figures of the first and the verdict of the second.
        registra(pasta, hoje, platform::JournalOutcome::VerificationPassed);
    } else if (caso == u"com defeitos") {
        backup_completo(pasta, hoje);
        registra(pasta, hoje, platform::JournalOutcome::VerificationFound, QStringLiteral("1 alterado"));
    } else if (caso == u"enviado") {
        backup_completo(pasta, hoje);
        registra(pasta, hoje, platform::JournalOutcome::OffsiteSent, QStringLiteral("instantâneo 1a2b3c4d"));
        // A restore says nothing of the backups.
        registra(pasta, hoje, platform::JournalOutcome::RestoreFailed, QStringLiteral("em uso"));
    } else if (caso == u"envio falhou") {
        // The sending that worked belongs to yesterday and the one that failed to today, so the
        // off-site label must keep yesterday's date and add that the last one failed.
        backup_completo(pasta, hoje.addDays(-1));
        registra(pasta, hoje.addDays(-1), platform::JournalOutcome::OffsiteSent);
        backup_completo(pasta, hoje);
        registra(pasta, hoje, platform::JournalOutcome::OffsiteFailed, QStringLiteral("sem rede"));
    } else if (caso == u"nunca enviada") {
        // On disk this equals "um completo". The difference comes from the settings that
        // ConfiguracaoExterna puts in place for this row.
        backup_completo(pasta, hoje);
    } else if (caso == u"testado") {
        backup_completo(pasta, hoje.addDays(-1));
        registra(pasta, hoje.addDays(-1), platform::JournalOutcome::RestoreTestPassed,
                 QStringLiteral("as 2 tabelas abriram sem defeito"));
    } else if (caso == u"teste falhou") {
        backup_completo(pasta, hoje.addDays(-1));
        registra(pasta, hoje.addDays(-1), platform::JournalOutcome::RestoreTestFailed,
                 QStringLiteral("clientes danificada"));
    } else if (caso == u"teste velho") {
        // Today's complete backup keeps the status line calm, so the only thing left to warn about
        // is the age of the restore test, 20 days.
        backup_completo(pasta, hoje.addDays(-20));
        registra(pasta, hoje.addDays(-20), platform::JournalOutcome::RestoreTestPassed, QStringLiteral("ok"));
        backup_completo(pasta, hoje);
    } else if (caso == u"inexistente") {
        // The parent folder is missing too, so nothing along this path can be listed.
        return area.filePath(QStringLiteral("não/existe"));
    } else if (caso == u"ilegível") {
        // A plain file stands where a folder is needed. The system refuses the path for every
        // account, while a folder with its permissions removed would still open for the superuser.
        grava_arquivo(area.filePath(QStringLiteral("arquivo")), QByteArray("x"));
        return area.filePath(QStringLiteral("arquivo/destino"));
    }
    return pasta;
}

// Points the system's settings at a folder of the test's where an off-site repository is
// configured, while it lives; else leaves them.
struct ConfiguracaoExterna {
    QTemporaryDir pasta;
    bool usada;
    // With false the object changes nothing, and the destructor then leaves the settings alone
    // too.
    explicit ConfiguracaoExterna(bool configurar) : usada(configurar) {
        if (!usada)
            return;
        // The setting is process-wide and reaches only QSettings objects created afterwards, so it
        // must be in place before the window starts a reading. The file lies under this folder as
        // organisation/application.ini.
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, pasta.path());
        grava_arquivo(pasta.filePath(QStringLiteral("gerenciador-backup/gerenciador-backup.ini")),
                      "[externo]\nrepositorio=/srv/repositorio\n");
    }
    // The body runs before the members are destroyed, so the path goes back to Qt's usual system
    // folder while the temporary one still exists.
    ~ConfiguracaoExterna() {
        if (usada)
            QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("/etc/xdg"));
    }
};

} // namespace

// The main window's status line: where the destination in the field stands, read without ever
// holding the window up.
class TesteEstadoBackup : public QObject {
    Q_OBJECT

    QLineEdit* campo() const { return frmprinc->findChild<QLineEdit*>(QStringLiteral("edtdestino")); }
    // Looked up by object name on each call. A label renamed in the window gives a null pointer
    // here, and the tests then crash instead of failing with a message.
    QLabel* linha() const { return frmprinc->findChild<QLabel*>(QStringLiteral("lblestado")); }
    bool em_alerta() const { return linha()->palette().color(QPalette::WindowText) == cor_de_alerta; }

private Q_SLOTS:
    // The cast is unchecked, so the application object must be an Aplicacao. Waiting until the
    // window is exposed gives the labels their real widths, which the tests compare with the width
    // of the text, and lets the field take keys.
    void initTestCase() {
        static_cast<Aplicacao*>(qApp)->criaJanelaPrincipal();
        frmprinc->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmprinc));
    }
    // Runs after each row. The functions put in by the tests capture local variables by reference,
    // so one left in place would be called with variables of a test that has already returned.
    void cleanup() { LeitorEstado::define_leitura({}); }

    // Each row names a destination that prepara builds and the texts expected for it. Patterns
    // with ^ and $ pin the whole label; those without them check just the part the row is about.
    // Literal dots and parentheses are escaped, since a bare dot would match any character.
    void estados_do_destino_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("linha");    // the line, as a pattern
        QTest::addColumn<QString>("historia"); // its tooltip, as a pattern
        QTest::addColumn<bool>("alerta");
        QTest::addColumn<QString>("externa"); // the off-site copy's line, as a pattern; "" for none
        QTest::addColumn<bool>("externa_alerta");
        // prepara reads the current date by itself, so the dates in the patterns and those on disk
        // agree only while both calls fall on the same day.
        const QDate hoje = QDate::currentDate();
        const QString dia = hoje.toString(QStringLiteral("dd/MM/yyyy"));
        // The line leaves out this year.
        const auto curto = [&](const QDate& data) {
            // On 2 January 2027 yesterday becomes "01/01", while five days before becomes
            // "28/12/2026".
            return data.toString(data.year() == hoje.year() ? QStringLiteral("dd/MM")
                                                            : QStringLiteral("dd/MM/yyyy"));
        };
        const QString nenhum = QStringLiteral("^Nenhum backup completo nesta pasta$");
        QTest::newRow("vazia") << QStringLiteral("vazia") << nenhum
                               << QStringLiteral("^Nenhum backup completo nesta pasta\\nNão há nesta pasta")
                               << true << QString() << false;
        // A preparation folder is not a backup, so the short line is the same as for an empty
        // destination. What happened is in the tip: the moment of the failed attempt, then the
        // note of its journal line.
        QTest::newRow("só uma pasta de preparo")
            << QStringLiteral("só preparo") << nenhum
            << QStringLiteral(
                   "\\nA última tentativa, em %1 18:00, falhou\\. O disco de destino está cheio\\.$")
                   .arg(dia)
            << true << QString() << false;
        QTest::newRow("um completo")
            << QStringLiteral("um completo")
            << QStringLiteral("^Último backup: %1 18:00 · 3\\.052 arquivos, 892,0 MB \\(162,0 MB novos\\)$")
                   .arg(curto(hoje))
            << QStringLiteral(
                   "^Último backup completo: %1 18:00, 3\\.052 arquivos, 892,0 MB, na pasta «%2»\\. "
                   "Desse total, 162,0 MB foram gravados neste backup; o resto não mudou desde o "
                   "backup anterior e é compartilhado com ele, sem ocupar o disco de novo\\.\\nAinda "
                   "não foi verificado\\.$")
                   .arg(dia, hoje.toString(QStringLiteral("dd\\.MM\\.yyyy")))
            << false << QString() << false;
        // The failed attempt comes first and the last usable backup second, in the line and in the
        // tip alike, because today's attempt is the newer event but yesterday's folder is the one
        // to restore from.
        QTest::newRow("vários, o mais novo incompleto")
            << QStringLiteral("o mais novo incompleto")
            << QStringLiteral("^Incompleto em %1 18:00 · último backup: %2 18:00$")
                   .arg(curto(hoje), curto(hoje.addDays(-1)))
            << QStringLiteral("^A última tentativa, em %1 18:00, terminou incompleta\\.\\nÚltimo backup "
                              "completo: %2 18:00")
                   .arg(dia, hoje.addDays(-1).toString(QStringLiteral("dd/MM/yyyy")))
            << true << QString() << false;
        // Five days without a backup turn the line red. The restore test rows below have a backup
        // from yesterday and expect no alert.
        QTest::newRow("velho demais")
            << QStringLiteral("velho")
            << QStringLiteral("^Sem backup há 5 dias · último backup: %1 18:00$").arg(curto(hoje.addDays(-5)))
            << QStringLiteral("^Nenhum backup completo há 5 dias\\.\\nÚltimo backup completo: ") << true
            << QString() << false;
        // Once verified, the line drops the number of files and keeps the sizes, followed by the
        // verdict.
        QTest::newRow("verificado") << QStringLiteral("verificado")
                                    << QStringLiteral(
                                           "^Último backup: .* · 892,0 MB, 162,0 MB novos · verificado$")
                                    << QStringLiteral("\\nVerificado em %1, sem defeitos\\.$").arg(dia)
                                    << false << QString() << false;
        // Defects take the place of the figures on the line, and the note of the verification, "1
        // alterado", ends the tip.
        QTest::newRow("verificação com defeitos")
            << QStringLiteral("com defeitos")
            << QStringLiteral("^Último backup: %1 18:00 · a verificação achou defeitos$").arg(curto(hoje))
            << QStringLiteral("\\nA verificação de %1 encontrou defeitos: 1 alterado\\.$").arg(dia) << true
            << QString() << false;
        // The tip must end with the off-site sentence although a failed restore is the last line
        // of the journal.
        QTest::newRow("cópia externa enviada")
            << QStringLiteral("enviado")
            << QStringLiteral("^Último backup: %1 18:00 · 3\\.052 arquivos, 892,0 MB \\(162,0 MB novos\\)$")
                   .arg(curto(hoje))
            << QStringLiteral("\\nÚltima cópia externa: %1 18:00, do backup «%2»\\.$")
                   .arg(dia, hoje.toString(QStringLiteral("dd\\.MM\\.yyyy")))
            << false << QStringLiteral("^Cópia externa: %1 18:00$").arg(curto(hoje)) << false;
        // The two alerts are separate: the off-site label is red while the status line, whose
        // backup is complete and of today, is not.
        QTest::newRow("cópia externa que falhou")
            << QStringLiteral("envio falhou")
            << QStringLiteral("^Último backup: %1 18:00 · 3\\.052 arquivos").arg(curto(hoje))
            << QStringLiteral("O último envio, em %1 18:00, falhou: sem rede$").arg(dia) << false
            << QStringLiteral("^Cópia externa: %1 18:00 \\(a última falhou\\)$")
                   .arg(hoje.addDays(-1).toString(QStringLiteral("dd/MM")))
            << true;
        QTest::newRow("cópia externa configurada, nunca enviada")
            << QStringLiteral("nunca enviada")
            << QStringLiteral("^Último backup: %1 18:00 · 3\\.052 arquivos").arg(curto(hoje))
            << QStringLiteral("\\nA cópia externa está configurada, mas nenhum backup desta pasta foi "
                              "enviado para ela ainda\\.$")
            << false << QStringLiteral("^Cópia externa: nunca enviada$") << true;
        // The restore test beside the off-site copy: of which backup and how it ended; red when it
        // failed or is older than two periods (7 days each, by default).
        const QString ontem = hoje.addDays(-1).toString(QStringLiteral("dd/MM"));
        // The date on the label is that of the backup tested, yesterday. The moment of the test
        // itself appears in the tip and is left open in the pattern.
        QTest::newRow("restauração testada")
            << QStringLiteral("testado") << QStringLiteral("^Último backup: %1 18:00").arg(ontem)
            << QStringLiteral("\\nÚltimo teste de restauração, em .*: as 2 tabelas abriram sem defeito$")
            << false << QStringLiteral("^Testado: %1 ok$").arg(ontem) << false;
        QTest::newRow("teste de restauração que falhou")
            << QStringLiteral("teste falhou") << QStringLiteral("^Último backup: %1 18:00").arg(ontem)
            << QStringLiteral("clientes danificada$") << false
            << QStringLiteral("^Testado: %1 falhou$").arg(ontem) << true;
        // The test passed, so the label still says ok. It is red for its age alone: 20 days are
        // more than the 14 of two periods.
        QTest::newRow("teste de restauração velho")
            << QStringLiteral("teste velho") << QStringLiteral("^Último backup: ")
            << QStringLiteral("Ele tem mais de 14 dias: teste de novo\\.$") << false
            << QStringLiteral("^Testado: %1 ok$").arg(hoje.addDays(-20).toString(QStringLiteral("dd/MM")))
            << true;
        // The short line is the same as for an empty folder; the tip is what tells the two apart.
        QTest::newRow("pasta que não existe")
            << QStringLiteral("inexistente") << nenhum << QStringLiteral("\\nA pasta ainda não existe")
            << true << QString() << false;
        QTest::newRow("pasta ilegível")
            << QStringLiteral("ilegível")
            << QStringLiteral("^Não foi possível ler esta pasta: uma parte do caminho não é uma pasta\\.$")
            << QStringLiteral("^Não foi possível ler esta pasta: ") << true << QString() << false;
    }
    // The window answers some time after the field changes, so the first check polls the tip, the
    // fullest of the texts. The checks after it look once, counting on all labels having been
    // updated together.
    void estados_do_destino() {
        QFETCH(QString, caso);
        QFETCH(QString, linha);
        QFETCH(QString, historia);
        QFETCH(bool, alerta);
        QFETCH(QString, externa);
        QFETCH(bool, externa_alerta);
        QTemporaryDir area;
        const QString pasta = prepara(caso, area);
        // Must exist before the field changes, since that change starts the reading that uses the
        // settings. It stays until the end of the row, so the other rows see no configured
        // repository through it.
        const ConfiguracaoExterna configurada(caso == u"nunca enviada");
        // The temporary folder is new for each row, so the text differs from the previous one and
        // the field does report a change.
        campo()->setText(pasta);
        QTRY_VERIFY2(QRegularExpression(historia).match(this->linha()->toolTip()).hasMatch(),
                     qPrintable(this->linha()->toolTip()));
        QVERIFY2(QRegularExpression(linha).match(this->linha()->text()).hasMatch(),
                 qPrintable(this->linha()->text()));
        QCOMPARE(em_alerta(), alerta);
        auto* linha_externa = frmprinc->findChild<QLabel*>(QStringLiteral("lblexterna"));
        // An empty pattern would match any text, so a label expected to be blank is compared as
        // plain text.
        if (externa.isEmpty())
            QCOMPARE(linha_externa->text(), QString());
        else
            QVERIFY2(QRegularExpression(externa).match(linha_externa->text()).hasMatch(),
                     qPrintable(linha_externa->text()));
        QCOMPARE(linha_externa->palette().color(QPalette::WindowText) == cor_de_alerta, externa_alerta);
        // Whole on the window, not cut short.
        for (const QLabel* mostrada :
             {static_cast<const QLabel*>(this->linha()), static_cast<const QLabel*>(linha_externa)})
            QVERIFY(mostrada->fontMetrics().horizontalAdvance(mostrada->text()) <= mostrada->width());
    }

    // A destination on the data folder's disk: the warning takes a line of its own, whole on the
    // window and in the alert colour, and the tip says why; another disk leaves no warning.
    void aviso_do_disco_dos_dados_data() {
        QTest::addColumn<bool>("mesmo_disco");
        QTest::newRow("mesmo disco") << true;
        QTest::newRow("outro disco") << false;
    }
    // The disk is not real: the status function sets same_disk_as_data itself, which lets both
    // answers be tried on a machine with a single disk.
    void aviso_do_disco_dos_dados() {
        QFETCH(bool, mesmo_disco);
        LeitorEstado::define_leitura([&](const std::filesystem::path&, const std::filesystem::path&) {
            platform::BackupStatus estado;
            // A complete backup that ended just now gives the line nothing to warn about, so the
            // red seen later can come only from the disk.
            estado.newest = nome_do_dia(QDate::currentDate()).toStdString();
            estado.newest_entry.emplace();
            estado.newest_entry->end = QDateTime::currentSecsSinceEpoch();
            estado.newest_entry->outcome = platform::JournalOutcome::Complete;
            estado.newest_entry->files_copied = mesmo_disco ? 7 : 8; // tells this read from the last
            estado.same_disk_as_data = mesmo_disco;
            return estado;
        });
        // The path differs between the rows, as the same text again would not count as a change
        // and no new reading would start.
        campo()->setText(QStringLiteral("/backups/%1").arg(mesmo_disco));
        QTRY_VERIFY2(linha()->text().contains(QStringLiteral("%1 arquivos").arg(mesmo_disco ? 7 : 8)),
                     qPrintable(linha()->text()));
        const auto* aviso = frmprinc->findChild<QLabel*>(QStringLiteral("lbldisco"));
        QVERIFY(aviso != nullptr);
        // Both places are checked, the label and the tip, since a blank label with the sentence
        // still in the tip would contradict itself.
        if (!mesmo_disco) {
            QCOMPARE(aviso->text(), QString());
            QVERIFY(!linha()->toolTip().contains(QStringLiteral("mesmo disco")));
            return;
        }
        QCOMPARE(aviso->text(),
                 QStringLiteral("No mesmo disco dos dados: não protege contra defeito do disco"));
        QVERIFY(aviso->isVisible());
        QVERIFY(aviso->fontMetrics().horizontalAdvance(aviso->text()) <= aviso->width());
        QCOMPARE(aviso->palette().color(QPalette::WindowText), cor_de_alerta);
        QVERIFY2(
            linha()->toolTip().contains(QStringLiteral("um defeito desse disco perde os dados e os backups")),
            qPrintable(linha()->toolTip()));
        QVERIFY(!em_alerta()); // the backups themselves are in order
    }

    // The nightly timer as `systemctl show` tells it, in the main window's words.
    void agenda_do_backup_data() {
        QTest::addColumn<QString>("systemctl");
        QTest::addColumn<QString>("linha");
        // A fixed clock for the texts: 18:00 on 3 January 2027. Four hours later is 22:00 of the
        // same day, "hoje", and a day more gives "amanhã".
        const QDateTime agora(QDate(2027, 1, 3), QTime(18, 0));
        const auto elapse = [](const QDateTime& momento) {
            return QStringLiteral("NextElapseUSecRealtime=@%1\n").arg(momento.toSecsSinceEpoch());
        };
        // The @1 inside the braces is a decoy for the parser: the next run shown has to come from
        // the NextElapseUSecRealtime line that elapse adds.
        const QString diario = QStringLiteral(
            "LoadState=loaded\nActiveState=active\nTimersCalendar={ OnCalendar=*-*-* 22:00:00 ; "
            "next_elapse=@1 }\n");
        QTest::newRow("ligado, hoje")
            << diario + elapse(agora.addSecs(4 * 3600))
            << QStringLiteral("Backup automático: todo dia às 22:00 (próximo: hoje 22:00)");
        QTest::newRow("ligado, amanhã")
            << diario + elapse(agora.addDays(1).addSecs(4 * 3600))
            << QStringLiteral("Backup automático: todo dia às 22:00 (próximo: amanhã 22:00)");
        // 4 January plus three days gives 7 January 03:30, past tomorrow, so the text has a date.
        // A calendar other than the plain daily one is shown as systemd writes it, and the day
        // shown follows the elapse line even though the calendar names Monday.
        QTest::newRow("ligado, mais adiante")
            << QStringLiteral("LoadState=loaded\nActiveState=active\nTimersCalendar={ OnCalendar=Mon *-*-* "
                              "03:30:00 ; next_elapse=@1 }\n") +
                   elapse(QDateTime(QDate(2027, 1, 4), QTime(3, 30)).addDays(3))
            << QStringLiteral("Backup automático: Mon *-*-* 03:30:00 (próximo: 07/01 03:30)");
        // An inactive timer has an empty next run. The text says only that it is off and leaves
        // out the calendar, though systemd still reports one.
        QTest::newRow("instalado desligado, como o pacote o deixa")
            << QStringLiteral("LoadState=loaded\nActiveState=inactive\nTimersCalendar={ OnCalendar=*-*-* "
                              "22:00:00 ; next_elapse=n/a }\nNextElapseUSecRealtime=\n")
            << QStringLiteral("Backup automático: desligado");
        QTest::newRow("sem o pacote")
            << QStringLiteral("LoadState=not-found\nActiveState=inactive\n") << QString();
    }
    // First the parser and the wording alone, with the fixed clock, then the same schedule through
    // a window of its own, which has to ask the service for it.
    void agenda_do_backup() {
        QFETCH(QString, systemctl);
        QFETCH(QString, linha);
        const std::optional<AgendaDoBackup> agenda = agenda_de_systemctl(systemctl.toStdString());
        QCOMPARE(texto_da_agenda(agenda, QDateTime(QDate(2027, 1, 3), QTime(18, 0))), linha);
        // The window reads it through the service's seam, as the tests have it.
        ServicoDeTeste servico({}, {}, {});
        servico.define_agenda(agenda);
        define_unidades_do_servico(&servico);
        // Declared after servico and before the window, so on leaving the window goes first, then
        // the pointer is cleared, and the service object it pointed to goes last.
        const auto devolve = qScopeGuard([] { define_unidades_do_servico(nullptr); });
        LeitorEstado::define_leitura([](const std::filesystem::path&, const std::filesystem::path&) {
            return platform::BackupStatus{};
        });
        Tfrmprinc janela;
        janela.show();
        auto* mostrada = janela.findChild<QLabel*>(QStringLiteral("lblagenda"));
        // The window uses the real clock, so the expected text is worked out again for now: a run
        // of January 2027 is "hoje" only on that day.
        const QString esperada = texto_da_agenda(agenda, QDateTime::currentDateTime());
        // This text shows that the window's reading has ended, with the empty status given above.
        QTRY_COMPARE(janela.findChild<QLabel*>(QStringLiteral("lblestado"))->text(),
                     QStringLiteral("Nenhum backup completo nesta pasta"));
        QTRY_COMPARE(mostrada->text(), esperada);
        QVERIFY(mostrada->fontMetrics().horizontalAdvance(mostrada->text()) <= mostrada->width());
    }

    // Warnings and the link stay readable (contrast at least 4.5) on a light and on a dark
    // desktop palette.
    void cores_legiveis_data() {
        QTest::addColumn<bool>("escura");
        QTest::newRow("paleta clara") << false;
        QTest::newRow("paleta escura") << true;
    }
    void cores_legiveis() {
        QFETCH(bool, escura);
        const QPalette antes = QApplication::palette();
        if (escura) {
            QPalette paleta;
            paleta.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
            paleta.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
            paleta.setColor(QPalette::WindowText, Qt::white);
            // On the window colour set above, this blue has a contrast of about 1.3 by the WCAG
            // formula, far below the 4.5 asked for.
            paleta.setColor(QPalette::Link, QColor(0x00, 0x00, 0xee));
            QApplication::setPalette(paleta);
        }
        LeitorEstado::define_leitura([](const std::filesystem::path&, const std::filesystem::path&) {
            // An empty status and the shared disk bring out both warnings at once, so one window
            // has every label to be measured.
            platform::BackupStatus estado; // nothing here yet: the line warns
            estado.same_disk_as_data = true;
            return estado;
        });
        Tfrmprinc janela;
        janela.show();
        auto* linha_estado = janela.findChild<QLabel*>(QStringLiteral("lblestado"));
        QTRY_COMPARE(linha_estado->text(), QStringLiteral("Nenhum backup completo nesta pasta"));
        QApplication::setPalette(antes);
        const QColor fundo = janela.palette().color(QPalette::Window);
        const auto cor = [&](const char* nome, QPalette::ColorRole papel) {
            return janela.findChild<QLabel*>(QString::fromLatin1(nome))->palette().color(papel);
        };
        // The warnings are drawn with the text colour and the history label with the link colour,
        // so each label is paired with the palette role it uses.
        for (const auto& [nome, papel] :
             {std::pair{"lblestado", QPalette::WindowText}, std::pair{"lbldisco", QPalette::WindowText},
              std::pair{"lblhistorico", QPalette::Link}})
            QVERIFY2(contraste(cor(nome, papel), fundo) >= 4.5,
                     qPrintable(QStringLiteral("%1: %2 sobre %3, contraste %4")
                                    .arg(QString::fromLatin1(nome), cor(nome, papel).name(), fundo.name())
                                    .arg(contraste(cor(nome, papel), fundo))));
        if (!escura) // the colours the window was drawn with, where they are readable
            QCOMPARE(cor("lblestado", QPalette::WindowText), cor_de_alerta);
    }

    // A folder that takes long to read (a network share that stopped answering) leaves the window
    // alive: timers tick and the field takes keys; typing reads once, after a pause; and the
    // answer about a folder no longer in the field never replaces the one in it.
    void pasta_lenta_nao_prende_a_janela() {
        QSemaphore libera;
        // Atomic because the reading runs on another thread: it blocks below while this one goes
        // on handling keys and timers.
        std::atomic<int> leituras{0};
        LeitorEstado::define_leitura([&](const std::filesystem::path& pasta, const std::filesystem::path&) {
            ++leituras;
            platform::BackupStatus estado;
            if (pasta == "/rede/lenta") {
                // Holds the reader until the test releases it, or for 20 seconds at most, so a
                // test that fails earlier does not leave a thread stuck for good. The dated backup
                // in the answer would change the line visibly if it were ever shown.
                libera.tryAcquire(1, 20000);
                estado.newest = "01.01.2020";
            }
            return estado;
        });
        campo()->setText(QStringLiteral("/rede/lenta"));
        QTRY_COMPARE(linha()->text(), QStringLiteral("Lendo a pasta de destino…"));
        int batidas = 0;
        QTimer relogio;
        connect(&relogio, &QTimer::timeout, &relogio, [&] { ++batidas; });
        relogio.start(20);
        campo()->setFocus();
        // Moves the cursor to the end without selecting, so the keys are added to the path and do
        // not replace it.
        campo()->end(false);
        // Six keys change the field six times, yet the count below allows a single new reading for
        // them all.
        QTest::keyClicks(campo(), QStringLiteral("/outra"));
        QCOMPARE(campo()->text(), QStringLiteral("/rede/lenta/outra"));
        // The slow reading is still held at this point, so this answer can arrive only if a new
        // reading does not queue behind it.
        QTRY_COMPARE(linha()->text(), QStringLiteral("Nenhum backup completo nesta pasta"));
        QCOMPARE(leituras.load(), 2); // the slow folder, then the typed one once
        // At 20 ms a tick, five ticks need about 100 ms of a running event loop; a window stuck on
        // the slow folder would count almost none.
        QVERIFY(batidas >= 5);
        libera.release();
        // Gives the late answer time to reach the window, where it must be dropped, and lets the
        // reader return while the semaphore it waits on still exists.
        QTest::qWait(300);
        QCOMPARE(linha()->text(), QStringLiteral("Nenhum backup completo nesta pasta"));
    }
};

// The class is declared in a .cpp file, so its moc output has to be included below for the
// meta-object to be linked in.
GB_TESTE_COM_APLICACAO(TesteEstadoBackup)
#include "test_estado_backup.moc"
