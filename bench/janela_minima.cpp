// The peers of the program's start-up: the least a Qt Widgets program does to put a window on
// screen, and, with --texto, the same window with a caption, a field and a button, the least any
// window with text pays for (fonts found, loaded and laid out before it is shown).
//   janela_minima TITULO [--texto]
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <cstring>

int main(int argc, char* argv[]) {
    QApplication aplicacao(argc, argv);
    QWidget janela;
    janela.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("janela mínima"));
    janela.resize(400, 300);
    if (argc > 2 && std::strcmp(argv[2], "--texto") == 0) {
        (new QLabel(QStringLiteral("Pasta onde o Backup será Salvo"), &janela))->move(16, 16);
        (new QLineEdit(QStringLiteral("/caixamestre/backup_dados"), &janela))->move(16, 40);
        (new QPushButton(QStringLiteral("Realizar BACKUP"), &janela))->move(16, 80);
    }
    janela.show();
    return QApplication::exec();
}
