/*
 * Builds one icon from several files, each decoded strictly as PNG and added as a pixmap of its
 * own.
 */
#include "icones.h"

#include <QImageReader>
#include <QPixmap>

QIcon icone_png(std::initializer_list<QString> arquivos) {
    QIcon icone;
    for (const QString& arquivo : arquivos) {
        QImageReader leitor(arquivo, "png");
        leitor.setAutoDetectImageFormat(false);
        icone.addPixmap(QPixmap::fromImage(leitor.read()));
    }
    return icone;
}
