#include "ajuste_de_colunas.h"

#include <QStringList>
#include <optional>

namespace {

qsizetype margem(const QString& linha) {
    qsizetype espacos = 0;
    while (espacos < linha.size() && linha[espacos] == u' ')
        ++espacos;
    return espacos;
}

// Where an item's description starts: after the first gap of two spaces or more that follows its
// term; -1 when the line has none.
qsizetype depois_do_termo(const QString& linha) {
    const qsizetype lacuna = linha.indexOf(QStringLiteral("  "), margem(linha));
    if (lacuna < 0)
        return -1;
    qsizetype texto = lacuna;
    while (texto < linha.size() && linha[texto] == u' ')
        ++texto;
    return texto < linha.size() ? texto : -1;
}

// A paragraph or an item: its first line's start (the margin, or the term and its gap), the
// indent of the lines after it, its words, and whether lines below may go on with it.
struct Bloco {
    QString inicio;
    qsizetype recuo = 0;
    QStringList palavras;
    bool aberto = true;
};

void escreve(const Bloco& bloco, int colunas, QStringList& saida) {
    QString linha = bloco.inicio;
    bool vazia = true;
    for (const QString& palavra : bloco.palavras) {
        if (!vazia && linha.size() + 1 + palavra.size() > colunas) {
            saida << linha;
            linha = QString(bloco.recuo, u' ');
            vazia = true;
        }
        if (!vazia)
            linha += u' ';
        linha += palavra;
        vazia = false;
    }
    saida << linha;
}

} // namespace

QString ajustado_a_colunas(const QString& texto, int colunas) {
    const QStringList linhas = texto.split(u'\n');
    QStringList saida;
    std::optional<Bloco> bloco;
    qsizetype coluna_das_descricoes = 0; // of the last item with its term and description on a line
    const auto fecha = [&] {
        if (bloco)
            escreve(*bloco, colunas, saida);
        bloco.reset();
    };
    for (qsizetype numero = 0; numero < linhas.size(); ++numero) {
        const QString& linha = linhas[numero];
        if (linha.trimmed().isEmpty()) {
            fecha();
            saida << QString();
            continue;
        }
        const qsizetype recuo = margem(linha);
        const qsizetype termo = depois_do_termo(linha);
        if (termo >= 0)
            coluna_das_descricoes = termo;
        if (bloco && bloco->aberto && termo < 0 && recuo == bloco->recuo) {
            bloco->palavras << linha.split(u' ', Qt::SkipEmptyParts);
            continue;
        }
        fecha();
        Bloco novo;
        const qsizetype comeco = termo >= 0 ? termo : recuo;
        novo.inicio = linha.left(comeco);
        novo.recuo = comeco;
        novo.palavras = linha.mid(comeco).split(u' ', Qt::SkipEmptyParts);
        const qsizetype abaixo = numero + 1 < linhas.size() ? margem(linhas[numero + 1]) : 0;
        // A heading, and a term alone on its line (left of the descriptions' column, or above a
        // deeper line), are lines of their own.
        const bool titulo = recuo == 0 && linha.endsWith(u':');
        const bool so_o_termo = termo < 0 && recuo > 0 && (abaixo > recuo || recuo < coluna_das_descricoes);
        novo.aberto = !titulo && !so_o_termo;
        if (!novo.aberto)
            novo.recuo = recuo + 2;
        bloco = std::move(novo);
    }
    fecha();
    return saida.join(u'\n');
}
