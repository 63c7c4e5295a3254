// The frames and messages between the client and kvt-helperd: every message comes back as it
// was sent, and the decoder refuses every payload that is not exactly one valid message.

#include "common/helper_protocol.h"

#include <QTest>

using namespace kvt::helper;

Q_DECLARE_METATYPE(kvt::helper::Message)

namespace {

QByteArray bigEndian(quint32 value, int bytes) {
    QByteArray out;
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
    return out;
}

QByteArray number(quint32 value) {
    return '\x01' + bigEndian(value, 4);
}
QByteArray text(const QByteArray& utf8) {
    return '\x03' + bigEndian(quint32(utf8.size()), 2) + utf8;
}
QByteArray type(quint16 t) {
    return bigEndian(t, 2);
}

QByteArray payloadOf(const Message& message) {
    const std::optional<QByteArray> frame = EncodeFrame(message);
    return frame ? frame->mid(4) : QByteArray();
}

} // namespace

class TestHelperProtocol : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyMessageComesBackAsSent_data() {
        QTest::addColumn<Message>("message");
        WriteEntry entry;
        entry.entryName = QStringLiteral("0105973456");
        entry.server = QStringLiteral("vpn.example.net");
        entry.userName = QStringLiteral("quorvane03\\用户");
        entry.password = QStringLiteral("p a\"ss\n#-x");
        entry.vpnStrategy = 3;
        entry.requireDataEncryption = true;
        entry.encryptionType = 2;
        entry.requireMsChap2 = true;
        entry.credentialsOnly = true;
        QTest::newRow("hello") << Message(Hello{});
        QTest::newRow("write entry") << Message(entry);
        QTest::newRow("dial") << Message(Dial{QStringLiteral("e1")});
        QTest::newRow("hang-up") << Message(HangUp{7, 3000});
        QTest::newRow("no fields") << Message(QueryConnection{});
        QTest::newRow("route") << Message(AddOwnRoute{{0xCB007107, 32, 0xC0A80101, 2, 100}});
        QTest::newRow("route list")
            << Message(OwnRoutes{{{0, 1, 0, 7, 0}, {0x80000000, 1, 0, 7, 0}}});
        QTest::newRow("empty list") << Message(OwnRoutes{});
        QTest::newRow("dns") << Message(
            SetAdapterDns{QStringLiteral("eth0"), {0x08080808, 0x01010101}});
        QTest::newRow("l2tp") << Message(L2tpPreparation{true, false, QStringLiteral("")});
        QTest::newRow("refusal") << Message(Refusal{QStringLiteral("不行")});
        QTest::newRow("dial started") << Message(DialStarted{0, QString(), 4, 0});
        QTest::newRow("entry info") << Message(EntryInfo{0, QStringLiteral("1.2.3.4"), true});
        QTest::newRow("event") << Message(StateChanged{4, 8192, QStringLiteral("ppp0")});
        QTest::newRow("traffic block")
            << Message(SetTrafficBlock{true,
                                       true,
                                       {{QStringLiteral("ppp0")}},
                                       {0xCB00710A},
                                       true,
                                       {{0xC0A80100, 24}},
                                       {{QStringLiteral("2001:db8:1::"), 64}}});
        QTest::newRow("traffic block state")
            << Message(TrafficBlockState{0, {}, true, true, false});
        QTest::newRow("longest text")
            << Message(DialOutput{1, QString(MaxTextBytes, QLatin1Char('x'))});
    }
    void everyMessageComesBackAsSent() {
        QFETCH(Message, message);
        const std::optional<QByteArray> frame = EncodeFrame(message);
        QVERIFY(frame);
        FrameReader reader;
        // Byte by byte: a frame is whole only with its last byte.
        QByteArray payload;
        for (qsizetype i = 0; i < frame->size(); ++i) {
            QCOMPARE(reader.next(payload), FrameReader::Status::NeedMore);
            reader.append(frame->mid(i, 1));
        }
        QCOMPARE(reader.next(payload), FrameReader::Status::Ready);
        QCOMPARE(reader.pending(), 0);
        QString error;
        const std::optional<Message> decoded = DecodePayload(payload, &error);
        QVERIFY2(decoded, qPrintable(error));
        QVERIFY(*decoded == message);
    }

    void valuesOverTheCapsAreNotSent() {
        QVERIFY(!EncodeFrame(DialOutput{1, QString(MaxTextBytes + 1, QLatin1Char('x'))}));
        // Characters count as their UTF-8 bytes.
        QVERIFY(!EncodeFrame(Refusal{QString(MaxTextBytes / 3 + 1, QChar(0x4E2D))}));
        SetAdapterDns dns;
        dns.servers.resize(MaxListItems + 1);
        QVERIFY(!EncodeFrame(dns));
    }

    void invalidPayloadsAreRefused_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("reason");
        const QByteArray dial = type(Dial::Type);
        QTest::newRow("empty") << QByteArray() << "ends inside";
        QTest::newRow("half a type") << QByteArray("\x00", 1) << "ends inside";
        QTest::newRow("unknown type") << type(999) << "unknown message type 999";
        QTest::newRow("no fields") << dial << "ends inside";
        QTest::newRow("number for a text") << dial + number(5) << "kind 1 where kind 3";
        QTest::newRow("text for a number")
            << type(QueryState::Type) + text("7") << "kind 3 where kind 1";
        QTest::newRow("text cut short") << dial + '\x03' + bigEndian(10, 2) + "abc"
                                        << "ends inside";
        QTest::newRow("bytes left over") << dial + text("e1") + '\0' << "left after";
        QTest::newRow("not UTF-8") << dial + text("\xff\xfe") << "UTF-8";
        QTest::newRow("text over the cap")
            << dial + '\x03' + bigEndian(quint32(MaxTextBytes + 1), 2) +
                   QByteArray(MaxTextBytes + 1, 'a')
            << "over the cap";
        QTest::newRow("yes/no of 2")
            << payloadOf(EntryInfo{0, QStringLiteral("s"), true}).chopped(1) + '\2' << "yes/no";
        QTest::newRow("list over the cap")
            << type(SetAdapterDns::Type) + text("eth0") + '\x04' + bigEndian(MaxListItems + 1, 2)
            << "over the cap";
        QTest::newRow("list shorter than its count")
            << type(SetAdapterDns::Type) + text("eth0") + '\x04' + bigEndian(2, 2) + number(1)
            << "ends inside";
    }
    void invalidPayloadsAreRefused() {
        QFETCH(QByteArray, payload);
        QFETCH(QString, reason);
        QString error;
        QVERIFY(!DecodePayload(payload, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
    }

    // The decoder keeps every character it was sent, a leading byte-order mark too.
    void textsAreTakenAsSent() {
        const QByteArray sent("\xef\xbb\xbf"
                              "e\0",
                              5);
        const std::optional<Message> decoded = DecodePayload(type(Dial::Type) + text(sent));
        QVERIFY(decoded);
        QCOMPARE(std::get<Dial>(*decoded).entryName, QStringLiteral("\uFEFFe") + QChar(0));
    }

    void framesOverTheCapStopTheStream() {
        FrameReader reader;
        reader.append(bigEndian(quint32(MaxPayloadBytes + 1), 4));
        QByteArray payload;
        QCOMPARE(reader.next(payload), FrameReader::Status::TooLarge);
        // The largest allowed frame is read.
        FrameReader largest;
        largest.append(bigEndian(quint32(MaxPayloadBytes), 4) + QByteArray(MaxPayloadBytes, 'x'));
        QCOMPARE(largest.next(payload), FrameReader::Status::Ready);
        QCOMPARE(payload.size(), MaxPayloadBytes);
    }

    void framesArriveTogether() {
        FrameReader reader;
        reader.append(*EncodeFrame(Hello{}) + *EncodeFrame(QueryConnection{}) +
                      EncodeFrame(Dial{QStringLiteral("x")})->left(5));
        QByteArray payload;
        QCOMPARE(reader.next(payload), FrameReader::Status::Ready);
        QVERIFY(DecodePayload(payload) == Message(Hello{}));
        QCOMPARE(reader.next(payload), FrameReader::Status::Ready);
        QVERIFY(DecodePayload(payload) == Message(QueryConnection{}));
        QCOMPARE(reader.next(payload), FrameReader::Status::NeedMore);
        QCOMPARE(reader.pending(), 5);
    }
};

QTEST_GUILESS_MAIN(TestHelperProtocol)
#include "tst_helper_protocol.moc"
