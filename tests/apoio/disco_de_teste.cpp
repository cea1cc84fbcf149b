/*
 * Mounts a file system of a chosen type at ponto_ for tests and unmounts it in the destructor.
 * Tmpfs and overlay are made by mounting alone; the other types start as an image file that is
 * formatted and then mounted by monta_imagem. The constructor does not throw when a step fails:
 * montado_ stays false and motivo_ tells why. Commands run through executa, which records the
 * reason when one fails.
 */
#include "disco_de_teste.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <algorithm>
#include <sys/statvfs.h>
#include <unistd.h>

DiscoDeTeste::DiscoDeTeste(Tipo tipo, int megabytes)
    : tipo_(tipo), ponto_(area_.filePath(QStringLiteral("disco"))) {
    QDir().mkpath(ponto_);
    if (::geteuid() != 0) {
        motivo_ = QStringLiteral("montar um disco de teste precisa do superusuário");
        return;
    }
    const QString tamanho = QString::number(megabytes);
    if (tipo == Tipo::Tmpfs) {
        montado_ = monta_tmpfs(ponto_, tamanho);
        return;
    }
    if (tipo == Tipo::Overlay) {
        base_ = area_.filePath(QStringLiteral("camadas"));
        QDir().mkpath(base_);
        // The three overlay folders share this one tmpfs, because overlayfs needs its upper and
        // work folders on the same file system.
        if (!monta_tmpfs(base_, tamanho))
            return;
        for (const char* camada : {"baixo", "cima", "trabalho"})
            QDir().mkpath(base_ + u'/' + QLatin1String(camada));
        montado_ = executa(
            QStringLiteral("mount"),
            {QStringLiteral("-t"), QStringLiteral("overlay"), QStringLiteral("overlay"), QStringLiteral("-o"),
             QStringLiteral("lowerdir=%1/baixo,upperdir=%1/cima,workdir=%1/trabalho").arg(base_), ponto_});
        return;
    }
    const QString imagem = this->imagem();
    QFile arquivo(imagem);
    // mkfs.xfs refuses very small file systems, so a request for 64 becomes 300 while one for 500
    // stays.
    if (tipo == Tipo::Xfs)
        megabytes = std::max(megabytes, 300);
    // The size is widened before the shift: 2048 megabytes is already 2^31 bytes, too many for an
    // int. Resizing normally leaves a sparse file, so the image takes little real space at first.
    if (!arquivo.open(QIODevice::WriteOnly) || !arquivo.resize(qint64(megabytes) << 20)) {
        motivo_ = QStringLiteral("não foi possível criar a imagem do disco");
        return;
    }
    arquivo.close();
    // mkfs and its flags for quiet and for writing over the empty image
    const QHash<Tipo, QStringList> mkfs{
        {Tipo::Ext4, {QStringLiteral("mkfs.ext4"), QStringLiteral("-q"), QStringLiteral("-F")}},
        {Tipo::Xfs, {QStringLiteral("mkfs.xfs"), QStringLiteral("-q"), QStringLiteral("-f")}},
        {Tipo::Btrfs, {QStringLiteral("mkfs.btrfs"), QStringLiteral("-q"), QStringLiteral("-f")}}};
    if (mkfs.contains(tipo)) {
        const QStringList comando = mkfs[tipo];
        montado_ = executa(comando.first(), comando.mid(1) << imagem) && monta_imagem();
        return;
    }
    if (tipo == Tipo::Vfat) {
        montado_ = executa(QStringLiteral("mkfs.vfat"), {imagem}) && monta_imagem();
        return;
    }
    if (!QFile::exists(QStringLiteral("/dev/fuse"))) {
        motivo_ = QStringLiteral("não há /dev/fuse nesta máquina");
        return;
    }
    // losetup picks a free loop device and prints its name, which executa stores in dispositivo_.
    // Mounting, desconecta and desmonta all depend on that name.
    if (!executa(QStringLiteral("mkfs.exfat"), {imagem}) ||
        !executa(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), imagem},
                 &dispositivo_))
        return;
    montado_ = monta_imagem();
}

bool DiscoDeTeste::monta_imagem() {
    if (tipo_ == Tipo::Exfat)
        return executa(QStringLiteral("mount.exfat-fuse"), {dispositivo_, ponto_});
    // The loop option lets mount set up the loop device itself and umount release it, so
    // dispositivo_ stays empty for these types.
    QStringList opcoes{QStringLiteral("-o"), QStringLiteral("loop"), imagem(), ponto_};
    if (tipo_ == Tipo::Vfat)
        opcoes = QStringList{QStringLiteral("-t"), QStringLiteral("vfat")} + opcoes;
    return executa(QStringLiteral("mount"), opcoes);
}

void DiscoDeTeste::retira() {
    // If umount fails, as when a file is still open, the disk still counts as mounted. The image
    // is left alone, so recoloca brings back the same content.
    if (montado_ && executa(QStringLiteral("umount"), {ponto_}))
        montado_ = false;
}

bool DiscoDeTeste::recoloca() {
    if (!montado_)
        montado_ = monta_imagem();
    return montado_;
}

DiscoDeTeste::~DiscoDeTeste() { desmonta(); }

// Data still waiting in memory may not have blocks yet, so it is synced first to be counted. With
// 1000 blocks of 4096 bytes and 900 free, the result is 409600; -1 means the disk could not be
// queried.
qint64 DiscoDeTeste::em_uso() const {
    ::sync();
    struct statvfs disco {};
    if (::statvfs(QFile::encodeName(ponto_).constData(), &disco) != 0)
        return -1;
    return qint64(disco.f_blocks - disco.f_bfree) * qint64(disco.f_frsize);
}

void DiscoDeTeste::somente_leitura() {
    executa(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), ponto_});
}

void DiscoDeTeste::desconecta() {
    // Killing the FUSE process leaves the mount point in place with nothing serving it, so access
    // to it fails. The space after the device name keeps /dev/loop1 from also matching
    // /dev/loop10.
    executa(QStringLiteral("pkill"), {QStringLiteral("-KILL"), QStringLiteral("-f"),
                                      QStringLiteral("exfat-fuse %1 ").arg(dispositivo_)});
}

bool DiscoDeTeste::monta_tmpfs(const QString& ponto, const QString& tamanho) {
    return executa(QStringLiteral("mount"),
                   {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                    QStringLiteral("size=%1M").arg(tamanho), QStringLiteral("tmpfs"), ponto});
}

bool DiscoDeTeste::executa(const QString& programa, const QStringList& argumentos, QString* saida) {
    QProcess processo;
    processo.start(programa, argumentos);
    // A program that cannot start, runs past 60 seconds, crashes or exits with a nonzero code
    // counts as failed, and `saida` is then left untouched.
    if (!processo.waitForFinished(60000) || processo.exitStatus() != QProcess::NormalExit ||
        processo.exitCode() != 0) {
        motivo_ = QStringLiteral("%1 falhou: %2%3")
                      .arg(programa, processo.errorString(),
                           QString::fromLocal8Bit(processo.readAllStandardError()));
        return false;
    }
    if (saida != nullptr)
        *saida = QString::fromLocal8Bit(processo.readAllStandardOutput()).trimmed();
    return true;
}

void DiscoDeTeste::desmonta() {
    // A lazy unmount detaches the disk even while it is busy. The upper mount goes first, then the
    // tmpfs or loop device beneath it, which would otherwise still be in use.
    if (montado_ && !executa(QStringLiteral("umount"), {ponto_}))
        executa(QStringLiteral("umount"), {QStringLiteral("-l"), ponto_});
    montado_ = false;
    if (!base_.isEmpty())
        executa(QStringLiteral("umount"), {QStringLiteral("-l"), base_});
    if (!dispositivo_.isEmpty())
        executa(QStringLiteral("losetup"), {QStringLiteral("-d"), dispositivo_});
}
