#include "apoio/arvore.h"
#include "store/backup_store.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

// Keeping only the newest backups: which folders go, and which never do.
class TesteRetencao : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row: how many to keep, the backup just made, the names removed (oldest first) and the
    // folders left. Besides the backups, every destination holds a staging folder, a set-aside
    // one and a folder of the operator's with a name that is not a date.
    void mantem_os_mais_novos_data() {
        QTest::addColumn<int>("manter");
        QTest::addColumn<QString>("feito");
        QTest::addColumn<QStringList>("backups");
        QTest::addColumn<QStringList>("apagados");
        const QStringList cinco{QStringLiteral("01.03.2021"), QStringLiteral("28.02.2021"),
                                QStringLiteral("05.03.2021"), QStringLiteral("31.12.2020"),
                                QStringLiteral("04.03.2021")};
        QTest::newRow("dois de cinco")
            << 2 << QStringLiteral("05.03.2021") << cinco
            << QStringList{QStringLiteral("31.12.2020"), QStringLiteral("28.02.2021"),
                           QStringLiteral("01.03.2021")};
        QTest::newRow("zero guarda tudo") << 0 << QStringLiteral("05.03.2021") << cinco << QStringList();
        QTest::newRow("o único nunca sai") << 1 << QStringLiteral("05.03.2021")
                                           << QStringList{QStringLiteral("05.03.2021")} << QStringList();
        QTest::newRow("o recém-feito fica mesmo sendo mais velho")
            << 1 << QStringLiteral("31.12.2020") << cinco
            << QStringList{QStringLiteral("28.02.2021"), QStringLiteral("01.03.2021"),
                           QStringLiteral("04.03.2021")};
    }
    void mantem_os_mais_novos() {
        QFETCH(int, manter);
        QFETCH(QString, feito);
        QFETCH(QStringList, backups);
        QFETCH(QStringList, apagados);
        QTemporaryDir area;
        const QString destino = area.filePath(QStringLiteral("backup"));
        const QStringList outras{QStringLiteral("06.03.2021.incompleto"),
                                 QStringLiteral("03.03.2021.anterior"), QStringLiteral("fotos da loja"),
                                 QStringLiteral("99.99.2021")};
        for (const QString& nome : backups + outras)
            grava_arquivo(destino + u'/' + nome + QStringLiteral("/a.dat"), QByteArray("a"));
        for (const QString& nome : backups)
            grava_arquivo(destino + QStringLiteral("/.gerenciador-backup/") + nome +
                              QStringLiteral("/SHA256SUMS"),
                          QByteArray("x"));
        const QString fora = area.filePath(QStringLiteral("28.02.2021"));
        grava_arquivo(fora + QStringLiteral("/a.dat"), QByteArray("fora do destino"));

        const auto removidos = platform::BackupStore(destino.toStdString())
                                   .KeepNewest(static_cast<std::size_t>(manter), feito.toStdString());
        QStringList nomes;
        for (const auto& nome : removidos)
            nomes << QString::fromStdString(nome);
        QCOMPARE(nomes, apagados);
        for (const QString& nome : backups) {
            QCOMPARE(QFileInfo(destino + u'/' + nome).isDir(), !apagados.contains(nome));
            QCOMPARE(QFileInfo(destino + QStringLiteral("/.gerenciador-backup/") + nome).isDir(),
                     !apagados.contains(nome));
        }
        for (const QString& nome : outras)
            QVERIFY2(QFileInfo(destino + u'/' + nome + QStringLiteral("/a.dat")).isFile(), qPrintable(nome));
        QVERIFY(QFileInfo(fora + QStringLiteral("/a.dat")).isFile());
    }

    // Which old backups a shortage of space offers to remove: the oldest first, until what they
    // hold alone covers what is missing; a file shared with a kept backup frees nothing; the
    // newest backup and today's are never offered; nothing when even all the others are too
    // little.
    void backups_que_liberam_espaco_data() {
        QTest::addColumn<int>("falta_kb");
        QTest::addColumn<QStringList>("oferecidos");
        QTest::newRow("o mais velho basta") << 100 << QStringList{QStringLiteral("31.12.2020")};
        QTest::newRow("dois mais velhos")
            << 300 << QStringList{QStringLiteral("31.12.2020"), QStringLiteral("28.02.2021")};
        // 31.12 and 28.02 hold 256 KB each alone; 01.03 and 04.03 share their one file.
        QTest::newRow("o ligado não libera nada") << 600 << QStringList();
    }
    void backups_que_liberam_espaco() {
        QFETCH(int, falta_kb);
        QFETCH(QStringList, oferecidos);
        QTemporaryDir area;
        const QString destino = area.filePath(QStringLiteral("backup"));
        for (const char* nome : {"31.12.2020", "28.02.2021", "04.03.2021", "05.03.2021"})
            grava_arquivo(destino + u'/' + QString::fromLatin1(nome) + QStringLiteral("/so_dele.bin"),
                          QByteArray(256 << 10, nome[1]));
        QDir().mkpath(destino + QStringLiteral("/01.03.2021"));
        // Backups as the program leaves them, each with its records.
        for (const char* nome : {"31.12.2020", "28.02.2021", "01.03.2021", "04.03.2021", "05.03.2021"})
            QDir().mkpath(destino + QStringLiteral("/.gerenciador-backup/") + QString::fromLatin1(nome));
        QVERIFY(::link(QFile::encodeName(destino + QStringLiteral("/04.03.2021/so_dele.bin")).constData(),
                       QFile::encodeName(destino + QStringLiteral("/01.03.2021/ligado.bin")).constData()) ==
                0);

        const auto escolhidos = platform::BackupStore(destino.toStdString())
                                    .BackupsFreeing(std::uint64_t(falta_kb) << 10, "05.03.2021");
        QStringList nomes;
        for (const auto& escolhido : escolhidos) {
            nomes << QString::fromStdString(escolhido.name);
            QCOMPARE(escolhido.frees, std::uint64_t{256} << 10);
        }
        QCOMPARE(nomes, oferecidos);
    }
};

QTEST_GUILESS_MAIN(TesteRetencao)
#include "test_retencao.moc"
