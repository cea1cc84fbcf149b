/*
 * Remembers which notices were told about a destination, in an INI file kept under the account's
 * state folder. The constructor settles the file and the destination's group once, and both
 * reading and writing then work inside that group, so several destinations can share one file.
 */
#include "memoria_avisos.h"

#include "store/disk_memory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSettings>

MemoriaDosAvisos::MemoriaDosAvisos(const QString& quem, const std::filesystem::path& destino)
    : arquivo_(QString::fromStdString(
          (platform::DiskMemory::ThisAccountsMemory().parent_path() / (quem.toStdString() + ".ini"))
              .string())),
      // A group per destination, named by a digest of its path: any path makes a valid group name.
      grupo_(QString::fromLatin1(
          QCryptographicHash::hash(QByteArray::fromStdString(destino.lexically_normal().string()),
                                   QCryptographicHash::Sha256)
              .toHex()
              .left(32))) {}

MemoriaDeAvisos MemoriaDosAvisos::le() const {
    QSettings arquivo(arquivo_, QSettings::IniFormat);
    MemoriaDeAvisos memoria;
    arquivo.beginGroup(grupo_);
    // Each problem is a subgroup named by its key. A value absent from it reads as zero seconds,
    // the start of 1970, or as an empty text.
    for (const QString& chave : arquivo.childGroups()) {
        arquivo.beginGroup(chave);
        memoria[chave] = {
            QDateTime::fromSecsSinceEpoch(arquivo.value(QStringLiteral("desde")).toLongLong()),
            QDateTime::fromSecsSinceEpoch(arquivo.value(QStringLiteral("avisado")).toLongLong()),
            arquivo.value(QStringLiteral("resolvido")).toString()};
        arquivo.endGroup();
    }
    return memoria;
}

void MemoriaDosAvisos::grava(const MemoriaDeAvisos& memoria) const {
    QDir().mkpath(QFileInfo(arquivo_).absolutePath());
    QSettings arquivo(arquivo_, QSettings::IniFormat);
    // Clearing the destination's group first drops problems no longer in `memoria`, which setValue
    // alone would leave behind. Groups of other destinations stay.
    arquivo.remove(grupo_);
    arquivo.beginGroup(grupo_);
    for (const auto& [chave, lembranca] : memoria) {
        arquivo.beginGroup(chave);
        arquivo.setValue(QStringLiteral("desde"), lembranca.desde.toSecsSinceEpoch());
        arquivo.setValue(QStringLiteral("avisado"), lembranca.avisado.toSecsSinceEpoch());
        arquivo.setValue(QStringLiteral("resolvido"), lembranca.resolvido);
        arquivo.endGroup();
    }
    arquivo.endGroup();
    // Writes the changes out now, while a failure stays inside QSettings' own status.
    arquivo.sync();
}
