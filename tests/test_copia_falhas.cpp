/*
 * Exercises the folder copy against injected faults and real permission limits, then checks the
 * reported outcome, the listed items, the error text and what is left on disk. Before each test or
 * table row, init() builds a small data folder in a temporary area. Most tests run the copy in
 * this process through an OperacoesComFalhas, whose hooks alter a result or fail a call at a
 * chosen moment. Tests that need another account, or a second backup at the same time, start a
 * helper program instead. Throughout, finished backups sit at destino() and unfinished ones at
 * preparo().
 */
#include "apoio/arvore.h"
#include "apoio/operacoes_com_falhas.h"
#include "copy/folder_copy.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <grp.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using platform::CopyOutcome;
using platform::DestinationTraits;
using platform::FileErrorAnswer;

// Lets the enum be a column type in the test tables. The macro has to stay at global scope,
// outside the anonymous namespace.
Q_DECLARE_METATYPE(platform::CopyOutcome)

namespace {

// Gives the bytes the POSIX calls need. The temporary lives until the end of the full expression,
// so constData() may be used inside the call but not kept after it.
QByteArray nome(const QString& caminho) { return QFile::encodeName(caminho); }

// These reasons are compared character for character with what the copy reports, so rewording a
// message in the copy means changing it here too.
const QString colisao = QStringLiteral(
    "outro arquivo com o mesmo nome, diferente só em maiúsculas/minúsculas, já existe neste disco");
const QString removido = QStringLiteral("removido da pasta de dados durante a cópia");
const QString sem_especiais = QStringLiteral(
    "as permissões especiais (setuid, setgid, sticky) não foram mantidas: o disco de destino não as aceita");

// Everything the copy listed, as "path: reason".
// The path of an open file, as the system names it.
QString caminho_aberto(int arquivo) {
    // Each entry in /proc/self/fd is a symbolic link to the open file, so this works only on Linux
    // with /proc mounted. It lets a read hook that receives just a descriptor tell which file is
    // being read.
    return QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(arquivo));
}

// Merges the three lists of the result into one, so a row of the table does not tell which list an
// item came from; the outcome column does part of that job.
QStringList listados(const platform::CopyResult& resultado) {
    QStringList linhas;
    // The loop goes over pointers, so the lists themselves are not copied.
    for (const auto* lista : {&resultado.skipped, &resultado.not_copied, &resultado.notes})
        for (const auto& item : *lista)
            linhas << QString::fromStdString(item.path.string() + ": " + item.reason);
    // Sorting makes the comparison independent of the order in which items were reported. Expected
    // lists must be written in this order, by character code: capitals come before small letters,
    // and "temporaria/t1.tmp" before "temporaria:" because '/' (0x2F) is lower than ':' (0x3A).
    linhas.sort();
    return linhas;
}

} // namespace

// What the copy does when the data folder changes under it or the destination cannot hold what
// it holds: each case ends in an exact backup, a copy that says what it lacks, or one clear stop.
// Never in a complete-looking backup that differs from the data folder.
class TesteCopiaFalhas : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> area;
    // Path of the data folder, without a trailing slash. Like the area that holds it, it is
    // renewed for every row, so nothing one row does to the files reaches the next.
    QString fonte;

    // Nothing in init() makes the "backup" folder, so an ordinary run also tests that the copy
    // creates the parents of its destination.
    QString destino() const { return area->filePath(QStringLiteral("backup/05.03.2021")); }
    // The staging folder, beside the destination: "05.03.2021.incompleto" for "05.03.2021". The
    // tests take its presence without destino() as the sign of an unfinished backup.
    QString preparo() const { return destino() + QStringLiteral(".incompleto"); }

    // A backup of the data folder to `para` in a process of its own; `operador`: run as another
    // account (uid and gid 65534, in no other group), whom the permissions stop where they stop
    // an operator.
    void copia_em_processo(QProcess& processo, const QString& para, bool operador) {
        // The helper takes the source, the destination and a mode, in that order.
        QStringList argumentos{fonte, para, QStringLiteral("normal")};
        QString programa = QStringLiteral(GB_COPIA_EM_PROCESSO);
        // The helper's own command line goes behind setpriv's options: setpriv --reuid=65534
        // --regid=65534 --clear-groups programa fonte para normal. Changing the account takes the
        // superuser's rights, so callers skip the test without them.
        if (operador) {
            argumentos = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                     QStringLiteral("--clear-groups"), programa} +
                         argumentos;
            programa = QStringLiteral("setpriv");
            // The capital X adds search permission to folders without making plain data files
            // executable. Only the data folder is opened up: the temporary area above it is
            // private to its owner, so callers must chmod it to 0755 or the other account cannot
            // reach anything inside.
            QVERIFY(QProcess::execute(QStringLiteral("chmod"),
                                      {QStringLiteral("-R"), QStringLiteral("a+rX"), fonte}) == 0);
        }
        processo.start(programa, argumentos);
        QVERIFY(processo.waitForFinished(30000));
    }

    // Null when the system has no such group. The result points to storage that a later group
    // lookup may overwrite, so it is used at once and not kept.
    static const group* grupo_dos_operadores() { return ::getgrnam(GB_GRUPO_OPERADORES); }

    void copia(Copia& saida, platform::FileOperations& operacoes, platform::CopyQuestions& perguntas,
               std::atomic<bool>& cancelar) {
        // The source and destination are the same in every in-process test; only the faults, the
        // answers and the cancel flag vary. A stop comes back as text in saida.erro, any other
        // ending as saida.resultado.outcome.
        copia_pasta(saida, fonte, destino(), operacoes, perguntas, cancelar);
    }

    void copia(Copia& saida, platform::FileOperations& operacoes, platform::CopyQuestions& perguntas) {
        // For tests that do not cancel: the flag stays false for the whole copy.
        std::atomic<bool> cancelar{false};
        copia(saida, operacoes, perguntas, cancelar);
    }

    // Makes the data folder of one case of the table and the faults it meets.
    void prepara(const QString& caso, OperacoesComFalhas& operacoes) {
        // Serves only while this function runs. The hooks below run later, during the copy, so
        // they capture finished paths by value and not this lambda, which refers to local state.
        const auto em = [&](const char* relativo) { return fonte + u'/' + QString::fromUtf8(relativo); };
        if (caso == u"maiúsculas") {
            // The hook runs on the traits found by probing and overrides one of them, so an
            // ordinary Linux disk stands in for one that ignores case. The disk must really tell
            // case apart, or the pairs below could not exist side by side in the data folder.
            operacoes.ao_sondar = [](DestinationTraits& tracos) {
                tracos.folds_case = DestinationTraits::CaseFolding::Unicode;
            };
            // Collides with the Readme.txt that init() wrote.
            grava_arquivo(em("readme.txt"), QByteArray("minúsculas"));
            grava_arquivo(em("Dir/a.dat"), QByteArray("a"));
            grava_arquivo(em("dir/b.dat"), QByteArray("b"));
            // This pair collides only if the folding covers letters outside ASCII: Ç with ç and Ã
            // with ã.
            grava_arquivo(em("AÇÃO.txt"), QByteArray("maiúsculas"));
            grava_arquivo(em("Ação.txt"), QByteArray("misturadas"));
        } else if (caso == u"caracteres") {
            operacoes.ao_sondar = [](DestinationTraits& tracos) {
                // Three refused characters: the colon, the question mark and the control byte 1.
                // The first two are named in the reported reason, the last is reported as a
                // control character.
                tracos.refused_characters = QByteArray(":?\x01").toStdString();
            };
            grava_arquivo(em("a:b.txt"), QByteArray("dois pontos"));
            grava_arquivo(em("pergunta?.txt"), QByteArray("interrogação"));
            grava_arquivo(em("x:y/dentro.txt"), QByteArray("numa pasta de nome recusado"));
            grava_arquivo(em("controle\x01.txt"), QByteArray("caractere de controle"));
        } else if (caso == u"sem atalhos") {
            operacoes.ao_sondar = [](DestinationTraits& tracos) { tracos.symlinks = false; };
            // A relative target, resolved from the folder that holds the link.
            QCOMPARE(::symlink("Readme.txt", nome(em("atalho")).constData()), 0);
        } else if (caso == u"especiais") {
            operacoes.ao_sondar = [](DestinationTraits& tracos) { tracos.special_bits = false; };
            // Writing the file also makes its folder. The setgid bit then goes on the folder
            // (02750) and the setuid bit on a file (04755), so both kinds of entry are covered.
            grava_arquivo(em("grupo/dentro.dat"), QByteArray("d"));
            ::chmod(nome(em("grupo")).constData(), 02750);
            grava_arquivo(em("programa"), QByteArray("#!/bin/sh\n"));
            ::chmod(nome(em("programa")).constData(), 04755);
        } else if (caso == u"sobras") {
            // A run killed at 60 %: a truncated piece of a large file, a file no longer in the data
            // folder, an old read-only version, a read-only folder, a folder where a file goes and
            // a link where a file goes.
            grava_arquivo(preparo() + QStringLiteral("/dados/grande.bin"), QByteArray(3 << 20, 'g'));
            grava_arquivo(preparo() + QStringLiteral("/dados/vendas.dat"), QByteArray("versão velha"));
            ::chmod(nome(preparo() + QStringLiteral("/dados/vendas.dat")).constData(), 0400);
            // Writing "estorvo" makes clientes.dat a folder, where the data folder has a plain
            // file of that name.
            grava_arquivo(preparo() + QStringLiteral("/dados/clientes.dat/estorvo"),
                          QByteArray("uma pasta no lugar"));
            grava_arquivo(preparo() + QStringLiteral("/apagado_depois.dat"), QByteArray("não existe mais"));
            // With mode 0500 the folder has no write bit, so an account other than the superuser
            // cannot remove x.dat until the folder gets that bit back.
            grava_arquivo(preparo() + QStringLiteral("/trancada/x.dat"), QByteArray("x"));
            ::chmod(nome(preparo() + QStringLiteral("/trancada")).constData(), 0500);
            // Opening this name for writing would follow the link out of the backup, so the link
            // itself has to be replaced by a plain file holding "leia".
            QCOMPARE(::symlink("/etc/passwd", nome(preparo() + QStringLiteral("/Readme.txt")).constData()),
                     0);
        } else if (caso == u"vira pipe") {
            // The swap happens when the copy is about to open the file, after the scan saw a plain
            // one. Opening a pipe for reading normally blocks until a writer comes, so a copy that
            // took the scan's word could hang here.
            operacoes.ao_abrir_origem = [arquivo =
                                             em("dados/clientes.dat")](const std::string& nome_arquivo) {
                if (nome_arquivo == "clientes.dat" && QFile::remove(arquivo))
                    ::mkfifo(nome(arquivo).constData(), 0600);
            };
        } else if (caso == u"arquivo removido") {
            // Removed after the scan counted it but before it is opened, the moment when a live
            // data folder can surprise the copy.
            operacoes.ao_abrir_origem = [arquivo = em("dados/vendas.dat")](const std::string& nome_arquivo) {
                if (nome_arquivo == "vendas.dat")
                    QFile::remove(arquivo);
            };
        } else if (caso == u"pasta removida") {
            grava_arquivo(em("temporaria/t1.tmp"), QByteArray("temporário"));
            // Takes away the file being opened and its folder too, so the copy meets both losses
            // and has to report both.
            operacoes.ao_abrir_origem = [pasta = em("temporaria")](const std::string& nome_arquivo) {
                if (nome_arquivo == "t1.tmp")
                    QDir(pasta).removeRecursively();
            };
        } else if (caso == u"erro de leitura no meio") {
            // The offset 4 << 20 is 4194304, or 4 MiB, inside the 9 MiB file. The fault strikes
            // only if a read begins exactly there, so this offset has to follow the size of the
            // copy's pieces.
            operacoes.ao_ler = [](int arquivo, std::uint64_t inicio) {
                if (inicio == 4 << 20 && caminho_aberto(arquivo).endsWith(u"/dados/grande.bin"))
                    falha_do_sistema(EIO);
            };
        } else if (caso == u"encolhe") {
            // Cut short the first time its second piece is read: the copy meets the file's end
            // halfway, and the file has changed since it was opened.
            operacoes.ao_ler = [cortado = std::make_shared<std::atomic<bool>>(false),
                                arquivo_dados = em("dados/grande.bin")](int arquivo, std::uint64_t inicio) {
                if (inicio == 4 << 20 && caminho_aberto(arquivo).endsWith(u"/dados/grande.bin") &&
                    !cortado->exchange(true))
                    grava_arquivo(arquivo_dados, QByteArray(5 << 20, 'e'));
            };
        } else if (caso == u"só leitura") {
            // The hook fires for each file created: calls one to three succeed, and from the
            // fourth on each fails with EROFS, as on a disk that turns read-only midway. The
            // counter is shared and atomic so that copies of the hook and parallel calls count
            // together.
            auto criados = std::make_shared<std::atomic<int>>(0);
            operacoes.ao_criar_destino = [criados](const std::string&) {
                if (++*criados > 3)
                    falha_do_sistema(EROFS);
            };
        } else if (caso == u"erros de gravação") {
            // Every creation fails, so the fault belongs to the disk and not to one file. The row
            // expects the copy to conclude that by itself.
            operacoes.ao_criar_destino = [](const std::string&) { falha_do_sistema(EIO); };
        } else if (caso == u"não se examina") {
            operacoes.ao_examinar = [](const std::string& nome_entrada) {
                if (nome_entrada == "vendas.dat")
                    falha_do_sistema(EACCES);
            };
        } else if (caso == u"não se lista") {
            // A folder of its own for the failed listing, so that the rest of "dados" still copies
            // and only this folder is reported.
            grava_arquivo(em("dados/antigos/2020.dat"), QByteArray("2020"));
            operacoes.ao_listar = [](const std::string& pasta) {
                if (pasta.ends_with("/antigos"))
                    falha_do_sistema(EIO);
            };
        } else if (caso == u"sem números de espaço") {
            operacoes.espaco_desconhecido = true;
        }
    }

private Q_SLOTS:
    void init() {
        // Replacing the pointer also deletes the previous area with its contents. Qt Test calls
        // init() before every test function and every row of its table.
        area = std::make_unique<QTemporaryDir>();
        fonte = area->filePath(QStringLiteral("dados_loja"));
        // The four files hold 4, 10, 300000 and 9437184 bytes. links_fisicos_mantidos() adds up
        // these sizes, so a change here must be made there too. The last file is large enough to
        // be read in several pieces, which the read hooks depend on.
        grava_arquivo(fonte + QStringLiteral("/Readme.txt"), QByteArray("leia"));
        grava_arquivo(fonte + QStringLiteral("/dados/clientes.dat"), QByteArray("cliente 1\n"));
        grava_arquivo(fonte + QStringLiteral("/dados/vendas.dat"), QByteArray(300000, 'v'));
        grava_arquivo(fonte + QStringLiteral("/dados/grande.bin"), QByteArray(9 << 20, 'G'));
    }

    // The first column must match a string in prepara() exactly: an unknown one sets up no fault,
    // and the row would run a plain copy. When the error pattern is filled in, falhas() checks
    // only the questions, the error and that no backup exists, so the other columns of that row
    // have no effect.
    void falhas_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<CopyOutcome>("resultado");
        QTest::addColumn<QStringList>("listados");
        QTest::addColumn<QStringList>("diferencas_esperadas"); // of a complete backup from the data folder
        QTest::addColumn<QString>("erro");                     // a pattern, when the copy stops
        QTest::addColumn<int>("perguntas");                    // at most

        // In each pair the name that comes first in byte order is kept and the other is listed:
        // "Readme.txt" stays and "readme.txt" is reported. A refused folder counts as one item, so
        // "dir" is listed but "dir/b.dat" is not.
        QTest::newRow("nomes que diferem só em maiúsculas, num disco que as ignora")
            << QStringLiteral("maiúsculas") << CopyOutcome::Incomplete
            << QStringList{QStringLiteral("Ação.txt: ") + colisao, QStringLiteral("dir: ") + colisao,
                           QStringLiteral("readme.txt: ") + colisao}
            << QStringList() << QString() << 0;
        // The folder "x:y" stands for its contents, so the file inside, whose own name is
        // acceptable, gets no line.
        QTest::newRow("caracteres que o disco recusa")
            << QStringLiteral("caracteres") << CopyOutcome::Incomplete
            << QStringList{QStringLiteral("a:b.txt: o disco de destino não aceita o caractere «:» em nomes"),
                           QStringLiteral(
                               "controle\x01.txt: o disco de destino não aceita caracteres de controle em "
                               "nomes"),
                           QStringLiteral(
                               "pergunta?.txt: o disco de destino não aceita o caractere «?» em nomes"),
                           QStringLiteral("x:y: o disco de destino não aceita o caractere «:» em nomes")}
            << QStringList() << QString() << 0;
        QTest::newRow("disco sem atalhos")
            << QStringLiteral("sem atalhos") << CopyOutcome::Incomplete
            << QStringList{QStringLiteral("atalho: o disco de destino não guarda atalhos")} << QStringList()
            << QString() << 0;
        // Losing only special bits still counts as a complete backup, with a note for each entry.
        // The differences give the data folder's mode first and the backup's second.
        QTest::newRow("setgid e setuid que o disco recusa")
            << QStringLiteral("especiais") << CopyOutcome::Complete
            << QStringList{QStringLiteral("grupo: ") + sem_especiais,
                           QStringLiteral("programa: ") + sem_especiais}
            << QStringList{QStringLiteral("grupo: permissões 2750 e 750"),
                           QStringLiteral("programa: permissões 4755 e 755")}
            << QString() << 0;
        QTest::newRow("sobras de uma cópia interrompida") << QStringLiteral("sobras") << CopyOutcome::Complete
                                                          << QStringList() << QStringList() << QString() << 0;
        QTest::newRow("arquivo trocado por um pipe depois da varredura")
            << QStringLiteral("vira pipe") << CopyOutcome::Complete
            << QStringList{QStringLiteral(
                   "dados/clientes.dat: deixou de ser um arquivo comum durante a cópia")}
            << QStringList() << QString() << 0;
        // What disappears from the data folder during the copy is listed, yet the backup is
        // complete, since it still matches the folder as it now is. What exists but could not be
        // copied makes it incomplete, as in the rows on read errors and refused names.
        QTest::newRow("arquivo removido durante a cópia")
            << QStringLiteral("arquivo removido") << CopyOutcome::Complete
            << QStringList{QStringLiteral("dados/vendas.dat: ") + removido} << QStringList() << QString()
            << 0;
        QTest::newRow("pasta removida durante a cópia")
            << QStringLiteral("pasta removida") << CopyOutcome::Complete
            << QStringList{QStringLiteral("temporaria/t1.tmp: ") + removido,
                           QStringLiteral("temporaria: ") + removido}
            << QStringList() << QString() << 0;
        // One question at most, answered with Skip: the file is given up, and the rest is copied.
        QTest::newRow("erro de leitura no meio de um arquivo grande")
            << QStringLiteral("erro de leitura no meio") << CopyOutcome::Incomplete
            << QStringList{QStringLiteral("dados/grande.bin: erro de leitura ou gravação no disco")}
            << QStringList() << QString() << 1;
        // Nothing listed and no differences means the backup must hold the new 5 MiB content, not
        // a mix of old and new pieces.
        QTest::newRow("arquivo grande que encolhe durante a cópia")
            << QStringLiteral("encolhe") << CopyOutcome::Complete << QStringList() << QStringList()
            << QString() << 0;
        // The ending shared by both stop messages. The temporary path varies, so [^»]* takes any
        // text up to the fixed last part; the dots are escaped because this is a pattern.
        const QString fica =
            QStringLiteral(" O que foi copiado ficou em «[^»]*/05\\.03\\.2021\\.incompleto»; o "
                           "próximo backup apaga essa pasta\\.$");
        // No question is allowed: with the whole disk read-only, asking about each file would be
        // pointless.
        QTest::newRow("disco que passa a aceitar só leitura")
            << QStringLiteral("só leitura") << CopyOutcome::Incomplete << QStringList() << QStringList()
            << QStringLiteral("^O disco de destino passou a aceitar só leitura \\(está protegido contra "
                              "gravação ou com defeito\\)\\.") +
                   fica
            << 0;
        // The data folder has four files, all of which would fail. The limit of two questions
        // makes sure the copy stops on its own before asking about every one.
        QTest::newRow("erros de gravação em vários arquivos")
            << QStringLiteral("erros de gravação") << CopyOutcome::Incomplete << QStringList()
            << QStringList()
            << QStringLiteral("^O disco de destino apresentou erros de gravação em vários arquivos\\.") + fica
            << 2;
        QTest::newRow("arquivo que não se examina (pasta sem permissão de busca)")
            << QStringLiteral("não se examina") << CopyOutcome::Incomplete
            << QStringList{QStringLiteral(
                   "dados/vendas.dat: não pôde ser examinado: sem permissão de acesso")}
            << QStringList() << QString() << 0;
        // The folder is named with the cause, and the file inside it gets no line of its own.
        QTest::newRow("pasta que não se lista até o fim")
            << QStringLiteral("não se lista") << CopyOutcome::Incomplete
            << QStringList{QStringLiteral(
                   "dados/antigos: a pasta não pôde ser lida até o fim: erro de leitura "
                   "ou gravação no disco")}
            << QStringList() << QString() << 0;
        QTest::newRow("disco que não informa o espaço")
            << QStringLiteral("sem números de espaço") << CopyOutcome::Complete << QStringList()
            << QStringList() << QString() << 0;
    }
    void falhas() {
        QFETCH(QString, caso);
        QFETCH(CopyOutcome, resultado);
        QFETCH(QStringList, listados);
        QFETCH(QStringList, diferencas_esperadas);
        QFETCH(QString, erro);
        QFETCH(int, perguntas);
        OperacoesComFalhas operacoes;
        prepara(caso, operacoes);
        // Skip is the prepared answer, so no row waits for a person and a file that fails is left
        // out.
        RespostasProntas respostas({FileErrorAnswer::Skip});
        Copia saida;
        copia(saida, operacoes, respostas);

        // An upper limit and not an exact count. On failure the questions asked are printed.
        QVERIFY2(respostas.perguntas().size() <= perguntas, qPrintable(respostas.perguntas().join(u'\n')));
        // A stopped copy must leave no backup under the final name. The return keeps the outcome
        // and list checks below for copies that ran to their end.
        if (!erro.isEmpty()) {
            QVERIFY2(QRegularExpression(erro).match(saida.erro).hasMatch(), qPrintable(saida.erro));
            QVERIFY(!QFileInfo::exists(destino()));
            return;
        }
        QCOMPARE(saida.erro, QString());
        QCOMPARE(saida.resultado.outcome, resultado);
        // The leading :: is needed because the fetched column "listados" hides the function of the
        // same name.
        QCOMPARE(::listados(saida.resultado), listados);
        if (resultado == CopyOutcome::Complete) {
            // A complete backup is compared with the data folder as it stands after the faults, so
            // files removed on the way are not expected in it.
            QCOMPARE(diferencas(fonte, destino()), diferencas_esperadas);
            QVERIFY(!QFileInfo::exists(preparo()));
            // Items that vanished or were swapped must also be counted as done, or the progress
            // would end short of its total.
            QCOMPARE(saida.progresso.files_done.load(), saida.progresso.files_total.load());
        } else {
            // An incomplete copy never takes the dated name; what was copied stays in the staging
            // folder.
            QVERIFY(!QFileInfo::exists(destino()));
            QVERIFY(QFileInfo(preparo()).isDir());
        }
    }

    // Files with several names in the data folder stay one file with several names.
    void links_fisicos_mantidos() {
        const QString base = fonte + QStringLiteral("/compartilhado.dat");
        grava_arquivo(base, QByteArray(1 << 20, 'c'));
        for (int i = 0; i < 20; ++i) {
            // The links are spread over three folders by i % 3: number 17 goes to
            // "nomes2/nome17.dat", the one examined below.
            const QString outro = fonte + QStringLiteral("/nomes%1/nome%2.dat").arg(i % 3).arg(i);
            QDir().mkpath(QFileInfo(outro).path());
            QVERIFY(::link(nome(base).constData(), nome(outro).constData()) == 0);
        }
        OperacoesComFalhas operacoes;
        RespostasProntas respostas;
        Copia saida;
        copia(saida, operacoes, respostas);
        QCOMPARE(saida.resultado.outcome, CopyOutcome::Complete);
        QCOMPARE(diferencas(fonte, destino()), QStringList());
        struct stat copia_base {
        }, outro{};
        QCOMPARE(::stat(nome(destino() + QStringLiteral("/compartilhado.dat")).constData(), &copia_base), 0);
        // The first name and its 20 links make 21. A lower count would mean that some names became
        // separate files; a higher one, that an extra link was left behind.
        QCOMPARE(copia_base.st_nlink, nlink_t(21));
        QCOMPARE(::stat(nome(destino() + QStringLiteral("/nomes2/nome17.dat")).constData(), &outro), 0);
        // The same inode number shows that both names lead to one file, which equal contents alone
        // would not prove.
        QCOMPARE(outro.st_ino, copia_base.st_ino);
        // Counted once in the figures.
        QCOMPARE(saida.progresso.bytes_total.load(), std::uint64_t((1 << 20) + 4 + 10 + 300000 + (9 << 20)));
        QCOMPARE(saida.progresso.bytes_done.load(), saida.progresso.bytes_total.load());
    }

    // Depth and length of paths are limited only by each name's length.
    void caminho_longo() {
        const QByteArray conteudo("no fundo de um caminho de mais de 6000 bytes");
        // Linux refuses a path of more than 4096 bytes in a single call, so neither the copy nor
        // these helpers can reach the file by its full name; they have to go down folder by
        // folder. The list of names is kept to walk the backup the same way.
        const QStringList nomes = cria_caminho_longo(fonte, 6000, conteudo);
        OperacoesComFalhas operacoes;
        RespostasProntas respostas;
        Copia saida;
        copia(saida, operacoes, respostas);
        QCOMPARE(saida.erro, QString());
        QCOMPARE(saida.resultado.outcome, CopyOutcome::Complete);
        // Makes sure the test really went beyond that limit.
        QVERIFY(nomes.join(u'/').toUtf8().size() > 6000);
        QCOMPARE(le_caminho_longo(destino(), nomes), conteudo);
        // QTemporaryDir cannot remove paths beyond the system's limit; rm can.
        QCOMPARE(QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), area->path()}), 0);
    }

    // Run by the superuser, a private file of another user stays that user's.
    void dono_mantido_pelo_superusuario() {
        if (::geteuid() != 0)
            QSKIP("só o superusuário pode dar arquivos a outros usuários");
        const QString privado = fonte + QStringLiteral("/dados/privado.dat");
        grava_arquivo(privado, QByteArray("só do dono"));
        // The file and its folder get different owners, 65534 and 1, so a copy that gave
        // everything the same owner would be caught.
        QCOMPARE(::chown(nome(privado).constData(), 65534, 65534), 0);
        QCOMPARE(::chmod(nome(privado).constData(), 0600), 0);
        QCOMPARE(::chown(nome(fonte + QStringLiteral("/dados")).constData(), 1, 1), 0);
        OperacoesComFalhas operacoes;
        RespostasProntas respostas;
        Copia saida;
        copia(saida, operacoes, respostas);
        QCOMPARE(saida.resultado.outcome, CopyOutcome::Complete);
        struct stat arquivo {
        }, pasta{};
        QCOMPARE(::stat(nome(destino() + QStringLiteral("/dados/privado.dat")).constData(), &arquivo), 0);
        QCOMPARE(arquivo.st_uid, uid_t(65534));
        QCOMPARE(arquivo.st_gid, gid_t(65534));
        // The mask keeps the permission and special bits and drops the file type, which stat
        // returns in the same field.
        QCOMPARE(arquivo.st_mode & 07777, mode_t(0600));
        QCOMPARE(::stat(nome(destino() + QStringLiteral("/dados")).constData(), &pasta), 0);
        QCOMPARE(pasta.st_uid, uid_t(1));
    }

    // A destination folder that cannot be made: the message names it, says why and what to do;
    // refused permission points to the operators' group only where the folder is that group's.
    // As the superuser, whom no permission stops, the copy runs as another account.
    void destino_que_nao_pode_ser_criado_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("motivo");
        QTest::addColumn<QString>("conselho");
        // Only this row expects the advice to name the operators' group; the reason is the same as
        // in the next one.
        QTest::newRow("sem permissão, pasta do grupo dos operadores")
            << QStringLiteral("grupo") << QStringLiteral("sem permissão de acesso")
            << QStringLiteral("Escolha outra pasta, ou peça a quem cuida da instalação para incluir o seu "
                              "usuário no grupo «%1», que pode gravar na pasta de backup.")
                   .arg(QStringLiteral(GB_GRUPO_OPERADORES));
        QTest::newRow("sem permissão, pasta de outro grupo")
            << QStringLiteral("outro grupo") << QStringLiteral("sem permissão de acesso")
            << QStringLiteral("Escolha uma pasta em que o seu usuário possa gravar.");
        // The obstacle is in the path and not in the permissions, so this row needs no other
        // account and runs for any user.
        QTest::newRow("um arquivo no caminho")
            << QStringLiteral("arquivo") << QStringLiteral("uma parte do caminho não é uma pasta")
            << QStringLiteral("Escolha outra pasta.");
    }
    void destino_que_nao_pode_ser_criado() {
        QFETCH(QString, caso);
        QFETCH(QString, motivo);
        QFETCH(QString, conselho);
        const QString mae = area->filePath(QStringLiteral("caixamestre"));
        const QString pasta = mae + QStringLiteral("/backup_dados");
        // The two permission cases need the superuser, to start the copy as another account and to
        // set the folder's group.
        const bool sem_permissao = caso != u"arquivo";
        if (sem_permissao && ::geteuid() != 0)
            QSKIP("outra conta e outro grupo precisam do superusuário");
        // The group the installation makes, made here for the test where it is missing.
        const bool grupo_feito =
            caso == u"grupo" && !grupo_dos_operadores() &&
            QProcess::execute(QStringLiteral("groupadd"),
                              {QStringLiteral("--system"), QStringLiteral(GB_GRUPO_OPERADORES)}) == 0;
        // Runs on every way out, including the early returns of a failed check or a skip. It
        // deletes the group only if this test made it, so a group that was already there stays.
        const auto desfaz_grupo = qScopeGuard([&] {
            if (grupo_feito)
                QProcess::execute(QStringLiteral("groupdel"), {QStringLiteral(GB_GRUPO_OPERADORES)});
        });
        if (caso == u"grupo" && !grupo_dos_operadores())
            QSKIP("o grupo dos operadores não existe nesta máquina");
        // The area is opened so that the other account can reach the parent folder, which then
        // refuses it with mode 0555. Both cases fail for the same reason; the folder's group alone
        // decides which advice is expected.
        if (sem_permissao) {
            QVERIFY(QDir().mkpath(mae));
            QVERIFY(::chmod(nome(area->path()).constData(), 0755) == 0);
            QVERIFY(::chmod(nome(mae).constData(), 0555) == 0);
            if (caso == u"grupo")
                QVERIFY(::chown(nome(mae).constData(), 0, grupo_dos_operadores()->gr_gid) == 0);
        } else {
            // Here the parent is a plain file, so no folder can be made below it.
            grava_arquivo(mae, QByteArray("um arquivo"));
        }
        QProcess processo;
        copia_em_processo(processo, pasta + QStringLiteral("/05.03.2021"), sem_permissao);
        ::chmod(nome(mae).constData(), 0755);
        // The helper ends with code 2 when the copy stops with an error, and writes the message to
        // its standard error. The folder named in it is the parent of the dated one.
        QCOMPARE(processo.exitCode(), 2);
        QCOMPARE(QString::fromUtf8(processo.readAllStandardError()).trimmed(),
                 QStringLiteral("Não foi possível criar a pasta «%1»: %2. %3").arg(pasta, motivo, conselho));
    }

    // Backups the superuser made before the destination was shared with the operators' group
    // leave records of the superuser's group: the superuser's next backup gives them to the
    // group, and an operator's backup of the first day then takes its place with its records.
    void operador_depois_do_superusuario() {
        if (::geteuid() != 0)
            QSKIP("outra conta precisa do superusuário");
        const QString backups = area->filePath(QStringLiteral("backup"));
        QVERIFY(::chmod(nome(area->path()).constData(), 0755) == 0);
        // The first pass makes the backup folder as the superuser, and sharing it comes after. The
        // second pass backs up into the shared folder, which is when the older records have to be
        // handed to the group.
        for (const char* dia : {"05.03.2021", "06.03.2021"}) {
            QProcess raiz;
            copia_em_processo(raiz, backups + u'/' + QString::fromLatin1(dia), false);
            QCOMPARE(raiz.exitCode(), 0);
            // Between the two, the installation shares the destination (the folder only) with the group.
            QVERIFY(::chown(nome(backups).constData(), 0, 65534) == 0);
            // Mode 02775 lets the group write, and the setgid bit gives new entries the folder's
            // group instead of their creator's.
            QVERIFY(::chmod(nome(backups).constData(), 02775) == 0);
        }
        QProcess operador;
        grava_arquivo(fonte + QStringLiteral("/dados/clientes.dat"), QByteArray("cliente 2\n"), 1700000000);
        // Aims at the first day, whose backup and records were made before the folder was shared.
        copia_em_processo(operador, backups + QStringLiteral("/05.03.2021"), true);
        QVERIFY2(operador.exitCode() == 0, operador.readAllStandardError().constData());
        QCOMPARE(diferencas(fonte, backups + QStringLiteral("/05.03.2021")), QStringList());
        // The record of that day must now belong to the operator's account, which shows it was
        // replaced and not just left in place.
        QCOMPARE(QFileInfo(backups + QStringLiteral("/.gerenciador-backup/05.03.2021")).ownerId(), 65534u);
    }

    // The superuser's backup of the day, replaced by an operator's, stays under the staging name
    // (the operator may not remove the superuser's files); the operator's next backup of the day
    // sets it aside as it is and completes, instead of failing on it until the day is over.
    void operador_de_novo_no_mesmo_dia() {
        if (::geteuid() != 0)
            QSKIP("outra conta precisa do superusuário");
        const QString backups = area->filePath(QStringLiteral("backup"));
        const QString dia = backups + QStringLiteral("/05.03.2021");
        QVERIFY(::chmod(nome(area->path()).constData(), 0755) == 0);
        // Unlike the previous test, the folder is shared before the first backup, so what is
        // tested is the replacement within one day and not older records.
        QVERIFY(QDir().mkpath(backups));
        QVERIFY(::chown(nome(backups).constData(), 0, 65534) == 0);
        QVERIFY(::chmod(nome(backups).constData(), 02775) == 0);
        QProcess raiz;
        copia_em_processo(raiz, dia, false);
        QCOMPARE(raiz.exitCode(), 0);
        // Taken before any operator run, to prove at the end that the superuser's backup was moved
        // but not altered.
        const QByteArray do_superusuario = retrato(dia);
        // Two runs are needed: the first replaces the superuser's backup and leaves it under the
        // staging name, and the second finds that name taken.
        for (const char* cliente : {"cliente 2\n", "cliente 3\n"}) {
            grava_arquivo(fonte + QStringLiteral("/dados/clientes.dat"), QByteArray(cliente), 1700000000);
            QProcess operador;
            copia_em_processo(operador, dia, true);
            QVERIFY2(operador.exitCode() == 0, operador.readAllStandardError().constData());
            QCOMPARE(diferencas(fonte, dia), QStringList());
            QCOMPARE(QFileInfo(dia).ownerId(), 65534u);
        }
        // The leftover gets the suffix ".1" and keeps its contents, while the plain staging name
        // is free again.
        QCOMPARE(retrato(backups + QStringLiteral("/05.03.2021.incompleto.1")), do_superusuario);
        QVERIFY(!QFileInfo::exists(preparo()));
    }

    // Two backups to one destination at once: the second is refused at once, naming the first;
    // once the first is killed, the next backup is exact, nothing of the killed one in it.
    void uma_copia_por_vez_entre_processos() {
        QProcess outra;
        // The slow mode keeps the other process copying long enough for this one to run into it.
        outra.start(QStringLiteral(GB_COPIA_EM_PROCESSO), {fonte, destino(), QStringLiteral("lenta")});
        QVERIFY(outra.waitForStarted());
        QByteArray saida_outra;
        // Each read returns only the new output, so the pieces are added up until the word
        // appears, even if it arrives in two parts. From then on the other process is known to be
        // copying.
        QTRY_VERIFY_WITH_TIMEOUT((saida_outra += outra.readAllStandardOutput()).contains("copiando"), 20000);

        OperacoesComFalhas operacoes;
        RespostasProntas respostas;
        Copia recusada;
        copia(recusada, operacoes, respostas);
        // The path is escaped since it goes into a pattern, and the process number must be the
        // helper's own. The computer's name and the time vary, so only their form is checked.
        const QRegularExpression quem(
            QStringLiteral(
                "^Outro backup já está sendo feito em «%1», por copia_em_processo \\(processo %2 no "
                "computador "
                "[^)]+\\), desde \\d\\d/\\d\\d/\\d{4} às \\d\\d:\\d\\d:\\d\\d\\. Espere ele terminar e "
                "tente de novo\\.$")
                .arg(QRegularExpression::escape(area->filePath(QStringLiteral("backup"))))
                .arg(outra.processId()));
        QVERIFY2(quem.match(recusada.erro).hasMatch(), qPrintable(recusada.erro));

        ::kill(static_cast<pid_t>(outra.processId()), SIGKILL);
        // SIGKILL cannot be caught, so the helper has no chance to tidy up. Waiting for its end
        // matters: the next copy must not meet a process that is still alive.
        QVERIFY(outra.waitForFinished());
        QVERIFY(QFileInfo(preparo()).isDir()); // what the killed run left behind
        QVERIFY(!QFileInfo::exists(destino()));

        // A fresh Copia, so the error and figures of the refused attempt cannot pass for results
        // of this one.
        Copia depois;
        copia(depois, operacoes, respostas);
        QCOMPARE(depois.erro, QString());
        QCOMPARE(depois.resultado.outcome, CopyOutcome::Complete);
        QCOMPARE(diferencas(fonte, destino()), QStringList());
        QVERIFY(!QFileInfo::exists(preparo()));
    }

    // A cancel ends the copy in every phase, the slow flush to the disk included, and leaves no
    // backup under the dated name.
    void cancelar_em_cada_fase_data() {
        QTest::addColumn<QString>("fase");
        QTest::newRow("preparando o destino") << QStringLiteral("preparando");
        QTest::newRow("copiando") << QStringLiteral("copiando");
        QTest::newRow("gravando no disco") << QStringLiteral("gravando");
    }
    void cancelar_em_cada_fase() {
        QFETCH(QString, fase);
        std::atomic<bool> cancelar{false};
        std::atomic<bool> gravacao_terminou{false};
        OperacoesComFalhas operacoes;
        // The flag is raised from inside a hook of the chosen phase, so the cancel arrives there
        // every time, with no timing to guess.
        if (fase == u"preparando")
            operacoes.ao_sondar = [&](DestinationTraits&) { cancelar = true; };
        else if (fase == u"copiando")
            operacoes.ao_copiar = [&](std::uint64_t) { cancelar = true; };
        else
            operacoes.ao_gravar_no_disco = [&] {
                cancelar = true;
                std::this_thread::sleep_for(std::chrono::seconds(3)); // a slow USB disk
                gravacao_terminou = true;
            };
        RespostasProntas respostas;
        Copia saida;
        copia(saida, operacoes, respostas, cancelar);
        QCOMPARE(saida.erro, QString());
        // A cancel is an outcome and not an error, so the error text stays empty.
        QCOMPARE(saida.resultado.outcome, CopyOutcome::Cancelled);
        QVERIFY(!QFileInfo::exists(destino()));
        if (fase == u"gravando") {
            // The flush takes three seconds, so the flag can still be false here only if the copy
            // returned while the flush went on elsewhere.
            QVERIFY(!gravacao_terminou); // the copy did not wait for the flush
            // The hook still uses this function's local variables by reference. Waiting for it to
            // finish keeps them alive until its last write.
            QTRY_VERIFY_WITH_TIMEOUT(gravacao_terminou, 10000);
        }
        if (fase == u"preparando")
            QVERIFY(!QFileInfo::exists(preparo())); // nothing was copied, nothing is left
    }
};

// Runs without a graphical display. The include that follows is required because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TesteCopiaFalhas)
#include "test_copia_falhas.moc"
