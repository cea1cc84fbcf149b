#include "editdiretorio.h"

#include "operador.h"
#include "tratador.h"

#include <QAction>
#include <QDir>
#include <QKeyEvent>
#include <QStyle>

EditDiretorio::EditDiretorio(QWidget* pai) : QLineEdit(pai) {
    auto* procurar = addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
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
