#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

class QSortFilterProxyModel;
class QStringListModel;

namespace Ui {
class Tfrmarquivos;
}

// The files of a backup, searchable by name, from which the operator chooses those to restore.
class Tfrmarquivos : public QDialog {
    Q_OBJECT

public:
    Tfrmarquivos(QWidget* pai, const QString& backup, const std::vector<std::string>& arquivos);
    ~Tfrmarquivos() override;

    // The chosen files, by their paths relative to the backup.
    std::vector<std::string> escolhidos() const;

private:
    void atualiza_contagem();

    std::unique_ptr<Ui::Tfrmarquivos> ui;
    QStringListModel* lista;
    QSortFilterProxyModel* filtro;
};
