#include "apoio/arvore.h"
#include "apoio/operacoes_com_falhas.h"
#include "store/backup_records.h"
#include "store/backup_store.h"
#include "store/piece_sums.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::CopyOutcome;

namespace {

QByteArray nome(const QString& caminho) { return QFile::encodeName(caminho); }

ino_t inode(const QString& caminho) {
    struct stat info {};
    return ::lstat(nome(caminho).constData(), &info) == 0 ? info.st_ino : 0;
}

void muda_data(const QString& caminho, qint64 segundos) {
    const timespec tempos[2] = {{segundos, 0}, {segundos, 0}};
    ::utimensat(AT_FDCWD, nome(caminho).constData(), tempos, AT_SYMLINK_NOFOLLOW);
}

// A copy of a tree as it is now, times and modes kept, to compare a backup with later.
QString guarda_como_esta(const QString& pasta, const QString& copia) {
    QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), pasta, copia});
    return copia;
}

} // namespace

// Each backup is a complete, exact picture of the data folder: unchanged files are links to the
// earlier backup's copies, each backup has a checksum list that sha256sum reads, and a second
// backup of the day takes the place of the first whole, whatever instant a crash comes at.
class TesteCopiaInstantaneos : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> area;
    QString fonte;
    QString pasta;

    QString dia(const char* data) const { return pasta + u'/' + QString::fromLatin1(data); }
    QString registros(const char* data) const {
        return pasta + QStringLiteral("/.gerenciador-backup/") + QString::fromLatin1(data);
    }

    void copia(Copia& saida, const char* data, platform::FileOperations& operacoes,
               std::atomic<bool>& cancelar) {
        RespostasProntas perguntas;
        copia_pasta(saida, fonte, dia(data), operacoes, perguntas, cancelar);
    }
    // A backup where nothing goes wrong: complete and equal to the data folder.
    void copia_completa(const char* data, Copia& saida) {
        OperacoesComFalhas operacoes;
        std::atomic<bool> cancelar{false};
        copia(saida, data, operacoes, cancelar);
        QCOMPARE(saida.erro, QString());
        QStringList faltas;
        for (const auto& item : saida.resultado.skipped)
            faltas << QString::fromStdString(item.path.string() + ": " + item.reason);
        QVERIFY2(faltas.isEmpty(), qPrintable(faltas.join(u'\n')));
        QCOMPARE(saida.resultado.outcome, CopyOutcome::Complete);
        QCOMPARE(diferencas(fonte, dia(data)), QStringList());
    }
    void copia_completa(const char* data) {
        Copia saida;
        copia_completa(data, saida);
    }

    // sha256sum itself checks the backup against its list, in the backup's folder.
    bool sha256sum_confere(const char* data) const {
        QProcess verificacao;
        verificacao.setWorkingDirectory(dia(data));
        verificacao.start(QStringLiteral("sha256sum"), {QStringLiteral("-c"), QStringLiteral("--quiet"),
                                                        registros(data) + QStringLiteral("/SHA256SUMS")});
        return verificacao.waitForFinished() && verificacao.exitStatus() == QProcess::NormalExit &&
               verificacao.exitCode() == 0;
    }

    // A backup run in a process of its own, killed at a chosen point.
    bool copia_interrompida(const char* data, const char* onde, int quando, bool troca_atomica = true) {
        QProcess outra;
        QStringList argumentos{fonte, dia(data), QString::fromLatin1(onde), QString::number(quando)};
        if (!troca_atomica)
            argumentos << QStringLiteral("sem-troca-atomica");
        outra.start(QStringLiteral(GB_COPIA_EM_PROCESSO), argumentos);
        outra.waitForFinished(60000);
        return outra.exitStatus() == QProcess::CrashExit;
    }

private Q_SLOTS:
    void init() {
        area = std::make_unique<QTemporaryDir>();
        fonte = area->filePath(QStringLiteral("dados"));
        pasta = area->filePath(QStringLiteral("backup"));
        grava_arquivo(fonte + QStringLiteral("/alvo.dat"), QByteArray("versão 1"));
        grava_arquivo(fonte + QStringLiteral("/fixo.dat"), QByteArray("não muda"));
        grava_arquivo(fonte + QStringLiteral("/tabelas/clientes.dat"), QByteArray(200000, 'c'));
        grava_arquivo(fonte + QStringLiteral("/tabelas/grande.bin"), QByteArray(5 << 20, 'g'));
        QCOMPARE(::symlink("alvo.dat", nome(fonte + QStringLiteral("/atalho")).constData()), 0);
        if (::link(nome(fonte + QStringLiteral("/fixo.dat")).constData(),
                   nome(area->filePath(QStringLiteral("teste-de-link"))).constData()) != 0)
            QSKIP("a pasta temporária não aceita links físicos");
    }

    // The list reads with sha256sum -c, odd names included, and catches a flipped byte.
    void lista_de_checagem_confere_com_sha256sum() {
        grava_arquivo(fonte + QStringLiteral("/linha\nnova.dat"), QByteArray("nova linha no nome"));
        grava_arquivo(fonte + QStringLiteral("/barra\\invertida.dat"), QByteArray("barra"));
        grava_arquivo(fonte + QStringLiteral("/retorno\r.dat"), QByteArray("retorno"));
        grava_arquivo(fonte + QStringLiteral("/com espaço  e acentuação.dat"), QByteArray("espaço"));
        grava_arquivo(fonte + QStringLiteral("/vazio.dat"), QByteArray());
        // Large enough to be read directly from the disk, with a last piece of no whole block.
        QByteArray impar((3 << 20) + 4097, 'i');
        for (qsizetype i = 0; i < impar.size(); i += 1000)
            impar[i] = static_cast<char>(i / 1000);
        grava_arquivo(fonte + QStringLiteral("/tabelas/ímpar.bin"), impar);
        const int esparso =
            ::open(nome(fonte + QStringLiteral("/esparso.db")).constData(), O_WRONLY | O_CREAT, 0644);
        QCOMPARE(::pwrite(esparso, "meio", 4, 3 << 20), ssize_t(4));
        QCOMPARE(::ftruncate(esparso, 8 << 20), 0);
        ::close(esparso);
        copia_completa("05.03.2021");
        QVERIFY(sha256sum_confere("05.03.2021"));

        QFile lista(registros("05.03.2021") + QStringLiteral("/SHA256SUMS"));
        QVERIFY(lista.open(QIODevice::ReadOnly));
        QCOMPARE(lista.readAll().count('\n'), 11); // the regular files, not the link

        QFile arquivo(dia("05.03.2021") + QStringLiteral("/tabelas/clientes.dat"));
        QVERIFY(arquivo.open(QIODevice::ReadWrite));
        arquivo.seek(1000);
        arquivo.write("x");
        arquivo.close();
        QVERIFY(!sha256sum_confere("05.03.2021"));
    }

    // What happens to a file between two backups, and what the second holds: an exact picture,
    // sharing the first backup's copy only when the file did not change.
    void o_que_mudou_entre_dois_backups_data() {
        QTest::addColumn<QString>("mudanca");
        QTest::addColumn<QString>("arquivo");
        QTest::addColumn<bool>("compartilha");
        QTest::newRow("nada muda") << QStringLiteral("nada") << QStringLiteral("alvo.dat") << true;
        QTest::newRow("conteúdo mudado com o mesmo tamanho e a data restaurada")
            << QStringLiteral("conteúdo") << QStringLiteral("alvo.dat") << false;
        QTest::newRow("data tocada") << QStringLiteral("data") << QStringLiteral("alvo.dat") << false;
        QTest::newRow("só as permissões")
            << QStringLiteral("permissões") << QStringLiteral("alvo.dat") << false;
        QTest::newRow("renomeado") << QStringLiteral("renomeado") << QStringLiteral("renomeado.dat") << false;
        QTest::newRow("apagado") << QStringLiteral("apagado") << QString() << false;
        QTest::newRow("novo") << QStringLiteral("novo") << QStringLiteral("novo.dat") << false;
        QTest::newRow("vira pasta e volta") << QStringLiteral("pasta") << QStringLiteral("alvo.dat") << false;
        QTest::newRow("atalho com outro destino") << QStringLiteral("atalho") << QString() << false;
    }
    void o_que_mudou_entre_dois_backups() {
        QFETCH(QString, mudanca);
        QFETCH(QString, arquivo);
        QFETCH(bool, compartilha);
        const QString alvo = fonte + QStringLiteral("/alvo.dat");
        copia_completa("05.03.2021");
        const char* segundo = "06.03.2021";
        if (mudanca == u"conteúdo") {
            grava_arquivo(alvo, QByteArray("versão 2")); // same size, same time as before
        } else if (mudanca == u"data") {
            muda_data(alvo, 1700000000);
        } else if (mudanca == u"permissões") {
            ::chmod(nome(alvo).constData(), 0600);
        } else if (mudanca == u"renomeado") {
            QFile::rename(alvo, fonte + QStringLiteral("/renomeado.dat"));
        } else if (mudanca == u"apagado") {
            QFile::remove(alvo);
        } else if (mudanca == u"novo") {
            grava_arquivo(fonte + QStringLiteral("/novo.dat"), QByteArray("novo"));
        } else if (mudanca == u"pasta") {
            QFile::remove(alvo);
            grava_arquivo(alvo + QStringLiteral("/dentro.dat"), QByteArray("dentro"));
            copia_completa("06.03.2021");
            QDir(alvo).removeRecursively();
            grava_arquivo(alvo, QByteArray("versão 1"));
            segundo = "07.03.2021";
        } else if (mudanca == u"atalho") {
            QFile::remove(fonte + QStringLiteral("/atalho"));
            QCOMPARE(::symlink("fixo.dat", nome(fonte + QStringLiteral("/atalho")).constData()), 0);
        }
        Copia saida;
        copia_completa(segundo, saida);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(sha256sum_confere(segundo));
        QVERIFY(sha256sum_confere("05.03.2021"));
        QCOMPARE(inode(dia(segundo) + QStringLiteral("/fixo.dat")),
                 inode(dia("05.03.2021") + QStringLiteral("/fixo.dat")));
        if (!arquivo.isEmpty())
            QCOMPARE(inode(dia(segundo) + u'/' + arquivo) == inode(dia("05.03.2021") + u'/' + arquivo),
                     compartilha);
        if (mudanca == u"nada") {
            QCOMPARE(saida.progresso.files_linked.load(), std::uint64_t(4));
            QCOMPARE(saida.progresso.bytes_linked.load(), std::uint64_t(9 + 9 + 200000 + (5 << 20)));
        }
    }

    // A copy in a backup changed after the backup was made (its size and time put back) is never
    // linked again, whatever the program did since; a copy that nothing touched stays linkable
    // through the program's own work: a cancelled backup that linked to it, the removal of old
    // backups that shared it.
    void copia_mexida_depois_do_backup_data() {
        QTest::addColumn<QStringList>("passos");
        QTest::addColumn<bool>("compartilha");
        const QString editada = QStringLiteral("cópia editada");
        const QString cancelado = QStringLiteral("backup cancelado");
        const QString apagados = QStringLiteral("antigos apagados");
        const QString sem_selo = QStringLiteral("sem selo");
        QTest::newRow("nada") << QStringList() << true;
        QTest::newRow("cópia editada com a data restaurada") << QStringList{editada} << false;
        QTest::newRow("backup cancelado depois de ligar") << QStringList{cancelado} << true;
        QTest::newRow("dois backups cancelados") << QStringList{cancelado, cancelado} << true;
        QTest::newRow("cópia editada antes de um backup cancelado")
            << QStringList{editada, cancelado} << false;
        QTest::newRow("backups antigos apagados") << QStringList{apagados} << true;
        QTest::newRow("cópia editada antes de apagar os antigos") << QStringList{editada, apagados} << false;
        QTest::newRow("backup de uma versão sem selo") << QStringList{sem_selo} << false;
    }
    void copia_mexida_depois_do_backup() {
        QFETCH(QStringList, passos);
        QFETCH(bool, compartilha);
        copia_completa("05.03.2021");
        grava_arquivo(fonte + QStringLiteral("/novo.dat"), QByteArray(1 << 20, 'n'));
        copia_completa("06.03.2021"); // the old backup the removal takes; alvo.dat is linked to it
        const QString copia_alvo = dia("06.03.2021") + QStringLiteral("/alvo.dat");
        for (const QString& passo : passos) {
            if (passo == u"cópia editada") {
                struct stat antes {};
                QCOMPARE(::lstat(nome(copia_alvo).constData(), &antes), 0);
                QFile arquivo(copia_alvo);
                QVERIFY(arquivo.open(QIODevice::ReadWrite));
                QCOMPARE(arquivo.write("VERSÃO"), qint64(7));
                arquivo.close();
                const timespec tempos[2] = {antes.st_atim, antes.st_mtim}; // to the nanosecond
                QCOMPARE(::utimensat(AT_FDCWD, nome(copia_alvo).constData(), tempos, 0), 0);
            } else if (passo == u"backup cancelado") {
                // Cancelled once the unchanged files are linked, in the middle of a changed one.
                grava_arquivo(fonte + QStringLiteral("/novo.dat"), QByteArray(1 << 20, 'm'), 1700000000);
                OperacoesComFalhas cancela;
                std::atomic<bool> cancelar{false};
                cancela.ao_copiar = [&](std::uint64_t) { cancelar = true; };
                Copia cancelada;
                copia(cancelada, "07.03.2021", cancela, cancelar);
                QCOMPARE(cancelada.resultado.outcome, CopyOutcome::Cancelled);
                QVERIFY(cancelada.progresso.files_linked > 0);
            } else if (passo == u"antigos apagados") {
                platform::BackupStore destino(pasta.toStdString());
                QCOMPARE(destino.KeepNewest(1, {}), std::vector<std::string>{"05.03.2021"});
            } else if (passo == u"sem selo") {
                QVERIFY(QFile::remove(registros("06.03.2021") + QStringLiteral("/selo")));
            }
        }

        Copia saida;
        copia_completa("07.03.2021", saida);
        QVERIFY(sha256sum_confere("07.03.2021"));
        QCOMPARE(inode(dia("07.03.2021") + QStringLiteral("/alvo.dat")) == inode(copia_alvo), compartilha);
        QCOMPARE(inode(dia("07.03.2021") + QStringLiteral("/fixo.dat")) ==
                     inode(dia("06.03.2021") + QStringLiteral("/fixo.dat")),
                 !passos.contains(QStringLiteral("sem selo")));
    }

    // A second backup of the day takes the place of the first whole. Killed before each step of
    // the swap, the dated name holds one of the two complete backups (but for the instant when a
    // disk without an exchange in one step has it renamed aside); the next look at the folder
    // puts the records in line with it, and the next backup completes.
    void troca_interrompida_data() {
        QTest::addColumn<bool>("atomica");
        QTest::addColumn<int>("passo");
        QTest::addColumn<bool>("nome_vazio"); // before the next look at the folder
        QTest::addColumn<bool>("fica_o_novo");
        QTest::newRow("antes da troca") << true << 1 << false << false;
        QTest::newRow("antes de apagar os registros anteriores") << true << 2 << false << true;
        QTest::newRow("antes de dar o nome aos novos registros") << true << 3 << false << true;
        QTest::newRow("antes de apagar o backup anterior") << true << 4 << false << true;
        QTest::newRow("sem interrupção") << true << 5 << false << true;
        QTest::newRow("sem troca atômica, antes de pôr o anterior de lado") << false << 1 << false << false;
        QTest::newRow("sem troca atômica, antes de dar o nome ao novo") << false << 2 << true << false;
        QTest::newRow("sem troca atômica, antes de apagar os registros anteriores")
            << false << 3 << false << true;
        QTest::newRow("sem troca atômica, antes de dar o nome aos novos registros")
            << false << 4 << false << true;
        QTest::newRow("sem troca atômica, antes de apagar o backup anterior") << false << 5 << false << true;
        QTest::newRow("sem troca atômica, sem interrupção") << false << 6 << false << true;
    }
    void troca_interrompida() {
        QFETCH(bool, atomica);
        QFETCH(int, passo);
        QFETCH(bool, nome_vazio);
        QFETCH(bool, fica_o_novo);
        copia_completa("05.03.2021");
        if (atomica) {
            platform::FileOperations sistema;
            const int pasta_aberta = ::open(nome(pasta).constData(), O_RDONLY | O_DIRECTORY);
            QDir().mkpath(pasta + QStringLiteral("/a"));
            QDir().mkpath(pasta + QStringLiteral("/b"));
            const bool pode = sistema.Exchange(pasta_aberta, "a", "b");
            ::close(pasta_aberta);
            QDir(pasta).rmdir(QStringLiteral("a"));
            QDir(pasta).rmdir(QStringLiteral("b"));
            if (!pode)
                QSKIP("a pasta temporária não troca duas pastas num passo só");
        }
        const QString primeiro = guarda_como_esta(fonte, area->filePath(QStringLiteral("como_era")));
        grava_arquivo(fonte + QStringLiteral("/alvo.dat"), QByteArray("versão 2, mais longa"), 1700000000);
        QFile::remove(fonte + QStringLiteral("/tabelas/clientes.dat"));
        grava_arquivo(fonte + QStringLiteral("/tabelas/novo.dat"), QByteArray("novo"));

        const bool interrompida = copia_interrompida("05.03.2021", "troca", passo, atomica);
        QCOMPARE(interrompida, fica_o_novo ? passo < (atomica ? 5 : 6) : true);
        if (nome_vazio) {
            QVERIFY(!QFileInfo::exists(dia("05.03.2021")));
            QCOMPARE(retrato(dia("05.03.2021.anterior")), retrato(primeiro));
        } else {
            const QByteArray agora = retrato(dia("05.03.2021"));
            QVERIFY(agora == retrato(primeiro) || agora == retrato(fonte)); // never a mix
        }

        platform::RecoverBackups(pasta.toStdString());
        QCOMPARE(retrato(dia("05.03.2021")), retrato(fica_o_novo ? fonte : primeiro));
        QVERIFY(sha256sum_confere("05.03.2021"));
        QVERIFY(!QFileInfo::exists(dia("05.03.2021.anterior")));

        copia_completa("05.03.2021");
        QVERIFY(sha256sum_confere("05.03.2021"));
        QVERIFY(!QFileInfo::exists(dia("05.03.2021.incompleto")));
        QVERIFY(!QFileInfo::exists(registros("05.03.2021.incompleto")));
    }

    // Earlier backups stay byte for byte as they were, whatever a later backup does: links to
    // them, a cancel, a kill in the middle of a file.
    void backups_anteriores_intocados() {
        copia_completa("05.03.2021");
        const QByteArray antes = retrato(dia("05.03.2021"));
        grava_arquivo(fonte + QStringLiteral("/tabelas/grande.bin"), QByteArray(5 << 20, 'h'), 1700000000);

        copia_completa("06.03.2021");
        grava_arquivo(fonte + QStringLiteral("/tabelas/grande.bin"), QByteArray(5 << 20, 'i'), 1700000001);
        OperacoesComFalhas cancela;
        std::atomic<bool> cancelar{false};
        cancela.ao_copiar = [&](std::uint64_t) { cancelar = true; }; // in the middle of the changed file
        Copia cancelada;
        copia(cancelada, "07.03.2021", cancela, cancelar);
        QCOMPARE(cancelada.resultado.outcome, CopyOutcome::Cancelled);
        QVERIFY(copia_interrompida("08.03.2021", "escrita", 1));

        QCOMPARE(retrato(dia("05.03.2021")), antes);
        QVERIFY(sha256sum_confere("05.03.2021"));
        QVERIFY(sha256sum_confere("06.03.2021"));
        copia_completa("08.03.2021");
        QVERIFY(sha256sum_confere("08.03.2021"));
        QCOMPARE(retrato(dia("05.03.2021")), antes);
    }

    // The day's earlier backup cannot be removed once the new one has its name (another
    // operator's files): the backup is complete, the leftover is told, and the next backup
    // removes it.
    void anterior_do_dia_que_nao_sai() {
        copia_completa("05.03.2021");
        grava_arquivo(fonte + QStringLiteral("/alvo.dat"), QByteArray("versão 2"), 1700000100);
        OperacoesComFalhas operacoes;
        operacoes.ao_remover_pasta = [](const std::string& nome_pasta) {
            if (nome_pasta.starts_with("05.03.2021."))
                falha_do_sistema(EACCES);
        };
        std::atomic<bool> cancelar{false};
        Copia saida;
        copia(saida, "05.03.2021", operacoes, cancelar);
        QCOMPARE(saida.erro, QString());
        QCOMPARE(saida.resultado.outcome, CopyOutcome::Complete);
        QCOMPARE(diferencas(fonte, dia("05.03.2021")), QStringList());
        QVERIFY(sha256sum_confere("05.03.2021"));
        const QString sobra = QString::fromStdString(saida.resultado.earlier_left.string());
        QVERIFY2(sobra.startsWith(dia("05.03.2021") + u'.'), qPrintable(sobra));
        QVERIFY(QFileInfo(sobra).isDir());
        QCOMPARE(QString::fromStdString(saida.resultado.earlier_left_reason),
                 QStringLiteral("sem permissão de acesso"));

        copia_completa("05.03.2021");
        QVERIFY(!QFileInfo::exists(sobra));
        QVERIFY(sha256sum_confere("05.03.2021"));
    }

    // Copies a backup and its records under another name, with a file's bytes changed (its size
    // and time kept), given to `dono`: what an operator of the group could plant.
    void forja(const char* de, const char* como, uid_t dono) {
        for (const auto& [origem, destino] :
             {std::pair{dia(de), dia(como)}, std::pair{registros(de), registros(como)}})
            QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), origem, destino}), 0);
        const QString alvo = dia(como) + QStringLiteral("/dados/clientes.dat");
        const QDateTime quando = QFileInfo(alvo).lastModified();
        QVERIFY(QFile::remove(alvo)); // a file of its own, not a name of the real backup's copy
        grava_arquivo(alvo, QByteArray("cliente X\n"), quando.toSecsSinceEpoch());
        for (const QString& raiz : {dia(como), registros(como)})
            QCOMPARE(QProcess::execute(QStringLiteral("chown"),
                                       {QStringLiteral("-R"), QStringLiteral("%1:%1").arg(dono), raiz}),
                     0);
    }

    // A copy of a backup forged by another account, or dated in the future, is never the earlier
    // backup: nothing is linked to it, and retention never removes it.
    void backups_forjados_nao_valem() {
        if (::geteuid() != 0)
            QSKIP("dar as pastas a outra conta precisa do superusuário");
        grava_arquivo(fonte + QStringLiteral("/dados/clientes.dat"), QByteArray("cliente 1\n"), 1600000000);
        copia_completa("05.03.2021");
        forja("05.03.2021", "06.03.2021", 65534);
        forja("05.03.2021", "31.12.2099", 0);
        Copia saida;
        copia_completa("07.03.2021", saida); // the same data as the real backup's
        QVERIFY(saida.resultado.totals.files_linked > 0);
        QVERIFY(sha256sum_confere("07.03.2021"));

        platform::BackupStore destino(pasta.toStdString());
        QCOMPARE(destino.KeepNewest(1, "07.03.2021"), std::vector<std::string>{"05.03.2021"});
        QVERIFY(QFileInfo(dia("06.03.2021")).isDir());
        QVERIFY(QFileInfo(dia("31.12.2099")).isDir());
    }

    // A pipe or a link planted in place of the earlier backup's facts (the records are writable by
    // the operators' group) never hangs the next backup nor is read as ours: the facts are not
    // trusted, and everything is copied.
    void fatos_plantados_data() {
        QTest::addColumn<bool>("pipe");
        QTest::newRow("pipe") << true;
        QTest::newRow("atalho") << false;
    }
    void fatos_plantados() {
        QFETCH(bool, pipe);
        copia_completa("05.03.2021");
        const QString fatos = registros("05.03.2021") + QStringLiteral("/fatos.gz");
        const QString copia_dos_fatos = area->filePath(QStringLiteral("fatos_de_outro"));
        QVERIFY(QFile::rename(fatos, copia_dos_fatos));
        if (pipe)
            QCOMPARE(::mkfifo(QFile::encodeName(fatos).constData(), 0666), 0);
        else
            QVERIFY(QFile::link(copia_dos_fatos, fatos));
        Copia saida;
        copia_completa("06.03.2021", saida);
        QCOMPARE(saida.resultado.totals.files_linked, std::uint64_t{0});
        QVERIFY(sha256sum_confere("06.03.2021"));
    }

    // The facts go line for line with the checksum list, compressed so that `zcat` reads them.
    // Records whose two files came apart (a line taken out of the list, the facts cut short) are
    // not trusted: nothing is linked on facts that may be another file's, and the next backup still
    // equals the data. The facts of a backup made by an earlier version (`fatos`, a whole line a
    // file, and no `formato`) are read as they stand, odd names included. Records whose `formato`
    // says what they hold are read as it says, never guessed at: whole-line facts under the
    // current generation, or records of a later one, link nothing.
    void registros_desencontrados_ou_antigos_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QByteArray>("formato"); // what `formato` says then; empty: no such file
        QTest::addColumn<bool>("liga");
        QTest::newRow("linha tirada da lista")
            << QStringLiteral("linha tirada") << QByteArray("5\n") << false;
        QTest::newRow("fatos cortados") << QStringLiteral("cortados") << QByteArray("5\n") << false;
        QTest::newRow("fatos de uma versão anterior") << QStringLiteral("antigos") << QByteArray() << true;
        QTest::newRow("fatos antigos sob o formato atual")
            << QStringLiteral("antigos") << QByteArray("5\n") << false;
        QTest::newRow("registros da geração anterior, com formato") << QString() << QByteArray("4\n") << true;
        QTest::newRow("formato de uma versão futura") << QString() << QByteArray("6\n") << false;
    }
    void registros_desencontrados_ou_antigos() {
        QFETCH(QString, caso);
        QFETCH(QByteArray, formato);
        QFETCH(bool, liga);
        grava_arquivo(fonte + QStringLiteral("/linha\nnova.dat"), QByteArray("nova linha no nome"));
        grava_arquivo(fonte + QStringLiteral("/barra\\invertida.dat"), QByteArray("barra"));
        copia_completa("05.03.2021");
        const QString lista = registros("05.03.2021") + QStringLiteral("/SHA256SUMS");
        const QString fatos = registros("05.03.2021") + QStringLiteral("/fatos.gz");
        QFile arquivo_lista(lista);
        QVERIFY(arquivo_lista.open(QIODevice::ReadOnly));
        QByteArray linhas = arquivo_lista.readAll();
        arquivo_lista.close();
        const qsizetype arquivos = linhas.count('\n');
        QProcess zcat;
        zcat.start(QStringLiteral("zcat"), {fatos});
        QVERIFY(zcat.waitForFinished() && zcat.exitCode() == 0);
        QCOMPARE(zcat.readAllStandardOutput().count('\n'), arquivos + 1); // and a heading
        const QString arquivo_formato = registros("05.03.2021") + QStringLiteral("/formato");
        QFile escrito(arquivo_formato);
        QVERIFY(escrito.open(QIODevice::ReadOnly));
        QCOMPARE(escrito.readAll(), QByteArray("5\n"));
        escrito.close();
        if (formato.isEmpty())
            QVERIFY(QFile::remove(arquivo_formato));
        else if (formato != "5\n")
            grava_arquivo(arquivo_formato, formato);

        if (caso == u"linha tirada") {
            linhas.remove(0, linhas.indexOf('\n') + 1);
            grava_arquivo(lista, linhas);
        } else if (caso == u"cortados") {
            QVERIFY(QFile::resize(fatos, QFileInfo(fatos).size() / 2));
        } else if (caso == u"antigos") {
            // What the earlier version wrote: each file's facts, checksum and escaped name.
            QByteArray antigos("# tamanho modificação(ns) alteração(ns) inode dispositivo sha256 caminho\n");
            for (const QByteArray& linha : linhas.split('\n')) {
                if (linha.isEmpty())
                    continue;
                const QByteArray sem_marca = linha.startsWith('\\') ? linha.mid(1) : linha;
                const QByteArray escapado = sem_marca.mid(66);
                QByteArray caminho = escapado;
                caminho.replace("\\n", "\n").replace("\\\\", "\\");
                struct stat info {};
                QCOMPARE(::stat(nome(fonte + u'/' + QString::fromUtf8(caminho)).constData(), &info), 0);
                antigos +=
                    QByteArray::number(qint64(info.st_size)) + ' ' +
                    QByteArray::number(qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec) +
                    ' ' +
                    QByteArray::number(qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec) +
                    ' ' + QByteArray::number(quint64(info.st_ino)) + ' ' +
                    QByteArray::number(quint64(info.st_dev)) + ' ' + sem_marca.left(64) + ' ' + escapado +
                    '\n';
            }
            QVERIFY(QFile::remove(fatos));
            grava_arquivo(registros("05.03.2021") + QStringLiteral("/fatos"), antigos);
        }

        Copia saida;
        copia_completa("06.03.2021", saida);
        QCOMPARE(saida.resultado.totals.files_linked, liga ? std::uint64_t(arquivos) : std::uint64_t{0});
        QVERIFY(sha256sum_confere("06.03.2021"));
    }

    // Each line of the compact facts is told from the line before: any facts come back as they
    // were, times before 1970 and numbers that wrap around included, and a line whose name check
    // belongs to another file is refused.
    void fatos_compactos_de_ida_e_volta_data() {
        QTest::addColumn<qint64>("modificacao");
        QTest::addColumn<qint64>("alteracao");
        QTest::addColumn<quint64>("inode");
        QTest::addColumn<bool>("assentado");
        QTest::newRow("alteração igual à modificação")
            << qint64(1700000000123456789) << qint64(1700000000123456789) << quint64(5321271) << true;
        QTest::newRow("alteração à parte")
            << qint64(1700000000123456789) << qint64(1765000000000000001) << quint64(12) << true;
        QTest::newRow("antes de 1970, depois do maior inode")
            << qint64(-2208988800000000000) << qint64(INT64_MAX) << quint64(UINT64_MAX) << true;
        QTest::newRow("não assentado") << qint64(1) << qint64(2) << quint64(3) << false;
    }
    void fatos_compactos_de_ida_e_volta() {
        QFETCH(qint64, modificacao);
        QFETCH(qint64, alteracao);
        QFETCH(quint64, inode);
        QFETCH(bool, assentado);
        // Lines before and after the one of the row, so it is told from others and others from it.
        const platform::FileFacts antes{7, INT64_MIN + 5, -3, 1, 2049};
        const platform::FileFacts linha{4096, modificacao, alteracao, inode, 64768};
        const platform::FileFacts depois{0, 1700000000000000000, 1700000000000000000, 2, 2049};
        platform::CompactFactsEncoder codificador;
        const std::string textos[] = {codificador.Line("antes.dat", antes, true),
                                      codificador.Line("tabelas/a\\nb.dat", linha, assentado),
                                      codificador.Line("depois.dat", depois, true)};
        platform::CompactFactsDecoder leitor;
        const char* nomes[] = {"antes.dat", "tabelas/a\\nb.dat", "depois.dat"};
        const platform::FileFacts esperados[] = {antes, linha, depois};
        for (int i = 0; i < 3; ++i) {
            std::string_view texto = textos[i];
            QVERIFY(texto.ends_with('\n'));
            texto.remove_suffix(1);
            platform::FileFacts lidos{};
            bool lido_assentado = false;
            QVERIFY2(leitor.Parse(texto, nomes[i], lidos, lido_assentado), textos[i].c_str());
            QCOMPARE(lido_assentado, i != 1 || assentado);
            if (lido_assentado)
                QVERIFY2(lidos == esperados[i], textos[i].c_str());
        }
        platform::CompactFactsDecoder outro;
        platform::FileFacts lidos{};
        bool lido_assentado = false;
        std::string_view primeira = textos[0];
        primeira.remove_suffix(1);
        QVERIFY(!outro.Parse(primeira, "outro.dat", lidos, lido_assentado));
    }

    // A large file's pieces' checksums come back from their line whatever the file's length
    // against the pieces; a line whose checksums do not cover its size, or are not hexadecimal,
    // is refused, as the end of a file cut short would be.
    void somas_dos_pedacos_de_ida_e_volta_data() {
        QTest::addColumn<quint64>("tamanho");
        QTest::newRow("vazio") << quint64(0);
        QTest::newRow("um byte") << quint64(1);
        QTest::newRow("um pedaço exato") << quint64(platform::kPieceSpan);
        QTest::newRow("três pedaços e um byte") << quint64(3 * platform::kPieceSpan + 1);
    }
    void somas_dos_pedacos_de_ida_e_volta() {
        QFETCH(quint64, tamanho);
        platform::PieceSums somas;
        somas.size = tamanho;
        somas.modified = -2208988800000000000;
        for (std::size_t i = 0; i < platform::PieceSums::PiecesIn(tamanho); ++i)
            somas.sums.push_back(platform::SumOfPiece(&i, sizeof i));
        const std::string linha = platform::PieceSumsLine("tabelas/a b\\nc.db", somas);
        QVERIFY(linha.ends_with("  tabelas/a b\\nc.db\n"));
        std::string_view texto = linha;
        texto.remove_suffix(1);
        platform::PieceSums lidas;
        std::string_view nome;
        QVERIFY2(platform::ParsePieceSumsLine(texto, lidas, nome), linha.c_str());
        QCOMPARE(nome, std::string_view("tabelas/a b\\nc.db"));
        QCOMPARE(lidas.size, somas.size);
        QCOMPARE(lidas.modified, somas.modified);
        QVERIFY(lidas.sums == somas.sums);

        // A checksum short of the size (one fewer, or a size a piece longer), or a digit that is not one.
        std::vector<std::string> erradas;
        platform::PieceSums outras = somas;
        outras.size += platform::kPieceSpan;
        erradas.push_back(platform::PieceSumsLine("t.db", outras));
        if (!somas.sums.empty()) {
            outras = somas;
            outras.sums.pop_back();
            erradas.push_back(platform::PieceSumsLine("t.db", outras));
            std::string invalida = platform::PieceSumsLine("t.db", somas);
            invalida[invalida.find(' ', invalida.find(' ') + 1) + 1] = 'g';
            erradas.push_back(invalida);
        }
        for (std::string& errada : erradas) {
            errada.pop_back();
            QVERIFY2(!platform::ParsePieceSumsLine(errada, lidas, nome), errada.c_str());
        }
    }

    // The day's earlier records cannot be replaced once the new backup has the name: the failure
    // names the backup that holds the name, never the staging folder it left, and the next backup
    // puts the records in order.
    void registros_do_dia_que_nao_saem() {
        copia_completa("05.03.2021");
        grava_arquivo(fonte + QStringLiteral("/alvo.dat"), QByteArray("versão 2"), 1700000100);
        OperacoesComFalhas operacoes;
        operacoes.ao_remover_pasta = [](const std::string& nome_pasta) {
            if (nome_pasta == "05.03.2021")
                falha_do_sistema(EBUSY);
        };
        std::atomic<bool> cancelar{false};
        Copia saida;
        copia(saida, "05.03.2021", operacoes, cancelar);
        QCOMPARE(saida.erro,
                 QStringLiteral("A cópia foi gravada como «%1», mas a lista de checksums dela não: "
                                "o arquivo ou o disco está em uso. Faça o backup de novo.")
                     .arg(dia("05.03.2021")));
        QCOMPARE(diferencas(fonte, dia("05.03.2021")), QStringList());

        copia_completa("05.03.2021");
        QVERIFY(sha256sum_confere("05.03.2021"));
        QCOMPARE(diferencas(fonte, dia("05.03.2021")), QStringList());
    }

    // A file written to while it is copied is copied again; one that never stops changing keeps
    // its last copy, is listed, and is copied again by the next backup.
    void arquivo_alterado_durante_a_copia_data() {
        QTest::addColumn<bool>("sempre");
        QTest::newRow("alterado uma vez") << false;
        QTest::newRow("alterado sem parar") << true;
    }
    void arquivo_alterado_durante_a_copia() {
        QFETCH(bool, sempre);
        // Only the file that changes, so that every piece written is one of its pieces.
        for (const char* outro : {"/alvo.dat", "/fixo.dat", "/atalho", "/tabelas/clientes.dat"})
            QFile::remove(fonte + QString::fromLatin1(outro));
        const QString crescente = fonte + QStringLiteral("/tabelas/grande.bin");
        OperacoesComFalhas operacoes;
        std::atomic<int> alteracoes{0};
        operacoes.ao_copiar = [&](std::uint64_t) {
            if (!sempre && alteracoes > 0)
                return;
            ++alteracoes;
            QFile arquivo(crescente);
            if (arquivo.open(QIODevice::Append))
                arquivo.write("mais um registro\n");
        };
        std::atomic<bool> cancelar{false};
        Copia saida;
        copia(saida, "05.03.2021", operacoes, cancelar);
        QCOMPARE(saida.erro, QString());
        QCOMPARE(saida.resultado.outcome, CopyOutcome::Complete);
        QStringList listados;
        for (const auto& item : saida.resultado.changed)
            listados << QString::fromStdString(item.path.string() + ": " + item.reason);
        if (!sempre) {
            QCOMPARE(listados, QStringList());
            QCOMPARE(diferencas(fonte, dia("05.03.2021")), QStringList());
            QVERIFY(sha256sum_confere("05.03.2021"));
            return;
        }
        QCOMPARE(listados, QStringList{QStringLiteral("tabelas/grande.bin: copiado enquanto era alterado")});
        copia_completa("06.03.2021");
        QVERIFY(inode(dia("06.03.2021") + QStringLiteral("/tabelas/grande.bin")) !=
                inode(dia("05.03.2021") + QStringLiteral("/tabelas/grande.bin")));
    }

    // A disk without hard links gets full copies, with no question and no error.
    void destino_sem_links_fisicos() {
        OperacoesComFalhas operacoes;
        operacoes.ao_sondar = [](platform::DestinationTraits& tracos) { tracos.hard_links = false; };
        std::atomic<bool> cancelar{false};
        for (const char* data : {"05.03.2021", "06.03.2021"}) {
            Copia saida;
            copia(saida, data, operacoes, cancelar);
            QCOMPARE(saida.erro, QString());
            QCOMPARE(saida.resultado.outcome, CopyOutcome::Complete);
            QCOMPARE(saida.progresso.files_linked.load(), std::uint64_t(0));
            QVERIFY(sha256sum_confere(data));
        }
        QVERIFY(inode(dia("06.03.2021") + QStringLiteral("/fixo.dat")) !=
                inode(dia("05.03.2021") + QStringLiteral("/fixo.dat")));
    }
};

QTEST_GUILESS_MAIN(TesteCopiaInstantaneos)
#include "test_copia_instantaneos.moc"
