#include "editdiretorio.h"

#include "icones.h"
#include "operador.h"
#include "tratador.h"

#include <QAction>
#include <QDir>
#include <QKeyEvent>

namespace {

// The program's own folder: looking one up in the desktop's icon theme reads the theme's index,
// which took a third of the time to build the main window.
QIcon icone_pasta() {
    return icone_png({QStringLiteral(":/icones/pasta-16.png"), QStringLiteral(":/icones/pasta-32.png"),
                      QStringLiteral(":/icones/pasta-64.png")});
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
