#pragma once

#include "versoes_arquivo.h"

#include <QDialog>
#include <string>
#include <vector>

class QTableWidget;

// The versions of one file among a destination's backups, newest first (the day each appeared,
// its size and modification date), from which the operator chooses the one to restore.
class Tfrmversoes : public QDialog {
    Q_OBJECT

public:
    Tfrmversoes(QWidget* pai, const std::string& arquivo, const std::vector<VersaoArquivo>& versoes);

    // The backup (dd.mm.aaaa) of the chosen version.
    QString escolhida() const;

private:
    QTableWidget* tabela;
    std::vector<VersaoArquivo> versoes_;
};
