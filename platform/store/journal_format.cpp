/*
 * Turns entries of the backup history into tab-separated lines of text and reads such lines back.
 * One table ties an outcome to its text and its kind, and both directions look it up there, so
 * that Parse recognises what LineOf wrote. JournalAddition gives the text to append, judging by
 * the history's length and last byte whether a header or a line end must come first. ParseJournal
 * walks a whole history and counts the lines it can't read instead of failing. No file is opened
 * here and no state is kept between calls.
 */
#include "store/backup_journal.h"
#include "store/journal_time.h"

#include <charconv>

namespace platform {
namespace {

// NameOf searches these rows by outcome and OutcomeOf by text, the first match winning: a text
// used twice would always read back as the earlier row's outcome.
struct OutcomeName {
    JournalOutcome outcome;
    const char* text;
    JournalKind kind;
};

// The one table of the outcomes' texts: a history written by any version reads the same.
constexpr OutcomeName kOutcomes[] = {
    {JournalOutcome::Complete, "completo", JournalKind::Backup},
    {JournalOutcome::Incomplete, "incompleto", JournalKind::Backup},
    {JournalOutcome::Cancelled, "cancelado", JournalKind::Backup},
    {JournalOutcome::Failed, "falhou", JournalKind::Backup},
    {JournalOutcome::VerificationPassed, "verificação: sem defeitos", JournalKind::Verification},
    {JournalOutcome::VerificationFound, "verificação: com defeitos", JournalKind::Verification},
    {JournalOutcome::VerificationCancelled, "verificação: cancelada", JournalKind::Verification},
    {JournalOutcome::VerificationFailed, "verificação: falhou", JournalKind::Verification},
    {JournalOutcome::RestoreDone, "restauração: concluída", JournalKind::Restore},
    {JournalOutcome::RestoreCancelled, "restauração: cancelada", JournalKind::Restore},
    {JournalOutcome::RestoreFailed, "restauração: falhou", JournalKind::Restore},
    {JournalOutcome::OffsiteSent, "cópia externa: concluída", JournalKind::OffsiteSending},
    {JournalOutcome::OffsiteIncomplete, "cópia externa: incompleta", JournalKind::OffsiteSending},
    {JournalOutcome::OffsiteCancelled, "cópia externa: cancelada", JournalKind::OffsiteSending},
    {JournalOutcome::OffsiteFailed, "cópia externa: falhou", JournalKind::OffsiteSending},
    {JournalOutcome::OffsiteChecked, "cópia externa: conferida", JournalKind::OffsiteUpkeep},
    {JournalOutcome::OffsiteDefects, "cópia externa: com defeitos", JournalKind::OffsiteUpkeep},
    {JournalOutcome::OffsitePruned, "cópia externa: espaço liberado", JournalKind::OffsiteUpkeep},
    {JournalOutcome::RestoreTestPassed, "teste de restauração: ok", JournalKind::RestoreTest},
    {JournalOutcome::RestoreTestFailed, "teste de restauração: falhou", JournalKind::RestoreTest},
    {JournalOutcome::NoticeFailed, "aviso: não entregue", JournalKind::Notice},
};

const OutcomeName& NameOf(JournalOutcome outcome) {
    for (const OutcomeName& name : kOutcomes)
        if (name.outcome == outcome)
            return name;
    // An outcome without a row is taken for the fourth one, Failed, so the reference returned is
    // always valid. The index rests on the table's order: a row put in above Failed would change
    // the fallback.
    return kOutcomes[3];
}

// The header lines the history has had: the identity column came last, and the column of notes
// was called "erro" before it held more than errors.
constexpr std::string_view kColumns =
    "início\tfim\tresultado\tarquivos copiados\tbytes copiados\tarquivos ligados\tbytes ligados\t"
    "não copiados\talterados durante a cópia\tpasta\t";
// What may follow kColumns, whose ten names each end in a tab. JournalAddition writes the first;
// the others are only recognised.
constexpr std::string_view kHeaders[] = {"observação\tidentidade da pasta", "erro\tidentidade da pasta",
                                         "erro"};
// Lines written before the identity column have one field less.
constexpr std::size_t kEarlierFields = 11;
// Two times, the outcome, six numbers, the folder, the note and the identity: 2 + 1 + 6 + 3 = 12.
// The header, LineOf and the indices in Parse have to change together with it.
constexpr std::size_t kFields = 12;

// A value on one line and in one column: tabs and line ends become spaces.
std::string OneField(const std::string& text) {
    std::string field = text;
    // Replacing byte by byte leaves UTF-8 text whole, as these three values never occur inside a
    // longer character.
    for (char& character : field)
        if (character == '\t' || character == '\n' || character == '\r')
            character = ' ';
    return field;
}

std::string LineOf(const JournalEntry& entry) {
    // In the order of fields 3 to 8, which Parse reads by index.
    const std::uint64_t numbers[] = {entry.files_copied, entry.bytes_copied, entry.files_linked,
                                     entry.bytes_linked, entry.not_copied,   entry.changed};
    std::string line =
        JournalTime(entry.start) + '\t' + JournalTime(entry.end) + '\t' + OutcomeText(entry.outcome);
    for (const std::uint64_t number : numbers)
        line += '\t' + std::to_string(number);
    // The folder and the note are free text: a tab left in one would make a thirteenth field, and
    // Parse would refuse the line.
    return line + '\t' + OneField(entry.folder) + '\t' + OneField(entry.note) + '\t' +
           std::to_string(entry.backup_id) + '\n';
}

bool IsHeader(std::string_view line) {
    if (!line.starts_with(kColumns))
        return false;
    line.remove_prefix(kColumns.size());
    for (const std::string_view header : kHeaders)
        if (line == header)
            return true;
    return false;
}

std::vector<std::string_view> Split(std::string_view line) {
    std::vector<std::string_view> fields;
    // The prefix is removed after the push, so each round starts past the last tab. Empty fields
    // are kept, as Parse finds values by position: "a", tab, tab, "b" gives three fields. They are
    // views into the caller's line.
    for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos; line.remove_prefix(tab + 1))
        fields.push_back(line.substr(0, tab));
    fields.push_back(line);
    return fields;
}

bool Number(std::string_view text, std::uint64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "12x" is refused, as are a sign, a space or a number
    // beyond 64 bits.
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool Parse(std::string_view line, JournalEntry& entry) {
    const std::vector<std::string_view> fields = Split(line);
    if (fields.size() != kFields && fields.size() != kEarlierFields)
        return false;
    // A line of 11 fields leaves backup_id as the caller had it.
    if (fields.size() == kFields && !Number(fields[11], entry.backup_id))
        return false;
    const auto start = ParseJournalTime(fields[0]);
    const auto end = ParseJournalTime(fields[1]);
    const auto outcome = OutcomeOf(fields[2]);
    if (!start || !end || !outcome)
        return false;
    entry.start = *start;
    entry.end = *end;
    entry.outcome = *outcome;
    entry.folder = fields[9];
    entry.note = fields[10];
    // The entry is already partly filled when a number fails here, so it is of use only after a
    // true result; ParseJournal drops it otherwise.
    return Number(fields[3], entry.files_copied) && Number(fields[4], entry.bytes_copied) &&
           Number(fields[5], entry.files_linked) && Number(fields[6], entry.bytes_linked) &&
           Number(fields[7], entry.not_copied) && Number(fields[8], entry.changed);
}

} // namespace

const char* OutcomeText(JournalOutcome outcome) { return NameOf(outcome).text; }

JournalKind KindOf(JournalOutcome outcome) { return NameOf(outcome).kind; }

std::optional<JournalOutcome> OutcomeOf(std::string_view text) {
    for (const OutcomeName& name : kOutcomes)
        if (text == name.text)
            return name.outcome;
    return std::nullopt;
}

std::string JournalAddition(const JournalEntry& entry, std::uint64_t held, char last) {
    std::string text;
    if (held == 0)
        text.append(kColumns).append(kHeaders[0]) += '\n';
    else if (last != '\n')
        text += '\n'; // the torn line of a crash stays a line of its own
    return text + LineOf(entry);
}

JournalReading ParseJournal(std::string_view text) {
    JournalReading reading;
    // The loop's step runs after the header's `continue` too, so a header further down is not
    // passed over but counted as skipped.
    for (bool first = true; !text.empty(); first = false) {
        const std::size_t end = text.find('\n');
        const bool whole = end != std::string_view::npos;
        const std::string_view line = text.substr(0, whole ? end : text.size());
        text.remove_prefix(whole ? end + 1 : text.size());
        if (first && whole && IsHeader(line))
            continue;
        JournalEntry entry;
        // Text without a line end is skipped even if it would parse, since its last number may be
        // cut short: 120 torn to 12 still reads as a number.
        if (whole && Parse(line, entry))
            reading.entries.push_back(std::move(entry));
        else
            ++reading.skipped_lines;
    }
    return reading;
}

} // namespace platform
