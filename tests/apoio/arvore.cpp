/*
 * Builds folder trees for the tests and tells how two trees differ. The sample tree mixes plain,
 * sparse, linked and special entries with fixed times; diferencas lists what a copy got wrong, and
 * retrato reduces a tree to one digest that shows whether it changed. Both rely on entradas for a
 * sorted listing and on conteudo for a digest of each file's bytes. The last two functions write
 * and read a file at the end of a very long path, going down one folder at a time.
 */
#include "arvore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QByteArray nome(const QString& caminho) { return QFile::encodeName(caminho); }

// The access time is set 1000 seconds before the modification time, so a copy that confuses the
// two shows a wrong date. For a symbolic link the times set are its own, not its target's.
void define_tempo(const QString& caminho, qint64 segundos, long nanossegundos) {
    const timespec tempos[2] = {{segundos - 1000, 0}, {segundos, nanossegundos}};
    if (::utimensat(AT_FDCWD, nome(caminho).constData(), tempos, AT_SYMLINK_NOFOLLOW) != 0)
        qFatal("utimensat falhou em %s", nome(caminho).constData());
}

struct Entrada {
    QString relativo;
    struct stat info;
};

QList<Entrada> entradas(const QString& pasta) {
    QList<Entrada> lista;
    // The System filter brings in pipes, sockets and broken links. Links to folders are listed but
    // not entered, as FollowSymlinks is not given.
    QDirIterator percurso(pasta, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
    while (percurso.hasNext()) {
        const QString caminho = percurso.next();
        Entrada entrada{QDir(pasta).relativeFilePath(caminho), {}};
        ::lstat(nome(caminho).constData(), &entrada.info);
        lista.push_back(entrada);
    }
    // The file system lists entries in no fixed order, and the digest made by retrato depends on
    // the order.
    std::sort(lista.begin(), lista.end(),
              [](const Entrada& a, const Entrada& b) { return a.relativo < b.relativo; });
    return lista;
}

// What a file holds, as a digest: its size and each of its 4 KiB blocks that is not all zeros,
// with its place. Two files get one digest exactly when they hold the same bytes, whether their
// zeros are written or holes; the holes are skipped without reading them, so a large sparse file
// costs what its data costs.
QByteArray conteudo(const QString& caminho) {
    const int arquivo = ::open(nome(caminho).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (arquivo < 0 || ::fstat(arquivo, &info) != 0) {
        if (arquivo >= 0)
            ::close(arquivo);
        return QByteArray("<ilegível>");
    }
    constexpr off_t bloco = 4096;
    QCryptographicHash resumo(QCryptographicHash::Sha256);
    // The size goes in first because zero blocks add nothing: without it, a file and the same file
    // with more zeros at its end would get one digest.
    resumo.addData(QByteArray::number(static_cast<qlonglong>(info.st_size)));
    static const QByteArray zeros(bloco, '\0');
    QByteArray lido(1 << 20, Qt::Uninitialized);
    // SEEK_DATA gives -1 when no data is left after the position, which ends the loop; a file that
    // is one hole never enters it.
    for (off_t dados = ::lseek(arquivo, 0, SEEK_DATA); dados >= 0 && dados < info.st_size;
         dados = ::lseek(arquivo, dados, SEEK_DATA)) {
        // The end of a file counts as a hole, so data that reaches the end still has a limit here.
        const off_t buraco = std::min<off_t>(::lseek(arquivo, dados, SEEK_HOLE), info.st_size);
        // Starts at a block boundary, so blocks are cut at the same places wherever the file
        // system says the data begins. Data reported at 5000 is read from 4096.
        for (off_t em = dados - dados % bloco; em < buraco;) {
            const ssize_t vieram =
                ::pread(arquivo, lido.data(),
                        static_cast<std::size_t>(std::min<off_t>(lido.size(), buraco - em)), em);
            if (vieram <= 0) {
                ::close(arquivo);
                return QByteArray("<ilegível>");
            }
            for (ssize_t parte = 0; parte < vieram; parte += bloco) {
                const auto tamanho = static_cast<qsizetype>(std::min<ssize_t>(bloco, vieram - parte));
                if (std::memcmp(lido.constData() + parte, zeros.constData(),
                                static_cast<std::size_t>(tamanho)) == 0)
                    continue;
                // The place is part of the digest because skipped blocks leave no trace: the same
                // block at 4096 and at 8192 must not look alike.
                resumo.addData(QByteArray::number(static_cast<qlonglong>(em + parte)));
                resumo.addData(QByteArrayView(lido.constData() + parte, tamanho));
            }
            em += vieram;
        }
        dados = buraco;
    }
    ::close(arquivo);
    return resumo.result();
}

// A step of a fixture that must work: a fixture half made would fail tests for the wrong reason.
void exige(bool feito, const char* passo) {
    // The reason shown comes from errno, so the step passed in should end in a call that sets it.
    if (!feito)
        qFatal("a preparação do teste falhou: %s (%s)", passo, std::strerror(errno));
}

// Pipes, sockets and devices, which diferencas expects a copy to leave out.
bool especial(mode_t modo) { return !S_ISREG(modo) && !S_ISDIR(modo) && !S_ISLNK(modo); }

} // namespace

// Makes the missing parent folders and replaces an existing file. Creating files changes the times
// of their folders, so a caller that wants fixed folder times has to set them afterwards.
void grava_arquivo(const QString& caminho, const QByteArray& conteudo, qint64 segundos, long nanossegundos) {
    QDir().mkpath(QFileInfo(caminho).path());
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        arquivo.write(conteudo) != conteudo.size())
        qFatal("não foi possível gravar %s", nome(caminho).constData());
    // Closed before the times are set, as writing out the buffered bytes would change the
    // modification time again.
    arquivo.close();
    define_tempo(caminho, segundos, nanossegundos);
}

int cria_arvore_exemplo(const QString& pasta) {
    const auto em = [&](const char* relativo) { return pasta + u'/' + QString::fromUtf8(relativo); };
    grava_arquivo(em("clientes.dat"), QByteArray("cliente 1\ncliente 2\n"));
    grava_arquivo(em("vazio.dat"), QByteArray());
    // The nanoseconds here and in the next file, 5 and 999999999, sit near the two ends of their
    // range, so a copy that drops or rounds them is noticed.
    grava_arquivo(em("vendas/2026/dezembro.dat"), QByteArray(300000, 'v'), 1700000000, 5);
    grava_arquivo(em("vendas/2026/novembro.dat"), QByteArray(70000, 'n'), 1690000000, 999999999);
    grava_arquivo(em("configuração com espaço.ini"), QByteArray("versão=4\n"));
    // 20 MiB in which only the first byte of each 4 KiB block is set, to the block's number modulo
    // 256: block 300 starts with 44. Blocks 0, 256 and so on are all zeros, though written.
    QByteArray grande(20 << 20, '\0');
    for (qsizetype i = 0; i < grande.size(); i += 4096)
        grande[i] = static_cast<char>(i / 4096);
    grava_arquivo(em("grande.bin"), grande);
    // The permissions are changed after the writing; chmod leaves the modification time as it was
    // set.
    grava_arquivo(em("somente_leitura.dat"), QByteArray("não mexer"));
    ::chmod(nome(em("somente_leitura.dat")).constData(), 0444);
    grava_arquivo(em("programa.sh"), QByteArray("#!/bin/sh\n"));
    ::chmod(nome(em("programa.sh")).constData(), 0750);
    // Spreads 300 small files over seven folders, each with its own content: number 10 is
    // muitos/3/arquivo10 and holds 79190.
    for (int i = 0; i < 300; ++i)
        grava_arquivo(em("muitos/") + QString::number(i % 7) + QStringLiteral("/arquivo") +
                          QString::number(i),
                      QByteArray::number(i * 7919));

    // A file of 64 MiB with two pieces of data and holes around them.
    const int esparso = ::open(nome(em("esparso.db")).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0640);
    // The pieces lie at 1 MiB and 40 MiB. The ftruncate extends the file to 64 MiB, which leaves a
    // hole at its end as well.
    exige(esparso >= 0 && ::pwrite(esparso, "inicio", 6, 1 << 20) == 6 &&
              ::pwrite(esparso, "meio", 4, 40 << 20) == 4 && ::ftruncate(esparso, 64 << 20) == 0,
          "esparso.db");
    ::close(esparso);
    define_tempo(em("esparso.db"), 1650000000, 1);

    // A folder with nothing in it is missed by a copy that makes folders only for the files they
    // hold.
    QDir().mkpath(em("vazia"));
    // One link to a file, one to a folder and one to a path expected not to exist. The first two
    // are relative, so they also work inside a copy of the tree.
    exige(::symlink("clientes.dat", nome(em("atalho.dat")).constData()) == 0 &&
              ::symlink("vendas/2026", nome(em("atalho_pasta")).constData()) == 0 &&
              ::symlink("/nao/existe", nome(em("atalho_quebrado")).constData()) == 0,
          "atalhos");
    define_tempo(em("atalho.dat"), 1610000000, 7);
    ::mkfifo(nome(em("fila")).constData(), 0600);

    sockaddr_un endereco{};
    endereco.sun_family = AF_UNIX;
    const QByteArray soquete = nome(em("soquete"));
    std::strncpy(endereco.sun_path, soquete.constData(), sizeof(endereco.sun_path) - 1);
    // Binding is what creates the socket's entry in the folder, and the entry stays after the
    // descriptor is closed.
    const int descritor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ::bind(descritor, reinterpret_cast<sockaddr*>(&endereco), sizeof(endereco));
    ::close(descritor);

    // Folder times last, deepest first, as the files above changed them.
    for (const char* pasta_interna : {"muitos/0", "vendas/2026", "vendas", "vazia", "muitos"})
        define_tempo(em(pasta_interna), 1500000000, 42);
    ::chmod(nome(em("vazia")).constData(), 0750);
    // Nine single files, esparso.db among them, the 300 under muitos and the three symbolic links.
    // Folders, the pipe and the socket are not counted.
    return 9 + 300 + 3;
}

// Returns one line for each difference, and an empty list when there is none. Permissions and
// dates are compared only when metadados is set; types, contents and link targets are compared in
// either case.
QStringList diferencas(const QString& origem, const QString& copia, bool metadados) {
    QStringList achadas;
    const auto da_copia = entradas(copia);
    QHash<QString, struct stat> copiadas;
    for (const auto& entrada : da_copia)
        copiadas.insert(entrada.relativo, entrada.info);
    for (const auto& entrada : entradas(origem)) {
        const auto& a = entrada.info;
        if (especial(a.st_mode)) {
            if (copiadas.contains(entrada.relativo))
                achadas << entrada.relativo + QStringLiteral(": especial copiado");
            continue;
        }
        if (!copiadas.contains(entrada.relativo)) {
            achadas << entrada.relativo + QStringLiteral(": falta na cópia");
            continue;
        }
        // Takes the entry out of the table, so that what remains after the loop exists only in the
        // copy.
        const auto b = copiadas.take(entrada.relativo);
        const QString caminho_a = origem + u'/' + entrada.relativo;
        const QString caminho_b = copia + u'/' + entrada.relativo;
        if ((a.st_mode & S_IFMT) != (b.st_mode & S_IFMT)) {
            achadas << entrada.relativo + QStringLiteral(": tipo diferente");
            continue;
        }
        // Compares the text stored in the links, not what they lead to, so broken links can be
        // compared too. Permissions are checked only for files and folders.
        if (S_ISLNK(a.st_mode)) {
            if (std::filesystem::read_symlink(caminho_a.toStdString()) !=
                std::filesystem::read_symlink(caminho_b.toStdString()))
                achadas << entrada.relativo + QStringLiteral(": destino do atalho");
        } else if (metadados && (a.st_mode & 07777) != (b.st_mode & 07777)) {
            achadas << entrada.relativo + QStringLiteral(": permissões %1 e %2")
                                              .arg(a.st_mode & 07777, 0, 8)
                                              .arg(b.st_mode & 07777, 0, 8);
        }
        // The sizes are compared first, so the contents are read only when they are equal.
        if (S_ISREG(a.st_mode) && (a.st_size != b.st_size || conteudo(caminho_a) != conteudo(caminho_b)))
            achadas << entrada.relativo + QStringLiteral(": conteúdo");
        if (metadados && (a.st_mtim.tv_sec != b.st_mtim.tv_sec || a.st_mtim.tv_nsec != b.st_mtim.tv_nsec))
            achadas << entrada.relativo + QStringLiteral(": data de modificação");
    }
    for (auto sobra = copiadas.cbegin(); sobra != copiadas.cend(); ++sobra)
        achadas << sobra.key() + QStringLiteral(": só existe na cópia");
    return achadas;
}

// The digest changes with an entry's path, type, permissions or modification time, down to the
// nanosecond, and with a regular file's content. Two calls on an untouched tree give the same
// text.
QByteArray retrato(const QString& pasta) {
    QCryptographicHash resumo(QCryptographicHash::Sha256);
    for (const auto& entrada : entradas(pasta)) {
        resumo.addData(entrada.relativo.toUtf8());
        resumo.addData(QByteArray::number(entrada.info.st_mode));
        resumo.addData(QByteArray::number(static_cast<qlonglong>(entrada.info.st_mtim.tv_sec)));
        resumo.addData(QByteArray::number(static_cast<qlonglong>(entrada.info.st_mtim.tv_nsec)));
        if (S_ISREG(entrada.info.st_mode))
            resumo.addData(conteudo(pasta + u'/' + entrada.relativo));
    }
    return resumo.result().toHex();
}

// Makes folders until their names and slashes reach the wanted number of bytes, then writes
// fundo.dat in the last one. Returns the names from the top down, the file's name last, as
// le_caminho_longo takes them.
QStringList cria_caminho_longo(const QString& pasta, int bytes, const QByteArray& conteudo) {
    QStringList nomes;
    int pasta_atual = ::open(nome(pasta).constData(), O_RDONLY | O_DIRECTORY);
    // Each name has 99 characters but 100 bytes, as the í takes two in UTF-8; the slash makes 101.
    // A request for 5000 bytes makes 50 folders.
    for (int tamanho = 0; tamanho < bytes; tamanho += 101) {
        const QString nova =
            QStringLiteral("nível%1-").arg(nomes.size(), 3, 10, QLatin1Char('0')).leftJustified(99, u'x');
        nomes << nova;
        ::mkdirat(pasta_atual, nome(nova).constData(), 0755);
        // Each folder is opened from the one above it, so no call receives the whole path, which
        // may be longer than the system accepts in one name.
        const int proxima = ::openat(pasta_atual, nome(nova).constData(), O_RDONLY | O_DIRECTORY);
        ::close(pasta_atual);
        pasta_atual = proxima;
    }
    nomes << QStringLiteral("fundo.dat");
    const int arquivo = ::openat(pasta_atual, "fundo.dat", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (arquivo < 0 || ::write(arquivo, conteudo.constData(), conteudo.size()) != conteudo.size())
        qFatal("não foi possível gravar o arquivo no fundo do caminho longo");
    ::close(arquivo);
    ::close(pasta_atual);
    return nomes;
}

QByteArray le_caminho_longo(const QString& pasta, const QStringList& nomes) {
    int atual = ::open(nome(pasta).constData(), O_RDONLY | O_DIRECTORY);
    // Stops before the last name, which is the file's. A folder that can't be opened leaves atual
    // negative and ends the descent.
    for (qsizetype i = 0; i + 1 < nomes.size() && atual >= 0; ++i) {
        const int proxima = ::openat(atual, nome(nomes[i]).constData(), O_RDONLY | O_DIRECTORY);
        ::close(atual);
        atual = proxima;
    }
    if (atual < 0)
        return QByteArray("<caminho não existe>");
    const int arquivo = ::openat(atual, nome(nomes.last()).constData(), O_RDONLY);
    ::close(atual);
    if (arquivo < 0)
        return QByteArray("<arquivo não existe>");
    // A single read of at most 65536 bytes, so longer content comes back cut.
    QByteArray lido(1 << 16, '\0');
    const ssize_t tamanho = ::read(arquivo, lido.data(), lido.size());
    ::close(arquivo);
    lido.resize(tamanho < 0 ? 0 : tamanho);
    return lido;
}
