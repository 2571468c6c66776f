// The window's one selection as a value: units in document order, the part of each unit that a
// selection from an anchor to a focus covers (either way round), and the units it touches.

#include "DocumentSelection.h"

#include <QTest>

using namespace Quillmox;

// Checks DocumentSelection as a plain value, with no widgets: how SelectionUnit and SelectionPoint
// order, the clipped share of one unit that rangeIn returns, how select, extendTo and clear move
// the anchor and the focus, and which units of a list unitsTouched keeps. The data-driven rangeIn
// test passes points and units through QTest columns, which needs the two metatype declarations
// here. Each test builds its own DocumentSelection, so no state is shared between tests.
Q_DECLARE_METATYPE(SelectionUnit)
Q_DECLARE_METATYPE(SelectionPoint)

namespace {

using Range = std::optional<std::pair<int, int>>;

// Fixed units shared by the tests; only how they order against each other matters.
const SelectionUnit value0 = SelectionUnit::frontmatterValue(0);
const SelectionUnit value1 = SelectionUnit::frontmatterValue(1);
const SelectionUnit section0 = SelectionUnit::section(0);
const SelectionUnit section1 = SelectionUnit::section(1);
const SelectionUnit section2 = SelectionUnit::section(2);

} // namespace

class DocumentSelectionTest : public QObject {
    Q_OBJECT

private slots:
    void documentOrder();
    void rangeIn_data();
    void rangeIn();
    void caretsAndExtending();
    void unitsTouched();
};

void DocumentSelectionTest::documentOrder()
{
    // The frontmatter's values come first, whatever the section; chunks within their section.
    const QVector<SelectionUnit> ordered { value0, value1, SelectionUnit::section(0),
        SelectionUnit::sectionChunk(1, 0), SelectionUnit::sectionChunk(1, 1),
        SelectionUnit::sectionChunk(2, 0), SelectionUnit::section(10) };
    // Checks every neighbouring pair both ways, so the order is strict: ordered[i] < ordered[i +
    // 1] holds and the reverse does not, which also rules out two neighbours comparing as equal.
    for (int i = 0; i + 1 < ordered.size(); ++i) {
        QVERIFY(ordered[i] < ordered[i + 1]);
        QVERIFY(!(ordered[i + 1] < ordered[i]));
    }
    // Within one unit points order by offset; unitEnd on an earlier unit still sorts before offset
    // 0 of the next, so the unit decides before the offset does.
    QVERIFY(SelectionPoint({ section1, 5 }) < SelectionPoint({ section1, 6 }));
    QVERIFY(
        SelectionPoint({ section0, SelectionPoint::unitEnd }) < SelectionPoint({ section1, 0 }));
}

void DocumentSelectionTest::rangeIn_data()
{
    QTest::addColumn<SelectionPoint>("anchor");
    QTest::addColumn<SelectionPoint>("focus");
    QTest::addColumn<SelectionUnit>("unit");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to"); // from == to: nothing selected in the unit

    // start and finish span three sections: section0 from offset 4, section1 whole, section2 up to
    // offset 3; each row asks for one unit's share given that unit's text length.
    const SelectionPoint start { section0, 4 };
    const SelectionPoint finish { section2, 3 };
    QTest::newRow("first unit: from the anchor to its end")
        << start << finish << section0 << 10 << 4 << 10;
    QTest::newRow("a unit between: whole") << start << finish << section1 << 25 << 0 << 25;
    QTest::newRow("last unit: to the focus") << start << finish << section2 << 10 << 0 << 3;
    QTest::newRow("backwards, the same") << finish << start << section0 << 10 << 4 << 10;
    QTest::newRow("before the selection") << start << finish << value1 << 10 << 0 << 0;
    QTest::newRow("after the selection")
        << start << finish << SelectionUnit::section(3) << 10 << 0 << 0;
    QTest::newRow("within one unit") << SelectionPoint { section1, 7 }
                                     << SelectionPoint { section1, 2 } << section1 << 10 << 2 << 7;
    QTest::newRow("end of unit stands for its length")
        << SelectionPoint { value0, 0 } << SelectionPoint { section2, SelectionPoint::unitEnd }
        << section2 << 12 << 0 << 12;
    // The anchor's offset 40 lies past the unit's length of 10, so the share clips to 10..10,
    // which is empty and comes back as no range.
    QTest::newRow("clipped to a shorter text")
        << SelectionPoint { section0, 40 } << finish << section0 << 10 << 0 << 0;
    QTest::newRow("a caret selects nothing") << start << start << section0 << 10 << 0 << 0;
}

void DocumentSelectionTest::rangeIn()
{
    QFETCH(SelectionPoint, anchor);
    QFETCH(SelectionPoint, focus);
    QFETCH(SelectionUnit, unit);
    QFETCH(int, length);
    QFETCH(int, from);
    QFETCH(int, to);
    DocumentSelection selection;
    selection.select(anchor, focus);
    const Range range = selection.rangeIn(unit, length);
    // An empty share must come back as no value at all, not as an equal pair, so rows with from ==
    // to check for absence.
    if (from == to)
        QVERIFY(!range);
    else
        QCOMPARE(range, Range(std::make_pair(from, to)));
}

void DocumentSelectionTest::caretsAndExtending()
{
    DocumentSelection selection;
    // A fresh selection is inactive and empty; select with two equal points makes it active while
    // it stays empty.
    QVERIFY(!selection.isActive());
    QVERIFY(selection.isEmpty());
    // A click leaves a caret: active, empty.
    selection.select({ section1, 5 }, { section1, 5 });
    QVERIFY(selection.isActive());
    QVERIFY(selection.isEmpty());
    // Extending keeps the anchor, in either direction.
    selection.extendTo({ section2, 1 });
    // After extending to a later point, start is the anchor and end the focus; extending to value0
    // swaps them, because start and end are the ordered pair while the anchor stays at section1,
    // offset 5.
    QCOMPARE(selection.anchor(), SelectionPoint({ section1, 5 }));
    QCOMPARE(selection.start(), SelectionPoint({ section1, 5 }));
    QCOMPARE(selection.end(), SelectionPoint({ section2, 1 }));
    selection.extendTo({ value0, 3 });
    QCOMPARE(selection.start(), SelectionPoint({ value0, 3 }));
    QCOMPARE(selection.end(), SelectionPoint({ section1, 5 }));
    QVERIFY(!selection.isEmpty());
    selection.clear();
    QVERIFY(!selection.isActive());
    // Extending with nothing active begins at the focus.
    selection.extendTo({ section0, 2 });
    QCOMPARE(selection.anchor(), SelectionPoint({ section0, 2 }));
    QVERIFY(selection.isEmpty());
}

void DocumentSelectionTest::unitsTouched()
{
    const QVector<SelectionUnit> all { value0, value1, section0, section1, section2 };
    DocumentSelection selection;
    QVERIFY(selection.unitsTouched(all).isEmpty());
    // The anchor lies after the focus: from value1, offset 0 to section1, offset 3 touches value1,
    // section0 and section1, kept in the order of all, and not value0 or section2.
    selection.select({ section1, 3 }, { value1, 0 });
    QCOMPARE(selection.unitsTouched(all), QVector<SelectionUnit>({ value1, section0, section1 }));
    // From value0's start to section2's unitEnd covers every unit, so the whole list comes back
    // unchanged.
    selection.select({ value0, 0 }, { section2, SelectionPoint::unitEnd });
    QCOMPARE(selection.unitsTouched(all), all);
}

// No QApplication is created, as DocumentSelection is exercised without any widget.
QTEST_APPLESS_MAIN(DocumentSelectionTest)
#include "tst_documentselection.moc"
