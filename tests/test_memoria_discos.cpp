/*
 * Checks how a missing backup disk is found, by writing a mount table and a memory file into a
 * temporary folder and asking DiskMemory about a destination. The first test takes its cases from
 * a table of rows and only reads; the second lets Remember write the memory file and compares its
 * exact bytes. Both need a Linux machine where /dev/shm is mounted, as it stands for a disk that
 * is present.
 */
#include "store/disk_memory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Where a destination's backup disk is missing: the disk it was remembered on, or a mount point
// the mount table lists, with nothing mounted there now.
class TesteMemoriaDiscos : public QObject {
    Q_OBJECT

    QTemporaryDir area;

    // The folder is shared by the whole class, so a file written for one row is still there for
    // the next.
    QString caminho(const QString& nome) const { return area.filePath(nome); }

private Q_SLOTS:
    // Each row: the mount table's lines ({vazio} for an empty folder of this test, which nothing is
    // mounted on), what the memory holds, the destination, and where its disk is missing (empty:
    // nowhere).
    void disco_ausente_data() {
        QTest::addColumn<QString>("fstab");
        QTest::addColumn<QString>("memoria");
        QTest::addColumn<QString>("destino");
        QTest::addColumn<QString>("ausente");
        const QString vazio = QStringLiteral("{vazio}");
        // With {vazio} as /tmp/x, the table lists /tmp/x, the destination is /tmp/x/backup_dados
        // below it, and nothing is mounted on /tmp/x: the answer is the mount point /tmp/x, not
        // the destination.
        QTest::newRow("ponto da tabela sem disco")
            << QStringLiteral("/dev/sdb1 {vazio} ext4 defaults,nofail 0 2\n") << QString()
            << QStringLiteral("{vazio}/backup_dados") << vazio;
        QTest::newRow("o próprio ponto da tabela")
            << QStringLiteral("UUID=1234 {vazio} xfs noauto 0 0\n") << QString() << vazio << vazio;
        // What is mounted on /dev/shm is not the /dev/sdb1 of the line, yet the expected answer is
        // "nowhere": it is enough that something is mounted there.
        QTest::newRow("ponto da tabela montado")
            << QStringLiteral("/dev/sdb1 /dev/shm ext4 defaults 0 2\n") << QString()
            << QStringLiteral("/dev/shm/backup_dados") << QString();
        // All three lines name the same empty folder, so taking any one of them for a backup disk
        // would give {vazio} instead of the empty answer.
        QTest::newRow("linha comentada, swap e tmpfs da tabela")
            << QStringLiteral("#/dev/sdb1 {vazio} ext4 defaults 0 2\n/swap {vazio} swap sw 0 0\n"
                              "tmpfs {vazio} tmpfs defaults 0 0\n")
            << QString() << QStringLiteral("{vazio}/backup_dados") << QString();
        // The mount table writes a space inside a name as \040, since spaces separate its fields.
        // The answer must come back with the real space.
        QTest::newRow("espaço no nome do ponto")
            << QStringLiteral("/dev/sdb1 {vazio}/disco\\040externo ext4 defaults 0 2\n") << QString()
            << QStringLiteral("{vazio}/disco externo/backup") << QStringLiteral("{vazio}/disco externo");
        // "discoteca" begins with the letters of "disco" but is not inside it: paths have to be
        // compared folder by folder, not as plain text.
        QTest::newRow("outra pasta, fora do ponto")
            << QStringLiteral("/dev/sdb1 {vazio}/disco ext4 defaults 0 2\n") << QString()
            << QStringLiteral("{vazio}/discoteca") << QString();
        // A line of the memory holds the destination, a space and the mount point of its disk. The
        // mount table is empty here, so the answer can come only from the memory.
        QTest::newRow("lembrado num disco que saiu")
            << QString() << QStringLiteral("{vazio}/backup_dados {vazio}\n")
            << QStringLiteral("{vazio}/backup_dados") << vazio;
        QTest::newRow("lembrado num disco que está lá")
            << QString() << QStringLiteral("{vazio}/backup_dados /dev/shm\n")
            << QStringLiteral("{vazio}/backup_dados") << QString();
        // The same destination typed with a final slash must still find its remembered line.
        QTest::newRow("lembrado, com barra no fim")
            << QString() << QStringLiteral("{vazio}/backup_dados {vazio}\n")
            << QStringLiteral("{vazio}/backup_dados/") << vazio;
        QTest::newRow("nada lembrado, nada na tabela")
            << QString() << QString() << QStringLiteral("{vazio}/backup_dados") << QString();
    }
    void disco_ausente() {
        QFETCH(QString, fstab);
        QFETCH(QString, memoria);
        QFETCH(QString, destino);
        QFETCH(QString, ausente);
        QTemporaryDir vazio;
        // The text is taken by value because replace() changes it in place. The same folder goes
        // into the files, the destination and the expected answer, so the four agree within a row.
        const auto troca = [&](QString texto) {
            return texto.replace(QStringLiteral("{vazio}"), vazio.path());
        };
        // Truncate drops what the previous row left, and close() puts the bytes on file before
        // DiskMemory reads them.
        QFile tabela(caminho(QStringLiteral("fstab")));
        QVERIFY(tabela.open(QIODevice::WriteOnly | QIODevice::Truncate));
        tabela.write(troca(fstab).toUtf8());
        tabela.close();
        QFile lembrados(caminho(QStringLiteral("discos")));
        QVERIFY(lembrados.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lembrados.write(troca(memoria).toUtf8());
        lembrados.close();

        // The memory file comes first and the mount table second; both are plain strings, so
        // swapping them would still compile.
        const platform::DiskMemory discos(caminho(QStringLiteral("discos")).toStdString(),
                                          caminho(QStringLiteral("fstab")).toStdString());
        const auto achado = discos.AbsentDisk(troca(destino).toStdString());
        QCOMPARE(achado ? QString::fromStdString(achado->string()) : QString(), troca(ausente));
    }

    // A backup on a disk of its own is remembered with that disk, one on the system's root is
    // not, and a destination gone from a disk that is there is forgotten.
    void lembra_o_disco_de_cada_destino() {
        QTemporaryDir sem_disco;
        // Nothing here creates the "lembrados" folder, nor the mount table named below: Remember
        // has to work without either, or the file could not be opened afterwards.
        const QString memoria = caminho(QStringLiteral("lembrados/discos"));
        const platform::DiskMemory discos(memoria.toStdString(),
                                          caminho(QStringLiteral("sem-fstab")).toStdString());
        // /dev/shm is a mount of its own, apart from the system's root, so a folder in it plays
        // the part of a backup on a separate disk.
        QTemporaryDir em_memoria(QStringLiteral("/dev/shm/gerenciador-backup-teste-XXXXXX"));
        QVERIFY(em_memoria.isValid());
        const QString destino = em_memoria.filePath(QStringLiteral("backup_dados"));
        QVERIFY(QDir().mkpath(destino));
        discos.Remember(destino.toStdString());
        QFile lido(memoria);
        QVERIFY(lido.open(QIODevice::ReadOnly));
        // The disk is written as its mount point, /dev/shm, not as the temporary folder that holds
        // the destination.
        QCOMPARE(lido.readAll(), (destino + QStringLiteral(" /dev/shm\n")).toUtf8());
        lido.close();

        // The destination goes but /dev/shm stays mounted, so this is a deleted backup and not an
        // absent disk. Remembering "/" then drops the old line and adds none, leaving a file that
        // exists and is empty.
        QVERIFY(QDir(destino).removeRecursively());
        discos.Remember(QStringLiteral("/").toStdString());
        QVERIFY(lido.open(QIODevice::ReadOnly));
        QCOMPARE(lido.readAll(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TesteMemoriaDiscos)
#include "test_memoria_discos.moc"
