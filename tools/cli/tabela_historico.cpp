/*
 * Lays out the history as a text table, newest entry first. The cells of all the entries are made
 * before anything is written, because each column is as wide as its widest cell; what remains of
 * the width decides whether the messages go beside the rows or below them. Titles and entries then
 * pass through the same lambda, so they line up.
 */
#include "tabela_historico.h"

#include "numeros.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <filesystem>

namespace {

struct Coluna {
    QString titulo;
    bool numero = false; // aligned to the right
};

// The cells of one line of the history; the message is left apart.
QStringList celulas(const platform::JournalEntry& entrada) {
    // A verification copies nothing, so its three figures are left blank rather than shown as
    // zeros.
    const bool copia = entrada.Kind() != platform::JournalKind::Verification;
    const auto so_na_copia = [copia](const QString& texto) { return copia ? texto : QString(); };
    // The order and number of these cells must match colunas in tabela_do_historico, which pairs
    // them by index.
    return {QDateTime::fromSecsSinceEpoch(entrada.end).toString(QStringLiteral("dd/MM/yyyy HH:mm")),
            QString::fromUtf8(platform::OutcomeText(entrada.outcome)),
            QString::fromStdString(std::filesystem::path(entrada.folder).filename().string()),
            so_na_copia(numero(entrada.files_copied + entrada.files_linked)),
            so_na_copia(tamanho(entrada.bytes_copied + entrada.bytes_linked)),
            so_na_copia(tamanho(entrada.bytes_copied))};
}

// The text cut into lines of at most `largura` characters, at spaces where it can be.
QStringList quebra(const QString& texto, int largura) {
    // simplified() also turns line breaks into spaces, so a message cannot break the table's
    // layout. largura must be at least 1, or the loop would not advance.
    QStringList linhas;
    QString resto = texto.simplified();
    while (resto.size() > largura) {
        // The search starts at index largura, one past the last character that fits, so a word
        // that fills the line exactly stays whole: «abcde fgh» at 5 gives «abcde» and «fgh». With
        // no space found, the word itself is cut.
        int corte = resto.lastIndexOf(u' ', largura);
        if (corte <= 0)
            corte = largura;
        linhas << resto.left(corte);
        resto = resto.mid(corte).trimmed();
    }
    if (!resto.isEmpty() || linhas.isEmpty())
        linhas << resto;
    return linhas;
}

} // namespace

QString tabela_do_historico(const std::vector<platform::JournalEntry>& entradas, int largura) {
    const std::vector<Coluna> colunas{{QStringLiteral("Fim")},           {QStringLiteral("Resultado")},
                                      {QStringLiteral("Pasta")},         {QStringLiteral("Arquivos"), true},
                                      {QStringLiteral("Tamanho"), true}, {QStringLiteral("Novos"), true}};
    std::vector<QStringList> linhas;
    // Walked backwards, since the list comes with its oldest entry first.
    for (auto entrada = entradas.rbegin(); entrada != entradas.rend(); ++entrada)
        linhas.push_back(celulas(*entrada));
    std::vector<int> larguras;
    for (std::size_t i = 0; i < colunas.size(); ++i) {
        int maior = static_cast<int>(colunas[i].titulo.size());
        for (const QStringList& linha : linhas)
            maior = std::max(maior, static_cast<int>(linha[static_cast<int>(i)].size()));
        larguras.push_back(maior);
    }
    // The 2 is the gap that monta writes after each column; the two have to agree or the continued
    // lines would not align.
    int ocupada = 0;
    for (const int coluna : larguras)
        ocupada += coluna + 2;
    // The message takes what is left of the line; on a terminal too narrow for that, it goes on
    // the lines below its row, indented.
    constexpr int minima = 20;
    constexpr int recuo = 4;
    // One column is kept free at the right edge. With 62 columns taken, a width of 100 leaves 37
    // and the message goes beside; a width of 80 leaves 17, under the minimum, so it goes below
    // with 75.
    const bool ao_lado = largura - 1 - ocupada >= minima;
    const int mensagem = ao_lado ? largura - 1 - ocupada : std::max(minima, largura - 1 - recuo);
    const auto monta = [&](const QStringList& valores, const QString& texto) {
        QString linha;
        for (std::size_t i = 0; i < colunas.size(); ++i) {
            const QString& valor = valores[static_cast<int>(i)];
            linha +=
                (colunas[i].numero ? valor.rightJustified(larguras[i]) : valor.leftJustified(larguras[i])) +
                QStringLiteral("  ");
        }
        const QStringList partes = texto.isEmpty() ? QStringList() : quebra(texto, mensagem);
        // value(0) is empty when there is no message, so the row stands alone.
        QStringList linhas_da_entrada{ao_lado ? linha + partes.value(0) : linha};
        // Beside the row, the first piece is already used and the rest are indented to the
        // message's column; below it, all the pieces are still to be written.
        for (int parte = ao_lado ? 1 : 0; parte < partes.size(); ++parte)
            linhas_da_entrada << QString(ao_lado ? ocupada : recuo, u' ') + partes[parte];
        QString saida;
        // Padding at the end of a line is removed, so blank cells leave no trailing spaces.
        for (QString& esta : linhas_da_entrada) {
            while (esta.endsWith(u' '))
                esta.chop(1);
            saida += esta + u'\n';
        }
        return saida;
    };
    QStringList titulos;
    for (const Coluna& coluna : colunas)
        titulos << coluna.titulo;
    QString tabela = monta(titulos, ao_lado ? QStringLiteral("Observação") : QString());
    // The rows were built in reverse, so the note is looked up from the end: with three entries,
    // row 0 takes the note of entry 2.
    for (std::size_t i = 0; i < linhas.size(); ++i)
        tabela += monta(linhas[i], QString::fromStdString(entradas[entradas.size() - 1 - i].note));
    return tabela;
}
