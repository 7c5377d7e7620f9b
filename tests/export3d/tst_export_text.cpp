// The exporters' text writer: six-decimal numbers against the library's and Qt's own
// formatting (exact halves included), and the writer's blocks into memory and into a
// device whose writes fail.
#include <QtTest>

#include "export3d/ExportTextFile.h"

#include <QRandomGenerator>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

QByteArray fixed6(double value, Fixed6Ties ties)
{
    char buffer[kFixed6MaxChars];
    return QByteArray(buffer, formatFixed6(buffer, value, ties) - buffer);
}

// What the exporters wrote before: std::to_chars, with zero of either sign and non-finite
// values as plain zero.
QByteArray libraryFixed6(double value)
{
    if (!std::isfinite(value) || value == 0.0)
        value = 0.0;
    char buffer[kFixed6MaxChars];
    return QByteArray(buffer, std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6).ptr - buffer);
}

QByteArray qtFixed6(double value)
{
    if (!std::isfinite(value) || value == 0.0)
        value = 0.0;
    return QString::number(value, 'f', 6).toLatin1();
}

// Accepts up to limit bytes, then refuses every write.
class LimitedDevice : public QIODevice {
public:
    explicit LimitedDevice(qint64 limit) : limit(limit) { open(QIODevice::WriteOnly); }
    QByteArray data;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *bytes, qint64 size) override
    {
        const qint64 room = limit - data.size();
        if (room <= 0)
            return -1;
        const qint64 n = std::min(room, size);
        data.append(bytes, n);
        return n;
    }

private:
    qint64 limit;
};

} // namespace

class TestExportText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void numbers_data();
    void numbers();
    void numbersAgreeWithLibraryAndQt();
    void blocksIntoMemory();
    void failedWritesStop();
};

void TestExportText::numbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("toEven");
    QTest::addColumn<QByteArray>("awayFromZero");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("half") << 0.5 << QByteArray("0.500000") << QByteArray("0.500000");
    QTest::newRow("minus one and a quarter") << -1.25 << QByteArray("-1.250000") << QByteArray("-1.250000");
    QTest::newRow("exact tie") << 0.0078125 << QByteArray("0.007812") << QByteArray("0.007813");
    QTest::newRow("negative exact tie") << -0.0078125 << QByteArray("-0.007812") << QByteArray("-0.007813");
    QTest::newRow("tie to an odd digit") << 0.0234375 << QByteArray("0.023438") << QByteArray("0.023438");
    QTest::newRow("just below a tie") << std::nextafter(0.0078125, 0.0) << QByteArray("0.007812") << QByteArray("0.007812");
    QTest::newRow("just above a tie") << std::nextafter(0.0078125, 1.0) << QByteArray("0.007813") << QByteArray("0.007813");
    QTest::newRow("carry into the whole part") << 9.9999999 << QByteArray("10.000000") << QByteArray("10.000000");
    QTest::newRow("carry") << 0.9999996 << QByteArray("1.000000") << QByteArray("1.000000");
    QTest::newRow("tiny negative") << -1e-7 << QByteArray("-0.000000") << QByteArray("-0.000000");
    QTest::newRow("smallest subnormal") << 5e-324 << QByteArray("0.000000") << QByteArray("0.000000");
    QTest::newRow("negative zero") << -0.0 << QByteArray("0.000000") << QByteArray("0.000000");
    QTest::newRow("infinity") << inf << QByteArray("0.000000") << QByteArray("0.000000");
    QTest::newRow("not a number") << std::nan("") << QByteArray("0.000000") << QByteArray("0.000000");
    QTest::newRow("millimetres of a venue") << 123456.789 << QByteArray("123456.789000") << QByteArray("123456.789000");
    QTest::newRow("tie past 64 bits of millionths") << 3.0e13 + 1.0 / 128 << QByteArray("30000000000000.007812")
                                                    << QByteArray("30000000000000.007813");
    QTest::newRow("a whole number of millionths") << 1e15 << QByteArray("1000000000000000.000000")
                                                  << QByteArray("1000000000000000.000000");
}

void TestExportText::numbers()
{
    QFETCH(double, value);
    QFETCH(QByteArray, toEven);
    QFETCH(QByteArray, awayFromZero);
    QCOMPARE(fixed6(value, Fixed6Ties::ToEven), toEven);
    QCOMPARE(fixed6(value, Fixed6Ties::AwayFromZero), awayFromZero);
}

void TestExportText::numbersAgreeWithLibraryAndQt()
{
    QRandomGenerator random(62);
    int checked = 0;
    const auto check = [&](double value) {
        const QByteArray even = fixed6(value, Fixed6Ties::ToEven), away = fixed6(value, Fixed6Ties::AwayFromZero);
        if (even != libraryFixed6(value) || away != qtFixed6(value))
            QFAIL(qPrintable(QStringLiteral("%1: %2 / %3 against %4 / %5")
                                 .arg(value, 0, 'g', 17)
                                 .arg(QString::fromLatin1(even), QString::fromLatin1(away),
                                      QString::fromLatin1(libraryFixed6(value)), QString::fromLatin1(qtFixed6(value)))));
        ++checked;
    };
    for (int i = 0; i < 40000; ++i) {
        const quint64 bits = random.generate64();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        check(any);
        check(random.bounded(2e4) - 1e4);
        check(double(float(random.bounded(200.0) - 100.0)));
        check(double(2 * int(random.bounded(2000000)) - 1999999) / 128.0); // exact halves
        check(std::ldexp(double(random.generate64() >> 11), int(random.bounded(110)) - 100));
    }
    QCOMPARE(checked, 200000);
}

void TestExportText::blocksIntoMemory()
{
    QByteArray text;
    ExportTextWriter out(&text);
    QByteArray expected;
    const QByteArray big(3 << 20, 'x'); // larger than a block: handed on at once
    for (int i = 0; i < 200000; ++i) {
        out.append("v ");
        out.appendFixed6(i * 0.25);
        out.append(' ');
        out.appendInteger(-i);
        out.append('\n');
        expected += "v " + libraryFixed6(i * 0.25) + ' ' + QByteArray::number(-i) + '\n';
        if (i == 1000) {
            out.append(big);
            expected += big;
        }
    }
    out.appendInteger(std::numeric_limits<long long>::min());
    expected += QByteArray::number(std::numeric_limits<long long>::min());
    QVERIFY(out.flush());
    QCOMPARE(text.size(), expected.size());
    QVERIFY(text == expected);
}

void TestExportText::failedWritesStop()
{
    LimitedDevice device(1500000);
    ExportTextWriter out(&device);
    for (int i = 0; i < 1000000; ++i)
        out.append("0123456789\n");
    QVERIFY(out.failed());
    QVERIFY(!out.flush());
    // What went through is the text's beginning, cut where the device refused.
    QCOMPARE(device.data.size(), 1500000);
    QVERIFY(device.data.startsWith("0123456789\n0123456789\n"));
}

QTEST_GUILESS_MAIN(TestExportText)
#include "tst_export_text.moc"
