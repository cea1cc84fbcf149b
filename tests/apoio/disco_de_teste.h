#pragma once

#include <QString>
#include <QTemporaryDir>

// A real filesystem of a test's own, mounted on a folder of its own: an image made with mkfs on a
// loop device (XFS and btrfs share blocks between files; XFS takes no less than 300 MB; exFAT through
// exfat-fuse, as the kernel here may lack the driver; FAT only where the kernel has it), a tmpfs of a set
// size, or an overlayfs whose upper layer is such a tmpfs. It needs the superuser, loop devices and, for
// exFAT, /dev/fuse; where any of them is missing, `motivo()` says so and the test skips.
class DiscoDeTeste {
public:
    enum class Tipo { Ext4, Exfat, Vfat, Tmpfs, Overlay, Xfs, Btrfs };

    DiscoDeTeste(Tipo tipo, int megabytes);
    ~DiscoDeTeste();
    DiscoDeTeste(const DiscoDeTeste&) = delete;
    DiscoDeTeste& operator=(const DiscoDeTeste&) = delete;

    bool montado() const { return montado_; }
    QString motivo() const { return motivo_; }
    QString pasta() const { return ponto_; }
    // The disk's image file (none for tmpfs): writing to it changes the disk beneath the
    // filesystem and its cache.
    QString imagem() const { return area_.filePath(QStringLiteral("imagem")); }

    // Bytes in use on the disk, all writes flushed first; -1 when it cannot be told.
    qint64 em_uso() const;

    // The disk goes on, but refuses every write from now on.
    void somente_leitura();
    // The disk is pulled out under the open files (the filesystem's process is killed).
    void desconecta();
    // The disk is unplugged cleanly (unmounted), leaving its empty mount point; and plugged in
    // again on it, as a stick put back is. Image disks only.
    void retira();
    bool recoloca();

private:
    bool executa(const QString& programa, const QStringList& argumentos, QString* saida = nullptr);
    void desmonta();
    bool monta_imagem();
    bool monta_tmpfs(const QString& ponto, const QString& tamanho);

    Tipo tipo_;
    QTemporaryDir area_;
    QString ponto_;
    QString dispositivo_;
    QString base_; // an overlay's tmpfs, below the overlay itself
    bool montado_ = false;
    QString motivo_;
};
