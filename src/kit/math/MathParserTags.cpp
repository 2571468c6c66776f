// Equation numbers, \tag, \label and \ref.
#include "MathParser.h"

namespace Quillmox {

void MathParser::tagCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    // \tag{A1} shows (A1) and \tag*{A1} shows A1. The parentheses are added only when the argument
    // parsed to a Text node. The argument is consumed before the two-tag check, so a second tag on
    // a row is read, reported and dropped.
    const bool starred = readStar();
    auto node = parseTextArgument(t, 0);
    if (node->kind == Kind::Text && !starred) {
        MathTextPiece open, close;
        open.text = QStringLiteral("(");
        close.text = QStringLiteral(")");
        node->pieces.insert(node->pieces.begin(), std::move(open));
        node->pieces.push_back(std::move(close));
    }
    if (m_row.hasTag) {
        list.push_back(makeError(t, QStringLiteral("two tags on one line"), peek().start));
        return;
    }
    m_row.hasTag = true;
    m_row.tagText.clear();
    // tagText is the plain text used by \ref, gathered from Text pieces only. The added
    // parentheses are cut off again: "(A1)" gives "A1".
    for (const MathTextPiece &piece : node->pieces) {
        if (piece.kind == MathTextPiece::Kind::Text)
            m_row.tagText += piece.text;
    }
    if (!starred && m_row.tagText.size() >= 2)
        m_row.tagText = m_row.tagText.mid(1, m_row.tagText.size() - 2); // the parentheses
    m_row.tag.clear();
    m_row.tag.push_back(std::move(node));
}

void MathParser::noTagCommand(MathList &, const MathToken &, const MathCommand &)
{
    // Affects the current row only, because finishRow resets the row state.
    m_row.noNumber = true;
}

void MathParser::labelCommand(MathList &, const MathToken &, const MathCommand &)
{
    // Labels wait in the row state until finishRow gives them a number or tag; an empty name is
    // dropped.
    const QString label = readRawGroupText();
    if (!label.isEmpty())
        m_row.labels << label;
}

void MathParser::referenceCommand(MathList &list, const MathToken &t, const MathCommand &command)
{
    // \ref{name} shows the number of the line labelled name, \eqref{name} the same in
    // parentheses, both upright.
    const QString name = readRawGroupText();
    bool found = false;
    const QString text = referenceText(name, command.get<MathCommand::Reference>().form, &found);
    if (found)
        list.push_back(makeText(text, t));
    else
        list.push_back(makeError(
            t, QStringLiteral("no \\label{%1} in this document").arg(name), peek().start));
}

// Every name asked for is added to m_references, whether found or not. The document's labels in
// m_numbering take precedence. Otherwise this formula's finished rows are searched, the last match
// wins, and a tagged row gives its tag text.
QString MathParser::referenceText(
    const QString &name, MathCommand::Reference::Form form, bool *found)
{
    m_references << name;
    QString text;
    const auto it = m_numbering.labels.constFind(name);
    *found = it != m_numbering.labels.constEnd();
    if (*found) {
        text = it.value();
    } else {
        // A label set earlier in this formula, when the document's labels do not have it.
        for (const Label &label : m_labels) {
            if (label.name == name) {
                *found = true;
                text = label.number > 0 ? QString::number(label.number) : label.tag;
            }
        }
    }
    return form == MathCommand::Reference::Form::Parenthesised
        ? QLatin1Char('(') + text + QLatin1Char(')')
        : text;
}

void MathParser::finishRow(MathArrayRow &row, Numbering numbering)
{
    int number = 0;
    if (m_row.hasTag) {
        row.tag = std::move(m_row.tag);
    } else if (numbering == Numbering::Numbered && !m_row.noNumber) {
        number = m_numbering.first + m_equationNumber++;
        MathToken at;
        row.tag.clear();
        row.tag.push_back(makeText(QStringLiteral("(%1)").arg(number), at));
    }
    // A label names the line's number or tag; on a line with neither it names nothing.
    if (m_row.hasTag || number > 0) {
        for (const QString &name : qAsConst(m_row.labels))
            m_labels.push_back({ name, number, m_row.hasTag ? m_row.tagText : QString() });
    }
    m_row = RowState();
}

// Wraps the text as one plain piece in a Text node placed at the token's position.
std::unique_ptr<MathNode> MathParser::makeText(const QString &text, const MathToken &at)
{
    auto node = makeNode(Kind::Text, at);
    MathTextPiece piece;
    piece.text = text;
    node->pieces.push_back(std::move(piece));
    return node;
}

} // namespace Quillmox
