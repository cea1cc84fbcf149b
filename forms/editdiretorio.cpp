#include "editdiretorio.h"

#include "operador.h"
#include "tratador.h"

#include <QAction>
#include <QDir>
#include <QIcon>
#include <QKeyEvent>

namespace {

// The program's own folder: looking one up in the desktop's icon theme reads the theme's index,
// which took a third of the time to build the main window.
QIcon icone_pasta() {
    QIcon icone;
    for (const char* tamanho : {"16", "32", "64"})
        icone.addFile(QStringLiteral(":/icones/pasta-%1.png").arg(QLatin1String(tamanho)));
    return icone;
}

} // namespace

EditDiretorio::EditDiretorio(QWidget* pai) : QLineEdit(pai) {
    auto* procurar = addAction(icone_pasta(), QLineEdit::TrailingPosition);
    procurar->setObjectName(QStringLiteral("procurar"));
    procurar->setText(QStringLiteral("Procurar pasta"));
    procurar->setToolTip(QStringLiteral("Procurar pasta (Alt+Seta para baixo ou F4)"));
    conecta_tratador(procurar, &QAction::triggered, this, &EditDiretorio::procuraPasta);
}

void EditDiretorio::keyPressEvent(QKeyEvent* evento) {
    const bool abre = evento->key() == Qt::Key_F4 ||
                      (evento->key() == Qt::Key_Down && evento->modifiers().testFlag(Qt::AltModifier));
    if (!abre) {
        QLineEdit::keyPressEvent(evento);
        return;
    }
    evento->accept();
    executa_tratador([this] { procuraPasta(); });
}

void EditDiretorio::procuraPasta() {
    const QString pasta = operador::escolhe_pasta(this, text());
    if (!pasta.isEmpty())
        setText(QDir::toNativeSeparators(pasta));
}
