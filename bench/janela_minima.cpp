// The peer of the program's start-up: the least a Qt Widgets program does to put a window on
// screen. Its title is the one given on the command line.   janela_minima TITULO
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication aplicacao(argc, argv);
    QWidget janela;
    janela.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("janela mínima"));
    janela.resize(400, 300);
    janela.show();
    return QApplication::exec();
}
