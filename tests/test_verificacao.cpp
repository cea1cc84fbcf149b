#include "apoio/arvore.h"
#include "apoio/disco_de_teste.h"
#include "apoio/operacoes_com_falhas.h"
#include "store/backup_store.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Reading a backup back against its checksum list: a clean one passes, and each kind of damage is
// named by its path.
class TesteVerificacao : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> area;
    QString fonte;
    QString pasta;

    QString dia() const { return pasta + QStringLiteral("/05.03.2021"); }

    // The day's backup of the data folder as it stands.
    void faz_backup() {
        OperacoesComFalhas operacoes;
        RespostasProntas perguntas;
        std::atomic<bool> cancelar{false};
        Copia saida;
        copia_pasta(saida, fonte, dia(), operacoes, perguntas, cancelar);
        QCOMPARE(saida.erro, QString());
    }

    platform::VerificationResult verifica() {
        platform::VerificationProgress progresso;
        const std::atomic<bool> cancelar{false};
        return platform::BackupStore(pasta.toStdString()).Verify("05.03.2021", progresso, cancelar);
    }

    // As another user, whom the file's permissions stop (the superuser reads everything): the
    // verification runs in a child process that reports how many files it could not read.
    int ilegiveis_para_outro_usuario() {
        int canal[2];
        if (::pipe(canal) != 0)
            return -1;
        const pid_t filho = ::fork();
        if (filho == 0) {
            ::close(canal[0]);
            int contados = -1;
            if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
                try {
                    contados = static_cast<int>(verifica().unreadable.size());
                } catch (...) {
                }
            }
            [[maybe_unused]] const auto escrito = ::write(canal[1], &contados, sizeof contados);
            ::_exit(0);
        }
        ::close(canal[1]);
        int contados = -1;
        [[maybe_unused]] const auto lido = ::read(canal[0], &contados, sizeof contados);
        ::close(canal[0]);
        ::waitpid(filho, nullptr, 0);
        return contados;
    }

private Q_SLOTS:
    // A path longer than the system's limit is beyond QTemporaryDir's own removal.
    void cleanup() { QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), area->path()}); }

    void init() {
        area = std::make_unique<QTemporaryDir>();
        fonte = area->filePath(QStringLiteral("dados"));
        pasta = area->filePath(QStringLiteral("backup"));
        grava_arquivo(fonte + QStringLiteral("/a.dat"), QByteArray("conteúdo a"));
        grava_arquivo(fonte + QStringLiteral("/tabelas/b.dat"), QByteArray(300000, 'b'));
        grava_arquivo(fonte + QStringLiteral("/tabelas/nome\ncom linha.dat"), QByteArray("c"));
        QVERIFY(QFile::link(QStringLiteral("b.dat"), fonte + QStringLiteral("/tabelas/atalho")));
        faz_backup();
    }

    void backup_intacto_confere() {
        const auto resultado = verifica();
        QVERIFY(resultado.Clean());
    }

    // The progress knows the backup's size from its history line, so its bar can follow bytes;
    // a line of another backup of the same name (one a same-day run replaced) is not taken.
    void tamanho_do_backup_pelo_historico_data() {
        QTest::addColumn<bool>("desta_copia");
        QTest::newRow("linha deste backup") << true;
        QTest::newRow("linha de outro backup do dia") << false;
    }
    void tamanho_do_backup_pelo_historico() {
        QFETCH(bool, desta_copia);
        platform::JournalEntry linha;
        linha.outcome = platform::JournalOutcome::Complete;
        linha.folder = dia().toStdString();
        linha.bytes_copied = 1000;
        linha.bytes_linked = 234;
        {
            platform::BackupStoreView vista(pasta.toStdString());
            linha.backup_id = vista.BackupId("05.03.2021") + (desta_copia ? 0 : 1);
            vista.Append(linha);
        }
        platform::VerificationProgress progresso;
        const std::atomic<bool> cancelar{false};
        QVERIFY(platform::BackupStore(pasta.toStdString()).Verify("05.03.2021", progresso, cancelar).Clean());
        QCOMPARE(progresso.bytes_total.load(), std::uint64_t{desta_copia ? 1234u : 0u});
    }

    void cada_dano_pelo_nome_data() {
        QTest::addColumn<QString>("dano");
        QTest::addColumn<QString>("lista");
        QTest::addColumn<QString>("arquivo");
        QTest::newRow("um byte trocado")
            << QStringLiteral("troca") << QStringLiteral("alterados") << QStringLiteral("tabelas/b.dat");
        QTest::newRow("arquivo apagado")
            << QStringLiteral("apaga") << QStringLiteral("faltando") << QStringLiteral("a.dat");
        QTest::newRow("arquivo a mais")
            << QStringLiteral("acrescenta") << QStringLiteral("a mais") << QStringLiteral("tabelas/novo.dat");
        QTest::newRow("nome com quebra de linha trocado")
            << QStringLiteral("troca") << QStringLiteral("alterados")
            << QStringLiteral("tabelas/nome\ncom linha.dat");
        // Links are held to the targets the records keep: one planted, re-pointed or removed.
        QTest::newRow("atalho plantado")
            << QStringLiteral("planta") << QStringLiteral("a mais") << QStringLiteral("tabelas/etc");
        QTest::newRow("atalho redirecionado") << QStringLiteral("redireciona") << QStringLiteral("alterados")
                                              << QStringLiteral("tabelas/atalho");
        QTest::newRow("atalho apagado")
            << QStringLiteral("apaga") << QStringLiteral("faltando") << QStringLiteral("tabelas/atalho");
    }
    void cada_dano_pelo_nome() {
        QFETCH(QString, dano);
        QFETCH(QString, lista);
        QFETCH(QString, arquivo);
        const QString caminho = dia() + u'/' + arquivo;
        if (dano == u"troca") {
            QFile alvo(caminho);
            QVERIFY(alvo.open(QIODevice::ReadWrite));
            alvo.seek(0);
            const char primeiro = alvo.read(1).at(0);
            alvo.seek(0);
            alvo.write(QByteArray(1, static_cast<char>(primeiro ^ 1)));
        } else if (dano == u"apaga") {
            QVERIFY(QFile::remove(caminho));
        } else if (dano == u"planta") {
            QVERIFY(QFile::link(QStringLiteral("/etc"), caminho));
        } else if (dano == u"redireciona") {
            QVERIFY(QFile::remove(caminho));
            QVERIFY(QFile::link(QStringLiteral("/etc/shadow"), caminho));
        } else {
            grava_arquivo(caminho, QByteArray("intruso"));
        }
        const auto resultado = verifica();
        const std::vector<std::string>& nomes = lista == u"alterados"  ? resultado.changed
                                                : lista == u"faltando" ? resultado.missing
                                                                       : resultado.extra;
        QCOMPARE(nomes, std::vector<std::string>{arquivo.toStdString()});
        QCOMPARE(resultado.changed.size() + resultado.missing.size() + resultado.extra.size(),
                 std::size_t{1});
        QVERIFY(resultado.unreadable.empty());
    }

    // A second line for a file that disagrees with the first (someone appended their own checksum
    // for a forged copy) leaves nothing to check that file against: the list is refused.
    void lista_com_duas_linhas_para_um_arquivo() {
        QFile lista(pasta + QStringLiteral("/.gerenciador-backup/05.03.2021/SHA256SUMS"));
        QVERIFY(lista.open(QIODevice::Append));
        lista.write(QByteArray(64, 'f') + "  a.dat\n");
        lista.close();
        try {
            verifica();
            QFAIL("a lista deveria ser recusada");
        } catch (const platform::BackupError& recusa) {
            QVERIFY2(QString::fromUtf8(recusa.what())
                         .contains(QStringLiteral("tem duas linhas diferentes para «a.dat»")),
                     recusa.what());
        }
    }

    // Many files, read by several threads in batches: every damage is found, each once, whichever
    // batch and folder it is in, and the figures count every file read.
    void muitos_arquivos_lidos_juntos() {
        for (int pasta_numero = 0; pasta_numero < 5; ++pasta_numero)
            for (int arquivo = 0; arquivo < 300; ++arquivo)
                grava_arquivo(
                    fonte + QStringLiteral("/p%1/f%2.dat").arg(pasta_numero).arg(arquivo, 3, 10, QChar(u'0')),
                    QByteArray(100 + arquivo, char('a' + pasta_numero)));
        faz_backup();
        const std::vector<std::string> trocados{"p0/f000.dat", "p1/f150.dat", "p2/f299.dat", "p4/f063.dat",
                                                "p4/f064.dat"};
        for (const auto& trocado : trocados)
            grava_arquivo(dia() + u'/' + QString::fromStdString(trocado), QByteArray("outro conteúdo"));
        const std::vector<std::string> apagados{"p1/f000.dat", "p3/f128.dat"};
        for (const auto& apagado : apagados)
            QVERIFY(QFile::remove(dia() + u'/' + QString::fromStdString(apagado)));
        grava_arquivo(dia() + QStringLiteral("/p2/intruso.dat"), QByteArray("x"));

        platform::VerificationProgress progresso;
        const std::atomic<bool> cancelar{false};
        const auto resultado =
            platform::BackupStore(pasta.toStdString()).Verify("05.03.2021", progresso, cancelar);
        QCOMPARE(resultado.changed, trocados);
        QCOMPARE(resultado.missing, apagados);
        QCOMPARE(resultado.extra, std::vector<std::string>{"p2/intruso.dat"});
        QVERIFY(resultado.unreadable.empty());
        QCOMPARE(progresso.files_done.load(), progresso.files_total.load() - apagados.size());
    }

    // A path beyond the system's limit is read folder by folder, as the copy wrote it: clean, and
    // a changed byte at the bottom is found.
    void caminho_longo() {
        const QStringList nomes = cria_caminho_longo(fonte, 5000, QByteArray("no fundo"));
        faz_backup();
        auto resultado = verifica();
        QVERIFY2(resultado.Clean(),
                 resultado.unreadable.empty() ? "" : resultado.unreadable[0].reason.c_str());

        const int pasta_do_fundo = [&] {
            int aberta = ::open(QFile::encodeName(dia()).constData(), O_RDONLY | O_DIRECTORY);
            for (const QString& nome_pasta : nomes.mid(0, nomes.size() - 1)) {
                const int dentro =
                    ::openat(aberta, QFile::encodeName(nome_pasta).constData(), O_RDONLY | O_DIRECTORY);
                ::close(aberta);
                aberta = dentro;
            }
            return aberta;
        }();
        QVERIFY(pasta_do_fundo >= 0);
        const int arquivo = ::openat(pasta_do_fundo, QFile::encodeName(nomes.last()).constData(), O_WRONLY);
        ::close(pasta_do_fundo);
        QVERIFY(arquivo >= 0);
        QCOMPARE(::pwrite(arquivo, "N", 1, 0), ssize_t(1));
        ::close(arquivo);
        resultado = verifica();
        QCOMPARE(resultado.changed.size(), std::size_t{1});
        QVERIFY(resultado.unreadable.empty());
    }

    // A checksum list someone replaced by a pipe or a link is refused at once, never waited on or
    // followed.
    void lista_de_checksums_plantada_data() {
        QTest::addColumn<bool>("pipe");
        QTest::newRow("pipe") << true;
        QTest::newRow("atalho") << false;
    }
    void lista_de_checksums_plantada() {
        QFETCH(bool, pipe);
        const QString lista = pasta + QStringLiteral("/.gerenciador-backup/05.03.2021/SHA256SUMS");
        const QString copia_da_lista = area->filePath(QStringLiteral("outra_lista"));
        QVERIFY(QFile::rename(lista, copia_da_lista));
        if (pipe)
            QCOMPARE(::mkfifo(QFile::encodeName(lista).constData(), 0666), 0);
        else
            QVERIFY(QFile::link(copia_da_lista, lista));
        try {
            verifica();
            QFAIL("a verificação deveria ser recusada");
        } catch (const platform::BackupError& erro) {
            QVERIFY2(
                QString::fromUtf8(erro.what())
                    .startsWith(QStringLiteral("A lista de checksums «%1» não pode ser lida: ").arg(lista)),
                erro.what());
        }
    }

    void arquivo_ilegivel() {
        const QString caminho = dia() + QStringLiteral("/tabelas/b.dat");
        QVERIFY(::chmod(caminho.toLocal8Bit().constData(), 0) == 0);
        if (::geteuid() != 0) {
            const auto resultado = verifica();
            QCOMPARE(resultado.unreadable.size(), std::size_t{1});
            QCOMPARE(resultado.unreadable[0].path.string(), std::string("tabelas/b.dat"));
            return;
        }
        for (const QString& acima : {area->path(), pasta})
            QVERIFY(::chmod(acima.toLocal8Bit().constData(), 0755) == 0);
        // The other user is of the destination's group, which alone may open its lock.
        QVERIFY(::chown((pasta + QStringLiteral("/.gerenciador-backup/trava")).toLocal8Bit().constData(), 0,
                        65534) == 0);
        QCOMPARE(ilegiveis_para_outro_usuario(), 1);
    }

    void backup_inexistente() {
        platform::VerificationProgress progresso;
        const std::atomic<bool> cancelar{false};
        QVERIFY_THROWS_EXCEPTION(
            platform::BackupError,
            platform::BackupStore(pasta.toStdString()).Verify("06.03.2021", progresso, cancelar));
    }

    // A byte changed on the disk beneath a file whose pages are in the cache (a disk that went
    // bad after the backup was read once): the verification reads the disk, not the cache.
    void le_o_disco_e_nao_o_cache() {
        DiscoDeTeste disco(DiscoDeTeste::Tipo::Ext4, 32);
        if (!disco.montado())
            QSKIP(qPrintable(disco.motivo()));
        const QString destino = disco.pasta() + QStringLiteral("/backup");
        OperacoesComFalhas operacoes;
        RespostasProntas perguntas;
        std::atomic<bool> cancelar{false};
        Copia saida;
        copia_pasta(saida, fonte, destino + QStringLiteral("/05.03.2021"), operacoes, perguntas, cancelar);
        QCOMPARE(saida.erro, QString());
        const QString arquivo = destino + QStringLiteral("/05.03.2021/tabelas/b.dat");

        // Where the file's first byte lies on the disk.
        const int aberto = ::open(QFile::encodeName(arquivo).constData(), O_RDONLY);
        QVERIFY(aberto >= 0);
        alignas(fiemap) char espaco[sizeof(fiemap) + sizeof(fiemap_extent)] = {};
        auto* mapa = reinterpret_cast<fiemap*>(espaco);
        mapa->fm_length = ~0ULL;
        mapa->fm_flags = FIEMAP_FLAG_SYNC;
        mapa->fm_extent_count = 1;
        QVERIFY(::ioctl(aberto, FS_IOC_FIEMAP, mapa) == 0);
        QCOMPARE(mapa->fm_mapped_extents, 1u);
        char lido = 0;
        QCOMPARE(::pread(aberto, &lido, 1, 0), ssize_t{1}); // the cache now holds the page

        QFile imagem(disco.imagem());
        QVERIFY(imagem.open(QIODevice::ReadWrite));
        QVERIFY(imagem.seek(static_cast<qint64>(mapa->fm_extents[0].fe_physical)));
        QCOMPARE(imagem.write("X", 1), qint64{1});
        QVERIFY(imagem.flush());
        QVERIFY(::fsync(imagem.handle()) == 0);
        // Still the old byte through the cache: only the disk has the change.
        QCOMPARE(::pread(aberto, &lido, 1, 0), ssize_t{1});
        ::close(aberto);
        QCOMPARE(lido, 'b');

        platform::VerificationProgress progresso;
        const auto resultado =
            platform::BackupStore(destino.toStdString()).Verify("05.03.2021", progresso, cancelar);
        QCOMPARE(resultado.changed, std::vector<std::string>{"tabelas/b.dat"});
    }

    // Cancelled: it stops before the next file and reports nothing as missing or changed.
    void cancelada() {
        platform::VerificationProgress progresso;
        const std::atomic<bool> cancelar{true};
        const auto resultado =
            platform::BackupStore(pasta.toStdString()).Verify("05.03.2021", progresso, cancelar);
        QVERIFY(resultado.cancelled);
        QVERIFY(!resultado.Clean());
        QVERIFY(resultado.missing.empty() && resultado.changed.empty() && resultado.extra.empty());
        QCOMPARE(progresso.files_done.load(), std::uint64_t{0});
    }

    // A backup or a removal of old backups under way there holds the destination: the
    // verification does not read under it, and says who holds it.
    void destino_ocupado() {
        const platform::BackupStore outra(pasta.toStdString());
        platform::VerificationProgress progresso;
        const std::atomic<bool> cancelar{false};
        try {
            platform::BackupStore(pasta.toStdString()).Verify("05.03.2021", progresso, cancelar);
            QFAIL("a verificação leu o backup com o destino ocupado");
        } catch (const platform::BackupError& erro) {
            QVERIFY2(QString::fromUtf8(erro.what()).contains(QStringLiteral("processo %1").arg(::getpid())),
                     erro.what());
        }
        QCOMPARE(progresso.files_done.load(), std::uint64_t{0});
    }
};

QTEST_GUILESS_MAIN(TesteVerificacao)
#include "test_verificacao.moc"
