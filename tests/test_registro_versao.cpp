/*
 * Checks the version reader on the built program, on damaged copies of its bytes and on files it
 * must refuse, and runs the program to check its terminal answers. The program is read into memory
 * once, before the other tests; the damage tests alter copies of those bytes, write them to one
 * scratch file and hand its path to the reader. Where the note lies in those bytes decides where
 * cuts and damage fall, so that load must succeed first. Fixed damage must end in the reader's own
 * exception, while random damage may also end in a normal return.
 */
#include "system/version_note.h"
#include "system/version_record.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

// Reading the version record that the build writes into an executable, from the file itself.
class TesteRegistroVersao : public QObject {
    Q_OBJECT

    QTemporaryDir pasta;
    QByteArray programa;

    // Each call reuses one file name, so a returned path holds its bytes only until the next call.
    // Truncate keeps the tail of a longer earlier copy from surviving, and the file is closed on
    // return, before the reader opens it.
    QString grava(const QByteArray& bytes) {
        const QString caminho = pasta.filePath(QStringLiteral("executavel"));
        QFile arquivo(caminho);
        if (!arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate) || arquivo.write(bytes) != bytes.size())
            qFatal("não foi possível gravar o arquivo de teste");
        return caminho;
    }

    // Either the version comes out whole or the reader says why not; anything else is a fault.
    static void le_sem_falhar(const QString& caminho) {
        // Only the reader's own exception is caught; any other type escapes and fails the test.
        try {
            platform::ReadFileVersion(caminho.toStdString());
        } catch (const platform::VersionRecordError& erro) {
            QVERIFY(QByteArray(erro.what()).startsWith("Não foi possível ler a versão do programa"));
        }
    }

    // An ELF note starts with three 4-byte fields (name size, content size, type) and the owner's
    // name follows, so the note begins 12 bytes before the name. With no owner found, indexOf
    // gives -1 and the result is -13.
    qsizetype posicao_da_nota() const {
        return programa.indexOf(QByteArray(platform::kVersionNoteOwner)) - 12;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(pasta.isValid());
        QFile arquivo(QStringLiteral(GB_PROGRAMA));
        QVERIFY(arquivo.open(QIODevice::ReadOnly));
        programa = arquivo.readAll();
        // Rejects the -13 of a missing owner here, since the later tests use this position as an
        // offset without checking it again.
        QVERIFY(posicao_da_nota() > 0);
    }

    void programa_tem_a_versao_do_projeto() {
        const auto versao = platform::ReadFileVersion(GB_PROGRAMA);
        QCOMPARE(versao.major, 4);
        QCOMPARE(versao.minor, 2);
        QCOMPARE(versao.release, 0);
        QCOMPARE(versao.build, 1);
    }

    // --versao and --ajuda answer on the terminal and end before any window, folder or database,
    // with or without a display; with no display, the program says so in Portuguese and ends, and
    // makes nothing either. Any other argument is not read.
    void respostas_no_terminal_data() {
        // A row with no text for a stream demands that the stream stay empty; otherwise the text
        // is only the required beginning, so more may follow it.
        QTest::addColumn<QStringList>("argumentos");
        QTest::addColumn<bool>("com_tela");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("saida");
        QTest::addColumn<QString>("erro");
        const QString versao = QStringLiteral("Gerenciador de BACKUP 4.2.0.1\n");
        const QString ajuda =
            QStringLiteral("Uso: gerenciador-backup [--historico | --bandeja | --ajuda | --versao]\n");
        const QString sem_tela = QStringLiteral("gerenciador-backup: não há tela para mostrar a janela");
        for (const bool tela : {false, true}) {
            const char* onde = tela ? "com tela" : "sem tela";
            QTest::addRow("--versao, %s", onde)
                << QStringList{QStringLiteral("--versao")} << tela << 0 << versao << QString();
            QTest::addRow("--ajuda, %s", onde)
                << QStringList{QStringLiteral("--ajuda")} << tela << 0 << ajuda << QString();
            QTest::addRow("-h, %s", onde)
                << QStringList{QStringLiteral("-h")} << tela << 0 << ajuda << QString();
        }
        QTest::newRow("sem tela") << QStringList() << false << 1 << QString() << sem_tela;
        QTest::newRow("argumento qualquer, sem tela")
            << QStringList{QStringLiteral("--destino=x")} << false << 1 << QString() << sem_tela;
    }
    void respostas_no_terminal() {
        QFETCH(QStringList, argumentos);
        QFETCH(bool, com_tela);
        QFETCH(int, codigo);
        QFETCH(QString, saida);
        QFETCH(QString, erro);
        // Hides the member of the same name: the child gets an empty working directory of its own,
        // and the last check lists what it left there.
        QTemporaryDir pasta;
        QProcess processo;
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        // Inherited display settings would let the rows without a screen find one, so all three go
        // before the offscreen platform is put back for the others.
        for (const char* variavel : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            ambiente.remove(QString::fromLatin1(variavel));
        if (com_tela)
            ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        processo.setProcessEnvironment(ambiente);
        processo.setWorkingDirectory(pasta.path());
        processo.start(QStringLiteral(GB_PROGRAMA), argumentos);
        // A program that opened its window and stayed running would fail here after 10 seconds.
        QVERIFY(processo.waitForFinished(10000));
        QCOMPARE(processo.exitCode(), codigo);
        const QString escrito = QString::fromUtf8(processo.readAllStandardOutput());
        QVERIFY2(saida.isEmpty() ? escrito.isEmpty() : escrito.startsWith(saida), qPrintable(escrito));
        const QString erros = QString::fromUtf8(processo.readAllStandardError());
        QVERIFY2(erro.isEmpty() ? erros.isEmpty() : erros.startsWith(erro), qPrintable(erros));
        QCOMPARE(QDir(pasta.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void executavel_em_execucao_tem_a_propria_versao() {
        const auto versao = platform::ReadFileVersion(platform::RunningExecutable());
        // These numbers differ from the program's in every part, so reading the wrong file shows.
        // 65535 fills 16 bits: passed through a signed 16-bit type it would come out as -1.
        QCOMPARE(versao.major, 10);
        QCOMPARE(versao.minor, 0);
        QCOMPARE(versao.release, 65535);
        QCOMPARE(versao.build, 7);
    }

    void falhas_com_texto_legivel_data() {
        QTest::addColumn<QString>("caminho");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("sem registro")
            << QStringLiteral(GB_SEM_REGISTRO) << QStringLiteral("não tem registro de versão");
        // This row names no reason, so only the path is really checked in the message.
        QTest::newRow("inexistente") << QStringLiteral("/nao/existe/programa") << QString();
        QTest::newRow("não executável")
            << QStringLiteral(GB_FONTE_TESTE) << QStringLiteral("não é um executável");
    }
    void falhas_com_texto_legivel() {
        QFETCH(QString, caminho);
        QFETCH(QString, motivo);
        try {
            platform::ReadFileVersion(caminho.toStdString());
            QFAIL("a leitura deveria falhar");
        } catch (const platform::VersionRecordError& erro) {
            const QString texto = QString::fromUtf8(erro.what());
            QVERIFY2(texto.contains(motivo), qPrintable(texto));
            QVERIFY2(texto.contains(caminho), qPrintable(texto));
        }
    }

    void arquivo_truncado_data() {
        QTest::addColumn<qsizetype>("tamanho");
        const qsizetype nota = posicao_da_nota();
        // The cuts fall on both sides of the boundaries: 15 and 16 around the ELF identification,
        // 63 and 64 around the 64-bit header, and nota + 11 and nota + 12 around the note's own
        // header, the last leaving sizes that promise a name the file no longer has.
        for (qsizetype tamanho :
             {qsizetype(0), qsizetype(3), qsizetype(15), qsizetype(16), qsizetype(40), qsizetype(63),
              qsizetype(64), qsizetype(100), nota, nota + 11, nota + 12, nota + 31, nota + 39})
            QTest::addRow("%lld bytes", static_cast<long long>(tamanho)) << tamanho;
    }
    void arquivo_truncado() {
        QFETCH(qsizetype, tamanho);
        const QString caminho = grava(programa.left(tamanho));
        QVERIFY_THROWS_EXCEPTION(platform::VersionRecordError,
                                 platform::ReadFileVersion(caminho.toStdString()));
    }

    // Header fields and note sizes turned into nonsense, each on its own.
    void cabecalho_corrompido_data() {
        QTest::addColumn<qsizetype>("posicao");
        QTest::addColumn<QByteArray>("bytes");
        // Four of these bytes make a size of 4294967295. Added to an offset in 32 bits it would
        // wrap, 4294967295 + 12 giving 11, and could pass a careless bounds check.
        const QByteArray enorme(8, '\xff');
        const qsizetype nota = posicao_da_nota();
        QTest::newRow("classe desconhecida") << qsizetype(4) << QByteArray(1, '\x07');
        QTest::newRow("ordem de bytes desconhecida") << qsizetype(5) << QByteArray(1, '\x00');
        QTest::newRow("tabela fora do arquivo") << qsizetype(32) << enorme;
        QTest::newRow("entrada de tabela minúscula") << qsizetype(54) << QByteArray(2, '\x01');
        QTest::newRow("nome da nota enorme") << nota << enorme.left(4);
        QTest::newRow("conteúdo da nota enorme") << nota + 4 << enorme.left(4);
        // The explicit length keeps the three zero bytes, so the whole field is replaced and reads
        // as 4 in little-endian order.
        QTest::newRow("conteúdo da nota curto") << nota + 4 << QByteArray("\x04\x00\x00\x00", 4);
        QTest::newRow("nome da nota diferente") << nota + 12 << QByteArray("Outro");
    }
    void cabecalho_corrompido() {
        QFETCH(qsizetype, posicao);
        QFETCH(QByteArray, bytes);
        QByteArray copia = programa;
        // As many bytes go in as come out, so nothing after the field shifts and the file keeps
        // its size.
        copia.replace(posicao, bytes.size(), bytes);
        QVERIFY_THROWS_EXCEPTION(platform::VersionRecordError,
                                 platform::ReadFileVersion(grava(copia).toStdString()));
    }

    // Random damage to the headers and to the notes: the reader may find the version or refuse,
    // but must never read outside what it was given (the sanitizer build checks that).
    void danos_aleatorios() {
        // The fixed seed repeats the same damage in every run, so a failing round can be
        // reproduced.
        QRandomGenerator sorteio(20211305);
        // Dropping what lies beyond the start of the note plus 64 bytes concentrates the damage on
        // the part before and around it.
        const QByteArray inicio = programa.left(posicao_da_nota() + 64);
        for (int rodada = 0; rodada < 2000; ++rodada) {
            // Damage does not build up between rounds. Two of the four draws may hit the same
            // byte, or write the value already there, so a round changes at most four bytes.
            QByteArray copia = inicio;
            for (int dano = 0; dano < 4; ++dano)
                copia[sorteio.bounded(copia.size())] = static_cast<char>(sorteio.bounded(256));
            le_sem_falhar(grava(copia));
        }
    }
};

QTEST_GUILESS_MAIN(TesteRegistroVersao)
#include "test_registro_versao.moc"
