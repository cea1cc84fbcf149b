#include "editdiretorio.h"

#include "operador.h"
#include "tratador.h"

#include <QAction>
#include <QDir>
#include <QStyle>

EditDiretorio::EditDiretorio(QWidget* pai) : QLineEdit(pai) {
    auto* procurar = addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    procurar->setObjectName(QStringLiteral("procurar"));
    procurar->setToolTip(QStringLiteral("Procurar pasta"));
    conecta_tratador(procurar, &QAction::triggered, this, &EditDiretorio::procuraPasta);
}

void EditDiretorio::procuraPasta() {
    const QString pasta = operador::escolhe_pasta(this, text());
    if (!pasta.isEmpty())
        setText(QDir::toNativeSeparators(pasta));
}
