// Environments: \begin{name} ... \end{name} of the matrix, cases, array, align and gather
// families, and \substack.
#include "MathParser.h"

namespace Quillmox {

namespace {

// Selects the extra argument or treatment configureEnvironment gives a name. ColumnSpec reads
// {spec}. Count reads a group and discards it. MatrixAlign reads an optional [l] or [r]. Cases
// sets left alignment and a 1.2 row stretch. Eqnarray fixes "rcl". Equation and Multline give the
// whole body one number.
enum class EnvSpecial : quint8 {
    None,
    ColumnSpec,
    Count,
    MatrixAlign,
    Cases,
    Equation,
    Eqnarray,
    Multline
};

// One row per environment name. left and right are 0 when there is no delimiter. numbered selects
// Numbering::Numbered. takesTags saves m_row and, for Align and Gather kinds, allows \intertext.
// display sets displayCells and small sets smallCells.
struct EnvInfo {
    const char *name;
    MathArray::Kind kind;
    char32_t left, right;
    bool numbered;
    bool takesTags;
    bool display;
    EnvSpecial special;
    bool small;
};

const EnvInfo environments[] = {
    { "matrix", MathArray::Kind::Matrix, 0, 0, false, false, false, EnvSpecial::None, false },
    { "pmatrix", MathArray::Kind::Matrix, '(', ')', false, false, false, EnvSpecial::None, false },
    { "bmatrix", MathArray::Kind::Matrix, '[', ']', false, false, false, EnvSpecial::None, false },
    { "Bmatrix", MathArray::Kind::Matrix, '{', '}', false, false, false, EnvSpecial::None, false },
    { "vmatrix", MathArray::Kind::Matrix, '|', '|', false, false, false, EnvSpecial::None, false },
    { "Vmatrix", MathArray::Kind::Matrix, 0x2016, 0x2016, false, false, false, EnvSpecial::None,
        false },
    { "matrix*", MathArray::Kind::Matrix, 0, 0, false, false, false, EnvSpecial::MatrixAlign,
        false },
    { "pmatrix*", MathArray::Kind::Matrix, '(', ')', false, false, false, EnvSpecial::MatrixAlign,
        false },
    { "bmatrix*", MathArray::Kind::Matrix, '[', ']', false, false, false, EnvSpecial::MatrixAlign,
        false },
    { "Bmatrix*", MathArray::Kind::Matrix, '{', '}', false, false, false, EnvSpecial::MatrixAlign,
        false },
    { "vmatrix*", MathArray::Kind::Matrix, '|', '|', false, false, false, EnvSpecial::MatrixAlign,
        false },
    { "Vmatrix*", MathArray::Kind::Matrix, 0x2016, 0x2016, false, false, false,
        EnvSpecial::MatrixAlign, false },
    { "smallmatrix", MathArray::Kind::Matrix, 0, 0, false, false, false, EnvSpecial::None, true },
    { "psmallmatrix", MathArray::Kind::Matrix, '(', ')', false, false, false, EnvSpecial::None,
        true },
    { "bsmallmatrix", MathArray::Kind::Matrix, '[', ']', false, false, false, EnvSpecial::None,
        true },
    { "vsmallmatrix", MathArray::Kind::Matrix, '|', '|', false, false, false, EnvSpecial::None,
        true },
    { "cases", MathArray::Kind::Matrix, '{', 0, false, false, false, EnvSpecial::Cases, false },
    { "dcases", MathArray::Kind::Matrix, '{', 0, false, false, true, EnvSpecial::Cases, false },
    { "rcases", MathArray::Kind::Matrix, 0, '}', false, false, false, EnvSpecial::Cases, false },
    { "drcases", MathArray::Kind::Matrix, 0, '}', false, false, true, EnvSpecial::Cases, false },
    { "array", MathArray::Kind::Array, 0, 0, false, false, false, EnvSpecial::ColumnSpec, false },
    { "darray", MathArray::Kind::Array, 0, 0, false, false, true, EnvSpecial::ColumnSpec, false },
    { "subarray", MathArray::Kind::Array, 0, 0, false, false, false, EnvSpecial::ColumnSpec, true },
    { "aligned", MathArray::Kind::Align, 0, 0, false, false, true, EnvSpecial::None, false },
    { "alignedat", MathArray::Kind::Align, 0, 0, false, false, true, EnvSpecial::Count, false },
    { "split", MathArray::Kind::Align, 0, 0, false, false, true, EnvSpecial::None, false },
    { "gathered", MathArray::Kind::Gather, 0, 0, false, false, true, EnvSpecial::None, false },
    { "align", MathArray::Kind::Align, 0, 0, true, true, true, EnvSpecial::None, false },
    { "align*", MathArray::Kind::Align, 0, 0, false, true, true, EnvSpecial::None, false },
    { "flalign", MathArray::Kind::Align, 0, 0, true, true, true, EnvSpecial::None, false },
    { "flalign*", MathArray::Kind::Align, 0, 0, false, true, true, EnvSpecial::None, false },
    { "alignat", MathArray::Kind::Align, 0, 0, true, true, true, EnvSpecial::Count, false },
    { "alignat*", MathArray::Kind::Align, 0, 0, false, true, true, EnvSpecial::Count, false },
    { "gather", MathArray::Kind::Gather, 0, 0, true, true, true, EnvSpecial::None, false },
    { "gather*", MathArray::Kind::Gather, 0, 0, false, true, true, EnvSpecial::None, false },
    { "equation", MathArray::Kind::Gather, 0, 0, true, true, true, EnvSpecial::Equation, false },
    { "equation*", MathArray::Kind::Gather, 0, 0, false, true, true, EnvSpecial::Equation, false },
    { "displaymath", MathArray::Kind::Gather, 0, 0, false, true, true, EnvSpecial::Equation,
        false },
    { "math", MathArray::Kind::Gather, 0, 0, false, true, true, EnvSpecial::Equation, false },
    { "multline", MathArray::Kind::Multline, 0, 0, true, true, true, EnvSpecial::Multline, false },
    { "multline*", MathArray::Kind::Multline, 0, 0, false, true, true, EnvSpecial::Multline,
        false },
    { "eqnarray", MathArray::Kind::Array, 0, 0, true, true, true, EnvSpecial::Eqnarray, false },
    { "eqnarray*", MathArray::Kind::Array, 0, 0, false, true, true, EnvSpecial::Eqnarray, false },
};

// The match is exact and case-sensitive. nullptr makes parseEnvironment report "unknown
// environment" and lay the body out as a plain Matrix.
const EnvInfo *findEnvironment(const QString &name)
{
    for (const EnvInfo &e : environments) {
        if (name == QLatin1String(e.name))
            return &e;
    }
    return nullptr;
}

// Rules seen before a column go into that column. Rules left over after the last column go into
// rulesAfterLast. budget caps the nesting of *{n}{...}: the default is 2, and \multicolumn passes
// 0, so there a star is skipped and its groups are scanned as plain characters.
void parseColumnSpec(const QString &spec, MathArray &array, int budget = 2)
{
    int rules = 0;
    quint32 dashed = 0;
    qreal sep = -1;
    for (int i = 0; i < spec.size(); ++i) {
        const QChar c = spec.at(i);
        // Returns the brace group starting at `at` and sets *end to its closing brace, so the
        // loop's ++i moves past it. With no brace it returns empty and sets *end to at - 1, so
        // nothing is consumed. An unclosed group runs to the end of spec. For "p{3cm}c", i goes
        // from 0 to 5, then ++i lands on 'c'.
        const auto groupAt = [&](int at, int *end) -> QString {
            if (at >= spec.size() || spec.at(at) != QLatin1Char('{')) {
                *end = at - 1;
                return {};
            }
            int depth = 0;
            for (int j = at; j < spec.size(); ++j) {
                if (spec.at(j) == QLatin1Char('{'))
                    ++depth;
                else if (spec.at(j) == QLatin1Char('}') && --depth == 0) {
                    *end = j;
                    return spec.mid(at + 1, j - at - 1);
                }
            }
            *end = int(spec.size()) - 1;
            return spec.mid(at + 1);
        };
        if (c == QLatin1Char('l') || c == QLatin1Char('c') || c == QLatin1Char('r')
            || c == QLatin1Char('p') || c == QLatin1Char('m') || c == QLatin1Char('b')) {
            MathArrayColumn col;
            // p, m and b are left-aligned, and the width in their group is read and ignored.
            col.align = c == QLatin1Char('c') ? 'c' : c == QLatin1Char('r') ? 'r' : 'l';
            col.rulesBefore = rules;
            col.dashedBefore = dashed;
            col.sepBefore = sep;
            rules = 0;
            dashed = 0;
            sep = -1;
            if (c == QLatin1Char('p') || c == QLatin1Char('m') || c == QLatin1Char('b'))
                groupAt(i + 1, &i);
            // Columns past maxColumns are dropped, but the pending rules and separator are still
            // reset.
            if (int(array.columns.size()) < MathParser::maxColumns)
                array.columns.push_back(col);
        } else if (c == QLatin1Char('|') || c == QLatin1Char(':')) {
            // Up to 8 rules per position are counted. Bit k of dashed marks the k-th as ':', so
            // "|:|" gives rules 3 and dashed 0b010.
            if (rules >= 8)
                continue; // more rules in one place draw nothing new
            if (c == QLatin1Char(':'))
                dashed |= 1u << rules;
            ++rules;
        } else if (c == QLatin1Char('@') || c == QLatin1Char('!')) {
            const QString content = groupAt(i + 1, &i);
            // @{} or !{} with blank content sets the next column's separator to 0. Any other
            // content is discarded and leaves the default of -1.
            sep = content.trimmed().isEmpty() ? 0 : -1;
        } else if (c == QLatin1Char('*') && budget > 0) {
            int end = i;
            const QString count = groupAt(i + 1, &end);
            const QString inner = groupAt(end + 1, &end);
            i = end;
            // The count is clamped to [0, maxColumns], and a non-number gives 0. "*{2}{|c}" adds
            // two columns, each with one rule before it.
            const int n = qBound(0, count.trimmed().toInt(), MathParser::maxColumns);
            for (int k = 0; k < n && int(array.columns.size()) < MathParser::maxColumns; ++k)
                parseColumnSpec(inner, array, budget - 1);
        }
    }
    // When called recursively, the outer call writes these last, so its trailing rules are the
    // ones kept.
    array.rulesAfterLast = rules;
    array.dashedAfterLast = dashed;
}

// "2-3" of \cline: columns 2 to 3, counted from 1.
bool parseClineRange(const QString &range, MathArrayCline *out)
{
    // The range needs exactly two numbers. "3" or "1-2-3" fails because ok2 stays false. "2-3"
    // becomes the zero-based pair {1, 2}.
    const QStringList parts = range.split(QLatin1Char('-'));
    bool ok1 = false, ok2 = false;
    const int first = parts.value(0).trimmed().toInt(&ok1);
    const int last = parts.size() == 2 ? parts[1].trimmed().toInt(&ok2) : 0;
    if (!ok1 || !ok2 || first < 1 || last < first || last > MathParser::maxColumns)
        return false;
    *out = MathArrayCline { first - 1, last - 1 };
    return true;
}

} // namespace

/// An environment being read: what its name says, and what it has made so far.
struct MathParser::Environment {
    // begin refers to the caller's token, which stays valid because an Environment lives only
    // inside parseEnvironment. nameEnd is the source offset just after {name}, and error spans end
    // there.
    Environment(const MathToken &t, const QString &name, int nameEnd)
        : begin(t), name(name), nameEnd(nameEnd), info(findEnvironment(name))
    {
    }

    const MathToken &begin;
    QString name;
    int nameEnd = 0;
    const EnvInfo *info = nullptr;
    EnvSpecial special = EnvSpecial::None;
    std::unique_ptr<MathNode> node;
    // Points to the MathArray owned by node->array. It stays valid after wrapEnvironment moves
    // node, because the array object itself does not move.
    MathArray *array = nullptr;
    std::unique_ptr<MathNode> error; // an unknown name, before the environment
    std::unique_ptr<MathNode> unclosed; // no \end, after it
    Numbering numbering = Numbering::None;
    bool singleNumber = false; // equation, multline: one number for the whole
    TextLines textLines = TextLines::No;
};

void MathParser::beginCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    list.push_back(parseEnvironment(t));
}

void MathParser::endCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    // The {name} is consumed so it is not parsed as math, and the error runs to the start of the
    // next token.
    readRawGroupText();
    list.push_back(makeError(t, QStringLiteral("\\end without \\begin"), peek().start));
}

void MathParser::rowBreakCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    // Only "\\" takes an optional [len]. Other names routed here read nothing more.
    if (t.name == QLatin1String("\\"))
        readOptionalRawText();
    list.push_back(makeError(t, QStringLiteral("line break inside a group"), peek().start));
}

void MathParser::intertextCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    // The text argument is parsed and dropped so its content is consumed rather than read as math.
    parseTextArgument(t, 0);
    list.push_back(
        makeError(t, QStringLiteral("\\intertext only at the start of a line in align or gather"),
            peek().start));
}

void MathParser::multiColumnCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    // The span, the column spec and the body are all consumed and discarded, so only the error
    // remains.
    readRawGroupText();
    readRawGroupText();
    parseArgument(t);
    list.push_back(
        makeError(t, QStringLiteral("\\multicolumn only at the start of a cell"), peek().start));
}

void MathParser::clineCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    readRawGroupText();
    list.push_back(
        makeError(t, QStringLiteral("\\cline only at the start of a line"), peek().start));
}

void MathParser::substackCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    auto node = makeNode(Kind::Array, t);
    node->array = std::make_unique<MathArray>();
    node->array->kind = MathArray::Kind::Substack;
    skipSpaces();
    MathToken open = next();
    if (open.type != TT::BeginGroup) {
        pushBack(open);
        list.push_back(makeError(t, QStringLiteral("missing argument")));
        return;
    }
    const V saved = m_variant;
    auto &rows = node->array->rows;
    for (;;) {
        MathArrayRow row;
        row.cells.push_back(parseList(StopGroup | StopRow));
        rows.push_back(std::move(row));
        MathToken n = next();
        // A Command token that ends parseList is a row break. Once maxRows is reached it is pushed
        // back instead, for the enclosing parse to see.
        if (n.type == TT::Command && int(rows.size()) < maxRows)
            continue;
        if (n.type != TT::EndGroup) {
            pushBack(n);
            if (n.type == TT::End)
                rows.back().cells.back().push_back(
                    makeError(open, QStringLiteral("unbalanced brace: no } for this {")));
        }
        break;
    }
    m_variant = saved;
    if (rows.size() > 1 && rows.back().cells[0].empty())
        rows.pop_back();
    list.push_back(std::move(node));
}

// Consumes the leading \hline, \hdashline, \cline and \intertext of a row in any order, stopping
// at the first other token. Errors go into `errors`, which the caller passes as the first cell, so
// they appear at the row's start.
void MathParser::parseRowStart(MathArrayRow &row, TextLines textLines, MathList &errors)
{
    for (;;) {
        skipSpaces();
        MathToken h = next();
        if (h.isCommand(QLatin1String("hline")) || h.isCommand(QLatin1String("hdashline"))) {
            // At most 8 horizontal rules are recorded, and extra ones are consumed silently. The
            // dashed bitmask works as it does for column rules.
            if (row.hlinesBefore < 8) {
                if (h.name == QLatin1String("hdashline"))
                    row.dashedHlinesBefore |= 1u << row.hlinesBefore;
                ++row.hlinesBefore;
            }
            continue;
        }
        if (h.isCommand(QLatin1String("cline"))) {
            MathArrayCline cline;
            if (!parseClineRange(readRawGroupText(), &cline))
                errors.push_back(makeError(h, QStringLiteral("bad column range"), peek().start));
            else if (row.clinesBefore.size() < size_t(maxColumns))
                row.clinesBefore.push_back(cline);
            continue;
        }
        // Only one \intertext per row is taken. A second one is pushed back and reaches
        // intertextCommand, which reports it.
        if (textLines == TextLines::Allowed && row.intertext.empty()
            && (h.isCommand(QLatin1String("intertext"))
                || h.isCommand(QLatin1String("shortintertext")))) {
            row.shortIntertext = h.name == QLatin1String("shortintertext");
            row.intertext.push_back(parseTextArgument(h, 0));
            continue;
        }
        pushBack(h);
        return;
    }
}

// Returns false and consumes nothing unless the cell starts with \multicolumn. Otherwise it reads
// {span}{spec}{body}, and the cell becomes the body.
bool MathParser::parseMultiColumn(MathArrayRow &row, MathList &cell)
{
    skipSpaces();
    const MathToken t = next();
    if (!t.isCommand(QLatin1String("multicolumn"))) {
        pushBack(t);
        return false;
    }
    bool ok = false;
    const int span = readRawGroupText().toInt(&ok);
    MathArray spec;
    // The spec is read with a budget of 0. Only its first column's alignment and rules, plus the
    // rules after its last column, are used.
    parseColumnSpec(readRawGroupText(), spec, 0);
    MathArrayCellFormat format;
    format.span = ok ? qBound(1, span, maxColumns) : 1;
    if (!spec.columns.empty()) {
        format.align = spec.columns[0].align;
        format.rulesBefore = spec.columns[0].rulesBefore;
    }
    format.rulesAfter = spec.rulesAfterLast;
    // Padding formats to the current cell count puts the new format at the index of the cell being
    // read. For example, a \multicolumn in the third cell leaves two default formats followed by
    // this one.
    row.formats.resize(row.cells.size());
    row.formats.push_back(format);
    cell = parseArgument(t);
    // A non-number or a span below 1 is reported. The span is still clamped to at least 1, and a
    // span above maxColumns is clamped without an error.
    if (!ok || span < 1)
        cell.insert(cell.begin(), makeError(t, QStringLiteral("bad column count")));
    return true;
}

// The optional [len] after \\: extra space below the row.
void MathParser::readRowGap(MathArrayRow &row)
{
    bool present = false;
    const QString len = readOptionalRawText(&present);
    bool ok = false;
    // With no [len], gapAfter is left as it was. A given length is clamped to ±maxDimension.
    if (present)
        row.gapAfter = qBound(-maxDimension, parseDimension(len, &ok), maxDimension);
}

// amsmath starts every right-hand column of an alignment with an empty group, so "&= x" spaces
// the relation as in "{}= x".
void MathParser::addAlignGroups(MathArray &array, const MathToken &at)
{
    for (auto &r : array.rows) {
        // Cells 1, 3, 5 and so on are the right-hand sides. For "a &= b & c &= d", cells 1 and 3
        // get the group.
        for (size_t c = 1; c < r.cells.size(); c += 2)
            r.cells[c].insert(r.cells[c].begin(), makeGroup({}, at));
    }
}

// The array's spacing and columns as the environment's name gives them.
void MathParser::configureEnvironment(Environment &env)
{
    MathArray &array = *env.array;
    const EnvSpecial special = env.special;
    // An unknown name falls back to a Matrix with no display or small cells.
    array.kind = env.info ? env.info->kind : MathArray::Kind::Matrix;
    array.displayCells = env.info && env.info->display;
    array.smallCells = env.info && env.info->small;
    switch (array.kind) {
    case MathArray::Kind::Matrix:
        array.columnSep = array.smallCells ? 0.5 : 1.0;
        break;
    case MathArray::Kind::Array:
        array.columnSep = array.smallCells ? 0.5 : 1.0;
        array.outerPadding = !array.smallCells;
        break;
    case MathArray::Kind::Align:
        array.jot = 0.3;
        // alignat and alignat* are the only Align entries with Count, and they do not spread
        // column pairs apart.
        array.spreadPairs = special != EnvSpecial::Count;
        break;
    case MathArray::Kind::Gather:
    case MathArray::Kind::Multline:
        array.jot = 0.3;
        break;
    case MathArray::Kind::Substack:
        break;
    }
    // The arguments read here follow {name} directly, so this must run before any row is parsed.
    if (special == EnvSpecial::ColumnSpec)
        parseColumnSpec(readRawGroupText(), array);
    else if (special == EnvSpecial::Count)
        readRawGroupText();
    else if (special == EnvSpecial::Cases) {
        // amsmath sets cases with \arraystretch 1.2.
        array.leftAlignAll = true;
        array.rowStretch = 1.2;
    } else if (special == EnvSpecial::Eqnarray) {
        // eqnarray is an Array with three fixed columns, so its outer padding, which the Array
        // case turned on, is turned off again.
        parseColumnSpec(QStringLiteral("rcl"), array);
        array.outerPadding = false;
        array.jot = 0.3;
    } else if (special == EnvSpecial::MatrixAlign) {
        // [l] or [r] makes maxColumns columns of that alignment. Any other value, or none, leaves
        // the columns empty.
        const QString align = readOptionalRawText();
        if (align == QLatin1String("l") || align == QLatin1String("r"))
            parseColumnSpec(QString(maxColumns, align.at(0)), array);
    }
}

std::unique_ptr<MathNode> MathParser::parseEnvironment(const MathToken &t)
{
    const QString name = readRawGroupText();
    Environment env(t, name, peek().start);
    env.node = makeNode(Kind::Array, t);
    env.node->array = std::make_unique<MathArray>();
    env.array = env.node->array.get();
    if (!env.info)
        env.error = makeError(t, QStringLiteral("unknown environment"), env.nameEnd);
    env.special = env.info ? env.info->special : EnvSpecial::None;
    configureEnvironment(env);
    env.numbering = env.info && env.info->numbered ? Numbering::Numbered : Numbering::None;
    const bool takesTags = env.info && env.info->takesTags;
    env.singleNumber = env.special == EnvSpecial::Equation || env.special == EnvSpecial::Multline;
    // \intertext belongs to the align and gather families of whole displays.
    const MathArray::Kind kind = env.array->kind;
    if (takesTags && !env.singleNumber && env.special != EnvSpecial::Eqnarray
        && (kind == MathArray::Kind::Align || kind == MathArray::Kind::Gather))
        env.textLines = TextLines::Allowed;
    RowState savedRow;
    // m_row is saved and reset so that tag state, which finishEnvironmentRows reads, belongs to
    // this environment's rows. It is restored after them.
    if (takesTags) {
        savedRow = std::move(m_row);
        m_row = RowState();
    }
    const V savedVariant = m_variant;
    parseEnvironmentRows(env);
    m_variant = savedVariant;
    if (takesTags)
        m_row = std::move(savedRow);
    // The empty groups are added after all rows are finished, so they come before any other
    // content in each right-hand cell.
    if (kind == MathArray::Kind::Align)
        addAlignGroups(*env.array, t);
    return wrapEnvironment(env);
}

void MathParser::parseEnvironmentRows(Environment &env)
{
    MathArray &array = *env.array;
    const V savedVariant = m_variant;
    MathArrayRow row;
    for (;;) {
        MathList cell;
        if (row.cells.empty())
            parseRowStart(row, env.textLines, cell);
        // Each cell starts with the variant in force at \begin, so an alphabet switch does not
        // cross & or \\.
        m_variant = savedVariant;
        parseMultiColumn(row, cell);
        MathList rest = parseList(StopAlign | StopRow | StopEnd | StopGroup);
        for (auto &n : rest)
            cell.push_back(std::move(n));
        row.cells.push_back(std::move(cell));
        MathToken n = next();
        if (n.type == TT::Align) {
            if (int(row.cells.size()) >= maxColumns) {
                row.cells.back().push_back(makeError(n, QStringLiteral("too many columns")));
                row.cells.pop_back();
            }
            continue;
        }
        if (n.type == TT::Command && n.name != QLatin1String("end")) {
            if (n.name == QLatin1String("\\")) {
                readStar();
                readRowGap(row);
            }
            if (!env.singleNumber)
                finishRow(row, env.numbering);
            array.rows.push_back(std::move(row));
            row = MathArrayRow();
            // Past maxRows, the rest of the body up to \end or the group end is skipped. The error
            // goes into the last kept cell.
            if (int(array.rows.size()) >= maxRows) {
                skipGroupAfterOverflow(StopEnd | StopGroup);
                array.rows.back().cells.back().push_back(
                    makeError(n, QStringLiteral("too many rows")));
            }
            continue;
        }
        // A mismatched \end name still closes the environment, with an error in the last cell.
        if (n.isCommand(QLatin1String("end"))) {
            const QString endName = readRawGroupText();
            if (endName != env.name)
                row.cells.back().push_back(
                    makeError(n, QStringLiteral("\\end does not match \\begin"), peek().start));
        } else {
            // Marked after the environment, which is drawn with what it holds.
            pushBack(n);
            env.unclosed
                = makeError(env.begin, QStringLiteral("\\begin without \\end"), env.nameEnd);
        }
        break;
    }
    finishEnvironmentRows(env, row);
}

// The last row: kept, or when it is empty after a final \\, only its rules are.
void MathParser::finishEnvironmentRows(Environment &env, MathArrayRow &row)
{
    MathArray &array = *env.array;
    const bool trailingEmpty = !array.rows.empty() && row.cells.size() == 1 && row.cells[0].empty()
        && !m_row.hasTag && row.intertext.empty() && row.formats.empty();
    if (trailingEmpty) {
        array.hlinesAfterLast = row.hlinesBefore;
        array.dashedHlinesAfterLast = row.dashedHlinesBefore;
        array.clinesAfterLast = std::move(row.clinesBefore);
        // For single-number environments, the number goes to the last real row.
        if (env.singleNumber)
            finishRow(array.rows.back(), env.numbering);
    } else {
        finishRow(row, env.numbering);
        array.rows.push_back(std::move(row));
    }
}

// The array in the environment's delimiters, with the errors about its name and end around it.
std::unique_ptr<MathNode> MathParser::wrapEnvironment(Environment &env)
{
    const MathToken &t = env.begin;
    std::unique_ptr<MathNode> result = std::move(env.node);
    // Environments such as pmatrix or cases are wrapped in a LeftRight node. A side without a
    // delimiter gets 0xFFFF, so cases is '{' on the left and 0xFFFF on the right.
    if (env.info && (env.info->left || env.info->right)) {
        auto delimited = makeNode(Kind::LeftRight, t);
        delimited->atomClass = MathAtomClass::Inner;
        delimited->delims[0] = env.info->left ? env.info->left : 0xFFFF;
        delimited->delims[1] = env.info->right ? env.info->right : 0xFFFF;
        delimited->list(0).push_back(std::move(result));
        result = std::move(delimited);
    }
    if (!env.error && !env.unclosed)
        return result;
    MathList both;
    if (env.error)
        both.push_back(std::move(env.error));
    both.push_back(std::move(result));
    if (env.unclosed)
        both.push_back(std::move(env.unclosed));
    // The unknown-name error comes before the array and the missing-\end error after it, all in
    // one group.
    return makeGroup(std::move(both), t);
}

} // namespace Quillmox
