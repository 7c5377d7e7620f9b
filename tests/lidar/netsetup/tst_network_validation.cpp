// The address, port and credential checks of the network dialogs, both wordings, and the
// Hokuyo address command.
#include <QtTest>

#include "lidar/netsetup/NetworkSettingsValidation.h"

namespace {

// The expected messages come in two sets: the plain names hold the wording shared by the USR,
// VisioScan and general sensor checks, and the kR names hold the RPLIDAR wording of the same four
// rules. They are compared letter for letter, so a reworded message has to change here as well.
const QString kParse = QStringLiteral("Enter IPv4 addresses as four decimal octets (0-255).");
const QString kMask = QStringLiteral("Subnet mask must be contiguous, from /1 to /30.");
const QString kIp = QStringLiteral("Sensor IP must be a unicast host address.");
const QString kGateway = QStringLiteral("Gateway must be a different host in the same subnet, or 0.0.0.0.");
const QString kRParse = QStringLiteral("Enter four decimal octets (0-255) for each IPv4 address.");
const QString kRMask = QStringLiteral("Use a contiguous subnet mask with a prefix from /1 to /30.");
const QString kRIp = QStringLiteral("IP must be a unicast host address, not a network or broadcast address.");
const QString kRGateway = QStringLiteral("Gateway must be a different host in the same subnet, or 0.0.0.0 for no gateway.");

}  // namespace

class TestNetworkValidation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with its data slot by name: parseIpv4Values() runs once for each row of
    // parseIpv4Values_data(). Renaming one of a pair without the other breaks the link, and QFETCH
    // then finds no data.
    void addressRulesBothFamilies_data();
    void addressRulesBothFamilies();
    void parseIpv4Values_data();
    void parseIpv4Values();
    void rplidarBlockAndTrimming();
    void portsAfterAddresses_data();
    void portsAfterAddresses();
    void credentials_data();
    void credentials();
    void hokuyoIpCommand();
};

// One row per rule and example: sensor-family message, RPLIDAR-family message (empty = valid).
void TestNetworkValidation::addressRulesBothFamilies_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("sensor");
    QTest::addColumn<QString>("rplidar");
    const QString m24 = QStringLiteral("255.255.255.0");
    const QString none = QStringLiteral("0.0.0.0");
    QTest::newRow("host") << "192.168.1.1" << m24 << "192.168.1.254" << QString() << QString();
    // Under /24 the last octet is the host part. 0 names the network itself and 255 its broadcast,
    // so neither can be a sensor's address.
    QTest::newRow("network address") << "192.168.1.0" << m24 << none << kIp << kRIp;
    QTest::newRow("directed broadcast") << "192.168.1.255" << m24 << none << kIp << kRIp;
    QTest::newRow("/30 passes") << "10.0.0.1" << "255.255.255.252" << none << QString() << QString();
    QTest::newRow("/31") << "10.0.0.1" << "255.255.255.254" << none << kMask << kRMask;
    QTest::newRow("/32") << "10.0.0.1" << "255.255.255.255" << none << kMask << kRMask;
    QTest::newRow("zero mask") << "10.0.0.1" << "0.0.0.0" << none << kMask << kRMask;
    QTest::newRow("holes in mask") << "10.0.0.1" << "255.0.255.0" << none << kMask << kRMask;
    QTest::newRow("/1 passes") << "10.0.0.1" << "128.0.0.0" << none << QString() << QString();
    // The host parts of the next three rows (3, 5 and 1) are ordinary under /24, so it is the
    // first octet alone that makes them fail.
    QTest::newRow("first octet 0") << "0.1.2.3" << m24 << none << kIp << kRIp;
    QTest::newRow("loopback") << "127.0.0.5" << m24 << none << kIp << kRIp;
    QTest::newRow("multicast") << "224.0.0.1" << m24 << none << kIp << kRIp;
    // 223 is the last first octet below the multicast range, which starts at 224 in the row above.
    QTest::newRow("last class C") << "223.255.255.1" << m24 << none << QString() << QString();
    QTest::newRow("gateway equals ip") << "192.168.1.1" << m24 << "192.168.1.1" << kGateway << kRGateway;
    QTest::newRow("gateway other subnet") << "192.168.1.1" << m24 << "192.168.2.1" << kGateway << kRGateway;
    QTest::newRow("gateway is broadcast") << "192.168.1.1" << m24 << "192.168.1.255" << kGateway << kRGateway;
    QTest::newRow("gateway is network") << "192.168.1.1" << m24 << "192.168.1.0" << kGateway << kRGateway;
    // Octets are decimal even with leading zeros. This row shows only that they are accepted;
    // parseIpv4Values checks that 010 means 10 and not octal 8.
    QTest::newRow("leading zeros") << "010.001.000.009" << "255.0.0.0" << none << QString() << QString();
    // Each malformed text is tried once as IP and once as gateway. The empty string is among them:
    // an empty gateway is a parse error, and "no gateway" has to be written as 0.0.0.0.
    for (const char *bad : {"192.168.1", "192.168.1.256", "1.2.3.4.5", "1.2.3.", "1234.1.1.1", "a.b.c.d", ""}) {
        QTest::newRow(qPrintable(QStringLiteral("ip '%1'").arg(QLatin1String(bad)))) << bad << m24 << none << kParse << kRParse;
        QTest::newRow(qPrintable(QStringLiteral("gateway '%1'").arg(QLatin1String(bad)))) << "192.168.1.1" << m24 << bad << kParse << kRParse;
    }
    // The last two rows break more than one rule to pin the order. All three texts must parse
    // first, then the mask is judged, then the IP, whose network and broadcast addresses mean
    // something only under a valid mask.
    QTest::newRow("mask before ip rule") << "192.168.1.0" << "255.0.255.0" << none << kMask << kRMask;
    QTest::newRow("parse before mask rule") << "192.168.1.1" << "255.0.255.0" << "x" << kParse << kRParse;
}

void TestNetworkValidation::addressRulesBothFamilies()
{
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    QFETCH(QString, sensor);
    QFETCH(QString, rplidar);
    QCOMPARE(SensorNetworkAddress::validationError({ip, mask, gateway}), sensor);
    // The RPLIDAR check also fills a block with the parsed octets. Only its message matters here;
    // rplidarBlockAndTrimming looks at the bytes.
    rplidar::IpConfig block;
    QCOMPARE(RplidarNetwork::validationError(ip, mask, gateway, &block), rplidar);
}

void TestNetworkValidation::parseIpv4Values_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    // Values streamed into a row must have exactly the column's type, hence the quint32 casts; a
    // bare 0 would be an int and stop the test.
    QTest::addColumn<quint32>("value");
    // The first octet goes into the highest byte: 192 is C0, 168 is A8, then 00 and 07.
    QTest::newRow("plain") << "192.168.0.7" << true << quint32(0xC0A80007);
    QTest::newRow("leading zeros") << "010.001.000.009" << true << quint32(0x0A010009);
    QTest::newRow("all ones") << "255.255.255.255" << true << quint32(0xFFFFFFFF);
    QTest::newRow("octet 256") << "1.2.3.256" << false << quint32(0);
    // The parser itself accepts no blanks, so a caller that wants to allow them has to trim first.
    QTest::newRow("surrounding blanks") << " 1.2.3.4 " << false << quint32(0);
    QTest::newRow("sign") << "+1.2.3.4" << false << quint32(0);
    // A pattern ending in $ also matches just before a final newline, so this row makes sure that
    // the match reaches the true end of the text.
    QTest::newRow("trailing newline") << "1.2.3.4\n" << false << quint32(0);
    QTest::newRow("trailing carriage return") << "1.2.3.4\r\n" << false << quint32(0);
}

void TestNetworkValidation::parseIpv4Values()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(quint32, value);
    // A preset that is not 0 tells "left alone" from "written as 0". The 0 in the failing rows is
    // never compared.
    std::uint32_t parsed = 0xDEADBEEF;
    QCOMPARE(SensorNetworkAddress::parseIpv4(text, &parsed), ok);
    // Untouched on failure, so a caller's default survives.
    QCOMPARE(parsed, ok ? value : 0xDEADBEEF);
}

void TestNetworkValidation::rplidarBlockAndTrimming()
{
    rplidar::IpConfig block;
    // The blanks sit on both sides, behind and in front, so each of the three fields has to be
    // trimmed on its own. The block then holds the octets in written order, and formatOctets turns
    // them back into the same text.
    QCOMPARE(RplidarNetwork::validationError(QStringLiteral(" 192.168.11.2 "), QStringLiteral("255.255.255.0 "),
                                             QStringLiteral(" 192.168.11.1"), &block),
             QString());
    const std::uint8_t ip[4] = {192, 168, 11, 2}, mask[4] = {255, 255, 255, 0}, gateway[4] = {192, 168, 11, 1};
    QVERIFY(std::equal(ip, ip + 4, block.ip));
    QVERIFY(std::equal(mask, mask + 4, block.mask));
    QVERIFY(std::equal(gateway, gateway + 4, block.gateway));
    QCOMPARE(SensorNetworkAddress::formatOctets(block.ip), QStringLiteral("192.168.11.2"));
    QCOMPARE(SensorNetworkAddress::formatOctets(block.gateway), QStringLiteral("192.168.11.1"));
    // The sensor family leaves trimming to its dialogs.
    QCOMPARE(SensorNetworkAddress::validationError({QStringLiteral(" 192.168.11.2 "), QStringLiteral("255.255.255.0"),
                                                    QStringLiteral("0.0.0.0")}),
             kParse);
}

void TestNetworkValidation::portsAfterAddresses_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("usr");
    QTest::addColumn<QString>("visioscan");
    const QString m24 = QStringLiteral("255.255.255.0");
    const QString usrPort = QStringLiteral("Local Port must be 1-65535.");
    const QString visioPort = QStringLiteral("Sensor port must be 1024-65535.");
    // The rows stand on both sides of each limit: 1 and 1023 are good for the USR board but too
    // low for the VisioScan, and 1024 is the first port that suits both.
    QTest::newRow("0") << m24 << 0 << usrPort << visioPort;
    QTest::newRow("1") << m24 << 1 << QString() << visioPort;
    QTest::newRow("1023") << m24 << 1023 << QString() << visioPort;
    QTest::newRow("1024") << m24 << 1024 << QString() << QString();
    QTest::newRow("65535") << m24 << 65535 << QString() << QString();
    // The port has to reach the check as a full int. Cut to 16 bits, 65536 would be reported as 0,
    // and -1 would become 65535 and pass.
    QTest::newRow("65536") << m24 << 65536 << usrPort << visioPort;
    QTest::newRow("-1") << m24 << -1 << usrPort << visioPort;
    // Port 0 is wrong for both families, yet the mask message is expected, because the address
    // rules are checked before the port.
    QTest::newRow("bad mask wins") << QStringLiteral("255.255.255.255") << 0 << kMask << kMask;
}

void TestNetworkValidation::portsAfterAddresses()
{
    QFETCH(QString, mask);
    QFETCH(int, port);
    QFETCH(QString, usr);
    QFETCH(QString, visioscan);
    const QString ip = QStringLiteral("192.168.0.20"), gateway = QStringLiteral("192.168.0.1");
    QCOMPARE(UsrK7Network::validationError({ip, mask, gateway, port}), usr);
    QCOMPARE(VisioscanNetwork::validationError({ip, mask, gateway, port}), visioscan);
}

void TestNetworkValidation::credentials_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("valid");
    // Five characters is the longest text accepted, and this one includes the space and the tilde,
    // the two ends of printable ASCII.
    QTest::newRow("five printable") << "a~ Z!" << "12345" << true;
    QTest::newRow("single space") << " " << " " << true;
    QTest::newRow("empty user") << "" << "abc" << false;
    QTest::newRow("empty password") << "abc" << "" << false;
    QTest::newRow("six characters") << "abcdef" << "abc" << false;
    QTest::newRow("tab") << "ab\tc" << "abc" << false;
    // Three characters is a valid length, so the DEL code alone makes this row fail. The same
    // holds for the accented letter below.
    QTest::newRow("delete") << "abc" << "ab\x7f" << false;
    QTest::newRow("non-ASCII letter") << "abc" << QStringLiteral("ab\u00e9") << false;
}

void TestNetworkValidation::credentials()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, valid);
    QCOMPARE(UsrK7Network::credentialsValid(user, password), valid);
}

void TestNetworkValidation::hokuyoIpCommand()
{
    // The command is the prefix $IP followed by IP, mask and gateway, each octet padded to three
    // digits and without dots: 3 + 3 * 12 = 39 characters.
    const QByteArray command = HokuyoNetwork::ipCommand(
        {QStringLiteral("192.168.0.10"), QStringLiteral("255.255.255.0"), QStringLiteral("192.168.0.1")});
    QCOMPARE(command, QByteArray("$IP192168000010255255255000192168000001"));
    QCOMPARE(command.size(), 39);
    QCOMPARE(HokuyoNetwork::ipCommand({QStringLiteral("10.1.2.3"), QStringLiteral("255.0.0.0"), QStringLiteral("0.0.0.0")}),
             QByteArray("$IP010001002003255000000000000000000000"));
    // One example for each rule: network address as IP, /32 mask, gateway equal to the IP, and an
    // octet above 255. An empty command is the only sign of refusal, so a caller has to test for
    // it before sending. The type is spelled out in each entry because a loop over bare braces
    // could not deduce it.
    for (const SensorNetworkAddress::Settings &refused :
         {SensorNetworkAddress::Settings {QStringLiteral("192.168.0.0"), QStringLiteral("255.255.255.0"), QStringLiteral("0.0.0.0")},
          SensorNetworkAddress::Settings {QStringLiteral("192.168.0.10"), QStringLiteral("255.255.255.255"), QStringLiteral("0.0.0.0")},
          SensorNetworkAddress::Settings {QStringLiteral("192.168.0.10"), QStringLiteral("255.255.255.0"), QStringLiteral("192.168.0.10")},
          SensorNetworkAddress::Settings {QStringLiteral("192.168.0.300"), QStringLiteral("255.255.255.0"), QStringLiteral("0.0.0.0")}})
        QVERIFY(HokuyoNetwork::ipCommand(refused).isEmpty());
}

// The checks need no widgets, so a main without a GUI application is enough.
QTEST_GUILESS_MAIN(TestNetworkValidation)
#include "tst_network_validation.moc"
