#include "store/backup_journal.h"
#include "store/backup_store.h"
#include "ubandeja.h"

#include <QAction>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The companion's icon on a destination whose history is written while it runs: its colour follows
// each new line through the system's change notices (a failure red, an incomplete backup amber),
// and its menu starts the program, or the program on its history.
class TesteIconeDaBandeja : public QObject {
    Q_OBJECT

    QTemporaryDir destino;

    void acrescenta(platform::JournalOutcome resultado, const char* observacao) {
        platform::JournalEntry entrada;
        entrada.start = QDateTime::currentSecsSinceEpoch() - 60;
        entrada.end = entrada.start + 30;
        entrada.outcome = resultado;
        entrada.note = observacao;
        platform::BackupStoreView(destino.path().toStdString()).Append(entrada);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(QDir(destino.path()).mkdir(QStringLiteral(".gerenciador-backup"))); }

    void segue_o_historico() {
        Tbandeja bandeja(destino.path());
        QSignalSpy atualizado(&bandeja, &Tbandeja::atualizado);
        QVERIFY(atualizado.wait(5000));
        // No backup yet calls for attention, as the window's status line says.
        QCOMPARE(bandeja.cor(), Tbandeja::Cor::Ambar);
        QVERIFY2(bandeja.icone().toolTip().contains(QStringLiteral("Nenhum backup completo")),
                 qPrintable(bandeja.icone().toolTip()));

        acrescenta(platform::JournalOutcome::Failed, "O banco de dados não abriu.");
        QTRY_COMPARE_WITH_TIMEOUT(bandeja.cor(), Tbandeja::Cor::Vermelho, 5000);

        acrescenta(platform::JournalOutcome::Incomplete, "1 arquivo não pôde ser lido.");
        QTRY_COMPARE_WITH_TIMEOUT(bandeja.cor(), Tbandeja::Cor::Ambar, 5000);
    }

    void menu_abre_o_programa() {
        QList<QStringList> pedidos;
        const auto antes = Tbandeja::abre_programa;
        Tbandeja::abre_programa = [&](const QStringList& argumentos) { pedidos << argumentos; };
        {
            const Tbandeja bandeja(destino.path());
            const QList<QAction*> acoes = bandeja.icone().contextMenu()->actions();
            QCOMPARE(acoes.size(), 2);
            QCOMPARE(acoes[0]->text(), QStringLiteral("Abrir o Gerenciador de BACKUP"));
            QCOMPARE(acoes[1]->text(), QStringLiteral("Ver o histórico"));
            acoes[0]->trigger();
            acoes[1]->trigger();
        }
        Tbandeja::abre_programa = antes;
        QCOMPARE(pedidos, (QList<QStringList>{{}, {QStringLiteral("--historico")}}));
    }
};

QTEST_MAIN(TesteIconeDaBandeja)
#include "test_icone_da_bandeja.moc"
