#include "apoio/arvore.h"
#include "apoio/disco_de_teste.h"
#include "apoio/operacoes_com_falhas.h"
#include "copy/folder_copy.h"
#include "store/backup_records.h"
#include "store/backup_store.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::CopyOutcome;

Q_DECLARE_METATYPE(platform::CopyOutcome)

namespace {

QByteArray nome(const QString& caminho) { return QFile::encodeName(caminho); }

QStringList listados(const std::vector<platform::PathReason>& lista) {
    QStringList linhas;
    for (const auto& item : lista)
        linhas << QString::fromStdString(item.path.string() + ": " + item.reason);
    return linhas;
}

// sha256sum itself checks the backup `nome` of the destination folder against its list.
bool sha256sum_confere(const QString& pasta, const QString& nome) {
    QProcess verificacao;
    verificacao.setWorkingDirectory(pasta + u'/' + nome);
    verificacao.start(QStringLiteral("sha256sum"), {QStringLiteral("-c"), QStringLiteral("--quiet"),
                                                    pasta + QStringLiteral("/.gerenciador-backup/") + nome +
                                                        QStringLiteral("/SHA256SUMS")});
    return verificacao.waitForFinished() && verificacao.exitStatus() == QProcess::NormalExit &&
           verificacao.exitCode() == 0;
}

// Whether the file is marked for the disk to compress (chattr +c).
bool marcado_para_comprimir(const QString& caminho) {
    const int arquivo = ::open(nome(caminho).constData(), O_RDONLY | O_CLOEXEC);
    int marcas = 0;
    const bool lido = arquivo >= 0 && ::ioctl(arquivo, FS_IOC_GETFLAGS, &marcas) == 0;
    if (arquivo >= 0)
        ::close(arquivo);
    return lido && (marcas & FS_COMPR_FL) != 0;
}

// Bytes whose every 4 KiB block holds its own number, so a block at the wrong place shows.
QByteArray numerado(qint64 tamanho) {
    QByteArray bytes(tamanho, '\0');
    for (qint64 bloco = 0; bloco * 4096 < tamanho; ++bloco) {
        const QByteArray marca = QByteArray::number(bloco).rightJustified(4096, '.');
        bytes.replace(bloco * 4096, std::min<qint64>(4096, tamanho - bloco * 4096),
                      marca.left(std::min<qint64>(4096, tamanho - bloco * 4096)));
    }
    return bytes;
}

// Writes these bytes into the file at this place, its modification time kept or moved.
void grava_no_meio(const QString& arquivo, qint64 onde, const QByteArray& bytes, bool mantem_hora) {
    struct stat antes {};
    QVERIFY(::stat(nome(arquivo).constData(), &antes) == 0);
    QFile aberto(arquivo);
    QVERIFY(aberto.open(QIODevice::ReadWrite));
    QVERIFY(aberto.seek(onde));
    QCOMPARE(aberto.write(bytes), qint64(bytes.size()));
    aberto.close();
    const timespec horas[2] = {antes.st_atim,
                               mantem_hora ? antes.st_mtim : timespec{antes.st_mtim.tv_sec + 60, 0}};
    QVERIFY(::utimensat(AT_FDCWD, nome(arquivo).constData(), horas, 0) == 0);
}

// What changes in a large file between two backups.
enum Mudanca {
    PaginaNoMeio,
    Fim,
    Cresce,
    Encolhe,
    CopiaAnteriorAlterada,
    IgualNumDia,
    PedacosDeOutraConta,
    PedacosNumArquivoSo
};

// The files of a backup's records that hold a large file's pieces' checksums each.
QStringList arquivos_de_pedacos(const QString& registros_do_backup) {
    QStringList arquivos;
    const QDir pasta(registros_do_backup);
    for (const QString& arquivo : pasta.entryList({QStringLiteral("pedacos.*.gz")}, QDir::Files))
        arquivos << pasta.filePath(arquivo);
    return arquivos;
}

// The share of a file's pages the page cache holds; -1 when it cannot be told.
double parte_no_cache(const QString& caminho) {
    const int arquivo = ::open(nome(caminho).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (arquivo < 0 || ::fstat(arquivo, &info) != 0 || info.st_size == 0)
        return -1;
    void* mapa = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_SHARED, arquivo, 0);
    ::close(arquivo);
    if (mapa == MAP_FAILED)
        return -1;
    const auto pagina = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> presentes((static_cast<std::size_t>(info.st_size) + pagina - 1) / pagina);
    const bool lido = ::mincore(mapa, static_cast<std::size_t>(info.st_size), presentes.data()) == 0;
    ::munmap(mapa, static_cast<std::size_t>(info.st_size));
    if (!lido)
        return -1;
    std::size_t no_cache = 0;
    for (const unsigned char presente : presentes)
        no_cache += presente & 1;
    return double(no_cache) / double(presentes.size());
}

ino_t inode_de(const QString& caminho) {
    struct stat info {};
    return ::lstat(nome(caminho).constData(), &info) == 0 ? info.st_ino : 0;
}

// A row of the test for each of these kinds of disk, named after it, in the column "tipo".
void linhas_por_disco(std::initializer_list<DiscoDeTeste::Tipo> tipos) {
    QTest::addColumn<int>("tipo");
    for (const DiscoDeTeste::Tipo tipo : tipos) {
        static const char* const nomes[] = {"ext4", "exFAT", "FAT", "tmpfs", "overlayfs", "XFS", "btrfs"};
        QTest::newRow(nomes[int(tipo)]) << int(tipo);
    }
}

#define MONTA_OU_PULA(disco)                                                                                 \
    if (!(disco).montado())                                                                                  \
        QSKIP(qPrintable((disco).motivo()));

} // namespace

// The copy onto real disks where the faults live: a USB stick's exFAT (through exfat-fuse), a
// small tmpfs, an ext4 image remounted read-only, a disk pulled out during the copy.
class TesteCopiaDiscos : public QObject {
    Q_OBJECT

    QTemporaryDir area;
    QString fonte;

    // A copy whose questions, if any, are noted and answered with Cancel.
    struct CopiaNoDisco : Copia {
        RespostasProntas perguntas;
    };

    void copia(CopiaNoDisco& saida, const QString& destino, platform::FileOperations& operacoes,
               std::atomic<bool>& cancelar) {
        copia_pasta(saida, fonte, destino, operacoes, saida.perguntas, cancelar);
    }
    void copia(CopiaNoDisco& saida, const QString& destino) {
        OperacoesComFalhas operacoes;
        std::atomic<bool> cancelar{false};
        copia(saida, destino, operacoes, cancelar);
    }

    // A backup of the data folder as 05.03.2021 on the disk: complete, equal to the data, and
    // read by sha256sum -c. The caller stops when QTest::currentTestFailed().
    void copia_completa_no_disco(const DiscoDeTeste& disco) {
        const QString destino = disco.pasta() + QStringLiteral("/05.03.2021");
        CopiaNoDisco saida;
        copia(saida, destino);
        QCOMPARE(saida.erro, QString());
        QCOMPARE(saida.resultado.outcome, CopyOutcome::Complete);
        QCOMPARE(diferencas(fonte, destino, false), QStringList());
        QVERIFY(sha256sum_confere(disco.pasta(), QStringLiteral("05.03.2021")));
    }

private Q_SLOTS:
    void init() {
        fonte = area.filePath(QStringLiteral("dados"));
        QDir(fonte).removeRecursively();
        grava_arquivo(fonte + QStringLiteral("/clientes.dat"), QByteArray("cliente 1\n"));
        grava_arquivo(fonte + QStringLiteral("/vendas/2026/dezembro.dat"), QByteArray(300000, 'v'));
    }

    // A USB stick: what exFAT cannot hold is listed, each once, with the disk's reason, and the
    // copy is incomplete; no question is asked. Without those, the backup completes: files with
    // several names become copies, special bits are dropped with a note.
    void pendrive_exfat() {
        DiscoDeTeste disco(DiscoDeTeste::Tipo::Exfat, 64);
        MONTA_OU_PULA(disco);
        const auto em = [&](const char* relativo) { return fonte + u'/' + QString::fromUtf8(relativo); };
        grava_arquivo(em("Readme.txt"), QByteArray("maiúsculas"));
        grava_arquivo(em("readme.txt"), QByteArray("minúsculas"));
        grava_arquivo(em("Dir/a.dat"), QByteArray("a"));
        grava_arquivo(em("dir/b.dat"), QByteArray("b"));
        grava_arquivo(em("hora 10:30.txt"), QByteArray("dois pontos"));
        QCOMPARE(::symlink("clientes.dat", nome(em("atalho")).constData()), 0);
        grava_arquivo(em("grupo/dentro.dat"), QByteArray("d"));
        ::chmod(nome(em("grupo")).constData(), 02755);
        grava_arquivo(em("programa"), QByteArray("#!/bin/sh\n"));
        ::chmod(nome(em("programa")).constData(), 04755);
        QVERIFY(::link(nome(em("clientes.dat")).constData(), nome(em("vendas/clientes.dat")).constData()) ==
                0);

        const QString destino = disco.pasta() + QStringLiteral("/05.03.2021");
        CopiaNoDisco primeira;
        copia(primeira, destino);
        QCOMPARE(primeira.erro, QString());
        QCOMPARE(primeira.resultado.outcome, CopyOutcome::Incomplete);
        QCOMPARE(
            listados(primeira.resultado.skipped),
            (QStringList{
                QStringLiteral("atalho: o disco de destino não guarda atalhos"),
                QStringLiteral("dir: outro arquivo com o mesmo nome, diferente só em maiúsculas/minúsculas, "
                               "já existe neste disco"),
                QStringLiteral("hora 10:30.txt: o disco de destino não aceita o caractere «:» em nomes"),
                QStringLiteral("readme.txt: outro arquivo com o mesmo nome, diferente só em "
                               "maiúsculas/minúsculas, já existe neste disco")}));
        QCOMPARE(primeira.perguntas.perguntas(), QStringList());
        QVERIFY(!QFileInfo::exists(destino));
        QCOMPARE(QFile(destino + QStringLiteral(".incompleto/Readme.txt")).size(), qint64(11));

        for (const char* fora : {"readme.txt", "hora 10:30.txt", "atalho"})
            QFile::remove(em(fora));
        QDir(em("dir")).removeRecursively();
        CopiaNoDisco segunda;
        copia(segunda, destino);
        QCOMPARE(segunda.erro, QString());
        QCOMPARE(segunda.resultado.outcome, CopyOutcome::Complete);
        const QString sem_especiais = QStringLiteral(": as permissões especiais (setuid, setgid, sticky) não "
                                                     "foram mantidas: o disco de destino não as aceita");
        QCOMPARE(listados(segunda.resultado.notes),
                 (QStringList{QStringLiteral("grupo") + sem_especiais,
                              QStringLiteral("programa") + sem_especiais}));
        QCOMPARE(diferencas(fonte, destino, false), QStringList());
        QVERIFY(!QFileInfo::exists(destino + QStringLiteral(".incompleto")));
    }

    // Disks without hard links: each day's backup is a full copy, with no question and no error,
    // and its checksum list still reads with sha256sum -c.
    void dias_seguidos_sem_links_fisicos_data() {
        linhas_por_disco({DiscoDeTeste::Tipo::Exfat, DiscoDeTeste::Tipo::Vfat});
    }
    void dias_seguidos_sem_links_fisicos() {
        QFETCH(int, tipo);
        DiscoDeTeste disco(static_cast<DiscoDeTeste::Tipo>(tipo), 64);
        MONTA_OU_PULA(disco);
        for (const char* dia : {"05.03.2021", "06.03.2021"}) {
            grava_arquivo(fonte + QStringLiteral("/do_dia.dat"), QByteArray(dia));
            const QString destino = disco.pasta() + u'/' + QString::fromLatin1(dia);
            CopiaNoDisco saida;
            copia(saida, destino);
            QCOMPARE(saida.erro, QString());
            QCOMPARE(saida.resultado.outcome, CopyOutcome::Complete);
            QCOMPARE(saida.perguntas.perguntas(), QStringList());
            QCOMPARE(saida.progresso.files_linked.load(), std::uint64_t(0));
            QCOMPARE(diferencas(fonte, destino, false), QStringList());
            QVERIFY(sha256sum_confere(disco.pasta(), QString::fromLatin1(dia)));
        }
    }

    // A second backup of the same day on each kind of disk takes the day's name whole, with
    // records that describe it (sha256sum -c passes), and leaves nothing aside: no staging folder,
    // no earlier backup set aside, no records of either.
    void segundo_backup_do_dia_data() {
        linhas_por_disco({DiscoDeTeste::Tipo::Ext4, DiscoDeTeste::Tipo::Exfat, DiscoDeTeste::Tipo::Overlay});
    }
    void segundo_backup_do_dia() {
        QFETCH(int, tipo);
        DiscoDeTeste disco(static_cast<DiscoDeTeste::Tipo>(tipo), 64);
        MONTA_OU_PULA(disco);
        for (const char* vez : {"primeira", "segunda"}) {
            grava_arquivo(fonte + QStringLiteral("/vez.dat"), QByteArray(vez));
            copia_completa_no_disco(disco);
            if (QTest::currentTestFailed())
                return;
            QStringList entradas =
                QDir(disco.pasta()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            entradas.removeAll(QStringLiteral("lost+found")); // ext4's own
            QCOMPARE(entradas,
                     (QStringList{QStringLiteral(".gerenciador-backup"), QStringLiteral("05.03.2021")}));
            QStringList registros = QDir(disco.pasta() + QStringLiteral("/.gerenciador-backup"))
                                        .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
            QCOMPARE(registros, QStringList{QStringLiteral("05.03.2021")});
        }
    }

    // A table written just before the backup (a till busy until then) is trusted once copied where
    // the data folder's disk keeps times in fine steps: the same day's next backup links it rather
    // than copying it again. On a disk whose times move in two seconds (exFAT), a write that soon
    // after the copy could leave its facts as they were: it is copied again.
    void escrito_agora_ligado_no_mesmo_dia_data() {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<bool>("ligado");
        QTest::newRow("ext4") << int(DiscoDeTeste::Tipo::Ext4) << true;
        QTest::newRow("XFS") << int(DiscoDeTeste::Tipo::Xfs) << true;
        QTest::newRow("exFAT") << int(DiscoDeTeste::Tipo::Exfat) << false;
    }
    void escrito_agora_ligado_no_mesmo_dia() {
        QFETCH(int, tipo);
        QFETCH(bool, ligado);
        DiscoDeTeste disco(static_cast<DiscoDeTeste::Tipo>(tipo), 128);
        MONTA_OU_PULA(disco);
        fonte = disco.pasta() + QStringLiteral("/dados");
        QVERIFY(QDir().mkpath(fonte));
        {
            QFile tabela(fonte + QStringLiteral("/tabela.db"));
            QVERIFY(tabela.open(QIODevice::WriteOnly));
            QCOMPARE(tabela.write(numerado(16 << 20)), qint64(16 << 20));
        }
        QTemporaryDir destinos;
        const QString destino = destinos.filePath(QStringLiteral("05.03.2021"));
        CopiaNoDisco primeira;
        copia(primeira, destino);
        QCOMPARE(primeira.resultado.outcome, CopyOutcome::Complete);
        CopiaNoDisco segunda;
        copia(segunda, destino);
        QCOMPARE(segunda.resultado.outcome, CopyOutcome::Complete);
        QCOMPARE(segunda.resultado.totals.files_linked, std::uint64_t(ligado ? 1 : 0));
        QCOMPARE(segunda.resultado.totals.files_copied, std::uint64_t(ligado ? 0 : 1));
        QCOMPARE(diferencas(fonte, destino, false), QStringList());
    }

    // Large files go to the disk a piece at a time from two buffers, one written while the next
    // is read: every block must land at its own place, whole, on disks that take direct writes and
    // on those that do not (exFAT through FUSE, tmpfs). Each 4 KiB block holds its own number, so a
    // piece written from the wrong buffer or at the wrong place shows.
    void arquivos_grandes_pedaco_a_pedaco_data() {
        linhas_por_disco({DiscoDeTeste::Tipo::Ext4, DiscoDeTeste::Tipo::Exfat, DiscoDeTeste::Tipo::Overlay,
                          DiscoDeTeste::Tipo::Tmpfs});
    }
    void arquivos_grandes_pedaco_a_pedaco() {
        QFETCH(int, tipo);
        DiscoDeTeste disco(static_cast<DiscoDeTeste::Tipo>(tipo), 128);
        MONTA_OU_PULA(disco);
        grava_arquivo(fonte + QStringLiteral("/dois_pedacos.db"), numerado(8 << 20));
        grava_arquivo(fonte + QStringLiteral("/um_byte_a_mais.db"), numerado((8 << 20) + 1));
        grava_arquivo(fonte + QStringLiteral("/fim_fora_do_bloco.db"), numerado((13 << 20) - 517));
        // Data between holes: each stretch of data is a range of its own.
        const QString esparso = fonte + QStringLiteral("/esparso.db");
        grava_arquivo(esparso, QByteArray());
        {
            QFile arquivo(esparso);
            QVERIFY(arquivo.open(QIODevice::ReadWrite));
            QVERIFY(arquivo.seek(3 << 20));
            arquivo.write(numerado(9 << 20));
            QVERIFY(arquivo.resize(20 << 20));
        }
        copia_completa_no_disco(disco);
    }

    // A large file is read straight from the disk: once (the disk's counters would show a second
    // read as well), and without filling the page cache the installation's programs use.
    void arquivo_grande_lido_direto_do_disco() {
        DiscoDeTeste disco(DiscoDeTeste::Tipo::Ext4, 128);
        MONTA_OU_PULA(disco);
        fonte = disco.pasta() + QStringLiteral("/dados");
        const QString tabela = fonte + QStringLiteral("/tabela.db");
        grava_arquivo(tabela, numerado(40 << 20));
        {
            const int arquivo = ::open(nome(tabela).constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(arquivo >= 0);
            QVERIFY(::fsync(arquivo) == 0);
            QVERIFY(::posix_fadvise(arquivo, 0, 0, POSIX_FADV_DONTNEED) == 0);
            ::close(arquivo);
        }
        QVERIFY(parte_no_cache(tabela) < 0.01);
        const QString destino = disco.pasta() + QStringLiteral("/05.03.2021");
        CopiaNoDisco saida;
        copia(saida, destino);
        QCOMPARE(saida.resultado.outcome, CopyOutcome::Complete);
        const double no_cache = parte_no_cache(tabela);
        QVERIFY2(no_cache >= 0 && no_cache < 0.05, qPrintable(QString::number(no_cache)));
        QCOMPARE(diferencas(fonte, destino, false), QStringList());
    }

    // A changed large file on a disk that shares blocks starts as a clone of the earlier backup's
    // copy, and only the pieces that differ are written: the next day adds about what changed, and
    // still equals the data and its checksum. A later write into the earlier backup's copy never
    // shows in the new one. An earlier copy written to after its backup (its time put back) is
    // not a base, nor are checksums another account of the group wrote: the file is copied whole.
    // A day with no change links the file's checksums to the earlier day's instead of writing them
    // again; those kept all in one file, as older backups did, serve as well. On ext4 the file is
    // copied whole, with no pieces kept.
    void arquivo_grande_mudado_sobre_clone_data() {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<int>("mudanca");
        const std::pair<const char*, DiscoDeTeste::Tipo> discos[] = {{"XFS", DiscoDeTeste::Tipo::Xfs},
                                                                     {"btrfs", DiscoDeTeste::Tipo::Btrfs}};
        const std::pair<const char*, Mudanca> mudancas[] = {
            {"página no meio", PaginaNoMeio},
            {"fim", Fim},
            {"cresce", Cresce},
            {"encolhe", Encolhe},
            {"cópia anterior alterada", CopiaAnteriorAlterada},
            {"igual num dia, mudada no seguinte", IgualNumDia},
            {"somas dos pedaços de outra conta", PedacosDeOutraConta},
            {"somas dos pedaços num arquivo só", PedacosNumArquivoSo}};
        for (const auto& [nome_disco, tipo] : discos)
            for (const auto& [nome_mudanca, mudanca] : mudancas)
                QTest::addRow("%s, %s", nome_disco, nome_mudanca) << int(tipo) << int(mudanca);
        QTest::addRow("ext4, página no meio") << int(DiscoDeTeste::Tipo::Ext4) << int(PaginaNoMeio);
    }
    void arquivo_grande_mudado_sobre_clone() {
        QFETCH(int, tipo);
        QFETCH(int, mudanca);
        DiscoDeTeste disco(static_cast<DiscoDeTeste::Tipo>(tipo), 256);
        MONTA_OU_PULA(disco);
        const bool compartilha = static_cast<DiscoDeTeste::Tipo>(tipo) != DiscoDeTeste::Tipo::Ext4;
        const qint64 tamanho = 32 << 20;
        const QString tabela = fonte + QStringLiteral("/vendas/tabela.db");
        grava_arquivo(tabela, numerado(tamanho));
        copia_completa_no_disco(disco);
        if (QTest::currentTestFailed())
            return;
        const QString registros = disco.pasta() + QStringLiteral("/.gerenciador-backup/");
        const QStringList pedacos = arquivos_de_pedacos(registros + QStringLiteral("05.03.2021"));
        QCOMPARE(pedacos.size(), compartilha ? 1 : 0);
        QVERIFY(!QFileInfo::exists(registros + QStringLiteral("05.03.2021/pedacos.gz")));
        // btrfs compresses the checksum list, which sha256sum still read above; ext4 and XFS have
        // no compression to ask for.
        QCOMPARE(marcado_para_comprimir(registros + QStringLiteral("05.03.2021/SHA256SUMS")),
                 static_cast<DiscoDeTeste::Tipo>(tipo) == DiscoDeTeste::Tipo::Btrfs);

        const QString anterior = disco.pasta() + QStringLiteral("/05.03.2021/vendas/tabela.db");
        // A day with no change: the file is linked, and its pieces' checksums carried to that day.
        if (mudanca == IgualNumDia) {
            CopiaNoDisco igual;
            copia(igual, disco.pasta() + QStringLiteral("/06.03.2021"));
            QCOMPARE(igual.resultado.outcome, CopyOutcome::Complete);
            QCOMPARE(igual.progresso.files_linked.load(), std::uint64_t(3));
            const QStringList ligados = arquivos_de_pedacos(registros + QStringLiteral("06.03.2021"));
            QCOMPARE(ligados.size(), 1);
            QCOMPARE(inode_de(ligados.first()), inode_de(pedacos.first()));
        }
        // Records of an earlier version: every large file's checksums in one file, and no `formato`.
        if (mudanca == PedacosNumArquivoSo) {
            QVERIFY(QFile::rename(pedacos.first(), registros + QStringLiteral("05.03.2021/pedacos.gz")));
            QVERIFY(QFile::remove(registros + QStringLiteral("05.03.2021/formato")));
        }
        const QByteArray pagina(4096, 'P');
        qint64 mudou = pagina.size();
        if (mudanca == PaginaNoMeio || mudanca == CopiaAnteriorAlterada || mudanca == IgualNumDia ||
            mudanca == PedacosDeOutraConta || mudanca == PedacosNumArquivoSo)
            grava_no_meio(tabela, (13 << 20) + 100, pagina, false);
        if (mudanca == Fim)
            grava_no_meio(tabela, tamanho - pagina.size(), pagina, false);
        if (mudanca == Cresce) {
            mudou = (5 << 20) + 123;
            grava_no_meio(tabela, tamanho, QByteArray(mudou, 'C'), false);
        }
        if (mudanca == Encolhe) {
            QVERIFY(QFile::resize(tabela, (20 << 20) - 77));
            grava_no_meio(tabela, 0, QByteArray(), false);
        }
        if (mudanca == CopiaAnteriorAlterada) // written to where the data did not change, its time put back
            grava_no_meio(anterior, 1 << 20, QByteArray(4096, 'X'), true);
        if (QTest::currentTestFailed())
            return;

        // The pieces' checksums written by another account of the group (as if planted) are not
        // trusted.
        if (mudanca == PedacosDeOutraConta)
            QVERIFY(::chown(nome(pedacos.first()).constData(), 65534, 65534) == 0);
        // The earlier checksums are read as this version's (XXH3-128, compared as they are) or, from
        // an earlier version's records, as SHA-256 halves (the pieces then told apart block by block).
        if (compartilha && mudanca != PedacosDeOutraConta) {
            platform::BackupStore loja(disco.pasta().toStdString());
            platform::PreviousRecords anteriores;
            loja.LoadRecords(mudanca == IgualNumDia ? "06.03.2021" : "05.03.2021", anteriores);
            const platform::PieceSums* somas = anteriores.PieceSumsOf("vendas/tabela.db");
            QVERIFY(somas != nullptr);
            QVERIFY(somas->hash == (mudanca == PedacosNumArquivoSo ? platform::PieceHash::Sha256Half
                                                                   : platform::PieceHash::Xxh3));
        }
        const qint64 antes = disco.em_uso();
        const QString dia =
            mudanca == IgualNumDia ? QStringLiteral("07.03.2021") : QStringLiteral("06.03.2021");
        const QString destino = disco.pasta() + u'/' + dia;
        CopiaNoDisco saida;
        OperacoesComFalhas operacoes;
        operacoes.clona = true;
        std::atomic<bool> cancelar{false};
        copia(saida, destino, operacoes, cancelar);
        QCOMPARE(saida.erro, QString());
        QCOMPARE(saida.resultado.outcome, CopyOutcome::Complete);
        const qint64 acrescentado = disco.em_uso() - antes;
        QCOMPARE(diferencas(fonte, destino, true), QStringList());
        QVERIFY(sha256sum_confere(disco.pasta(), dia));
        // The file changed: its checksums are the day's own, not a link to the earlier ones.
        const QStringList novos = arquivos_de_pedacos(registros + dia);
        QCOMPARE(novos.size(), compartilha ? 1 : 0);
        QVERIFY(novos.isEmpty() || inode_de(novos.first()) != inode_de(pedacos.first()));
        const bool inteira =
            !compartilha || mudanca == CopiaAnteriorAlterada || mudanca == PedacosDeOutraConta;
        QVERIFY2(
            inteira ? acrescentado >= tamanho : acrescentado <= 2 * mudou + (512 << 10),
            qPrintable(QStringLiteral("%1 bytes acrescentados por %2 mudados").arg(acrescentado).arg(mudou)));

        const QByteArray esperado = [&] {
            QFile lido(tabela);
            return lido.open(QIODevice::ReadOnly) ? lido.readAll() : QByteArray();
        }();
        grava_no_meio(anterior, (13 << 20) + 100, QByteArray(8192, 'D'), false);
        QFile nova(destino + QStringLiteral("/vendas/tabela.db"));
        QVERIFY(nova.open(QIODevice::ReadOnly));
        QVERIFY(nova.readAll() == esperado);
    }

    // An operator's backup after one the superuser (or the service's account) made, to a shared
    // XFS disk: the unchanged large file is linked, but the system does not let the operator link
    // the superuser's checksums file (protected hard links), so the operator's backup writes its
    // own, completes, and the next day patches the file from it.
    void operador_depois_do_superusuario_em_disco_que_compartilha_blocos() {
        if (::geteuid() != 0)
            QSKIP("outra conta precisa do superusuário");
        QFile protegidos(QStringLiteral("/proc/sys/fs/protected_hardlinks"));
        if (!protegidos.open(QIODevice::ReadOnly) || protegidos.readAll().trimmed() != "1")
            QSKIP("o sistema deixa ligar arquivos de outra conta");
        DiscoDeTeste disco(DiscoDeTeste::Tipo::Xfs, 256);
        MONTA_OU_PULA(disco);
        const QString tabela = fonte + QStringLiteral("/tabela.db");
        grava_arquivo(tabela, numerado(32 << 20));
        for (const QString& aberta : {area.path(), QFileInfo(disco.pasta()).path()})
            QVERIFY(::chmod(nome(aberta).constData(), 0755) == 0);
        QVERIFY(QProcess::execute(QStringLiteral("chown"),
                                  {QStringLiteral("-R"), QStringLiteral("65534:65534"), fonte}) == 0);
        QVERIFY(::chown(nome(disco.pasta()).constData(), 0, 65534) == 0);
        QVERIFY(::chmod(nome(disco.pasta()).constData(), 02775) == 0);
        copia_completa_no_disco(disco);
        if (QTest::currentTestFailed())
            return;

        const auto do_operador = [&](const QString& dia) {
            QProcess operador;
            operador.start(QStringLiteral("setpriv"),
                           {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                            QStringLiteral("--clear-groups"), QStringLiteral(GB_COPIA_EM_PROCESSO), fonte,
                            disco.pasta() + u'/' + dia, QStringLiteral("inteira")});
            QVERIFY(operador.waitForFinished(60000));
            QVERIFY2(operador.exitCode() == 0, operador.readAllStandardError().constData());
            QCOMPARE(diferencas(fonte, disco.pasta() + u'/' + dia, false), QStringList());
            QVERIFY(sha256sum_confere(disco.pasta(), dia));
        };
        const QString registros = disco.pasta() + QStringLiteral("/.gerenciador-backup/");
        do_operador(QStringLiteral("06.03.2021"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(inode_de(disco.pasta() + QStringLiteral("/06.03.2021/tabela.db")),
                 inode_de(disco.pasta() + QStringLiteral("/05.03.2021/tabela.db")));
        const QStringList do_superusuario = arquivos_de_pedacos(registros + QStringLiteral("05.03.2021"));
        const QStringList proprios = arquivos_de_pedacos(registros + QStringLiteral("06.03.2021"));
        QCOMPARE(proprios.size(), 1);
        QCOMPARE(QFileInfo(proprios.first()).ownerId(), 65534u);
        QVERIFY(inode_de(proprios.first()) != inode_de(do_superusuario.first()));

        const QByteArray pagina(4096, 'P');
        grava_no_meio(tabela, (13 << 20) + 100, pagina, false);
        const qint64 antes = disco.em_uso();
        do_operador(QStringLiteral("07.03.2021"));
        const qint64 acrescentado = disco.em_uso() - antes;
        QVERIFY2(acrescentado <= 2 * pagina.size() + (512 << 10),
                 qPrintable(QStringLiteral("%1 bytes acrescentados").arg(acrescentado)));
    }

    // Killed (SIGKILL, as a power cut stops it) at moments drawn at random during a first backup
    // and during a second backup of the same day: the dated name holds one whole backup or none,
    // never a mix; the next backup leaves no leftovers, reads with sha256sum -c and equals the data.
    void morte_em_momento_sorteado_data() {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<bool>("mesmo_dia");
        for (const auto& [nome_disco, tipo] :
             {std::pair{"ext4", DiscoDeTeste::Tipo::Ext4}, std::pair{"exFAT", DiscoDeTeste::Tipo::Exfat},
              std::pair{"overlayfs", DiscoDeTeste::Tipo::Overlay}}) {
            QTest::addRow("%s, primeiro backup", nome_disco) << int(tipo) << false;
            QTest::addRow("%s, segundo backup do dia", nome_disco) << int(tipo) << true;
        }
    }
    void morte_em_momento_sorteado() {
        QFETCH(int, tipo);
        QFETCH(bool, mesmo_dia);
        DiscoDeTeste disco(static_cast<DiscoDeTeste::Tipo>(tipo), 128);
        MONTA_OU_PULA(disco);
        const bool metadados = static_cast<DiscoDeTeste::Tipo>(tipo) != DiscoDeTeste::Tipo::Exfat;
        for (int i = 0; i < 40; ++i)
            grava_arquivo(fonte + QStringLiteral("/tabelas/t%1.dat").arg(i),
                          QByteArray(256 << 10, char('a' + i % 26)));
        const QString destino = disco.pasta() + QStringLiteral("/05.03.2021");
        QTemporaryDir versoes;
        const auto guarda = [&](const QString& versao) {
            const QString copia = versoes.filePath(versao);
            QDir(copia).removeRecursively();
            QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), fonte, copia});
            return copia;
        };
        const auto em_processo = [&] {
            auto processo = std::make_unique<QProcess>();
            processo->start(QStringLiteral(GB_COPIA_EM_PROCESSO),
                            {fonte, destino, QStringLiteral("inteira")});
            return processo;
        };
        // How long a whole run of the kind takes: a second run of the day links what did not change.
        QElapsedTimer relogio;
        for (int vez = 0; vez < (mesmo_dia ? 2 : 1); ++vez) {
            relogio.start();
            auto medida = em_processo();
            QVERIFY(medida->waitForFinished(120000) && medida->exitCode() == 0);
        }
        qint64 duracao = relogio.elapsed();

        QRandomGenerator sorteio(static_cast<quint32>(tipo * 2 + mesmo_dia));
        int mortas = 0; // runs the kill stopped before their end
        for (int rodada = 0; rodada < 10; ++rodada) {
            for (const QString& entrada :
                 QDir(disco.pasta()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                if (!mesmo_dia && entrada != u"lost+found")
                    QDir(disco.pasta() + u'/' + entrada).removeRecursively();
            const QString antes = mesmo_dia ? guarda(QStringLiteral("antes")) : QString();
            grava_arquivo(fonte + QStringLiteral("/vez.dat"), QByteArray::number(rodada));
            grava_arquivo(fonte + QStringLiteral("/tabelas/t%1.dat").arg(rodada),
                          QByteArray(256 << 10, char('A' + rodada)), 1700000000 + rodada);
            const QString depois = guarda(QStringLiteral("depois"));

            const int espera = sorteio.bounded(static_cast<int>(duracao * 12 / 10) + 1);
            auto morta = em_processo();
            QVERIFY(morta->waitForStarted());
            QTest::qSleep(espera);
            ::kill(static_cast<pid_t>(morta->processId()), SIGKILL);
            morta->waitForFinished();
            if (morta->exitStatus() == QProcess::CrashExit)
                ++mortas;
            else // it ran faster than the first time: the moments are drawn from a shorter span
                duracao = std::max<qint64>(1, espera * 8 / 10);
            const QString quando = QStringLiteral("morta após %1 ms (rodada %2)").arg(espera).arg(rodada);
            if (QFileInfo::exists(destino))
                QVERIFY2(diferencas(depois, destino, metadados).isEmpty() ||
                             (mesmo_dia && diferencas(antes, destino, metadados).isEmpty()),
                         qPrintable(quando));

            CopiaNoDisco seguinte;
            copia(seguinte, destino);
            QVERIFY2(seguinte.erro.isEmpty(), qPrintable(quando + u' ' + seguinte.erro));
            QCOMPARE(seguinte.resultado.outcome, CopyOutcome::Complete);
            QVERIFY2(diferencas(fonte, destino, metadados).isEmpty(), qPrintable(quando));
            QVERIFY2(sha256sum_confere(disco.pasta(), QStringLiteral("05.03.2021")), qPrintable(quando));
            QStringList entradas =
                QDir(disco.pasta()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            entradas.removeAll(QStringLiteral("lost+found"));
            QVERIFY2(entradas ==
                         (QStringList{QStringLiteral(".gerenciador-backup"), QStringLiteral("05.03.2021")}),
                     qPrintable(quando + u' ' + entradas.join(u',')));
            const QStringList registros = QDir(disco.pasta() + QStringLiteral("/.gerenciador-backup"))
                                              .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
            QVERIFY2(registros == QStringList{QStringLiteral("05.03.2021")},
                     qPrintable(quando + u' ' + registros.join(u',')));
        }
        QVERIFY(mortas >= 5);
    }

    // A disk with bytes free but no room for more files (its inodes used up, which `df -h` does
    // not show) stops the copy with that reason, not with "full".
    void sem_espaco_para_mais_arquivos() {
        DiscoDeTeste disco(DiscoDeTeste::Tipo::Tmpfs, 64);
        MONTA_OU_PULA(disco);
        QCOMPARE(
            QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-o"), QStringLiteral("remount,nr_inodes=40"), disco.pasta()}),
            0);
        for (int i = 0; i < 100; ++i)
            grava_arquivo(fonte + QStringLiteral("/pequenos/%1.dat").arg(i), QByteArray("x"));
        CopiaNoDisco saida;
        copia(saida, disco.pasta() + QStringLiteral("/05.03.2021"));
        QVERIFY2(saida.erro.startsWith(
                     QStringLiteral("O disco de destino não tem espaço para mais arquivos: ainda há "
                                    "bytes livres, mas acabaram as entradas para arquivos novos. "
                                    "Apague backups antigos ou use um disco com mais espaço. O que "
                                    "foi copiado ficou em ")),
                 qPrintable(saida.erro));
        QVERIFY(!QFileInfo::exists(disco.pasta() + QStringLiteral("/05.03.2021")));
    }

    // A data folder on exFAT, whose times have no independent status-change time: a file
    // rewritten at the same size within the same tick after its backup (here: its time put back)
    // is copied again by the next backup, never linked to the stale copy.
    void origem_em_exfat_reescrita_no_mesmo_instante() {
        DiscoDeTeste disco(DiscoDeTeste::Tipo::Exfat, 64);
        MONTA_OU_PULA(disco);
        fonte = disco.pasta() + QStringLiteral("/dados");
        const QString caixa = fonte + QStringLiteral("/caixa.dat");
        grava_arquivo(caixa, QByteArray("saldo 100"), QDateTime::currentSecsSinceEpoch());
        const QString backups = area.filePath(QStringLiteral("backups"));
        CopiaNoDisco primeira;
        copia(primeira, backups + QStringLiteral("/05.03.2021"));
        QCOMPARE(primeira.erro, QString());
        const QFileInfo antes(caixa);
        grava_arquivo(caixa, QByteArray("saldo 900"), antes.lastModified().toSecsSinceEpoch());
        QCOMPARE(QFileInfo(caixa).lastModified(), antes.lastModified());

        CopiaNoDisco segunda;
        copia(segunda, backups + QStringLiteral("/06.03.2021"));
        QCOMPARE(segunda.erro, QString());
        QCOMPARE(diferencas(fonte, backups + QStringLiteral("/06.03.2021")), QStringList());
    }

    // Each small file takes a whole block: the check counts blocks, and refuses before copying.
    void espaco_contado_em_blocos() {
        DiscoDeTeste disco(DiscoDeTeste::Tipo::Tmpfs, 4);
        MONTA_OU_PULA(disco);
        for (int i = 0; i < 2000; ++i)
            grava_arquivo(fonte + QStringLiteral("/miudos/%1.dat").arg(i), QByteArray("10 bytes.."));
        const QString destino = disco.pasta() + QStringLiteral("/05.03.2021");
        CopiaNoDisco saida;
        copia(saida, destino);
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^Não há espaço suficiente em «%1»: a cópia precisa de 8,[0-9] MB "
                                    "e há [0-9],[0-9] MB livres\\.$")
                         .arg(QRegularExpression::escape(disco.pasta())))
                     .match(saida.erro)
                     .hasMatch(),
                 qPrintable(saida.erro));
        QCOMPARE(QDir(disco.pasta()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList()); // the records folder is hidden; nothing else was made
    }

    // An incomplete copy left on a small disk does not block the next backup: it is removed
    // first. One of another day is named when space runs short.
    void copia_incompleta_anterior_no_disco_pequeno() {
        DiscoDeTeste disco(DiscoDeTeste::Tipo::Tmpfs, 4);
        MONTA_OU_PULA(disco);
        const QString destino = disco.pasta() + QStringLiteral("/05.03.2021");
        grava_arquivo(fonte + QStringLiteral("/meio_mega.dat"), QByteArray(400000, 'm'));
        grava_arquivo(destino + QStringLiteral(".incompleto/enorme.bin"), QByteArray(3700000, 'x'));
        CopiaNoDisco saida;
        copia(saida, destino);
        QCOMPARE(saida.erro, QString());
        QCOMPARE(saida.resultado.outcome, CopyOutcome::Complete);
        QCOMPARE(diferencas(fonte, destino), QStringList());

        QDir(destino).removeRecursively();
        grava_arquivo(disco.pasta() + QStringLiteral("/04.03.2021.incompleto/enorme.bin"),
                      QByteArray(3700000, 'x'));
        CopiaNoDisco sem_espaco;
        copia(sem_espaco, destino);
        QVERIFY2(
            sem_espaco.erro.endsWith(QStringLiteral(" Cópias incompletas de outros dias ocupam espaço nesta "
                                                    "pasta e podem ser apagadas: «%1/04.03.2021.incompleto».")
                                         .arg(disco.pasta())),
            qPrintable(sem_espaco.erro));
    }

    // A disk that turned read-only: one message, no question, the earlier backup untouched.
    void disco_somente_leitura() {
        DiscoDeTeste disco(DiscoDeTeste::Tipo::Ext4, 16);
        MONTA_OU_PULA(disco);
        const QString destino = disco.pasta() + QStringLiteral("/05.03.2021");
        CopiaNoDisco primeira;
        copia(primeira, destino);
        QCOMPARE(primeira.resultado.outcome, CopyOutcome::Complete);
        const QByteArray antes = retrato(destino);
        disco.somente_leitura();
        grava_arquivo(fonte + QStringLiteral("/novo.dat"), QByteArray("novo"));
        CopiaNoDisco segunda;
        copia(segunda, destino);
        QCOMPARE(segunda.erro,
                 QStringLiteral("O disco de destino aceita só leitura (está protegido contra gravação)."));
        QCOMPARE(segunda.perguntas.perguntas(), QStringList());
        QCOMPARE(retrato(destino), antes);
    }

    // The disk pulled out in the middle: one message naming the destination, no question.
    void disco_desconectado_durante_a_copia() {
        DiscoDeTeste disco(DiscoDeTeste::Tipo::Exfat, 64);
        MONTA_OU_PULA(disco);
        for (int i = 0; i < 400; ++i)
            grava_arquivo(fonte + QStringLiteral("/muitos/%1.dat").arg(i), QByteArray(20000, 'm'));
        const QString destino = disco.pasta() + QStringLiteral("/05.03.2021");
        OperacoesComFalhas operacoes;
        std::atomic<bool> liberar{false};
        operacoes.ao_criar_destino = [&](const std::string&) {
            while (!liberar)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        std::atomic<bool> cancelar{false};
        CopiaNoDisco saida;
        std::thread copiando([&] { copia(saida, destino, operacoes, cancelar); });
        QTRY_VERIFY(saida.progresso.phase == platform::CopyPhase::Copying);
        disco.desconecta();
        liberar = true;
        copiando.join();
        QCOMPARE(saida.erro,
                 QStringLiteral("A pasta de destino «%1» deixou de estar acessível.").arg(disco.pasta()));
        QCOMPARE(saida.perguntas.perguntas().join(u'|'), QString());
    }
};

QTEST_GUILESS_MAIN(TesteCopiaDiscos)
#include "test_copia_discos.moc"
